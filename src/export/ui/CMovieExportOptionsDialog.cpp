/*
 * Lets the user edit the options of a movie export and hands the result back to the exporter.
 * RunDialog drives it all: Read takes a plain copy of the exporter's settings, Initialize puts it
 * into the controls, ReadControls collects it after OK and Apply gives it to the exporter. The
 * exporter is not changed while the dialog is up. The has and DV flags travel with the copy and
 * decide both what is shown and what is applied.
 */
#include "export/ui/CMovieExportOptionsDialog.h"

#include "export/movies/CQTExporter.h"
#include "framework/app/CApplication.h"
#include "framework/app/Commands.h"
#include "framework/app/Globals.h"
#include "platform/Errors.h"
#include "platform/media/MovieExportComponent.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QSpinBox>

#include <algorithm>
#include <array>
#include <iterator>

namespace {

using platform::media::ExportAudioCodec;
using platform::media::ExportVideoCodec;

// The order must match the items of the sample rate menu, since its index is used directly in both
// directions: index 3 is 44100.
constexpr std::array<int32_t, 5> kSampleRates = {22050, 24000, 32000, 44100, 48000};

}  // namespace

// The component's rates are in bit/s and are cut to whole kbit/s, so 128500 becomes 128. A stream
// counts as present only when it is in use and also has a codec.
MovieExportOptions MovieExportOptions::Read(const CQTExporter& exporter)
{
    const auto& component = exporter.GetComponentSettings();
    MovieExportOptions options;
    options.hasVideo = exporter.IsUsingVideo() && component.video.codec != ExportVideoCodec::kNone;
    options.hasAudio = exporter.IsUsingAudio() && component.audio.codec != ExportAudioCodec::kNone;
    options.isDV = exporter.IsDVFormat();
    options.width = component.video.width;
    options.height = component.video.height;
    options.videoKbps = component.video.bitRate / 1000;
    options.keyInterval = component.video.keyInterval;
    options.wide = component.video.wide;
    options.sampleRate = component.audio.sampleRate;
    options.channels = component.audio.channels;
    options.audioKbps = component.audio.bitRate / 1000;
    return options;
}

int32_t MovieExportOptions::Apply(CQTExporter& exporter, const MovieExportOptions& options)
{
    // Taken before the first change, as the video choices may be accepted and the audio choices
    // then refused.
    const VeskoExportSettingsData before = exporter.CopySettings();
    int32_t result = kNoErr;
    // For DV only the wide choice is passed on; size, rates and sound in the options are ignored.
    if (options.isDV) {
        result = exporter.SetDVWide(options.wide);
    } else {
        // Negative rates and intervals become 0 before they reach the exporter. A refused video
        // choice skips the audio step.
        if (options.hasVideo)
            result =
                exporter.SetVideoChoices(options.width, options.height, std::max(options.videoKbps, 0) * 1000,
                                         std::max(options.keyInterval, 0));
        if (result == kNoErr && options.hasAudio)
            result = exporter.SetAudioChoices(options.sampleRate, options.channels,
                                              std::max(options.audioKbps, 0) * 1000);
    }
    // A choice refused after others were taken brings back all the exporter had before.
    if (result != kNoErr)
        exporter.SetOverrideSettings(before);
    return result;
}

CMovieExportOptionsDialog::CMovieExportOptionsDialog(const MovieExportOptions& options) : fOptions(options) {}

// False covers both a cancelled dialog and options the exporter refused; the caller cannot tell
// them apart.
bool CMovieExportOptionsDialog::RunDialog(CQTExporter& exporter)
{
    CMovieExportOptionsDialog dialog(MovieExportOptions::Read(exporter));
    dialog.Initialize();
    if (dialog.DoModalDialog(cmdOK) != cmdOK)
        return false;
    return MovieExportOptions::Apply(exporter, dialog.ReadControls()) == kNoErr;
}

QWidget* CMovieExportOptionsDialog::Control(uint32_t code) const
{
    CNibDialog* dialog = GetNibDialog();
    return dialog != nullptr ? dialog->FindHIView(THIViewID{code, 0}, true).Get() : nullptr;
}

