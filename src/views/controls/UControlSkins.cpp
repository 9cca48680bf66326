/*
 * Finds skin pictures in the image pool, draws them stretched, and reads widget properties by
 * dotted name. A failed lookup ends as an empty TCGImage, which DrawImageInRect skips, so callers
 * can pass a skin on unchecked.
 */
#include "views/controls/UControlSkins.h"

#include "views/graphics/UQTUtils.h"
#include "views/images/UCGImagePool.h"

#include <QWidget>

namespace {

// The pool answers a transparent stand-in for a picture it cannot have.
bool Found(const TCGImage& image)
{
    return image && image.Get() != UQTUtils::GetDummyCGImage().Get();
}

}  // namespace

TCGImage GetControlSkin(const char* pngName)
{
    QString name = QString::fromLatin1(pngName);
    if (name.endsWith(QLatin1String(".png"), Qt::CaseInsensitive)) {
        // Cuts the four characters of the extension: "knob.png" is looked up as "knob.svg" first.
        const TCGImage drawing =
            UCGImagePool::GetImage(TCFString(name.left(name.size() - 4) + QLatin1String(".svg")));
        if (Found(drawing))
            return drawing;
    }
    const TCGImage picture = UCGImagePool::GetImage(TCFString(name));
    return Found(picture) ? picture : TCGImage();
}

void DrawImageInRect(CGContext* context, const TCGImage& image, const QRectF& rect, double alpha)
{
    if (context == nullptr || !image || rect.isEmpty())
        return;
    QPainter& painter = context->Painter();
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Multiplied, so a fade already set on the painter still counts: 0.5 at alpha 0.5 draws at
    // 0.25.
    painter.setOpacity(painter.opacity() * alpha);
    painter.drawImage(rect, *image.Get());
    painter.restore();
}

std::optional<QVariant> GetControlProperty(const QWidget* view, const char* creator, const char* tag)
{
    if (view == nullptr)
        return std::nullopt;
    const QByteArray name = QByteArray(creator) + '.' + tag;
    const QVariant value = view->property(name.constData());
    if (!value.isValid())
        return std::nullopt;
    return value;
}
