/*
 * Decodes pack, system, packet, video and audio headers of MPEG-1/2 streams and AC-3 frame headers
 * from a BitIO reader into plain records, searches raw bytes for start codes, and converts between
 * the 90 kHz clock and movie time scales. Nothing is kept between calls: what must last lives in
 * the caller's record, reader position or window. The readers consume bits strictly in field
 * order, so a wrong skip width shifts the fields after it. The audio readers check for a sync word
 * themselves and then share table-driven helpers. GetSCR and GetDtsPts take their time stamps
 * through GetClock, which can also rewrite them in the buffer.
 */
#include "media/convert/mpeg/CMPEGTool.h"

#include "core/BitIO.h"
#include "media/convert/mpeg/AudioSync.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Bit rates in kbit/s by layer (I, II, III) and bit-rate index, for full and for lower sampling
// frequencies; index 0 is free format and 15 is forbidden.
constexpr int32_t kBitRates[2][3][16] = {
    {// the half-rate extension
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}},
    {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0}},
};
// As in kBitRates, the first index is the header's ID bit: row 0 holds the lower sampling
// frequencies, row 1 the full ones.
constexpr uint32_t kSamplingRates[2][3] = {{22050, 24000, 16000}, {44100, 48000, 32000}};
constexpr uint32_t kSamplesPerFrame[2][3] = {{384, 1152, 576}, {384, 1152, 1152}};
constexpr int32_t kBitsPerSlot[3] = {32, 8, 8};

constexpr uint32_t kAC3Sync = 0x0B77;
// The sync word 0B 77 as it reads when the two bytes of a 16-bit word are exchanged.
constexpr uint32_t kAC3SyncSwapped = 0x770B;
constexpr uint32_t kCaptionUserData = 0x434301F8;  // "CC" 01 F8
constexpr int32_t kAC3SamplesPerFrame = 1536;
constexpr int32_t kAC3HeaderBytes = 8;

// Nominal kbit/s by frmsizecod / 2, and 16-bit words per frame by frmsizecod and fscod.
constexpr int32_t kAC3BitRates[19] = {32,  40,  48,  56,  64,  80,  96,  112, 128, 160,
                                      192, 224, 256, 320, 384, 448, 512, 576, 640};
// The two codes of a pair differ only in the 44.1 kHz column, by one word (69 and 70 for codes 0
// and 1), because the exact length there is not a whole number of words.
constexpr int32_t kAC3Words[38][3] = {
    {64, 69, 96},       {64, 70, 96},       {80, 87, 120},      {80, 88, 120},      {96, 104, 144},
    {96, 105, 144},     {112, 121, 168},    {112, 122, 168},    {128, 139, 192},    {128, 140, 192},
    {160, 174, 240},    {160, 175, 240},    {192, 208, 288},    {192, 209, 288},    {224, 243, 336},
    {224, 244, 336},    {256, 278, 384},    {256, 279, 384},    {320, 348, 480},    {320, 349, 480},
    {384, 417, 576},    {384, 418, 576},    {448, 487, 672},    {448, 488, 672},    {512, 557, 768},
    {512, 558, 768},    {640, 696, 960},    {640, 697, 960},    {768, 835, 1152},   {768, 836, 1152},
    {896, 975, 1344},   {896, 976, 1344},   {1024, 1114, 1536}, {1024, 1115, 1536}, {1152, 1253, 1728},
    {1152, 1254, 1728}, {1280, 1393, 1920}, {1280, 1394, 1920},
};
constexpr int32_t kAC3SamplingRates[3] = {48000, 44100, 32000};
// Indexed by acmod. The low-frequency channel is not counted, so a 5.1 stream (acmod 7) gives 5;
// acmod 0, two independent mono channels, gives 2.
constexpr int32_t kAC3Channels[8] = {2, 1, 2, 3, 3, 4, 4, 5};
// The last row of kAC3Words. The 6-bit field can hold up to 63, so this bound has to follow the
// table's length.
constexpr int32_t kAC3MaxFrameSizeCode = 37;

// Frame rates by code, in thousandths of frames per second.
constexpr int32_t kFrameRates[9] = {0, 23976, 24000, 25000, 29970, 30000, 50000, 59940, 60000};

