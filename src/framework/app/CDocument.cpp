/*
 * Adds a file, a printer and the question about unsaved changes to a director. Commands act on the
 * document directly and, while factoring is on, also send the matching event with kAEDontExecute.
 * Events from scripts arrive in the Do...Event methods, which read their parameters first and then
 * use the same Close, DoSave and DoSaveAs as the user's commands. The actual writing belongs to
 * derived classes, as DoSave and DoSaveAs answer false here. For printing, the main pane divides
 * itself into pages of the printer's size, and the page count limits the range printed.
 */
#include "framework/app/CDocument.h"

#include "framework/app/CApplication.h"
#include "framework/app/CBartender.h"
#include "framework/app/CDesktop.h"
#include "framework/app/CHandledEvent.h"
#include "framework/app/Commands.h"
#include "framework/app/Globals.h"
#include "framework/app/ScriptingBridge.h"
#include "framework/views/CPane.h"
#include "framework/views/CWindow.h"

#include "core/Failure.h"
#include "core/types/CFile.h"
#include "core/ui/UMessenger.h"
#include "platform/Resources.h"
#include "platform/events/AEManager.h"
#include "platform/windowing/Choosers.h"

// Shared by all documents, so a value other than ask affects whichever closes next; DoCloseEvent
// therefore puts ask back after its own close.
uint32_t CDocument::saveOption = kSaveOptionAsk;

namespace {

constexpr int16_t kDocumentTextsListID = 128;
constexpr int16_t kQuittingText = 1;
constexpr int16_t kClosingText = 2;
constexpr int16_t kSaveButtonItem = 1;
constexpr int16_t kCancelButtonItem = 3;
constexpr AEKeyword keyAEFile = AECode("kfil");
constexpr AEKeyword keyAEFileType = AECode("fltp");
constexpr AEEventClass kCoreClass = AECode("core");
constexpr AEEventClass kAppClass = AECode("aevt");

bool Factoring()
{
    return gApplication != nullptr && gApplication->Factoring();
}

// The optional file of a close or save event, as a file URL; -10001 for anything else.
std::optional<TFSSpec> FileOf(const AppleEvent* event)
{
    AEDesc file;
    // Asked for with the wild card so that the type actually sent can be checked below.
    const int32_t error = AEGetParamDesc(event, keyAEFile, typeWildCard, &file);
    if (error == errAEDescNotFound)
        return std::nullopt;
    FailOSErr(error);
    if (file.descriptorType != typeFileURL || file.data.empty())
        Fail(errAETypeError);
    const std::string url(file.data.begin(), file.data.end());
    return TFSSpec(url.c_str());
}

// The optional save option of a close event; 'ask ' when absent.
uint32_t SaveOptionOf(const AppleEvent* event)
{
    AEDesc option;
    const int32_t error = AEGetParamDesc(event, keyAESaveOptions, typeEnumerated, &option);
    if (error == errAEDescNotFound)
        return kSaveOptionAsk;
    FailOSErr(error);
    if (option.data.size() != 4)
        Fail(errAETypeError);
    // The four bytes are read in order: 6E 6F 20 20 becomes 0x6E6F2020, which is kSaveOptionNo.
    return uint32_t(ReadBigEndian32(option.data));
}

bool SameFile(const TFSSpec& a, const TFSSpec& b)
{
    // Compares the text of the full paths, so one file reached by two different paths counts as
    // two.
    return a.GetFullPath().Ref() == b.GetFullPath().Ref();
}

AEDesc FileDesc(const TFSSpec& spec)
{
    const std::string url = spec.GetURLText().UTF8();
    AEDesc desc;
    FailOSErr(AECreateDesc(typeFileURL, url.data(), url.size(), &desc));
    return desc;
}

}  // namespace

CDocument::CDocument(bool) : CDirector(gApplication) {}

CDocument::~CDocument() = default;

void CDocument::IDocument(CDirectorOwner*, bool printable)
{
    // A printer that is already there is kept.
    if (printable && !fPrinter)
        SetupPrinter();
}

