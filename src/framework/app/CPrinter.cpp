/*
 * Splits a document into a grid of column widths and row heights and prints the cells as PDF
 * pages. DoPrint settles the page range and the destination; PrintPageRange then lets the document
 * adjust the range, has it paginate if the grid is empty, opens a job and calls the document back
 * for each page. During that call the document draws through GetPagePainter. Pages, rows and
 * columns all count from 1. Accepting the page setup empties the grid, so the next print paginates
 * again.
 */
#include "framework/app/CPrinter.h"

#include "core/Log.h"
#include "framework/app/CDocument.h"

#include "core/Failure.h"
#include "core/ui/UMessenger.h"
#include "platform/windowing/Answering.h"
#include "platform/windowing/Choosers.h"

#include <QApplication>
#include <QPageSetupDialog>
#include <QPrinter>

#include <numeric>

namespace {

constexpr int16_t kMostPages = 999;
constexpr uint32_t kPdfFileType = 0x50444620;  // 'PDF '
constexpr uint32_t kPrintDialogFlags = 229;
constexpr int32_t kNoInteractionTimeout = -2;
// The answer when printing would need the user and may not ask: no user interaction allowed.
constexpr int32_t kNoUserInteractionErr = -1713;

// Adds up the strips ahead of a 1-based index: for 500, 400, 300 and index 3 the answer is 900.
// Index 1 gives 0, and an index past the end gives the total.
int32_t SumBefore(const std::vector<int32_t>& strips, int16_t index)
{
    const size_t count = std::min(strips.size(), size_t(std::max<int16_t>(index - 1, 0)));
    return std::accumulate(strips.begin(), strips.begin() + ptrdiff_t(count), int32_t(0));
}

// An index outside the grid has size 0, so a page beyond it gets an empty area.
int32_t StripAt(const std::vector<int32_t>& strips, int16_t index)
{
    return index >= 1 && size_t(index) <= strips.size() ? strips[size_t(index - 1)] : 0;
}

// An index past the end appends a single strip whatever the gap, so new strips have to be set in
// ascending order.
void SetStrip(std::vector<int32_t>& strips, int16_t index, int32_t size)
{
    if (index < 1)
        return;
    if (size_t(index) > strips.size())
        strips.push_back(size);
    else
        strips[size_t(index - 1)] = size;
}

// Runs DonePrinting however the page loop ends.
class StDonePrinting {
public:
    explicit StDonePrinting(CDocument* document) : fDocument(document) {}
    ~StDonePrinting()
    {
        // An exception leaving a destructor would end the program, so a failure here is only
        // logged.
        try {
            if (fDocument != nullptr)
                fDocument->DonePrinting();
        } catch (...) {
            LogCaught();
        }
    }
    StDonePrinting(const StDonePrinting&) = delete;
    StDonePrinting& operator=(const StDonePrinting&) = delete;

private:
    CDocument* fDocument = nullptr;
};

}  // namespace

// The document is borrowed, not owned. Null settings or format leave the defaults in place.
CPrinter::CPrinter(CDocument* document, const PrintSettings* settings, const platform::PageSetup* format)
    : fDocument(document)
{
    if (settings != nullptr)
        fSettings = *settings;
    if (format != nullptr)
        fFormat = *format;
}

CPrinter::~CPrinter() = default;

void CPrinter::GetPageInfo(Rect* paperRect, Rect* pageRect, int16_t* hRes, int16_t* vRes) const
{
    // With 72-point margins on 612 by 792 paper, the page is 468 wide and 648 high, and the paper
    // runs from -72, -72 to 540 across and 720 down. Fractions of a point are cut off.
    const QPageLayout layout(QPageSize(fFormat.size), fFormat.orientation, fFormat.marginsPoints,
                             QPageLayout::Point);
    const QRectF paper = layout.fullRect(QPageLayout::Point);
    const QRectF page = layout.paintRect(QPageLayout::Point);
    // The page's corner is the origin; the paper reaches past it by the margins.
    if (paperRect != nullptr)
        *paperRect = Rect{int16_t(-page.top()), int16_t(-page.left()), int16_t(paper.height() - page.top()),
                          int16_t(paper.width() - page.left())};
    if (pageRect != nullptr)
        *pageRect = Rect{0, 0, int16_t(page.height()), int16_t(page.width())};
    if (hRes != nullptr)
        *hRes = 72;
    if (vRes != nullptr)
        *vRes = 72;
}

