/*
 * Runs the settings dialogs for Ogg Vorbis and FLAC on a shared base that finds controls, connects
 * them and handles the sample rate and channel menus. Each dialog edits its own copy of the
 * settings, and RunDialog copies it back only after OK. Sliders, menus and mode buttons all report
 * through ProcessCommand, which updates the copy and the texts beside the controls. Setting a
 * slider from code reports as well, so the handlers ignore values that are already stored. Make
 * has to come first in Initialize, since the controls exist only after it.
 */
#include "export/ui/COggVorbisSettingsDialog.h"

#include "framework/app/CApplication.h"
#include "framework/app/Commands.h"
#include "framework/app/Globals.h"

#include <QAbstractSlider>
#include <QComboBox>
#include <QLabel>
#include <QRadioButton>

#include <iterator>

namespace {

constexpr int16_t kExportStrings = 8127;
constexpr int16_t kStrQuality = 52;
constexpr int16_t kStrLevel = 53;
// The menus' second item parts the track's own value from the choices.
constexpr int kSeparatorIndex = 1;
// Mode items count from 1, in the order in which the radio buttons are found in their group.
constexpr int32_t kVBRItem = 1;
constexpr int32_t kManagedItem = 2;

// Whole kbit/s, rounded down: 128999 reads "128 kbit/s".
TCFString BitRateText(int32_t bitsPerSecond)
{
    return TCFString::CFPrintf("%d kbit/s", int(bitsPerSecond / 1000));
}

// Turns a value into its menu item, counted from 1: a match at index 3 gives item 4. The
// separator's slot is skipped, whatever number it holds. A value that is not among the choices
// falls back to item 1, the track's own value.
template <size_t N>
int32_t ItemOf(const int32_t (&choices)[N], int32_t value)
{
    for (size_t i = 0; i < N; ++i)
        if (i != size_t(kSeparatorIndex) && choices[i] == value)
            return int32_t(i + 1);
    return 1;
}

}  // namespace

int32_t CAudioEncoderSettingsDialog::SampleRateItem(int32_t rate)
{
    return ItemOf(kSampleRateChoices, rate);
}

int32_t CAudioEncoderSettingsDialog::ChannelsItem(int32_t channels)
{
    return ItemOf(kChannelsChoices, channels);
}

// Null when there is no dialog. Most callers pass the result through qobject_cast, which also
// gives null for a control of another class, and then do nothing.
QWidget* CAudioEncoderSettingsDialog::Control(uint32_t code) const
{
    CNibDialog* dialog = GetNibDialog();
    return dialog != nullptr ? dialog->FindHIView(THIViewID{code, 0}, true).Get() : nullptr;
}

void CAudioEncoderSettingsDialog::Make(const char* windowName)
{
    INibDialogDirector(TCFString(kNibFile), TCFString(windowName), gApplication);
    for (const uint32_t menu : {kSampleRateMenu, kChannelsMenu}) {
        if (auto* combo = qobject_cast<QComboBox*>(Control(menu))) {
            // One item is taken out and one separator put in at the same place, so the later items
            // keep the positions that match the choice arrays.
            combo->removeItem(kSeparatorIndex);
            combo->insertSeparator(kSeparatorIndex);
        }
        TrackMenu(menu);
    }
}

// Items count from 1 and combo box indexes from 0, hence the - 1. Changing the index from code
// does not emit activated, so this does not come back through ProcessCommand.
void CAudioEncoderSettingsDialog::InitializeSoundMenus(int32_t rate, int32_t channels)
{
    if (auto* combo = qobject_cast<QComboBox*>(Control(kSampleRateMenu)))
        combo->setCurrentIndex(SampleRateItem(rate) - 1);
    if (auto* combo = qobject_cast<QComboBox*>(Control(kChannelsMenu)))
        combo->setCurrentIndex(ChannelsItem(channels) - 1);
}

// valueChanged is emitted for changes made by code as well as by the user. The slider is also the
// connection's context, so the connection ends with it.
void CAudioEncoderSettingsDialog::TrackSlider(uint32_t code)
{
    if (auto* slider = qobject_cast<QAbstractSlider*>(Control(code)))
        QObject::connect(slider, &QAbstractSlider::valueChanged, slider,
                         [this, code](int value) { ProcessCommand(code, value); });
}