bool CDocument::ConfirmClose(bool quitting)
{
    // An unchanged document closes without a question, whatever the option says.
    if (saveOption == kSaveOptionNo || !GetChanged())
        return true;
    if (fWindow != nullptr)
        fWindow->Update();
    // With fAskToSave off, a changed document is not dropped silently: it skips the question and
    // goes on to the save below.
    if (saveOption == kSaveOptionAsk && fAskToSave) {
        const AlertParams params{
            GetName(), TCFString::Res(kDocumentTextsListID, quitting ? kQuittingText : kClosingText),
            TCFString(), TCFString()};
        const int16_t answer = UMessenger::PresentAlert(kSaveChangesAlertID, kCancelButtonItem, params);
        if (answer == kCancelButtonItem)
            return false;
        // Neither Save nor Cancel means closing without the changes.
        if (answer != kSaveButtonItem)
            return true;
    }
    // A save that fails or is cancelled answers false, which keeps the document open.
    return SaveForClose();
}

bool CDocument::SaveForClose()
{
    if (fSaveTarget)
        return DoSaveAs(*fSaveTarget);
    return DoSave();
}

bool CDocument::Close(bool quitting)
{
    // fClosing is tested first, so that a call made while the close is under way does not ask the
    // user again. The file is closed only once the user's answer and any save are done.
    if (fClosing || !ConfirmClose(quitting))
        return false;
    if (fFile && fFile->IsOpen())
        fFile->Close();
    return CDirector::Close(quitting);
}

bool CDocument::DoSaveAs(const TFSSpec&)
{
    return false;
}

bool CDocument::DoSaveFileAs()
{
    TFSSpec spec;
    if (!PickFileName(&spec))
        return false;
    return DoSaveAs(spec);
}

TCFString CDocument::NameWithSuffix() const
{
    const QString name = GetName().Ref();
    const QString& suffix = fDocumentSuffix.Ref();
    // With the suffix .txt, Report becomes Report.txt, while Report.TXT stays as it is because
    // case is ignored.
    if (suffix.isEmpty() || name.endsWith(suffix, Qt::CaseInsensitive))
        return TCFString(name);
    return TCFString(name + suffix);
}

bool CDocument::PickFileName(TFSSpec* spec)
{
    const TCFString name = NameWithSuffix();
    constexpr int16_t kSavePromptID = 150;
    constexpr uint32_t kSaveDialogFlags = 229;
    const auto prompt = platform::GetSingleString(kSavePromptID);
    return UNavigation::AskSaveFile(prompt ? TCFString(*prompt) : TCFString(), name, fSaveType, *spec,
                                    nullptr, kSaveDialogFlags);
}

TCFString CDocument::GetName() const
{
    // The file's name comes before the window's title, which serves only while there is no file.
    if (fFile)
        return fFile->GetName();
    if (fWindow != nullptr)
        return fWindow->GetTitle();
    return TCFString();
}

void CDocument::DoCommand(int32_t command)
{
    switch (command) {
    case cmdSave: {
        // Noted before the save, which may give an untitled document its first file; only then
        // does the recorded event name the file.
        const bool hadFile = fFile != nullptr;
        DoSave();
        if (Factoring() && fFile)
            SendSave(!hadFile, kAEDontExecute);
        break;
    }
    case cmdSaveAs:
        DoSaveFileAs();
        // A document that still has no file, as after a cancelled chooser, records nothing.
        if (Factoring() && fFile)
            SendSave(true, kAEDontExecute);
        break;
    case cmdRevert:
        if (UMessenger::PresentAlert(kRevertAlertID, 2) == 1)
            DoRevert();
        break;
    case cmdPageSetup:
        if (fPrinter)
            fPrinter->DoPageSetup();
        break;
    case cmdPrint:
        if (fPrinter)
            fPrinter->DoPrint();
        if (Factoring())
            SendPrint(kAEDontExecute);
        break;
    default: CDirector::DoCommand(command); break;
    }
}

