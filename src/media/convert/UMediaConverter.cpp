/*
 * Makes still pictures from MPEG files and recordings. For MPEG-1/2 the work runs in two phases
 * over one bounded buffer: the first gathers the sequence header and what follows it up to the
 * first picture, or takes this from the shared cache, and the second appends intra pictures found
 * from the wanted position on. The buffer then goes through the MKDL decoder, whose read and write
 * callbacks share one record, and the last frame written becomes the result. Recordings of newer
 * codecs go to the movie layer instead; both routes end in the same 4:2:0 to RGB conversion.
 */
#include "media/convert/UMediaConverter.h"

#include "core/LException.h"
#include "core/Log.h"
#include "core/types/CBigFile.h"
#include "core/types/CFile.h"
#include "media/convert/CMPEGPreviewCache.h"
#include "media/convert/CMPEGReader.h"
#include "media/convert/codecs/MKDL.h"
#include "media/convert/probe/CFileInfo.h"
#include "platform/Errors.h"
#include "platform/media/MovieFrames.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// The blocks a preview reads and collects in.
constexpr int32_t kPreviewBlock = 0xBC000;
// Start codes are compared as whole big-endian words, with their prefix 00 00 01 included.
constexpr uint32_t kSequenceHeader = 0x1B3;
constexpr uint32_t kGroupOfPictures = 0x1B8;
constexpr uint32_t kPictureStart = 0x100;
constexpr uint8_t kIntraCoded = 1;
// A closed group-of-pictures header at time 0: start code, time code with its marker, closed GOP.
constexpr uint8_t kClosedGOPHeader[] = {0x00, 0x00, 0x01, 0xB8, 0x00, 0x08, 0x00, 0x40};
constexpr uint8_t kSequenceEndCode[] = {0x00, 0x00, 0x01, 0xB7};

