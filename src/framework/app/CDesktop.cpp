/*
 * Keeps the framework's front-to-back order of windows, decides which one is active, and computes
 * where new windows go. Ordinary windows and floaters live in separate lists, frontmost first,
 * with fTopWindow and fTopFloat naming the leading visible one of each. Selecting, showing, hiding
 * and removing a window all update these and hand activation from the old top window to the new
 * one, while gInBackground holds activation back. Requests flow to the window system through
 * Raise, and its own activations come back through WindowActivated. The lists hold bare pointers,
 * so a window has to leave through RemoveWind before it is destroyed.
 */
#include "framework/app/CDesktop.h"

#include "core/Log.h"
#include "framework/app/CDirector.h"
#include "framework/app/Globals.h"
#include "framework/views/CWindow.h"

#include "core/Failure.h"
#include "platform/windowing/Windows.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <cstdlib>
#include <utility>

#include <algorithm>

namespace {

// The other windows keep their relative order: moving C in A, B, C gives C, A, B. A window that is
// not in the list is not added.
void MoveToFront(std::vector<CWindow*>& list, CWindow* window)
{
    auto found = std::find(list.begin(), list.end(), window);
    if (found != list.end())
        std::rotate(list.begin(), found, found + 1);
}

CWindow* FirstVisible(const std::vector<CWindow*>& list)
{
    for (CWindow* window : list)
        if (window->IsVisible())
            return window;
    return nullptr;
}

// Null and sheets answer false, so a sheet does not hold other windows behind it as a modal window
// does.
bool IsModalWindow(const CWindow* window)
{
    return window != nullptr && window->IsModal() && !window->IsSheet();
}

// The window and then its director: the director makes its gopher the chain's first target.
void ActivateWithDirector(CWindow* window)
{
    window->Activate();
    if (CDirector* director = window->GetDirector())
        director->ActivateWind(window);
}

void DeactivateWithDirector(CWindow* window)
{
    window->Deactivate();
    if (CDirector* director = window->GetDirector())
        director->DeactivateWind(window);
}

}  // namespace

CDesktop::CDesktop(CBureaucrat* supervisor) : CBureaucrat(supervisor) {}

CDesktop::~CDesktop()
{
    if (gDesktop == this)
        gDesktop = nullptr;
}

void CDesktop::AddWind(CWindow* window)
{
    // A new floater goes in front of the others, but an ordinary window starts at the back and
    // comes forward only when it is selected.
    if (window->IsFloating())
        fFloaters.insert(fFloaters.begin(), window);
    else
        fWindows.push_back(window);
}

void CDesktop::RemoveWind(CWindow* window)
{
    // Hiding comes first, while the window is still listed, so that HideWind can deactivate it and
    // activate its successor.
    if (window->IsVisible())
        HideWind(window);
    std::erase(fWindows, window);
    std::erase(fFloaters, window);
    // Reached when the top window was already invisible and HideWind was skipped. Only the pointer
    // moves on here; no window is activated.
    if (fTopWindow == window)
        fTopWindow = FirstVisible(fWindows);
    if (fTopFloat == window)
        CalcTopFloat();
}

void CDesktop::SelectWind(CWindow* window)
{
    if (window == nullptr)
        return;
    if (window->IsFloating()) {
        if (window == fTopFloat && window->GetMacWindow()->isVisible())
            return;
        // Floating windows stay over the ordinary ones and are always active.
        MoveToFront(fFloaters, window);
        window->ShowOrHide(true);
        Raise(window);
        fTopFloat = window;
        window->Activate();
        return;
    }
    if (window == fTopWindow) {
        // Already on top in the framework's order, so the window system is asked again only if its
        // active window is a different one and the application is in the foreground.
        if (!IsTopWindowValid() && !gInBackground)
            Raise(window);
        return;
    }
    bool modalVisible = false;
    CWindow* lastModal = GetLastModal(&modalVisible);
    const bool modal = IsModalWindow(window);
    if (lastModal != nullptr && !modal) {
        // Nothing comes in front of a modal window: the window goes right behind the last one.
        std::erase(fWindows, window);
        // The position is looked up after the erase, which may have shifted the elements. With
        // modal windows M1 and M2 in M1, M2, A, B, selecting B gives M1, M2, B, A.
        auto after = std::find(fWindows.begin(), fWindows.end(), lastModal);
        fWindows.insert(after == fWindows.end() ? fWindows.end() : after + 1, window);
    } else {
        // The parent moves first and the sheet after it, so the sheet ends up directly in front:
        // A, P, S becomes P, A, S and then S, P, A.
        if (window->IsSheet())
            MoveToFront(fWindows, window->GetSheetWindowParent());
        MoveToFront(fWindows, window);
        Raise(window);
    }
    if (!window->IsSheet() && !window->IsVisible())
        window->ShowOrHide(true);
    // Behind a visible modal window the new window is only reordered and shown; the top window and
    // the activation stay as they are. Modal windows that are all hidden do not hold it back here.
    if (modalVisible && !modal)
        return;
    CWindow* previous = fTopWindow;
    fTopWindow = window;
    // The old window is deactivated before the new one is activated, so their directors do not
    // both count as active. In the background neither happens, and the new window's director is
    // only poked.
    if (previous != nullptr && previous != window && !gInBackground)
        DeactivateWithDirector(previous);
    if (!gInBackground)
        ActivateWithDirector(window);
    else if (CDirector* director = window->GetDirector())
        director->PokeActive(true);
}