void CDocument::UpdateMenus()
{
    CDirector::UpdateMenus();
    if (gBartender == nullptr)
        return;
    // While a sheet is attached to the window, the document's own commands are not enabled.
    if (fWindow != nullptr && gDesktop != nullptr && gDesktop->GetWindowSheetWindow(fWindow) != nullptr)
        return;
    gBartender->EnableCmd(cmdSaveAs);
    if (fPrinter) {
        gBartender->EnableCmd(cmdPageSetup);
        gBartender->EnableCmd(cmdPrint);
    }
    if (GetChanged()) {
        gBartender->EnableCmd(cmdSave);
        // Reverting needs both changes to drop and a file to read again.
        if (fFile)
            gBartender->EnableCmd(cmdRevert);
    }
}

void CDocument::MakePrinter()
{
    fPrinter = std::make_unique<CPrinter>(this, nullptr, nullptr);
}

void CDocument::RefreshPageSize()
{
    // The caller must have checked that there is a printer. Right and bottom serve as width and
    // height, which fits a rectangle that starts at 0, 0.
    Rect page;
    fPrinter->GetPageInfo(nullptr, &page, nullptr, nullptr);
    fPageWidth = page.right;
    fPageHeight = page.bottom;
}

void CDocument::Paginate()
{
    if (!fPrinter)
        return;
    RefreshPageSize();
    if (fMainPane == nullptr) {
        fPrinter->ResetPagination();
        return;
    }
    int16_t pages = 0;
    fMainPane->Paginate(fPageWidth, fPageHeight, &pages);
    // The pages form a single column: 7 pages become 7 rows by 1 column.
    fPrinter->SetStrips(pages, 1);
}

int16_t CDocument::PageCount()
{
    if (!fPrinter)
        return 0;
    if (!fPrinter->HavePagination())
        Paginate();
    int16_t rows = 0;
    int16_t columns = 0;
    fPrinter->GetStripCount(&rows, &columns);
    // Multiplied in 32 bits, so that a large product is still caught: 300 rows by 200 columns make
    // 60000, more than int16_t holds.
    const int32_t pages = int32_t(rows) * columns;
    if (pages >= 1000)
        Failure(128, 4);
    return int16_t(pages);
}

void CDocument::AboutToPrint(int16_t* first, int16_t* last)
{
    if (!fPrinter)
        return;
    // PrintPageOfDoc uses the stored size without asking the printer, so it is brought up to date
    // before the first page.
    RefreshPageSize();
    // A reversed range is turned round before it is limited: 5 to 2 becomes 2 to 5, and with 4
    // pages in the document 2 to 4.
    if (*last < *first)
        std::swap(*first, *last);
    *last = std::min(*last, PageCount());
    if (fMainPane != nullptr)
        fMainPane->AboutToPrint(first, last);
}

void CDocument::PrintPageOfDoc(int16_t page)
{
    if (fMainPane != nullptr && fPrinter)
        fMainPane->PrintPage(page, fPageWidth, fPageHeight, fPrinter->GetPagePainter());
}

void CDocument::DonePrinting()
{
    if (fMainPane != nullptr)
        fMainPane->DonePrinting();
}

// ---- Scripting ---------------------------------------------------------------------------------------

namespace {

// An event to this document from the document itself; nothing without scripting.
bool MakeEventToDocument(CDocument* document, AEEventClass eventClass, AEEventID eventID, AppleEvent* event)
{
    // Without a bridge there is no way to name the document in an event, so the senders quietly do
    // nothing.
    IScriptingBridge* bridge = GetScriptingBridge();
    if (bridge == nullptr)
        return false;
    AEDesc self;
    bridge->MakeDocumentSpecifier(document, &self);
    FailOSErr(AECreateAppleEvent(eventClass, eventID, 0, event));
    FailOSErr(AEPutParamDesc(event, keyDirectObject, &self));
    return true;
}

}  // namespace

void CDocument::SendClose(int32_t sendMode)
{
    AppleEvent event;
    if (MakeEventToDocument(this, kCoreClass, AECode("clos"), &event))
        AESend(&event, nullptr, sendMode | kAENoReply);
}

