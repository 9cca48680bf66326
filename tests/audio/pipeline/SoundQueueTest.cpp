/*
 * Checks the path of sound from a single buffer, through the pipe that queues buffers between a
 * writer and a reader, to a pump thread that fills the pipe from a source. Samples number their
 * own frames, so a lost, repeated or reordered frame shows up when what was read is compared with
 * the same numbering made afresh. The pipe tests write and read on one thread, so they queue
 * enough frames, an end marker or a known length before a read that would otherwise wait. The pump
 * tests read on the test's thread while the pump writes, and expect its failures to arrive as
 * errors of the read.
 */
#include "NumberedSound.h"
#include "PipelineThreads.h"

#include "audio/pipeline/CSoundPumpThread.h"
#include "audio/pipeline/CSoundQueueSocket.h"
#include "core/LException.h"
#include "platform/Errors.h"
#include "support/ErrorOf.h"

#include <gmock/gmock.h>

#include <new>
#include <stdexcept>

namespace {

constexpr int64_t kAt = CDataSocket::kCurrentPosition;
const CSoundTraits kStereo(CSampleType::k16Bit, 2, 44100);

// Interleaved stereo: frame n holds 10n and 10n + 1. The cast to 16 bits wraps from frame 3277 on,
// which does no harm as long as both sides of a comparison are numbered the same way.
std::vector<int16_t> Numbered(int32_t frames, int first = 0)
{
    std::vector<int16_t> samples;
    for (int32_t f = 0; f < frames; ++f)
        for (int c = 0; c < 2; ++c)
            samples.push_back(int16_t(10 * (first + f) + c));
    return samples;
}

TEST(SoundBuffer, ReadsSilenceBeforeItsStartInItsOwnFormat)
{
    // Unsigned 8-bit silence is what 0.0 becomes, not the zero byte that is full negative.
    const CSoundTraits unsignedMono(CSampleType::kUnsigned8Bit, 1, 22050);
    const uint8_t frames[] = {1, 2, 3, 4, 5};
    TRackPtr<CSoundBuffer> buffer(new CSoundBuffer(unsignedMono, 5, frames, false));
    std::vector<uint8_t> out(10, 0xEE);
    // Three frames of silence for -3 to -1 and the five stored ones make 8 of the 10 asked for;
    // the last two bytes of the buffer keep their 0xEE.
    EXPECT_EQ(buffer->Read(out.data(), 10, -3), 8);
    EXPECT_EQ(out, (std::vector<uint8_t>{0x7F, 0x7F, 0x7F, 1, 2, 3, 4, 5, 0xEE, 0xEE}));
    EXPECT_EQ(buffer->Read(out.data(), 2, kAt), 0);  // continues at 5, the end
    EXPECT_EQ(buffer->Read(out.data(), 2, 3), 2);
    EXPECT_EQ(buffer->Read(out.data(), 2, kAt), 0);
    EXPECT_EQ(buffer->Read(out.data(), 1, 1), 1);
    EXPECT_EQ(buffer->Read(out.data() + 1, 2, kAt), 2);
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 3), (std::vector<uint8_t>{2, 3, 4}));

    // Without data the buffer fills itself with its format's silence.
    TRackPtr<CSoundBuffer> clear(new CSoundBuffer(unsignedMono, 4, nullptr, false));
    EXPECT_EQ(std::vector<uint8_t>(clear->GetData(), clear->GetData() + 4), std::vector<uint8_t>(4, 0x7F));
    EXPECT_EQ(ErrorOf([&] { CSoundBuffer(kStereo, -1, nullptr, false); }), kErrParam);
    // A marker made from code 0 still carries an error, so it can't pass for success.
    EXPECT_EQ(CSoundBuffer::MakeErrorMarker(kStereo, 0)->GetError(), kErrAssertion);
}

