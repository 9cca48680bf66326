// The AC-3 decoder socket on streams that ffmpeg made, judged against ffmpeg's own decoding: a short
// stereo stream read through its index, a long one read by its common frame size, a stream stored in
// the other byte order, reads in random order, and a stream of open length read front to back.
#include "audio/pipeline/CAC3DecoderSocket.h"

#include "Recorders.h"

#include "core/LException.h"
#include "platform/Errors.h"
#include "platform/media/Ac3Codec.h"
#include "support/ErrorOf.h"
#include "support/Shell.h"
#include "support/TestFiles.h"

#include <gmock/gmock.h>

#include <random>
#include <thread>

namespace {

class AC3Decoder : public testing::Test {
protected:
    void SetUp() override
    {
        if (!platform::media::Ac3Decoder::IsAvailable() || Shell("command -v ffmpeg >/dev/null").status != 0)
            GTEST_SKIP() << "needs the AC-3 decoder and ffmpeg";
    }
    // An AC-3 stream that ffmpeg encodes from `input` (lavfi sources) with `options`.
    std::vector<uint8_t> Make(const std::string& input, const std::string& options)
    {
        const std::string path = (fFolder / "made.ac3").string();
        EXPECT_EQ(
            Shell("ffmpeg -v error -y " + input + " " + options + " -c:a ac3 -f ac3 " + Quoted(path)).status,
            0);
        return ReadBytes(path);
    }
    // ffmpeg's decoding of a stream, as doubles, with the noise of dropped bits made from each frame's
    // bytes, as the socket makes it.
    std::vector<double> Reference(const std::vector<uint8_t>& stream)
    {
        const std::string in = (fFolder / "in.ac3").string(), out = (fFolder / "out.raw").string();
        WriteBytes(in, stream);
        EXPECT_EQ(
            Shell("ffmpeg -v error -y -cons_noisegen 1 -i " + Quoted(in) + " -f f64le " + Quoted(out)).status,
            0);
        const std::vector<uint8_t> bytes = ReadBytes(out);
        std::vector<double> samples(bytes.size() / 8);
        std::memcpy(samples.data(), bytes.data(), samples.size() * 8);
        return samples;
    }
    TempFolder fFolder;
};

std::vector<double> ReadThrough(CSoundPullSocket& socket, int64_t frames, int32_t chunk = 1000)
{
    std::vector<double> out;
    std::vector<double> buffer(size_t(chunk) * size_t(socket.GetChannels()));
    for (int64_t at = 0; at < frames;) {
        const auto n = int32_t(std::min<int64_t>(chunk, frames - at));
        const int32_t got = socket.Read(buffer.data(), n, CDataSocket::kCurrentPosition);
        out.insert(out.end(), buffer.begin(), buffer.begin() + int64_t(got) * socket.GetChannels());
        at += got;
        if (got < n)
            break;
    }
    return out;
}

void ExpectClose(const std::vector<double>& ours, const std::vector<double>& theirs, const char* what)
{
    ASSERT_EQ(ours.size(), theirs.size()) << what;
    double worst = 0;
    for (size_t i = 0; i < ours.size(); ++i)
        worst = std::max(worst, std::abs(ours[i] - theirs[i]));
    EXPECT_LT(worst, 1e-6) << what;
}

}  // namespace

