/*
 * Draws an image inside a panorama, either at its own size and scrollable or stretched to fit. New
 * images pass through SetMacPicture, which resets the bounds, checks for a separator line and
 * requests a redraw; UsePICT only adds loading from the resources. fScaled decides the rest: when
 * it is set the bounds follow the frame, otherwise they follow the image size. It has to be right
 * before an image is set, because the separator check reads it.
 */
#include "framework/views/CPicture.h"

#include "core/LException.h"
#include "framework/views/CWindow.h"
#include "platform/ByteStream.h"
#include "platform/Resources.h"
#include "platform/windowing/Graphics.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QWidget>

#include <string>

// The PNG wins when both forms exist: id 128 tries "pictures/128.png" first. The SVG is loaded
// without a check, so an id with neither form fails inside LoadPicture.
QImage LoadResourcePicture(int16_t id)
{
    // A picture resource is "pictures/<id>.png" or "pictures/<id>.svg".
    const std::string name = std::to_string(id);
    if (platform::GetCompiledFile("pictures/" + name + ".png"))
        return platform::LoadPicture(name + ".png");
    return platform::LoadPicture(name + ".svg");
}

CPicture::CPicture() = default;

CPicture::CPicture(CView* enclosure, CBureaucrat* supervisor, int16_t width, int16_t height, int16_t hEncl,
                   int16_t vEncl, SizingOption hSizing, SizingOption vSizing)
{
    IPicture(enclosure, supervisor, width, height, hEncl, vEncl, hSizing, vSizing);
}

void CPicture::IPicture(CView* enclosure, CBureaucrat* supervisor, int16_t width, int16_t height,
                        int16_t hEncl, int16_t vEncl, SizingOption hSizing, SizingOption vSizing)
{
    IPanorama(enclosure, supervisor, width, height, hEncl, vEncl, hSizing, vSizing);
}

void CPicture::IViewTemp(CView* enclosure, CBureaucrat* supervisor, const uint8_t* data, size_t length)
{
    // 38 bytes of panorama template plus a two-byte id and a two-byte scaled flag make 42. Testing
    // before the base call means that a short template throws before any of the view is set up.
    if (length < 42)
        throw LException(-50);
    CPanorama::IViewTemp(enclosure, supervisor, data, length);
    platform::BigEndianReader reader(std::span<const uint8_t>(data, length));
    reader.Skip(38);
    const int16_t id = reader.S16();
    // Must be read before UsePICT runs, since SetMacPicture ends in AdjustForDividerLine, which
    // tests fScaled.
    fScaled = reader.U16() != 0;
    fAutoRefresh = fScaled;
    if (id != 0)
        UsePICT(id);
}

void CPicture::SetMacPicture(const QImage& picture)
{
    fPicture = picture;
    LongRect bounds;
    if (!picture.isNull())
        bounds = LongRect{0, 0, picture.height(), picture.width()};
    fIsResource = false;
    SetBounds(&bounds);
    AdjustForDividerLine();
    Refresh();
}

void CPicture::UsePICT(int16_t id)
{
    // The load happens before SetMacPicture is entered, so if it throws, the old picture and
    // bounds stay. The flag is set afterwards because SetMacPicture clears it.
    SetMacPicture(LoadResourcePicture(id));
    fIsResource = true;
}

void CPicture::SetScaled(bool scaled)
{
    fScaled = scaled;
    // Bounds equal to the frame, with the position at its top-left corner, leave a scaled picture
    // nothing to scroll. Going back to unscaled restores the bounds from the image and puts the
    // current position through SetPosition again.
    if (scaled) {
        fPosition = LongPt{fFrame.top, fFrame.left};
        fBounds = fFrame;
    } else {
        fBounds = fPicture.isNull() ? LongRect{} : LongRect{0, 0, fPicture.height(), fPicture.width()};
        SetPosition(&fPosition);
    }
    fAutoRefresh = scaled;
    AdjustForDividerLine();
}