uint32_t Word(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// What one preview gathers: the stream headers, then its intra pictures.
class PreviewCollector {
public:
    PreviewCollector() { fOut.reserve(kPreviewBlock); }

    bool Full() const { return fOut.size() >= size_t(kPreviewBlock); }
    // Bytes beyond kPreviewBlock are dropped without notice. Writers that go through Bytes() are
    // not held to that limit.
    void Append(const uint8_t* p, size_t n)
    {
        const size_t room = size_t(kPreviewBlock) - std::min(fOut.size(), size_t(kPreviewBlock));
        fOut.insert(fOut.end(), p, p + std::min(n, room));
    }
    std::vector<uint8_t>& Bytes() { return fOut; }

private:
    std::vector<uint8_t> fOut;
};

struct PhaseState {
    bool collecting = false;
    bool gopSeen = false;
    // Ends both the scan of the current block and the reading loop of the phase.
    bool done = false;
    size_t phaseStart = 0;  // where this phase's bytes begin in the output
    int32_t pictures = 0;
};

// Examines the positions of a block before `stop`; a position is read as a start code when 8 bytes
// from it are in the block (`available`).
void ExamineHeaders(const std::vector<uint8_t>& block, size_t stop, size_t available, PreviewCollector& out,
                    PhaseState& state, int32_t& width, int32_t& height, bool& sawSequence)
{
    for (size_t i = 0; i < stop && !state.done; ++i) {
        // Positions with fewer than 8 bytes left occur at the end of the data; they are copied
        // without being examined.
        if (i + 8 <= available) {
            const uint32_t v = Word(&block[i]);
            if (v == kSequenceHeader) {
                if (!sawSequence) {
                    // Both sizes are 12-bit fields that share the middle byte: 2D 02 40 gives
                    // 0x2D0 = 720 and 0x240 = 576. The first header found fixes the size, even
                    // when a later one replaces the collected bytes.
                    width = int32_t(block[i + 4]) << 4 | block[i + 5] >> 4;
                    height = (int32_t(block[i + 5]) & 0x0F) << 8 | block[i + 6];
                    sawSequence = true;
                }
                // A later sequence header replaces what came before it.
                out.Bytes().resize(state.phaseStart);
                state.collecting = true;
            } else if (v == kGroupOfPictures) {
                state.gopSeen = true;
            } else if (v == kPictureStart && state.collecting) {
                // The break comes before the append below, so the picture's own start code stays
                // out of the headers. Pictures met before a sequence header are passed over.
                state.done = true;
                break;
            }
        }
        if (state.collecting) {
            out.Append(&block[i], 1);
            if (out.Full())
                state.done = true;
        }
    }
}

void ExaminePictures(std::vector<uint8_t>& block, size_t stop, size_t available, PreviewCollector& out,
                     PhaseState& state, int32_t pictureCount)
{
    for (size_t i = 0; i < stop && !state.done; ++i) {
        if (i + 8 <= available) {
            const uint32_t v = Word(&block[i]);
            // Once a picture is held, the next group or sequence header ends the phase. Slice
            // codes 0x101 to 0x1AF lie below the group code and pass, and the shift rejects large
            // words that are not start codes at all.
            if (state.pictures > 0 && state.collecting && (v >= kGroupOfPictures || v == kSequenceHeader) &&
                (v >> 8) == 1) {
                state.done = true;
                break;
            }
            if (v == kPictureStart) {
                // Intra pictures alone are counted, but the start of any picture is tested here.
                // With a count of 1, the picture after the first intra one ends the phase; with 2,
                // the predicted pictures in between are collected too.
                if (state.pictures >= pictureCount) {
                    state.done = true;
                    break;
                }
                // This byte holds the low two bits of the temporal reference, then three bits of
                // coding type: 0x48 gives type 1, an intra picture, and the mask below turns it
                // into 0x08. The edited bytes may lie past `stop`; they survive because the caller
                // copies its carry from this same block afterwards.
                if (((block[i + 5] >> 3) & 7) == kIntraCoded) {
                    // The picture shows first in its group now: its temporal reference becomes 0.
                    block[i + 4] = 0;
                    block[i + 5] &= 0x3F;
                    ++state.pictures;
                    state.collecting = true;
                }
            }
        }
        if (state.collecting) {
            out.Append(&block[i], 1);
            if (out.Full())
                state.done = true;
        }
    }
}

// The decoding of one in-memory stream: the bytes not yet read and the last picture.
struct DecodeRecord {
    // A view, not a copy: the caller's bytes must stay in place until decoding ends.
    std::span<const uint8_t> data;
    QImage picture;
    int32_t width = 0;
    int32_t height = 0;
    int32_t destinationWidth = 0;
    int32_t destinationHeight = 0;
};

uint8_t Clamp(int32_t v)
{
    return uint8_t(std::clamp(v, 0, 255));
}

// Video range BT.601 4:2:0 to RGB.
QImage PictureFrom420(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int32_t w, int32_t h)
{
    QImage image(w, h, QImage::Format_RGB32);
    if (image.isNull())
        return image;
    for (int32_t row = 0; row < h; ++row) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(row));
        // Rows are taken as packed without padding, w bytes for luma and w / 2 for each chroma
        // plane.
        const uint8_t* ly = y + size_t(row) * w;
        const uint8_t* lu = cb + size_t(row / 2) * (w / 2);
        const uint8_t* lv = cr + size_t(row / 2) * (w / 2);
        for (int32_t x = 0; x < w; ++x) {
            // Fixed point with 8 fraction bits: 298 / 256 stretches 16..235 to 0..255, and the
            // added 128 rounds. Luma 235 with neutral chroma gives (219 * 298 + 128) >> 8 = 255.
            const int32_t c = (int32_t(ly[x]) - 16) * 298;
            // With an odd width the last column has no chroma sample of its own and reuses the
            // previous one: w = 5 gives two samples, and x = 4 takes index 1. This needs w >= 2.
            const int32_t d = int32_t(lu[std::min(x / 2, w / 2 - 1)]) - 128;
            const int32_t e = int32_t(lv[std::min(x / 2, w / 2 - 1)]) - 128;
            line[x] = qRgb(Clamp((c + 409 * e + 128) >> 8), Clamp((c - 100 * d - 208 * e + 128) >> 8),
                           Clamp((c + 516 * d + 128) >> 8));
        }
    }
    return image;
}

// Hands over the next bytes and moves the view past them, so it returns 0 once the stream is used
// up. A negative length counts as 0.
int32_t StaticDecoderRead(MKDL::Params* params, void* buffer, int32_t length)
{
    auto* record = static_cast<DecodeRecord*>(params->mOwner);
    const size_t n = std::min(record->data.size(), size_t(std::max(length, 0)));
    std::memcpy(buffer, record->data.data(), n);
    record->data = record->data.subspan(n);
    return int32_t(n);
}

int32_t StaticDecoderWrite(MKDL::Params* params, const MKDLWriteFrameCallbackData* frame)
{
    auto* record = static_cast<DecodeRecord*>(params->mOwner);
    // The size given to MPEG2GWorld stands in where the decoder reports none.
    const int32_t w = frame->mWidth > 0 ? frame->mWidth : record->width;
    const int32_t h = frame->mHeight > 0 ? frame->mHeight : record->height;
    // Blank or tiny frames leave the earlier picture in place.
    if (w < 2 || h < 2 || frame->mBlank)
        return 0;
    QImage picture = PictureFrom420(frame->mPlanes[0], frame->mPlanes[1], frame->mPlanes[2], w, h);
    if (picture.isNull())
        return kErrNotEnoughMemory;
    if (record->destinationWidth > 0 && record->destinationHeight > 0 &&
        (record->destinationWidth != w || record->destinationHeight != h))
        picture = picture.scaled(record->destinationWidth, record->destinationHeight, Qt::IgnoreAspectRatio,
                                 Qt::SmoothTransformation);
    record->picture = picture;
    return 0;
}