// Fills the audio record from the 32-bit header at the position; false for a header that names no
// bit rate or sampling rate, with the record untouched.
bool ReadAudioHeader(BitIO* io, MPEGTool_AudioFrameInfo* info)
{
    const uint32_t header = io->GetBits(32);
    const uint32_t id = (header >> 19) & 1;
    const uint32_t layerCode = (header >> 17) & 3;
    const uint32_t bitRateIndex = (header >> 12) & 15;
    const uint32_t samplingIndex = (header >> 10) & 3;
    const uint32_t padding = (header >> 9) & 1;
    // These codes have no usable table entry: sampling index 3 would read past kSamplingRates, and
    // layer code 0 would give layer 4, past the three rows.
    if (bitRateIndex == 0 || bitRateIndex == 15 || samplingIndex == 3 || layerCode == 0)
        return false;
    // The code counts down: 3 is Layer I, 2 is Layer II and 1 is Layer III.
    const int32_t layer = 4 - int32_t(layerCode);
    const int32_t bitRate = kBitRates[id][layer - 1][bitRateIndex];
    const uint32_t samplingRate = kSamplingRates[id][samplingIndex];
    const uint32_t samples = kSamplesPerFrame[id][layer - 1];
    const int32_t bitsPerSlot = kBitsPerSlot[layer - 1];
    // Whole slots per frame, rounded down; multiplying before dividing by the sampling rate keeps
    // the precision. Layer II at 192 kbit/s and 44100 Hz: 1152 / 8 = 144, and 144 * 192 * 1000 /
    // 44100 = 626.
    const int64_t slots = int64_t(samples / uint32_t(bitsPerSlot)) * bitRate * 1000 / samplingRate;
    info->bitRate = bitRate;
    info->layer = layer;
    info->samplingRate = samplingRate;
    info->samplesPerFrame = samples;
    info->lowerSamplingFrequency = id ^ 1;
    info->frameSize = int32_t((slots + padding) * bitsPerSlot / 8);
    info->exactDuration = double(samples) * 90000.0 / double(samplingRate);
    // Rounding loses a little on each frame: 1152 samples at 44100 Hz last 2351.02 ticks and give
    // 2351. Sums over many frames should use exactDuration.
    info->duration = int32_t(info->exactDuration + 0.5);
    return true;
}

// Stricter than a sync test, so that chance FF bytes in a scan are less often taken for a header.
// It also rules out whatever ReadAudioHeader refuses, so that call cannot fail after this one. For
// example, FF FD A0 00 passes as Layer II, while FF FB A0 00 is Layer III and is refused.
bool IsValidFullRateHeader(uint32_t header)
{
    return (header >> 20) == 0xFFF && ((header >> 19) & 1) == 1 && ((header >> 17) & 3) >= 2 &&
           ((header >> 12) & 15) != 0 && ((header >> 12) & 15) != 15 && ((header >> 10) & 3) != 3;
}

// The eight bytes from the sync word on, in either byte order; false with the record cleared for
// codes outside the tables.
bool ReadAC3Fields(BitIO* io, MPEGTool_AC3AudioFrameInfo* info, bool kbits)
{
    io->SkipBits(16);  // CRC
    uint32_t fscod = 0;
    uint32_t frmsizecod = 0;
    uint32_t acmod = 0;
    // Both branches take 32 bits here. In swapped order each pair of bytes is exchanged, so the
    // bsid byte comes before the one with fscod and frmsizecod, and the byte holding acmod comes
    // last.
    if (!info->byteSwapped) {
        fscod = io->GetBits(2);
        frmsizecod = io->GetBits(6);
        io->SkipBits(8);  // bsid, bsmod
        acmod = io->GetBits(3);
        io->SkipBits(13);
    } else {
        io->SkipBits(8);  // bsid, bsmod
        fscod = io->GetBits(2);
        frmsizecod = io->GetBits(6);
        io->SkipBits(8);
        acmod = io->GetBits(3);
        io->SkipBits(5);
    }
    // Checked before the tables are indexed and before a field is written; on false the callers do
    // the clearing and decide which fields to keep.
    if (fscod > 2 || frmsizecod > uint32_t(kAC3MaxFrameSizeCode))
        return false;
    info->samplingRate = kAC3SamplingRates[fscod];
    // Words to bytes: frmsizecod 30 at 48 kHz is 896 words, so 1792 bytes, with a nominal rate of
    // 448 kbit/s from entry 15 of kAC3BitRates.
    info->frameSize = 2 * kAC3Words[frmsizecod][fscod];
    info->exactDuration = double(kAC3SamplesPerFrame) * 90000.0 / double(info->samplingRate);
    info->duration = uint32_t(info->exactDuration + 0.5);
    info->bitRate = kAC3BitRates[frmsizecod / 2] * (kbits ? 1 : 1000);
    info->channels = kAC3Channels[acmod];
    return true;
}

