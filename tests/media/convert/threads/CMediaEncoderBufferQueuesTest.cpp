/*
 * Drives the buffer queue between media threads, and the single buffer it is built from, with the
 * test acting as both writer and reader. Written bytes are packed into buffers from a fixed pool,
 * a flush or the marker sends on a partly filled one, and the reader gives each buffer back once
 * it is done with it. The counts of queued, free, read and written show whether a buffer or byte
 * was lost. Since writer and reader share one thread, a test must stay within its pool, drain as
 * it goes or have its data dropped. Further tests cover the copy of the stream on disk and its
 * failures.
 */
#include "media/convert/threads/CMediaEncoderBufferQueues.h"

#include "core/LException.h"
#include "core/types/TFSSpec.h"
#include "media/convert/threads/CMediaDiskSpaceAsker.h"
#include "media/convert/threads/CMediaEncoder.h"
#include "platform/Errors.h"
#include "support/TestFiles.h"
#include "support/ThreadLayer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <numeric>

namespace {

// A byte's value tells its position, so lost, doubled or reordered bytes show up in a plain
// comparison. Values wrap after 255.
std::vector<uint8_t> Counting(size_t n, uint8_t from = 0)
{
    std::vector<uint8_t> bytes(n);
    std::iota(bytes.begin(), bytes.end(), from);
    return bytes;
}

// Everything up to the marker, in reads of `step` bytes; the type of the last read.
MediaEncoderBufferType ReadAll(CMediaEncoderBufferQueues& queues, std::vector<uint8_t>& out, int32_t step)
{
    std::vector<uint8_t> block(static_cast<size_t>(step));
    for (;;) {
        // ReadData overwrites len with the count it delivered, so the request has to be set again
        // for each round.
        int32_t len = step;
        const auto type = queues.ReadData(block.data(), len);
        // The append comes before the type is looked at, because the read that meets the marker
        // can still deliver bytes in front of it.
        out.insert(out.end(), block.begin(), block.begin() + len);
        if (type == kMediaBufferEOD)
            return type;
    }
}

class MediaQueues : public testing::Test {
protected:
    void SetUp() override { StartThreadLayer(); }
};

TEST_F(MediaQueues, SmallWritesPackIntoFullBuffersOfTheTypeOfTheWriteThatStartedThem)
{
    CMediaEncoderBufferQueues queues(16, 4, kMediaBufferMPEGVideo);
    const auto bytes = Counting(30);
    queues.WriteData(bytes.data(), 10, kMediaBufferMPEGAudio, false);
    // Six of these ten bytes fill the audio buffer up to 16 and the other four start a new one as
    // PCM. The first buffer stays MPEGAudio although its last six bytes were written as PCM.
    queues.WriteData(bytes.data() + 10, 10, kMediaBufferPCM, false);
    queues.WriteData(bytes.data() + 20, 10, kMediaBufferPCM, false);
    // The second buffer holds 14 bytes by now but is still the writer's, and it does not count as
    // queued until the flush.
    EXPECT_EQ(queues.GetQueueBufferCount(), 1);
    queues.FlushWriteBuffer();
    ASSERT_EQ(queues.GetQueueBufferCount(), 2);
    EXPECT_EQ(queues.GetBytesInQueue(), 30);

    CMediaEncoderBuffer* first = queues.GetBuffer();
    CMediaEncoderBuffer* second = queues.GetBuffer();
    EXPECT_EQ(first->GetBufferSize(), 16);
    EXPECT_EQ(second->GetBufferSize(), 14);
    EXPECT_EQ(first->GetBufferType(), kMediaBufferMPEGAudio);
    EXPECT_EQ(second->GetBufferType(), kMediaBufferPCM);
    EXPECT_EQ(std::vector<uint8_t>(second->Peek(), second->Peek() + 14),
              std::vector<uint8_t>(bytes.begin() + 16, bytes.end()));
    // Bytes leave the queue's count and enter the read total when GetBuffer hands them out, not
    // when the buffer is put back.
    EXPECT_EQ(queues.GetBytesInQueue(), 0);
    EXPECT_EQ(queues.GetTotalBytesRead(), 30);
    // A buffer from GetBuffer belongs to the caller until it is returned here; both must come back
    // for the pool to be at 4 again.
    queues.PutFreeBuffer(first);
    queues.PutFreeBuffer(second);
    EXPECT_EQ(queues.GetFreeQueueBufferCount(), 4);
}

TEST_F(MediaQueues, BlocksMadeInPlaceReadLikeWrittenOnesAndAFailedFillKeepsEveryBuffer)
{
    CMediaEncoderBufferQueues queues(16, 3, kMediaBufferMPEGVideo);
    const auto bytes = Counting(40);
    size_t from = 0;
    // Copies the next bytes of the source and returns how many it made. It moves from along, so
    // the offset also shows whether the queue called it.
    const auto fill = [&](uint8_t* to, int32_t n) {
        const size_t k = std::min(size_t(n), bytes.size() - from);
        std::copy_n(bytes.begin() + std::ptrdiff_t(from), k, to);
        from += k;
        return int32_t(k);
    };
    ASSERT_TRUE(queues.WriteInPlace(16, kMediaBufferMPEGSystem, fill));
    // A block beyond a buffer, and any block behind a partly written buffer, goes the copying way.
    EXPECT_FALSE(queues.WriteInPlace(17, kMediaBufferMPEGSystem, fill));
    queues.WriteData(bytes.data() + 16, 4, kMediaBufferMPEGSystem, false);
    // WriteData has just taken bytes 16 to 19, so the source offset is moved past them by hand.
    // The refused call below must not run fill: that would use up bytes 20 to 35 and leave only 4
    // for the last block.
    from = 20;
    EXPECT_FALSE(queues.WriteInPlace(16, kMediaBufferMPEGSystem, fill));
    queues.FlushWriteBuffer();
    // The exception passes through to the caller, but the buffer that was taken for the block has
    // to return to the pool first.
    EXPECT_THROW(queues.WriteInPlace(16, kMediaBufferMPEGSystem,
                                     [](uint8_t*, int32_t) -> int32_t { LException::Throw(kErrEndOfFile); }),
                 LException);
    // Two of the three buffers are queued, with 16 and 4 bytes. A buffer lost in the failed fill
    // would make this 0.
    EXPECT_EQ(queues.GetFreeQueueBufferCount(), 1);
    ASSERT_TRUE(queues.WriteInPlace(16, kMediaBufferMPEGSystem, fill));
    EXPECT_EQ(queues.GetTotalBytesWritten(), 36);
    EXPECT_EQ(queues.GetBytesInQueue(), 36);

    std::vector<uint8_t> out(36);
    int32_t len = 36;
    // One read crosses three buffers of 16, 4 and 16 bytes. It is satisfied before any marker, so
    // it answers the data type.
    EXPECT_EQ(queues.ReadData(out.data(), len), kMediaBufferMPEGSystem);
    EXPECT_EQ(len, 36);
    EXPECT_EQ(out, std::vector<uint8_t>(bytes.begin(), bytes.begin() + 36));
    EXPECT_EQ(queues.GetFreeQueueBufferCount(), 3);
}

// The muxer makes its packs at write places: between written bytes they must keep the stream's order,
// and a place that no longer fits its buffer sends that buffer on rather than splitting.
TEST_F(MediaQueues, BytesMadeAtWritePlacesKeepTheStreamsOrderAndNeverSplit)
{
    CMediaEncoderBufferQueues queues(16, 3, kMediaBufferMPEGVideo);
    const auto bytes = Counting(26);
    queues.WriteData(bytes.data(), 6, kMediaBufferMPEGSystem, false);
    // The place at 6 ends at 14 and fits the first buffer. The one at 14 would end at 22, beyond
    // 16, so the first buffer goes out with 14 bytes and the place opens the second.
    for (const size_t at : {6u, 14u}) {
        uint8_t* place = queues.WritePlace(8, kMediaBufferMPEGSystem);
        ASSERT_NE(place, nullptr);
        std::copy_n(bytes.begin() + std::ptrdiff_t(at), 8, place);
        // A null source means the bytes already stand at the place handed out; this call only
        // counts them in. Until then they are not part of the stream.
        queues.WriteData(nullptr, 8, kMediaBufferMPEGSystem, false);
    }
    EXPECT_EQ(queues.GetQueueBufferCount(), 1);
    // Ordinary writes carry on behind the made bytes: 8 and 4 make the second buffer's 12.
    queues.WriteData(bytes.data() + 22, 4, kMediaBufferMPEGSystem, false);
    queues.FlushWriteBuffer();
    EXPECT_EQ(queues.WritePlace(17, kMediaBufferMPEGSystem), nullptr);
    EXPECT_EQ(queues.GetTotalBytesWritten(), 26);

    CMediaEncoderBuffer* first = queues.GetBuffer();
    EXPECT_EQ(std::vector<uint8_t>(first->Peek(), first->Peek() + first->GetBufferSize()),
              std::vector<uint8_t>(bytes.begin(), bytes.begin() + 14));
    queues.PutFreeBuffer(first);
    std::vector<uint8_t> rest(12);
    int32_t len = 12;
    EXPECT_EQ(queues.ReadData(rest.data(), len), kMediaBufferMPEGSystem);
    EXPECT_EQ(rest, std::vector<uint8_t>(bytes.begin() + 14, bytes.end()));
    // A queue that throws its data away has no place to make it in.
    queues.SetIsDummyQueue(true);
    EXPECT_EQ(queues.WritePlace(8, kMediaBufferMPEGSystem), nullptr);
}

// The demuxer parses packets where the queue holds them: such reads keep the stream's order with copied
// ones, leave bytes that straddle two buffers to a copying read, and keep their buffer until the next read.
TEST_F(MediaQueues, BytesReadInPlaceKeepTheStreamsOrderAndTheirBufferUntilTheNextRead)
{
    CMediaEncoderBufferQueues queues(16, 3, kMediaBufferMPEGSystem);
    const auto bytes = Counting(32);
    // Two full buffers and the marker use up the pool of 3, so the free count starts at 0 and any
    // buffer given back shows at once.
    queues.WriteData(bytes.data(), 32, kMediaBufferMPEGSystem, true);
    queues.WriteEOD();
    const uint8_t* first = queues.ReadInPlace(10);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(first, first + 10),
              std::vector<uint8_t>(bytes.begin(), bytes.begin() + 10));
    // 10 and 6 are exactly the first buffer's 16 bytes, so this read still lies in one piece.
    const uint8_t* second = queues.ReadInPlace(6);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second, first + 10);
    // The emptied buffer is still the reader's: its bytes may be in use.
    EXPECT_EQ(queues.GetFreeQueueBufferCount(), 0);
    // More than a buffer holds can never lie in one piece. Even this refused call counts as the
    // next read and releases the first buffer, so the pointers from it are no longer valid.
    EXPECT_EQ(queues.ReadInPlace(17), nullptr);
    EXPECT_EQ(queues.GetFreeQueueBufferCount(), 1);
    std::vector<uint8_t> rest(20);
    int32_t len = 20;
    EXPECT_EQ(queues.ReadData(rest.data(), len), kMediaBufferEOD);
    ASSERT_EQ(len, 16);
    EXPECT_TRUE(std::equal(rest.begin(), rest.begin() + 16, bytes.begin() + 16));
    EXPECT_EQ(queues.GetTotalBytesRead(), 32);
}

