/*
 * Runs transfers between an in-memory source and sink that log their calls, then compares those
 * logs with the exact chunks, positions and flushes expected. PushDataTo moves the source's whole
 * length, while PushSomeDataTo moves a given number of frames from a given position. A transfer
 * passes through read, write and progress report chunk by chunk, and flushes the sink at the end.
 * The failure tests check how far that path got before the error reached the caller.
 */
#include "Recorders.h"

#include "core/LException.h"
#include "platform/Errors.h"
#include "support/ErrorOf.h"

#include <gmock/gmock.h>

namespace {

using Calls = std::vector<std::pair<int32_t, int64_t>>;
// As a position this means reading on from where the last read ended, so a log full of kAt shows
// that no explicit position was asked for.
constexpr int64_t kAt = CDataSocket::kCurrentPosition;

// Keeps the frame count of each report and can cancel the transfer from inside the callback.
class CountingProgress : public CDataSocket::Progress {
public:
    void ReportFrames(int32_t frames) override
    {
        fReports.push_back(frames);
        // The report is stored before the throw, so the cancelling one is counted too. With
        // fStopAfter at 0 it never cancels.
        if (fStopAfter > 0 && int(fReports.size()) == fStopAfter)
            LException::Throw(kErrUserCanceled);
    }
    std::vector<int32_t> fReports;
    int fStopAfter = 0;
};

TEST(DataTransfer, ReadsWholeChunksAndCutsTheLastToTheFramesLeft)
{
    TRackPtr<RecordingSource> source(new RecordingSource(4, NumberedFrames(10, 4)));
    TRackPtr<RecordingSink> sink(new RecordingSink(4));
    CountingProgress progress;
    source->PushDataTo(sink, 16, &progress);
    // 16 bytes hold four 4-byte frames. The length of 10 is known, so the last request is cut to
    // 10 - 8 = 2 frames instead of relying on a short read.
    EXPECT_EQ(source->fReads, (Calls{{4, 0}, {4, 4}, {2, 8}}));
    EXPECT_EQ(sink->fWrites, (Calls{{4, 0}, {4, 4}, {2, 8}}));
    EXPECT_EQ(sink->fBytes, NumberedFrames(10, 4));
    // One flush for the whole transfer, and it is not marked final.
    EXPECT_EQ(sink->fFlushes, std::vector<bool>{false});
    EXPECT_EQ(progress.fReports, (std::vector<int32_t>{4, 4, 2}));
}

TEST(DataTransfer, TheBufferIsRoundedUpToWholeFrames)
{
    // Pairs of buffer bytes and the chunk in frames they give. With 4-byte frames, 5 bytes round
    // up to 2 frames and 9 bytes to 3.
    const std::pair<int32_t, int32_t> cases[] = {{1, 1}, {4, 1}, {5, 2}, {8, 2}, {9, 3}};
    for (const auto& [bufferBytes, chunk] : cases) {
        TRackPtr<RecordingSource> source(new RecordingSource(4, NumberedFrames(6, 4)));
        TRackPtr<RecordingSink> sink(new RecordingSink(4));
        source->PushDataTo(sink, bufferBytes, nullptr);
        // Six frames are more than the largest chunk here, so the first read shows the full chunk
        // size, not a cut one.
        EXPECT_EQ(source->fReads.front().first, chunk) << bufferBytes;
        EXPECT_EQ(sink->fBytes, NumberedFrames(6, 4)) << bufferBytes;
    }
}

TEST(DataTransfer, AnOpenLengthIsReadInOrderUntilAShortRead)
{
    TRackPtr<RecordingSource> source(new RecordingSource(2, NumberedFrames(8, 2), true));
    TRackPtr<RecordingSink> sink(new RecordingSink(2));
    CountingProgress progress;
    source->PushDataTo(sink, 8, &progress);
    // 8 frames in chunks of 4: the third read finds nothing, and its empty write still goes to the sink.
    EXPECT_EQ(source->fReads, (Calls{{4, kAt}, {4, kAt}, {4, kAt}}));
    EXPECT_EQ(sink->fWrites, (Calls{{4, kAt}, {4, kAt}, {0, kAt}}));
    // The empty chunk is reported as well, so a progress object must accept 0.
    EXPECT_EQ(progress.fReports, (std::vector<int32_t>{4, 4, 0}));
    EXPECT_EQ(sink->fBytes, NumberedFrames(8, 2));
}

TEST(DataTransfer, AnEmptySourceIsOnlyFlushed)
{
    TRackPtr<RecordingSource> source(new RecordingSource(4, {}));
    TRackPtr<RecordingSink> sink(new RecordingSink(4));
    source->PushDataTo(sink, 16, nullptr);
    EXPECT_TRUE(source->fReads.empty());
    EXPECT_EQ(sink->fFlushes, std::vector<bool>{false});
    // A count of zero or less moves nothing and answers 0, yet still flushes, which brings the
    // flushes to three.
    EXPECT_EQ(source->PushSomeDataTo(sink, 0, 0, 16, nullptr), 0);
    EXPECT_EQ(source->PushSomeDataTo(sink, -3, 0, 16, nullptr), 0);
    EXPECT_TRUE(source->fReads.empty());
    EXPECT_EQ(sink->fFlushes.size(), 3u);
}

TEST(DataTransfer, RefusesWhatCannotBeMovedBeforeAnyDataMoves)
{
    TRackPtr<RecordingSource> source(new RecordingSource(4, NumberedFrames(4, 4)));
    TRackPtr<RecordingSink> narrow(new RecordingSink(2));
    TRackPtr<RecordingSink> sink(new RecordingSink(4));
    EXPECT_EQ(ErrorOf([&] { source->PushDataTo(narrow, 16, nullptr); }), kErrParam);
    // PushDataTo has asked for the length once by the time it refuses. PushSomeDataTo is given its
    // count, so the number of queries stays at 1 below.
    EXPECT_EQ(source->fCountQueries, 1);
    EXPECT_EQ(ErrorOf([&] { source->PushSomeDataTo(narrow, 4, 0, 16, nullptr); }), kErrParam);
    EXPECT_EQ(source->fCountQueries, 1);
    EXPECT_EQ(ErrorOf([&] { source->PushDataTo(sink, 0, nullptr); }), kErrParam);
    EXPECT_EQ(ErrorOf([&] { source->PushSomeDataTo(nullptr, 4, 0, 16, nullptr); }), kErrParam);
    // Rounded up to whole 4-byte frames, INT32_MAX becomes 2147483648, one more than an int32_t
    // can hold.
    EXPECT_EQ(ErrorOf([&] { source->PushDataTo(sink, INT32_MAX, nullptr); }), kErrParam);  // past 2 GiB
    // Both sides have frame size 0, so they match each other and the refusal must come from the
    // size itself.
    TRackPtr<RecordingSource> shapeless(new RecordingSource(0, {}));
    TRackPtr<RecordingSink> shapelessSink(new RecordingSink(0));
    EXPECT_EQ(ErrorOf([&] { shapeless->PushDataTo(shapelessSink, 16, nullptr); }), kErrParam);
    EXPECT_TRUE(source->fReads.empty());
    EXPECT_TRUE(narrow->fFlushes.empty() && sink->fFlushes.empty() && shapelessSink->fFlushes.empty());
}

TEST(DataTransfer, SomeFramesFromAPositionOrInOrder)
{
    TRackPtr<RecordingSource> source(new RecordingSource(1, NumberedFrames(10, 1)));
    TRackPtr<RecordingSink> sink(new RecordingSink(1));
    EXPECT_EQ(source->PushSomeDataTo(sink, 7, 2, 3, nullptr), 7);
    // Seven frames from position 2 in chunks of 3 are read at 2, 5 and 8, the last cut to one
    // frame.
    EXPECT_EQ(source->fReads, (Calls{{3, 2}, {3, 5}, {1, 8}}));
    EXPECT_EQ(sink->fBytes, (std::vector<uint8_t>{2, 3, 4, 5, 6, 7, 8}));
    // In order it goes on after frame 8 and stops at the short read.
    EXPECT_EQ(source->PushSomeDataTo(sink, 5, kAt, 4, nullptr), 1);
    // Four frames are asked for, the smaller of the count 5 and the chunk 4, but only frame 9 is
    // left.
    EXPECT_EQ(source->fReads.back(), (std::pair<int32_t, int64_t>{4, kAt}));
    EXPECT_EQ(sink->fBytes.back(), 9);
}

TEST(DataTransfer, AFailureStopsTheTransferAndReachesTheCaller)
{
    TRackPtr<RecordingSource> source(new RecordingSource(1, NumberedFrames(100, 1)));
    // Chunks of 20 end at frames 20, 40 and 60. The third passes 50 and throws, so 40 frames have
    // reached the sink.
    source->fFailAtFrame = 50;
    source->fFailure = kErrIO;
    TRackPtr<RecordingSink> sink(new RecordingSink(1));
    EXPECT_EQ(ErrorOf([&] { source->PushDataTo(sink, 20, nullptr); }), kErrIO);
    EXPECT_EQ(sink->fBytes, NumberedFrames(40, 1));  // what was written stays written
    EXPECT_TRUE(sink->fFlushes.empty());

    TRackPtr<RecordingSource> whole(new RecordingSource(1, NumberedFrames(100, 1)));
    CountingProgress progress;
    // Cancelling at the second report leaves two reads of the ten that 100 frames would take.
    progress.fStopAfter = 2;
    EXPECT_EQ(ErrorOf([&] { whole->PushSomeDataTo(sink, 100, 0, 10, &progress); }), kErrUserCanceled);
    EXPECT_EQ(whole->fReads.size(), 2u);
}

// A source that claims more frames than it was asked for.
class BoastingSource : public CDataPullSocket {
public:
    BoastingSource() : CDataPullSocket(1) {}
    // Leaves the buffer untouched; only the answer matters. Asked for 4 frames, it claims 5.
    int32_t Read(void*, int32_t frames, int64_t) override { return frames + 1; }
    int64_t GetFrameCount() const override { return 10; }
};

TEST(DataTransfer, ASourceThatClaimsTooMuchIsRefused)
{
    TRackPtr<BoastingSource> source(new BoastingSource);
    TRackPtr<RecordingSink> sink(new RecordingSink(1));
    EXPECT_EQ(ErrorOf([&] { source->PushDataTo(sink, 4, nullptr); }), kErrAssertion);
    // The claimed count is checked before the sink is called, so no write is logged.
    EXPECT_TRUE(sink->fWrites.empty());
}

TEST(DataSocket, ThrowErrorThrowsOnlyCodes)
{
    // Zero stands for no error and returns normally, while a non-zero code reaches the caller
    // unchanged.
    EXPECT_EQ(ErrorOf([] { CDataSocket::ThrowError(0); }), 0);
    EXPECT_EQ(ErrorOf([] { CDataSocket::ThrowError(-39); }), -39);
}

}  // namespace