void SkipBytes(BitIO* io, uint32_t count)
{
    io->SkipBits(int64_t(count) * 8);
}

}  // namespace

int32_t CMPEGTool::FindStartCode(const uint8_t* data, int32_t from, int32_t end)
{
    int32_t p = std::max(from, 0);
#if defined(__SSE2__)
    // Sixteen places at a time: only where two zero bytes meet can a start code begin. Coded pictures
    // hold a byte of each value every 256 bytes or so, but two zeros in a row almost only at their start
    // codes.
    const __m128i zero = _mm_setzero_si128();
    // The second load starts one byte further on, so a round reads 17 bytes and needs them all
    // before the end.
    for (; p + 17 <= end; p += 16) {
        const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + p));
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + p + 1));
        // Bit k is set when the bytes at p + k and p + k + 1 are both zero. Clearing the lowest
        // set bit each round tries the candidates in ascending order, so the first match is the
        // earliest; in 00 00 00 01 the first pair fails and the second succeeds.
        auto pairs = uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(here, zero)) &
                              _mm_movemask_epi8(_mm_cmpeq_epi8(next, zero)));
        for (; pairs != 0; pairs &= pairs - 1) {
            const int32_t at = p + std::countr_zero(pairs);
            // The bound is tested first because the last candidate's third byte can lie beyond the
            // 17 bytes loaded.
            if (at + 3 < end && data[at + 2] == 1)
                return at;
        }
    }
#endif
    // The 01 is looked for, then the two zeros before it.
    int32_t i = p + 2;
    // Stopping one byte short of the end guarantees that the code byte is there: 00 00 01 B3 is
    // found with end 4 but not with end 3. Starting at p + 2 keeps both look-behinds inside the
    // data.
    while (i < end - 1) {
        const void* one = std::memchr(data + i, 1, size_t(end - 1 - i));
        if (!one)
            return -1;
        i = int32_t(static_cast<const uint8_t*>(one) - data);
        if (data[i - 1] == 0 && data[i - 2] == 0)
            return i - 2;
        i += 1;
    }
    return -1;
}

// Keeping the window between calls is what finds a code split over two pieces: if one piece ends
// in 00 00 01 and the next starts with B3, the call returns just after B3 with the window at
// 0x000001B3. A window starting at 0 counts as zero bytes already passed, so a stream opening with
// 01 B3 would then match.
size_t CMPEGTool::PassToStartCode(const uint8_t* data, size_t at, size_t end, uint32_t& window, bool& found)
{
    found = false;
    while (at < end && !found) {
        if ((window & 0xFF) != 1) {
            // Only the byte after a 01 can end a code: the bytes up to the next 01 are taken at once, and
            // the window keeps the last four of them.
            const auto* one = static_cast<const uint8_t*>(std::memchr(data + at, 1, end - at));
            // Takes the 01 itself too, so the next round sees it in the window and tests the byte
            // after it.
            const size_t through = one ? size_t(one - data) + 1 : end;
            // Older bytes are shifted out by the last four anyway. When fewer than four are taken,
            // the earlier ones stay in the window, as a split code needs.
            for (size_t k = std::max(at, through >= 4 ? through - 4 : 0); k < through; ++k)
                window = window << 8 | data[k];
            at = through;
            continue;
        }
        window = window << 8 | data[at++];
        found = (window & 0xFFFFFF00) == 0x100;
    }
    return at;
}

