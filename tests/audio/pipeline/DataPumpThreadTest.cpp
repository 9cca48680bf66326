#include "PipelineThreads.h"
#include "Recorders.h"
#include "support/TestFiles.h"

#include "audio/pipeline/CDataPullSocketRegulator.h"
#include "audio/pipeline/CDataPumpThread.h"
#include "audio/pipeline/CDataQueueSocket.h"
#include "core/Failure.h"
#include "core/LException.h"
#include "platform/Errors.h"
#include "support/ErrorOf.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cstring>

namespace {

// A pipe that counts how often its size is asked for, so that a test can tell when a regulator has
// looked at it again.
class CountingPipe : public CDataPipe {
public:
    using CDataPipe::CDataPipe;
    int32_t GetSize() const override
    {
        ++fSizeQueries;
        return CDataPipe::GetSize();
    }
    mutable std::atomic<int32_t> fSizeQueries{0};
};

// A byte stream longer than 2 GiB that holds nothing: each 4 KiB page is filled with a byte that
// depends on all the bits of the page's number, so that a position that wrapped shows in the data.
class LongSource : public CDataPullSocket {
public:
    explicit LongSource(int64_t frames) : CDataPullSocket(1), fFrames(frames) {}

    static uint8_t ByteAt(int64_t position)
    {
        return uint8_t((uint64_t(position >> 12) * 0x9E3779B97F4A7C15u) >> 56);
    }

    int32_t Read(void* buffer, int32_t frames, int64_t position) override
    {
        const int64_t at = position == kCurrentPosition ? fPosition : position;
        if (at < 0 || frames < 0)
            LException::Throw(kErrParam);
        const auto n = int32_t(std::clamp<int64_t>(fFrames - at, 0, frames));
        auto* out = static_cast<uint8_t*>(buffer);
        for (int32_t i = 0; i < n;) {
            const int64_t page = at + i;
            const auto run = int32_t(std::min<int64_t>(n - i, 4096 - page % 4096));
            std::memset(out + i, ByteAt(page), size_t(run));
            i += run;
        }
        fPosition = at + n;
        return n;
    }
    int64_t GetFrameCount() const override { return fFrames; }

private:
    int64_t fFrames = 0;
    int64_t fPosition = 0;
};

class DataPumpThread : public testing::Test {
protected:
    // Reads the whole stream of `input` on this thread; its error, or 0.
    int32_t Drain(const TRackPtr<CDataPullSocket>& input)
    {
        return ErrorOf([&] { input->PushDataTo(fReceived, 5000, nullptr); });
    }
    void Pump(const TRackPtr<CDataPullSocket>& source, const TRackPtr<CDataPushSocket>& sink)
    {
        fPump = fThreads.Start(new CDataPumpThread(source, sink, 16384));
    }

