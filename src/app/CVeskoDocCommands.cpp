/*
 * Turns window button codes, menu commands and keys into actions on the document, and sets which
 * menu commands can be chosen. A button code is offered to the mode controller on show first; if
 * that declines, it is translated to a command number through a table and sent on as an ordinary
 * command. DoCommand tries the format table before its own switch, and leaves what neither knows
 * to the base class. The same format table drives the format menu, so choosing and ticking agree.
 * The writing flag and the disc on show decide much of what is enabled.
 */
#include "app/CVeskoDoc.h"

#include "core/LException.h"
#include "core/prefs/CVeskoPrefs.h"
#include "core/ui/UMessenger.h"
#include "disc/CDataFilesNFolders.h"
#include "disc/CDisc.h"
#include "disc/UDisc.h"
#include "framework/app/CApplication.h"
#include "framework/app/CBartender.h"
#include "framework/app/Commands.h"
#include "framework/app/Globals.h"
#include "framework/views/CWindow.h"
#include "platform/windowing/Events.h"
#include "recording/CRecorder.h"

namespace {

using platform::FourCharCode;

// The array reference of five takes exactly four characters and the terminating zero, so a code of
// another length does not compile.
constexpr uint32_t HI(const char (&code)[5])
{
    return uint32_t(FourCharCode(code));
}

// The window's buttons and the command numbers they send; searched from the first pair.
struct HICommandPair {
    uint32_t hiCommand;
    int32_t command;
};
// Several buttons may share a command: 6Ply and 6Pau both send 25009. MeBr has no number of its
// own in the table and sends its four-character code as the command.
constexpr HICommandPair kHICommandsToCommands[] = {
    {HI("6Hlp"), 26200}, {HI("MeBr"), int32_t(HI("MeBr"))},
    {HI("6Rec"), 25001}, {HI("6Abo"), 25087},
    {HI("6NuD"), 25072}, {HI("6NuF"), 25072},
    {HI("6Add"), 25006}, {HI("6Rmv"), 25007},
    {HI("6Imp"), 8209},  {HI("6Exp"), 25079},
    {HI("6DvX"), 8215},  {HI("6Inf"), 8216},
    {HI("6FRw"), 25057}, {HI("6Ply"), 25009},
    {HI("6Pau"), 25009}, {HI("6FFw"), 25056},
    {HI("6Stp"), 25013}, {HI("6Tim"), 8210},
};

// The format commands and the disc types they choose. 25107 and 25109 are not among them.
struct FormatCommand {
    int32_t command;
    int16_t type;
};
// No row may use type 0, because DiscTypeOfCommand returns 0 for a command that is not in the
// table.
constexpr FormatCommand kFormatCommands[] = {
    {25100, 1},  {25101, 2},  {25102, 3},  {25103, 4},  {25104, 5},  {25105, 6},
    {25106, 7},  {25108, 15}, {25110, 10}, {25111, 13}, {25112, 11}, {25113, 12},
    {25114, 14}, {25115, 16}, {25116, 18}, {25117, 19}, {25118, 20}, {25120, 29},
};

constexpr int32_t cmdSaveAsImageNested = 22001;
constexpr int32_t cmdWrite = 25001;
constexpr int32_t cmdSaveAsImage = 25064;
constexpr int32_t cmdSelectDataTracks = 25066;
constexpr int32_t cmdWriteToSCSIDisk = 25081;
constexpr int32_t cmdWriteToTape = 25082;
constexpr int32_t cmdWriteToSCSIDiskToo = 25086;
constexpr int32_t cmdImageWriteTest = 50003;
constexpr int32_t cmdCancelZiva = 25087;
constexpr int32_t cmdZoom = 25084;
constexpr int32_t cmdHelpConsumed = 26101;
constexpr int32_t cmdMenuRendering = 26301;
constexpr int32_t cmdMenuRenderingInfo = 26302;
constexpr int32_t cmdFormatMenu = int32_t(HI("mFmt"));

constexpr uint32_t kFillSelector = HI("6FiC");
// A controller answers this to decline a button; any other answer, an error code included, ends
// the handling in ProcessHICommand.
constexpr int32_t kNotHandled = -9874;
constexpr char kDeleteCharacter = 8;

constexpr int16_t kRevertAlert = 150;
constexpr int16_t kRevertAnswer = 1;

}  // namespace