TEST_F(AC3Decoder, AShortStereoStreamDecodesAsFfmpegDecodesItAtAnyPosition)
{
    const std::vector<uint8_t> stream =
        Make("-f lavfi -i sine=frequency=440:duration=4 -f lavfi -i sine=frequency=1000:duration=4",
             "-filter_complex amerge -ar 48000 -b:a 192k");
    const std::vector<double> reference = Reference(stream);
    TRackPtr<CAC3DecoderSocket> socket(
        new CAC3DecoderSocket(TRackPtr<RecordingSource>(new RecordingSource(1, stream)), 2, false, 1, 1, 1));
    EXPECT_EQ(socket->GetSampleRate(), 48000);
    EXPECT_EQ(socket->GetChannels(), 2);
    EXPECT_EQ(socket->GetFrameCount() * 2, int64_t(reference.size()));
    EXPECT_EQ(socket->GetFrameCount(), int64_t(stream.size() / 768) * 1536);
    ExpectClose(ReadThrough(*socket, socket->GetFrameCount()), reference, "straight");

    // Reads at random places give the same samples; past the end is silence.
    std::mt19937 random(7);
    std::vector<double> piece(2 * 700);
    for (int i = 0; i < 40; ++i) {
        const int64_t at = int64_t(random() % uint32_t(socket->GetFrameCount() - 700));
        ASSERT_EQ(socket->Read(piece.data(), 700, at), 700);
        for (size_t s = 0; s < piece.size(); s += 97)
            ASSERT_NEAR(piece[s], reference[size_t(at) * 2 + s], 1e-6) << at;
    }
    ASSERT_EQ(socket->Read(piece.data(), 700, socket->GetFrameCount()), 700);
    EXPECT_EQ(piece, std::vector<double>(piece.size(), 0.0));

    // The same stream with every 16-bit word the other way round decodes alike.
    std::vector<uint8_t> swapped = stream;
    for (size_t i = 0; i + 1 < swapped.size(); i += 2)
        std::swap(swapped[i], swapped[i + 1]);
    TRackPtr<CAC3DecoderSocket> other(
        new CAC3DecoderSocket(TRackPtr<RecordingSource>(new RecordingSource(1, swapped)), 2, false, 1, 1, 1));
    ExpectClose(ReadThrough(*other, other->GetFrameCount()), reference, "swapped");

    // Padding after the last frame ends the stream instead of refusing it.
    std::vector<uint8_t> padded = stream;
    padded.resize(padded.size() + 5000, 0);
    TRackPtr<CAC3DecoderSocket> trailing(
        new CAC3DecoderSocket(TRackPtr<RecordingSource>(new RecordingSource(1, padded)), 2, false, 1, 1, 1));
    EXPECT_EQ(trailing->GetFrameCount(), socket->GetFrameCount());

    // What holds no AC-3 frame is refused.
    EXPECT_EQ(ErrorOf([&] {
                  CAC3DecoderSocket(
                      TRackPtr<RecordingSource>(new RecordingSource(1, std::vector<uint8_t>(8192, 7))), 2,
                      false, 1, 1, 1);
              }),
              -208);
}

TEST_F(AC3Decoder, ALongStreamByItsFrameSizeAndAnOpenOneFrontToBack)
{
    // Over a MiB of frames of one size: read by the common size, not an index.
    const std::vector<uint8_t> stream =
        Make("-f lavfi -i sine=frequency=300:duration=50", "-ar 44100 -b:a 192k");
    ASSERT_GT(stream.size(), size_t(0x100000));
    const std::vector<double> reference = Reference(stream);
    TRackPtr<CAC3DecoderSocket> mono(
        new CAC3DecoderSocket(TRackPtr<RecordingSource>(new RecordingSource(1, stream)), 1, false, 1, 1, 1));
    EXPECT_EQ(mono->GetSampleRate(), 44100);
    EXPECT_EQ(mono->GetChannels(), 1);
    const std::vector<double> decoded = ReadThrough(*mono, int64_t(reference.size()), 4096);
    ExpectClose(decoded, reference, "long");

    // Of open length, read front to back until a read comes back short.
    TRackPtr<CAC3DecoderSocket> open(new CAC3DecoderSocket(
        TRackPtr<RecordingSource>(new RecordingSource(1, stream, true)), 1, false, 1, 1, 1));
    EXPECT_EQ(open->GetFrameCount(), CDataSocket::kOpenLength);
    std::vector<double> streamed = ReadThrough(*open, INT64_MAX, 4096);
    ASSERT_GE(streamed.size(), reference.size());
    EXPECT_LT(streamed.size(), reference.size() + 3 * 1536);
    streamed.resize(reference.size());
    ExpectClose(streamed, reference, "open");
}

