/*
 * Draws textures into a back buffer that belongs to a context and hands out each finished frame as
 * an image. With OpenGL the buffer is a framebuffer object on an offscreen surface; without it, a
 * QImage painted by QPainter. A frame needs bounds first, since they size and clear the buffer;
 * then come textures, then a swap, which copies the buffer to the front image and calls the
 * presenter. Public drawing operations take the context's recursive lock, so they can call one
 * another, and StGLClient holds that same lock for a whole block.
 */
#include "views/gl/AVGLContext.h"

#include "core/LException.h"
#include "core/Log.h"
#include "platform/Errors.h"
#include "views/gl/UOpenGL.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QOpenGLTextureBlitter>
#include <QPainter>
#include <QScreen>

#include <cstdlib>

namespace {

constexpr int32_t kErrNoContext = kErrParam;
// Without OpenGL the surfaces are images; this bounds their memory as a texture limit would.
constexpr int32_t kLargestImageSurface = 8192;

// An empty list, or one holding just the primary screen, counts as all displays. A false result
// therefore guarantees at least one device, which Create relies on when it takes the front one.
bool AllDisplays(const AVDeviceList& devices)
{
    return devices.empty() ||
           (devices.size() == 1 && devices.front().GetGDHandle() == QGuiApplication::primaryScreen());
}

}  // namespace

// Members are destroyed in reverse order, so the blitter and framebuffer go before the surface,
// and the context goes last.
struct AVAGLContext::GLState {
    std::unique_ptr<QOpenGLContext> context;
    std::unique_ptr<QOffscreenSurface> surface;
    std::unique_ptr<QOpenGLFramebufferObject> back;
    std::unique_ptr<QOpenGLTextureBlitter> blitter;
};

// ---- AVGLContext ------------------------------------------------------------------------------------

bool AVGLContext::CheckCapabilities(uint32_t)
{
    // The context must be current before the probe, which queries OpenGL directly. A failed check
    // leaves a size learned earlier as it was.
    StAVMutex lock(fLock, true);
    if (!Set())
        return false;
    const int32_t largest = ProbeMaximumTextureSize();
    if (largest <= 0)
        return false;
    fMaxTextureSize = largest;
    return true;
}

bool AVGLContext::GetMaximumTextureSize(int32_t* widthAndHeight)
{
    // The size starts at -1 and is replaced only by a positive probe result, so a negative value
    // means no check has succeeded yet. The output array is then left untouched.
    if (fMaxTextureSize < 0)
        return false;
    widthAndHeight[0] = fMaxTextureSize;
    widthAndHeight[1] = fMaxTextureSize;
    return true;
}

int32_t AVGLContext::ProbeMaximumTextureSize()
{
    return -1;
}

void AVGLWindowContext::UpdateBounds(const CGRect& rect)
{
    Rect bounds;
    bounds.left = int16_t(int(rect.origin.x));
    bounds.top = int16_t(int(rect.origin.y));
    bounds.right = int16_t(int(rect.origin.x + rect.size.width));
    bounds.bottom = int16_t(int(rect.origin.y + rect.size.height));
    UpdateBoundsQT(bounds);
}

// ---- AVAGLContext -----------------------------------------------------------------------------------

AVAGLContext::AVAGLContext(const AVDeviceList& devices, AVAGLContext* shareWith, bool doubleBuffered)
    : fDoubleBuffered(doubleBuffered), fDrawBuffer(doubleBuffered ? gl::kBack : gl::kFront)
{
    Create(devices, shareWith);
}

AVAGLContext::~AVAGLContext()
{
    Destroy();
}