// The first matching pair wins. For example, 6Rec gives 25001, which DoCommand carries out as
// Write.
int32_t CVeskoDoc::CommandOfHICommand(uint32_t hiCommand)
{
    for (const HICommandPair& pair : kHICommandsToCommands)
        if (pair.hiCommand == hiCommand)
            return pair.command;
    return 0;
}

int16_t CVeskoDoc::DiscTypeOfCommand(int32_t command)
{
    for (const FormatCommand& format : kFormatCommands)
        if (format.command == command)
            return format.type;
    return 0;
}

int32_t CVeskoDoc::ProcessHICommand(uint32_t hiCommand)
{
    try {
        // The capacity pop-up belongs to the document, so the controller is not asked. During a
        // write the click is consumed without opening the menu, and still counts as handled.
        if (hiCommand == kFillSelector) {
            if (!fWriting)
                DoFillSelectorClicked();
            return 0;
        }
        const int32_t command = CommandOfHICommand(hiCommand);
        int32_t result = 0;
        if (fController != nullptr) {
            result = fController->ProcessHICommand(hiCommand);
            if (result != kNotHandled)
                return result;
        }
        // A code that neither the controller nor the table knows is reported as not handled. This
        // test must come before the dispatch below, or 0 would be sent on as a command.
        if (command == 0)
            return kNotHandled;
        // The button's command is carried out even when the mode did not take the button itself.
        if (fController != nullptr)
            fController->DoCommand(command);
        else
            DoCommand(command);
        return result;
    } catch (const LException& failure) {
        // An LException stops here: it is reported and its code becomes the answer. Exceptions of
        // other types pass on to the caller.
        ReportHandlerException(std::current_exception());
        return failure.GetErrorCode();
    }
}

bool CVeskoDoc::ValidateHICommand(uint32_t hiCommand)
{
    // Buttons that dim stand for their commands when enabled; the new-disc and write buttons when shown.
    for (const uint32_t id : {HI("6Add"), HI("6Inf"), HI("6Rmv")})
        if (hiCommand == id)
            return IsHIViewEnabled(THIViewID{hiCommand, 0});
    for (const uint32_t id : {HI("6NuD"), HI("6NuF"), HI("6Rec")})
        if (hiCommand == id)
            return IsHIViewVisible(THIViewID{hiCommand, 0});
    return CZivaCommonDoc::ValidateHICommand(hiCommand);
}

void CVeskoDoc::DoCommand(int32_t command)
{
    // Format commands are looked up first and never reach the switch: 25108 gives type 15 and
    // switches the window to it. An exception from SetDiscType passes through to the caller.
    if (const int16_t type = DiscTypeOfCommand(command); type != 0) {
        SetDiscType(type);
        return;
    }
    switch (command) {
    case cmdNew:
    // The program's one window stays: closing its project leaves an empty one there, as New does.
    // Closing the window itself ends the program.
    case cmdClose:
        // The question is asked only when there are tracks and unsaved changes; a changed disc
        // without tracks is cleared unasked. A refusal leaves the disc as it is.
        if (fDisc != nullptr && fDisc->GetNumTracks() > 0 && GetChanged() && !ConfirmClose(false))
            return;
        DoClearDisc();
        return;
    case cmdRevert:
        // Any answer but 1 leaves the document unchanged.
        if (UMessenger::PresentAlert(kRevertAlert, 0) != kRevertAnswer)
            return;
        DoRevert();
        return;
    case cmdClear: DoClear(); return;
    case cmdScanForRecorders: DoScan(); return;
    case cmdZoom:
        if (GetWindow() != nullptr)
            GetWindow()->Zoom(0);
        return;
    case cmdCancelZiva: DoCancelZiva(); return;
    case cmdSelectDataTracks: SelectDataTracks(); return;
    case cmdWrite: WriteCD(nullptr); return;
    case cmdSaveAsImage: SaveAsImageCommand(false); return;
    case cmdSaveAsImageNested: SaveAsImageCommand(true); return;
    case cmdWriteToSCSIDisk:
    case cmdWriteToSCSIDiskToo: DoWriteToSCSIDisk(DeviceRef{}, 0); return;
    case cmdWriteToTape: DoWriteToTape(DeviceRef{}, 0); return;
    case cmdImageWriteTest: RunImageWriteTest(); return;
    case cmdHelpConsumed: return;
    case cmdMenuRendering:
        if (gPrefs != nullptr)
            gPrefs->SetDVDMenuRendering(!gPrefs->GetDVDMenuRendering());
        return;
    default: CZivaCommonDoc::DoCommand(command);
    }
}

