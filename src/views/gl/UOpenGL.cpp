#include "views/gl/UOpenGL.h"

#include "core/Log.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QThread>

#include <optional>

namespace {

std::optional<bool> gAnswer;
bool gForcedOff = false;
int gProbes = 0;

bool SwitchedOffByEnvironment()
{
    return qEnvironmentVariableIntValue("QUILVAR_NO_OPENGL") != 0;
}

bool OnTheMainThread()
{
    const auto* application = QGuiApplication::instance();
    return application != nullptr && QThread::currentThread() == application->thread();
}

// Any failure on the way, including one thrown by a driver, means no OpenGL.
bool Probe()
{
    ++gProbes;
    try {
        QOpenGLContext context;
        if (!context.create())
            return false;
        QOffscreenSurface surface;
        surface.setFormat(context.format());
        surface.create();
        if (!surface.isValid() || !context.makeCurrent(&surface))
            return false;
        context.doneCurrent();
        return true;
    } catch (...) {
        LogCaught();
        return false;
    }
}

}  // namespace

bool UOpenGL::IsAvailable()
{
    if (gForcedOff || SwitchedOffByEnvironment())
        return false;
    // Surfaces are made on the main thread only; elsewhere the answer is no until it has probed.
    if (!gAnswer) {
        if (!OnTheMainThread())
            return false;
        gAnswer = Probe();
    }
    return *gAnswer;
}

void UOpenGL::ForceUnavailable(bool unavailable)
{
    gForcedOff = unavailable;
    gAnswer.reset();
}

int UOpenGL::ProbeCount()
{
    return gProbes;
}
