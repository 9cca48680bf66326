/*
 * Copies the stream bytes of a run of Mode 2 sectors into a file, on a worker thread while the
 * main thread keeps serving progress. One ExtractTrack overload supplies the current recorder; the
 * other checks the arguments and hands Copy to RunWhileMainServes. Copy reads blocks of whole
 * sectors, checks each sector and appends its payload to an ExtractedFile, which is committed
 * last. An exception on the worker is caught there and rethrown on the calling thread.
 */
#include "recording/UMPEGExtractor.h"

#include "core/CProgressIndicator.h"
#include "core/LException.h"
#include "platform/AsideFile.h"
#include "platform/Errors.h"
#include "platform/scsi/CdSector.h"
#include "recording/CRecorder.h"
#include "recording/CThreadSafeProgressIndicator.h"
#include "recording/WorkerThread.h"

#include <exception>
#include <span>
#include <string>
#include <vector>

namespace {

namespace cd = platform::scsi::cd;

// The file is written aside and takes its name once whole; until then a stop or failure removes it.
class ExtractedFile {
public:
    explicit ExtractedFile(const std::string& target)
    {
        if (const int32_t error = fAside.Create(target))
            LException::Throw(error,
                              TCFString::CFPrintf("The file \"%s\" could not be made.",
                                                  TFSSpec::FromPOSIXPath(target).GetName().UTF8().c_str()));
    }

    void Write(const uint8_t* bytes, size_t count)
    {
        if (const int32_t error = fAside.Output().WriteAt(fWritten, std::span<const uint8_t>(bytes, count)))
            LException::Throw(error, TCFString("The file could not be written."));
        // The offset moves only after a good write, so it is both the bytes written and the next
        // position: after two sectors it is 2 * 2,324 = 4,648.
        fWritten += int64_t(count);
    }
    void Commit()
    {
        if (const int32_t error = fAside.Commit())
            LException::Throw(error, TCFString("The file could not be put in place."));
    }

private:
    platform::AsideFile fAside;
    int64_t fWritten = 0;
};

void Copy(CRecorder& recorder, long start, long length, const std::string& target,
          CProgressIndicator* progress)
{
    ExtractedFile file(target);
    const size_t whole = cd::kSectorLength;
    std::vector<uint8_t> sectors(size_t(UMPEGExtractor::kSectorsPerRead) * whole);
    for (long done = 0; done < length;) {
        // The progress is used without a null check: RunWhileMainServes hands the job a real
        // object even when its caller gave none.
        progress->CheckCancelCondition();
        // The last read may be short: 60 sectors are read as 27, 27 and 6. A length of 0 skips the
        // loop and commits an empty file.
        const int32_t count = int32_t(std::min<long>(UMPEGExtractor::kSectorsPerRead, length - done));
        recorder.ReadSectors(start + done, count, int32_t(whole), sectors.data());
        for (int32_t i = 0; i < count; ++i) {
            const std::span<const uint8_t> sector(sectors.data() + size_t(i) * whole, whole);
            // The sector is checked before its bytes are written, and the message gives the
            // address on the disc: start 1000, done 27 and i 3 name sector 1030.
            if (cd::ModeOf(sector) != 2)
                LException::Throw(kErrIO, TCFString::CFPrintf("Sector %ld does not hold an MPEG stream.",
                                                              start + done + i));
            file.Write(sector.data() + UMPEGExtractor::kStreamOffset, UMPEGExtractor::kStreamBytes);
        }
        done += count;
        progress->UpdateProgress(count);
    }
    // The loop checks for a stop only before a read, so one that arrives during the last block is
    // caught here, before Commit can replace an existing file.
    CThreadSafeProgressIndicator::CheckCancelBeforeKeeping(progress);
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
    // Capturing locals by reference works because RunWhileMainServes returns only after the job
    // has ended, or when it could not be started.
    const int32_t result = RunWhileMainServes(
        [&](CProgressIndicator* worker) {
            try {
                Copy(recorder, start, length, target, worker);
            } catch (...) {
                failure = std::current_exception();
                // This code only marks the job as failed; the caller sees the stored exception
                // instead, which is tested first.
                return kErrIO;
            }
            return kNoErr;
        },
        progress);
    if (failure)
        std::rethrow_exception(failure);
    // Reached when the job stored no exception, as when the worker thread could not be started.
    if (result != kNoErr)
        LException::Throw(result);
}