bool CPrinter::DoPageSetup()
{
    // This printer only carries the format into the dialog and back; nothing is printed with it.
    QPrinter printer(QPrinter::ScreenResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setPageLayout(
        QPageLayout(QPageSize(fFormat.size), fFormat.orientation, fFormat.marginsPoints, QPageLayout::Point));
    QPageSetupDialog dialog(&printer, QApplication::activeWindow());
    OfferToAnswerer(&dialog, ModalRequest{ModalKind::kDialog, dialog.windowTitle(), QString(), nullptr});
    // Cancelling leaves both the format and the pagination as they were.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    const QPageLayout layout = printer.pageLayout();
    fFormat.size = layout.pageSize().id();
    fFormat.orientation = layout.orientation();
    fFormat.marginsPoints = layout.margins(QPageLayout::Point);
    ResetPagination();
    return true;
}

// Both directions need strips; a grid with columns but no rows counts as no pagination.
bool CPrinter::HavePagination() const
{
    return !fStripWidths.empty() && !fStripHeights.empty();
}

void CPrinter::ResetPagination()
{
    fStripWidths.clear();
    fStripHeights.clear();
}

void CPrinter::SetStrips(int16_t rows, int16_t columns)
{
    ResetPagination();
    Rect page;
    GetPageInfo(nullptr, &page, nullptr, nullptr);
    // The page rectangle starts at 0, 0, so its right and bottom are the printable width and
    // height. A count of zero or less leaves that direction empty.
    fStripWidths.assign(size_t(std::max<int16_t>(columns, 0)), page.right);
    fStripHeights.assign(size_t(std::max<int16_t>(rows, 0)), page.bottom);
}

// The position is the column's far edge, stored as a width: after a first column of 468, a break
// for column 2 at 900 stores 432. Set the breaks from left to right, since each one is measured
// from the widths already stored before it.
void CPrinter::SetHorizPageBreak(int16_t column, int32_t position)
{
    SetStrip(fStripWidths, column, position - SumBefore(fStripWidths, column));
}

void CPrinter::SetVertPageBreak(int16_t row, int32_t position)
{
    SetStrip(fStripHeights, row, position - SumBefore(fStripHeights, row));
}

void CPrinter::SetAllStripWidths(int16_t width)
{
    // Changes the strips that exist and adds none.
    std::fill(fStripWidths.begin(), fStripWidths.end(), width);
}

void CPrinter::SetStripWidth(int16_t column, int16_t width)
{
    SetStrip(fStripWidths, column, width);
}

void CPrinter::SetAllStripHeights(int16_t height)
{
    std::fill(fStripHeights.begin(), fStripHeights.end(), height);
}

void CPrinter::SetStripHeight(int16_t row, int16_t height)
{
    SetStrip(fStripHeights, row, height);
}

void CPrinter::GetStripCount(int16_t* rows, int16_t* columns) const
{
    *rows = int16_t(fStripHeights.size());
    *columns = int16_t(fStripWidths.size());
}

void CPrinter::PageNumToStrips(int16_t page, int16_t* row, int16_t* column) const
{
    // Counting an empty direction as one strip keeps the divisions below from dividing by zero.
    const int16_t rows = std::max<int16_t>(int16_t(fStripHeights.size()), 1);
    const int16_t columns = std::max<int16_t>(int16_t(fStripWidths.size()), 1);
    // With 2 rows and 3 columns, page 4 is row 2, column 1 when going across first, and row 2,
    // column 2 when going down first.
    if (fPrintDirection == 0) {
        *row = int16_t((page - 1) / columns + 1);
        *column = int16_t((page - 1) % columns + 1);
    } else {
        *column = int16_t((page - 1) / rows + 1);
        *row = int16_t((page - 1) % rows + 1);
    }
}

void CPrinter::GetPageStart(int16_t page, LongPt* start) const
{
    int16_t row = 0;
    int16_t column = 0;
    PageNumToStrips(page, &row, &column);
    start->h = SumBefore(fStripWidths, column);
    start->v = SumBefore(fStripHeights, row);
}

void CPrinter::GetPageArea(int16_t page, LongRect* area) const
{
    int16_t row = 0;
    int16_t column = 0;
    PageNumToStrips(page, &row, &column);
    LongPt start;
    GetPageStart(page, &start);
    *area = LongRect{start.v, start.h, start.v + StripAt(fStripHeights, row),
                     start.h + StripAt(fStripWidths, column)};
}

bool CPrinter::DoPrint()
{
    if (UMessenger::RequestInteraction(false, kNoInteractionTimeout)) {
        TCFString name = fDocument != nullptr ? fDocument->GetName() : TCFString();
        if (name.Ref().isEmpty())
            name = TCFString(QStringLiteral("Untitled"));
        const TCFString prompt(QApplication::translate("CPrinter", "Print to PDF:"));
        TFSSpec destination;
        fPrintAccepted = UNavigation::AskSaveFile(prompt, TCFString(name.Ref() + QStringLiteral(".pdf")),
                                                  kPdfFileType, destination, nullptr, kPrintDialogFlags);
        // Cancelling returns before the stored destination is touched.
        if (!fPrintAccepted)
            return false;
        fSettings.destination = destination;
    } else {
        // Nobody may be asked: every page, once, to where the settings already print. Without such a
        // place there is nowhere to print to, and nothing is printed.
        fSettings.firstPage = 1;
        fSettings.lastPage = 9999;
        fSettings.copies = 1;
        if (!fSettings.destination.IsValid())
            Fail(kNoUserInteractionErr);
        fPrintAccepted = true;
    }
    int16_t first = fSettings.firstPage;
    // The default last page of 9999 becomes 999 here; the document can lower it further in
    // AboutToPrint.
    int16_t last = std::min<int16_t>(fSettings.lastPage, kMostPages);
    if (last < first)
        std::swap(first, last);
    PrintPageRange(first, last);
    return true;
}

void CPrinter::PrintPageRange(int16_t first, int16_t last)
{
    if (fDocument == nullptr)
        return;
    // Set up before AboutToPrint, so DonePrinting also follows an early return or an exception.
    const StDonePrinting done(fDocument);
    fDocument->AboutToPrint(&first, &last);
    // Strips left from an earlier print or set by hand are reused; the document paginates only
    // when there are none.
    if (!HavePagination())
        fDocument->Paginate();
    if (!HavePagination() || last < first)
        return;
    platform::PageSetup setup = fFormat;
    setup.title = fDocument->GetName().Ref();
    fJob = std::make_unique<platform::PdfPrintJob>(fSettings.destination.GetPOSIXPath(), setup);
    try {
        for (int16_t page = first; page <= last; ++page) {
            // Called between pages only: a range of 2 to 4 calls it twice.
            if (page != first)
                fJob->NewPage();
            fPageOpen = true;
            fDocument->PrintPageOfDoc(page);
            fPageOpen = false;
        }
        fJob->Finish();
    } catch (...) {
        // The exception may have come from the middle of a page, with the flag still set.
        fPageOpen = false;
        fJob.reset();  // abandons the file: nothing half printed is left
        throw;
    }
    // Ends the session before the guard runs DonePrinting, which therefore sees no job and no
    // painter.
    fJob.reset();
}

// The painter belongs to the job, so the pointer must not be kept after PrintPageOfDoc returns.
QPainter* CPrinter::GetPagePainter()
{
    return fJob != nullptr && fPageOpen ? &fJob->Painter() : nullptr;
}
