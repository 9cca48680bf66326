/*
 * Connects the controls of the preferences window to the settings, which change at once, without
 * an OK step. Opening the window fills the controls, then connects the pop-ups and the pause
 * field. After that a control's four-character signature arrives as a command, and HandleCommand
 * uses it both to find the control and to choose the setting. Where the real state lies outside
 * the settings, as with the plug-in and the disc handlers, the control is set again from that
 * state after an attempt. The password sheet answers later through PasswordChanged, and its
 * pointer must be cleared before the sheet is gone.
 */
#include "core/prefs/ui/VeskoPrefsDialog.h"

#include "core/Log.h"
#include "core/prefs/ui/ServiceSlot.h"

#include "core/Failure.h"
#include "core/prefs/CVeskoPrefs.h"
#include "core/ui/UDigitalHub.h"
#include "framework/app/CApplication.h"
#include "framework/app/Globals.h"
#include "platform/Errors.h"

#include <QApplication>
#include <QComboBox>
#include <QSpinBox>

#include <cmath>

namespace {

// The array size of 5 is four characters and the closing null, so a literal of another length does
// not compile.
constexpr uint32_t Code(const char (&code)[5])
{
    return uint32_t(platform::FourCharCode(code));
}

constexpr uint32_t kTabs = Code("Tabs");
constexpr uint32_t kSaveAtQuit = Code("iSQu");
constexpr uint32_t kPlugin = Code("iCMM");
constexpr uint32_t kRestartNote = Code("CMCR");
constexpr uint32_t kPlayBing = Code("iBng");
constexpr uint32_t kLegacy = Code("Legc");
constexpr uint32_t kHidden = Code("Hidd");
constexpr uint32_t kTVFormat = Code("TV__");
constexpr uint32_t kRequiresPassword = Code("ReqP");
constexpr uint32_t kSharingOnTitle = Code("Tit1");
constexpr uint32_t kSharingOffTitle = Code("Tit0");
constexpr uint32_t kSharingOnText = Code("Exp1");
constexpr uint32_t kSharingOffText = Code("Exp0");
constexpr uint32_t kSharingOn = Code("ShR1");
constexpr uint32_t kSharingOff = Code("ShR0");
constexpr uint32_t kSetPassword = Code("SPas");
constexpr uint32_t kAutoUpdate = Code("UpdC");
constexpr uint32_t kPromptEmptying = Code("PERC");
constexpr uint32_t kPromptExtension = Code("PCFE");
constexpr uint32_t kAudioOutput = Code("SNDo");
constexpr uint32_t kAdvancedMastering = Code("SMas");
constexpr uint32_t kAnimations = Code("Anim");
constexpr uint32_t kPause = Code("DPau");
constexpr uint32_t kDither = Code("Dith");
constexpr uint32_t kFadeIn = Code("faIn");
constexpr uint32_t kFadeOut = Code("faOu");
constexpr uint32_t kCDHandler = Code("CDin");
constexpr uint32_t kDVDHandler = Code("DVin");
// Compact Disc audio has 75 frames in a second, so a pause of 150 frames lasts 2 seconds.
constexpr int32_t kFramesPerSecond = 75;
constexpr int32_t kErrNilObject = int32_t(0x6E696C50);  // 'nilP'

ServiceSlot<VeskoPrefsDialog::Services> sServices;

// Callers get a reference they need not test. The destructor and the GUI notification look at
// gPrefs themselves, because for them missing settings are no error.
CVeskoPrefs& Prefs()
{
    if (gPrefs == nullptr)
        LException::Throw(kErrNilObject);
    return *gPrefs;
}

TCFString WithApplicationName(const TCFString& text)
{
    QString plugged = text.Ref();
    plugged.replace(QStringLiteral("^0"), QCoreApplication::applicationName());
    return TCFString(plugged);
}

// A failure the user should hear about, shown once; the window goes on.
void Report(int32_t result)
{
    if (result != kNoErr)
        ErrorAlert(result, nullptr);
}

}  // namespace

int32_t VeskoPrefsDialog::Services::PlayCompletionSound()
{
    // The caller ignores this answer, so without an installed service the option can be switched
    // on and stays silent.
    return kErrUnimplemented;
}