TEST_F(MediaQueues, TheMarkerEndsReadsShortAndCarriesNoBytes)
{
    struct Case {
        int32_t written;
        int32_t asked;
    };
    // No data at all, a last buffer holding 5 bytes, four buffers exactly full, and one byte into
    // a fifth. Each asks for more than was written, so that the read runs into the marker: asking
    // for just 64 of 64 would stop before it. The largest case needs five buffers and the
    // marker's, within the pool of 8.
    for (const Case c : {Case{0, 100}, Case{37, 100}, Case{64, 65}, Case{65, 1000}}) {
        SCOPED_TRACE(c.written);
        CMediaEncoderBufferQueues queues(16, 8, kMediaBufferPCM);
        const auto bytes = Counting(static_cast<size_t>(c.written), 3);
        queues.WriteData(bytes.data(), c.written, kMediaBufferPCM, false);
        queues.FlushWriteBuffer();
        queues.WriteEOD();
        std::vector<uint8_t> out(static_cast<size_t>(c.asked));
        int32_t len = c.asked;
        EXPECT_EQ(queues.ReadData(out.data(), len), kMediaBufferEOD);
        EXPECT_EQ(len, c.written);
        out.resize(static_cast<size_t>(len));
        EXPECT_EQ(out, bytes);
        EXPECT_EQ(queues.GetBytesInQueue(), 0);
        EXPECT_EQ(queues.GetFreeQueueBufferCount(), 8);  // the marker went back too
    }
}