class SoundQueue : public testing::Test {
protected:
    void Write(int32_t frames)
    {
        // Numbering starts at the frames already written, so successive writes form one unbroken
        // sequence and a reset pipe starts again at 0.
        const std::vector<int16_t> samples = Numbered(frames, int(fPipe->GetWritten()));
        EXPECT_EQ(fPipe->Write(samples.data(), frames, kAt), frames);
    }
    int32_t Read(int32_t frames, std::vector<int16_t>* into = nullptr)
    {
        std::vector<int16_t> samples(size_t(frames) * 2);
        const int32_t read = fPipe->Read(samples.data(), frames, kAt);
        // Only the frames delivered are appended, two samples each; the rest of the block is just
        // the zeros it was made with.
        if (into)
            into->insert(into->end(), samples.begin(), samples.begin() + 2 * read);
        return read;
    }
    TRackPtr<CSoundPipe> fPipe{new CSoundPipe(kStereo)};
};

TEST_F(SoundQueue, ReadsAcrossBuffersToTheEndMarkerAndThenNothing)
{
    Write(100);
    Write(50);
    fPipe->SetEOQ();
    // Ending twice must leave a single marker, or the size below would be 4.
    fPipe->SetEOQ();
    EXPECT_EQ(fPipe->GetSize(), 3);  // two buffers and one end marker
    std::vector<int16_t> got;
    // Takes all 100 frames of the first buffer and 20 of the second; the next read gets the
    // remaining 30 and stops at the marker instead of waiting.
    EXPECT_EQ(Read(120, &got), 120);
    EXPECT_EQ(Read(120, &got), 30);
    EXPECT_EQ(got, Numbered(150));
    EXPECT_EQ(Read(120), 0);
    EXPECT_EQ(fPipe->MinAvailable(), 0);
    EXPECT_TRUE(fPipe->IsEnded());
    EXPECT_EQ(fPipe->GetPosition(), 150);
}

TEST_F(SoundQueue, RefusesOutOfOrderLateAndForeignWrites)
{
    Write(150);
    // 150 frames are written, so a write at 100 would go back over them; only the current end or
    // kAt fits.
    EXPECT_EQ(ErrorOf([&] { fPipe->Write(Numbered(1).data(), 1, 100); }), kErrParam);
    EXPECT_EQ(fPipe->Write(nullptr, 0, 150), 0);
    EXPECT_EQ(fPipe->GetSize(), 1);  // an empty write is not an end the writer does not know of
    // Same frame size, other rate: still another format.
    TRackPtr<CSoundBuffer> other(
        new CSoundBuffer(CSoundTraits(CSampleType::k16Bit, 2, 48000), 4, nullptr, false));
    EXPECT_EQ(ErrorOf([&] { fPipe->PutBuffer(other); }), kErrParam);
    TRackPtr<CSoundBuffer> same(new CSoundBuffer(kStereo, 4, nullptr, false));
    fPipe->PutBuffer(same);
    EXPECT_EQ(fPipe->GetWritten(), 154);
    fPipe->SetEOQ();
    EXPECT_EQ(ErrorOf([&] { Write(1); }), kErrQueueEnded);
    EXPECT_EQ(ErrorOf([&] { fPipe->PutBuffer(same); }), kErrQueueEnded);
    // The refused writes were not counted: still 150 + 4.
    EXPECT_EQ(fPipe->GetWritten(), 154);
}

TEST_F(SoundQueue, AKnownLengthIsNeverExceeded)
{
    // Both writes are taken whole, 200 frames in all, but the reader gets 80 + 40 = 120, the
    // length given here.
    fPipe = new CSoundPipe(kStereo, 120);
    Write(100);
    Write(100);
    EXPECT_EQ(Read(80), 80);
    EXPECT_EQ(Read(80), 40);
    EXPECT_EQ(Read(80), 0);  // at its length: no wait for an end marker that never comes
}

TEST_F(SoundQueue, MinAvailableNeverWaitsAndReadingThatMuchNeitherDoes)
{
    EXPECT_EQ(fPipe->MinAvailable(), 0);
    Write(64);
    Write(10);
    EXPECT_EQ(fPipe->MinAvailable(), 64);
    EXPECT_EQ(fPipe->GetSize(), 1);  // the first became the current buffer
    EXPECT_EQ(Read(60), 60);
    EXPECT_EQ(fPipe->MinAvailable(), 4);
    EXPECT_EQ(Read(4), 4);
    // With the first buffer used up, the count moves on to the next one.
    EXPECT_EQ(fPipe->MinAvailable(), 10);
}

