#include "platform/windowing/Printing.h"

#include "core/LException.h"

#include <QFileInfo>
#include <QPrinter>
#include <QTemporaryFile>

#include <cstdio>
#include <filesystem>

namespace platform {

namespace {
constexpr int32_t kErrWritePermission = -61;
constexpr int32_t kErrPrinting = -8150;
}  // namespace

class PdfPrintJob::Impl {
public:
    std::string target;
    std::string partial;
    QPrinter printer{QPrinter::HighResolution};
    QPainter painter;
    bool finished = false;

    void Drop()
    {
        if (painter.isActive())
            painter.end();
        if (!partial.empty())
            std::remove(partial.c_str());
        partial.clear();
    }
};

PdfPrintJob::PdfPrintJob(const std::string& path, const PageSetup& setup) : fImpl(std::make_unique<Impl>())
{
    if (path.empty())
        LException::Throw(-50);
    fImpl->target = path;
    // The pages go into a file of our own beside the target, which it replaces only when finished.
    const QString folder = QFileInfo(QString::fromStdString(path)).absolutePath();
    QTemporaryFile partial(folder + "/.print-XXXXXX.pdf");
    partial.setAutoRemove(false);
    if (!partial.open())
        LException::Throw(kErrWritePermission);
    fImpl->partial = partial.fileName().toStdString();
    partial.close();

    QPrinter& printer = fImpl->printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(partial.fileName());
    printer.setResolution(setup.resolution);
    printer.setDocName(setup.title);
    printer.setPageLayout(
        QPageLayout(QPageSize(setup.size), setup.orientation, setup.marginsPoints, QPageLayout::Point));
    if (!fImpl->painter.begin(&printer)) {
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
    ++fPages;
}

void PdfPrintJob::Finish()
{
    if (fImpl->finished)
        return;
    if (!fImpl->painter.end()) {
        fImpl->Drop();
        LException::Throw(kErrPrinting);
    }
    std::error_code error;
    std::filesystem::rename(fImpl->partial, fImpl->target, error);
    if (error) {
        fImpl->Drop();
        LException::Throw(kErrWritePermission);
    }
    fImpl->partial.clear();
    fImpl->finished = true;
}

void PdfPrintJob::Abandon()
{
    if (!fImpl->finished)
        fImpl->Drop();
    fImpl->finished = true;
}

}  // namespace platform