// activated is emitted only for a choice of the user, even when the same item is picked again. The
// index is passed on as an item counted from 1.
void CAudioEncoderSettingsDialog::TrackMenu(uint32_t code)
{
    if (auto* combo = qobject_cast<QComboBox*>(Control(code)))
        QObject::connect(combo, &QComboBox::activated, combo,
                         [this, code](int index) { ProcessCommand(code, index + 1); });
}

// On a tracked slider this calls ProcessCommand before it returns if the position changes. The
// slider keeps the value within its range, so the reported value can differ from the one given.
void CAudioEncoderSettingsDialog::SetSlider(uint32_t code, int32_t value)
{
    if (auto* slider = qobject_cast<QAbstractSlider*>(Control(code)))
        slider->setValue(value);
}

void CAudioEncoderSettingsDialog::SetText(uint32_t code, const TCFString& text)
{
    if (auto* label = qobject_cast<QLabel*>(Control(code)))
        label->setText(text.Ref());
}

// Writes through the references into the caller's settings. Item 4 takes the entry at index 3;
// another command or an item beyond the array leaves both values alone.
void CAudioEncoderSettingsDialog::ProcessSoundMenu(uint32_t command, int32_t item, int32_t& rate,
                                                   int32_t& channels)
{
    if (command == kSampleRateMenu && item >= 1 && item <= int32_t(std::size(kSampleRateChoices)))
        rate = kSampleRateChoices[item - 1];
    else if (command == kChannelsMenu && item >= 1 && item <= int32_t(std::size(kChannelsChoices)))
        channels = kChannelsChoices[item - 1];
}

// ---- Ogg Vorbis ---------------------------------------------------------------------------------------

COggVorbisSettingsDialog::COggVorbisSettingsDialog(const COggVorbisSettings& settings) : fSettings(settings)
{
}

// On cancel the caller's settings stay as they were, because all edits went to the dialog's copy.
bool COggVorbisSettingsDialog::RunDialog(COggVorbisSettings& settings)
{
    COggVorbisSettingsDialog dialog(settings);
    dialog.Initialize();
    if (dialog.DoModalDialog(cmdOK) != cmdOK)
        return false;
    settings = dialog.fSettings;
    return true;
}

void COggVorbisSettingsDialog::Initialize()
{
    Make(kWindowName);
    // Establishes the rule the two rate sliders keep from here on: the maximum is never below the
    // nominal rate.
    if (fSettings.MaxBitRate < fSettings.NominalBitRate)
        fSettings.MaxBitRate = fSettings.NominalBitRate;
    for (const uint32_t slider : {kQualitySlider, kNominalSlider, kMaximumSlider})
        TrackSlider(slider);
    const QList<QRadioButton*> modes = Control(kModeGroup)->findChildren<QRadioButton*>();
    for (qsizetype k = 0; k < modes.size(); ++k)
        QObject::connect(modes[k], &QRadioButton::toggled, modes[k], [this, k](bool on) {
            // Switching modes toggles two buttons, one off and one on; only the one turned on
            // reports, so the change is handled once.
            if (on)
                ProcessCommand(kModeGroup, int32_t(k + 1));
        });
    if (modes.size() == 2)
        modes[fSettings.IsVBR ? 0 : 1]->setChecked(true);
    // Called directly, since checking the button for the stored mode changes nothing in
    // ProcessCommand and would leave both groups as the nib shows them.
    ManagedChanged();
    // The settings are set first, so that the sliders' reports find them equal.
    const COggVorbisSettings shown = fSettings;
    // Sliders work in hundredths: a quality of 0.4 stands at 40.
    SetSlider(kQualitySlider, int32_t(shown.QualityLevel * 100));
    UpdateQualityText();
    SetSlider(kNominalSlider, shown.NominalBitRate);
    SetText(kNominalText, BitRateText(shown.NominalBitRate));
    SetSlider(kMaximumSlider, shown.MaxBitRate);
    SetText(kMaximumText, BitRateText(shown.MaxBitRate));
    // A slider that had to limit a value to its range has reported the limited one into fSettings.
    // Putting the copy back keeps the original values unless the user moves something.
    fSettings = shown;
    InitializeSoundMenus(fSettings.sampleRate, fSettings.channels);
}

