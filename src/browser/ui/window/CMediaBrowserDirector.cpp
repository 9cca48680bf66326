#include "browser/ui/window/CMediaBrowserDirector.h"

#include "browser/ui/drags/UMediaBrowser.h"
#include "browser/ui/window/IMediaBrowserHost.h"
#include "browser/ui/window/TMediaBrowserView.h"
#include "core/LException.h"
#include "core/prefs/CPreferences.h"
#include "framework/views/CWindow.h"

#include <QApplication>
#include <QEvent>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace {

// The window has no main view: the nib is not the browser's.
constexpr int32_t kErrMainViewMissing = platform::FourCharCode("Plin");

CMediaBrowserDirector* sDirector = nullptr;

}  // namespace

// Hears the main window being minimised and brought back, wherever it is.
class CMediaBrowserDirector::WindowWatcher : public QObject {
public:
    explicit WindowWatcher(CMediaBrowserDirector* director) : fDirector(director)
    {
        qApp->installEventFilter(this);
    }
    ~WindowWatcher() override { qApp->removeEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The window system may bring the window back on its own (a late activation after the main
        // window went): it stays hidden while the rules say so.
        if (event->type() == QEvent::Show && watched == fDirector->GetWidget() && !fDirector->MayShow()) {
            QMetaObject::invokeMethod(
                this, [this] { fDirector->HideMediaBrowser(false); }, Qt::QueuedConnection);
            return false;
        }
        // Where the user puts the window is kept as it is put, not only when it hides: a program that
        // quits with the browser open finds it there again.
        if ((event->type() == QEvent::Move || event->type() == QEvent::Resize) &&
            watched == fDirector->GetWidget() && fDirector->IsMediaBrowserVisible()) {
            fDirector->SaveGeometry();
            return false;
        }
        if (event->type() != QEvent::WindowStateChange)
            return false;
        IMediaBrowserHost* host = IMediaBrowserHost::GetHost();
        QWidget* main = host != nullptr ? host->GetMainWindow() : nullptr;
        if (main != nullptr && watched == main)
            // The state is the new one only once the change has been handled.
            QMetaObject::invokeMethod(
                this, [this] { fDirector->ProcessCollapseExpandEventNonVirtual(); }, Qt::QueuedConnection);
        return false;
    }

private:
    CMediaBrowserDirector* fDirector = nullptr;
};

CMediaBrowserDirector::CMediaBrowserDirector(CDirectorOwner* owner) : CNibDialogDirector(owner)
{
    // The drop targets below the browser ask it for the items of its drags. There is nothing to warm
    // up for the previews: they draw with the widgets' own painter.
    UMediaBrowserDragData::InstallItemsProvider();
    fWatcher = std::make_unique<WindowWatcher>(this);
    sDirector = this;
}

CMediaBrowserDirector::~CMediaBrowserDirector()
{
    if (sDirector == this)
        sDirector = nullptr;
}

CMediaBrowserDirector* CMediaBrowserDirector::GetDirector()
{
    return sDirector;
}

bool CMediaBrowserDirector::GetVisiblePreference()
{
    // A new user sees the browser beside the main window until closing it.
    bool visible = true;
    CPreferences::RestoreNamedBoolean(visible, TCFString(kVisiblePref));
    return visible;
}

void CMediaBrowserDirector::SetVisiblePreference(bool visible)
{
    CPreferences::SaveNamedBoolean(visible, TCFString(kVisiblePref));
}

QWidget* CMediaBrowserDirector::GetWidget() const
{
    CNibDialog* dialog = GetNibDialog();
    return dialog != nullptr ? dialog->GetMacWindow() : nullptr;
}

CNibDialog* CMediaBrowserDirector::IMediaBrowserDirector(CDirectorOwner* owner)
{
    TViewRegistrar<TMediaBrowserView>::RegisterClass();
    CNibDialog* dialog = INibDialogDirector(TCFString(kNib), TCFString(kWindow), owner);
    dialog->SetHideOnClose(true);
    QWidget* window = dialog->GetMacWindow();
    window->setMinimumSize(kMinWidth, kMinHeight);
    window->setMaximumSize(kMaxSide, kMaxSide);

    fMainView =
        GetTViewFromControl<TMediaBrowserView>(dialog->FindHIView(TMediaBrowserView::kViewID, false), false);
    if (fMainView == nullptr)
        LException::Throw(kErrMainViewMissing);
    fMainView->FinishCreate();
    int32_t type = TMediaBrowserView::kDefaultContentType;
    // What the user chose last shows again, the movie folders as much as any other kind.
    CPreferences::RestoreNamedSInt32(type, TCFString(TMediaBrowserView::kContentTypePref));
    fMainView->SetContentType(type);
    RestoreGeometry();
    return dialog;
}

void CMediaBrowserDirector::RestoreGeometry()
{
    QWidget* window = GetWidget();
    if (window == nullptr)
        return;
    Point size{};
    if (CPreferences::RestoreNamedPoint(size, TCFString(kSizePref)) && size.h >= kMinWidth &&
        size.v >= kMinHeight)
        window->resize(size.h, size.v);
    Point position{};
    if (CPreferences::RestoreNamedPoint(position, TCFString(kPositionPref))) {
        const QRect wanted(QPoint(position.h, position.v), window->size());
        // Only a place that is still on a screen.
        for (QScreen* screen : QGuiApplication::screens())
            if (screen->availableGeometry().intersects(wanted)) {
                window->move(wanted.topLeft());
                fPlacedByUser = true;
                return;
            }
    }
    IMediaBrowserHost* host = IMediaBrowserHost::GetHost();
    if (QWidget* main = host != nullptr ? host->GetMainWindow() : nullptr) {
        // Not shown yet, the browser has no frame: it will have one like the main window's.
        const QSize frame = main->frameGeometry().size() - main->size();
        const QScreen* screen = main->screen();
        const QRect place =
            PlaceBeside(main->frameGeometry(), window->size() + frame, kMinWidth + frame.width(),
                        screen != nullptr ? screen->availableGeometry() : main->frameGeometry());
        window->resize(place.width() - frame.width(), std::max(kMinHeight, place.height() - frame.height()));
        window->move(place.topLeft());
    }
}

bool CMediaBrowserDirector::StandsClearOfMainWindow() const
{
    IMediaBrowserHost* host = IMediaBrowserHost::GetHost();
    QWidget* main = host != nullptr ? host->GetMainWindow() : nullptr;
    QWidget* window = GetWidget();
    if (fPlacedByUser || main == nullptr || window == nullptr)
        return true;
    const QSize frame = main->frameGeometry().size() - main->size();
    return !QRect(window->pos(), window->size() + frame).intersects(main->frameGeometry());
}

QRect CMediaBrowserDirector::PlaceBeside(const QRect& main, const QSize& size, int narrowest,
                                         const QRect& room)
{
    // Beside the main window, on its right; on its left when the screen has no room there; on the wider
    // side, narrowed, when neither has room for its width but one has for its narrowest; over the main
    // window's right part, inside the screen, when neither has room even so. The gap to the screen's
    // edge leaves room for a frame the window manager has not told of yet.
    constexpr int kGap = 8;
    const int right = room.right() + 1 - kGap - (main.right() + 1 + kGap);
    const int leftRoom = main.left() - kGap - (room.left() + kGap);
    int width = size.width();
    int left = main.right() + 1 + kGap;
    if (right < width) {
        if (leftRoom >= width)
            left = main.left() - kGap - width;
        else if (std::max(right, leftRoom) >= narrowest) {
            width = std::max(right, leftRoom);
            left = right >= leftRoom ? left : room.left() + kGap;
        } else
            left = room.right() + 1 - kGap - width;
    }
    left = std::max(left, room.left());
    const int height = std::min(size.height(), room.height() - 2 * kGap);
    const int top = std::max(room.top(), std::min(main.top(), room.bottom() + 1 - kGap - height));
    return QRect(left, top, width, height);
}

void CMediaBrowserDirector::SaveGeometry()
{
    QWidget* window = GetWidget();
    if (window == nullptr)
        return;
    CPreferences::SaveNamedPoint(Point{int16_t(window->y()), int16_t(window->x())}, TCFString(kPositionPref));
    CPreferences::SaveNamedPoint(Point{int16_t(window->height()), int16_t(window->width())},
                                 TCFString(kSizePref));
}

bool CMediaBrowserDirector::IsMediaBrowserVisible()
{
    QWidget* window = GetWidget();
    return window != nullptr && window->isVisible();
}

bool CMediaBrowserDirector::MayShow()
{
    IMediaBrowserHost* host = IMediaBrowserHost::GetHost();
    if (host == nullptr || host->IsInBackground() || !host->HasMainDocument() || host->MainIsWriting())
        return false;
    if (host->GetMainWindow() == nullptr || host->IsMainWindowCollapsed())
        return false;
    return GetVisiblePreference() && sHideLevel <= 0;
}

void CMediaBrowserDirector::ShowMediaBrowser(bool fade)
{
    CNibDialog* dialog = GetNibDialog();
    if (dialog == nullptr || IsMediaBrowserVisible() || !MayShow())
        return;
    if (fade)
        dialog->FadeIn();
    else
        dialog->Show();
}

void CMediaBrowserDirector::HideMediaBrowser(bool fade)
{
    CNibDialog* dialog = GetNibDialog();
    if (dialog == nullptr)
        return;
    if (IsMediaBrowserVisible())
        SaveGeometry();
    if (fade)
        dialog->FadeOut();
    else
        dialog->Hide();
}

void CMediaBrowserDirector::DiskTypeHasChanged()
{
    if (fMainView != nullptr)
        fMainView->DiskTypeHasChanged();
}

void CMediaBrowserDirector::IncrementHide()
{
    IncrementHideStatic();
    HideMediaBrowser(true);
}

void CMediaBrowserDirector::DecrementHide()
{
    DecrementHideStatic();
    if (sHideLevel <= 0)
        ShowMediaBrowser(true);
}

void CMediaBrowserDirector::IncrementHideStatic()
{
    ++sHideLevel;
}

void CMediaBrowserDirector::DecrementHideStatic()
{
    if (--sHideLevel < 0)
        sHideLevel = 0;
}

int32_t CMediaBrowserDirector::GetHideLevel()
{
    return sHideLevel;
}

void CMediaBrowserDirector::Suspend()
{
    CNibDialogDirector::Suspend();
    if (IsMediaBrowserVisible())
        HideMediaBrowser(false);
}

void CMediaBrowserDirector::Resume()
{
    CNibDialogDirector::Resume();
    if (GetVisiblePreference() && !IsMediaBrowserVisible())
        ShowMediaBrowser(false);
}

void CMediaBrowserDirector::ProcessCollapseExpandEventNonVirtual()
{
    IMediaBrowserHost* host = IMediaBrowserHost::GetHost();
    if (host != nullptr && host->GetMainWindow() != nullptr && !host->IsMainWindowCollapsed()) {
        if (GetVisiblePreference() && !IsMediaBrowserVisible())
            ShowMediaBrowser(true);
    } else if (IsMediaBrowserVisible()) {
        HideMediaBrowser(true);
    }
}
