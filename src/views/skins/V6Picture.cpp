/*
 * Shows a picture that comes either from skin files named by the view's title or from SetImage.
 * LoadImages runs at initialization and whenever the title changes; it empties the image fields
 * and fills those of the first skin kind it finds. Draw then chooses its way of painting by which
 * fields are set. GetImageRect tells where the picture lies, and hit testing, the structure region
 * and the pressed look all depend on it, so it has to agree with Draw. Drops are only judged here,
 * by DragIsAcceptable.
 */
#include "views/skins/V6Picture.h"

#include "core/graphics/UQTUtilsPictures.h"
#include "views/images/UMediaBrowserItems.h"
#include "views/skins/USkinImages.h"

#include <cmath>

namespace {

constexpr int16_t kStructurePart = -1;
constexpr int16_t kButtonPart = 10;
constexpr float kShadowBlur = 1.25f;
constexpr float kShadowAlpha = 0.3f;
constexpr float kHiliteAlpha = 0.3f;
// Three times the shadow offset's whole pixels.
constexpr int kShadowRoom = 3 * 2;

const QString kPNGExtension = QStringLiteral(".png");

bool IsStillPictureFile(const TFSSpec& file)
{
    return UQTUtilsPictures::IsStillPicture(file);
}

}  // namespace

// Compares height to width on both sides and trims the dimension that is too long, equally at both
// ends. A 200 by 100 rectangle for a square image has 0.5 against 1, so the width is cut to 100
// and 50 goes from each side. The new length is truncated to a whole number. Equal proportions, or
// a size that is not positive, leave the rectangle as it was.
void SetRectAspectRatio(TRect& rect, float width, float height)
{
    if (rect.Width() <= 0 || width <= 0 || height <= 0)
        return;
    const float r = rect.Height() / rect.Width();
    const float q = height / width;
    if (r > q) {
        const float newHeight = std::trunc(q * rect.Width());
        rect.Inset(0, (rect.Height() - newHeight) * 0.5f);
    } else if (r < q) {
        const float newWidth = std::trunc(rect.Height() / q);
        rect.Inset((rect.Width() - newWidth) * 0.5f, 0);
    }
}

V6Picture::V6Picture(QWidget* view, bool dragAndDrop) : TViewPlus(view, dragAndDrop)
{
    // Draw looks at the active state to pick the disabled image and at the hilite to darken the
    // picture, so both changes have to cause a redraw.
    ChangeAutoInvalidateFlags(kRedrawOnActivation | kRedrawOnHilite | kRedrawOnEnable, 0);
}

V6Picture::~V6Picture() = default;

void V6Picture::SetAlpha(float alpha)
{
    if (alpha == fAlpha)
        return;
    fAlpha = alpha;
    Invalidate();
}

void V6Picture::SetDrawShadow(bool shadow)
{
    if (shadow == fDrawShadow)
        return;
    fDrawShadow = shadow;
    Invalidate();
}

void V6Picture::SetImage(const TCGImage& image, bool asScaled, bool keepAspect, bool blackBackground)
{
    // The empty title drops every skin image.
    GetCHIView().SetDescriptor(TCFString());
    // Set after the title is emptied, because LoadImages clears the image fields and the aspect
    // flag and would wipe out values stored earlier.
    fBlackBackground = blackBackground;
    fKeepAspectRatio = keepAspect;
    (asScaled ? fScaledImage : fPlainImage) = image;
    Invalidate();
}

TCGImage V6Picture::GetImage() const
{
    // The plain image comes first, as in Draw. A strip skin has no single image to return, so the
    // result is then empty.
    return fPlainImage ? fPlainImage : fScaledImage;
}

// A plain image keeps its own size from the top left corner and may be larger or smaller than the
// view. Strips, stretched images and a view without a picture all count as the whole bounds.
TRect V6Picture::GetImageRect() const
{
    const TRect bounds = Bounds();
    if (fPlainImage) {
        const CGSize size = USkinImages::SizeOf(fPlainImage);
        return TRect(bounds.MinX(), bounds.MinY(), size.width, size.height);
    }
    if (fScaledImage && fKeepAspectRatio) {
        TRect fitted = bounds;
        const CGSize size = USkinImages::SizeOf(fScaledImage);
        SetRectAspectRatio(fitted, size.width, size.height);
        return fitted;
    }
    return bounds;
}

