/*
 * Draws an icon and turns a press on it into a command for the supervisor. Both initialisers end
 * in IIconPaneX, which loads the picture and fails when there is none. DoClick notes where the
 * press fell and runs Track, a nested event loop that hilites the icon while the pointer is over
 * it. DoMouseUp, delivered from inside that loop, ends it by clearing fTracking. The command goes
 * out after the hilite is gone.
 */
#include "framework/controls/CIconPane.h"

#include "framework/views/PaneTracking.h"

#include "core/Failure.h"
#include "platform/ByteStream.h"
#include "platform/Resources.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QSvgRenderer>
#include <QWidget>

namespace {

// The icon picture of the resources at 32 x 32 (twice that on a dense screen); null when missing.
QImage LoadIconPicture(int16_t id)
{
    const int pixels = CIconPane::kIconSize * 2;
    const std::string base = "icons/" + std::to_string(id);
    if (const auto svg = platform::GetCompiledFile(base + ".svg")) {
        QSvgRenderer renderer(QByteArray(reinterpret_cast<const char*>(svg->data()), qsizetype(svg->size())));
        // A broken SVG ends the search here; the PNG is tried when there is no SVG at all.
        if (!renderer.isValid())
            return {};
        QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        renderer.render(&painter);
        return image;
    }
    if (const auto png = platform::GetCompiledFile(base + ".png")) {
        QImage image;
        if (image.loadFromData(png->data(), int(png->size()), "PNG"))
            return image;
    }
    return {};
}

}  // namespace

CIconPane::CIconPane() = default;

CIconPane::~CIconPane() = default;

void CIconPane::IIconPane(CView* enclosure, CBureaucrat* supervisor, int16_t hEncl, int16_t vEncl,
                          SizingOption hSizing, SizingOption vSizing, int16_t iconID, bool useColor)
{
    IPane(enclosure, supervisor, kIconSize, kIconSize, hEncl, vEncl, hSizing, vSizing);
    fIconID = iconID;
    IIconPaneX(useColor);
}

void CIconPane::IViewTemp(CView* enclosure, CBureaucrat* supervisor, const uint8_t* data, size_t length)
{
    CPane::IViewTemp(enclosure, supervisor, data, length);
    platform::BigEndianReader reader(std::span<const uint8_t>(data, length));
    reader.Skip(22);
    // The fields read below take 2 + 1 + 1 + 4 = 8 bytes; the check comes first so that a short
    // template fails before a field is read.
    if (reader.Remaining() < 8)
        throw LException(-50);
    fIconID = reader.S16();
    const bool useColor = reader.U8() != 0;
    reader.Skip(1);
    fClickCmd = reader.S32();
    IIconPaneX(useColor);
}

void CIconPane::IIconPaneX(bool)
{
    // One picture serves both: the resources hold colour pictures only.
    fIcon = LoadIconPicture(fIconID);
    if (fIcon.isNull())
        FailNILRes(nullptr);
    SetWantsClicks(true);
}

void CIconPane::SetIconRef(const QIcon& icon)
{
    fIconRef = icon;
    Refresh();
}

void CIconPane::SetHilite(bool hilite)
{
    if (hilite == fHilited)
        return;
    fHilited = hilite;
    Refresh();
    // Track holds the thread in its own loop, so the change is painted at once instead of waiting
    // for a later paint event.
    if (QWidget* widget = GetWidget())
        widget->repaint();
}

void CIconPane::DrawIcon(bool hilite)
{
    QPainter* painter = CurrentPainter();
    if (painter == nullptr)
        return;
    const QRect box(fFrame.left, fFrame.top, kIconSize, kIconSize);
    QImage image = fIconRef.isNull() ? fIcon : fIconRef.pixmap(kIconSize * 2).toImage();
    if (image.isNull())
        return;
    if (hilite) {
        // The selected look: the icon darkened where it is drawn, its transparency kept.
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QPainter shade(&image);
        // SourceAtop keeps the alpha of the icon, so the black tint does not fill the transparent
        // surroundings as a dark square.
        shade.setCompositionMode(QPainter::CompositionMode_SourceAtop);
        shade.fillRect(image.rect(), QColor(0, 0, 0, 110));
    }
    painter->drawImage(box, image);
}

void CIconPane::Draw(Rect*)
{
    DrawIcon(fHilited);
}

bool CIconPane::Track()
{
    QWidget* widget = GetWidget();
    if (widget == nullptr)
        return false;
    // A call to Track outside DoClick has no press point, so the present cursor position stands in
    // for it.
    const QPoint pressed = fPressedAt ? widget->mapToGlobal(*fPressedAt) : QCursor::pos();
    const PointerWatch watch(pressed);
    auto over = [&widget, &watch] { return widget->rect().contains(widget->mapFromGlobal(watch.Global())); };
    SetHilite(true);
    fTracking = true;
    // Follow the pointer until the button comes up.
    while (fTracking && !watch.Released() && (QGuiApplication::mouseButtons() & Qt::LeftButton)) {
        // Events have to run here, or DoMouseUp could not arrive and the hilite would not be
        // repainted. The loop ends at the first of three signs: fTracking cleared, the watch
        // reporting a release, or Qt no longer reporting the left button as down.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        SetHilite(over());
    }
    fTracking = false;
    // The answer is taken after the loop, so dragging off the icon before letting go cancels the
    // click, and dragging back on restores it.
    const bool inside = over();
    SetHilite(false);
    return inside;
}

void CIconPane::DoMouseUp(EventRecord* event)
{
    fTracking = false;
    CPane::DoMouseUp(event);
}

void CIconPane::DoClick(Point hitPt, int16_t, int32_t)
{
    // The hit point is in the coordinates of fFrame, while Track maps from the widget, whose
    // origin is the frame's top left: a hit at h 110 in a frame with left 100 becomes x 10.
    fPressedAt = QPoint(hitPt.h - fFrame.left, hitPt.v - fFrame.top);
    const bool released = Track();
    fPressedAt.reset();
    if (released && GetSupervisor() != nullptr)
        GetSupervisor()->DoCommand(fClickCmd);
}
