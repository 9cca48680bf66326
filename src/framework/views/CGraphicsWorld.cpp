/*
 * Keeps an offscreen image that callers draw into through a painter made the current port, and
 * copies pixels between that image and whatever port is current. IGraphicsWorld gives the image
 * its size, so it comes before the drawing calls. BeginDrawing and EndDrawing bracket a drawing
 * session, which cannot be nested, and ResizeWorld refuses to run during one because the open
 * painter works on the image it would replace. CopyTo and CopyFrom both end in Compose, which
 * applies the transfer mode.
 */
#include "framework/views/CGraphicsWorld.h"

#include "core/LException.h"
#include "core/Log.h"
#include "framework/views/CView.h"
#include "platform/MainLoop.h"

#include <utility>

namespace {

// Right and bottom are exclusive, so left 10 and right 30 give a width of 20.
QRect ToQ(const Rect* r)
{
    return QRect(r->left, r->top, r->right - r->left, r->bottom - r->top);
}

QImage::Format FormatFor(int16_t depth)
{
    switch (depth) {
    case 0:
    case 32: return QImage::Format_ARGB32_Premultiplied;
    case 16: return QImage::Format_RGB16;
    case 8: return QImage::Format_Indexed8;
    case 1: return QImage::Format_Mono;
    default: throw LException(-50);
    }
}

}  // namespace

CGraphicsWorld::~CGraphicsWorld()
{
    // An exception leaving a destructor would end the program, so a failure while closing an open
    // session is logged instead.
    try {
        if (fPainter)
            EndDrawing();
    } catch (...) {
        LogCaught();
    }
}

void CGraphicsWorld::IGraphicsWorld(int16_t width, int16_t height, int16_t depth)
{
    if (width <= 0 || height <= 0)
        throw LException(-50);
    QImage image(width, height, FormatFor(depth));
    // QImage reports a failed allocation as a null image rather than by throwing.
    if (image.isNull())
        throw LException(-108);
    if (image.format() == QImage::Format_Indexed8) {
        QList<QRgb> gray;
        for (int i = 0; i < 256; ++i)
            gray.push_back(qRgb(i, i, i));
        image.setColorTable(gray);
    }
    // Painters draw into 32-bit images; other depths are converted to and from them.
    fImage = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    fImage.fill(Qt::white);
    // The image itself is 32 bits deep by now; the requested depth is kept for GetBufSize.
    fDepth = depth;
    fMode = kSrcCopy;
    // Panes drawn next set up their port again; a world made on a worker leaves the panes alone.
    if (platform::IsMainThread())
        CView::ForceNextPrepare();
}

void CScreenBuffer::IScreenBuffer(const Rect* globalRect)
{
    IGraphicsWorld(static_cast<int16_t>(globalRect->right - globalRect->left),
                   static_cast<int16_t>(globalRect->bottom - globalRect->top), 0);
    fGlobalRect = *globalRect;
}

void CGraphicsWorld::GetBounds(Rect* bounds) const
{
    *bounds = Rect{0, 0, static_cast<int16_t>(fImage.height()), static_cast<int16_t>(fImage.width())};
}

void CGraphicsWorld::Compose(QPainter& painter, const QRect& target, const QImage& source, const QRect& from,
                             const QRegion* mask) const
{
    // In CopyFrom the painter belongs to the caller's port, so the clip, opacity and mode set here
    // must not outlast the call.
    painter.save();
    if (mask != nullptr)
        painter.setClipRegion(*mask, Qt::IntersectClip);
    // kBlend mixes source and target half and half; a mode not listed here replaces the target
    // like kSrcCopy.
    switch (fMode) {
    case kSrcOr: painter.setCompositionMode(QPainter::RasterOp_SourceOrDestination); break;
    case kBlend: painter.setOpacity(0.5); break;
    default: painter.setCompositionMode(QPainter::CompositionMode_Source); break;
    }
    painter.drawImage(target, source, from);
    painter.restore();
}

