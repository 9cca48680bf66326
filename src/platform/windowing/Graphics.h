#pragma once

#include "core/types/LongRect.h"

#include <QImage>
#include <QPainter>
#include <QRegion>

#include <cstdint>
#include <memory>
#include <string>

// Drawing goes through a "current port": the painter the framework's views draw with. Each thread
// has its own, so that offscreen drawing works on workers.
QPainter* GetPort();
void SetPort(QPainter* port);

// Records the current port and makes it current again at the end (when one was recorded).
class StGrafPortSaver {
public:
    StGrafPortSaver();
    explicit StGrafPortSaver(QPainter* newPort);
    ~StGrafPortSaver();
    StGrafPortSaver(const StGrafPortSaver&) = delete;
    StGrafPortSaver& operator=(const StGrafPortSaver&) = delete;

private:
    QPainter* fSaved = nullptr;
    bool fRecorded = false;
};

// A scoped region.
class StRgn {
public:
    StRgn() = default;
    explicit StRgn(const Rect& rect);
    explicit StRgn(const QRegion* region);  // a copy; null gives an empty region
    QRegion& operator*() { return fRegion; }
    const QRegion& operator*() const { return fRegion; }
    QRegion* operator->() { return &fRegion; }
    QRegion* Get() { return &fRegion; }
    bool IsEmpty() const { return fRegion.isEmpty(); }

private:
    QRegion fRegion;
};

namespace platform {

// An image to draw into off the screen, on any thread and without a display; it is current while
// it lives (StGrafPortSaver restores the port before).
class OffscreenPort {
public:
    OffscreenPort(int width, int height, QColor fill = Qt::white);
    ~OffscreenPort();
    OffscreenPort(const OffscreenPort&) = delete;
    OffscreenPort& operator=(const OffscreenPort&) = delete;
    QPainter& Painter() { return *fPainter; }
    // Ends the drawing and hands over the image.
    QImage Finish();

private:
    QImage fImage;
    std::unique_ptr<QPainter> fPainter;
    std::unique_ptr<StGrafPortSaver> fSaver;
};

// A picture of our resources, "pictures/<name>" (PNG or SVG), at its size or drawn at `size`. -192
// (resource not found) when it is missing, -199 when it cannot be read; safe from any thread.
QImage LoadPicture(const std::string& name, QSize size = QSize());

}  // namespace platform

// Font numbers: 0 the system font, then a number for each family asked for, stable for the run.
// Answers -1 (unknown font) for a name no installed family has.
void GetFontNumber(const unsigned char* pascalName, int16_t* font);
int16_t GetFontNumber(const QString& name);
QString GetFontName(int16_t font);

// Draws item `index` (1-based) of the small-icon list `id` ("sicn/<id>.txt": 16 lines of four hex
// digits per item, one item after another) as a 16 by 16 bitmap at `where` in the current port,
// black on white. A missing list or item throws LException -192.
void DrawSICN(int16_t id, int16_t index, Point where);
