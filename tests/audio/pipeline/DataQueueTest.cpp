/*
 * Checks the buffers and the queue that carry audio frames from a producer to a consumer, all on
 * one thread. Buffers and their pool are tested alone first; the fixture then drives one pipe
 * through its input and output sides. Frames go in as buffers and come out in order, across buffer
 * borders, until an end marker, an empty buffer or an error closes the stream. Because a read of
 * an open queue waits for data, each test queues enough frames or an ending before it reads.
 */
#include "Recorders.h"

#include "audio/pipeline/CDataQueueSocket.h"
#include "platform/Errors.h"
#include "support/ErrorOf.h"

#include <gmock/gmock.h>

namespace {

constexpr int64_t kAt = CDataSocket::kCurrentPosition;

std::vector<uint8_t> ReadFrom(CDataPullSocket& source, int32_t frames, int64_t position, int32_t* delivered)
{
    // The filler differs from zero, so zeros in the result were written by the read and not left
    // over.
    std::vector<uint8_t> bytes(size_t(frames) * source.GetFrameSize(), 0xEE);
    *delivered = source.Read(bytes.data(), frames, position);
    // Cut to what was delivered, so comparing the vector also checks the count. When the read
    // throws, neither this nor the caller's count is reached.
    bytes.resize(size_t(*delivered) * source.GetFrameSize());
    return bytes;
}

TEST(DataBuffer, ReadsZerosBeforeItsStartAndNothingPastItsEnd)
{
    const std::vector<uint8_t> frames = NumberedFrames(4, 2);
    TRackPtr<CDataBuffer> buffer(new CDataBuffer(2, 4, frames.data(), false));
    int32_t delivered = 0;
    std::vector<uint8_t> expected{0, 0};
    expected.insert(expected.end(), frames.begin(), frames.end());
    // Frame -1 reads as one zero frame, then come the four real ones: 5 of the 6 asked for,
    // leaving the read position at 4.
    EXPECT_EQ(ReadFrom(*buffer, 6, -1, &delivered), expected);
    EXPECT_EQ(delivered, 5);
    EXPECT_EQ(ReadFrom(*buffer, 2, kAt, &delivered), std::vector<uint8_t>{});  // the read position is 4
    EXPECT_EQ(ReadFrom(*buffer, 2, 1, &delivered), (std::vector<uint8_t>{1, 1, 2, 2}));
    EXPECT_EQ(ReadFrom(*buffer, 3, kAt, &delivered), (std::vector<uint8_t>{3, 3}));
    // Frames -5 and -4 lie wholly before the start, yet count as delivered zeros.
    EXPECT_EQ(ReadFrom(*buffer, 2, -5, &delivered), (std::vector<uint8_t>{0, 0, 0, 0}));
    EXPECT_EQ(ReadFrom(*buffer, 1, 100, &delivered), std::vector<uint8_t>{});
    EXPECT_EQ(ErrorOf([&] { buffer->Read(nullptr, -1, 0); }), kErrParam);
}

TEST(DataBuffer, MadeClearOrFromDataAndNeverPastItsRange)
{
    TRackPtr<CDataBuffer> clear(new CDataBuffer(3, 5, nullptr, false));
    EXPECT_EQ(std::vector<uint8_t>(clear->GetData(), clear->GetData() + 15), std::vector<uint8_t>(15, 0));
    EXPECT_EQ(clear->GetFrameCount(), 5);
    EXPECT_EQ(clear->GetError(), 0);
    EXPECT_EQ(ErrorOf([] { CDataBuffer(4, -1, nullptr, false); }), kErrParam);
    EXPECT_EQ(ErrorOf([] { CDataBuffer(-4, 1, nullptr, false); }), kErrParam);
    // Each factor is valid, but the product is 4,294,967,296 bytes, beyond a 32-bit count.
    EXPECT_EQ(ErrorOf([] { CDataBuffer(65536, 65536, nullptr, true); }), kErrParam);
    EXPECT_EQ(CDataBuffer::MakeErrorMarker(1, -36)->GetError(), -36);
    // A marker made with error 0 would look like a plain end, so it carries an assertion error
    // instead.
    EXPECT_EQ(CDataBuffer::MakeErrorMarker(1, 0)->GetError(), kErrAssertion);
}

TEST(DataBuffer, APoolTakesBackWhatItsHoldersLetGoUpToItsSpares)
{
    // A buffer takes 3 frames of 2 bytes, 6 in all, so the limit of 12 bytes keeps two.
    TRackPtr<CDataBufferPool> pool(new CDataBufferPool(2, 3, 12));  // room for two spares
    TRackPtr<CDataBuffer> taken[3] = {pool->Take(), pool->Take(), pool->Take()};
    // A plain pointer that holds no reference, so it doesn't keep the buffer from going back to
    // the pool; it is only compared later.
    const CDataBuffer* second = taken[1].Get();
    EXPECT_EQ(taken[1]->GetFrameCount(), 3);
    taken[1]->Shorten(1);
    // Released in order: the first two become the spares and the third is one too many.
    for (TRackPtr<CDataBuffer>& buffer : taken)
        buffer.Release();
    // The last one kept comes first, whole again; the third found the pool full.
    TRackPtr<CDataBuffer> again = pool->Take();
    EXPECT_EQ(again.Get(), second);
    EXPECT_EQ(again->GetFrameCount(), 3);
    EXPECT_EQ(ErrorOf([&] { again->Shorten(4); }), kErrParam);
    // A buffer outlives its pool's owner, and still goes back to the pool.
    pool.Release();
    // Byte 5 is the last of the buffer's 6, so the whole memory is still usable after the owner's
    // release.
    again->GetMutableData()[5] = 7;
    EXPECT_EQ(again->GetData()[5], 7);
    again.Release();
}

class DataQueue : public testing::Test {
protected:
    void Write(int32_t frames)
    {
        // Numbering starts again at 0 in every write, which makes buffer borders visible in what
        // is read.
        const std::vector<uint8_t> bytes = NumberedFrames(frames, 2);
        EXPECT_EQ(fPipe->Write(bytes.data(), frames, kAt), frames);
    }
    int32_t Read(int32_t frames)
    {
        int32_t delivered = 0;
        // A read that throws skips this assignment and leaves the bytes of the previous read in
        // place.
        fRead = ReadFrom(*fInput, frames, kAt, &delivered);
        return delivered;
    }
    int32_t Queued() const { return fPipe->GetSize(); }