void CGraphicsWorld::CopyTo(const Rect* src, const Rect* dst, const QRegion* mask)
{
    QPainter* port = GetPort();
    auto* device = port != nullptr ? dynamic_cast<QImage*>(port->device()) : nullptr;
    if (device == nullptr)
        throw LException(-50, TCFString(QStringLiteral("The current port cannot be read from.")));
    // A copy of the source area alone, since the port may be this world itself.
    const QRect from = ToQ(src);
    const QImage source = device->copy(from);
    QPainter painter(&fImage);
    Compose(painter, ToQ(dst), source, QRect(QPoint(0, 0), from.size()), mask);
}

void CGraphicsWorld::CopyFrom(const Rect* src, const Rect* dst, const QRegion* mask)
{
    QPainter* port = GetPort();
    if (port == nullptr)
        throw LException(-50, TCFString(QStringLiteral("There is no port to copy into.")));
    LockThePixels();
    Compose(*port, ToQ(dst), fImage, ToQ(src), mask);
    UnlockThePixels();
}

void CGraphicsWorld::SetWorld()
{
    // QImage takes one active painter at a time, so a second SetWorld before RestoreWorld fails.
    if (fPainter)
        throw LException(-50);
    fPainter = std::make_unique<QPainter>(&fImage);
    fSaver = std::make_unique<StGrafPortSaver>(fPainter.get());
}

void CGraphicsWorld::RestoreWorld()
{
    // The earlier port comes back while the world's painter still exists; after that the painter
    // can be ended and freed. Without a session open, each step finds nothing to do.
    fSaver.reset();
    // With no port before, the saver leaves the world's painter current; it is about to go.
    if (fPainter && GetPort() == fPainter.get())
        SetPort(nullptr);
    if (fPainter)
        fPainter->end();
    fPainter.reset();
}

bool CGraphicsWorld::KeepLocal(bool keep)
{
    return std::exchange(fKeepLocal, keep);
}

uint8_t* CGraphicsWorld::GetPixBase()
{
    // bits() detaches the image from copies taken through GetImage. The pointer is good until the
    // image is replaced, as ResizeWorld does.
    return fImage.bits();
}

void CGraphicsWorld::BeginDrawing()
{
    SetWorld();
    LockThePixels();
}

void CGraphicsWorld::EndDrawing()
{
    // A call without an open session leaves the lock count alone, so it cannot undo a lock taken
    // elsewhere.
    if (fPainter)
        UnlockThePixels();
    RestoreWorld();
}

int64_t CGraphicsWorld::GetBufSize() const
{
    if (fDepth == 0 || fDepth == 32)
        return int64_t(fImage.bytesPerLine()) * fImage.height();
    // The size is that of the requested depth, found by converting a copy. A world of 100 by 10
    // gives 1000 bytes at depth 8, and 160 at depth 1, where QImage pads 13 bytes a row to 16.
    return int64_t(fImage.convertToFormat(FormatFor(fDepth)).bytesPerLine()) * fImage.height();
}

void CGraphicsWorld::ResizeWorld(const Rect* bounds)
{
    if (fPainter)
        throw LException(-50);
    const QRect r = ToQ(bounds);
    if (r.width() <= 0 || r.height() <= 0)
        throw LException(-50);
    QImage resized(r.size(), QImage::Format_ARGB32_Premultiplied);
    resized.fill(Qt::white);
    QPainter painter(&resized);
    painter.drawImage(0, 0, fImage);
    // With the painter ended, the assignment shares the pixels; QImage makes a deep copy while it
    // is being painted on.
    painter.end();
    fImage = resized;
}

void CGraphicsWorld::SetPicture(const QImage& picture)
{
    BeginDrawing();
    try {
        fPainter->fillRect(QRect(QPoint(0, 0), picture.size()), Qt::white);
        fPainter->drawImage(0, 0, picture);
    } catch (...) {
        // Closes the session before passing the error on, or the world would stay the current
        // port.
        EndDrawing();
        throw;
    }
    EndDrawing();
}
