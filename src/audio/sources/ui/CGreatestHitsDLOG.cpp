/*
 * Runs two modal dialogs about audio discs: one waits for a single disc, the other lists several
 * and asks whether to go on. Install hands UGreatestHits an adapter, whose calls lead back here to
 * Ask and Run. Both load the dialog first, publish it in sCurrent for the length of the modal loop
 * and clear that on either way out. While Ask runs, two pollers look for the disc: the dialog's
 * Dawdle ends the question, and an idle chore brings the program to the front.
 */
#include "audio/sources/ui/CGreatestHitsDLOG.h"

#include "audio/sources/UCDDriverPool.h"
#include "audio/sources/UTitlePool.h"
#include "core/LException.h"
#include "core/types/CArray.h"
#include "core/ui/UMessenger.h"
#include "framework/app/CApplication.h"
#include "framework/app/Commands.h"
#include "framework/app/Globals.h"
#include "framework/controls/CStaticTextControl.h"
#include "framework/views/CPaneBorder.h"
#include "framework/views/CScrollPane.h"
#include "platform/Errors.h"

#include <QApplication>

#include <memory>

namespace {

// Finds a static text item and throws when it is missing or of another type, so callers use the
// result without a null check.
CStaticTextControl* Text(CDLOGDialog* dialog, int16_t item)
{
    auto* text = dynamic_cast<CStaticTextControl*>(dialog->FindViewByID(item));
    if (text == nullptr)
        LException::Throw(kErrResourceNotFound);
    return text;
}

// The questions' windows: these dialogs, and the messages of the application's messenger.
class OfflineDiscWindows : public IOfflineDiscWindows {
public:
    void PostMessage(int16_t list, int16_t index, const std::array<TCFString, 4>& params) override
    {
        UMessenger::PostMessage(list, index, params);
    }
    void PostError(int16_t list, int16_t index, const std::array<TCFString, 4>& params) override
    {
        UMessenger::PostError(list, index, params);
    }
    void AskForDisc(uint32_t id, const TCFString& name) override { CGreatestHitsDLOG::Ask(id, name); }
    bool ShowOfflineDiscs(const std::vector<uint32_t>& ids) override { return COfflineItemsDLOG::Run(ids); }
};

// Installed for one question, removed however the question ends.
class StIdleChore {
public:
    explicit StIdleChore(CChore* chore) : fChore(chore)
    {
        if (gApplication)
            gApplication->AssignIdleChore(fChore.get());
    }
    // The destructor body runs before fChore is destroyed, so the chore is cancelled with the
    // application before it is deleted.
    ~StIdleChore()
    {
        if (gApplication)
            gApplication->CancelIdleChore(fChore.get());
    }
    StIdleChore(const StIdleChore&) = delete;
    StIdleChore& operator=(const StIdleChore&) = delete;

private:
    std::unique_ptr<CChore> fChore;
};

}  // namespace

CGreatestHitsDLOG::CGreatestHitsDLOG(uint32_t discID) : CDLOGDirector(gApplication), fDiscID(discID) {}

void CGreatestHitsDLOG::IGreatestHitsDLOG(const TCFString& name)
{
    IDLOGDirector(kDLOG, gApplication, false);
    CDLOGDialog* dialog = GetDLOGDialog();
    if (UGreatestHits::ReallyWriting())
        Text(dialog, kItemStatus)->SetTitle(TCFString(kWritingStrings, kStrWhileWriting));
    CStaticTextControl* message = Text(dialog, kItemMessage);
    message->SetTitle(message->GetTitle().PlugParams(UTitlePool::GetDiscTitleAndArtist(fDiscID), name));
}

void CGreatestHitsDLOG::DoCommand(int32_t command)
{
    // The user is asked about the write only for Cancel during a real write; a refusal returns
    // here and leaves the dialog up.
    if (command == cmdCancel && UGreatestHits::ReallyWriting() && !UGreatestHits::ConfirmCancelWrite())
        return;
    if (command == kEjectCommand) {
        UCDDriverPool::Eject(UGreatestHits::DriveForTheDisc());
        return;
    }
    CDLOGDirector::DoCommand(command);
}