void CDesktop::ShowWind(CWindow* window)
{
    window->ShowOrHide(true);
    if (window->IsFloating()) {
        window->Activate();
        CalcTopFloat();
        return;
    }
    CWindow* previous = fTopWindow;
    // Showing does not reorder the list, so the window becomes the top one only if no visible
    // window stands before it. Showing B behind a visible A leaves A on top.
    fTopWindow = FirstVisible(fWindows);
    if (fTopWindow == window && previous != window) {
        if (previous != nullptr)
            DeactivateWithDirector(previous);
        if (!gInBackground)
            ActivateWithDirector(window);
    }
}

void CDesktop::HideWind(CWindow* window)
{
    window->ShowOrHide(false);
    if (window->IsFloating()) {
        if (window == fTopFloat)
            CalcTopFloat();
        return;
    }
    DeactivateWithDirector(window);
    if (window != fTopWindow)
        return;
    fTopWindow = nullptr;
    // The first other visible window takes over; the hidden one is skipped explicitly, whatever it
    // reports about its visibility. When none is left, fTopWindow stays null.
    for (CWindow* each : fWindows)
        if (each != window && each->IsVisible()) {
            fTopWindow = each;
            break;
        }
    if (fTopWindow == nullptr)
        return;
    if (!gInBackground)
        ActivateWithDirector(fTopWindow);
    else if (CDirector* director = fTopWindow->GetDirector())
        director->PokeActive(true);
}

void CDesktop::WindowActivated(CWindow* window)
{
    if (window == nullptr || window->IsFloating() || window == fTopWindow)
        return;
    // The window system has already brought it forward: the framework's order follows without asking
    // again, since an activation that answers an earlier request would otherwise start another.
    const bool wasFollowing = std::exchange(fFollowingWindowSystem, true);
    // The earlier flag value is put back on both paths, so a nested call does not end the outer
    // one's following, and a failure does not leave Raise switched off.
    try {
        SelectWind(window);
    } catch (...) {
        fFollowingWindowSystem = wasFollowing;
        throw;
    }
    fFollowingWindowSystem = wasFollowing;
}

void CDesktop::DispatchCursor(Point global)
{
    // The lookup of a top-level widget needs a QApplication; a plain core or GUI application, or
    // none at all, ends here.
    if (gInBackground || qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr)
        return;
    CWindow* window = CWindow::FromWidget(QApplication::topLevelAt(QPoint(global.h, global.v)));
    if (window == nullptr || !window->IsVisible())
        return;
    const bool decides = window->IsFloating() ? window == fTopFloat : window->PeekActive();
    if (!decides) {
        // The arrow, as the desktop's own cursor.
        window->SetViewCursor(Qt::ArrowCursor);
        return;
    }
    const QPoint local = window->GetWidget()->mapFromGlobal(QPoint(global.h, global.v));
    // Point takes the vertical coordinate first, hence y before x.
    window->DispatchCursor(Point{NarrowToShort(local.y()), NarrowToShort(local.x())});
}

bool CDesktop::HitSamePart(Point a, Point b) const
{
    constexpr int kSamePlace = 5;
    // Each axis is tested by itself: 4 pixels off both ways is still the same place, 5 pixels off
    // one way is not.
    return std::abs(a.h - b.h) < kSamePlace && std::abs(a.v - b.v) < kSamePlace;
}

void CDesktop::Raise(CWindow* window)
{
    QWidget* widget = window->GetMacWindow();
    // While WindowActivated runs, the window system has already done this, and asking again could
    // start a loop of activations.
    if (widget == nullptr || fFollowingWindowSystem)
        return;
    widget->raise();
    widget->activateWindow();
}

