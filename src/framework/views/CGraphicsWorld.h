#pragma once

#include "core/types/LongRect.h"
#include "platform/windowing/Graphics.h"

#include <QImage>
#include <QPainter>
#include <QRegion>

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
    // From the current port's image into the world, and from the world into the current port; with a
    // mask (in destination coordinates) only the pixels inside it change.
    virtual void CopyTo(const Rect* src, const Rect* dst, const QRegion* mask = nullptr);
    virtual void CopyFrom(const Rect* src, const Rect* dst, const QRegion* mask = nullptr);
    // The world is the current port until RestoreWorld or EndDrawing; the pixels stay where they are
    // either way, so locking only keeps the count.
    virtual void SetWorld();
    virtual void RestoreWorld();
    virtual void BeginDrawing();
    virtual void EndDrawing();
    virtual bool KeepLocal(bool keep);
    virtual void LockThePixels() { ++fLocks; }
    virtual void UnlockThePixels() { fLocks = fLocks > 0 ? fLocks - 1 : 0; }
    bool PixelsLocked() const { return fLocks > 0; }
    // The first byte of the world's pixels, rows of 32 bits each.
    virtual uint8_t* GetPixBase();
    // Bytes per row times rows.
    virtual int64_t GetBufSize() const;
    // Keeps the pixels that still fit; new parts are white.
    virtual void ResizeWorld(const Rect* bounds);
    // Erases the world and draws the picture into it at its own size.
    virtual void SetPicture(const QImage& picture);
    const QImage& GetImage() const { return fImage; }

private:
    void Compose(QPainter& painter, const QRect& target, const QImage& source, const QRect& from,
                 const QRegion* mask) const;

    QImage fImage;
    int16_t fMode = kSrcCopy;
    int32_t fLocks = 0;
    bool fKeepLocal = false;
    int16_t fDepth = 32;
    std::unique_ptr<QPainter> fPainter;
    std::unique_ptr<StGrafPortSaver> fSaver;
};

// A world for a rectangle of the screen, at the screens' depth; its bounds are that rectangle moved
// to 0, 0, and it remembers where on the screen it belongs.
class CScreenBuffer : public CGraphicsWorld {
public:
    void IScreenBuffer(const Rect* globalRect);
    Rect GetGlobalRect() const { return fGlobalRect; }

private:
    Rect fGlobalRect;
};