    // The three pointers lead to one pipe object, seen whole, as the consumer's side and as the
    // producer's. The pipe has to be declared first, because the other two are initialized from
    // it.
    TRackPtr<CDataPipe> fPipe{new CDataPipe(2)};
    TRackPtr<CDataQueueInputSocket> fInput{fPipe.Get()};
    TRackPtr<CDataQueueOutputSocket> fOutput{fPipe.Get()};
    std::vector<uint8_t> fRead;
};

TEST_F(DataQueue, AnOpenLengthEndsAtTheEndMarker)
{
    Write(3);
    Write(5);
    Write(2);
    fOutput->SetEOQ();
    // Asks for more than the 10 frames queued; the marker is what lets the read return short
    // instead of waiting for six more.
    EXPECT_EQ(Read(16), 10);
    std::vector<uint8_t> expected = NumberedFrames(3, 2);
    for (int32_t frames : {5, 2}) {
        const auto more = NumberedFrames(frames, 2);
        expected.insert(expected.end(), more.begin(), more.end());
    }
    EXPECT_EQ(fRead, expected);
    EXPECT_TRUE(fInput->IsEnded());
    EXPECT_EQ(fInput->MinAvailable(), 0);
    EXPECT_EQ(Read(4), 0);
    EXPECT_EQ(fInput->GetPosition(), 10);
}

TEST_F(DataQueue, ReadsAcrossBuffersInPieces)
{
    Write(3);
    Write(5);
    // Counts only what is left of the front buffer: 3, not the 8 frames queued in total.
    EXPECT_EQ(fInput->MinAvailable(), 3);
    EXPECT_EQ(Read(2), 2);
    EXPECT_EQ(fInput->MinAvailable(), 1);
    EXPECT_EQ(Read(4), 4);  // one from the first buffer, three from the second
    EXPECT_EQ(fRead, (std::vector<uint8_t>{2, 2, 0, 0, 1, 1, 2, 2}));
    EXPECT_EQ(fInput->MinAvailable(), 2);
    // The second buffer still has 2 unread frames but has already left the queue; the reader holds
    // it.
    EXPECT_EQ(Queued(), 0);
}

TEST_F(DataQueue, EmptyWritesQueueNothingAndTheEndIsMarkedOnce)
{
    Write(0);
    EXPECT_EQ(Queued(), 0);
    EXPECT_EQ(fInput->MinAvailable(), 0);  // an empty queue, answered at once
    EXPECT_FALSE(fInput->IsEnded());
    fOutput->SetEOQ();
    fOutput->SetEOQ();
    // The first ending stands: a later error neither replaces the marker nor adds another.
    fOutput->EndWithError(-36);
    EXPECT_EQ(Queued(), 1);
}

TEST_F(DataQueue, RefusesOutOfOrderAndLateWrites)
{
    const std::vector<uint8_t> bytes = NumberedFrames(4, 2);
    EXPECT_EQ(ErrorOf([&] { fOutput->Write(bytes.data(), 2, 1); }), kErrParam);
    EXPECT_EQ(fOutput->Write(bytes.data(), 2, 0), 2);
    // An explicit position is accepted when it equals the frames written so far, here 2.
    EXPECT_EQ(fOutput->Write(bytes.data(), 2, 2), 2);
    int32_t delivered = 0;
    // The reader is at 0, so 3 would mean skipping frames. The refusal takes nothing, and the read
    // at 0 still gets the first frame.
    EXPECT_EQ(ErrorOf([&] { ReadFrom(*fInput, 1, 3, &delivered); }), kErrParam);
    EXPECT_EQ(ReadFrom(*fInput, 1, 0, &delivered), (std::vector<uint8_t>{0, 0}));
    fOutput->SetEOQ();
    EXPECT_EQ(ErrorOf([&] { fOutput->Write(bytes.data(), 2, kAt); }), kErrQueueEnded);
    EXPECT_EQ(ErrorOf([&] { fOutput->PutBuffer(new CDataBuffer(2, 1, nullptr, false)); }), kErrQueueEnded);
    // Resetting the producer's side clears both its count and its ended state, so position 0 is
    // valid again.
    fOutput->Reset();
    EXPECT_EQ(fOutput->GetWritten(), 0);
    EXPECT_EQ(fOutput->Write(bytes.data(), 1, 0), 1);
}

TEST_F(DataQueue, PutBuffersAreSharedAndAnEmptyOneEndsTheStream)
{
    TRackPtr<CDataBuffer> buffer(new CDataBuffer(2, 3, NumberedFrames(3, 2).data(), false));
    fOutput->PutBuffer(buffer);
    EXPECT_EQ(buffer->RefCount(), 2);  // queued itself, not a copy
    EXPECT_EQ(fOutput->GetWritten(), 3);
    // Refused because its frames are 4 bytes and the queue's are 2.
    EXPECT_EQ(ErrorOf([&] { fOutput->PutBuffer(new CDataBuffer(4, 1, nullptr, false)); }), kErrParam);
    EXPECT_EQ(ErrorOf([&] { fOutput->PutBuffer(nullptr); }), kErrParam);
    fOutput->PutBuffer(new CDataBuffer(2, 0, nullptr, false));
    // The reader stops at the empty buffer, so nothing may follow it.
    EXPECT_TRUE(fOutput->IsEOQSet());
    EXPECT_EQ(ErrorOf([&] { Write(1); }), kErrQueueEnded);
    EXPECT_EQ(Read(5), 3);
    EXPECT_TRUE(fInput->IsEnded());
}

TEST_F(DataQueue, AKnownLengthIsNeverExceeded)
{
    TRackPtr<CDataPipe> pipe(new CDataPipe(1, 100));
    const std::vector<uint8_t> bytes = NumberedFrames(200, 1);
    pipe->Write(bytes.data(), 200, kAt);
    int32_t delivered = 0;
    // The length given to the pipe limits the read to 100 frames, though 150 were asked for and
    // 200 are there.
    EXPECT_EQ(ReadFrom(*pipe, 150, 0, &delivered).size(), 100u);
    EXPECT_EQ(pipe->MinAvailable(), 100);  // the rest of the one buffer, never asked for
    pipe->SetEOQ();
    // The position has reached the length, so the answer is 0 without looking at the queue.
    EXPECT_EQ(ReadFrom(*pipe, 10, kAt, &delivered).size(), 0u);
    EXPECT_EQ(pipe->GetSize(), 1);  // the end marker was not taken
}

TEST_F(DataQueue, TheProducersFailureFollowsItsFrames)
{
    Write(3);
    fOutput->EndWithError(kErrIO);
    // The three frames are delivered and counted before the error is thrown, which is why the
    // position below is 3.
    EXPECT_EQ(ErrorOf([&] { Read(5); }), kErrIO);
    EXPECT_EQ(fInput->GetPosition(), 3);  // the frames that arrived before the failure
    EXPECT_EQ(fInput->GetError(), kErrIO);
    // The error stays with the reader and is thrown again by each later read, until both sides are
    // reset.
    EXPECT_EQ(ErrorOf([&] { Read(5); }), kErrIO);
    EXPECT_EQ(ErrorOf([&] { Write(1); }), kErrQueueEnded);
    fPipe->ResetBoth();
    EXPECT_EQ(fInput->GetError(), 0);
    Write(1);
    EXPECT_EQ(Read(1), 1);
}

TEST_F(DataQueue, ResetDropsWhatIsQueuedEndMarkerIncluded)
{
    Write(3);
    Write(4);
    // Leaves the reader holding two frames of the first buffer, so the reset has to drop these as
    // well as the queue's contents.
    EXPECT_EQ(Read(1), 1);
    fOutput->SetEOQ();
    fInput->Reset();
    EXPECT_EQ(Queued(), 0);
    EXPECT_EQ(fInput->GetPosition(), 0);
    EXPECT_FALSE(fInput->IsEnded());
    EXPECT_EQ(fInput->MinAvailable(), 0);
}

TEST_F(DataQueue, ABufferOfAnotherFrameSizeIsRefusedAndNotKept)
{
    // Put on the pipe accepts a frame size that PutBuffer refuses, so the mismatch is found only
    // when the reader takes the buffer.
    fPipe->Put(new CDataBuffer(1, 3, NumberedFrames(3, 1).data(), false));
    Write(2);
    // The buffer is off the queue before it is refused; if it stayed, every later read would fail
    // on it too.
    EXPECT_EQ(ErrorOf([&] { Read(4); }), kErrParam);
    EXPECT_EQ(Read(2), 2);  // the next buffer, not the refused one
    EXPECT_EQ(fRead, NumberedFrames(2, 2));
}

}  // namespace