void CDesktop::UpdateWindows()
{
    // Walks a copy, since updating a window may add or remove windows and would invalidate
    // iterators into fWindows. DoForEachWindow and FirstSuccessWindow do the same for their
    // callbacks.
    for (CWindow* window : std::vector<CWindow*>(fWindows))
        window->Update();
}

void CDesktop::CalcTopFloat()
{
    fTopFloat = FirstVisible(fFloaters);
}

CWindow* CDesktop::NthWindow(int32_t index) const
{
    if (index < 1 || index > int32_t(fWindows.size()))
        return nullptr;
    return fWindows[size_t(index - 1)];
}

int32_t CDesktop::GetWindowIndex(CWindow* window) const
{
    // Floaters are not searched, so they answer 0 just like unknown windows.
    auto found = std::find(fWindows.begin(), fWindows.end(), window);
    return found == fWindows.end() ? 0 : int32_t(found - fWindows.begin() + 1);
}

int32_t CDesktop::GetNumWindows() const
{
    return int32_t(fWindows.size());
}

void CDesktop::DoForEachWindow(const std::function<void(CWindow*)>& function)
{
    for (CWindow* window : std::vector<CWindow*>(fWindows))
        function(window);
}

CWindow* CDesktop::FirstSuccessWindow(const std::function<bool(CWindow*)>& function)
{
    for (CWindow* window : std::vector<CWindow*>(fWindows))
        if (function(window))
            return window;
    return nullptr;
}

void CDesktop::SetIndex(CWindow* window, int32_t index)
{
    const int32_t current = GetWindowIndex(window);
    if (current == 0 || current == index)
        return;
    // Zero and negative indices become 1 and select the window; those past the end mean the last
    // place.
    index = std::clamp<int32_t>(index, 1, GetNumWindows());
    if (IsModalWindow(NthWindow(index)) && !IsModalWindow(window))
        return;
    if (index == 1)
        SelectWind(window);
}

void CDesktop::IdleWindowControls() {}

void CDesktop::Prepare() {}

bool CDesktop::IsTopWindowValid() const
{
    QWidget* active = QApplication::activeWindow();
    const CWindow* front = active ? CWindow::FromWidget(active) : nullptr;
    // Without an active Qt window front is null, which matches only when the desktop has no top
    // window either.
    return front == fTopWindow;
}

CWindow* CDesktop::GetTopSheetWindow() const
{
    for (CWindow* window : fWindows)
        if (window->IsSheet())
            return window;
    return nullptr;
}

CWindow* CDesktop::GetWindowSheetWindow(CWindow* parent) const
{
    for (CWindow* window : fWindows)
        if (window->IsSheet() && window->GetSheetWindowParent() == parent)
            return window;
    return nullptr;
}

CWindow* CDesktop::GetLastModal(bool* anyVisible) const
{
    CWindow* last = nullptr;
    bool visible = false;
    for (CWindow* window : fWindows) {
        // Only the unbroken run at the front counts: for M1, M2, A, M3 the answer is M2. Hidden
        // modal windows belong to the run but do not set the visible flag.
        if (!IsModalWindow(window))
            break;
        last = window;
        visible = visible || window->IsVisible();
    }
    if (anyVisible != nullptr)
        *anyVisible = visible;
    return last;
}

bool CDesktop::IsModalInFront() const
{
    return IsModalWindow(fTopWindow);
}

bool CDesktop::IsSheetInFront() const
{
    return fTopWindow != nullptr && fTopWindow->IsSheet();
}

void CDesktop::SelectTopSheet()
{
    if (CWindow* sheet = GetTopSheetWindow())
        SelectWind(sheet);
}

// ---- Placing windows ----------------------------------------------------------------------------------

namespace {

constexpr int16_t kStaggerLeft = 4;
constexpr int16_t kStaggerBelowTop = 22;
constexpr int16_t kStaggerRight = 8;
constexpr int16_t kStaggerDown = 16;
constexpr int16_t kStaggerSteps = 10;

}  // namespace

