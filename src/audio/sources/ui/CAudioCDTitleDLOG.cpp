/*
 * Asks the user for the title of an audio CD in a modal sheet and connects that question to the
 * title code. Install registers DiscTitleWindows; its AskForDiscTitle wraps the question in
 * AskOnMain, which runs Ask on the main thread and keeps the answer for the waiting caller. Ask
 * builds the dialog, runs it and reads the field.
 */
#include "audio/sources/ui/CAudioCDTitleDLOG.h"

#include "audio/sources/UTitlePool.h"
#include "core/threads/LXMainThreadSwitcher.h"
#include "core/ui/UMessenger.h"
#include "framework/app/CApplication.h"
#include "framework/app/Commands.h"
#include "framework/app/Globals.h"
#include "views/filters/EditTextFilters.h"

#include <QLineEdit>

namespace {

// The question, run on the main thread for a worker that prepares audio tracks.
class AskOnMain : public LXMainThreadSwitcher {
public:
    AskOnMain(uint32_t id, const TCFString& current) : fID(id), fCurrent(current) {}
    int Run() override
    {
        // When interaction is refused, the answer stays empty, just as when the user cancels.
        if (UMessenger::RequestInteraction(true, -2))
            fAnswer = CAudioCDTitleDLOG::Ask(fID, fCurrent);
        return 0;
    }
    std::optional<TCFString> Answer() const { return fAnswer; }

private:
    uint32_t fID = 0;
    TCFString fCurrent;
    std::optional<TCFString> fAnswer;
};

// The titles' windows: this sheet, and the messages of the application's messenger.
class DiscTitleWindows : public IDiscTitleWindows {
public:
    void PostMessage(int16_t list, int16_t index, const std::array<TCFString, 4>& params) override
    {
        UMessenger::PostError(list, index, params);
    }
    std::optional<TCFString> AskForDiscTitle(uint32_t id, const TCFString& current) override
    {
        // The question lives on the caller's stack, and its answer is read only after RunAsMain
        // returns.
        AskOnMain question(id, current);
        question.RunAsMain(false);
        return question.Answer();
    }
};

}  // namespace

CAudioCDTitleDLOG::CAudioCDTitleDLOG(uint32_t discID) : CNibDialogDirector(gApplication), fDiscID(discID) {}

void CAudioCDTitleDLOG::ICAudioCDTitleDLOG(const TCFString& current)
{
    CNibDialog* window = INibDialogDirector(TCFString(kNib), TCFString(kWindow), gApplication);
    const CHIView field = window->FindHIView(kTitleFieldID, true);
    field.SetEditText(current);
    auto* filter = new CEditTextFilter;
    filter->SetConstraints(true, kMaxTitleLength);
    new CEditTextFilterAttachment(field, filter);
    if (auto* edit = qobject_cast<QLineEdit*>(field.Get())) {
        // Comes after the text is set and before the selection: QLineEdit cuts a longer text to
        // the limit and drops the selection when it does. With everything selected, typing
        // replaces the old title.
        edit->setMaxLength(kMaxTitleLength);
        edit->selectAll();
    }
    field.SetKeyboardFocus();
}

int32_t CAudioCDTitleDLOG::ProcessHICommand(uint32_t command)
{
    // Only the look-up button is handled here; OK, Cancel and the rest belong to the base class.
    if (command == kLookUpCommand) {
        DoCDDB();
        return 0;
    }
    return CNibDialogDirector::ProcessHICommand(command);
}

void CAudioCDTitleDLOG::DoCDDB()
{
    // On failure the dialog stays open with the user's text; on success the title found is put in
    // the field and confirmed as if OK had been pressed.
    if (UTitlePool::GetTitlesFromCDDB(fDiscID, nullptr) != 0)
        return;
    GetNibDialog()->FindHIView(kTitleFieldID, true).SetEditText(UTitlePool::GetDiscTitle(fDiscID));
    DoCommand(cmdOK);
}

std::optional<TCFString> CAudioCDTitleDLOG::Ask(uint32_t discID, const TCFString& current)
{
    auto dialog = std::make_unique<CAudioCDTitleDLOG>(discID);
    dialog->ICAudioCDTitleDLOG(current);
    sCurrent = dialog.get();
    const int32_t answer = dialog->DoModalDialog(cmdOK);
    // Cleared before `dialog` goes out of scope, so that sCurrent does not point to a destroyed
    // dialog.
    sCurrent = nullptr;
    // No value means cancelled; an empty string means that the user confirmed an empty field.
    if (answer != cmdOK)
        return std::nullopt;
    return dialog->GetNibDialog()->FindHIView(kTitleFieldID, true).GetEditText();
}

void CAudioCDTitleDLOG::Install()
{
    // Static, because SetWindows receives only its address; a second Install passes the same
    // object.
    static DiscTitleWindows windows;
    UAudioCDTitles::SetWindows(&windows);
}