TEST_F(DataQueue, ATransferReadsStraightIntoTheBuffersItQueues)
{
    // Remembers the memory each read filled.
    class Source : public RecordingSource {
    public:
        using RecordingSource::RecordingSource;
        int32_t Read(void* buffer, int32_t frames, int64_t position) override
        {
            // Noted on entry, so that the addresses can be compared with those of the queued
            // buffers: equal ones mean that no copy was made.
            fInto.push_back(static_cast<const uint8_t*>(buffer));
            return RecordingSource::Read(buffer, frames, position);
        }
        std::vector<const uint8_t*> fInto;
    };
    const std::vector<uint8_t> bytes = NumberedFrames(7, 2);
    TRackPtr<Source> source(new Source(2, bytes, true));
    // The size is in bytes: 5 bytes are two and a half frames of 2 bytes, hence 3. Seven frames
    // then go as 3, 3 and 1.
    source->PushDataTo(fOutput, 5, nullptr);  // rounded up to chunks of 3 frames
    fOutput->SetEOQ();
    // Stops the test here on a mismatch, since the loop below indexes this list.
    ASSERT_EQ(source->fInto.size(), 3u);
    EXPECT_EQ(fOutput->GetWritten(), 7);
    const int32_t frames[] = {3, 3, 1};
    for (size_t index = 0; index < 3; ++index) {
        // Waits without limit, which is fine only because three buffers and the marker are already
        // queued.
        TRackPtr<CDataBuffer> buffer = fPipe->Get(LXTimeStamp::sNever);
        ASSERT_TRUE(buffer);
        EXPECT_EQ(buffer->GetData(), source->fInto[index]);
        ASSERT_EQ(buffer->GetFrameCount(), frames[index]);
        // Chunks start 6 bytes apart in the source data, so the last one covers bytes 12 and 13.
        EXPECT_TRUE(std::equal(buffer->GetData(), buffer->GetData() + 2 * frames[index],
                               bytes.begin() + int64_t(6 * index)));
    }
    EXPECT_EQ(fPipe->Get(LXTimeStamp::sNever)->GetFrameCount(), 0);  // the end marker
    // After the end, as for a write: refused, and nothing queued.
    EXPECT_EQ(ErrorOf([&] { source->PushDataTo(fOutput, 6, nullptr); }), kErrQueueEnded);
    EXPECT_EQ(Queued(), 0);
}