void CDecorator::RepositionWindow(CWindow* window, CWindow* parentWindow, uint32_t method)
{
    if (window == nullptr)
        Fail(-50);
    Rect bounds;
    window->GetBounds(&bounds);
    const QRect content = platform::ToQRect(bounds);
    QRect parent;
    if (parentWindow != nullptr) {
        Rect parentBounds;
        parentWindow->GetBounds(&parentBounds);
        parent = platform::ToQRect(parentBounds);
    }
    // Without a parent the rectangle stays default-constructed, which Qt calls invalid, and the
    // main screen is used.
    const QRect screen =
        parent.isValid() ? platform::GetScreenOf(parent).bounds : platform::GetMainScreen().bounds;
    QPoint topLeft;
    switch (method) {
    case kCenterOnMainScreen:
        // Shifts the window by the distance between the two centres. A 201 by 101 window on a 1001
        // by 801 screen at the origin lands at 400, 350.
        topLeft = platform::GetMainScreen().bounds.center() - content.center() + content.topLeft();
        break;
    case kCenterOnParentWindow: {
        const QRect around = parent.isValid() ? parent : platform::GetMainScreen().bounds;
        topLeft = around.center() - content.center() + content.topLeft();
        break;
    }
    case kAlertPositionOnParentWindowScreen:
        // A 400 by 200 window on a 1000 by 800 screen at the origin goes to 300, 200: the spare
        // width is halved, the spare height divided by three.
        topLeft = QPoint(screen.left() + (screen.width() - content.width()) / 2,
                         screen.top() + (screen.height() - content.height()) / 3);
        break;
    default: Fail(-50);
    }
    window->Move(NarrowToShort(topLeft.x()), NarrowToShort(topLeft.y()));
}

void CDecorator::CenterWindow(CWindow* window)
{
    CWindow* front = gDesktop != nullptr ? gDesktop->GetTopWindow() : nullptr;
    if (front != nullptr && front != window)
        RepositionWindow(window, front, kAlertPositionOnParentWindowScreen);
    else
        RepositionWindow(window, nullptr, kCenterOnMainScreen);
}

void CDecorator::StartOver()
{
    sIndex = 1;
    sHLocation = kStaggerLeft;
    sVLocation = NarrowToShort(platform::GetMainScreen().available.top() + kStaggerBelowTop);
    sPlaced = true;
}

void CDecorator::StaggerWindow(CWindow* window)
{
    // The first call has to go through StartOver, because the vertical start depends on the main
    // screen's free area and is not known before.
    if (!sPlaced || (gDesktop != nullptr && gDesktop->GetNumWindows() <= 2))
        StartOver();
    window->Move(sHLocation, sVLocation);
    // The tenth window is placed 72 pixels right of and 144 below the first; the position is then
    // reset, so the eleventh starts at the corner again.
    if (sIndex == kStaggerSteps) {
        StartOver();
        return;
    }
    ++sIndex;
    sHLocation = NarrowToShort(sHLocation + kStaggerRight);
    sVLocation = NarrowToShort(sVLocation + kStaggerDown);
}

StDeactivateDesktop::StDeactivateDesktop(bool deactivate)
{
    if (!deactivate || gDesktop == nullptr)
        return;
    // Windows are updated before the top one is deactivated. If the constructor returns early,
    // fWindow stays null and the destructor does nothing.
    gDesktop->UpdateWindows();
    fWindow = gDesktop->GetTopWindow();
    if (fWindow != nullptr)
        fWindow->Deactivate();
}

StDeactivateDesktop::~StDeactivateDesktop()
{
    // Activates only if the same window is still on top. The pointers are compared before fWindow
    // is used, so a window that has since left the desktop is not touched.
    if (fWindow != nullptr && gDesktop != nullptr && gDesktop->GetTopWindow() == fWindow) {
        try {
            fWindow->Activate();
        } catch (...) {
            LogCaught();
        }
    }
}

void CDecorator::KeepOnScreen(QWidget* window)
{
    MoveOntoScreen(window);
    // The window is also the timer's context object, so Qt drops the second look if the window is
    // destroyed before the delay ends.
    QTimer::singleShot(kFrameSettlingDelay, window, [window] {
        if (window->isVisible())
            MoveOntoScreen(window);
    });
}

void CDecorator::MoveOntoScreen(QWidget* window)
{
    QScreen* screen = window->screen() != nullptr ? window->screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return;
    const QRect free = screen->availableGeometry();
    const QRect frame = window->frameGeometry();
    // QRect's right() is left plus width minus one, hence the + 1. With a free area 1920 wide from
    // 0, a frame 800 wide at 1500 moves to 1120. A frame larger than the area is aligned to its
    // left and top edges, and the inner max keeps clamp's upper bound from falling below its lower
    // one, which would be undefined.
    const int left =
        std::clamp(frame.left(), free.left(), std::max(free.left(), free.right() + 1 - frame.width()));
    const int top =
        std::clamp(frame.top(), free.top(), std::max(free.top(), free.bottom() + 1 - frame.height()));
    // The window moves by the difference, and not at all when the frame already fits.
    if (left != frame.left() || top != frame.top())
        window->move(window->pos() + QPoint(left - frame.left(), top - frame.top()));
}
