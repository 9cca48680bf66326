/*
 * Fills the converted-items controls from gPrefs when the window is built, and carries their
 * commands back to it. Choosing a folder and cleaning go through the installed ConvertedItems
 * object, so the dialog deals only with the outcome: it shows an alert for an error and rereads
 * the folder for display. IPrefsDialog has to run before the commands have controls to work on.
 * The static sPrefsDialog points at the current window, and the destructor clears it so that the
 * next request builds a new one.
 */
#include "core/prefs/ui/ZivaCommonPrefsDialog.h"

#include "core/prefs/ui/ServiceSlot.h"

#include "core/Failure.h"
#include "core/prefs/CVeskoPrefs.h"
#include "framework/app/CApplication.h"
#include "framework/app/Globals.h"
#include "platform/Errors.h"
#include "platform/windowing/Choosers.h"

#include <QWidget>

namespace {

constexpr uint32_t kPathText = 0x50707468;  // 'Ppth'
// Shown when the folder is not set or can no longer be found.
constexpr char kUnknownFolder[] = "No folder chosen";
constexpr int32_t kUserCanceled = -128;

ServiceSlot<ZivaCommonPrefsDialog::ConvertedItems> sConvertedItems;

// Over the main document's window, when there is one.
void PlaceOverMainWindow(CNibDialog* dialog)
{
    UVeskoGUI::MainDocument* document = UVeskoGUI::GetMainDocument();
    QWidget* main = document != nullptr ? document->GetWindowWidget() : nullptr;
    QWidget* window = dialog != nullptr ? dialog->GetMacWindow() : nullptr;
    if (main == nullptr || window == nullptr)
        return;
    const QRect frame = main->frameGeometry();
    // Centres on the main window: with its centre at (500, 400), a 300 by 200 dialog moves to
    // (350, 300).
    window->move(frame.center() - QPoint(window->width() / 2, window->height() / 2));
}

}  // namespace

int32_t ZivaCommonPrefsDialog::ConvertedItems::Change()
{
    if (gPrefs == nullptr)
        return kErrUnimplemented;
    TFSSpec folder;
    int32_t folderID = 0;
    const TCFString prompt(QStringLiteral("Choose the folder for converted items"));
    // Cancelling leaves the stored folder alone and comes back as its own code, which the command
    // handler tells apart from a real error.
    if (!UNavigation::AskChooseFolder(folder, folderID, 0, &prompt))
        return kUserCanceled;
    gPrefs->SetConvertedItemsFolder(folder);
    return kNoErr;
}

int32_t ZivaCommonPrefsDialog::ConvertedItems::CleanConvertedItemsFolder(int32_t)
{
    // Cleaning belongs to the converted-items feature, which installs its own.
    return kErrUnimplemented;
}

ZivaCommonPrefsDialog::ConvertedItems* ZivaCommonPrefsDialog::SetConvertedItems(ConvertedItems* items)
{
    return sConvertedItems.Set(items);
}

ZivaCommonPrefsDialog::ConvertedItems& ZivaCommonPrefsDialog::GetConvertedItems()
{
    return sConvertedItems.Get();
}

ZivaCommonPrefsDialog::ZivaCommonPrefsDialog() = default;

ZivaCommonPrefsDialog::~ZivaCommonPrefsDialog()
{
    // A dialog whose initialiser threw was never stored here, so its destruction must not clear
    // the pointer.
    if (sPrefsDialog == this)
        sPrefsDialog = nullptr;
}

TCFString ZivaCommonPrefsDialog::ConvertedItemsFolderText()
{
    TFSSpec folder;
    if (gPrefs == nullptr || !gPrefs->GetConvertedItemsFolder(folder, 0))
        return TCFString(kUnknownFolder);
    // A stored folder may still fail to give a path; the placeholder then keeps that failure from
    // stopping the window while it is being built.
    try {
        return folder.GetFullPath();
    } catch (const LException&) {
        return TCFString(kUnknownFolder);
    }
}

void ZivaCommonPrefsDialog::IPrefsDialog(const TCFString& nibFile, const TCFString& windowName)
{
    CNibDialog* dialog = INibDialogDirector(nibFile, windowName, gApplication);
    PlaceOverMainWindow(dialog);
    // Both controls are optional: a window without one simply skips that setting.
    if (CHIView path = dialog->FindHIView({kPathText, 0}, false))
        path.SetStaticText(ConvertedItemsFolderText());
    if (CHIView when = dialog->FindHIView({kCmdCleanWhen, 0}, false); when && gPrefs != nullptr)
        when.SetValue(gPrefs->GetConvertedItemsCleanWhen());
}

int32_t ZivaCommonPrefsDialog::ProcessHICommand(uint32_t command)
{
    CNibDialog* dialog = GetNibDialog();
    switch (command) {
    case kCmdCleanWhen:
        if (dialog != nullptr && gPrefs != nullptr)
            gPrefs->SetConvertedItemsCleanWhen(dialog->FindHIView({kCmdCleanWhen, 0}, true).GetValue());
        return noErr;
    case kCmdChooseFolder: {
        const int32_t result = GetConvertedItems().Change();
        // A cancelled choice is the user's own decision, so it raises no alert.
        if (result != kNoErr && result != kUserCanceled)
            ErrorAlert(result, nullptr);
        // Runs after a failure or a cancel too, so the text matches what the preferences now hold.
        if (dialog != nullptr)
            if (CHIView path = dialog->FindHIView({kPathText, 0}, false))
                path.SetStaticText(ConvertedItemsFolderText());
        return noErr;
    }
    case kCmdCleanNow:
        if (const int32_t result = GetConvertedItems().CleanConvertedItemsFolder(3); result != kNoErr)
            ErrorAlert(result, nullptr);
        return noErr;
    default: return CNibDialogDirector::ProcessHICommand(command);
    }
}

void ZivaCommonPrefsDialog::HandleVeskoGUINotification(int32_t flags)
{
    // The flags are a bit mask, so other bits may be set along with the writing one.
    if ((flags & kWriting) == 0)
        return;
    UVeskoGUI::MainDocument* document = UVeskoGUI::GetMainDocument();
    // The bit alone is not enough: the window hides only if the main document also reports that it
    // is writing.
    if (document != nullptr && document->IsWriting() && fWindow != nullptr)
        fWindow->Hide();
}

bool ZivaCommonPrefsDialog::Close(bool quitting)
{
    // Hiding would keep the director alive, so at quit the window has to close for real. This must
    // come before the base class closes it.
    if (quitting && fWindow != nullptr)
        fWindow->SetHideOnClose(false);
    // The director deletes itself when it closes, and its destructor clears the single instance.
    return CNibDialogDirector::Close(quitting);
}
