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

constexpr std::array<int32_t, 5> kSampleRates = {22050, 24000, 32000, 44100, 48000};

// The exporter's settings are a row of big-endian 32-bit words; these are the ones the options change.
enum SettingsWord : size_t {
    kWordFormat = 2,
    kWordWidth = 4,
    kWordHeight = 5,
    kWordVideoRate = 7,
    kWordKeyInterval = 8,
    kWordSampleRate = 10,
    kWordChannels = 11,
    kWordAudioRate = 12,
    kWordFlags = 13,
    kWordCount = 14,
};
constexpr uint32_t kWideFlag = 1;

void PutWord(VeskoExportSettingsData& data, size_t word, uint32_t value)
{
    for (size_t k = 0; k < 4; ++k)
        data[word * 4 + k] = uint8_t(value >> (24 - 8 * k));
}

uint32_t GetWord(const VeskoExportSettingsData& data, size_t word)
{
    uint32_t value = 0;
    for (size_t k = 0; k < 4; ++k)
        value = value << 8 | data[word * 4 + k];
    return value;
}

constexpr uint32_t kPlainDV = 0x64766321;  // 'dvc!'
constexpr uint32_t kWideDV = 0x4476632B;   // 'Dvc+'

}  // namespace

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
    const VeskoExportSettingsData before = exporter.CopySettings();
    if (before.size() < kWordCount * 4)
        return kErrParam;
    VeskoExportSettingsData after = before;
    if (options.isDV) {
        // A DV stream's picture is the standard's: only its shape is the user's.
        const uint32_t flags = GetWord(before, kWordFlags);
        PutWord(after, kWordFlags, options.wide ? flags | kWideFlag : flags & ~kWideFlag);
        PutWord(after, kWordFormat, options.wide ? kWideDV : kPlainDV);
    } else {
        if (options.hasVideo) {
            PutWord(after, kWordWidth, uint32_t(options.width));
            PutWord(after, kWordHeight, uint32_t(options.height));
            PutWord(after, kWordVideoRate, uint32_t(std::max(options.videoKbps, 0) * 1000));
            PutWord(after, kWordKeyInterval, uint32_t(std::max(options.keyInterval, 0)));
        }
        if (options.hasAudio) {
            PutWord(after, kWordSampleRate, uint32_t(options.sampleRate));
            PutWord(after, kWordChannels, uint32_t(options.channels));
            PutWord(after, kWordAudioRate, uint32_t(std::max(options.audioKbps, 0) * 1000));
        }
    }
    if (const int32_t result = exporter.SetOverrideSettings(after)) {
        // Settings it refused leave it at its preset; the ones it had before come back.
        exporter.SetOverrideSettings(before);
        return result;
    }
    return kNoErr;
}

CMovieExportOptionsDialog::CMovieExportOptionsDialog(const MovieExportOptions& options) : fOptions(options) {}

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

void CMovieExportOptionsDialog::Initialize()
{
    INibDialogDirector(TCFString("Vesko"), TCFString("MovieExportOptions"), gApplication);
    CNibDialog* dialog = GetNibDialog();
    const auto show = [dialog](const char* name, bool visible) {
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

    qobject_cast<QSpinBox*>(Control(kWidth))->setValue(fOptions.width);
    qobject_cast<QSpinBox*>(Control(kHeight))->setValue(fOptions.height);
    qobject_cast<QSpinBox*>(Control(kVideoRate))->setValue(fOptions.videoKbps);
    qobject_cast<QSpinBox*>(Control(kKeyInterval))->setValue(fOptions.keyInterval);
    qobject_cast<QCheckBox*>(Control(kWide))->setChecked(fOptions.wide);
    const auto rate = std::find(kSampleRates.begin(), kSampleRates.end(), fOptions.sampleRate);
    qobject_cast<QComboBox*>(Control(kSampleRate))
        ->setCurrentIndex(rate != kSampleRates.end() ? int(rate - kSampleRates.begin())
                                                     : int(kSampleRates.size()) - 1);
    qobject_cast<QComboBox*>(Control(kChannels))->setCurrentIndex(fOptions.channels == 1 ? 0 : 1);
    qobject_cast<QSpinBox*>(Control(kAudioRate))->setValue(fOptions.audioKbps);
}

MovieExportOptions CMovieExportOptionsDialog::ReadControls() const
{
    MovieExportOptions options = fOptions;
    // The encoders take even picture sizes only.
    options.width = qobject_cast<QSpinBox*>(Control(kWidth))->value() & ~1;
    options.height = qobject_cast<QSpinBox*>(Control(kHeight))->value() & ~1;
    options.videoKbps = qobject_cast<QSpinBox*>(Control(kVideoRate))->value();
    options.keyInterval = qobject_cast<QSpinBox*>(Control(kKeyInterval))->value();
    options.wide = qobject_cast<QCheckBox*>(Control(kWide))->isChecked();
    const int rate = qobject_cast<QComboBox*>(Control(kSampleRate))->currentIndex();
    options.sampleRate = kSampleRates[size_t(std::clamp(rate, 0, int(kSampleRates.size()) - 1))];
    options.channels = qobject_cast<QComboBox*>(Control(kChannels))->currentIndex() == 0 ? 1 : 2;
    options.audioKbps = qobject_cast<QSpinBox*>(Control(kAudioRate))->value();
    return options;
}
