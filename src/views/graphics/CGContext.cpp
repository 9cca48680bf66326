/*
 * Routes drawing to the topmost of a stack of painters and merges finished layers down, with
 * optional shadows. A layer's painter starts from the state of the painter below and draws into an
 * image of its own; popping composites that image onto the painter below. The scope classes pair a
 * change in the constructor with its undoing in the destructor, so nested scopes must end in
 * reverse order. StCGBitmapContext puts such a context over a raw pixel block and turns the block
 * into an image, tearing down context, painter and image wrapper before the pixels are copied or
 * change owner.
 */
#include "views/graphics/CGContext.h"

#include "core/LException.h"
#include "core/graphics/UQTUtilsPictures.h"
#include "platform/Errors.h"

#include <QGraphicsBlurEffect>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QPaintEngine>

CGContext::~CGContext()
{
    // Layers still open are merged without a shadow, so their drawing is not lost. The base
    // painter must therefore outlive this object and still be active here.
    while (!fLayers.empty())
        PopLayer();
}

QPainter& CGContext::Painter() const
{
    // The answer changes with each push and pop, and a popped layer's painter is destroyed, so a
    // reference must not be kept across either.
    return fLayers.empty() ? *fBase : *fLayers.back().painter;
}

void CGContext::FillPath(const QBrush& brush)
{
    Painter().fillPath(fPath, brush);
    BeginPath();
}

void CGContext::StrokePath(const QPen& pen)
{
    Painter().strokePath(fPath, pen);
    BeginPath();
}

void CGContext::PushLayer()
{
    QPainter& below = Painter();
    // A painter without a device gets a layer of one pixel, which keeps the image valid.
    const QSize size =
        below.device() ? QSize(below.device()->width(), below.device()->height()) : QSize(1, 1);
    // A redirected painting (a window rendered into a picture) reports the widget as its device; the
    // engine's device is the picture really drawn into, and the layer takes its density.
    const QPaintDevice* target =
        below.paintEngine() != nullptr ? below.paintEngine()->paintDevice() : nullptr;
    if (target == nullptr)
        target = below.device();
    // A widget of 100 by 50 points drawn at ratio 2 gets a layer of 200 by 100 pixels.
    const qreal ratio = target != nullptr ? target->devicePixelRatioF() : 1.0;
    Layer layer;
    // The painter holds the image's address, so the image stays where it is when the layer moves.
    layer.image = std::make_unique<QImage>(size * ratio, QImage::Format_ARGB32_Premultiplied);
    // Must be set before the painter is opened, so that the painter maps logical coordinates to
    // the denser pixels.
    layer.image->setDevicePixelRatio(ratio);
    // A new QImage holds undefined pixels until it is filled.
    layer.image->fill(Qt::transparent);
    layer.painter = std::make_unique<QPainter>(layer.image.get());
    // A new painter starts with defaults, so the state that shapes drawing is carried over. Clip,
    // opacity and composition mode are not copied: they stay on the painter below and take effect
    // when PopLayer draws the layer there.
    layer.painter->setRenderHints(below.renderHints());
    layer.painter->setTransform(below.transform());
    layer.painter->setFont(below.font());
    layer.painter->setPen(below.pen());
    layer.painter->setBrush(below.brush());
    fLayers.push_back(std::move(layer));
}

namespace {

// The layer's alpha in one colour, blurred.
QImage Silhouette(const QImage& layer, const QColor& colour, double blur)
{
    // Shares pixels with the layer until the painter below writes to it, which detaches the copy;
    // the layer itself stays unchanged for PopLayer to draw.
    QImage shape = layer;
    {
        QPainter tint(&shape);
        // SourceIn keeps the colour in proportion to the alpha already there: a half-opaque pixel
        // under a half-opaque colour ends at about a quarter.
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        // The painter works in logical units, so the fill uses the size divided by the density.
        tint.fillRect(QRectF(QPointF(0, 0), shape.deviceIndependentSize()), colour);
    }
    if (blur <= 0)
        return shape;
    // Blurred in device pixels, the radius scaled to the density, and given the density back after.
    const qreal ratio = shape.devicePixelRatio();
    // At ratio 1 a scene unit is one pixel; a blur of 4 at density 2 therefore becomes a radius of
    // 8.
    shape.setDevicePixelRatio(1);
    QGraphicsScene scene;
    // The scene takes ownership of the item in addItem and the item owns its effect, so neither is
    // deleted here.
    auto* item = new QGraphicsPixmapItem(QPixmap::fromImage(shape));
    auto* effect = new QGraphicsBlurEffect;
    effect->setBlurRadius(blur * ratio);
    item->setGraphicsEffect(effect);
    scene.addItem(item);
    QImage blurred(shape.size(), QImage::Format_ARGB32_Premultiplied);
    blurred.fill(Qt::transparent);
    {
        QPainter painter(&blurred);
        scene.render(&painter, QRectF(), QRectF(0, 0, shape.width(), shape.height()));
    }
    blurred.setDevicePixelRatio(ratio);
    return blurred;
}

}  // namespace

void CGContext::PopLayer(QPointF shadowOffset, double blur, QColor shadow)
{
    // An unmatched pop does nothing, and the base painter is not affected.
    if (fLayers.empty())
        return;
    // Taken off the stack first, so that Painter() below yields the painter underneath. The local
    // keeps the image alive until it has been drawn.
    Layer layer = std::move(fLayers.back());
    fLayers.pop_back();
    // Painting has to end before the image is read.
    layer.painter->end();
    QPainter& below = Painter();
    below.save();
    // The layer was drawn through a copy of the transform already. Without the reset a translation
    // by 10 would be applied twice and land at 20. The shadow offset is likewise unaffected by
    // scaling or flipping.
    below.resetTransform();
    // The default QColor is invalid, so a plain pop skips the silhouette and its blur.
    if (shadow.isValid() && shadow.alpha() > 0)
        below.drawImage(shadowOffset, Silhouette(*layer.image, shadow, blur));
    below.drawImage(QPointF(0, 0), *layer.image);
    below.restore();
}