// Throws before fGL or fHasContext is set, so after Destroy a failed attempt leaves the object
// plainly without a context and another attempt can follow.
void AVAGLContext::Create(const AVDeviceList& devices, AVAGLContext* shareWith)
{
    if (UOpenGL::IsAvailable()) {
        auto state = std::make_unique<GLState>();
        QSurfaceFormat format;
        format.setDepthBufferSize(16);
        format.setSwapBehavior(fDoubleBuffered ? QSurfaceFormat::DoubleBuffer : QSurfaceFormat::SingleBuffer);
        // Format, screen and share context take effect only when create() runs, so all three are
        // set before it.
        state->context = std::make_unique<QOpenGLContext>();
        state->context->setFormat(format);
        QScreen* screen = AllDisplays(devices) ? QGuiApplication::primaryScreen() : devices.front().screen;
        if (screen != nullptr)
            state->context->setScreen(screen);
        if (shareWith != nullptr && shareWith->GetCGLContext() != nullptr)
            state->context->setShareContext(shareWith->GetCGLContext());
        if (!state->context->create())
            LException::Throw(kErrNoContext);
        state->surface = std::make_unique<QOffscreenSurface>(screen);
        // The surface takes the format the context actually got, which may differ from the one
        // requested; the two must be compatible for makeCurrent to work.
        state->surface->setFormat(state->context->format());
        state->surface->create();
        if (!state->surface->isValid())
            LException::Throw(kErrNoContext);
        fGL = std::move(state);
    }
    // Set this before calling Set(), which refuses while the flag is false. It is also true in
    // image mode, where fGL stays null.
    fHasContext = true;
    Set();
    if (fBackingWidth != 0 || fBackingHeight != 0)
        SetBackingSize(fBackingWidth, fBackingHeight);
    // Viewport and scale survive Destroy, so a context made again gets a buffer of its former size
    // here.
    ResizeBuffers();
}

void AVAGLContext::Destroy()
{
    // Framebuffer and blitter own GL objects, which can be released only while their context is
    // current.
    if (fGL && fGL->context && fGL->context->makeCurrent(fGL->surface.get())) {
        fGL->back.reset();
        if (fGL->blitter)
            fGL->blitter->destroy();
        fGL->blitter.reset();
        fGL->context->doneCurrent();
    }
    fGL.reset();
    fBack = QImage();
    fHasContext = false;
}

bool AVAGLContext::Set()
{
    if (!fHasContext)
        return false;
    if (fGL)
        return fGL->context->makeCurrent(fGL->surface.get());
    return true;
}

QOpenGLContext* AVAGLContext::GetCGLContext()
{
    return fGL ? fGL->context.get() : nullptr;
}

bool AVAGLContext::TakeError()
{
    StAVMutex lock(fLock, true);
    bool error = fError;
    fError = false;
    if (fGL && Set()) {
        QOpenGLFunctions* functions = fGL->context->functions();
        // OpenGL can hold several error flags at once and each call returns and clears one, so the
        // loop runs until none is left.
        while (functions->glGetError() != 0)
            error = true;
    }
    return error;
}

void AVAGLContext::SwapBuffers()
{
    StAVMutex lock(fLock, true);
    if (!fHasContext)
        return;
    // A frame counts as swapped only when the context is double-buffered and still draws to the
    // back; after UseSingleBuffer it counts as flushed.
    if (fDoubleBuffered && fDrawBuffer != gl::kFront) {
        Present(true);
        return;
    }
    Set();
    if (fGL)
        fGL->context->functions()->glFlush();
    Present(false);
}

void AVAGLContext::Present(bool swapped)
{
    if (fGL) {
        fFront = fGL->back ? fGL->back->toImage() : QImage();
        fFront.setDevicePixelRatio(fScale);
    } else {
        // QImage shares its pixels until one copy is written to, so the next drawing into fBack
        // leaves this frame unchanged.
        fFront = fBack;
    }
    ++(swapped ? fSwaps : fFlushes);
    // The presenter runs with the context's lock still held. It may call back into the context on
    // the same thread, but other threads wait until it returns.
    if (fPresent)
        fPresent();
}

QImage AVAGLContext::GetFrontBuffer() const
{
    return fFront;
}

void AVAGLContext::SetDrawable(QWidget* window)
{
    StAVMutex lock(fLock, true);
    // Detach first, so that a null window or a missing context ends in the detached state.
    fAttached = false;
    fDrawable = nullptr;
    if (!fHasContext)
        return;
    fDrawable = window;
    fAttached = window != nullptr;
    if (window != nullptr)
        SetBackingScale(window->devicePixelRatioF());
}

void AVAGLContext::SetSyncToVBL(bool sync)
{
    StAVMutex lock(fLock, true);
    // Frames reach the screen through the window's own painting, which the platform already keeps in
    // step with the display; the setting is kept for those who ask.
    fSyncToVBL = sync;
}

void AVAGLContext::SetIsOpaque(bool opaque)
{
    StAVMutex lock(fLock, true);
    fOpaque = opaque;
}

