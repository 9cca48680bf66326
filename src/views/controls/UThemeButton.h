#pragma once

#include "core/types/LongRect.h"

#include <QPainter>
#include <QPalette>

#include <cstdint>

class QWidget;

using ThemeButtonKind = uint16_t;
constexpr ThemeButtonKind kThemeDisclosureButton = 6;
constexpr ThemeButtonKind kThemeMiniCheckBox = 19;

// Theme buttons that are not views, drawn inside the rows of lists: disclosure triangles and mini
// check boxes. QuickDraw coordinates.
class UThemeButton {
public:
    static Rect GetThemeButtonRect(ThemeButtonKind kind, int16_t left, int16_t top);
    // `animate` tells that the value has just changed (the desktop's style draws the new state at once).
    static void DrawButton(QPainter& painter, const QPalette& palette, ThemeButtonKind kind, Point topLeft,
                           bool on, bool active, bool pressed, bool animate);
    static void DrawButton(QPainter& painter, const QPalette& palette, ThemeButtonKind kind, int16_t h,
                           int16_t v, bool on, bool active, bool pressed, bool animate)
    {
        DrawButton(painter, palette, kind, Point{v, h}, on, active, pressed, animate);
    }

    // Follows one press on a button as its mouse events come, without a loop of its own: the press
    // starts it, each move redraws the button pressed while the mouse is inside, and the release
    // answers whether it counts as a click (released inside). The owner flips its value on a click.
    class Tracker {
    public:
        // False when the press misses the button (nothing is tracked then).
        bool Press(QWidget* host, ThemeButtonKind kind, Point mouse, Point topLeft, bool on);
        void Move(Point mouse);
        bool Release(Point mouse);
        bool IsTracking() const { return fTracking; }
        // How the button looks now.
        bool IsPressed() const { return fTracking && fInside; }
        ThemeButtonKind Kind() const { return fKind; }
        Point TopLeft() const { return fTopLeft; }

    private:
        void Redraw() const;

        QWidget* fHost = nullptr;
        ThemeButtonKind fKind = 0;
        Point fTopLeft;
        Rect fRect;
        bool fOn = false;
        bool fTracking = false;
        bool fInside = false;
    };

private:
    static void ReadMetrics();
};