int32_t CMPEGTool::FrameDurationOfRateCode(int32_t code)
{
    switch (code) {
    case 3: return 3600;
    case 4: return 3003;
    case 5: return 3000;
    default: break;
    }
    // Also keeps code 0, whose rate is 0, away from the division below.
    if (code < 1 || code > 8)
        return 0;
    // Rounded to nearest: code 1 (23.976) gives 3754 and code 7 (59.94) gives 1502.
    return int32_t((int64_t(90000) * 1000 + kFrameRates[code] / 2) / kFrameRates[code]);
}

int32_t CMPEGTool::GetInfoFromSystemHeader(BitIO* io, MPEGTool_SystemInfo* info)
{
    io->SkipBits(16 + 1);
    // The field counts units of 50 bytes per second; its 22 bits times 50 still fit in an int32_t.
    info->rateBound = int32_t(io->GetBits(22)) * 50;
    io->SkipBits(1);
    return info->rateBound;
}

void CMPEGTool::GetVideoInfoFromSequenceHeader(BitIO* io, MPEGTool_VideoFrameInfo* info)
{
    info->width = int32_t(io->GetBits(12));
    info->height = int32_t(io->GetBits(12));
    info->aspectRatio = int32_t(io->GetBits(4));
    info->frameRateCode = int32_t(io->GetBits(4));
    info->frameDuration = FrameDurationOfRateCode(info->frameRateCode);
    // The field counts units of 400 bits per second, so 3750 means 1,500,000.
    info->bitRate = int32_t(io->GetBits(18) * 400);
    io->SkipBits(1);
    info->vbvBufferSize = int32_t(io->GetBits(10));
    info->constrainedParameters = int32_t(io->GetBits(1));
    // This makes eight bytes in all. Quantiser matrices that may follow are not stepped over, so
    // the next structure has to be found by its start code.
    io->SkipBits(2);
}

void CMPEGTool::GetVideoInfoFromGOPHeader(BitIO* io, MPEGTool_VideoFrameInfo* info)
{
    info->dropFrame = int32_t(io->GetBits(1));
    info->timeCodeHours = int32_t(io->GetBits(5));
    info->timeCodeMinutes = int32_t(io->GetBits(6));
    io->SkipBits(1);
    info->timeCodeSeconds = int32_t(io->GetBits(6));
    info->timeCodePictures = int32_t(io->GetBits(6));
    info->closedGOP = int32_t(io->GetBits(1));
    info->brokenLink = int32_t(io->GetBits(1));
    io->SkipBits(5);
}

void CMPEGTool::GetVideoInfoFromPictureHeader(BitIO* io, MPEGTool_VideoFrameInfo* info)
{
    info->temporalReference = int32_t(io->GetBits(10));
    info->pictureCodingType = int32_t(io->GetBits(3));
    // Only the first 16 bits are taken; the rest of the picture header is left unread.
    io->SkipBits(3);
}

void CMPEGTool::GetVideoInfoFromExtension(BitIO* io, MPEGTool_VideoFrameInfo* info)
{
    const uint32_t id = io->GetBits(4);
    if (id == mpeg::kSequenceExtensionId) {
        io->SkipBits(8);
        info->progressiveSequence = int32_t(io->GetBits(1));
        // The skipped bits include the high bits of width, height and bit rate, so the record
        // keeps just the values from the sequence header.
        io->SkipBits(2 + 2 + 2 + 12 + 1 + 8 + 1 + 2 + 5);
    } else if (id == mpeg::kPictureCodingExtensionId) {
        io->SkipBits(16 + 2);  // f_codes, intra DC precision
        info->pictureStructure = int32_t(io->GetBits(2));
        info->topFieldFirst = int32_t(io->GetBits(1));
        io->SkipBits(4 + 1);  // four flags, alternate scan
        info->repeatFirstField = int32_t(io->GetBits(1));
        io->SkipBits(1);  // chroma 420 type
        info->progressiveFrame = int32_t(io->GetBits(1));
        // The position ends 34 bits after the start, not on a byte boundary. Extensions with
        // another id leave the record alone and move only past the id.
        io->SkipBits(1);
    }
}