TEST_F(MediaQueues, AReadThatEndsWithItsBufferAnswersTheDataTypeAndTheNextMeetsTheMarker)
{
    CMediaEncoderBufferQueues queues(16, 4, kMediaBufferMPEGVideo);
    const auto bytes = Counting(16);
    queues.WriteData(bytes.data(), 16, kMediaBufferMPEGVideo, true);
    queues.WriteEOD();
    uint8_t out[16] = {};
    int32_t len = 16;
    // The request is met by the last data buffer, and the read does not look ahead to see that the
    // marker is next.
    EXPECT_EQ(queues.ReadData(out, len), kMediaBufferMPEGVideo);
    EXPECT_EQ(len, 16);
    len = 16;
    EXPECT_EQ(queues.ReadData(out, len), kMediaBufferEOD);
    EXPECT_EQ(len, 0);
}

TEST_F(MediaQueues, ADummyQueueDropsWhatWasQueuedAndHandsTheReaderTheMarker)
{
    TempFolder folder;
    const TFSSpec dump = TFSSpec::FromPOSIXPath((folder / "dump").string());
    CMediaEncoderBufferQueues queues(16, 4, kMediaBufferMPEGSystem, &dump, 0);
    const auto bytes = Counting(40);
    // 40 bytes fill two buffers and leave 8 in the writer's, which is why two are queued.
    queues.WriteData(bytes.data(), 40, kMediaBufferMPEGSystem, false);
    EXPECT_EQ(queues.GetQueueBufferCount(), 2);

    queues.SetIsDummyQueue(true);
    // Dropped buffers count as read: 2 times 16. The 8 bytes in the unfinished buffer are not
    // among them.
    EXPECT_EQ(queues.GetTotalBytesRead(), 32);
    queues.WriteData(bytes.data(), 40, kMediaBufferMPEGSystem, true);  // would block on 4 buffers otherwise
    queues.WriteData(bytes.data(), 40, kMediaBufferMPEGSystem, true);
    queues.WriteEOD();
    // Dropped bytes still count as written, three times 40.
    EXPECT_EQ(queues.GetTotalBytesWritten(), 120);

    std::vector<uint8_t> out;
    EXPECT_EQ(ReadAll(queues, out, 100), kMediaBufferEOD);
    EXPECT_TRUE(out.empty());
    // The copy on disk has all of it.
    EXPECT_EQ(ReadBytes(folder / "dump").size(), 120u);
}