// Assumes an even data rate: 900000 ticks into 5400000 of a 6000000-byte file give byte 1000000.
// The product is formed in 128 bits because four hours at 90000 ticks a second times 8 GB already
// exceeds a signed 64-bit value.
int64_t PositionForTime(int64_t time, int64_t length, int64_t duration)
{
    // Without a duration there is no time to place: the preview starts at the beginning.
    if (duration <= 0)
        return 0;
    const __int128 position = __int128(std::max<int64_t>(time, 0)) * length / duration;
    return int64_t(std::min<__int128>(position, length));
}

}  // namespace

QImage UMediaConverter::MPEG2GWorld(std::span<const uint8_t> data, int32_t width, int32_t height,
                                    int32_t destinationWidth, int32_t destinationHeight)
{
    DecodeRecord record;
    record.data = data;
    record.width = width;
    record.height = height;
    record.destinationWidth = destinationWidth;
    record.destinationHeight = destinationHeight;
    MKDL::Params params;
    params.mKind = MKDL::kVideoDecoder;
    params.mOwner = &record;
    params.mReadProc = MKDLReadProc(&StaticDecoderRead);
    params.mPlanarWriteProc = &StaticDecoderWrite;
    // Decoder errors are not passed on: the caller gets the picture written last, or a null one.
    // MKDL_Finalize runs whether or not the set-up succeeded.
    if (MKDL_Initialize(&params) == 0)
        MKDL_DoWork(&params);
    MKDL_Finalize(&params);
    return record.picture;
}

QImage UMediaConverter::GetPreviewFromMPEG(const TFSSpec& file, int64_t position,
                                           const CFileInfo* description, int32_t pictureCount,
                                           bool positionIsBytes)
{
    // Owns a description made here for the whole call, since the reader is handed the bare
    // pointer.
    std::unique_ptr<CFileInfo> probed;
    if (!description) {
        probed = std::make_unique<CFileInfo>(file);
        description = probed.get();
    }
    CMPEGReader reader(file, description);
    reader.Initialize();
    const int64_t length = reader.GetLength();
    if (!positionIsBytes)
        position = PositionForTime(position, length, description->GetDuration());
    position = std::clamp<int64_t>(position, 0, length);
    pictureCount = std::max(pictureCount, 1);

    // The description's size stands when the headers come from the cache; otherwise the first
    // sequence header read replaces it.
    int32_t width = description->MediaInfo().mVideo.mWidth;
    int32_t height = description->MediaInfo().mVideo.mHeight;
    PreviewCollector out;
    // A read lands behind the carried bytes, so the block needs room for up to 7 bytes more than a
    // full read.
    std::vector<uint8_t> block(size_t(kPreviewBlock) + CMPEGReader::kMaxPacket);
    CMPEGPreviewCache& cache = CMPEGPreviewCache::Shared();
    int32_t cached = 0;
    // The buffer is opened to its full size for the cache to fill, then cut to the byte count
    // reported back.
    out.Bytes().resize(size_t(kPreviewBlock));
    const bool fromCache = cache.ReadFromCache(file, out.Bytes(), cached);
    out.Bytes().resize(size_t(cached));
    bool sawSequence = fromCache;

    for (int phase = fromCache ? 2 : 1; phase <= 2; ++phase) {
        // Headers are sought from the start of the file, but in a transport stream from the wanted
        // position on. Phase 2 starts at that position in either case, so the reader is set back
        // after phase 1.
        reader.SetPosition(phase == 1 && !reader.GetIsTS() ? 0 : position);
        PhaseState state;
        state.phaseStart = out.Bytes().size();
        // Keeps the last 7 bytes of a block for the next one, so a start code across the seam is seen.
        std::vector<uint8_t> carry;
        while (!state.done) {
            int32_t got = 0;
            try {
                std::copy(carry.begin(), carry.end(), block.begin());
                got = reader.Read(std::span<uint8_t>(block).subspan(carry.size(), size_t(kPreviewBlock)));
            } catch (const LException&) {
                // A failed read counts as the end of the data, so what was gathered before it can
                // still be decoded.
                got = 0;
            }
            // A full first read of 770048 bytes gives stop = 770041 and a carry of 7, so the next
            // full block counts 770055. A first read of 3 bytes gives stop = 0 and waits whole for
            // more.
            const size_t count = carry.size() + size_t(std::max(got, 0));
            // At the end every byte is taken; otherwise the last 7 wait for the next block.
            const size_t stop = got <= 0 ? count : count - std::min<size_t>(count, 7);
            if (phase == 1)
                ExamineHeaders(block, stop, count, out, state, width, height, sawSequence);
            else
                ExaminePictures(block, stop, count, out, state, pictureCount);
            if (got <= 0)
                break;
            carry.assign(block.begin() + stop, block.begin() + count);
        }
        if (phase == 1) {
            if (!sawSequence)
                return QImage();
            // Phase 2 starts copying at a picture start code, which leaves out a group header in
            // front of that picture. The one among the headers serves instead, and is made up when
            // none was met.
            if (!state.gopSeen)
                out.Append(kClosedGOPHeader, sizeof kClosedGOPHeader);
            // Stored before phase 2 adds pictures, so the cache holds the headers alone.
            cache.WriteToCache(file, out.Bytes());
        } else if (state.pictures == 0) {
            return QImage();
        }
    }
    // Inserted directly, because Append would drop the end code when the buffer is full.
    out.Bytes().insert(out.Bytes().end(), std::begin(kSequenceEndCode), std::end(kSequenceEndCode));
    const double aspect = description->MediaInfo().mVideo.mDisplayAspect;
    // Without a display aspect the coded width stays. Otherwise the width is rounded and made
    // even: height 480 at 16:9 gives 853, then 852.
    int32_t destinationWidth = width;
    if (aspect > 0)
        destinationWidth = int32_t(std::lround(height * aspect)) & ~1;
    return MPEG2GWorld(out.Bytes(), width, height, destinationWidth, height);
}

