/*
 * Raises, describes and classifies the program's failures, and carries them across boundaries that
 * pass just a number. Two hooks are given to the platform layer during static initialisation: one
 * turns its failures into LException, the other describes a caught failure for the log. Describing
 * an LException also leaves its values in a slot of the thread, which TakeGivenUpFailure empties
 * and RaiseGivenUpFailure turns into a new exception on the waiting side. Constructors and
 * destructor report to LXThread, so a constructor added here must report too.
 */
#include "core/LException.h"

#include "core/GivenUpFailure.h"

#include "core/Log.h"
#include "core/threads/LXThread.h"
#include "core/types/CBigFile.h"
#include "platform/Errors.h"
#include "platform/Failure.h"
#include "platform/Files.h"
#include "platform/Log.h"

#include <new>
#include <utility>
#include <vector>

namespace {

// Failures raised below core arrive here and leave as the program's own exception.
[[noreturn]] void ThrowPlatformFailure(int32_t code, const platform::SourceLocation& where)
{
    LException::Throw(code, where);
}

// The comma expression runs the registration while this constant is initialised; the value true
// carries no information.
const bool sPlatformFailuresRouted = (platform::SetFailureHandler(&ThrowPlatformFailure), true);

// One slot per thread, so that the failures of jobs running side by side do not mix.
thread_local std::optional<GivenUpFailure> tGivenUp;

// What a catch that gives up logs of the failure it caught; an LException is also kept for whoever
// hands its code on.
std::string DescribeCaughtFailure()
{
    // Rethrowing is how the type of the current exception is found. Outside a handler a bare throw
    // ends the program.
    try {
        throw;
    } catch (const LException& failure) {
        // This overwrites what the slot held, while KeepFailure leaves an earlier failure in
        // place. The other branches do not touch the slot.
        tGivenUp = GivenUpFailure{failure.GetErrorCode(), failure.GetErrorString(), failure.GetWhere()};
        return std::string(failure.what()) + ", raised at " + failure.GetPlace();
    } catch (const platform::Error& failure) {
        return "error " + std::to_string(failure.Code());
    } catch (const std::exception& failure) {
        return failure.what();
    } catch (...) {
        return "unknown";
    }
}

const bool sCaughtFailuresDescribed = (platform::SetCaughtDescriber(&DescribeCaughtFailure), true);

}  // namespace

std::optional<GivenUpFailure> TakeGivenUpFailure()
{
    // The exchange empties the slot; moving out of the optional would leave it engaged, and a
    // second take would find a hollow failure.
    return std::exchange(tGivenUp, std::nullopt);
}

void KeepFailedCode(int32_t code, const platform::SourceLocation& where)
{
    KeepFailure(code, TCFString(), where);
}

void KeepFailure(int32_t code, const TCFString& message, const platform::SourceLocation& where)
{
    if (!tGivenUp)
        tGivenUp = GivenUpFailure{code, message, where};
}

void RaiseGivenUpFailure(int32_t code, const std::optional<GivenUpFailure>& failure,
                         const platform::SourceLocation& here)
{
    if (!failure)
        LException::Throw(code, here);
    // A failure told without a place (a stop seen before the work began) is raised from here.
    LException::Throw(code, failure->message, *failure->where.file_name() != '\0' ? failure->where : here);
}

LException::LException(int32_t code, const TCFString& message, const platform::SourceLocation& where)
    : fCode(code), fMessage(message), fWhere(where)
{
    // The text is built now because what() is noexcept and returns a pointer into fWhat.
    Describe();
    LXThread::AmConstructingLException();
}

LException::LException(const LException& other)
    : std::exception(other), fCode(other.fCode), fMessage(other.fMessage), fWhere(other.fWhere),
      fWhat(other.fWhat)
{
    // A copy is one more live exception, and its destructor will report as well; without this call
    // the thread's count would come out too low.
    LXThread::AmConstructingLException();
}

LException& LException::operator=(const LException& other)
{
    // Assignment creates no object, so LXThread is told nothing.
    fCode = other.fCode;
    fMessage = other.fMessage;
    fWhere = other.fWhere;
    fWhat = other.fWhat;
    return *this;
}

LException::~LException()
{
    LXThread::AmDestructingLException();
}

void LException::Throw(int32_t code, const platform::SourceLocation& where)
{
    Throw(code, TCFString(), where);
}

void LException::Throw(int32_t code, const TCFString& message, const platform::SourceLocation& where)
{
    LXThread::WillThrowLException();
    throw LException(code, message, where);
}

std::string LException::GetPlace() const
{
    return platform::SourcePlace(fWhere);
}

void LException::SetErrorCode(int32_t code)
{
    fCode = code;
    // Without this, what() would go on giving the text of the old code.
    Describe();
}

void LException::SetErrorString(const TCFString& message)
{
    fMessage = message;
    Describe();
}

void LException::Describe()
{
    // Code -36 gives "error -36"; with the message "Disk" it gives "error -36: Disk".
    fWhat = "error " + std::to_string(fCode);
    if (!fMessage.IsEmpty())
        fWhat += ": " + fMessage.UTF8();
}

int32_t CurrentExceptionCode() noexcept
{
    (void)sPlatformFailuresRouted;
    (void)sCaughtFailuresDescribed;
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

bool HandlingReadError() noexcept
{
    return CurrentExceptionCode() == kErrIO;
}

void ThrowReadError(int32_t code, const std::string& path, int64_t offset,
                    const platform::SourceLocation& where)
{
    throw LException(code, ReadErrorText(path, offset), where);
}

void ThrowFirstReadErrorOf(const std::string& path)
{
    platform::File file;
    if (file.Open(path, platform::OpenMode::kRead) == kNoErr) {
        constexpr size_t kBlock = 64 << 10;
        std::vector<uint8_t> block(kBlock);
        for (int64_t at = 0;;) {
            size_t read = 0;
            // A failed read may still have delivered bytes, so the failing place is the block's
            // start plus those: 131072 + 512 gives 131584.
            if (const int32_t failed = file.ReadAt(at, block, read))
                ThrowReadError(failed, path, at + int64_t(read));
            if (read == 0)
                break;
            // Advances by what came, not by the block size, since a read may fall short.
            at += int64_t(read);
        }
    }
    LException::Throw(kErrIO);
}

void LogCaughtUnlessNotOfTheKind(const platform::SourceLocation& where) noexcept
{
    try {
        throw;
    } catch (const LException& failure) {
        switch (failure.GetErrorCode()) {
        case kErrBadFileFormat:
        case kErrEndOfFile:
        case kErrResourceNotFound:
        case kErrNotADiscImage: return;
        default: break;
        }
    } catch (...) {
    }
    // The rethrow above has been handled, but the caller's catch is still open, so its exception
    // is the current one again and can be logged.
    platform::LogCaught(where);
}
