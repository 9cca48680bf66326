#pragma once

#include <QRect>
#include <QWidget>

// A plain subview of `parent` with that frame.
inline QWidget* ChildAt(QWidget* parent, const QRect& frame)
{
    auto* child = new QWidget(parent);
    child->setGeometry(frame);
    return child;
}
