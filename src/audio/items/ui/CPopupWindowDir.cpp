/*
 * Gives a director a small frameless window that is made once, hidden, and then shown and hidden
 * as often as needed. Subclasses turn a click into global coordinates with LocalToGlobal, pass the
 * corner and size to ShowPopupWindow, and end with HidePopupWindow.
 */
#include "audio/items/ui/CPopupWindowDir.h"

#include "core/LException.h"
#include "framework/app/CDocument.h"
#include "framework/views/CWindow.h"

#include <QWidget>

namespace {

constexpr int16_t kPlainProc = 2;
constexpr int16_t kSmallestSide = 10;
constexpr int16_t kLargestSide = 32767;

}  // namespace

CPopupWindowDir::CPopupWindowDir(CDirectorOwner* owner) : CDirector(owner)
{
    const Rect bounds{0, 0, kInitialSize, kInitialSize};
    // A tool window of its own: no menu bar, and no owner window to follow.
    auto* window = new CWindow(&bounds, true, kPlainProc, true, false, this);
    window->SetHasAppearanceBackground(true);
    const Rect limits{kSmallestSide, kSmallestSide, kLargestSide, kLargestSide};
    window->SetSizeRect(&limits);
    // A popup sits exactly where it is put, over everything, and takes neither focus nor a frame.
    if (QWidget* widget = window->GetMacWindow()) {
        // Qt hides a visible widget when its flags change, so they are set here, before the window
        // is first shown.
        widget->setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
        widget->setAttribute(Qt::WA_ShowWithoutActivating);
    }
    SetWindow(window);
}

CPopupWindowDir::~CPopupWindowDir() = default;

void CPopupWindowDir::ShowPopupWindow(Point topLeft, int16_t width, int16_t height)
{
    QWidget* widget = fWindow != nullptr ? fWindow->GetMacWindow() : nullptr;
    if (!widget)
        return;
    // Size and place are set before Show, so the popup doesn't appear first at its old spot.
    fWindow->ChangeSize(width, height);
    fWindow->Move(topLeft.h, topLeft.v);
    fWindow->Show();
    widget->raise();
}

void CPopupWindowDir::HidePopupWindow()
{
    if (fWindow != nullptr)
        fWindow->Hide();
}

CDirectorOwner* CPopupWindowDir::CheckDocumentOwner() const
{
    // The cast gives null for a missing supervisor too, so that case throws as well.
    auto* document = dynamic_cast<CDocument*>(GetSupervisor());
    if (!document)
        LException::Throw(kErrNotADocument);
    return document;
}

Point CPopupWindowDir::LocalToGlobal(Point where, const QWidget* port)
{
    if (!port)
        return where;
    const QPoint global = port->mapToGlobal(QPoint(where.h, where.v));
    // Point takes the vertical coordinate first, hence y before x.
    return Point{int16_t(global.y()), int16_t(global.x())};
}
