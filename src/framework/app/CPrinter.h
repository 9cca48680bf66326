#pragma once

#include "core/types/LongRect.h"
#include "core/types/TFSSpec.h"
#include "platform/windowing/Printing.h"

#include <cstdint>
#include <memory>
#include <vector>

class CDocument;
class QPainter;

// Page order: 0 across first (each row of pages left to right), any other down first.
using tPrintDirection = int32_t;

// What the print dialog settles: the page range and where the pages go. Printing makes a PDF file.
struct PrintSettings {
    int16_t firstPage = 1;
    int16_t lastPage = 9999;
    int16_t copies = 1;
    TFSSpec destination;
};

// Prints a document: keeps its page format and print settings, runs the page-setup and print
// dialogs, splits the document into strips of pages and drives the page loop.
class CPrinter {
public:
    CPrinter(CDocument* document, const PrintSettings* settings, const platform::PageSetup* format);
    virtual ~CPrinter();
    CPrinter(const CPrinter&) = delete;
    CPrinter& operator=(const CPrinter&) = delete;

    virtual PrintSettings& GetPrintSettings() { return fSettings; }
    virtual platform::PageSetup& GetPageFormat() { return fFormat; }
    virtual bool HasSession() const { return fJob != nullptr; }
    // The paper and the printable page, in points, with the page's corner at 0, 0.
    virtual void GetPageInfo(Rect* paperRect, Rect* pageRect, int16_t* hRes, int16_t* vRes) const;
    // Answers whether the user accepted; a new format drops the pagination.
    virtual bool DoPageSetup();
    virtual void SetPrintDir(tPrintDirection direction) { fPrintDirection = direction; }
    virtual bool HavePagination() const;
    virtual void ResetPagination();
    virtual void SetStrips(int16_t rows, int16_t columns);
    virtual void SetHorizPageBreak(int16_t column, int32_t position);
    virtual void SetVertPageBreak(int16_t row, int32_t position);
    virtual void SetAllStripWidths(int16_t width);
    virtual void SetStripWidth(int16_t column, int16_t width);
    virtual void SetAllStripHeights(int16_t height);
    virtual void SetStripHeight(int16_t row, int16_t height);
    virtual void GetStripCount(int16_t* rows, int16_t* columns) const;
    virtual void PageNumToStrips(int16_t page, int16_t* row, int16_t* column) const;
    virtual void GetPageStart(int16_t page, LongPt* start) const;
    virtual void GetPageArea(int16_t page, LongRect* area) const;
    // The print dialog asks where the PDF goes; then the range prints. When the user may not be asked
    // (a script's print), every page goes to the settings' destination, and without one the print
    // fails with -1713. Answers whether it printed.
    virtual bool DoPrint();
    // Prints the pages into the settings' destination; an existing file is replaced only by a
    // finished job, and a failed one leaves nothing.
    virtual void PrintPageRange(int16_t first, int16_t last);

    // The painter of the page being printed; null outside the page loop.
    QPainter* GetPagePainter();

private:
    CDocument* fDocument = nullptr;
    PrintSettings fSettings;
    platform::PageSetup fFormat;
    tPrintDirection fPrintDirection = 1;
    bool fPrintAccepted = false;
    std::vector<int32_t> fStripWidths;
    std::vector<int32_t> fStripHeights;
    std::unique_ptr<platform::PdfPrintJob> fJob;
    bool fPageOpen = false;
};
