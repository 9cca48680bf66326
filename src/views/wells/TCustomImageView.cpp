/*
 * Keeps a default and a custom image and shows the custom one whenever it is set. Picking,
 * pasting, and dropping end in SetCustomImage, which stores the image with its file and calls
 * ImageChanged; that updates the displayed picture and then tells the client. Copy and cut work on
 * the custom image only, and Draw adds the empty tray, the drag highlight or the focus ring.
 */
#include "views/wells/TCustomImageView.h"

#include "core/graphics/UQTUtilsPictures.h"
#include "platform/windowing/Clipboard.h"
#include "views/images/UCGImage.h"
#include "views/images/UMediaBrowserItems.h"
#include "views/images/UQTUtilsPicker.h"
#include "views/skins/UAlertSound.h"
#include "views/wells/UWells.h"

#include <QPainterPath>
#include <QPalette>

namespace {

constexpr int16_t kBeepLength = 7;
constexpr uint32_t kPictureFlavor = uint32_t(platform::FourCharCode("PICT"));
constexpr float kWellRadius = 4;

// The picture on the clipboard: our own flavour, or the image another program put there.
PicHandle ClipboardPicture()
{
    // Our own flavour is preferred because it is the picture as DoCopy wrote it. If it is absent
    // or empty, the general image is converted instead, and with neither the result is an empty
    // picture.
    if (const auto own = platform::GetClipboardFlavor(kPictureFlavor); own && !own->empty())
        return PicHandle(reinterpret_cast<const char*>(own->data()), qsizetype(own->size()));
    if (const auto image = platform::GetClipboardImage(); image && !image->isNull())
        return UQTUtilsPictures::GWorldToPicture(*image, nullptr);
    return PicHandle();
}

}  // namespace

TCustomImageView::TCustomImageView(QWidget* view, bool dragAndDrop) : TWellView(view, dragAndDrop)
{
    SetDrawButtonHilite(false);
    SetAdditionalBehaviors(wells::kWellBehaviors);
}

void TCustomImageView::InitializeSelf(TCarbonEvent& event)
{
    V6Picture::InitializeSelf(event);
    ActivateInterface(kKeyboardFocus);
    SetSupportsDragAndDrop(true);
}

void TCustomImageView::SetDefaultImage(const TCGImage& image)
{
    fDefaultImage = image;
    ImageChanged();
}

void TCustomImageView::SetCustomImage(const TCGImage& image, const TFSSpec& file)
{
    // File and image are both stored before ImageChanged, so a client that asks for either during
    // its callback gets the matching pair.
    fCustomImageSpec = file;
    fCustomImage = image;
    ImageChanged();
}

void TCustomImageView::SetCustomImageSpec(const TFSSpec& file)
{
    TCGImage image;
    if (file.Exists())
        image = UQTUtilsPictures::FileToCGImage(file, 0, false);
    // Reached also when no picture could be read: the file is remembered, the default image shows,
    // and the client is told.
    SetCustomImage(image, file);
}

void TCustomImageView::PickImage(const TCFString& prompt)
{
    TFSSpec file;
    // An empty result from the picker leaves the present image and file as they are.
    if (const TCGImage image = UQTUtilsPicker::PickImage(prompt, &file))
        SetCustomImage(image, file);
}

void TCustomImageView::ImageChanged()
{
    // The displayed picture is replaced before the client is called. SetDefaultImage comes through
    // here as well, so the client also hears of a new default while the custom image is unchanged.
    SetImage(fCustomImage ? fCustomImage : fDefaultImage, true, true, false);
    if (fClient != nullptr)
        fClient->CustomImageChanged(this);
}

void TCustomImageView::DoClear()
{
    fCustomImage = TCGImage();
    ImageChanged();
}

bool TCustomImageView::HasFocus() const
{
    // Focus on either the button part or the indicator part counts as focus of the well.
    return fFocusPart == kButtonPart || fFocusPart == kIndicatorPart;
}

bool TCustomImageView::CanCutCopyOrClear() const
{
    return HasFocus() && HasCustomImage();
}

bool TCustomImageView::CanPaste() const
{
    // Tests only that something is there to paste; DoPaste still has to deal with a picture that
    // is empty or cannot be converted.
    return HasFocus() && (platform::ClipboardHasFlavor(kPictureFlavor) || platform::GetClipboardImage());
}

