/*
 * Drives a graph of media threads from the main thread and supplies simple stages for it.
 * ServeUntil alternates turns for the workers with platform events, and GraphController waits
 * through it until its thread count is zero. The consumer and the encoder pass the pause gate
 * before each queue read and loop until the end marker, a failure or an exception ends them.
 */
#include "MediaGraphTesting.h"

#include "core/LException.h"
#include "core/threads/LXThread.h"
#include "media/convert/UPauseEncoder.h"
#include "platform/Errors.h"
#include "platform/MainLoop.h"
#include "support/Shell.h"
#include "support/TestFiles.h"

bool ServeUntil(const std::function<bool()>& done, double seconds)
{
    const LXTimeStamp deadline = LXTimeStamp::MillisecondsFromNow(static_cast<long long>(seconds * 1000));
    while (!done()) {
        if (!deadline.IsFuture())
            return false;
        LXThread::Yield(nullptr);
        platform::ProcessPendingEvents(1);
        LXThreadSleep(1);
    }
    LXThread::Yield(nullptr);
    return true;
}

int32_t CollectingConsumer::Consume()
{
    std::vector<uint8_t> block(static_cast<size_t>(fReadSize));
    for (;;) {
        UPauseEncoder::BlockWhilePaused();
        int32_t len = fReadSize;
        const MediaEncoderBufferType type = fQueues->ReadData(block.data(), len);
        // ReadData sets len to what it delivered. The bytes are kept before type is examined, so
        // data that comes along with the marker is not lost.
        fOut->bytes.insert(fOut->bytes.end(), block.begin(), block.begin() + len);
        fOut->taken += len;
        // Tested ahead of the marker, so a threshold reached on the last read still fails and
        // leaves sawEOD false.
        if (fFailAfter >= 0 && fOut->taken >= fFailAfter)
            return fFailure;
        if (type == kMediaBufferEOD) {
            fOut->sawEOD = true;
            return 0;
        }
    }
}

int32_t CopyingEncoder::EncodeSelf()
{
    std::vector<uint8_t> block(static_cast<size_t>(fReadSize));
    for (;;) {
        UPauseEncoder::BlockWhilePaused();
        int32_t len = fReadSize;
        const MediaEncoderBufferType type = fSrcQueues->ReadData(block.data(), len);
        fDstQueues->WriteData(block.data(), len, fDstQueues->GetQueueBufferType(), false);
        if (type == kMediaBufferEOD) {
            fEndOfSource = true;
            return 0;
        }
    }
}

GraphController::GraphController()
    : fController(std::make_unique<CThreadController>(LXThread::Group::kFreeLevel, false))
{
    fController->MakeDefaultController();
}

GraphController::~GraphController()
{
    RunToEnd(10);
}

bool GraphController::RunToEnd(double seconds)
{
    return ServeUntil([this] { return fController->GetCount() == 0; }, seconds);
}

int32_t GraphController::Error() const
{
    return fController->GetKillError();
}

void TestCancel::CheckCancel()
{
    // Counted before the flag is tested, so a test can see that a wait has asked.
    ++fChecks;
    if (fCancelled)
        LException::Throw(kErrUserCanceled);
}

const std::filesystem::path& SampleProgramStream()
{
    static TempFolder folder;
    // The initialiser runs once, at the first call, and needs folder constructed before it.
    static const std::filesystem::path file = [] {
        const auto path = folder / "grain.mpg";
        ShellOutput("ffmpeg -v error -nostdin -f lavfi -i testsrc2=size=350x242:rate=25 -f lavfi -i "
                    "sine=f=440:r=48000 "
                    "-vf noise=alls=24:allf=t+u -t 2.3 -c:v mpeg2video -b:v 3M -c:a mp2 -f vob " +
                    Quoted(path.string()));
        return path;
    }();
    return file;
}
