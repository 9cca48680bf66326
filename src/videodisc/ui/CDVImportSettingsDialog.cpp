/*
 * Runs the sheet for a camcorder's import settings and carries them between the controls and the
 * camera. RunDVImportSettingsDialog fills the controls, waits for the modal result and stores the
 * values only for the two accepting buttons. The second of those buttons also queues a chore,
 * which sends the write command later. Limits are seconds in the camera and 1-based item numbers
 * in the menu, with two helpers converting between them.
 */
#include "videodisc/ui/CDVImportSettingsDialog.h"

#include "core/LException.h"
#include "core/ui/UVeskoGUI.h"
#include "framework/app/CApplication.h"
#include "framework/app/CBureaucrat.h"
#include "framework/app/CDesktop.h"
#include "framework/app/Commands.h"
#include "framework/app/Globals.h"
#include "framework/views/CWindow.h"
#include "videodisc/dv/VeskoMediaAssetCamera.h"

#include <QComboBox>
#include <QRadioButton>

namespace {

// Answers the 1-based place of the checked button among the group's radio buttons, or 0 when the
// group is missing or nothing is checked.
int32_t RadioValue(const CHIView& group)
{
    const QList<QRadioButton*> buttons =
        group ? group->findChildren<QRadioButton*>() : QList<QRadioButton*>();
    for (qsizetype k = 0; k < buttons.size(); ++k)
        if (buttons[k]->isChecked())
            return int32_t(k + 1);
    return 0;
}

// A value outside 1 to the number of buttons leaves the selection as it was.
void SetRadioValue(const CHIView& group, int32_t value)
{
    const QList<QRadioButton*> buttons =
        group ? group->findChildren<QRadioButton*>() : QList<QRadioButton*>();
    if (value >= 1 && value <= buttons.size())
        buttons[value - 1]->setChecked(true);
}

}  // namespace

int32_t CDVImportSettingsDialog::LimitToMenuItem(int32_t seconds)
{
    // Whole minutes count, and the search runs from the longest item down: 1000 seconds give 16
    // minutes, which pass 45, 30, 25 and 20 and stop at item 5, 15 minutes.
    const int32_t minutes = seconds / 60;
    for (int32_t item = 10; item >= 1; --item)
        if (minutes >= kMenuLimits[size_t(item)])
            return item;
    return kNoLimitItem;
}

int32_t CDVImportSettingsDialog::MenuItemToLimit(int32_t item)
{
    // Item 9 gives 45 * 60 = 2700 seconds. Items 11 and 12 give 0, as does any number outside the
    // table, so the index stays in bounds.
    return item >= 1 && item <= kNoLimitItem ? kMenuLimits[size_t(item)] * 60 : 0;
}

bool CDVImportSettingsDialog::RunDVImportSettingsDialog(VeskoMediaAssetCamera* camera, CBureaucrat* writer)
{
    if (camera == nullptr)
        LException::Throw(kErrNilPointer);
    auto dialog = std::make_unique<CDVImportSettingsDialog>();
    dialog->IMediaAssetInfoDialog(false, false, TCFString(kNibFile), TCFString(kNibName));
    dialog->SetCurrentAsset(camera);
    // The tape has no file yet: the camera and its kind of DV say what is imported.
    const TCFString name = camera->GetCameraName();
    dialog->Find(assetinfo::kNameID)
        .SetStaticText(name.IsEmpty() ? TCFString(QStringLiteral("No camcorder is connected")) : name);
    dialog->Find(assetinfo::kFormatID)
        .SetStaticText(TCFString(camera->IsPAL()
                                     ? QStringLiteral("DV video, PAL (720 × 576, 25 frames a second)")
                                     : QStringLiteral("DV video, NTSC (720 × 480, 29.97 frames a second)")));
    // Item 11 parts the limits from "no limit".
    if (auto* limits = qobject_cast<QComboBox*>(dialog->Find(kLimitID).Get());
        limits != nullptr && limits->count() > 11) {
        // Index 10 is item 11. Putting a separator in its place keeps the count, so "no limit"
        // remains item 12, as kNoLimitItem expects.
        limits->removeItem(10);
        limits->insertSeparator(10);
    }
    SetRadioValue(dialog->Find(kRewindID), camera->GetRewindBeforeDVImport() ? kRewindItem : kFromHereItem);
    dialog->Find(kLimitID).SetValue(LimitToMenuItem(camera->GetDVImportDurationLimit()));
    // The dialog's own window is passed over, since it can't be the parent of its own sheet.
    if (gDesktop != nullptr)
        if (CWindow* front = gDesktop->GetTopWindow(); front != nullptr && front != dialog->GetWindow())
            dialog->GetNibDialog()->SetSheetWindowParent(front);
    dialog->SetCurrentForTesting(true);
    const int32_t result = dialog->DoModalDialog(cmdOK);
    dialog->SetCurrentForTesting(false);
    if (result == cmdOK || result == int32_t(kCmdImportAndWrite)) {
        dialog->UpdateAssetInfo(camera);
        camera->SetRewindBeforeDVImport(RadioValue(dialog->Find(kRewindID)) == kRewindItem);
        camera->SetDVImportDurationLimit(MenuItemToLimit(dialog->Find(kLimitID).GetValue()));
        UVeskoGUI::UpdateGUI(UVeskoGUI::kGUIFillIndicator);
        // Without a given writer the command goes to gGopher as it stands now, after the modal
        // loop has ended. The chore keeps a bare pointer, so the target must still exist when it
        // runs.
        if (result == int32_t(kCmdImportAndWrite) && gApplication != nullptr)
            gApplication->AssignUrgentChore(new CDelayedWriteChore(writer != nullptr ? writer : gGopher));
    }
    return result == cmdOK;
}

int32_t CDVImportSettingsDialog::ProcessHICommand(uint32_t command)
{
    if (command == kCmdImportAndWrite) {
        // Ends the modal loop with the command itself as the result, which is how the caller tells
        // this button from cmdOK.
        EndDialog(int32_t(kCmdImportAndWrite), true);
        return noErr;
    }
    return VeskoMediaAssetInfoDialog::ProcessHICommand(command);
}

void CDelayedWriteChore::Perform(int32_t*)
{
    if (fDocument != nullptr)
        fDocument->DoCommand(kCmdWrite);
}