void VeskoPrefsDialog::Services::SendCommandToEachBurnDocument(int32_t command)
{
    CVeskoPrefs::GetServices().SendCommandToEachBurnDocument(command);
}

std::vector<VeskoPrefsDialog::SoundDevice> VeskoPrefsDialog::Services::SoundOutputDevices()
{
    // With no devices the pop-up keeps only its first item.
    return {};
}

int32_t VeskoPrefsDialog::Services::SetSoundOutputDevice(size_t device)
{
    // Device 0 stands for the first pop-up item, which belongs to no listed device. Listed devices
    // count from 1, and these built-in services know none of them.
    return device == 0 ? kNoErr : kErrUnimplemented;
}

VeskoPrefsDialog::Services* VeskoPrefsDialog::SetServices(Services* services)
{
    return sServices.Set(services);
}

VeskoPrefsDialog::Services& VeskoPrefsDialog::GetServices()
{
    return sServices.Get();
}

// A failed query is logged and read as not installed, so opening the window does not fail on it.
bool VeskoPrefsDialog::ContextualMenuPluginIsInstalled()
{
    try {
        uint32_t delivered = 0;
        uint32_t installed = 0;
        return UVeskoThisCMP::IsInstalled(delivered, installed);
    } catch (...) {
        LogCaught();
        return false;
    }
}

// The note is updated only if the change went through. A failure is logged and sounded but not
// returned, so the caller must ask for the state again instead of trusting its request.
void VeskoPrefsDialog::SetContextualMenuPluginIsInstalled(bool install, const CHIView& note)
{
    try {
        if (install)
            UVeskoThisCMP::Install();
        else
            UVeskoThisCMP::Deinstall();
        if (note)
            note.SetVisible(UVeskoThisCMP::NeedsRestart());
    } catch (...) {
        LogCaught();
        QApplication::beep();
    }
}

// The last entry that does not exceed the seconds wins, which rests on kPreviewSeconds being in
// rising order. A time below all entries gives item 1.
int16_t VeskoPrefsDialog::PreviewItemForSeconds(int32_t seconds)
{
    int16_t item = 1;
    for (size_t index = 0; index < kPreviewSeconds.size(); ++index)
        if (kPreviewSeconds[index] <= seconds)
            item = int16_t(index + 1);
    return item;
}

// Drops the part of a second: 160 frames give 2, and converting that back gives 150.
int32_t VeskoPrefsDialog::PauseSeconds(int32_t frames)
{
    return frames / kFramesPerSecond;
}

int32_t VeskoPrefsDialog::PauseFrames(double seconds)
{
    // Cuts off towards zero: 2.5 seconds are 187.5 frames and become 187.
    return int32_t(std::trunc(seconds * kFramesPerSecond));
}

// Maps type 1 to 3 and type 2 to 4. Other types come back unchanged, which the caller uses to see
// whether a change is needed.
uint8_t VeskoPrefsDialog::FileSystemWithoutLegacy(uint8_t type)
{
    if (type == 1)
        return 3;
    if (type == 2)
        return 4;
    return type;
}

VeskoPrefsDialog::VeskoPrefsDialog() = default;

VeskoPrefsDialog::~VeskoPrefsDialog()
{
    // The application must not keep a pointer to a listener that is going away.
    if (gApplication != nullptr)
        gApplication->RemoveListener(this);
    // A sheet still open goes with this window as if cancelled; it no longer reaches this object.
    if (fPasswordSheet != nullptr) {
        // Must come before the members and the base class are destroyed, since a sheet that goes
        // unanswered calls its target. The lines below then do what PasswordChanged would have
        // done about the requirement.
        fPasswordSheet->ForgetTarget();
        try {
            if (gPrefs != nullptr && gPrefs->GetTindrelwavePassword().Ref().isEmpty())
                gPrefs->SetTindrelwaveRequiresPassword(false);
        } catch (...) {
            LogCaught();
        }
    }
}

