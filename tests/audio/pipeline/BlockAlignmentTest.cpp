/*
 * Checks that a block alignment socket turns reads of any position and length into whole-block
 * reads of its source. The source stands in for a device with fixed blocks: it throws on an
 * unaligned read, logs each request, and delivers frames whose values are their own numbers. The
 * fixture's read helper compares what arrives with those numbers and tracks where the next
 * in-order read should begin. Tests therefore judge both the data and, through the log, how many
 * source reads it cost.
 */
#include "audio/pipeline/CBlockAlignmentSocket.h"
#include "core/LException.h"
#include "platform/Errors.h"
#include "support/ErrorOf.h"

#include <cstring>
#include <gmock/gmock.h>
#include <random>

namespace {

using Calls = std::vector<std::pair<int32_t, int64_t>>;
constexpr int64_t kAt = CDataSocket::kCurrentPosition;

// Frames of 4 bytes, each its own number, that can only be read in whole blocks at block boundaries.
class BlockSource : public CDataPullSocket {
public:
    BlockSource(int32_t block, int32_t frames) : CDataPullSocket(4), fBlock(block), fFrames(frames) {}

    int32_t Read(void* buffer, int32_t frames, int64_t position) override
    {
        // Logged before the checks, so a refused request still appears in the list.
        fReads.emplace_back(frames, position);
        // An empty request is refused too, so the socket has to answer a read of no frames without
        // coming here.
        if (position % fBlock != 0 || frames % fBlock != 0 || frames == 0)
            LException::Throw(kErrAssertion);
        if (fFailure != 0)
            LException::Throw(fFailure);
        // Short at the end and zero beyond it: with 1,000 frames, 588 asked at 588 gives 412, and
        // a start at 1,176 gives a negative difference that is raised to 0.
        const auto n = int32_t(std::max<int64_t>(0, std::min<int64_t>(frames, fFrames - position)));
        auto* out = static_cast<uint32_t*>(buffer);
        for (int32_t i = 0; i < n; ++i)
            out[i] = uint32_t(position + i);
        return n;
    }
    int64_t GetFrameCount() const override { return fFrames; }

    Calls fReads;
    int32_t fFailure = 0;

private:
    int32_t fBlock = 0;
    int32_t fFrames = 0;
};

class BlockAlignment : public testing::Test {
protected:
    void Make(int32_t block, int32_t frames)
    {
        // The fixture and the socket use the same source object, which lets a test read its log
        // and set its failure while the socket is in use.
        fSource = new BlockSource(block, frames);
        fSocket = new CBlockAlignmentSocket(fSource, block);
        fExpectedNext = 0;
    }
    // Reads and checks that every frame delivered is the right one; answers the frames delivered.
    int32_t Read(int32_t frames, int64_t position)
    {
        // One element more than asked for, so there is a guard value to look at even when every
        // frame is delivered.
        std::vector<uint32_t> out(size_t(frames) + 1, 0xFFFFFFFF);
        const int32_t delivered = fSocket->Read(out.data(), frames, position);
        const uint32_t first = position == kAt ? fExpectedNext : uint32_t(position);
        for (int32_t i = 0; i < delivered; ++i)
            EXPECT_EQ(out[size_t(i)], first + uint32_t(i)) << "frame " << i;
        EXPECT_EQ(out[size_t(delivered)], 0xFFFFFFFF);  // nothing written past what was delivered
        // A positioned read moves the in-order position as well, even when it delivers nothing:
        // after 0 frames at 2,000 the next is expected at 2,000.
        fExpectedNext = first + uint32_t(delivered);
        return delivered;
    }