TEST_F(MediaQueues, TheDumpFileStartsAtItsOffsetAndHoldsTheWholeStream)
{
    TempFolder folder;
    const auto path = folder / "pass2.mpg";
    WriteBytes(path, std::vector<uint8_t>(500, 0xEE));  // an older, longer file is cut back
    const TFSSpec dump = TFSSpec::FromPOSIXPath(path.string());
    CMediaEncoderBufferQueues queues(1000, 3, kMediaBufferMPEGSystem, &dump, 60);
    const auto bytes = RandomBytes(2500, 7);
    for (size_t at = 0; at < bytes.size(); at += 500) {
        queues.WriteData(bytes.data() + at, 500, kMediaBufferMPEGSystem, false);
        // Drained after each write because nobody else reads: 2500 bytes need three buffers and
        // the marker a fourth, but the pool has 3.
        while (!queues.IsEmpty())
            queues.PutFreeBuffer(queues.GetBuffer());
    }
    queues.WriteEOD();
    // The queue is still alive here, so the whole copy must have reached the file by the end of
    // WriteEOD.
    const auto onDisk = ReadBytes(path);
    ASSERT_EQ(onDisk.size(), 60u + bytes.size());
    EXPECT_EQ(std::vector<uint8_t>(onDisk.begin(), onDisk.begin() + 60), std::vector<uint8_t>(60, 0xEE));
    EXPECT_EQ(std::vector<uint8_t>(onDisk.begin() + 60, onDisk.end()), bytes);
}