void CPicture::FrameToBounds()
{
    // The bounds' numbers are taken over as they are, without the scales. Width and height are
    // 16-bit, so neither side of the bounds may exceed 32767. SyncWidget comes last because it
    // needs the finished frame.
    fFrame = fBounds;
    fWidth = static_cast<int16_t>(fBounds.right - fBounds.left);
    fHeight = static_cast<int16_t>(fBounds.bottom - fBounds.top);
    SyncWidget();
}

void CPicture::AdjustForDividerLine()
{
    // The flag is decided from the size before ChangeSize alters it. An unscaled picture one pixel
    // wide or high is still drawn as an image.
    fDivider = (fWidth == 1 || fHeight == 1) && fScaled;
    if (fDivider) {
        Rect grow{0, 0, 3, 0};
        ChangeSize(&grow, true);
    }
}

void CPicture::SetPictureBounds(const Rect* bounds, bool redraw)
{
    // These bounds only replace the target rectangle of an unscaled draw; the scrolling bounds
    // keep their values. With redraw set, the window is updated at once.
    fHasPictureBounds = bounds != nullptr;
    fPictureBounds = bounds != nullptr ? *bounds : Rect{};
    if (redraw) {
        Refresh();
        if (CWindow* window = GetWindow())
            window->Update();
    }
}

void CPicture::Draw(Rect*)
{
    QPainter* painter = CurrentPainter();
    if (painter == nullptr)
        return;
    const QRect aperture(fAperture.left, fAperture.top, fAperture.right - fAperture.left,
                         fAperture.bottom - fAperture.top);
    if (fPicture.isNull()) {
        EraseBackgroundLongRect(&fAperture);
        return;
    }
    if (!fScaled) {
        QRect target;
        // Without picture bounds the target is the panorama's bounds converted to pixels: 100
        // units across at a horizontal scale of 2 fill 200 pixels.
        if (fHasPictureBounds)
            target =
                QRect(fPictureBounds.left, fPictureBounds.top, fPictureBounds.right - fPictureBounds.left,
                      fPictureBounds.bottom - fPictureBounds.top);
        else
            target =
                QRect(fBounds.left * fHScale, fBounds.top * fVScale, (fBounds.right - fBounds.left) * fHScale,
                      (fBounds.bottom - fBounds.top) * fVScale);
        painter->drawImage(target, fPicture);
        return;
    }
    if (fDivider) {
        // A separator line in the platform's style.
        const QRect line(fFrame.left, fFrame.top, fFrame.right - fFrame.left, fFrame.bottom - fFrame.top);
        const QColor dark =
            GetWidget() != nullptr ? GetWidget()->palette().color(QPalette::Mid) : QColor(0x80, 0x80, 0x80);
        const QColor light =
            GetWidget() != nullptr ? GetWidget()->palette().color(QPalette::Light) : QColor(Qt::white);
        // A vertical line has a single column and gets only the dark colour. A horizontal one puts
        // a light row directly under the dark row, which gives an engraved look.
        if (fWidth == 1) {
            painter->fillRect(QRect(line.left(), line.top(), 1, line.height()), dark);
        } else {
            painter->fillRect(QRect(line.left(), line.top(), line.width(), 1), dark);
            painter->fillRect(QRect(line.left(), line.top() + 1, line.width(), 1), light);
        }
        return;
    }
    painter->drawImage(aperture, fPicture);
}

void CPicture::Activate()
{
    Refresh();
    CPanorama::Activate();
}

void CPicture::Deactivate()
{
    Refresh();
    CPanorama::Deactivate();
}

void CPicture::ResizeFrame(Rect* delta)
{
    CPanorama::ResizeFrame(delta);
    // Keeps the bounds equal to the frame, as SetScaled set them up; the base call goes first so
    // that fFrame is already the new one.
    if (fScaled)
        SetBounds(&fFrame);
}
