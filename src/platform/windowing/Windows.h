#pragma once

#include "core/types/LongRect.h"

#include <QRect>
#include <QWidget>

#include <cstdint>
#include <optional>
#include <vector>

// Top-level windows are real widgets; stacking and dragging belong to the window manager.
using WindowRef = QWidget*;

namespace platform {

enum class WindowKind {
    kDocument,  // an ordinary top-level window
    kModal,     // application-modal dialog
    kFloating,  // a tool window that stays over its owner
    kSheet,     // a dialog modal to its parent window only
    kDrawer,    // a side panel that follows its parent
};

// Makes `window` a top-level window of that kind; sheets, drawers and floating windows belong to
// `parent` (a null parent is allowed only for documents and modal dialogs).
void MakeTopLevel(QWidget* window, WindowKind kind, QWidget* parent = nullptr);
WindowKind GetWindowKind(const QWidget* window);
// From here on every window and dialog the program shows lies wholly on its screen's free area, its frame
// with it: one too tall or too wide for the screen (a large scale, a small screen) is made smaller, down
// to its minimum size, and one past an edge is moved in. Checked as each window is shown, until the
// window manager has framed it; a window the user moves is left where the user puts it.
void KeepWindowsOnScreen();

// The screens, in global coordinates; the main screen first. Without a display there is one screen
// of 1024 by 768.
struct ScreenArea {
    QRect bounds;
    QRect available;  // less panels and the menu bar
};
std::vector<ScreenArea> GetScreens();
ScreenArea GetMainScreen();
// The screen that shows the largest part of `frame`; the main screen when none shows any.
ScreenArea GetScreenOf(const QRect& frame);

QRect ToQRect(const Rect& rect);
Rect ToRect(const QRect& rect);

// The window whose widget has the focus, or the top-level window last activated.
QWidget* FrontWindow();

// Brings the window to the front with the keyboard at the user's word given elsewhere, as in another
// start of the program: the window manager is told that the user asks, which it grants where it keeps
// a program that asks for itself from behind another window.
void BringForwardForUser(QWidget* window);

}  // namespace platform

// Window attributes, as the framework tests them.
constexpr uint32_t kWindowCloseBoxAttribute = 1u << 0;
constexpr uint32_t kWindowHorizontalZoomAttribute = 1u << 1;
constexpr uint32_t kWindowVerticalZoomAttribute = 1u << 2;
constexpr uint32_t kWindowFullZoomAttribute = kWindowHorizontalZoomAttribute | kWindowVerticalZoomAttribute;
constexpr uint32_t kWindowCollapseBoxAttribute = 1u << 3;
constexpr uint32_t kWindowResizableAttribute = 1u << 4;

// Answers 0, or -5600 (an error of the window layer) for a null or non-window widget.
int32_t GetWindowAttributes(WindowRef window, uint32_t* attributes);
int32_t ChangeWindowAttributes(WindowRef window, uint32_t setThese, uint32_t clearThese);
// With all, whether every bit of `attributes` is set, else whether any is; throws LException when
// the attributes cannot be read.
bool TestWindowAttributes(WindowRef window, uint32_t attributes, bool all);

constexpr int16_t inZoomIn = 7;
constexpr int16_t inZoomOut = 8;

class UWindowZoom {
public:
    // Zoom out sizes the window to at most `maxSize`'s width and height (30000 by 30000 when null) on
    // the screen that shows most of it, within that screen's available area; zoom in returns it to
    // the size and place the user gave it.
    static void ZoomTheWindow(WindowRef window, int16_t part, const Rect* maxSize);
};

// Moves a dialog rectangle (top, left, bottom, right) so that it is centred horizontally on the main
// screen, its top at a third of what the screen's height leaves over it, but at least one pixel below
// the available area's top. Its size stays.
void PositionDialogRect(Rect& bounds);

// Where the templates of dialogs and alerts live, by type and id: the framework's resource layer
// implements it.
class IDialogTemplates {
public:
    virtual ~IDialogTemplates() = default;
    // The rectangle at the start of the template; nothing when there is no such template.
    virtual std::optional<Rect> GetBounds(uint32_t type, int16_t id) = 0;
    virtual void SetBounds(uint32_t type, int16_t id, const Rect& bounds) = 0;
};
IDialogTemplates* SetDialogTemplates(IDialogTemplates* templates);

// Positions a template's rectangle with PositionDialogRect before the dialog is made; alerts ('ALRT')
// place themselves. A missing template, or none installed, throws LException -192.
void PositionDialog(uint32_t type, int16_t id);