    EndedThreads fThreads;
    int32_t fPump = 0;
    TRackPtr<RecordingSink> fReceived{new RecordingSink(1)};
};

TEST_F(DataPumpThread, MovesASourceThroughAPipeAndMarksItsEnd)
{
    const std::vector<uint8_t> bytes = RandomBytes(100000);
    TRackPtr<CDataPipe> pipe(new CDataPipe(1));
    TRackPtr<RecordingSource> source(new RecordingSource(1, bytes, true));
    Pump(source, pipe);
    EXPECT_EQ(Drain(pipe), 0);
    EXPECT_EQ(fReceived->fBytes, bytes);
    EXPECT_EQ(fThreads.ErrorOf(fPump), 0);
    // Six whole pieces and the short seventh, one buffer each, then the end marker.
    EXPECT_EQ(source->fReads.size(), 7u);
    EXPECT_TRUE(pipe->IsEnded());
}

TEST_F(DataPumpThread, OverAnotherSinkItOnlyTransfers)
{
    TRackPtr<RecordingSource> source(new RecordingSource(1, RandomBytes(40000)));
    TRackPtr<RecordingSink> sink(new RecordingSink(1));
    Pump(source, sink);
    EXPECT_EQ(fThreads.ErrorOf(fPump), 0);
    StXCritical critical;  // what the pump thread wrote, seen after its end
    EXPECT_EQ(sink->fBytes, RandomBytes(40000));
    EXPECT_EQ(sink->fFlushes, std::vector<bool>{false});
}

TEST_F(DataPumpThread, AProducersFailureReachesTheConsumerAfterItsData)
{
    TRackPtr<CDataPipe> pipe(new CDataPipe(1));
    TRackPtr<RecordingSource> source(new RecordingSource(1, RandomBytes(100000), true));
    source->fFailAtFrame = 50000;
    source->fFailure = kErrIO;
    Pump(source, pipe);
    EXPECT_EQ(Drain(pipe), kErrIO);  // not a short read that would pass for the end
    const std::vector<uint8_t> before = RandomBytes(3 * 16384);
    EXPECT_EQ(pipe->GetPosition(), 3 * 16384);
    EXPECT_TRUE(std::equal(before.begin(), before.begin() + 3 * 15000, fReceived->fBytes.begin()));
    EXPECT_EQ(fThreads.ErrorOf(fPump), kErrIO);
}

TEST_F(DataPumpThread, AKillWakesItFromAWaitOnItsSource)
{
    TRackPtr<CDataPipe> upstream(new CDataPipe(1));  // nothing is ever written into it
    TRackPtr<CDataPipe> downstream(new CDataPipe(1));
    Pump(upstream, downstream);
    ASSERT_TRUE(ServeUntil([&] { return fThreads.GetThreadState(fPump) == LXThread::kWaiting; }));
    EXPECT_EQ(fThreads.DeleteThread(fPump, kErrUserCanceled, false), 0);
    EXPECT_EQ(Drain(downstream), kErrUserCanceled);
    EXPECT_EQ(fThreads.ErrorOf(fPump), kErrUserCanceled);
}

TEST_F(DataPumpThread, APumpThatNeverRanStillEndsItsQueue)
{
    TRackPtr<CDataPullSocket> source(new RecordingSource(1, RandomBytes(10)));
    TRackPtr<CDataPipe> destroyed(new CDataPipe(1));
    delete new CDataPumpThread(source, destroyed, 16);
    EXPECT_EQ(Drain(destroyed), kErrQuietCancel);

    TRackPtr<CDataPipe> killed(new CDataPipe(1));
    auto* pump = new CDataPumpThread(source, killed, 16);
    const int32_t id = pump->GetThread()->GetID();
    ASSERT_TRUE(fThreads.AddThreadID(id));
    EXPECT_EQ(fThreads.DeleteThread(id, kErrUserCanceled, false), 0);
    EXPECT_EQ(Drain(killed), kErrUserCanceled);
    EXPECT_EQ(fThreads.ErrorOf(id), kErrUserCanceled);
}

TEST_F(DataPumpThread, AKillWakesItFromTheRegulatorsPause)
{
    TRackPtr<CountingPipe> pipe(new CountingPipe(1));
    const std::vector<uint8_t> first = RandomBytes(10);
    pipe->Write(first.data(), 10, CDataSocket::kCurrentPosition);  // the queue is full at one buffer
    TRackPtr<RecordingSource> source(new RecordingSource(1, RandomBytes(1000)));
    TRackPtr<CDataPullSocket> regulator(
        new CDataPullSocketRegulator(source, pipe, 1, 1, LXDuration::Milliseconds(1)));
    Pump(regulator, pipe);
    ASSERT_TRUE(ServeUntil([&] { return pipe->fSizeQueries >= 3; }));
    EXPECT_EQ(fThreads.DeleteThread(fPump, kErrUserCanceled, false), 0);
    // The pump has ended before the queue is read: reading first would make room, and the regulator
    // could let the pump go on before its kill reached it.
    EXPECT_EQ(fThreads.ErrorOf(fPump), kErrUserCanceled);
    std::vector<uint8_t> received(20);
    EXPECT_EQ(ErrorOf([&] { pipe->Read(received.data(), 20, CDataSocket::kCurrentPosition); }),
              kErrUserCanceled);
    EXPECT_EQ(pipe->GetPosition(), 10);  // the buffer queued before the pump started
    EXPECT_TRUE(std::equal(first.begin(), first.end(), received.begin()));
    EXPECT_EQ(source->fReadCount, 0);
}

TEST_F(DataPumpThread, TheRegulatorHoldsTheProducerFromTheHighMarkToBelowTheLowOne)
{
    TRackPtr<CountingPipe> pipe(new CountingPipe(1));
    for (int i = 0; i < 7; ++i)
        pipe->Write(RandomBytes(4).data(), 4, CDataSocket::kCurrentPosition);
    TRackPtr<RecordingSource> source(new RecordingSource(1, RandomBytes(100)));
    TRackPtr<CDataPullSocketRegulator> regulator(
        new CDataPullSocketRegulator(source, pipe, 8, 4, LXDuration::Milliseconds(1)));
    std::vector<uint8_t> out(10);
    EXPECT_EQ(regulator->Read(out.data(), 10, 0), 10);  // 7 queued: straight through
    EXPECT_EQ(pipe->fSizeQueries, 1);

    pipe->Write(RandomBytes(4).data(), 4, CDataSocket::kCurrentPosition);
    TRackPtr<RecordingSink> sink(new RecordingSink(1));
    Pump(regulator, sink);
    std::vector<uint8_t> taken(4);
    for (int32_t queued = 8; queued > 3; --queued) {
        // The regulator has looked at the queue again since the last buffer was taken.
        const int32_t seen = pipe->fSizeQueries;
        ASSERT_TRUE(ServeUntil([&] { return pipe->fSizeQueries >= seen + 2; }));
        EXPECT_EQ(source->fReadCount, 1) << queued << " queued";
        EXPECT_EQ(pipe->Read(taken.data(), 4, CDataSocket::kCurrentPosition), 4);
    }
    EXPECT_EQ(fThreads.ErrorOf(fPump), 0);
    EXPECT_GE(source->fReadCount, 2);
    EXPECT_EQ(pipe->GetSize(), 3);
}

TEST_F(DataPumpThread, ARegulatorNeedsMarksItCanReach)
{
    TRackPtr<CDataPullSocket> source(new RecordingSource(1, {}));
    TRackPtr<CDataPipe> pipe(new CDataPipe(1));
    const LXDuration pause = LXDuration::Milliseconds(1);
    EXPECT_EQ(ErrorOf([&] { CDataPullSocketRegulator(source, pipe, 8, 0, pause); }), kErrParam);
    EXPECT_EQ(ErrorOf([&] { CDataPullSocketRegulator(source, pipe, 4, 8, pause); }), kErrParam);
    EXPECT_EQ(ErrorOf([&] { CDataPullSocketRegulator(source, pipe, 8, 4, LXDuration()); }), kErrParam);
    EXPECT_EQ(ErrorOf([&] { CDataPullSocketRegulator(source, nullptr, 8, 4, pause); }), kErrParam);
}

TEST_F(DataPumpThread, CarriesAStreamPastTwoGibibytes)
{
    const int64_t length = (int64_t(1) << 31) + 3 * 4096 + 5;
    TRackPtr<CDataPipe> pipe(new CDataPipe(1));
    TRackPtr<CDataPullSocket> regulated(
        new CDataPullSocketRegulator(new LongSource(length), pipe, 8, 4, LXDuration::Milliseconds(1)));
    fPump = fThreads.Start(new CDataPumpThread(regulated, pipe, 1 << 20));
    // Read in pieces that do not fall on pages, checking one byte of every page and the whole tail.
    const int32_t piece = (1 << 20) + 7;
    std::vector<uint8_t> out(static_cast<size_t>(piece));
    int64_t at = 0;
    int64_t wrongPages = 0;
    int32_t got = 0;
    do {
        got = pipe->Read(out.data(), piece, CDataSocket::kCurrentPosition);
        for (int64_t page = (at + 4095) / 4096 * 4096; page < at + got; page += 4096)
            wrongPages += out[size_t(page - at)] != LongSource::ByteAt(page);
        at += got;
    } while (got == piece);
    EXPECT_EQ(wrongPages, 0);
    EXPECT_EQ(at, length);
    EXPECT_EQ(pipe->GetPosition(), length);
    ASSERT_GE(got, 4096 * 3 + 5);
    for (int64_t position = length - 4096 * 3 - 5; position < length; ++position)
        ASSERT_EQ(out[size_t(position - (length - got))], LongSource::ByteAt(position)) << position;
    EXPECT_TRUE(pipe->IsEnded());
    EXPECT_EQ(fThreads.ErrorOf(fPump), 0);
    StXCritical critical;  // the count the pump thread kept, seen after its end
    EXPECT_EQ(pipe->GetWritten(), length);
}

}  // namespace