void V6Picture::LoadImages()
{
    // Everything is emptied first, so that no piece of the previous skin survives; an empty title
    // therefore leaves the view without a picture.
    for (TCGImage* image : {&fPlainImage, &fDisabledImage, &fScaledImage, &fLeftImage, &fHTileImage,
                            &fRightImage, &fTopImage, &fVTileImage, &fBottomImage})
        *image = TCGImage();
    fKeepAspectRatio = false;
    const QString base = GetCHIView().GetDescriptor().Ref();
    if (!base.isEmpty()) {
        // The title may be given with or without the ending: "play" looks up "play.png" and
        // "play.disabled.png", and a title that has the ending already gets no second one.
        const QString extension = base.endsWith(kPNGExtension) ? QString() : kPNGExtension;
        const auto skin = [&](const char* suffix) {
            return USkinImages::GetImage(TCFString(base + QLatin1String(suffix) + extension));
        };
        fPlainImage = skin("");
        fDisabledImage = skin(".disabled");
        // Each kind is looked for only while the ones before it are missing, which spares needless
        // lookups and sets the order of preference.
        if (!fPlainImage) {
            fScaledImage = skin(".fscaled");
            // Among skins, only the ".fscaled" kind keeps its proportions; the flag stays false
            // for ".scaled".
            fKeepAspectRatio = bool(fScaledImage);
            if (!fScaledImage)
                fScaledImage = skin(".scaled");
            if (!fScaledImage) {
                fLeftImage = skin(".left");
                fHTileImage = skin(".htile");
                fRightImage = skin(".right");
                // The left cap alone decides whether the downward strip is looked up. If just the
                // middle or right piece was found, Draw still prefers the strip across.
                if (!fLeftImage) {
                    fTopImage = skin(".top");
                    fVTileImage = skin(".vtile");
                    fBottomImage = skin(".bottom");
                }
            }
        }
    }
    // GetRegion builds the structure region from the image's size, which may have changed with the
    // images.
    GetCHIView().RegionChanged(kStructurePart);
    Invalidate();
}

void V6Picture::TitleChanged()
{
    LoadImages();
}

void V6Picture::InitializeSelf(TCarbonEvent&)
{
    LoadImages();
}

int16_t V6Picture::HitTest(const CGPoint& where)
{
    // Without a command the picture is no button, and no click hits it. With one, the empty
    // margins beside a fitted picture still do not count.
    if (GetCHIView().GetCommandID() == 0)
        return 0;
    return GetImageRect().Contains(where) ? kButtonPart : 0;
}

OSStatus V6Picture::GetRegion(int16_t part, QRegion& region)
{
    if (part != kStructurePart)
        return TViewPlus::GetRegion(part, region);
    const Rect whole = GetImageRect();
    QRect rect(whole.left, whole.top, whole.right - whole.left, whole.bottom - whole.top);
    // The shadow falls outside the picture, so the region grows by 6 on every side: 100 by 40
    // becomes 112 by 52.
    if (fDrawShadow)
        rect.adjust(-kShadowRoom, -kShadowRoom, kShadowRoom, kShadowRoom);
    region = QRegion(rect);
    return noErr;
}

void V6Picture::DrawHTile(CGContext* context)
{
    DrawStrip(context, fLeftImage, fHTileImage, fRightImage, true);
}

void V6Picture::DrawVTile(CGContext* context)
{
    DrawStrip(context, fTopImage, fVTileImage, fBottomImage, false);
}

void V6Picture::DrawStrip(CGContext* context, const TCGImage& first, const TCGImage& tile,
                          const TCGImage& last, bool across)
{
    // Along the strip's axis: where the bounds start and end, and each image's length; every image is
    // drawn at its own size from the bounds' top (across) or left edge (down), never stretched.
    const TRect b = Bounds();
    const auto length = [across](const TCGImage& image) {
        const CGSize size = USkinImages::SizeOf(image);
        return across ? size.width : size.height;
    };
    const auto at = [&](float along) { return across ? CGPoint{along, b.MinY()} : CGPoint{b.MinX(), along}; };
    const float start = across ? b.MinX() : b.MinY();
    const float end = across ? b.MaxX() : b.MaxY();
    const float lf = length(first);
    const float lt = length(tile);
    const float ll = length(last);
    if (lf > 0)
        USkinImages::DrawAt(context, first, at(start));
    // A tile without length has to be skipped: the loop below would never advance.
    if (lt > 0) {
        QPainter& painter = context->Painter();
        painter.save();
        const QRectF clip = across ? QRectF(start + lf, b.MinY(), end - ll - lf, b.MaxY())
                                   : QRectF(b.MinX(), start + lf, b.MaxX(), end - ll - lf);
        painter.setClipRect(clip, Qt::IntersectClip);
        // The tiles start behind the first cap and go on until one reaches the last cap. Over a
        // length of 100 from 0, with caps of 10 and a tile of 30, they start at 10, 40 and 70.
        for (float along = start + lf; end - ll > along; along += lt)
            USkinImages::DrawAt(context, tile, at(along));
        painter.restore();
    }
    // Placed back from the far end, so it stays at the edge whatever the tile's length.
    if (ll > 0)
        USkinImages::DrawAt(context, last, at(end - ll));
}

