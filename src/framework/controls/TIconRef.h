#pragma once

#include "core/types/TCFString.h"

#include <QByteArray>
#include <QIcon>
#include <QRect>

class QPainter;

#include <cstdint>
#include <utility>

class TFSSpec;

// An icon with the Finder label that came with a file's icon (0 for icons made from data).
class TIconRef {
public:
    TIconRef() = default;
    explicit TIconRef(QIcon icon) : fIcon(std::move(icon)) {}
    // The icon the desktop shows for the file or folder; null when it cannot be had.
    explicit TIconRef(const TFSSpec& file);
    // An icon from image data (PNG, SVG, ICO and the other formats the image readers know); data that
    // makes no picture throws LException -192.
    explicit TIconRef(const QByteArray& family);
    // An icon file among our resources, "<folder>/<name>"; missing or unreadable leaves it null.
    TIconRef(const TCFString& name, const TCFString& folder);

    const QIcon& Icon() const { return fIcon; }
    int16_t Label() const { return fLabel; }
    bool IsNull() const { return fIcon.isNull(); }

    // Draws the icon at the density of the painter's real target, so that it is as sharp as the
    // drawing around it also when a window is rendered into a picture of a higher density.
    void Plot(QPainter& painter, const QRect& rect, Qt::Alignment alignment = Qt::AlignCenter,
              QIcon::Mode mode = QIcon::Normal) const;
    static void Plot(QPainter& painter, const QIcon& icon, const QRect& rect,
                     Qt::Alignment alignment = Qt::AlignCenter, QIcon::Mode mode = QIcon::Normal);

private:
    QIcon fIcon;
    int16_t fLabel = 0;
};