void VeskoPrefsDialog::RemoveDirector(CDirector* director)
{
    // Only the pointers are compared, so the director may already be partly destroyed. Without the
    // reset the destructor would call into a sheet that no longer exists.
    if (director == fPasswordSheet)
        fPasswordSheet = nullptr;
    ZivaCommonPrefsDialog::RemoveDirector(director);
}

// Answers an empty view when there is no dialog or no such control, so callers test the result
// where the control may be missing.
CHIView VeskoPrefsDialog::View(uint32_t signature) const
{
    CNibDialog* dialog = GetNibDialog();
    return dialog != nullptr ? dialog->FindHIView({signature, 0}, false) : CHIView();
}

bool VeskoPrefsDialog::IsChecked(uint32_t signature) const
{
    const CHIView view = View(signature);
    // Only 1 counts as checked; a missing control counts as unchecked.
    return view && view.GetValue() == 1;
}

// The base class loads the window first, since the later steps look for controls in it.
// SetUpControls must run before the update steps and ConnectPopups, which use the views it stores.
// Listening to the application comes last, so no device message reaches a half-built window.
void VeskoPrefsDialog::IPrefsDialog()
{
    ZivaCommonPrefsDialog::IPrefsDialog(TCFString("Vesko"), TCFString("Preferences"));
    GetNibDialog()->SetTitle(WithApplicationName(TCFString::Res(kStringsID, kTitleIndex)));
    SetUpControls();
    UpdateTindrelwaveControls();
    if (fRestartNote)
        fRestartNote.SetVisible(UVeskoThisCMP::NeedsRestart());
    UpdateAudioDevicePopup();
    // The titles in the window's resource may hold "^0", which is replaced here by the
    // application's name.
    for (const uint32_t handler : {kCDHandler, kDVDHandler})
        if (const CHIView box = View(handler))
            box.SetTitle(WithApplicationName(box.GetTitle()));
    ConnectPopups();
    if (gApplication != nullptr)
        gApplication->AddListener(this);
}

void VeskoPrefsDialog::SetUpControls()
{
    CVeskoPrefs& prefs = Prefs();
    CNibDialog* dialog = GetNibDialog();
    auto keep = [dialog](uint32_t signature) { return dialog->FindHIView({signature, 0}, true); };
    fSaveAtQuit = keep(kSaveAtQuit);
    fPlugin = keep(kPlugin);
    fRestartNote = keep(kRestartNote);
    fSharingOnTitle = keep(kSharingOnTitle);
    fSharingOffTitle = keep(kSharingOffTitle);
    fSharingOnText = keep(kSharingOnText);
    fSharingOffText = keep(kSharingOffText);
    fSharingOn = keep(kSharingOn);
    fSharingOff = keep(kSharingOff);
    fSetPassword = keep(kSetPassword);
    fRequiresPassword = keep(kRequiresPassword);
    fAutoUpdate = keep(kAutoUpdate);
    fPromptEmptying = keep(kPromptEmptying);
    fPromptExtension = keep(kPromptExtension);
    fAdvancedMastering = keep(kAdvancedMastering);
    fAudioOutput = keep(kAudioOutput);
    fPause = keep(kPause);

    keep(kTabs).SetValue(1);
    fSaveAtQuit.SetValue(prefs.GetAlwaysSaveAtQuit());
    // Asked of the plug-in itself, not of the settings, as it can be installed or removed
    // elsewhere. The two disc handler boxes below are filled in the same way.
    fPlugin.SetValue(ContextualMenuPluginIsInstalled());
    keep(kPlayBing).SetValue(prefs.GetPlayBing());
    keep(kLegacy).SetValue(prefs.GetShowLegacyFormats());
    keep(kHidden).SetValue(prefs.GetShowHiddenFiles());
    keep(kTVFormat).SetValue(prefs.GetTVFormat());
    fAutoUpdate.SetValue(prefs.GetAutoUpdate());
    // With no address to ask there is no check to make, so none is offered.
    fAutoUpdate.SetVisible(CVeskoPrefs::UpdateAddressIsSet());
    fPromptEmptying.SetValue(prefs.GetPromptEmptyingBelkaConvertedItems());
    fPromptExtension.SetValue(prefs.GetPromptChangingExtension());
    fAdvancedMastering.SetValue(prefs.GetShowAdvancedMasteringOptions());
    keep(kAnimations).SetValue(prefs.GetWasteCPUCyclesOnAnimations());
    keep(kDither).SetValue(prefs.GetDitherAudio());
    keep(kFadeIn).SetValue(PreviewItemForSeconds(prefs.GetPreviewStartSeconds()));
    keep(kFadeOut).SetValue(PreviewItemForSeconds(prefs.GetPreviewEndSeconds()));
    keep(kCDHandler).SetValue(UVeskoDigitalHub::IsVeskoTheDefaultCDHandler());
    keep(kDVDHandler).SetValue(UVeskoDigitalHub::IsVeskoTheDefaultDVDHandler());
    // ConnectPopups uses this control without testing it and depends on the check made here.
    auto* pause = qobject_cast<QSpinBox*>(fPause.Get());
    if (pause == nullptr)
        LException::Throw(-50);
    pause->setValue(PauseSeconds(prefs.GetDefaultPause()));
}