void V6Picture::Draw(const QRegion&, CGContext* context)
{
    if (context == nullptr)
        return;
    QPainter& painter = context->Painter();
    painter.save();
    // Multiplied into the opacity already set, so that a fade applied by the caller is kept.
    if (GetAlpha() != 1.0f)
        painter.setOpacity(painter.opacity() * GetAlpha());
    {
        // The shadow's offset is held y-up; on screen it falls downwards.
        std::unique_ptr<StDrawWithShadow> shadow;
        // Held until the end of this block, so the shadow is taken off before painter.restore()
        // runs. The hilite further down is still drawn under it.
        if (fDrawShadow)
            shadow = std::make_unique<StDrawWithShadow>(
                context, CGSize{kShadowSize.width, -kShadowSize.height}, kShadowBlur,
                TCGColor(TRGBColor(0.0f, 0.0f, 0.0f, kShadowAlpha)));
        const TRect bounds = Bounds();
        if (fPlainImage) {
            // The plain kind alone has an inactive look; without a disabled image the normal one
            // is drawn in both states.
            const TCGImage& image = fDisabledImage && !IsActive() ? fDisabledImage : fPlainImage;
            USkinImages::DrawAt(context, image, bounds.Origin());
        } else if (fScaledImage) {
            TRect target = bounds;
            if (fKeepAspectRatio) {
                const CGSize size = USkinImages::SizeOf(fScaledImage);
                SetRectAspectRatio(target, size.width, size.height);
            }
            // Needed only when fitting has left margins; otherwise the image covers the whole
            // bounds.
            if (fBlackBackground && !(target == bounds))
                context->Painter().fillRect(bounds.ToQRectF(), Qt::black);
            USkinImages::DrawIn(context, fScaledImage, target);
        } else if (fLeftImage || fHTileImage || fRightImage) {
            DrawHTile(context);
        } else if (fTopImage || fVTileImage || fBottomImage) {
            DrawVTile(context);
        }
        // The part compared here is the one HitTest reports, so the two must go on using the same
        // constant.
        if (GetDrawButtonHilite() && GetHilite() == kButtonPart)
            context->Painter().fillRect(GetImageRect().ToQRectF(), QColor(0, 0, 0, int(255 * kHiliteAlpha)));
    }
    painter.restore();
}

void V6Picture::SetSupportsDragAndDrop(bool supports)
{
    // DragIsAcceptable asks this flag first. It is what refuses drops after a later call with
    // false, as the behaviour bit and the interface set below are not taken back.
    fTakesDrops = supports;
    if (!supports) {
        AcceptFlavors({});
        GetView()->setAcceptDrops(false);
        return;
    }
    fAdditionalBehaviors |= kDragAndDropBehavior;
    ActivateInterface(kDragAndDrop);
    AcceptFlavors({flavors::kFiles, flavors::kMediaBrowserItems});
}

bool V6Picture::DragIsAcceptable(const DragRef& drag)
{
    if (!fTakesDrops || !TViewPlus::DragIsAcceptable(drag))
        return false;
    const std::unique_ptr<CDropData> drop = CreateDropData(drag);
    if (!drop)
        return false;
    // Exactly one file is accepted, since the view shows one picture.
    if (drop->kind == flavors::kFiles)
        return drop->files.size() == 1 && IsStillPictureFile(drop->files.front());
    if (drop->kind == flavors::kMediaBrowserItems) {
        const std::vector<MediaBrowserItem> items = UMediaBrowserItems::ItemsOf(*drop);
        if (items.size() != 1 || !UMediaBrowserItems::SourceHoldsFiles(items.front().sourceType))
            return false;
        std::vector<TFSSpec> files;
        // The order of the tests matters: the first file is looked at only after the lookup has
        // succeeded and returned something.
        return UMediaBrowserItems::GetSingleFileFromItem(items.front(), files) == noErr && !files.empty() &&
               IsStillPictureFile(files.front());
    }
    return false;
}
