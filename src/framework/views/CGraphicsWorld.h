#pragma once

#include "core/types/LongRect.h"
#include "platform/windowing/Graphics.h"

#include <QImage>
#include <QPainter>

#include <memory>

// An offscreen world to draw into and copy from: an image with its own painter, current between
// BeginDrawing and EndDrawing. Usable on any thread and without a display.
class CGraphicsWorld {
public:
    // Transfer modes of CopyTo and CopyFrom.
    static constexpr int16_t kSrcCopy = 0;
    static constexpr int16_t kSrcOr = 1;
    static constexpr int16_t kBlend = 36;

    CGraphicsWorld() = default;
    virtual ~CGraphicsWorld();
    CGraphicsWorld(const CGraphicsWorld&) = delete;
    CGraphicsWorld& operator=(const CGraphicsWorld&) = delete;

    // depth 0 means 32 bits; 1, 8, 16 and 32 are known. -50 for an empty size or another depth.
    void IGraphicsWorld(int16_t width, int16_t height, int16_t depth);

    virtual void SetXferMode(int16_t mode) { fMode = mode; }
    virtual int16_t GetXferMode() const { return fMode; }
    virtual void GetBounds(Rect* bounds) const;
    // From the current port's image into the world, and from the world into the current port.
    virtual void CopyTo(const Rect* src, const Rect* dst);
    virtual void CopyFrom(const Rect* src, const Rect* dst);
    virtual void BeginDrawing();
    virtual void EndDrawing();
    // Bytes per row times rows.
    virtual int64_t GetBufSize() const;
    // Keeps the pixels that still fit; new parts are white.
    virtual void ResizeWorld(const Rect* bounds);
    // Erases the world and draws the picture into it at its own size.
    virtual void SetPicture(const QImage& picture);
    const QImage& GetImage() const { return fImage; }

private:
    void Compose(QPainter& painter, const QRect& target, const QImage& source, const QRect& from) const;

    QImage fImage;
    int16_t fMode = kSrcCopy;
    int16_t fDepth = 32;
    std::unique_ptr<QPainter> fPainter;
    std::unique_ptr<StGrafPortSaver> fSaver;
};
