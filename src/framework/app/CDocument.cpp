#include "framework/app/CDocument.h"

#include "framework/app/CApplication.h"
#include "framework/app/CBartender.h"
#include "framework/app/CDesktop.h"
#include "framework/app/Commands.h"
#include "framework/app/Globals.h"
#include "framework/views/CPane.h"
#include "framework/views/CWindow.h"

#include "core/ui/UMessenger.h"
#include "platform/Resources.h"
#include "platform/windowing/Choosers.h"

uint32_t CDocument::saveOption = kSaveOptionAsk;

namespace {

constexpr int16_t kDocumentTextsListID = 128;
constexpr int16_t kQuittingText = 1;
constexpr int16_t kClosingText = 2;
constexpr int16_t kSaveButtonItem = 1;
constexpr int16_t kCancelButtonItem = 3;

}  // namespace

CDocument::CDocument(bool) : CDirector(gApplication) {}

CDocument::~CDocument() = default;

void CDocument::IDocument(CDirectorOwner*, bool printable)
{
    if (printable && !fPrinter)
        SetupPrinter();
}

bool CDocument::ConfirmClose(bool quitting)
{
    if (saveOption == kSaveOptionNo || !GetChanged())
        return true;
    if (fWindow != nullptr)
        fWindow->Update();
    if (saveOption == kSaveOptionAsk && fAskToSave) {
        const AlertParams params{
            GetName(), TCFString::Res(kDocumentTextsListID, quitting ? kQuittingText : kClosingText),
            TCFString(), TCFString()};
        const int16_t answer = UMessenger::PresentAlert(kSaveChangesAlertID, kCancelButtonItem, params);
        if (answer == kCancelButtonItem)
            return false;
        if (answer != kSaveButtonItem)
            return true;
    }
    return DoSave();
}

bool CDocument::Close(bool quitting)
{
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

bool CDocument::PickFileName(TFSSpec* spec)
{
    TCFString name = GetName();
    const QString& suffix = fDocumentSuffix.Ref();
    if (!suffix.isEmpty() && !name.Ref().endsWith(suffix))
        name = TCFString(name.Ref() + suffix);
    constexpr int16_t kSavePromptID = 150;
    constexpr uint32_t kSaveDialogFlags = 229;
    const auto prompt = platform::GetSingleString(kSavePromptID);
    return UNavigation::AskSaveFile(prompt ? TCFString(*prompt) : TCFString(), name, fSaveType, *spec,
                                    nullptr, kSaveDialogFlags);
}

TCFString CDocument::GetName() const
{
    if (fFile)
        return fFile->GetName();
    if (fWindow != nullptr)
        return fWindow->GetTitle();
    return TCFString();
}

void CDocument::DoCommand(int32_t command)
{
    switch (command) {
    case cmdSave: DoSave(); break;
    case cmdSaveAs: DoSaveFileAs(); break;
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
        break;
    default: CDirector::DoCommand(command); break;
    }
}

void CDocument::UpdateMenus()
{
    CDirector::UpdateMenus();
    if (gBartender == nullptr)
        return;
    if (fWindow != nullptr && gDesktop != nullptr && gDesktop->GetWindowSheetWindow(fWindow) != nullptr)
        return;
    gBartender->EnableCmd(cmdSaveAs);
    if (fPrinter) {
        gBartender->EnableCmd(cmdPageSetup);
        gBartender->EnableCmd(cmdPrint);
    }
    if (GetChanged()) {
        gBartender->EnableCmd(cmdSave);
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
    const int32_t pages = int32_t(rows) * columns;
    if (pages >= 1000)
        Failure(128, 4);
    return int16_t(pages);
}

void CDocument::AboutToPrint(int16_t* first, int16_t* last)
{
    if (!fPrinter)
        return;
    RefreshPageSize();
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
