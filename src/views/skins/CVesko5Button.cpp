/*
 * Starts a periodical check when the rollover begins and stops it when it ends; each tick runs
 * FixRollOver, which compares the pointer with the clickable shape.
 */
#include "views/skins/CVesko5Button.h"

#include <QCursor>
#include <QWidget>

namespace {

CVesko5Button::PointerSource& Pointer()
{
    static CVesko5Button::PointerSource source = [] { return QCursor::pos(); };
    return source;
}

}  // namespace

void CVesko5Button::CRollOverFixer::SpendTime(const EventRecord&)
{
    fButton.FixRollOver();
}

void CVesko5Button::SetPointerSource(PointerSource source)
{
    // An empty source brings back the real cursor position, so the stored function can always be
    // called.
    Pointer() = source ? std::move(source) : [] { return QCursor::pos(); };
}

CVesko5Button::CVesko5Button(QWidget* view) : V6Button(view) {}

CVesko5Button::~CVesko5Button()
{
    fFixer.StopIdling();
}

void CVesko5Button::RolloverChanged(bool inside)
{
    if (inside)
        fFixer.StartIdling(kCheckSeconds);
    else
        fFixer.StopIdling();
}

void CVesko5Button::FixRollOver()
{
    if (!MouseInside()) {
        fFixer.StopIdling();
        return;
    }
    QWidget* view = GetView();
    const bool shown = view->isVisible() && view->window()->isActiveWindow();
    // The source answers in screen coordinates, the region is in the view's own, hence the
    // mapping.
    if (!shown || !ClickRegion().contains(view->mapFromGlobal(Pointer()())))
        SetMouseInside(false);
}
