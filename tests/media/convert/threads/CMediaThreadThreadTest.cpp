#include "MediaGraphTesting.h"

#include "core/threads/LXThread.h"
#include "core/types/TFSSpec.h"
#include "media/convert/threads/CMediaDiskSpaceAsker.h"
#include "platform/Errors.h"
#include "support/TestFiles.h"
#include "support/ThreadLayer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include <sched.h>

namespace {

class MediaThreads : public testing::Test {
protected:
    void SetUp() override { StartThreadLayer(); }
};

// An encoder whose work ends as told, after reading its source to the marker.
class ScriptedEncoder : public CMediaEncoder {
public:
    explicit ScriptedEncoder(int32_t result) : fResult(result) {}
    int32_t EncodeSelf() override
    {
        const int32_t sunk = CMediaEncoder::EncodeSelf();
        if (fDstQueues) {
            const uint8_t bytes[3] = {1, 2, 3};
            fDstQueues->WriteData(bytes, 3, kMediaBufferMPEGVideo, false);
        }
        return fResult != 0 ? fResult : sunk;
    }

private:
    int32_t fResult = 0;
};

TEST_F(MediaThreads, OnlyASuccessfulEncoderEndsItsOutputWithTheMarker)
{
    constexpr int32_t kFailure = -18774;
    for (const int32_t result : {0, kFailure}) {
        SCOPED_TRACE(result);
        GraphController controller;
        CMediaEncoderBufferQueues source(64, 4, kMediaBufferMPEGVideo);
        CMediaEncoderBufferQueues destination(64, 4, kMediaBufferMPEGVideo);
        source.WriteEOD();
        auto* encoder = new ScriptedEncoder(result);
        encoder->SetSrcQueues(&source);
        encoder->SetDstQueues(&destination);
        encoder->Start();
        ASSERT_TRUE(controller.RunToEnd());
        EXPECT_EQ(controller.Error(), result);
        // On success the bytes and the marker; on failure nothing was sent on.
        EXPECT_EQ(destination.GetQueueBufferCount(), result == 0 ? 2 : 0);
    }
}

// An encoder that notes whether it ran at the layer's high priority, and the policy the kernel ran it by.
class PriorityProbe : public CMediaEncoder {
public:
    PriorityProbe(bool& high, int& policy) : fHigh(high), fPolicy(policy) {}
    int32_t EncodeSelf() override
    {
        fHigh = LXThread::Current() && LXThread::Current()->GetPriority().high;
        fPolicy = sched_getscheduler(0);
        return CMediaEncoder::EncodeSelf();
    }

private:
    bool& fHigh;
    int& fPolicy;
};

// A high-priority thread gives way at each wait so that the others on its processors run; held to one
// processor, the encoders gave way at every buffer and left it idle, a third of a Video CD's time. There
// the threads run as batch work instead, which a hand-off from another thread does not preempt: each
// picture or block of sound handed on switched to the thread it woke, thousands of times a movie. On
// several processors an encoder runs as every other thread does, neither at the layer's high priority,
// whose pause before each wait holds the lock of every queue, nor in a real-time turn that breaks into
// the decoder's threads.
TEST_F(MediaThreads, AnEncoderRunsAtTheOrdinaryPriority)
{
    cpu_set_t kept;
    CPU_ZERO(&kept);
    ASSERT_EQ(sched_getaffinity(0, sizeof kept, &kept), 0);
    std::vector<int> allowed;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &kept))
            allowed.push_back(cpu);
    std::vector<int> cases = {1};
    if (allowed.size() >= 2)
        cases.push_back(2);
    for (const int processors : cases) {
        SCOPED_TRACE(processors);
        // The encoder's thread takes the mask of the thread that starts it.
        cpu_set_t mask;
        CPU_ZERO(&mask);
        for (int i = 0; i < processors; ++i)
            CPU_SET(allowed[size_t(i)], &mask);
        ASSERT_EQ(sched_setaffinity(0, sizeof mask, &mask), 0);
        GraphController controller;
        CMediaEncoderBufferQueues source(64, 4, kMediaBufferMPEGVideo);
        CMediaEncoderBufferQueues destination(64, 4, kMediaBufferMPEGVideo);
        source.WriteEOD();
        bool high = true;
        int policy = -1;
        auto* encoder = new PriorityProbe(high, policy);
        encoder->SetSrcQueues(&source);
        encoder->SetDstQueues(&destination);
        encoder->Start();
        const bool ran = controller.RunToEnd();
        ASSERT_EQ(sched_setaffinity(0, sizeof kept, &kept), 0);
        ASSERT_TRUE(ran);
        EXPECT_FALSE(high);
        EXPECT_EQ(policy, processors == 1 ? SCHED_BATCH : SCHED_OTHER);
    }
}

TEST_F(MediaThreads, TheFirstCallbackErrorIsKeptAndPositiveOnesReadAsMinusOne)
{
    struct Case {
        std::vector<int32_t> updates;
        int32_t adjusted;
    };
    for (const Case& c : {Case{{5}, -1}, Case{{-39, -50}, -39}, Case{{0, 0}, 0}, Case{{0, -108, 7}, -108}}) {
        ScriptedEncoder encoder(0);
        int32_t last = 0;
        for (int32_t update : c.updates)
            last = encoder.UpdateCallbackError(update);
        EXPECT_EQ(last, c.adjusted);
        EXPECT_EQ(encoder.GetAdjustedCallbackError(), c.adjusted);
    }
}

// A full disk met by a worker: the question goes to the main thread, which alone may show it.
class MainThreadAsker : public CMediaDiskSpaceAsker {
public:
    bool AskTheUserForFreeingSomeDiskSpace() override
    {
        fOnMain = LXThread::Current() == LXThread::MainThread();
        ++fAsked;
        return false;
    }
    std::atomic<bool> fOnMain{false};
    std::atomic<int32_t> fAsked{0};
};

TEST_F(MediaThreads, AFullDiskOnAWorkerIsAskedAboutOnTheMainThreadAndFailsThePass)
{
    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "no full device";
    MainThreadAsker asker;
    CMediaDiskSpaceAsker::Install(&asker);
    {
        GraphController controller;
        const TFSSpec dump = TFSSpec::FromPOSIXPath("/dev/full");
        CMediaEncoderBufferQueues source(4096, 60, kMediaBufferMPEGSystem);
        CMediaEncoderBufferQueues output(65536, 64, kMediaBufferMPEGSystem, &dump, 0);
        const auto bytes = RandomBytes(200000, 11);
        source.WriteData(bytes.data(), static_cast<int32_t>(bytes.size()), kMediaBufferMPEGSystem, true);
        auto* encoder = new CopyingEncoder;
        encoder->SetSrcQueues(&source);
        encoder->SetDstQueues(&output);
        encoder->Start();
        // The source is not ended: the copier fails on the dump before it waits for more.
        ASSERT_TRUE(controller.RunToEnd());
        EXPECT_EQ(controller.Error(), kErrDiskFull);
    }
    CMediaDiskSpaceAsker::Install(nullptr);
    EXPECT_EQ(asker.fAsked, 1);
    EXPECT_TRUE(asker.fOnMain);
}

}  // namespace