void VeskoPrefsDialog::ConnectPopups()
{
    // Pop-ups and the pause field send their signature as their command, as the buttons do.
    for (const uint32_t signature : {kTVFormat, kAudioOutput, kFadeIn, kFadeOut, kCmdCleanWhen}) {
        auto* box = qobject_cast<QComboBox*>(View(signature).Get());
        if (box != nullptr)
            QObject::connect(box, &QComboBox::activated, box,
                             [this, signature] { ProcessHICommand(signature); });
    }
    auto* pause = qobject_cast<QSpinBox*>(fPause.Get());
    // This signal comes when the user presses Enter or leaves the field, so a number still being
    // typed is not stored.
    QObject::connect(pause, &QSpinBox::editingFinished, pause, [this] { ProcessHICommand(kPause); });
}

// Shows one of two sets of titles, texts and buttons, depending on whether sharing is on. The
// password button needs both sharing and the requirement; the requirement box keeps showing its
// setting while sharing is off, only disabled.
void VeskoPrefsDialog::UpdateTindrelwaveControls()
{
    CVeskoPrefs& prefs = Prefs();
    const bool on = prefs.GetTindrelwaveEnabled();
    const bool required = prefs.GetTindrelwaveRequiresPassword();
    fSharingOnTitle.SetVisible(on);
    fSharingOnText.SetVisible(on);
    fSharingOffTitle.SetVisible(!on);
    fSharingOffText.SetVisible(!on);
    fSharingOn.SetVisible(!on);
    fSharingOff.SetVisible(on);
    fRequiresPassword.SetEnabled(on);
    fRequiresPassword.SetValue(required);
    fSetPassword.SetEnabled(on && required);
}

// Item 1 belongs to no listed device, so the device at index 0 is item 2 and the one at index 3 is
// item 5. It runs when the window opens and again when the device list changes.
void VeskoPrefsDialog::UpdateAudioDevicePopup()
{
    auto* box = qobject_cast<QComboBox*>(fAudioOutput.Get());
    if (box == nullptr)
        return;
    fDevices = GetServices().SoundOutputDevices();
    // Removes from the end and spares the first item, so that repeated updates do not pile up
    // devices.
    while (box->count() > 1)
        box->removeItem(box->count() - 1);
    for (const SoundDevice& device : fDevices)
        box->addItem(device.name.Ref());
    const TCFString stored = Prefs().GetSoundOutDeviceGUID();
    int16_t item = 1;
    for (size_t index = 0; index < fDevices.size(); ++index)
        if (!stored.Ref().isEmpty() && fDevices[index].uid == stored)
            item = int16_t(index + 2);
    // The stored device is absent or none was chosen, so output goes to device 0. The stored
    // identifier is not erased, and the pop-up finds the device again once it is back in the list.
    if (item == 1)
        GetServices().SetSoundOutputDevice(0);
    fAudioOutput.SetValue(item);
}