void AVAGLContext::UpdateBoundsQT(const Rect& rect)
{
    StAVMutex lock(fLock, true);
    if (!fHasContext || fDrawable.isNull() || !Set())
        return;
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    // A backing size with both sides positive replaces the rectangle's own size as the viewport,
    // so drawing coordinates then no longer follow the size on screen.
    fViewport =
        fBackingWidth > 0 && fBackingHeight > 0 ? QSize(fBackingWidth, fBackingHeight) : QSize(width, height);
    const int portBottom = fDrawable->height();
    // Flips the vertical axis to an origin at the lower left: in a window 600 high, a rectangle
    // from top 100 to bottom 300 gets y = 600 - 300 = 300.
    fBufferRect = QRect(rect.left, portBottom - rect.bottom, width, height);
    ResizeBuffers();
    Clear();
}

void AVAGLContext::SetBackingSize(int32_t width, int32_t height)
{
    StAVMutex lock(fLock, true);
    fBackingWidth = int16_t(width);
    fBackingHeight = int16_t(height);
}

void AVAGLContext::UseDoubleBuffer()
{
    StAVMutex lock(fLock, true);
    if (fDrawBuffer == gl::kBack)
        return;
    Set();
    fDrawBuffer = gl::kBack;
    fDoubleBuffered = true;
    Clear();
}

// True only when the mode changed; a context already drawing to the front keeps its content.
bool AVAGLContext::UseSingleBuffer()
{
    StAVMutex lock(fLock, true);
    if (fDrawBuffer == gl::kFront)
        return false;
    Set();
    fDrawBuffer = gl::kFront;
    Clear();
    return true;
}

void AVAGLContext::SetBackingScale(double scale)
{
    StAVMutex lock(fLock, true);
    if (scale <= 0 || scale == fScale)
        return;
    fScale = scale;
    ResizeBuffers();
}

void AVAGLContext::ResizeBuffers()
{
    // Points become pixels, rounded: a 101 by 50 viewport at scale 2 needs 202 by 100. Before any
    // bounds are set the viewport is empty, so no buffer is made.
    const QSize pixels = (QSizeF(fViewport) * fScale).toSize();
    if (!fHasContext)
        return;
    if (fGL) {
        if (!Set())
            return;
        if (pixels.isEmpty())
            fGL->back.reset();
        else if (!fGL->back || fGL->back->size() != pixels)
            fGL->back = std::make_unique<QOpenGLFramebufferObject>(pixels);
        return;
    }
    if (pixels.isEmpty()) {
        fBack = QImage();
        return;
    }
    if (fBack.size() != pixels)
        fBack = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    // Set even when the pixel size is unchanged, because the ratio is what lets QPainter take
    // coordinates in points on this image.
    fBack.setDevicePixelRatio(fScale);
}

void AVAGLContext::Clear()
{
    StAVMutex lock(fLock, true);
    // Opacity matters only here, so a change to it shows from the next clear on.
    const QColor clear = fOpaque ? QColor(Qt::black) : QColor(Qt::transparent);
    if (fGL) {
        if (!Set() || !fGL->back)
            return;
        fGL->back->bind();
        QOpenGLFunctions* functions = fGL->context->functions();
        functions->glClearColor(float(clear.redF()), float(clear.greenF()), float(clear.blueF()),
                                float(clear.alphaF()));
        functions->glClear(0x00004000);  // the colour buffer
        fGL->back->release();
        return;
    }
    if (!fBack.isNull())
        fBack.fill(clear);
}

