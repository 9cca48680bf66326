#include "recording/UMPEGExtractor.h"

#include "core/CProgressIndicator.h"
#include "core/LException.h"
#include "platform/Errors.h"
#include "platform/scsi/CdSector.h"
#include "recording/CRecorder.h"
#include "recording/WorkerThread.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <span>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

namespace cd = platform::scsi::cd;

[[noreturn]] void FailWithErrno(const std::string& what)
{
    const int error = errno;
    LException::Throw(error == ENOSPC ? kErrDiskFull : kErrIO,
                      TCFString::CFPrintf("%s: %s", what.c_str(), std::strerror(error)));
}

// The temporary file beside the destination; removed unless it was renamed into place.
class AsideFile {
public:
    explicit AsideFile(const std::string& target) : fTarget(target)
    {
        const size_t slash = target.rfind('/');
        const std::string folder = slash == std::string::npos ? std::string(".") : target.substr(0, slash);
        const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
        std::string pattern = folder + "/." + name + ".XXXXXX";
        fFd = ::mkstemp(pattern.data());
        if (fFd < 0)
            FailWithErrno("The file \"" + name + "\" could not be made");
        fPath = pattern;
    }
    ~AsideFile()
    {
        if (fFd >= 0)
            ::close(fFd);
        if (!fPath.empty())
            ::unlink(fPath.c_str());
    }
    AsideFile(const AsideFile&) = delete;
    AsideFile& operator=(const AsideFile&) = delete;

    void Write(const uint8_t* bytes, size_t count)
    {
        while (count > 0) {
            const ssize_t put = ::write(fFd, bytes, count);
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0)
                FailWithErrno("The file could not be written");
            bytes += put;
            count -= size_t(put);
        }
    }
    void Commit()
    {
        // A plain file, readable as the user's other files are.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fFd, 0666 & ~mask);
        if (::fsync(fFd) != 0 || ::close(fFd) != 0) {
            fFd = -1;
            FailWithErrno("The file could not be written");
        }
        fFd = -1;
        if (::rename(fPath.c_str(), fTarget.c_str()) != 0)
            FailWithErrno("The file could not be put in place");
        fPath.clear();
    }

private:
    std::string fTarget;
    std::string fPath;
    int fFd = -1;
};

void Copy(CRecorder& recorder, long start, long length, const std::string& target,
          CProgressIndicator* progress)
{
    AsideFile file(target);
    const size_t whole = cd::kSectorLength;
    std::vector<uint8_t> sectors(size_t(UMPEGExtractor::kSectorsPerRead) * whole);
    for (long done = 0; done < length;) {
        progress->CheckCancelCondition();
        const int32_t count = int32_t(std::min<long>(UMPEGExtractor::kSectorsPerRead, length - done));
        recorder.ReadSectors(start + done, count, int32_t(whole), sectors.data());
        for (int32_t i = 0; i < count; ++i) {
            const std::span<const uint8_t> sector(sectors.data() + size_t(i) * whole, whole);
            if (cd::ModeOf(sector) != 2)
                LException::Throw(kErrIO, TCFString::CFPrintf("Sector %ld does not hold an MPEG stream.",
                                                              start + done + i));
            file.Write(sector.data() + UMPEGExtractor::kStreamOffset, UMPEGExtractor::kStreamBytes);
        }
        done += count;
        progress->UpdateProgress(count);
    }
    progress->CheckCancelCondition();
    file.Commit();
}

}  // namespace

void UMPEGExtractor::ExtractTrack(long, long start, long length, const TFSSpec& file,
                                  CProgressIndicator* progress)
{
    if (gRecorder == nullptr)
        LException::Throw(kErrNoRecorder);
    ExtractTrack(*gRecorder, start, length, file, progress);
}

void UMPEGExtractor::ExtractTrack(CRecorder& recorder, long start, long length, const TFSSpec& file,
                                  CProgressIndicator* progress)
{
    const std::string target = file.GetPOSIXPath();
    if (target.empty() || start < 0 || length < 0)
        LException::Throw(kErrParam);
    // The failure itself crosses back to the caller, with its message, not only its code.
    std::exception_ptr failure;
    const int32_t result = RunWhileMainServes(
        [&](CProgressIndicator* worker) {
            try {
                Copy(recorder, start, length, target, worker);
            } catch (...) {
                failure = std::current_exception();
                return kErrIO;
            }
            return kNoErr;
        },
        progress);
    if (failure)
        std::rethrow_exception(failure);
    if (result != kNoErr)
        LException::Throw(result);
}