void VeskoPrefsDialog::AskTindrelwavePassword()
{
    // The call returns while the sheet is still open. The pointer is kept only to detach the sheet
    // if this window goes first; the sheet deletes itself.
    fPasswordSheet = CSetPasswordDialog::ShowSetPasswordDialog(
        Prefs().GetTindrelwavePassword(), TCFString::Res(kPromptStringsID, kPasswordPromptIndex), this,
        reinterpret_cast<void*>(uintptr_t(kSharingTag)), fWindow);
}

void VeskoPrefsDialog::PasswordChanged(const TCFString& password, void* tag, bool cancelled)
{
    // The tag is a small number carried in a pointer and is never dereferenced. An answer with
    // another tag is not for sharing and is left alone.
    if (tag != reinterpret_cast<void*>(uintptr_t(kSharingTag)))
        return;
    // The sheet is about to delete itself, so its pointer is dropped before anything below can
    // throw.
    fPasswordSheet = nullptr;
    CVeskoPrefs& prefs = Prefs();
    // Without a keyring the password cannot be kept: the user hears so, and sharing asks for none.
    if (!cancelled)
        Report(prefs.SetTindrelwavePassword(password));
    // Looks at the password actually held, not at the one typed. An empty entry, a failure to
    // store a first password and a cancel without an earlier one all turn the requirement off,
    // while a cancel with an earlier password keeps it.
    if (prefs.GetTindrelwavePassword().Ref().isEmpty())
        prefs.SetTindrelwaveRequiresPassword(false);
    UpdateTindrelwaveControls();
}

void VeskoPrefsDialog::ShowLegacyFormats(bool on)
{
    CVeskoPrefs& prefs = Prefs();
    prefs.SetShowLegacyFormats(on);
    GetServices().SendCommandToEachBurnDocument(kShowLegacyCommand);
    View(kLegacy).SetValue(prefs.GetShowLegacyFormats());
    // Switching the formats on needs no more than this. Only switching them off can leave a
    // default file system that is no longer offered.
    if (prefs.GetShowLegacyFormats())
        return;
    const uint8_t type = prefs.GetDefaultFileSystemType();
    // A default of 2 becomes 4 here; a default of 4 is not written again.
    if (FileSystemWithoutLegacy(type) != type)
        prefs.SetDefaultFileSystemType(FileSystemWithoutLegacy(type));
    UVeskoGUI::UpdateGUI(UVeskoGUI::kGUIAll);
}

int32_t VeskoPrefsDialog::ProcessHICommand(uint32_t command)
{
    // The controls' signals call this from Qt's loop, which no exception may cross.
    try {
        return HandleCommand(command);
    } catch (...) {
        ReportHandlerException(std::current_exception());
        // The failure has been reported, so the command counts as handled.
        return noErr;
    }
}

