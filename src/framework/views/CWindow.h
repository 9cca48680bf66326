#pragma once

#include "core/prefs/CPreferences.h"
#include "framework/views/CView.h"
#include "platform/windowing/Windows.h"

#include <QPoint>

#include <functional>
#include <memory>

class CDesktop;
class CDirector;
class CPanorama;
class QKeyEvent;
class QMenuBar;
class QWidget;

// The framework's window: a real top-level widget whose panes are child widgets. Stacking, dragging,
// moving and resizing within the size limits belong to the window manager; the window keeps its
// geometry in step and tells its panes when its content area changes.
//
// Mouse presses and releases, moves, wheel turns, help requests and keys that reach the window's
// widget (because the application's event filter let them through) are dispatched here: clicks and
// drags down the view tree in window coordinates (the content's top-left is 0, 0), the wheel to the
// panorama under the pointer, keys to the key router or the gopher.
class CWindow : public CView, public CPreferences::Window {
public:
    // Window definitions: 0 document, 1 dialog, 4 no grow box, 8 zoomable document, 1088 and 1120 sheets.
    static constexpr int16_t kDocumentProc = 0;
    static constexpr int16_t kDialogProc = 1;
    static constexpr int16_t kZoomDocProc = 8;
    static constexpr int16_t kSheetProc = 1088;
    static constexpr int16_t kSheetAlertProc = 1120;
    static constexpr int16_t kWindowKind = 1001;
    static constexpr uint16_t kInZoomIn = 7;
    static constexpr uint16_t kInZoomOut = 8;
    // Attribute bits of GetWindowAttributes, the window layer's.
    static constexpr uint32_t kCloseBoxAttribute = kWindowCloseBoxAttribute;
    static constexpr uint32_t kFullZoomAttribute = kWindowFullZoomAttribute;
    static constexpr uint32_t kCollapseBoxAttribute = kWindowCollapseBoxAttribute;
    static constexpr uint32_t kResizableAttribute = kWindowResizableAttribute;

    CWindow();
    // From a 'WIND' resource ("windows/<id>.txt"): fails with -192 when it is missing.
    CWindow(int16_t windID, bool floating, CDesktop* desktop, CDirector* director);
    // bounds is the content rectangle in global coordinates.
    CWindow(const Rect* bounds, bool floating, int16_t procID, bool hasGoAway, bool hasGrow,
            CDirector* director);
    ~CWindow() override;

    void IWindow(int16_t windID, bool floating, CDesktop* desktop, CDirector* director);
    void INewWindow(const Rect* bounds, bool visible, int16_t procID, bool floating, bool hasGoAway,
                    CDesktop* desktop, CDirector* director);

    virtual void UserClose();
    virtual void Close();
    // The content rectangle in global coordinates.
    virtual void GetBounds(Rect* bounds) const;
    virtual bool IsFloating() const { return fFloating; }
    virtual bool IsModal() const { return fModal; }
    virtual void SetModal(bool modal);
    virtual void SetTitle(const TCFString& title);
    virtual TCFString GetTitle() const;
    virtual void SetActClick(bool wants) { fActClick = wants; }
    virtual bool WantsActClick() const { return fActClick; }
    // top, left: minimum height and width; bottom, right: maximum height and width.
    virtual void SetSizeRect(const Rect* limits);
    Rect GetSizeRect() const { return fSizeRect; }
    virtual void SetStdState(const Rect* state);
    virtual Point GetWindowIdealSize() const;
    virtual QWidget* GetMacWindow() const;
    virtual uint32_t GetWindowAttributes() const;
    virtual bool TestWindowAttributes(uint32_t attributes) const;
    virtual void ChangeWindowAttributes(uint32_t setThese, uint32_t clearThese);
    virtual bool IsCompositing() const { return true; }
    virtual bool IsNibWindow() const { return false; }
    virtual bool IsDrawerWindow() const { return false; }

    virtual void Select();
    virtual void ShowResume();
    virtual void HideSuspend();
    virtual void ShowOrHide(bool show);
    void FadeIn() override;
    virtual void FadeOut();
    // Global coordinates of the content's top-left.
    void Move(int16_t h, int16_t v) override;
    // The content's size, held within the size limits.
    void ChangeSize(int16_t width, int16_t height) override;
    // The content rectangle in global coordinates.
    virtual void SetWindowBounds(Rect bounds);
    virtual void MoveOffScreen();
    virtual void Zoom(int16_t part);
    virtual void UpdateZoomBounds();
    uint16_t GetZoomState() const { return fZoomState; }
    // Paints the parts that wait for it now.
    virtual void Update();
    virtual void DrawContent();
    virtual void SetAutoErase(bool erase) { fAutoErase = erase; }
    virtual bool GetAutoErase() const { return fAutoErase; }
    virtual bool GetHasAppearanceBackground() const { return true; }
    virtual void SetHasAppearanceBackground(bool has) { fAppearanceBackground = has; }
    virtual void SetWindowVisiblePrefsUseFadeIn(bool fade) { fFadeIn = fade; }
    virtual bool GetWindowVisiblePrefsUseFadeIn() const { return fFadeIn; }
    virtual void RestoreWindowStateFromPreferences(bool defaultVisible);

    // Sheets are window-modal dialogs of their parent window; drawers are side panels.
    virtual bool IsSheet() const { return fSheetParent != nullptr; }
    virtual void ShowSheetWindow(bool animate);
    virtual void HideSheetWindow();
    virtual CWindow* GetSheetWindowParent() const { return fSheetParent; }
    virtual void SetSheetWindowParent(CWindow* parent);

