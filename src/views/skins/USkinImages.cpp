/*
 * Finds skin pictures in the image pool and paints them in points: one 64 pixels wide with a scale
 * of 2 takes 32 points. An empty image or rectangle draws nothing.
 */
#include "views/skins/USkinImages.h"

#include "views/images/UCGImagePool.h"

TCGImage USkinImages::GetImage(const TCFString& name)
{
    if (TCGImage image = UCGImagePool::GetImage(name))
        return image;
    const QString& text = name.Ref();
    if (!text.endsWith(QLatin1String(".png"), Qt::CaseInsensitive))
        return TCGImage();
    // Cuts the four characters of the extension whatever their case: "Play.active.PNG" is looked
    // up as "Play.active.svg".
    return UCGImagePool::GetImage(TCFString(text.left(text.size() - 4) + QLatin1String(".svg")));
}

CGSize USkinImages::SizeOf(const TCGImage& image)
{
    if (!image || image.Scale() <= 0)
        return CGSize{};
    return CGSize{float(image.Get()->width() / image.Scale()), float(image.Get()->height() / image.Scale())};
}

void USkinImages::DrawAt(CGContext* context, const TCGImage& image, CGPoint origin)
{
    const CGSize size = SizeOf(image);
    DrawIn(context, image, TRect(origin.x, origin.y, size.width, size.height));
}

void USkinImages::DrawIn(CGContext* context, const TCGImage& image, const TRect& rect)
{
    if (context == nullptr || !image || rect.Width() <= 0 || rect.Height() <= 0)
        return;
    QPainter& painter = context->Painter();
    // Saved and restored so that the smoothing hint does not stay on the caller's painter.
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(rect.ToQRectF(), *image.Get());
    painter.restore();
}
