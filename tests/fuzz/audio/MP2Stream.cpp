// An MPEG audio stream of Layer I or II, as a file's bytes: the header functions find and measure frames
// only inside the buffer, the decoder writes no more than a frame's room whatever a frame claims, and the
// reader opened on the bytes (without the probe, which wants 16 KB) refuses them or reads them as sound
// of the length it reports, the same from the back, a seek at every piece, as from the front, and as
// silence well past its end.
#include "audio/files/CMP2Decoder.h"
#include "audio/files/CMP2File.h"

#include "core/LException.h"
#include "support/BackwardsRead.h"
#include "support/FuzzRequire.h"
#include "support/InputFiles.h"
#include "support/TestFiles.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <utility>
#include <vector>

namespace {

// The frames whose headers are walked, and the first of them that are decoded: the filter's state carries
// over a few frames, and decoding is most of the work of a run.
constexpr int kWalkedFrames = 64;
constexpr int kDecodedFrames = 3;
// The sound is read at its start and at its end, this much of each, some two frames of Layer II: long
// inputs are not read whole. The pieces read from the back fall on no frame or chunk edge.
constexpr int64_t kEndBytes = 1 << 12;
constexpr int64_t kPieceBytes = 1001 * 4 + 2;
// Reads past the end, this far apart: more than the caches hold.
constexpr int kFarReads = 20;
constexpr int64_t kFarStride = 1 << 13;

void Decode(const uint8_t* data, size_t size)
{
    MP2Info info;
    CMP2Decoder::ParseMP2(data, uint32_t(size), info);
    CMP2Decoder decoder;
    // Room for the largest frame and a guard behind it that must stay as it is.
    constexpr size_t kRoom = 2 * CMP2Decoder::kMaxFrames * 4;
    std::vector<uint8_t> out(kRoom + 64, 0xA5);
    const auto length = int32_t(std::min<size_t>(size, 1 << 20));
    for (int32_t at = 0, frames = 0; at < length && frames < kWalkedFrames; ++frames) {
        int32_t frameLength = 0;
        const int32_t found = CMP2Decoder::FindMP2Sync(data + at, length - at, frameLength);
        if (found < 0)
            break;
        FuzzRequire(found <= length - at - 8 && frameLength > 0);
        CMP2Decoder::GetMP2ChunkLength(data + at + found, length - at - found);
        if (frames < kDecodedFrames) {
            const int32_t written =
                decoder.DecodeFrame(data + at + found, length - at - found, frames % 2 != 0, out.data());
            FuzzRequire(written > 0 && size_t(written) <= kRoom);
            FuzzRequire(std::all_of(out.begin() + kRoom, out.end(), [](uint8_t b) { return b == 0xA5; }));
        }
        at += found + std::max(frameLength, 1);
    }
}

void Read(const std::filesystem::path& file)
{
    const TFSSpec spec = TFSSpec::FromPOSIXPath(file.string());
    CMP2File reader(kSoundModeCD);
    try {
        reader.Initialize(spec);
    } catch (const LException&) {
        return;
    }
    const int64_t length = reader.GetSoundDataLength();
    FuzzRequire(length >= 0 && length % 4 == 0);
    FuzzRequire(reader.GetNativeFrameCount() ==
                int64_t(reader.GetInfo().frameCount) * reader.GetInfo().samplesPerFrame);
    const int64_t head = std::min(length, kEndBytes);
    const int64_t tail = std::max(head, length - kEndBytes);
    // The start, and the end with a little past it: silence.
    const std::pair<int64_t, int64_t> stretches[] = {{0, head}, {tail, length + 8 - tail}};
    std::vector<char> straight[2];
    for (size_t s = 0; s < 2; ++s) {
        straight[s].resize(size_t(stretches[s].second));
        reader.ReadCDBytes(straight[s].data(), int32_t(stretches[s].second), stretches[s].first);
    }
    // Well past the end, where no frame reaches even through the rate filter, is silence wherever it is
    // read, and so are the decoded frames past the last. Read in more chunks and packets than the caches
    // hold, farther each time, it leaves them holding nothing of the stretches, so that every piece read
    // next from the back is decoded after a seek.
    const int64_t nativeLength = reader.GetNativeFrameCount() * reader.GetNativeMode().mBytesPerFrame;
    for (int n = 1; n <= kFarReads; ++n) {
        char far[8] = {1, 1, 1, 1, 1, 1, 1, 1};
        reader.ReadCDBytes(far, 4, length + n * kFarStride);
        reader.ReadNativeBytes(far + 4, 4, nativeLength + n * kFarStride);
        FuzzRequire(std::all_of(std::begin(far), std::end(far), [](char b) { return b == 0; }));
    }
    for (size_t s = 0; s < 2; ++s) {
        const auto [first, bytes] = stretches[s];
        const std::vector<char> backwards =
            ReadBackwards(first, bytes, kPieceBytes, [&](char* into, int32_t count, int64_t at) {
                reader.ReadCDBytes(into, count, at);
            });
        FuzzRequire(backwards == straight[s]);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const InputFolder folder;
    Decode(data, size);
    const std::filesystem::path file = folder / "sound.mp2";
    WriteBytes(file, {data, size});
    Read(file);
    return 0;
}