    TRackPtr<BlockSource> fSource;
    TRackPtr<CBlockAlignmentSocket> fSocket;
    uint32_t fExpectedNext = 0;
};

TEST_F(BlockAlignment, SmallReadsInOrderAreServedFromTheCachedBlock)
{
    Make(588, 5000);
    EXPECT_EQ(Read(100, 0), 100);
    EXPECT_EQ(Read(100, kAt), 100);
    EXPECT_EQ(Read(388, kAt), 388);
    EXPECT_EQ(fSource->fReads, (Calls{{588, 0}}));
    EXPECT_EQ(Read(10, kAt), 10);
    EXPECT_EQ(fSource->fReads, (Calls{{588, 0}, {588, 588}}));
}

TEST_F(BlockAlignment, TheAlignedMiddleGoesStraightThrough)
{
    Make(588, 5000);
    // Frames 500 to 1,699: 88 from the end of block 0, all 588 of the second block, and 524 from
    // the block at 1,176.
    EXPECT_EQ(Read(1200, 500), 1200);
    EXPECT_EQ(fSource->fReads, (Calls{{588, 0}, {588, 588}, {588, 1176}}));
    EXPECT_EQ(Read(1, kAt), 1);  // at 1,700, still in the cached block
    EXPECT_EQ(fSource->fReads.size(), 3u);
    // Three aligned blocks arrive as one source request, not three.
    EXPECT_EQ(Read(588 * 3, 588 * 4), 588 * 3);
    EXPECT_EQ(fSource->fReads.back(), (std::pair<int32_t, int64_t>{588 * 3, 588 * 4}));
}

TEST_F(BlockAlignment, ASourceThatEndsEndsTheRead)
{
    Make(588, 1000);
    EXPECT_EQ(Read(588, 588), 412);
    EXPECT_EQ(fSource->fReads, (Calls{{588, 588}}));
    EXPECT_EQ(Read(10, kAt), 0);
    EXPECT_EQ(Read(600, 900), 100);
    EXPECT_EQ(Read(5, 2000), 0);
    EXPECT_EQ(fSocket->GetFrameCount(), 1000);
}

TEST_F(BlockAlignment, AnyRangeReadsTheSameFramesAsTheSourceHolds)
{
    std::mt19937 random(7);
    for (int32_t block : {1, 3, 588}) {
        Make(block, 4000);
        for (int i = 0; i < 300; ++i) {
            const auto position = int32_t(random() % 4200);
            const auto frames = int32_t(random() % 1500);
            // The first round reads in order from a new socket, so its position has to start at
            // frame 0.
            const bool inOrder = i % 3 == 0;
            const int32_t from = inOrder ? int32_t(fExpectedNext) : position;
            // Positions reach 4,199, past the 4,000 frames, where the difference is negative and
            // nothing is expected.
            const int32_t expected = std::max(0, std::min(frames, 4000 - from));
            EXPECT_EQ(Read(frames, inOrder ? kAt : position), expected)
                << "block " << block << ", " << frames << " at " << position;
        }
    }
}

TEST_F(BlockAlignment, RefusesWhatItCannotServe)
{
    EXPECT_EQ(ErrorOf([] { CBlockAlignmentSocket(new BlockSource(4, 10), 0); }), kErrParam);
    EXPECT_EQ(ErrorOf([] { CBlockAlignmentSocket(nullptr, 4); }), kErrParam);
    Make(4, 100);
    std::vector<uint32_t> out(8);
    EXPECT_EQ(ErrorOf([&] { fSocket->Read(out.data(), 2, -1); }), kErrParam);
    // The start is valid by itself, but adding 2 frames would overflow 64 bits.
    EXPECT_EQ(ErrorOf([&] { fSocket->Read(out.data(), 2, INT64_MAX - 1); }), kErrParam);
    EXPECT_EQ(Read(6, 0), 6);
    fSource->fFailure = kErrIO;
    // Frames 6 to 13 need the block at 8, whose read fails. Calling the socket directly leaves the
    // fixture's expected position at 6.
    EXPECT_EQ(ErrorOf([&] { fSocket->Read(out.data(), 8, kAt); }), kErrIO);
    fSource->fFailure = 0;
    EXPECT_EQ(Read(2, kAt), 2);  // the failed read did not move the position: frames 6 and 7
}

}  // namespace
