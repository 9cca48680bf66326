// Titles made from video files: their size and play time are estimated from the file's header.

#include "dvdengine/FileLayer.h"
#include "dvdengine/compiler/CompilerRecords.h"
#include "platform/ByteStream.h"

#include <algorithm>
#include <cstring>

namespace dvdengine {

namespace {

constexpr uint32_t kVideoFileRate = 8000000;
constexpr uint64_t kAudioAllowance = 448000;
// Ticks times bits per second, divided by this, gives sectors: one second at 8,448,000 bits per
// second makes 515.
constexpr uint64_t kTickBitsPerSector = 90000ull * 8 * 2048;

bool ReadExactly(FHANDLE file, uint8_t* into, size_t count)
{
    return FRead(into, 1, static_cast<int64_t>(count), file) == static_cast<int64_t>(count);
}

bool Tag(const uint8_t* at, const char* tag)
{
    return std::memcmp(at, tag, 4) == 0;
}

}  // namespace

// Accepts only files whose main header comes straight after the RIFF and header list tags. The
// outputs are written only on success.
HRESULT CCachedTitle::ParseAVIFile(uint32_t& width, uint32_t& height, uint32_t& frameTicks,
                                   uint64_t& duration) const
{
    FHANDLE file = FOpen(NarrowFromWide(sourcePath.c_str()).c_str(), false);
    if (!file)
        return E_FAIL;
    uint8_t riff[12], list[12], chunk[8], header[56];
    // The checks stop at the first mismatch, and the file is closed before the result is looked
    // at, so no path leaves it open.
    const bool ok = ReadExactly(file, riff, 12) && Tag(riff, "RIFF") && Tag(riff + 8, "AVI ") &&
                    ReadExactly(file, list, 12) && Tag(list, "LIST") && Tag(list + 8, "hdrl") &&
                    ReadExactly(file, chunk, 8) && Tag(chunk, "avih") && ReadExactly(file, header, 56);
    FClose(file);
    if (!ok)
        return E_FAIL;
    // Offsets in the file: 32 microseconds per frame, 48 frames, 64 width, 68 height.
    platform::LittleEndianReader fields{std::span<const uint8_t>(header)};
    const uint32_t microseconds = fields.U32();
    fields.Seek(16);
    const uint32_t frames = fields.U32();
    fields.Seek(32);
    width = fields.U32();
    height = fields.U32();
    // Microseconds to 90 kHz ticks, rounded down: 33,367 gives 3003 but 33,366 gives 3002, which
    // GetVideoInfo evens out. The duration below is in units of 100 nanoseconds.
    frameTicks = static_cast<uint32_t>(uint64_t(microseconds) * 9 / 100);
    duration = uint64_t(microseconds) * frames * 10;
    return S_OK;
}

// Besides filling the outputs it stores the aspect, the frame duration and the clipped keepEnd in
// the title, so a later call starts from that end.
HRESULT CCachedTitle::GetVideoInfo(uint32_t& sizeOut, uint32_t& playTimeOut, uint32_t& rateOut,
                                   uint32_t& aspect, uint32_t& frameTicks)
{
    if (kind != kVideoKindAVI)
        return E_FAIL;
    uint32_t width = 0, height = 0, frame = 0;
    uint64_t duration = 0;
    if (FAILED(ParseAVIFile(width, height, frame, duration)))
        return E_FAIL;

    // These sizes have pixels that are not square, so their ratio would mislead: 720 by 480 gives
    // 40 and would count as wide.
    const bool standardWidth = width == 704 || width == 720;
    if (((height == 480 || height == 576) && (width == 480 || standardWidth)) ||
        ((height == 240 || height == 288) && (width == 240 || standardWidth)))
        aspect = 36;
    else
        aspect = height == 0 ? 36 : width * 27 / height;
    // On this scale 4:3 is 36 and 16:9 is 48; 848 by 480 gives 47 and becomes 48.
    aspect = aspect < 39 ? 36 : 48;

    if (frame == 0) {
        if (height == 120 || height == 240 || height == 480)
            frame = 3003;
        else if (height == 144 || height == 288 || height == 576)
            frame = 3600;
    }
    if (frame == 2999 || frame == 3001 || frame == 3002 || frame == 3004)
        frame = 3003;
    if (frame == 3599 || frame == 3601)
        frame = 3600;
    frameTicks = frame;

    uint64_t ticks = duration * 9 / 1000;
    // A keepEnd of 0 means up to the end of the file, and one past the end is cut back to it.
    if (keepEnd != 0 && keepEnd < ticks)
        ticks = keepEnd;
    keepEnd = static_cast<uint32_t>(std::min<uint64_t>(ticks, UINT32_MAX));
    // A start at or after the end gives a play time and size of 0 instead of wrapping around.
    const uint64_t play = ticks > keepStart ? ticks - keepStart : 0;
    playTimeOut = static_cast<uint32_t>(std::min<uint64_t>(play, UINT32_MAX));
    rateOut = kVideoFileRate;
    sizeOut = static_cast<uint32_t>(
        std::min<uint64_t>(play * (kVideoFileRate + kAudioAllowance) / kTickBitsPerSector, UINT32_MAX));
    aspectCode = aspect;
    frameDuration = frame;
    return S_OK;
}

}  // namespace dvdengine