int32_t VeskoPrefsDialog::HandleCommand(uint32_t command)
{
    CVeskoPrefs& prefs = Prefs();
    const CHIView control = View(command);
    // A view that was not found gives false, which matters for commands of the base class that
    // have no control here. Cases that test for non-zero instead also accept a mixed state as on.
    const bool on = control && control.GetValue() == 1;
    switch (command) {
    case kSaveAtQuit: prefs.SetAlwaysSaveAtQuit(control.GetValue() != 0); break;
    case kPlugin:
        SetContextualMenuPluginIsInstalled(control.GetValue() != 0, fRestartNote);
        // Reads the state again, so that the box goes back if installing or removing failed.
        fPlugin.SetValue(ContextualMenuPluginIsInstalled());
        break;
    case kPlayBing:
        prefs.SetPlayBing(on);
        if (on)
            GetServices().PlayCompletionSound();
        break;
    case kLegacy: ShowLegacyFormats(on); break;
    case kHidden:
        prefs.SetShowHiddenFiles(on);
        GetServices().SendCommandToEachBurnDocument(kShowHiddenCommand);
        break;
    case kTVFormat: prefs.SetTVFormat(control.GetValue()); break;
    case kRequiresPassword:
        // The requirement is on while the sheet is open. PasswordChanged takes it back later if
        // the user leaves without a password.
        prefs.SetTindrelwaveRequiresPassword(on);
        if (on)
            AskTindrelwavePassword();
        UpdateTindrelwaveControls();
        break;
    case kSharingOn:
    case kSharingOff:
        // Two buttons share this case, and the command itself says which one was pressed. The
        // update then hides that button and shows the other.
        prefs.SetTindrelwaveEnabled(command == kSharingOn);
        UpdateTindrelwaveControls();
        break;
    case kSetPassword:
        AskTindrelwavePassword();
        UpdateTindrelwaveControls();
        break;
    case kAutoUpdate: prefs.SetAutoUpdate(on); break;
    case kPromptEmptying: prefs.SetPromptEmptyingBelkaConvertedItems(control.GetValue() != 0); break;
    case kPromptExtension: prefs.SetPromptChangingExtension(control.GetValue() != 0); break;
    case kAudioOutput: {
        // Item 1 becomes device 0 and item 3 becomes device 2, whose entry is fDevices[1]. A
        // pop-up without a choice also counts as device 0.
        const size_t device = size_t(std::max(1, control.GetValue()) - 1);
        Report(GetServices().SetSoundOutputDevice(device));
        // Device 0 is stored as an empty text, which UpdateAudioDevicePopup matches with no
        // device. The size check keeps an outdated item number from reading past the list.
        prefs.SetSoundOutDeviceGUID(device == 0 || device > fDevices.size() ? TCFString()
                                                                            : fDevices[device - 1].uid);
        break;
    }
    case kAdvancedMastering: prefs.SetShowAdvancedMasteringOptions(control.GetValue() != 0); break;
    case kAnimations: prefs.SetWasteCPUCyclesOnAnimations(on); break;
    case kPause:
        if (auto* pause = qobject_cast<QSpinBox*>(fPause.Get()))
            prefs.SetDefaultPause(PauseFrames(pause->value()));
        break;
    case kDither: prefs.SetDitherAudio(on); break;
    case kFadeIn:
    case kFadeOut: {
        // Keeps the index inside the table even when the pop-up reports no choice: 0 or less
        // selects the first entry.
        const size_t index = size_t(std::clamp<int32_t>(control.GetValue(), 1, kPreviewSeconds.size()) - 1);
        if (command == kFadeIn)
            prefs.SetPreviewStartSeconds(kPreviewSeconds[index]);
        else
            prefs.SetPreviewEndSeconds(kPreviewSeconds[index]);
        break;
    }
    case kCDHandler:
    case kDVDHandler:
        // Only checking asks for the change; the box then shows what the desktop holds.
        if (on)
            Report(command == kCDHandler ? UVeskoDigitalHub::SetVeskoAsDefaultCDHandler()
                                         : UVeskoDigitalHub::SetVeskoAsDefaultDVDHandler());
        // Set even after a refusal or an unchecking, so the box does not claim a change that did
        // not happen.
        control.SetValue(command == kCDHandler ? UVeskoDigitalHub::IsVeskoTheDefaultCDHandler()
                                               : UVeskoDigitalHub::IsVeskoTheDefaultDVDHandler());
        break;
    // Commands of the common window, and those unknown to both, are left to the base class.
    default: return ZivaCommonPrefsDialog::ProcessHICommand(command);
    }
    return noErr;
}

void VeskoPrefsDialog::HandleVeskoGUINotification(int32_t flags)
{
    ZivaCommonPrefsDialog::HandleVeskoGUINotification(flags);
    // Flags are bits and several may come together, so this one is tested by mask. The two prompts
    // are then read again, in case they were changed outside this window.
    if ((flags & UVeskoGUI::kGUIPreferences) == 0 || gPrefs == nullptr)
        return;
    fPromptEmptying.SetValue(gPrefs->GetPromptEmptyingBelkaConvertedItems());
    fPromptExtension.SetValue(gPrefs->GetPromptChangingExtension());
}

void VeskoPrefsDialog::ListenToMessage(int32_t message, void*)
{
    if (message == kDeviceListChanged)
        UpdateAudioDevicePopup();
}

bool VeskoPrefsDialog::Close(bool quitting)
{
    return ZivaCommonPrefsDialog::Close(quitting);
}