void CMPEGTool::GetVideoInfoFromUserData(BitIO* io, MPEGTool_VideoFrameInfo* info)
{
    info->closedCaptions = 0;
    // Only peeked at, so the tag walk below still starts at the first byte when this is not
    // caption data.
    if (io->NextBits(32) == kCaptionUserData) {
        info->closedCaptions = 1;
        return;
    }
    // Past the end the reader yields a 0 tag, which ends the walk.
    for (;;) {
        const uint32_t tag = io->GetBits(8);
        const uint32_t length = io->GetBits(8);
        // The length counts the tag and length bytes themselves, so less than 2 cannot be valid.
        // The zero byte that opens a following start code ends the walk as well.
        if (tag == 0 || length < 2)
            return;
        if (tag == 1) {
            // The flag is set but not cleared here; a caller that keeps the record has to reset it
            // between pictures.
            if (io->GetBits(1))
                info->sceneChange = 1;
            io->SkipBits(7);
            if (length > 3)
                SkipBytes(io, length - 3);
        } else if (tag == 2) {
            io->SkipBits(5);
            const uint64_t high = io->GetBits(3);
            io->SkipBits(1);
            const uint64_t middle = io->GetBits(15);
            io->SkipBits(1);
            const uint64_t low = io->GetBits(15);
            const uint64_t stamp = high << 30 | middle << 15 | low;
            info->userDataTimeLow = uint32_t(stamp);
            // The stamp has 33 bits, so one bit is left for the high word: a top field of 4 gives
            // 4 << 30 = 2^32, stored as high 1 and low 0.
            info->userDataTimeHigh = uint32_t(stamp >> 32);
            if (length > 7)
                SkipBytes(io, length - 7);
        } else {
            SkipBytes(io, length - 2);
        }
    }
}

void CMPEGTool::GetAudioInfo(BitIO* io, MPEGTool_AudioFrameInfo* info)
{
    const int64_t start = io->GetBytePosition();
    while ((io->NextBits(16) & mpeg::kAudioSyncMask) != mpeg::kAudioSyncMask) {
        // Ends the scan at the end of the buffer, where the zero bits read would not match the
        // sync. The record is then untouched, including values from an earlier call.
        if (io->GetBytesAvailable() <= 0)
            return;
        io->SkipBytes(1);
    }
    if (io->GetBytesAvailable() <= 0)
        return;
    info->skippedBytes = int32_t(io->GetBytePosition() - start);
    // The result is not looked at: for a refused header skippedBytes is new while the other fields
    // keep what the caller had in them.
    ReadAudioHeader(io, info);
    io->SkipBits(1);
}

int32_t CMPEGTool::GetAudioInfo2(BitIO* io, MPEGTool_AudioFrameInfo* info, bool scan)
{
    *info = {};
    if (io == nullptr)
        return 0;
    io->Align(false);
    const int64_t start = io->GetBytePosition();
    // The last place where a whole four-byte header fits. With fewer than four bytes it lies
    // before the start, and the answer is 0.
    const int64_t last = io->GetBytePosition() + io->GetBytesAvailable() - 4;
    while (io->GetBytePosition() <= last && !IsValidFullRateHeader(io->NextBits(32))) {
        if (!scan)
            return 0;
        io->SkipBytes(1);
    }
    if (io->GetBytePosition() > last)
        return 0;
    info->skippedBytes = int32_t(io->GetBytePosition() - start);
    ReadAudioHeader(io, info);
    return info->duration;
}

void CMPEGTool::GetAC3AudioInfo(BitIO* io, MPEGTool_AC3AudioFrameInfo* info)
{
    *info = {};
    const uint32_t sync = io->GetBits(16);
    if (sync != kAC3Sync && sync != kAC3SyncSwapped)
        return;
    info->byteSwapped = sync == kAC3SyncSwapped;
    if (!ReadAC3Fields(io, info, false)) {
        // The byte order is known from the sync word alone, so it survives an invalid header; a
        // frameSize of 0 tells that the rest was not read.
        const uint8_t swapped = info->byteSwapped;
        *info = {};
        info->byteSwapped = swapped;
    }
}