void COggVorbisSettingsDialog::ProcessCommand(uint32_t command, int32_t value)
{
    switch (command) {
    case kModeGroup: {
        const bool vbr = value == kVBRItem;
        if (value != kVBRItem && value != kManagedItem)
            return;
        if (vbr != fSettings.IsVBR) {
            fSettings.IsVBR = vbr;
            ManagedChanged();
        }
        return;
    }
    case kQualitySlider:
        // Compared in slider steps, so a report of 40 leaves a stored 0.405 as it is instead of
        // rounding it to 0.4.
        if (value != int32_t(fSettings.QualityLevel * 100)) {
            fSettings.QualityLevel = float(value) / 100.0f;
            UpdateQualityText();
        }
        return;
    case kMaximumSlider:
        // The new maximum is stored before the nominal slider moves, because that move reenters
        // ProcessCommand. With a maximum of 192000 and a nominal rate of 160000, dragging the
        // maximum to 128000 sets the nominal slider to 128000; the nested call stores that rate,
        // finds the maximum not below it and stops.
        if (value != fSettings.MaxBitRate) {
            fSettings.MaxBitRate = value;
            SetText(kMaximumText, BitRateText(value));
            // The nominal rate follows down.
            if (auto* nominal = qobject_cast<QAbstractSlider*>(Control(kNominalSlider));
                nominal && nominal->value() > value)
                nominal->setValue(value);
            // Covers what the slider did not report: it may be missing, or already stand low
            // enough while the stored rate is higher.
            if (fSettings.NominalBitRate > value) {
                fSettings.NominalBitRate = value;
                SetText(kNominalText, BitRateText(value));
            }
        }
        return;
    case kNominalSlider:
        // The mirror of the case above: raising the nominal rate from 160000 to 224000 with a
        // maximum of 192000 lifts the maximum to 224000 too.
        if (value != fSettings.NominalBitRate) {
            fSettings.NominalBitRate = value;
            SetText(kNominalText, BitRateText(value));
            // The maximum follows up.
            if (auto* maximum = qobject_cast<QAbstractSlider*>(Control(kMaximumSlider));
                maximum && maximum->value() < value)
                maximum->setValue(value);
            if (fSettings.MaxBitRate < value) {
                fSettings.MaxBitRate = value;
                SetText(kMaximumText, BitRateText(value));
            }
        }
        return;
    default: ProcessSoundMenu(command, value, fSettings.sampleRate, fSettings.channels);
    }
}

// Shows the quality controls for variable bit rate and the rate controls otherwise, never both.
void COggVorbisSettingsDialog::ManagedChanged()
{
    if (QWidget* quality = Control(kQualityGroup))
        quality->setVisible(fSettings.IsVBR);
    if (QWidget* rates = Control(kBitRateGroup))
        rates->setVisible(!fSettings.IsVBR);
}

// The stored quality is shown times ten with one decimal, so 0.45 reads 4.5.
void COggVorbisSettingsDialog::UpdateQualityText()
{
    SetText(kQualityText, TCFString::Res(kExportStrings, kStrQuality)
                              .PlugParams(TCFString::CFPrintf("%.1f", double(fSettings.QualityLevel) * 10)));
}

// ---- FLAC ---------------------------------------------------------------------------------------------

CFLACSettingsDialog::CFLACSettingsDialog(const CFLACSettings& settings) : fSettings(settings) {}

bool CFLACSettingsDialog::RunDialog(CFLACSettings& settings)
{
    CFLACSettingsDialog dialog(settings);
    dialog.Initialize();
    if (dialog.DoModalDialog(cmdOK) != cmdOK)
        return false;
    settings = dialog.fSettings;
    return true;
}

void CFLACSettingsDialog::Initialize()
{
    Make(kWindowName);
    TrackSlider(kLevelSlider);
    const int32_t level = fSettings.CompressionLevel;
    SetSlider(kLevelSlider, level);
    // The slider may have limited the level to its range and reported that; the stored level is
    // put back before its text is made.
    fSettings.CompressionLevel = level;
    UpdateCompressionText();
    InitializeSoundMenus(fSettings.sampleRate, fSettings.channels);
}

void CFLACSettingsDialog::ProcessCommand(uint32_t command, int32_t value)
{
    if (command == kLevelSlider) {
        // Also ends the report caused by Initialize when the slider takes the stored level
        // unchanged.
        if (value != fSettings.CompressionLevel) {
            fSettings.CompressionLevel = value;
            UpdateCompressionText();
        }
        return;
    }
    ProcessSoundMenu(command, value, fSettings.sampleRate, fSettings.channels);
}

// Reads the level from the settings, not from the slider, so fSettings must be up to date before
// the call.
void CFLACSettingsDialog::UpdateCompressionText()
{
    SetText(kLevelText, TCFString::Res(kExportStrings, kStrLevel)
                            .PlugParams(TCFString::CFPrintf("%d", int(fSettings.CompressionLevel))));
}