void CGreatestHitsDLOG::Dawdle(int32_t* maxSleep)
{
    if (UCDDriverPool::DiscIsOnline(fDiscID)) {
        // Ending the dialog directly does not pass through the check in DoCommand for stopping a
        // write.
        EndDialog(cmdCancel, false);
        return;
    }
    // The drive stays as it is: the user opens it, or asks for it with Eject.
    if (fFirstIdle)
        QApplication::beep();
    fFirstIdle = false;
    // Only ever shortens the sleep: 60 becomes 10, while 5 stays 5.
    if (maxSleep)
        *maxSleep = std::min(*maxSleep, kCheckTicks);
}

void CGreatestHitsDLOG::Ask(uint32_t discID, const TCFString& name)
{
    auto dialog = std::make_unique<CGreatestHitsDLOG>(discID);
    dialog->IGreatestHitsDLOG(name);
    // Declared after the dialog and so destroyed before it: the chore is cancelled by the time the
    // dialog is deleted.
    const StIdleChore chore(new CCheckDiscChore(discID));
    sCurrent = dialog.get();
    try {
        dialog->DoModalDialog(cmdCancel);
    } catch (...) {
        // Unwinding deletes the dialog, so GetCurrent must not go on returning it.
        sCurrent = nullptr;
        throw;
    }
    sCurrent = nullptr;
}

void CGreatestHitsDLOG::Install()
{
    // Static, so that the address given to UGreatestHits stays valid after this returns.
    static OfflineDiscWindows windows;
    UGreatestHits::SetWindows(&windows);
}

void CCheckDiscChore::Perform(int32_t* maxSleep)
{
    if (UCDDriverPool::DiscIsOnline(fDiscID))
        if (CMessenger* messenger = UMessenger::DefaultMessenger())
            messenger->BringToFront();
    if (maxSleep)
        *maxSleep = std::min(*maxSleep, kCheckTicks);
}

TCFString COfflineDiscList::GetCellText(Point cell, int16_t) const
{
    uint32_t id = 0;
    // Rows count from 0 and array items from 1: with three discs, row 2 reads item 3 and row 3
    // gives an empty text.
    if (GetArray() == nullptr || cell.v < 0 || cell.v >= GetArray()->GetNumItems())
        return TCFString();
    GetArray()->GetArrayItem(&id, cell.v + 1);
    return UTitlePool::GetDiscTitleAndArtist(id);
}

void COfflineItemsDLOG::IOfflineItemsDLOG(const std::vector<uint32_t>& ids)
{
    IDLOGDirector(kDLOG, gApplication, false);
    CDLOGDialog* dialog = GetDLOGDialog();
    // The dialog's item marks out the place: its interior gives the size of the scroll pane and of
    // the list inside it.
    auto* area = dynamic_cast<CPane*>(dialog->FindViewByID(kItemList));
    if (area == nullptr)
        LException::Throw(kErrResourceNotFound);
    LongRect frame;
    area->GetInterior(&frame);
    const auto width = int16_t(frame.right - frame.left);
    const auto height = int16_t(frame.bottom - frame.top);
    auto* scroll = new CScrollPane(area, dialog, width, height, 0, 0, kSizingStretch, kSizingStretch, false,
                                   true, false);
    scroll->SetBorder(new CPaneBorder(CPaneBorder::kBorderFrame));
    fList = new COfflineDiscList;
    fList->IArrayPane(scroll, dialog, width, height, 0, 0, kSizingStretch, kSizingStretch);
    fList->FitToEnclosure(true, true);
    scroll->InstallPanorama(fList);
    // A list to read, not to choose from: the keys stay with the buttons.
    fList->SetCanBeGopher(false);
    auto* array = new CArray(int32_t(sizeof(uint32_t)), 4);
    for (const uint32_t id : ids)
        array->Add(&id);
    fList->SetArray(array, true);
}

bool COfflineItemsDLOG::Run(const std::vector<uint32_t>& ids)
{
    auto dialog = std::make_unique<COfflineItemsDLOG>();
    dialog->IOfflineItemsDLOG(ids);
    sCurrent = dialog.get();
    int32_t answer = cmdCancel;
    try {
        answer = dialog->DoModalDialog(cmdOK);
    } catch (...) {
        sCurrent = nullptr;
        throw;
    }
    sCurrent = nullptr;
    // Any answer but OK counts as not going on.
    return answer == cmdOK;
}