void CMPEGTool::GetAC3AudioInfo2(BitIO* io, MPEGTool_AC3AudioFrameInfo* info, bool scan)
{
    *info = {};
    if (io == nullptr)
        return;
    const int64_t last = io->GetBytePosition() + io->GetBytesAvailable() - kAC3HeaderBytes;
    if (scan) {
        while (io->GetBytePosition() <= last && io->NextBits(16) != kAC3Sync &&
               io->NextBits(16) != kAC3SyncSwapped)
            io->SkipBytes(1);
    }
    // A byte position in the reader, not a distance from where the scan began. It is set even when
    // no sync is found, so test frameSize or samplingRate to know whether a frame was read.
    info->syncOffset = int32_t(io->GetBytePosition());
    if (io->GetBytesAvailable() < 2)
        return;
    const uint32_t sync = io->GetBits(16);
    if (sync != kAC3Sync && sync != kAC3SyncSwapped)
        return;
    // The sync is consumed by now, so six of the eight header bytes must remain; otherwise only
    // syncOffset is filled in.
    if (io->GetBytesAvailable() < kAC3HeaderBytes - 2)
        return;
    info->byteSwapped = sync == kAC3SyncSwapped;
    if (ReadAC3Fields(io, info, true)) {
        info->samplesPerFrame = kAC3SamplesPerFrame;
        return;
    }
    const MPEGTool_AC3AudioFrameInfo kept = *info;
    *info = {};
    info->syncOffset = kept.syncOffset;
    info->byteSwapped = kept.byteSwapped;
}

// The field is 36 bits: 3, 15 and 15 bits of value, each followed by a marker bit. Without an
// offset nothing is written and the markers are not checked; with one, the buffer must be
// writable.
Int64 CMPEGTool::GetClock(BitIO* io, int64_t add)
{
    // Byte and bit are both needed to come back, since the field usually follows a 2- or 4-bit
    // prefix and starts inside a byte.
    const int64_t bytePosition = io->GetBytePosition();
    const int32_t bitPosition = io->GetBitPosition();
    const uint64_t high = io->GetBits(3);
    io->SkipBits(1);
    const uint64_t middle = io->GetBits(15);
    io->SkipBits(1);
    const uint64_t low = io->GetBits(15);
    io->SkipBits(1);
    const int64_t value = int64_t(high << 30 | middle << 15 | low);
    if (add == 0)
        return value;
    // The remainder of a negative sum is negative in C++, hence the second addition and modulus:
    // value 100 with add -200 gives 2^33 - 100 = 8589934492.
    const int64_t shifted =
        ((value + add) % mpeg::kTimeStampModulus + mpeg::kTimeStampModulus) % mpeg::kTimeStampModulus;
    io->SetBytePosition(bytePosition);
    io->SetBitPosition(bitPosition);
    io->PutBits(3, uint32_t(shifted >> 30) & 7);
    io->PutBits(1, 1);
    io->PutBits(15, uint32_t(shifted >> 15) & 0x7FFF);
    io->PutBits(1, 1);
    io->PutBits(15, uint32_t(shifted) & 0x7FFF);
    io->PutBits(1, 1);
    return shifted;
}

Int64 CMPEGTool::GetSCR(BitIO* io, int32_t* muxRate, int32_t* scrExtension, int64_t add)
{
    int64_t scr = 0;
    int32_t rate = 0;
    int32_t extension = 0;
    // The prefix 0010 marks an MPEG-1 pack header, eight bytes long here. Any other prefix is read
    // as the MPEG-2 form: ten bytes, then up to seven stuffing bytes. The mux rate is returned as
    // coded, without the factor 50 that GetInfoFromSystemHeader applies.
    if (io->NextBits(4) == 0x2) {
        io->SkipBits(4);
        scr = GetClock(io, add);
        io->SkipBits(1);
        rate = int32_t(io->GetBits(22));
        io->SkipBits(1);
    } else {
        io->SkipBits(2);
        scr = GetClock(io, add);
        extension = int32_t(io->GetBits(9));
        io->SkipBits(1);
        rate = int32_t(io->GetBits(22));
        io->SkipBits(2 + 5);
        SkipBytes(io, io->GetBits(3));
    }
    if (muxRate)
        *muxRate = rate;
    if (scrExtension)
        *scrExtension = extension;
    return scr;
}

