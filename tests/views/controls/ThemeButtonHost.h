// A list row's worth of theme buttons for the tests and the gallery: a disclosure triangle and a mini
// check box, each flipping its value on a click.
#pragma once

#include "views/controls/UThemeButton.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QWidget>

// Shows two buttons that share one tracker, which holds the press in progress while the host holds
// the values. A press starts the tracking, moves update the pressed look, and a release that
// counts as a click flips the value and repaints. Painting and hit testing use the same two
// positions, so they must change together.
class ThemeButtonHost : public QWidget {
public:
    static constexpr Point kTriangleAt{4, 8};  // v, h
    static constexpr Point kCheckBoxAt{7, 40};

    explicit ThemeButtonHost(QWidget* parent = nullptr) : QWidget(parent) { resize(80, 24); }

    bool triangleOn = false;
    bool checkBoxOn = false;
    bool active = true;
    int clicks = 0;
    UThemeButton::Tracker tracker;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const auto draw = [&](ThemeButtonKind kind, Point at, bool on) {
            const bool pressed = tracker.IsPressed() && tracker.Kind() == kind;
            UThemeButton::DrawButton(painter, palette(), kind, at, on, active, pressed, false);
        };
        draw(kThemeDisclosureButton, kTriangleAt, triangleOn);
        draw(kThemeMiniCheckBox, kCheckBoxAt, checkBoxOn);
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        const Point mouse = At(event);
        // The check box is tried only when the triangle declines the press, so one press never
        // tracks both.
        if (!tracker.Press(this, kThemeDisclosureButton, mouse, kTriangleAt, triangleOn))
            tracker.Press(this, kThemeMiniCheckBox, mouse, kCheckBoxAt, checkBoxOn);
    }
    void mouseMoveEvent(QMouseEvent* event) override { tracker.Move(At(event)); }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // The kind is read before Release, so it does not depend on what the tracker keeps
        // afterwards.
        const ThemeButtonKind kind = tracker.Kind();
        if (!tracker.IsTracking() || !tracker.Release(At(event)))
            return;
        ++clicks;
        bool& value = kind == kThemeDisclosureButton ? triangleOn : checkBoxOn;
        value = !value;
        update();
    }

private:
    static Point At(QMouseEvent* event)
    {
        const QPoint local = event->position().toPoint();
        // The vertical coordinate comes first in a Point.
        return Point{int16_t(local.y()), int16_t(local.x())};
    }
};