void AVAGLContext::DrawTexture(const AVTexture& texture, const QRectF& texels, const QRectF& target)
{
    StAVMutex lock(fLock, true);
    if (fGL) {
        if (!Set() || !fGL->back || texture.name == 0)
            return;
        // The blitter is made on first use, when the context is known to be current. If that fails
        // it is dropped, the error is kept for TakeError, and the next draw tries again.
        if (!fGL->blitter) {
            fGL->blitter = std::make_unique<QOpenGLTextureBlitter>();
            if (!fGL->blitter->create()) {
                fGL->blitter.reset();
                fError = true;
                return;
            }
        }
        fGL->back->bind();
        const QSize pixels = fGL->back->size();
        // The GL viewport is in pixels while the target is placed within the viewport in points.
        // At scale 2, a 200-point-wide viewport spans 400 pixels, and a target 100 points wide
        // still covers half of it.
        fGL->context->functions()->glViewport(0, 0, pixels.width(), pixels.height());
        const QRect viewport(QPoint(0, 0), fViewport);
        fGL->blitter->bind(texture.target);
        fGL->blitter->blit(texture.name, QOpenGLTextureBlitter::targetTransform(target, viewport),
                           QOpenGLTextureBlitter::sourceTransform(texels, texture.size,
                                                                  QOpenGLTextureBlitter::OriginBottomLeft));
        fGL->blitter->release();
        fGL->back->release();
        return;
    }
    if (fBack.isNull() || texture.image == nullptr || texture.image->isNull()) {
        // A missing image pointer is reported as an error; an empty image or a missing back buffer
        // just draws nothing.
        if (texture.image == nullptr)
            fError = true;
        return;
    }
    // Texels are pixels of the image, whatever its ratio; the target is in points.
    QPainter painter(&fBack);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, *texture.image, texels);
}

int32_t AVAGLContext::ProbeMaximumTextureSize()
{
    if (!fGL)
        return kLargestImageSurface;
    QOpenGLFunctions* functions = fGL->context->functions();
    const char* version = reinterpret_cast<const char*>(functions->glGetString(0x1F02));  // GL_VERSION
    // The version must begin with a number of at least 1.0: "2.1" passes, while text that begins
    // with a letter parses as 0 and is refused.
    if (version == nullptr || std::atof(version) < 1.0)
        return -1;
    // Surfaces are handed over as textures of framebuffer objects.
    if (!QOpenGLFramebufferObject::hasOpenGLFramebufferObjects())
        return -1;
    // Stays -1 if the query writes nothing, which the capability check treats as failure.
    int32_t largest = -1;
    functions->glGetIntegerv(0x0D33, &largest);  // GL_MAX_TEXTURE_SIZE
    return largest;
}

// ---- AVMovableAGLContext ----------------------------------------------------------------------------

AVMovableAGLContext::AVMovableAGLContext(const AVDeviceList& devices, AVAGLContext* shareWith,
                                         bool doubleBuffered)
    : AVAGLContext(devices, shareWith, doubleBuffered), fShareWith(shareWith)
{
}

// The share context is not owned and is used again on each call, so it must outlive this object.
// The lock is held throughout, keeping other lock holders from seeing the context half rebuilt.
void AVMovableAGLContext::SetVideoDevice(const AVDeviceList& devices)
{
    StAVMutex lock(GetLock(), true);
    Destroy();
    try {
        Create(devices, fShareWith);
    } catch (...) {
        LogCaught();
        try {
            // An empty list means all displays, so this second attempt uses the primary screen.
            Create({}, fShareWith);
        } catch (...) {
            LogCaught();
            Destroy();
            return;
        }
    }
    Set();
}

// ---- StGLClient -------------------------------------------------------------------------------------

StGLClient::StGLClient(AVGLContext* context) : fContext(context)
{
    if (fContext == nullptr)
        return;
    // Waits without a time limit; the destructor's unlock pairs with this. With a null context
    // neither happens and both flags stay false.
    fContext->GetLock().Lock(AVTimeStamp::sForever);
    fExisting = fContext->Set();
    fUsable = fExisting && fContext->IsEnabled();
    // The result is dropped on purpose: reading clears errors left by earlier work, so later
    // checks report only what happened inside this block.
    AnyErrors();
}

StGLClient::~StGLClient()
{
    if (fContext == nullptr)
        return;
    // An exception leaving a destructor would end the program, and here it would also skip the
    // unlock.
    try {
        AnyErrors();
    } catch (...) {
        LogCaught();
    }
    fContext->GetLock().Unlock();
}

void StGLClient::SwapBuffers()
{
    if (fContext != nullptr)
        fContext->SwapBuffers();
}

QOpenGLContext* StGLClient::GetCGLContext()
{
    return fContext != nullptr ? fContext->GetCGLContext() : nullptr;
}

bool StGLClient::AnyErrors()
{
    // Reading clears the errors, so a second call straight after reports false unless something
    // new went wrong.
    return fContext != nullptr && fExisting && fContext->TakeError();
}