namespace {

// Recordings of the newer codecs are decoded by the movie layer, which reads their containers itself.
QImage PreviewThroughMovieLayer(const TFSSpec& file, int64_t time, const CFileInfo* description)
{
    std::unique_ptr<platform::media::MovieFrames> frames;
    if (platform::media::MovieFrames::Open(file.GetPOSIXPath(), frames) != 0)
        return QImage();
    const platform::media::MovieVideoInfo& info = frames->Info();
    int64_t duration = description ? description->GetDuration() : 0;
    if (duration <= 0)
        duration = int64_t(info.durationSeconds * 90000);
    // Keeps the time at least one second before the end: 890000 in a movie of 900000 ticks becomes
    // 810000. A movie shorter than a second is shown from 0.
    time = std::clamp<int64_t>(time, 0, std::max<int64_t>(duration - kPreviewEndMargin, 0));
    // Here pixelAspect is width over height: 720 x 576 with 1.4222 gives 1.78 and a 640 x 360
    // picture, with 1.0667 it gives 1.33 and 640 x 480.
    const double aspect = info.height > 0 ? double(info.width) * info.pixelAspect / info.height : 0;
    const int32_t w = 640;
    const int32_t h = aspect > 1.5 ? 360 : 480;
    std::vector<uint8_t> bytes(
        size_t(platform::media::YuvPictureBytes(platform::media::YuvLayout::kPlanar420, w, h)));
    const platform::media::YuvPlanes planes =
        platform::media::YuvPlanes::InBuffer(platform::media::YuvLayout::kPlanar420, w, h, bytes.data());
    if (frames->PictureAt(double(time) / 90000.0, planes) != 0)
        return QImage();
    return PictureFrom420(planes.planes[0], planes.planes[1], planes.planes[2], w, h);
}

}  // namespace

QImage UMediaConverter::GetPreviewFromH264TS(const TFSSpec& file, int64_t time, const CFileInfo* description)
{
    return PreviewThroughMovieLayer(file, time, description);
}

QImage UMediaConverter::GetPreviewFromMPEG4TS(const TFSSpec& file, int64_t time, const CFileInfo* description)
{
    return PreviewThroughMovieLayer(file, time, description);
}

bool UMediaConverter::IsMPEGVideo(const TFSSpec& file)
{
    try {
        if (file.GetPOSIXPath().empty() || !file.Exists())
            return false;
        CBigFile in(file, false);
        in.Open(kFileReadPermission);
        if (in.GetLength() < 4) {
            in.Close();
            return false;
        }
        uint8_t head[4];
        in.Read(head, 4, 0);
        in.Close();
        // The start code must be the very first four bytes, so a transport stream, which begins
        // with its sync byte, is answered false. So is a file that raises an error while it is
        // opened or read.
        const uint32_t v = Word(head);
        return v == kSequenceHeader || v == 0x1BA || v == 0x1E0;
    } catch (...) {
        LogCaughtUnlessNotOfTheKind();
        return false;
    }
}