TEST_F(MediaQueues, ADumpFileThatCannotBeOpenedFailsTheWriterInsteadOfLosingTheStream)
{
    TempFolder folder;
    // A folder stands where the stream should go.
    std::filesystem::create_directory(folder / "pass2.mpg");
    const TFSSpec dump = TFSSpec::FromPOSIXPath((folder / "pass2.mpg").string());
    CMediaEncoderBufferQueues queues(64, 4, kMediaBufferMPEGSystem, &dump, 0);
    const auto bytes = Counting(10);
    int32_t code = 0;
    try {
        // Ten bytes do not fill the 64-byte buffer, yet the failure must already come out of this
        // call, with nothing counted as written.
        queues.WriteData(bytes.data(), 10, kMediaBufferMPEGSystem, false);
    } catch (...) {
        // Has to run inside the handler, while the exception is still the current one.
        code = CurrentExceptionCode();
    }
    EXPECT_NE(code, 0);
    EXPECT_EQ(queues.GetTotalBytesWritten(), 0);
}

class CountingAsker : public CMediaDiskSpaceAsker {
public:
    // Declines each time, so the writer has to give up. A second question would show in the count.
    bool AskTheUserForFreeingSomeDiskSpace() override
    {
        ++fAsked;
        return false;
    }
    int fAsked = 0;
};

TEST_F(MediaQueues, AFullDiskAsksTheUserOnceAndFailsWithDiskFullWhenTheyDecline)
{
    // A Linux device on which every write fails for lack of space.
    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "no full device";
    CountingAsker asker;
    // Installed for the whole process by pointer, so it is taken out again below, before asker
    // goes out of scope.
    CMediaDiskSpaceAsker::Install(&asker);
    const TFSSpec dump = TFSSpec::FromPOSIXPath("/dev/full");
    CMediaEncoderBufferQueues queues(64, 4, kMediaBufferMPEGSystem, &dump, 0);
    const auto bytes = RandomBytes(200000, 3);
    int32_t code = 0;
    try {
        // Nobody reads this queue and its 4 buffers hold 256 bytes, so 200,000 cannot all be
        // queued. The call can end only because the disk error reaches the writer.
        queues.WriteData(bytes.data(), static_cast<int32_t>(bytes.size()), kMediaBufferMPEGSystem, false);
        queues.WriteEOD();
    } catch (const LException& failure) {
        code = failure.GetErrorCode();
    }
    CMediaDiskSpaceAsker::Install(nullptr);
    EXPECT_EQ(code, kErrDiskFull);
    EXPECT_EQ(asker.fAsked, 1);
}

TEST(MediaBuffer, ReadsSkipWithoutADestinationAndWritesAfterAPartialReadKeepTheUnreadBytes)
{
    CMediaEncoderBuffer buffer(kMediaBufferPCM, 8);
    const auto bytes = Counting(8);
    EXPECT_EQ(buffer.Write(bytes.data(), 6), 6);
    // Without a destination the bytes are passed over but still count as read.
    EXPECT_EQ(buffer.Read(nullptr, 2), 2);
    EXPECT_EQ(buffer.GetBytesLeft(), 4);
    // Four of the 8 bytes are unread, which leaves room for 4, including the two places already
    // read. The source has only 8 bytes, so the request for 100 must be cut before anything is
    // copied.
    EXPECT_EQ(buffer.Write(bytes.data(), 100), 4);  // room is what the unread bytes leave
    uint8_t out[8] = {};
    EXPECT_EQ(buffer.Read(out, 8), 8);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 8), (std::vector<uint8_t>{2, 3, 4, 5, 0, 1, 2, 3}));
}

TEST(MediaBuffer, FrameSizesOfBothPictureLayoutsAndNoOther)
{
    EXPECT_EQ(CMediaEncoder::GetBytesPerYUVFrame(kMediaBufferYUV422, 720, 576), 829440);
    // With odd sides the whole product is rounded down once: 84591 pixels times 3 / 2 gives
    // 126886. The colour planes are not rounded up separately.
    EXPECT_EQ(CMediaEncoder::GetBytesPerYUVFrame(kMediaBufferYUV420, 351, 241), 351 * 241 * 3 / 2);
    // Compressed video has no fixed frame size either, so it is refused just like sound and the
    // marker.
    for (auto type : {kMediaBufferPCM, kMediaBufferEOD, kMediaBufferMPEGVideo}) {
        int32_t code = 0;
        try {
            CMediaEncoder::GetBytesPerYUVFrame(type, 720, 576);
        } catch (const LException& failure) {
            code = failure.GetErrorCode();
        }
        EXPECT_EQ(code, kErrParam);
    }
}

}  // namespace