    bool IsActivating() const { return fActivating; }
    void SetHideOnClose(bool hide) { fHideOnClose = hide; }
    bool GetHideOnClose() const { return fHideOnClose; }
    void SetWindowSizePrefsPropertyName(const TCFString& key) { fSizeKey = key; }
    void SetWindowPositionPrefsPropertyName(const TCFString& key) { fPositionKey = key; }
    void SetWindowVisiblePrefsPropertyName(const TCFString& key) { fVisibleKey = key; }
    void SetDialog(bool dialog) { fDialog = dialog; }
    bool IsDialog() const { return fDialog; }
    CDirector* GetDirector() const { return fDirector; }

    // The framework window behind a widget (its own top-level widget or any widget inside it).
    static CWindow* FromWidget(const QWidget* widget);
    // Ordinary document windows show the application's menu bar above their content once it has a
    // bartender (from their first showing on, when they were made before); dialogs, sheets and
    // floating windows do not. Null when the window has none.
    QMenuBar* GetHostedMenuBar() const { return fMenuBar; }

    // CView
    void GetFrame(LongRect* frame) const override;
    void GetInterior(LongRect* interior) const override;
    void GetAperture(LongRect* aperture) const override;
    bool Contains(Point where) const override;
    void Show() override;
    void Hide() override;
    void Activate() override;
    void Deactivate() override;
    void DispatchClick(EventRecord* event) override;
    bool DispatchDrag(EventRecord* event, Point where) override;
    void DispatchCursor(Point where) override;
    void Prepare() override;
    void FrameToGlobalR(const LongRect* frame, Rect* global) const override;
    void EraseBackgroundLongRect(const LongRect* area) override;
    // The content widget, which the panes' widgets are children of.
    QWidget* GetWidget() const override;
    bool IsVisible() const override { return CView::IsVisible(); }

    // CPreferences::Window
    Rect GetInterior() const override;
    Rect InteriorToGlobal(const Rect& interior) const override;

    // Where keys that no widget of a window takes go (the application installs the command chain's
    // gopher); true when the key was taken. Without a router they go to the gopher.
    static void SetKeyRouter(std::function<bool(CWindow*, EventRecord&)> router);
    // Who closes a window that does not hide on close; without one its director does, and a window
    // without a director deletes itself once the event that closed it is done.
    static void SetCloser(std::function<void(CWindow*)> closer);

    // Shows the help tag of the views under a point, as a tooltip; false when there is none.
    bool ShowHelpTag(QPoint local, QPoint global);

    // The deepest panorama under a point in window coordinates, or null.
    CPanorama* FindPanoramaAt(Point where) const;

    // Called by the top-level widget when the window manager changed the content's size or place.
    void ContentResized(int16_t width, int16_t height);
    void ContentMoved(int16_t h, int16_t v);

private:
    void WindowX();
    void IWindowX();
    void MakeWidget(const Rect* bounds, int16_t procID, bool hasGoAway);
    // The top-level widget holds the hosted menu bar above the content, so its frame is taller than
    // the content by the bar's height; these place and limit it by the content's rectangle.
    int MenuBarHeight() const;
    void PlaceContent(int h, int v, int width, int height);
    void LimitContentSize(int minWidth, int minHeight, int maxWidth, int maxHeight);
    void FixContentSize(int width, int height);
    void LayOutContent();
    void HostMenuBar();
    void SaveStateToPreferences() noexcept;
    void ConstrainToScreen();

    static std::function<bool(CWindow*, EventRecord&)> sKeyRouter;
    static std::function<void(CWindow*)> sCloser;
    void CascadeIfCrowded();

    class Widget;
    class Content;
    friend class Widget;
    friend class Content;

    CDirector* fDirector = nullptr;
    int16_t fProcID = 0;
    Rect fSizeRect;
    bool fFloating = false;
    bool fModal = false;
    bool fActClick = false;
    Point fSuspendLoc{0x7FFF, 0x7FFF};
    Point fFloatLoc{40, 40};
    uint16_t fZoomState = kInZoomIn;
    Rect fUserState;
    Rect fStdState;
    bool fAutoErase = true;
    bool fDialog = false;
    CWindow* fSheetParent = nullptr;
    bool fAppearanceBackground = false;
    bool fHideOnClose = false;
    TCFString fPositionKey;
    TCFString fSizeKey;
    TCFString fVisibleKey;
    bool fFadeIn = false;
    bool fActivating = false;
    int16_t fWidth = 0;
    int16_t fHeight = 0;
    Widget* fWidget = nullptr;
    Content* fContent = nullptr;  // the panes' parent, below the menu bar
    QMenuBar* fMenuBar = nullptr;
    bool fWantsMenuBar = false;
};

// Makes a window application-modal for the scope.
class StSetModal {
public:
    explicit StSetModal(CWindow* window);
    ~StSetModal();
    StSetModal(const StSetModal&) = delete;
    StSetModal& operator=(const StSetModal&) = delete;

private:
    CWindow* fWindow = nullptr;
    int fPreviousModality = 0;
};

// Invalidate or validate an area of the window whose pane was prepared last, in that pane's drawing
// coordinates.
void InvalCurrentWindowRect(const Rect* area);
void ValidCurrentWindowRect(const Rect* area);
