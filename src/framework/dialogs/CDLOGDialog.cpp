/*
 * Builds a dialog from a numbered resource and decides where it appears. The director creates the
 * dialog, which loads its resource and items, makes a hidden window with a panorama and fills it.
 * The director then hands the dialog to SetWindow and, unless it is a sheet, moves it by the
 * resource's position method.
 */
#include "framework/dialogs/CDLOGDialog.h"

#include "framework/app/CDesktop.h"
#include "framework/app/Globals.h"
#include "framework/controls/UFWKAppearance.h"
#include "framework/dialogs/UAddDITLItems.h"
#include "framework/views/CPanorama.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace {

// Where a window of a size goes by a positioning method (1 ... 9), relative to the front window.
QPoint PlaceByMethod(int16_t method, QSize size, const QWidget* front)
{
    // The method's remainder by three picks the area: 1, 4 and 7 use the main screen, 2, 5 and 8
    // the front window's frame, 3, 6 and 9 that window's screen. Without a front window the main
    // screen serves for all.
    const bool onParent = method == 2 || method == 5 || method == 8;
    const bool onParentScreen = method == 3 || method == 6 || method == 9;
    QScreen* screen = QGuiApplication::primaryScreen();
    if (onParentScreen && front != nullptr && front->screen() != nullptr)
        screen = front->screen();
    QRect area = screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    if (onParent && front != nullptr)
        area = front->frameGeometry();
    // Methods 1 to 3 centre, 4 to 6 cascade, 7 to 9 take the alert position.
    const int style = (method - 1) / 3 == 0 ? 0 : ((method - 1) / 3 == 1 ? 1 : 2);
    const int left = area.left() + (area.width() - size.width()) / 2;
    if (style == 0)
        return QPoint(left, area.top() + (area.height() - size.height()) / 2);
    if (style == 2)  // a third of the free height above, two thirds below
        return QPoint(left, area.top() + (area.height() - size.height()) / 3);
    // The cascade starts from the front window's corner whatever area was picked; the area matters
    // only when there is no front window.
    const QPoint base = front != nullptr ? front->frameGeometry().topLeft() : area.topLeft();
    return base + QPoint(20, 20);
}

}  // namespace

CDLOGDialog::CDLOGDialog() = default;

CDLOGDialog::~CDLOGDialog() = default;

void CDLOGDialog::IDLOGDialog(int16_t dlogID, CDesktop*, CDirector* director, bool asSheet)
{
    IDLOGDialogX(dlogID, director, asSheet);
}

void CDLOGDialog::IDLOGDialogX(int16_t dlogID, CDirector* director, bool asSheet)
{
    const DialogResource resource = LoadDialogResource(dlogID);
    // Both resources are read before the window is made, so a failed load throws with nothing half
    // built.
    const std::vector<DialogItem> items = LoadDialogItems(resource.itemsID);
    const int16_t procID = asSheet ? kSheetProc : resource.procID;
    // Taken from the resource's own procID and not the sheet's, so a document dialog shown as a
    // sheet keeps its scroll bars and size box.
    const bool document = resource.procID == kDocumentProc || resource.procID == kZoomDocProc;
    INewDialog(&resource.bounds, false, procID, resource.goAway, gDesktop, director);
    MakePanorama(document, document, document);
    SetupDialogAppearance(resource);
    SetTitle(resource.title);
    // Has to follow MakePanorama: until the panorama exists GetItemsView answers the dialog
    // itself, and the items would land there.
    UAddDITLItems::AddItems(items, 0, GetItemsView());
}

void CDLOGDialog::SetupDialogAppearance(const DialogResource& resource)
{
    if (UFWKAppearance::HasAppearance() && resource.theme)
        SetHasAppearanceBackground(true);
}

CDLOGDirector::CDLOGDirector(CDirectorOwner* owner) : CDialogDirector(owner) {}

CDLOGDirector::~CDLOGDirector() = default;

CDLOGDialog* CDLOGDirector::GetDLOGDialog() const
{
    return dynamic_cast<CDLOGDialog*>(fWindow);
}

void CDLOGDirector::IDLOGDirector(int16_t dlogID, CDirectorOwner* owner, bool asSheet)
{
    IDialogDirector(owner);
    auto dialog = std::make_unique<CDLOGDialog>();
    dialog->IDLOGDialog(dlogID, gDesktop, this, asSheet);
    // A sheet belongs to the window in front; without one the dialog stands on its own.
    CWindow* front = gDesktop != nullptr ? gDesktop->GetTopWindow() : nullptr;
    // The new dialog may itself be the top window by now, and it must not become its own parent.
    if (asSheet && front != nullptr && front != dialog.get())
        dialog->SetSheetWindowParent(front);
    SetWindow(dialog.release());
    if (fWindow->IsSheet())
        return;
    const int16_t method = PositionMethod(LoadDialogResource(dlogID).position);
    QWidget* widget = fWindow->GetMacWindow();
    // Without a method of its own the dialog is centred on the main screen.
    const QPoint at =
        PlaceByMethod(method == 0 ? int16_t(1) : method, widget->size(), QApplication::activeWindow());
    fWindow->Move(int16_t(at.x()), int16_t(at.y()));
}
