#pragma once

#include "views/graphics/Geometry.h"

#include <QMimeData>
#include <QPointer>

#include <memory>

// A drag as the views see it while it passes over them: its data (kept only while the drag runs), where
// the mouse is, and what the source allows.
class DragContext {
public:
    QPointer<const QMimeData> data;
    CGPoint globalMouse;
    Qt::DropActions actions = Qt::CopyAction;
    Qt::DropAction proposed = Qt::CopyAction;
    // The view under the mouse accepted the drag.
    bool accepted = false;
};

using DragRef = std::shared_ptr<DragContext>;
