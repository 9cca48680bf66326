#include "views/gl/UOpenGL.h"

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

// Any failure on the way, including one thrown by a driver, means no OpenGL.
bool Probe()
{
    ++gProbes;
    auto* application = QGuiApplication::instance();
    if (application == nullptr || QThread::currentThread() != application->thread())
        return false;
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
        return false;
    }
}

}  // namespace

bool UOpenGL::IsAvailable()
{
    if (gForcedOff || SwitchedOffByEnvironment())
        return false;
    if (!gAnswer)
        gAnswer = Probe();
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
