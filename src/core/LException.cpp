#include "core/LException.h"

#include "platform/Errors.h"
#include "platform/Failure.h"

#include <new>

// The thread layer keeps count of the exceptions alive on each thread.
#if __has_include("core/threads/LXThread.h")
#include "core/threads/LXThread.h"
#define QUILVAR_HAVE_THREAD_HOOKS 1
#else
#define QUILVAR_HAVE_THREAD_HOOKS 0
#endif

namespace {

void NoteConstructed()
{
#if QUILVAR_HAVE_THREAD_HOOKS
    LXThread::AmConstructingLException();
#endif
}

void NoteDestructed()
{
#if QUILVAR_HAVE_THREAD_HOOKS
    LXThread::AmDestructingLException();
#endif
}

void NoteThrowing()
{
#if QUILVAR_HAVE_THREAD_HOOKS
    LXThread::WillThrowLException();
#endif
}

// Failures raised below core arrive here and leave as the program's own exception.
[[noreturn]] void ThrowPlatformFailure(int32_t code)
{
    LException::Throw(code);
}

const bool sPlatformFailuresRouted = (platform::SetFailureHandler(&ThrowPlatformFailure), true);

}  // namespace

LException::LException(int32_t code, const TCFString& message) : fCode(code), fMessage(message)
{
    Describe();
    NoteConstructed();
}

LException::LException(const LException& other)
    : std::exception(other), fCode(other.fCode), fMessage(other.fMessage), fWhat(other.fWhat)
{
    NoteConstructed();
}

LException& LException::operator=(const LException& other)
{
    fCode = other.fCode;
    fMessage = other.fMessage;
    fWhat = other.fWhat;
    return *this;
}

LException::~LException()
{
    NoteDestructed();
}

void LException::Throw(int32_t code)
{
    Throw(code, TCFString());
}

void LException::Throw(int32_t code, const TCFString& message)
{
    NoteThrowing();
    throw LException(code, message);
}

void LException::SetErrorCode(int32_t code)
{
    fCode = code;
    Describe();
}

void LException::SetErrorString(const TCFString& message)
{
    fMessage = message;
    Describe();
}

void LException::Describe()
{
    fWhat = "error " + std::to_string(fCode);
    if (!fMessage.IsEmpty())
        fWhat += ": " + fMessage.UTF8();
}

int32_t CurrentExceptionCode() noexcept
{
    (void)sPlatformFailuresRouted;
    try {
        throw;
    } catch (const LException& failure) {
        return failure.GetErrorCode();
    } catch (const platform::Error& failure) {
        return failure.Code();
    } catch (const std::bad_alloc&) {
        return kErrNotEnoughMemory;
    } catch (...) {
        return kErrAssertion;
    }
}