// A missing stamp is reported as 0, the same as a real stamp of 0, and a packet with only a PTS
// leaves the DTS at 0 rather than copying the PTS.
void CMPEGTool::GetDtsPts(BitIO* io, Int64* dts, Int64* pts, int64_t add)
{
    *dts = 0;
    *pts = 0;
    // An MPEG-2 header opens with the bits 10. The MPEG-1 alternatives begin with 11 (stuffing),
    // 01 (buffer field) or 00 (stamps), so 0x81 takes the second path and 0x21 the first.
    if (io->NextBits(2) != 0x2) {
        // An ISO/IEC 11172-1 packet: stuffing, the STD buffer field, then the time stamps.
        while (io->NextBits(8) == 0xFF && io->GetBytesAvailable() > 0)
            io->SkipBytes(1);
        if (io->NextBits(2) == 0x1)
            io->SkipBits(16);
        const uint32_t prefix = io->NextBits(4);
        if (prefix == 0x2) {
            io->SkipBits(4);
            *pts = GetClock(io, add);
        } else if (prefix == 0x3) {
            io->SkipBits(4);
            *pts = GetClock(io, add);
            io->SkipBits(4);
            *dts = GetClock(io, add);
        } else {
            // With no time stamps a single byte stands in their place before the payload.
            io->SkipBits(8);
        }
        return;
    }
    io->SkipBits(8);
    const uint32_t flags = io->GetBits(8);
    const uint32_t headerLength = io->GetBits(8);
    // Fixed before the stamps are read, so the end does not depend on which were present: a header
    // length of 10 holding one 5-byte PTS still skips the other five bytes.
    const int64_t payload = io->GetBytePosition() + headerLength;
    const uint32_t ptsDts = flags >> 6;
    if (ptsDts == 2) {
        io->SkipBits(4);
        *pts = GetClock(io, add);
    } else if (ptsDts == 3) {
        io->SkipBits(4);
        *pts = GetClock(io, add);
        io->SkipBits(4);
        *dts = GetClock(io, add);
    }
    // The remaining optional fields lie inside the header data, which the length steps over whole.
    io->SetBytePosition(payload);
}

// Times are taken as not negative; the added term makes the truncating division round up.
Int64 CMPEGTool::MovieTimeFrom90000(Int64 t, int32_t timeScale)
{
    // Has to come first, as the largest Int64 would overflow in the arithmetic below.
    if (int64_t(t) == mpeg::kUnknownTime)
        return t;
    if (timeScale == 2997 || timeScale == 2500) {
        // Ticks per frame: 3003 for 2997 and 3600 for 2500. A started frame counts whole, so at
        // 2997 a time of 3004 becomes 200.
        const int64_t frameTicks = 9000000 / timeScale;
        return ScaleTime(t, frameTicks, 100);
    }
    return (int64_t(t) * timeScale + 89999) / 90000;
}

Int64 CMPEGTool::MovieTimeTo90000(Int64 t, int32_t timeScale)
{
    if (int64_t(t) == mpeg::kUnknownTime)
        return t;
    if (timeScale == 2997 || timeScale == 2500) {
        const int64_t frameTicks = 9000000 / timeScale;
        // The inverse frame mapping, again rounding up: at 2997, 150 units count as two frames and
        // give 6006 ticks.
        return ScaleTime(t, 100, frameTicks);
    }
    if (timeScale <= 0)
        return 0;
    return (int64_t(t) * 90000 + timeScale - 1) / timeScale;
}

Int64 ScaleTime(Int64 value, Int64 unit, Int64 scale)
{
    if (int64_t(unit) == 0)
        return 0;
    // Rounds up to whole units for values from 0 and a positive unit: value 250, unit 100 and
    // scale 3003 give 3 * 3003 = 9009.
    return (int64_t(value) + int64_t(unit) - 1) / int64_t(unit) * int64_t(scale);
}