StCGContextTwister::StCGContextTwister(CGContext* context, const CGRect& rect) : fContext(context)
{
    if (fContext == nullptr)
        return;
    const TRect r(rect);
    fContext->SaveGState();
    // Maps y to Origin().y + MaxY() - y. For a rectangle from 10 to 110 the shift is 120, so 10
    // goes to 110 and 110 to 10. The translation comes first because Qt applies the later scale to
    // the points before it.
    fContext->Painter().translate(0, r.Origin().y + r.MaxY());
    fContext->Painter().scale(1, -1);
}

StCGContextTwister::~StCGContextTwister()
{
    // Restores whichever painter is on top now, so layers pushed within the scope must be popped
    // before it ends.
    if (fContext != nullptr)
        fContext->RestoreGState();
}

StDrawWithShadow::StDrawWithShadow(CGContext* context, CGSize offset, float blur, const TCGColor& colour)
    : fContext(context), fOffset(offset), fBlur(blur), fColour(colour.Color())
{
    // Takes the larger component of the offset: (2, 5) gives a blur of 5.
    if (fBlur == -1)
        fBlur = offset.height > offset.width ? offset.height : offset.width;
    if (fContext != nullptr)
        fContext->PushLayer();
}

StDrawWithShadow::~StDrawWithShadow()
{
    if (fContext != nullptr)
        fContext->PopLayer(QPointF(fOffset.width, fOffset.height), fBlur, fColour);
}

StCGBitmapContext::StCGBitmapContext(uint32_t width, uint32_t height) : fWidth(width), fHeight(height)
{
    // Widening to size_t before multiplying keeps the byte count from wrapping at 32 bits.
    fData = UQTUtilsPictures::AllocateBitmapDataBuffer(size_t(width) * 4 * height);
    MakeContext();
    // A zero width or height ends here too, as MakeContext then makes nothing. The destructor does
    // not run for a constructor that throws, so the block is released by hand.
    if (!fContext) {
        UQTUtilsPictures::ReleaseBitmapDataBuffer(fData);
        fData = nullptr;
        LException::Throw(kErrNilPointer);
    }
    // Painting transparent in the normal SourceOver mode would change nothing; Clear really erases
    // the pixels. The normal mode is put back for the caller's drawing.
    fPainter->setCompositionMode(QPainter::CompositionMode_Clear);
    fPainter->fillRect(QRect(0, 0, int(width), int(height)), Qt::transparent);
    fPainter->setCompositionMode(QPainter::CompositionMode_SourceOver);
}

StCGBitmapContext::~StCGBitmapContext()
{
    // Painter and image still point into the block, so they go before it is released.
    DropContext();
    UQTUtilsPictures::ReleaseBitmapDataBuffer(fData);
}

// Leaves fContext null on failure, which is what the constructor tests. The painter is new on each
// call, so transform, pen and other state from an earlier context are gone.
void StCGBitmapContext::MakeContext()
{
    if (fWidth == 0 || fHeight == 0 || fData == nullptr)
        return;
    // QImage neither copies nor frees a buffer passed this way; fData has to stay valid while
    // fImage exists.
    fImage = std::make_unique<QImage>(fData, int(fWidth), int(fHeight), int(fWidth * 4),
                                      QImage::Format_ARGB32_Premultiplied);
    fImage->setColorSpace(fColorSpace.Space());
    fPainter = std::make_unique<QPainter>(fImage.get());
    if (!fPainter->isActive()) {
        fPainter.reset();
        fImage.reset();
        return;
    }
    fPainter->setRenderHint(QPainter::Antialiasing);
    fContext = std::make_unique<CGContext>(*fPainter);
}

void StCGBitmapContext::DropContext()
{
    // The context goes first: its destructor may still merge open layers and needs an active
    // painter for that. The painter in turn must end before its image goes.
    fContext.reset();
    if (fPainter)
        fPainter->end();
    fPainter.reset();
    fImage.reset();
}

TCGImage StCGBitmapContext::GetCGImage(bool handOver)
{
    const bool hadContext = fContext != nullptr;
    // Merges open layers into the pixels before they are copied or given away. Pointers obtained
    // from Context() are invalid from here on, even when a new context is made below.
    DropContext();
    const size_t size = size_t(fWidth) * 4 * fHeight;
    uint8_t* pixels = nullptr;
    try {
        if (handOver) {
            pixels = fData;
            // Cleared so that the destructor does not release a block the image now owns.
            fData = nullptr;
        } else {
            pixels = UQTUtilsPictures::AllocateBitmapDataBuffer(size);
            std::copy(fData, fData + size, pixels);
        }
    } catch (...) {
        // When the copy cannot be allocated, the context is rebuilt over the untouched pixels and
        // drawing can go on after the exception.
        if (hadContext)
            MakeContext();
        throw;
    }
    // The image owns the block from here and frees it with the last count.
    QImage image(pixels, int(fWidth), int(fHeight), int(fWidth * 4), QImage::Format_ARGB32_Premultiplied,
                 UQTUtilsPictures::CGReleaseCallback, pixels);
    image.setColorSpace(fColorSpace.Space());
    if (!handOver && hadContext)
        MakeContext();
    return TCGImage(std::move(image));
}