// Hides the controls that do not apply, yet fills them all, because ReadControls later reads them
// all. Needs to run before the modal loop and before ReadControls.
void CMovieExportOptionsDialog::Initialize()
{
    INibDialogDirector(TCFString("Vesko"), TCFString("MovieExportOptions"), gApplication);
    CNibDialog* dialog = GetNibDialog();
    const auto show = [dialog](const char* name, bool visible) {
        // Packs the four characters with the first one highest, so "VWid" gives 0x56576964, the
        // same value as kWidth. Going through uint8_t keeps a signed char from spreading its sign
        // bit over the other bytes.
        const uint32_t code = uint32_t(uint8_t(name[0])) << 24 | uint32_t(uint8_t(name[1])) << 16 |
                              uint32_t(uint8_t(name[2])) << 8 | uint32_t(uint8_t(name[3]));
        if (QWidget* widget = dialog->FindHIView(THIViewID{code, 0}, false).Get())
            widget->setVisible(visible);
    };
    const bool pictureSize = fOptions.hasVideo && !fOptions.isDV;
    for (const char* name : {"VWid", "lWid", "VHei", "lHei", "VBit", "lVBt", "VKey", "lKey"})
        show(name, pictureSize);
    show("Wide", fOptions.isDV);
    show("VGrp", fOptions.hasVideo);
    // A DV stream's sound is the standard's too.
    show("AGrp", fOptions.hasAudio && !fOptions.isDV);

    // A spin box holds its value within its own range, so a setting outside it is shown, and later
    // read back, as the nearest limit.
    qobject_cast<QSpinBox*>(Control(kWidth))->setValue(fOptions.width);
    qobject_cast<QSpinBox*>(Control(kHeight))->setValue(fOptions.height);
    qobject_cast<QSpinBox*>(Control(kVideoRate))->setValue(fOptions.videoKbps);
    qobject_cast<QSpinBox*>(Control(kKeyInterval))->setValue(fOptions.keyInterval);
    qobject_cast<QCheckBox*>(Control(kWide))->setChecked(fOptions.wide);
    const auto rate = std::find(kSampleRates.begin(), kSampleRates.end(), fOptions.sampleRate);
    // A rate that is not in the list selects the last item: 96000 shows as 48000, and OK then asks
    // for 48000.
    qobject_cast<QComboBox*>(Control(kSampleRate))
        ->setCurrentIndex(rate != kSampleRates.end() ? int(rate - kSampleRates.begin())
                                                     : int(kSampleRates.size()) - 1);
    // Mono is the first item and all other counts show as the second, so 6 channels come back as 2
    // after OK.
    qobject_cast<QComboBox*>(Control(kChannels))->setCurrentIndex(fOptions.channels == 1 ? 0 : 1);
    qobject_cast<QSpinBox*>(Control(kAudioRate))->setValue(fOptions.audioKbps);
}

// Starts from the options the dialog was opened with, which keeps hasVideo, hasAudio and isDV as
// they were; no control holds these.
MovieExportOptions CMovieExportOptionsDialog::ReadControls() const
{
    MovieExportOptions options = fOptions;
    // The encoders take even picture sizes only.
    options.width = qobject_cast<QSpinBox*>(Control(kWidth))->value() & ~1;
    // Clearing the lowest bit rounds down, so 361 becomes 360.
    options.height = qobject_cast<QSpinBox*>(Control(kHeight))->value() & ~1;
    options.videoKbps = qobject_cast<QSpinBox*>(Control(kVideoRate))->value();
    options.keyInterval = qobject_cast<QSpinBox*>(Control(kKeyInterval))->value();
    options.wide = qobject_cast<QCheckBox*>(Control(kWide))->isChecked();
    const int rate = qobject_cast<QComboBox*>(Control(kSampleRate))->currentIndex();
    // A combo box without a selection reports -1; the clamp turns that into index 0, which is
    // 22050.
    options.sampleRate = kSampleRates[size_t(std::clamp(rate, 0, int(kSampleRates.size()) - 1))];
    options.channels = qobject_cast<QComboBox*>(Control(kChannels))->currentIndex() == 0 ? 1 : 2;
    options.audioKbps = qobject_cast<QSpinBox*>(Control(kAudioRate))->value();
    return options;
}