// A one-channel stream read as stereo sounds from both sides, as loud as it was.
TEST_F(AC3Decoder, AOneChannelStreamFillsBothSidesOfStereo)
{
    const std::vector<uint8_t> stream = Make("-f lavfi -i sine=frequency=300:duration=2", "-ar 48000 -ac 1");
    const std::vector<double> reference = Reference(stream);
    TRackPtr<CAC3DecoderSocket> stereo(
        new CAC3DecoderSocket(TRackPtr<RecordingSource>(new RecordingSource(1, stream)), 2, false, 1, 1, 1));
    ASSERT_EQ(stereo->GetChannels(), 2);
    const std::vector<double> decoded = ReadThrough(*stereo, int64_t(reference.size()), 4096);
    std::vector<double> left, right;
    for (size_t i = 0; i + 1 < decoded.size(); i += 2) {
        left.push_back(decoded[i]);
        right.push_back(decoded[i + 1]);
    }
    ExpectClose(left, reference, "left");
    ExpectClose(right, reference, "right");
}

TEST_F(AC3Decoder, ABitRateThatChangesPastTheFirstMiBIsFollowedToTheEnd)
{
    // Frames of one size for over a MiB, then frames twice as long: found where they are, not where
    // the first size would put them.
    std::vector<uint8_t> stream = Make("-f lavfi -i sine=frequency=300:duration=50", "-ar 48000 -b:a 192k");
    ASSERT_GT(stream.size(), size_t(0x100000));
    const std::vector<uint8_t> faster =
        Make("-f lavfi -i sine=frequency=500:duration=8", "-ar 48000 -b:a 384k");
    stream.insert(stream.end(), faster.begin(), faster.end());
    const std::vector<double> reference = Reference(stream);
    TRackPtr<CAC3DecoderSocket> mono(
        new CAC3DecoderSocket(TRackPtr<RecordingSource>(new RecordingSource(1, stream)), 1, false, 1, 1, 1));
    ASSERT_EQ(mono->GetFrameCount(), int64_t(reference.size()));
    ExpectClose(ReadThrough(*mono, mono->GetFrameCount(), 4096), reference, "through");

    // A frame after the change read on its own, as after a seek.
    const int64_t at = int64_t(reference.size()) - 3 * 1536 - 100;
    std::vector<double> some(2000);
    ASSERT_EQ(mono->Read(some.data(), 2000, at), 2000);
    ExpectClose(some, std::vector<double>(reference.begin() + at, reference.begin() + at + 2000), "seek");
}

TEST_F(AC3Decoder, SocketsOnParallelThreadsDecodeEachAsAloneWouldDo)
{
    // Each socket has a codec state of its own: two streams decoded at once, each front to back three
    // times, come out as ffmpeg decodes each of them.
    const std::vector<uint8_t> low = Make("-f lavfi -i sine=frequency=300:duration=6", "-ar 48000 -b:a 192k");
    const std::vector<uint8_t> high =
        Make("-f lavfi -i sine=frequency=2500:duration=6", "-ar 48000 -b:a 96k");
    const std::vector<uint8_t>* streams[] = {&low, &high};
    std::vector<double> references[2];
    for (int s = 0; s < 2; ++s)
        references[s] = Reference(*streams[s]);
    std::vector<double> decoded[2];
    std::vector<std::thread> threads;
    for (int s = 0; s < 2; ++s) {
        threads.emplace_back([&, s] {
            TRackPtr<CAC3DecoderSocket> socket(new CAC3DecoderSocket(
                TRackPtr<RecordingSource>(new RecordingSource(1, *streams[s])), 1, false, 1, 1, 1));
            for (int pass = 0; pass < 3; ++pass) {
                socket->Read(nullptr, 0, 0);  // back to the start
                decoded[s] = ReadThrough(*socket, socket->GetFrameCount(), 777 + 500 * s);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    ExpectClose(decoded[0], references[0], "low");
    ExpectClose(decoded[1], references[1], "high");
}