// A disc without a data track returns quietly too, since the cast of a null pointer is null. The
// contents are refreshed only when the dialog returns normally; error code 1 ends the command
// silently and other errors pass on.
void CVeskoDoc::SelectDataTracks()
{
    // Only the data-disc kinds have an edit dialog for their volume; the disc kinds of this window have
    // none.
    if (fDisc == nullptr || fWriting || dynamic_cast<CDataISO9660*>(fDisc->GetDataTrackData()) == nullptr)
        return;
    try {
        fDisc->ChooseData(nullptr, nullptr);
    } catch (const LException& failure) {
        if (failure.GetErrorCode() != 1)
            throw;
        return;
    }
    RefreshContentsPane(false, true);
}

void CVeskoDoc::DoKeyDown(char character, uint8_t keyCode, const EventRecord& event)
{
    // Tested before the other keys, so a cancel key during a write takes the same route as the
    // Cancel command.
    if (fWriting && IsCancelEvent(&event)) {
        DoCommand(cmdCancelZiva);
        return;
    }
    if (character == kDeleteCharacter) {
        if (fWriting)
            return;
        // With control as well the key is the application's (a fresh main document).
        if ((event.modifiers & (cmdKey | optionKey | controlKey)) == (cmdKey | optionKey)) {
            DoClearDisc();
            return;
        }
    }
    CZivaCommonDoc::DoKeyDown(character, keyCode, event);
}

void CVeskoDoc::UpdateMenus()
{
    // The base class goes first, so that the disabling and enabling below have the last word on
    // these commands.
    CZivaCommonDoc::UpdateMenus();
    const bool withTracks = fDisc != nullptr && fDisc->GetNumTracks() > 0;
    for (const int32_t command :
         {cmdSave, cmdSaveAs, cmdRevert, cmdNew, cmdClear, cmdWrite, cmdSaveAsImageNested, cmdImageWriteTest})
        gBartender->DisableCmd(command);
    // Without a disc the commands just disabled stay so, and the format menu is not brought up to
    // date.
    if (fDisc == nullptr)
        return;
    UpdateFormatMenu();
    if (!fWriting) {
        if (withTracks) {
            gBartender->EnableCmd(cmdNew);
            gBartender->EnableCmd(cmdSaveAs);
            gBartender->EnableCmd(cmdClear);
            if (GetChanged())
                gBartender->EnableCmd(cmdSave);
        }
        // Revert does not depend on tracks: a project whose tracks were all removed can still be
        // reverted, as long as its file exists on disk and there are changes.
        if (GetFile() != nullptr && GetFile()->ExistsOnDisk() && GetChanged())
            gBartender->EnableCmd(cmdRevert);
        if (CanChooseWrite())
            gBartender->EnableCmd(cmdWrite);
        if (withTracks)
            gBartender->EnableCmd(cmdImageWriteTest);
    }
    gBartender->EnableCmd(cmdMenuRendering);
    gBartender->CheckMarkCmd(cmdMenuRendering, gPrefs != nullptr && gPrefs->GetDVDMenuRendering());
    gBartender->EnableCmd(cmdMenuRenderingInfo);
}

void CVeskoDoc::UpdateFormatMenu()
{
    gBartender->EnableCmd(cmdFormatMenu);
    const int16_t current = GetDiscType();
    for (const FormatCommand& format : kFormatCommands) {
        // Only the kinds of disc this version makes can be chosen.
        if (fWriting || !UDisc::DiscTypeSupported(format.type))
            gBartender->DisableCmd(format.command);
        else
            gBartender->EnableCmd(format.command);
        // The tick is set apart from enabling, so the current type stays marked while a write dims
        // the whole list.
        gBartender->CheckMarkCmd(format.command, current == format.type);
    }
}
