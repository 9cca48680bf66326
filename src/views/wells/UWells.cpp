/*
 * Holds the behaviour that wells share as free functions: moving focus, recognising the clear
 * keys, judging a drop and drawing the focus ring. The functions keep no state of their own; they
 * work on the view, event or drop passed in.
 */
#include "views/wells/UWells.h"

#include "views/images/UMediaBrowserItems.h"

#include <QKeyEvent>
#include <QPalette>

namespace wells {

namespace {

constexpr int16_t kFocusNextPart = -1;
constexpr int16_t kFocusPrevPart = -2;
constexpr int16_t kFocusNoPart = 0;
constexpr float kRingRoom = 4;
constexpr float kRingWidth = 2.5f;
constexpr char16_t kBackspace = 8;
constexpr char16_t kForwardDelete = 127;

}  // namespace

// A well has one stop for the focus. With own part 129, a next or previous request gives 129 when
// nothing is focused, and 0 when something is, so the focus moves on out of the well. A request
// for a definite part is answered unchanged.
int16_t FocusPartFor(int16_t current, int16_t requested, int16_t ownPart)
{
    const bool relative = requested == kFocusNextPart || requested == kFocusPrevPart;
    if (!relative)
        return requested;
    return current != kFocusNoPart ? kFocusNoPart : ownPart;
}

bool IsClearKey(TCarbonEvent& event)
{
    if (event.GetClass() != ev::kClassText || event.GetKind() != ev::kTextUnicodeForKeyEvent)
        return false;
    uint32_t key = 0;
    // The key code is tried first. If it is missing or another key, the text decides: exactly one
    // character, 8 or 127.
    if (event.GetParameter(ev::kParamDataTag, key) == noErr &&
        (key == Qt::Key_Backspace || key == Qt::Key_Delete))
        return true;
    EventParamValue value;
    if (event.GetParameter(ev::kParamText, ev::kTypeText, value) != noErr)
        return false;
    const auto* text = std::get_if<TCFString>(&value);
    return text != nullptr && text->Length() == 1 &&
           (text->Ref().front() == QChar(kBackspace) || text->Ref().front() == QChar(kForwardDelete));
}

void GiveUpFocusWhenInactive(TView& view)
{
    if (!view.IsActive() && view.GetView()->hasFocus())
        view.GetView()->clearFocus();
    // Redraws on activation as well as deactivation, since the ring depends on the active state.
    view.Invalidate();
}

QRegion StructureRegion(const TRect& bounds)
{
    TRect grown = bounds;
    // Leaves 4 points on each side for the ring: bounds of 100 by 50 become 108 by 58.
    grown.Outset(kRingRoom, kRingRoom);
    return QRegion(grown.ToQRectF().toRect());
}

bool IsOneDroppableItem(const CDropData& drop)
{
    if (drop.kind == flavors::kFiles)
        return drop.files.size() == 1;
    if (drop.kind == flavors::kMediaBrowserItems) {
        const std::vector<MediaBrowserItem> items = UMediaBrowserItems::ItemsOf(drop);
        // A single item is not enough; its source must also hold files, because the drop is later
        // resolved to one.
        return items.size() == 1 && UMediaBrowserItems::SourceHoldsFiles(items.front().sourceType);
    }
    return false;
}

void DrawFocusRing(CGContext* context, const QWidget* view, const QPainterPath& shape)
{
    if (context == nullptr)
        return;
    QPainter& painter = context->Painter();
    // Takes the highlight colour from the active group, whatever state the view is in. The view
    // must not be null, as only the context is checked.
    QColor colour = view->palette().color(QPalette::Active, QPalette::Highlight);
    colour.setAlphaF(0.85f);
    painter.save();
    painter.setPen(QPen(colour, kRingWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);
    painter.restore();
}

}  // namespace wells
