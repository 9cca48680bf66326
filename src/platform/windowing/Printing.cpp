/*
 * Prints to PDF through a QPainter on a QPrinter that writes to a partial file. Finish() ends the
 * painter and commits that file to the target; every other way out goes through Drop(), which
 * discards it.
 */
#include "platform/windowing/Printing.h"

#include "core/LException.h"
#include "platform/AsideFile.h"
#include "platform/Errors.h"

#include <QPrinter>

namespace platform {

namespace {
constexpr int32_t kErrWritePermission = -61;
constexpr int32_t kErrPrinting = -8150;
}  // namespace

class PdfPrintJob::Impl {
public:
    // Members are destroyed in reverse order, so the painter goes before the printer it draws on,
    // and both before the partial file.
    std::string target;
    AsideFile partial;
    QPrinter printer{QPrinter::HighResolution};
    QPainter painter;
    bool finished = false;

    void Drop()
    {
        // The painter ends first, since ending it still writes to the file about to be discarded.
        if (painter.isActive())
            painter.end();
        partial.Discard();
    }
};

PdfPrintJob::PdfPrintJob(const std::string& path, const PageSetup& setup) : fImpl(std::make_unique<Impl>())
{
    if (path.empty())
        LException::Throw(-50);
    fImpl->target = path;
    // The pages go into a file of our own beside the target, which it replaces only when finished.
    if (fImpl->partial.Create(path) != kNoErr)
        LException::Throw(kErrWritePermission);

    QPrinter& printer = fImpl->printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(fImpl->partial.OpenablePath()));
    // At 72 units per inch one unit is one point, so the default margin of 36 is half an inch.
    printer.setResolution(setup.resolution);
    printer.setDocName(setup.title);
    printer.setPageLayout(
        QPageLayout(QPageSize(setup.size), setup.orientation, setup.marginsPoints, QPageLayout::Point));
    if (!fImpl->painter.begin(&printer)) {
        // The destructor does not run when a constructor throws, so the cleanup is done here.
        fImpl->Drop();
        LException::Throw(kErrWritePermission);
    }
}

PdfPrintJob::~PdfPrintJob()
{
    if (fImpl && !fImpl->finished)
        fImpl->Drop();
}

QPainter& PdfPrintJob::Painter()
{
    if (fImpl->finished || !fImpl->painter.isActive())
        LException::Throw(kErrPrinting);
    return fImpl->painter;
}

QRectF PdfPrintJob::PageRect() const
{
    return fImpl->printer.pageRect(QPrinter::DevicePixel);
}

QRectF PdfPrintJob::PaperRect() const
{
    return fImpl->printer.paperRect(QPrinter::DevicePixel);
}

void PdfPrintJob::NewPage()
{
    if (fImpl->finished || !fImpl->printer.newPage())
        LException::Throw(kErrPrinting);
    // Counted only after success; the count starts at 1 because begin() opens the first page.
    ++fPages;
}

void PdfPrintJob::Finish()
{
    if (fImpl->finished)
        return;
    // Ending the painter completes the PDF, so it must come before Commit().
    if (!fImpl->painter.end()) {
        fImpl->Drop();
        LException::Throw(kErrPrinting);
    }
    if (fImpl->partial.Commit() != kNoErr) {
        fImpl->Drop();
        LException::Throw(kErrWritePermission);
    }
    fImpl->finished = true;
}

void PdfPrintJob::Abandon()
{
    if (!fImpl->finished)
        fImpl->Drop();
    // Makes a later Finish() return without effect and Painter() throw.
    fImpl->finished = true;
}

}  // namespace platform
