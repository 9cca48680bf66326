// What every gallery page shares: the dark palette, a snapshot at a pixel ratio, and where the pictures
// go. A page saves "gallery-<topic>-<light|dark>-<ratio>x.png" into QUILVAR_GALLERY_DIR when it is set.
#pragma once

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPalette>
#include <QStyle>
#include <QWidget>

namespace gallery {

inline QPalette DarkPalette()
{
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(45, 45, 48));
    dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
    dark.setColor(QPalette::Base, QColor(30, 30, 32));
    dark.setColor(QPalette::AlternateBase, QColor(38, 38, 41));
    dark.setColor(QPalette::Text, QColor(230, 230, 230));
    dark.setColor(QPalette::Button, QColor(60, 60, 64));
    dark.setColor(QPalette::ButtonText, QColor(230, 230, 230));
    dark.setColor(QPalette::Mid, QColor(110, 110, 115));
    dark.setColor(QPalette::Highlight, QColor(90, 140, 220));
    dark.setColor(QPalette::HighlightedText, QColor(255, 255, 255));
    // Disabled text must read as disabled on the dark palette too.
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        dark.setColor(QPalette::Disabled, role, QColor(125, 125, 130));
    return dark;
}

inline QPalette Palette(bool darkMode)
{
    return darkMode ? DarkPalette() : QApplication::style()->standardPalette();
}

inline QImage Snapshot(QWidget& window, qreal ratio)
{
    QImage image(window.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(window.palette().color(QPalette::Window));
    window.render(&image);
    return image;
}

// Saves the picture for people to look at; does nothing when no folder is asked for.
inline void Keep(const QImage& picture, const QString& topic, bool darkMode, qreal ratio)
{
    const QString folder = qEnvironmentVariable("QUILVAR_GALLERY_DIR");
    if (folder.isEmpty())
        return;
    picture.save(QDir(folder).filePath(
        QStringLiteral("gallery-%1-%2-%3x.png").arg(topic, darkMode ? "dark" : "light").arg(int(ratio))));
}

}  // namespace gallery