void CDocument::SendPrint(int32_t sendMode)
{
    AppleEvent event;
    if (MakeEventToDocument(this, kAppClass, AECode("pdoc"), &event))
        AESend(&event, nullptr, sendMode | kAENoReply);
}

void CDocument::SendSave(bool withFile, int32_t sendMode)
{
    AppleEvent event;
    if (!MakeEventToDocument(this, kCoreClass, AECode("save"), &event))
        return;
    // Without the file parameter, the event reads as a plain save to the document's own file.
    if (withFile && fFile) {
        const AEDesc file = FileDesc(fFile->GetFSSpec());
        FailOSErr(AEPutParamDesc(&event, keyAEFile, &file));
    }
    AESend(&event, nullptr, sendMode | kAENoReply);
}

void CDocument::SendOpen(int32_t sendMode)
{
    if (GetScriptingBridge() == nullptr || !fFile)
        return;
    AEDesc list;
    FailOSErr(AECreateList(false, &list));
    const AEDesc file = FileDesc(fFile->GetFSSpec());
    // Index 0 appends to the list. The event carries the file itself as its direct object, not a
    // specifier of the document, so it is built here without MakeEventToDocument.
    FailOSErr(AEPutDesc(&list, 0, &file));
    AppleEvent event;
    FailOSErr(AECreateAppleEvent(kAppClass, AECode("odoc"), 0, &event));
    FailOSErr(AEPutParamDesc(&event, keyDirectObject, &list));
    AESend(&event, nullptr, sendMode | kAENoReply | kAENeverInteract);
}

void CDocument::DoCloseEvent(CHandledEvent* event, AEDesc*)
{
    const uint32_t option = SaveOptionOf(event->GetEvent());
    const std::optional<TFSSpec> file = FileOf(event->GetEvent());
    // Comes after both parameters have been read, since one still unread would count as unknown
    // and fail the event.
    event->FailMoreRequiredParams();
    // A file other than the document's own is where a save of this close goes; the document's own
    // file is left as it is until that save has made the new one.
    std::optional<TFSSpec> target;
    if (file && (!fFile || !SameFile(fFile->GetFSSpec(), *file)))
        target = file;
    // The target and the option hold for this one close; ConfirmClose and SaveForClose pick them
    // up from there.
    fSaveTarget = target;
    saveOption = option;
    bool closed = false;
    try {
        closed = Close(false);
    } catch (...) {
        // After an exception the document still exists, so both settings are undone before the
        // error goes on.
        saveOption = kSaveOptionAsk;
        fSaveTarget.reset();
        throw;
    }
    // A static member, so it can be reset even though a successful close has already deleted the
    // document.
    saveOption = kSaveOptionAsk;
    // A document that closed is gone; one that stayed open tells the sender so.
    if (!closed) {
        fSaveTarget.reset();
        FailEvent();
    }
}

void CDocument::DoSaveEvent(CHandledEvent* event, AEDesc*)
{
    const std::optional<TFSSpec> file = FileOf(event->GetEvent());
    // An untitled document would need to ask for a name, so the event fails at once when that is
    // not permitted.
    if (!file && !fFile && !event->InteractionPermitted(false))
        FailEvent();
    AEDesc type;
    const int32_t error = AEGetParamDesc(event->GetEvent(), keyAEFileType, typeType, &type);
    if (error == 0) {
        if (type.data.size() != 4)
            Fail(errAETypeError);
        // Set before the save below, so that the new type is in place when the file is written.
        SetSaveType(uint32_t(ReadBigEndian32(type.data)));
    } else if (error != errAEDescNotFound) {
        FailOSErr(error);
    }
    event->FailMoreRequiredParams();
    // Naming the document's own file is the same as naming none: both lead to DoSave.
    const bool saved = file && (!fFile || !SameFile(fFile->GetFSSpec(), *file)) ? DoSaveAs(*file) : DoSave();
    if (!saved)
        FailEvent();
}

void CDocument::DoPrintEvent(CHandledEvent* event, AEDesc*)
{
    event->FailMoreRequiredParams();
    // A document without a printer accepts the event and prints nothing.
    if (fPrinter)
        fPrinter->DoPrint();
}
