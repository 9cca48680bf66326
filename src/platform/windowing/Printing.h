#pragma once

#include <QPageLayout>
#include <QPainter>
#include <QRectF>

#include <memory>
#include <string>

// Printing to a PDF file. The pages go into a file beside the target, which replaces it only when
// the job finishes; an abandoned or failed job leaves nothing.
namespace platform {

struct PageSetup {
    QPageSize::PageSizeId size = QPageSize::A4;
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    QMarginsF marginsPoints = QMarginsF(36, 36, 36, 36);
    int resolution = 72;  // device units per inch of the painter
    QString title;
};

class PdfPrintJob {
public:
    // Throws LException -50 for an empty path, and the file error when the folder cannot be written.
    PdfPrintJob(const std::string& path, const PageSetup& setup);
    ~PdfPrintJob();  // abandons an unfinished job
    PdfPrintJob(const PdfPrintJob&) = delete;
    PdfPrintJob& operator=(const PdfPrintJob&) = delete;

    // The painter of the current page, in device units, the origin at the printable area's corner.
    QPainter& Painter();
    QRectF PageRect() const;
    QRectF PaperRect() const;
    // Starts the next page.
    void NewPage();
    int PageCount() const { return fPages; }
    // Ends the job and moves the file into place; throws when it cannot.
    void Finish();
    void Abandon();

private:
    class Impl;
    std::unique_ptr<Impl> fImpl;
    int fPages = 1;
};

}  // namespace platform