TEST_F(SoundQueue, ResetBothEmptiesTheQueueForTheNextPlay)
{
    Write(30);
    Write(30);
    fPipe->SetEOQ();
    EXPECT_EQ(Read(10), 10);
    // At this point 20 frames of the first buffer, the whole second one and the end marker are
    // left. All must go: a marker left behind would make the next write fail with kErrQueueEnded.
    fPipe->ResetBoth();
    EXPECT_EQ(fPipe->GetSize(), 0);
    EXPECT_EQ(fPipe->GetPosition(), 0);
    EXPECT_EQ(fPipe->GetWritten(), 0);
    EXPECT_EQ(fPipe->MinAvailable(), 0);
    Write(5);
    std::vector<int16_t> got;
    EXPECT_EQ(Read(5, &got), 5);
    EXPECT_EQ(got, Numbered(5));
}

// Numbered sound whose read after `reads` good ones throws `failure`.
class FailingSound : public NumberedSound {
public:
    // This fReads is a countdown and hides the base class's log of the same name.
    FailingSound(int64_t frames, int reads, std::function<void()> failure)
        : NumberedSound(2, frames), fReads(reads), fFailure(std::move(failure))
    {
    }
    int32_t Read(void* buffer, int32_t frames, int64_t position) override
    {
        // With 2, the first two calls see 2 and 1 and the third sees 0 and fails. The failure has
        // to throw, or the read would carry on as usual.
        if (fReads-- == 0)
            fFailure();
        return NumberedSound::Read(buffer, frames, position);
    }

private:
    int fReads = 0;
    std::function<void()> fFailure;
};

class SoundPump : public SoundQueue {
protected:
    // The frames that arrive through the pipe, and the reader's error.
    int32_t Drain(std::vector<int16_t>& got)
    {
        // Gives 0 when the pipe ends normally, otherwise the code thrown by the read. Frames from
        // earlier reads stay in the vector, but a read that throws adds none.
        return ErrorOf([&] {
            while (Read(5000, &got) > 0) {
            }
        });
    }
    EndedThreads fThreads;
};

TEST_F(SoundPump, PushesTheWholeSourceInBlocksAndEndsTheQueue)
{
    TRackPtr<NumberedSound> source(new NumberedSound(2, 40000));
    // From here the pipe is shared by two threads: the pump writes while Drain reads.
    const int32_t pump = fThreads.Start(new CSoundPumpThread(source, fPipe, 0));
    std::vector<int16_t> got;
    EXPECT_EQ(Drain(got), 0);  // the reader is not left waiting after the last block
    EXPECT_EQ(got, Numbered(40000));
    EXPECT_EQ(fThreads.ErrorOf(pump), 0);
    ASSERT_FALSE(source->fReads.empty());
    EXPECT_EQ(source->fReads.front().first, CSoundPumpThread::kBlockFrames);
}

TEST_F(SoundPump, AnyFailureEndsTheQueueWithItsCode)
{
    // Own exceptions keep their code, a failed allocation becomes the memory error and other
    // standard exceptions become kErrAssertion.
    const struct {
        const char* what;
        std::function<void()> failure;
        int32_t code;
    } cases[] = {
        {"a cancel", [] { LException::Throw(kErrUserCanceled); }, kErrUserCanceled},
        {"memory", [] { throw std::bad_alloc(); }, kErrNotEnoughMemory},
        {"a library's exception", [] { throw std::runtime_error("codec"); }, kErrAssertion},
    };
    for (const auto& c : cases) {
        // A new pipe for each case, since the one before has ended with an error.
        fPipe = new CSoundPipe(kStereo);
        TRackPtr<CSoundPullSocket> source(new FailingSound(100000, 2, c.failure));
        const int32_t pump = fThreads.Start(new CSoundPumpThread(source, fPipe, 0));
        std::vector<int16_t> got;
        EXPECT_EQ(Drain(got), c.code) << c.what;
        // Every frame pushed before the failure arrived; the read that met it threw.
        EXPECT_EQ(fPipe->GetPosition(), 2 * CSoundPumpThread::kBlockFrames) << c.what;
        // Two blocks are 30,000 frames, which Drain takes in six reads of 5,000; the seventh meets
        // the error, so no frames are lost in the read that throws.
        EXPECT_EQ(got, Numbered(30000)) << c.what;
        EXPECT_EQ(fThreads.ErrorOf(pump), c.code) << c.what;
    }
}

}  // namespace
