#include "mainwindow/UControlState.h"

#include "framework/controls/CControl.h"
#include "framework/views/CWindow.h"

#include <QTimer>
#include <QWidget>

void SetControlEnabled(CControl* control, bool enable)
{
    if (control == nullptr)
        return;
    CWindow* window = control->GetWindow();
    if (window != nullptr && window->IsActive()) {
        if (enable)
            control->Activate();
        else
            control->Deactivate();
        return;
    }
    // Takes effect at the window's next activation; the control shows it now.
    control->PokeActive(enable);
    control->HiliteControl(enable ? kControlNoPart : kControlInactivePart);
}

bool IsControlEnabled(const CControl* control)
{
    return control != nullptr && control->PeekActive() && control->GetHilite() != kControlInactivePart;
}

void FocusOnceShown(QWidget* widget)
{
    if (widget == nullptr)
        return;
    // A control drawn with a label beside it takes the keyboard in its first focusable part.
    QWidget* target = widget;
    if (target->focusPolicy() == Qt::NoFocus) {
        for (QWidget* child : widget->findChildren<QWidget*>()) {
            if (child->focusPolicy() != Qt::NoFocus) {
                target = child;
                break;
            }
        }
    }
    QTimer::singleShot(0, target, [target] { target->setFocus(Qt::OtherFocusReason); });
}