bool TCustomImageView::DoCopy()
{
    // Needs focus and a custom image; a default image on display is not copied. In that case, or
    // when the conversion gives an empty picture, the clipboard is left alone, and the beep and
    // the false answer follow.
    if (CanCutCopyOrClear()) {
        const std::unique_ptr<QImage> world = UQTUtilsPictures::CGImageToGWorld(fCustomImage, nullptr);
        const PicHandle picture = UQTUtilsPictures::GWorldToPicture(*world, nullptr);
        if (!picture.isEmpty()) {
            platform::ClipboardFlavor own;
            own.type = kPictureFlavor;
            own.data.assign(picture.begin(), picture.end());
            // Other programs read the image; we read our own picture back unchanged.
            platform::SetClipboard(QString(), {own}, *world);
            return true;
        }
    }
    SysBeep(kBeepLength);
    return false;
}

bool TCustomImageView::DoCut()
{
    // The image is cleared only once it is on the clipboard, since a failed copy would otherwise
    // lose it.
    if (!DoCopy())
        return false;
    DoClear();
    return true;
}

void TCustomImageView::DoPaste()
{
    if (!CanPaste())
        return;
    const PicHandle picture = ClipboardPicture();
    if (picture.isEmpty())
        return;
    // A pasted image has no file, so an empty one replaces the file of the image before it. If the
    // conversion fails, both stay.
    if (const TCGImage image = UQTUtilsPictures::PicToCGImage(picture, true))
        SetCustomImage(image, TFSSpec());
}

void TCustomImageView::DropData(const std::shared_ptr<CDropData>& data)
{
    // Only the first file is used. An empty file list, an unknown kind and null data end in the
    // beep.
    if (data && data->kind == flavors::kFiles && !data->files.empty())
        SetCustomImageSpec(data->files.front());
    else if (data && data->kind == flavors::kMediaBrowserItems)
        DropFromMediaBrowser(*data);
    else
        SysBeep(kBeepLength);
}

void TCustomImageView::DropFromMediaBrowser(const CDropData& drop)
{
    const std::vector<MediaBrowserItem> items = UMediaBrowserItems::ItemsOf(drop);
    if (items.empty())
        return;
    std::vector<TFSSpec> files;
    {
        // The import object lives just for this block: it exists while files are asked for and is
        // gone before the picture is read. Items from sources that hold no files are passed over,
        // and the first file obtained wins.
        const StMediaBrowserImport import(drop);
        for (const MediaBrowserItem& item : items)
            if (UMediaBrowserItems::SourceHoldsFiles(item.sourceType))
                UMediaBrowserItems::GetSingleFileFromItem(item, files);
    }
    if (!files.empty())
        SetCustomImageSpec(files.front());
}

void TCustomImageView::Draw(const QRegion& region, CGContext* context)
{
    if (context == nullptr)
        return;
    if (GetImage()) {
        V6Picture::Draw(region, context);
    } else {
        // The empty well: a sunken tray in the palette's colours.
        const QPalette palette = GetView()->palette();
        TRect tray = Bounds();
        // Keeps the one-point outline inside the bounds: for a width of 100 the edge runs from 1.5
        // to 98.5, and half the pen on either side reaches 1 and 99.
        tray.Inset(1.5f, 1.5f);
        QPainter& painter = context->Painter();
        painter.save();
        painter.setPen(QPen(palette.color(QPalette::Mid), 1));
        painter.setBrush(palette.color(IsEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Base));
        painter.drawRoundedRect(tray.ToQRectF(), kWellRadius, kWellRadius);
        painter.restore();
    }
    if (HasDragHilite()) {
        DrawDragHiliteRect(context, GetImageRect());
        // Returning here keeps the focus ring from being drawn over the drag highlight.
        return;
    }
    if (HasFocus() && IsActive()) {
        TRect ring = GetImageRect();
        // The ring's pen is 2.5 wide and reaches 1.25 outward from its path, so an inset of 1.5
        // keeps it 0.25 inside the image rectangle.
        ring.Inset(1.5f, 1.5f);
        QPainterPath shape;
        shape.addRoundedRect(ring.ToQRectF(), kWellRadius, kWellRadius);
        wells::DrawFocusRing(context, GetView(), shape);
    }
}
