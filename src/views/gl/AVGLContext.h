#pragma once

#include "core/types/LongRect.h"
#include "views/gl/AVMutex.h"
#include "views/graphics/Geometry.h"

#include <QImage>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <list>
#include <memory>

class QOpenGLContext;
class QOffscreenSurface;
class QOpenGLFramebufferObject;
class QScreen;

namespace gl {
constexpr uint32_t kFront = 0x0404;
constexpr uint32_t kBack = 0x0405;
constexpr uint32_t kTexture2D = 0x0DE1;
constexpr uint32_t kTextureRectangle = 0x84F5;
}  // namespace gl

// One display.
struct AVDevice {
    QScreen* screen = nullptr;
    QScreen* GetGDHandle() const { return screen; }
};
using AVDeviceList = std::list<AVDevice>;

// What a context draws: a texture of a GL context, or the image that stands for it without OpenGL.
struct AVTexture {
    uint32_t target = 0;
    uint32_t name = 0;
    QSize size;  // in texels
    const QImage* image = nullptr;
};

// A drawing context with a recursive lock of its own. Without OpenGL it draws with QPainter into an
// image; every operation then behaves the same way.
class AVGLContext {
public:
    AVGLContext() = default;
    virtual ~AVGLContext() = default;
    AVGLContext(const AVGLContext&) = delete;
    AVGLContext& operator=(const AVGLContext&) = delete;

    virtual void SetVideoDevice(const AVDeviceList&) {}
    // The context is current and capable of the toolkit's drawing; the first success learns the largest
    // texture. The argument is not used.
    virtual bool CheckCapabilities(uint32_t unused = 0);
    // False while the size is unknown; else width and height into the two values.
    virtual bool GetMaximumTextureSize(int32_t* widthAndHeight);
    virtual bool IsEnabled() const { return true; }
    virtual bool IsAttached() const { return false; }
    virtual void Enable() {}
    virtual void Disable() {}
    // Makes the context current; false when there is none.
    virtual bool Set() = 0;
    virtual void SwapBuffers() = 0;
    // The OpenGL context underneath; null without one.
    virtual QOpenGLContext* GetCGLContext() = 0;
    // True when a GL error (or a drawing failure without GL) is pending; reading clears it.
    virtual bool TakeError() { return false; }

    AVRecursiveMutex& GetLock() { return fLock; }

protected:
    // What the capability check learns of the system: the largest texture side, or -1 when the
    // context cannot do what the toolkit needs.
    virtual int32_t ProbeMaximumTextureSize();

    AVRecursiveMutex fLock;
    int32_t fMaxTextureSize = -1;
};

// A context that draws over part of a window.
class AVGLWindowContext : public AVGLContext {
public:
    // The window whose content the surface lies on; null detaches.
    virtual void SetDrawable(QWidget* window) = 0;
    virtual void SetSyncToVBL(bool) {}
    virtual void SetIsOpaque(bool) {}
    virtual void UpdateBoundsQT(const Rect& rect) = 0;
    // Edges truncated toward zero, then UpdateBoundsQT.
    void UpdateBounds(const CGRect& rect);
    virtual void SetBackingSize(int32_t, int32_t) {}
    virtual void UseDoubleBuffer() {}
    virtual bool UseSingleBuffer() { return false; }
};

// A context over a set of displays, made complete by its constructor. The surface lies over the buffer
// rectangle of its window; the frame drawn last is shown when the buffers are swapped (or flushed, when
// single-buffered) and handed to whoever presents it.
class AVAGLContext : public AVGLWindowContext {
public:
    AVAGLContext(const AVDeviceList& devices, AVAGLContext* shareWith, bool doubleBuffered);
    ~AVAGLContext() override;

    // -50 when no context can be made for the devices.
    void Create(const AVDeviceList& devices, AVAGLContext* shareWith);
    void Destroy();
    bool HasContext() const { return fHasContext; }

    bool Set() override;
    void SwapBuffers() override;
    QOpenGLContext* GetCGLContext() override;
    bool TakeError() override;
    void SetDrawable(QWidget* window) override;
    QWidget* GetDrawable() const { return fDrawable.data(); }
    void SetSyncToVBL(bool sync) override;
    bool GetSyncToVBL() const { return fSyncToVBL; }
    void SetIsOpaque(bool opaque) override;
    bool GetIsOpaque() const { return fOpaque; }
    void UpdateBoundsQT(const Rect& rect) override;
    void SetBackingSize(int32_t width, int32_t height) override;
    void UseDoubleBuffer() override;
    bool UseSingleBuffer() override;
    uint32_t GetDrawBuffer() const { return fDrawBuffer; }
    bool IsEnabled() const override { return fEnabled; }
    bool IsAttached() const override { return fAttached; }
    void Enable() override { fEnabled = true; }
    void Disable() override { fEnabled = false; }

    // The viewport (in points) and the buffer rectangle in the window, origin at its lower left.
    QSize GetViewport() const { return fViewport; }
    QRect GetBufferRect() const { return fBufferRect; }
    // Pixels per point of the buffers; the drawable's ratio when it is attached.
    void SetBackingScale(double scale);
    double GetBackingScale() const { return fScale; }

    // Drawing into the back buffer (the front one when single-buffered), in points from the top left.
    void Clear();
    void DrawTexture(const AVTexture& texture, const QRectF& texels, const QRectF& target);
    // The frame last shown, at the backing scale.
    QImage GetFrontBuffer() const;
    // Called after each swap or flush, to put the frame on screen.
    void SetPresenter(std::function<void()> present) { fPresent = std::move(present); }
    // How many frames were swapped and how many flushed.
    int SwapCount() const { return fSwaps; }
    int FlushCount() const { return fFlushes; }

protected:
    int32_t ProbeMaximumTextureSize() override;

private:
    struct GLState;
    void ResizeBuffers();
    void Present(bool swapped);

    std::unique_ptr<GLState> fGL;  // with OpenGL only
    bool fHasContext = false;
    bool fDoubleBuffered = true;
    uint32_t fDrawBuffer = gl::kBack;
    bool fSyncToVBL = false;
    bool fEnabled = true;
    bool fAttached = false;
    bool fOpaque = false;
    bool fError = false;
    int16_t fBackingHeight = 0;
    int16_t fBackingWidth = 0;
    QPointer<QWidget> fDrawable;
    QSize fViewport;
    QRect fBufferRect;
    double fScale = 1.0;
    QImage fBack;  // without OpenGL
    QImage fFront;
    std::function<void()> fPresent;
    int fSwaps = 0;
    int fFlushes = 0;
};

// A context that can be made again for other displays, sharing with the same context each time.
class AVMovableAGLContext : public AVAGLContext {
public:
    AVMovableAGLContext(const AVDeviceList& devices, AVAGLContext* shareWith, bool doubleBuffered);
    // Never throws: the devices, else all displays, else the context stays without one.
    void SetVideoDevice(const AVDeviceList& devices) override;

private:
    AVAGLContext* fShareWith = nullptr;
};

// Locks a context and makes it current for the length of a block.
class StGLClient {
public:
    explicit StGLClient(AVGLContext* context);
    ~StGLClient();
    StGLClient(const StGLClient&) = delete;
    StGLClient& operator=(const StGLClient&) = delete;

    bool IsExisting() const { return fExisting; }
    bool IsUsable() const { return fUsable; }
    void SwapBuffers();
    QOpenGLContext* GetCGLContext();
    bool AnyErrors();

private:
    AVGLContext* fContext = nullptr;
    bool fUsable = false;
    bool fExisting = false;
};
