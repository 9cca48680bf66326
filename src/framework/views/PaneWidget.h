#pragma once

#include "platform/windowing/Graphics.h"

#include <QWidget>

class CPane;
class QPainter;

// The child widget behind a pane: it paints by asking the pane to draw.
class PaneWidget : public QWidget {
public:
    PaneWidget(CPane* pane, QWidget* parent);
    void Detach() { fPane = nullptr; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CPane* fPane = nullptr;
};

// Makes a painter the current port for a scope.
class StPanePainter {
public:
    explicit StPanePainter(QPainter* painter);
    StPanePainter(const StPanePainter&) = delete;
    StPanePainter& operator=(const StPanePainter&) = delete;

private:
    StGrafPortSaver fSaver;
};
