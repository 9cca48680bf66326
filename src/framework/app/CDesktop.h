#pragma once

#include "core/threads/EventRecord.h"
#include "framework/app/CBureaucrat.h"

class QWidget;

#include <chrono>
#include <functional>
#include <vector>

class CWindow;

// The application's list of framework windows and their layering: floating windows above the
// ordinary ones, sheets with their parents. The window manager stacks and drags the real windows;
// the desktop keeps the framework's order in step with it.
class CDesktop : public CBureaucrat {
public:
    explicit CDesktop(CBureaucrat* supervisor);
    ~CDesktop() override;

    virtual void AddWind(CWindow* window);
    virtual void RemoveWind(CWindow* window);
    virtual void SelectWind(CWindow* window);
    virtual void ShowWind(CWindow* window);
    virtual void HideWind(CWindow* window);
    virtual void UpdateWindows();
    virtual CWindow* GetTopWindow() const { return fTopWindow; }
    virtual CWindow* GetTopFloat() const { return fTopFloat; }
    virtual void CalcTopFloat();
    virtual CWindow* NthWindow(int32_t index) const;  // 1-based, frontmost first; null outside
    virtual int32_t GetWindowIndex(CWindow* window) const;
    virtual int32_t GetNumWindows() const;
    virtual void DoForEachWindow(const std::function<void(CWindow*)>& function);
    virtual CWindow* FirstSuccessWindow(const std::function<bool(CWindow*)>& function);
    virtual void SetIndex(CWindow* window, int32_t index);
    virtual void IdleWindowControls();
    virtual void Prepare();
    // The window manager activated a window: bring the framework's order in step.
    virtual void WindowActivated(CWindow* window);
    // Sets the cursor for a global point: over an active framework window (or the front floating
    // one) that window decides, elsewhere it is the arrow. Nothing in the background.
    virtual void DispatchCursor(Point global);
    // Two points are the same place for multi-clicks when they differ by less than 5 pixels each way.
    virtual bool HitSamePart(Point a, Point b) const;

    bool IsTopWindowValid() const;
    // The first sheet of the ordinary windows; the first sheet whose parent is `window`.
    CWindow* GetTopSheetWindow() const;
    CWindow* GetWindowSheetWindow(CWindow* window) const;
    // The last of the modal windows (not sheets) that lead the list; null when the first is not one.
    CWindow* GetLastModal(bool* anyVisible) const;
    bool IsModalInFront() const;
    bool IsSheetInFront() const;
    void SelectTopSheet();

protected:
    // Asks the window manager to bring the window forward and activate it, unless it just did.
    void Raise(CWindow* window);

    std::vector<CWindow*> fWindows;
    CWindow* fTopWindow = nullptr;
    std::vector<CWindow*> fFloaters;
    CWindow* fTopFloat = nullptr;
    bool fFollowingWindowSystem = false;  // WindowActivated is bringing the order in step
};

// Places new windows: centred, at the alert position or staggered down from the top-left corner.
class CDecorator {
public:
    // Placing a window relative to a parent window (or the main screen without one).
    static constexpr uint32_t kCenterOnMainScreen = 1;
    static constexpr uint32_t kCenterOnParentWindow = 2;
    // Centred across and a third of the way down the screen of the parent, or the main screen.
    static constexpr uint32_t kAlertPositionOnParentWindowScreen = 3;

    // -50 for a method the decorator does not know.
    static void RepositionWindow(CWindow* window, CWindow* parentWindow, uint32_t method);
    // At the alert position before the front window, centred on the main screen without one.
    static void CenterWindow(CWindow* window);
    // Up to ten windows cascade 8 pixels right and 16 down from below the top-left corner of the
    // main screen's free area; with at most two windows on the desktop the cascade starts over.
    static void StaggerWindow(CWindow* window);
    // Moves a shown window as far as it must to lie wholly on its screen's free area, frame and all, so
    // that a sheet over a parent near the edge, or one that has grown, keeps its buttons within reach.
    // It looks once more after kFrameSettlingDelay: a window manager puts its frame round a window only
    // once it is shown, and thickens it when the window has become resizable.
    static void KeepOnScreen(QWidget* window);
    static constexpr std::chrono::milliseconds kFrameSettlingDelay{500};

private:
    static void StartOver();
    static void MoveOntoScreen(QWidget* window);

    static inline int16_t sHLocation = 4;
    static inline int16_t sVLocation = 0;
    static inline int16_t sIndex = 1;
    static inline bool sPlaced = false;
};

// Deactivates the top window for the life of the object (while a modal dialog or alert runs) and
// activates it again after.
class StDeactivateDesktop {
public:
    explicit StDeactivateDesktop(bool deactivate = true);
    ~StDeactivateDesktop();
    StDeactivateDesktop(const StDeactivateDesktop&) = delete;
    StDeactivateDesktop& operator=(const StDeactivateDesktop&) = delete;

private:
    CWindow* fWindow = nullptr;
};
