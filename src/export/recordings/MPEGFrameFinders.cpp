/*
 * Cuts MPEG-1/2, MPEG-4 Part 2 and H.264 byte streams into frames by walking their start codes,
 * and keeps a small table that ties stream positions to time stamps. A caller uses a Find function
 * to reach a frame start, then hands the bytes from there to the length function of the same
 * format, adding bytes while that answers 0. Nothing is kept between calls except the caller's own
 * table, so resuming a search rests on scanStart alone.
 */
#include "export/recordings/MPEGFrameFinders.h"

#include "media/convert/mpeg/CMPEGTool.h"
#include "media/streams/video/AVCUtils.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr uint8_t kPictureStart = 0x00;
constexpr uint8_t kSequenceHeader = 0xB3;
constexpr uint8_t kGOPHeader = 0xB8;

constexpr uint8_t kVisualObjectSequence = 0xB0;
constexpr uint8_t kVisualObject = 0xB5;
constexpr uint8_t kGroupOfVOP = 0xB3;
constexpr uint8_t kVOP = 0xB6;
constexpr uint8_t kLastVideoObjectLayer = 0x2F;

constexpr int32_t kNalSlice = 1;
constexpr int32_t kNalIDRSlice = 5;
constexpr int32_t kNalSEI = 6;
constexpr int32_t kNalSPS = 7;
constexpr int32_t kNalDelimiter = 9;

// Start codes are looked for up to 8 bytes before the end, so that the bytes after one can be read.
constexpr int32_t kTail = 8;

bool IsStartCode(const uint8_t* b, int32_t i)
{
    return b[i] == 0 && b[i + 1] == 0 && b[i + 2] == 1;
}

// The next 00 00 01 at or after `from`, or -1.
int32_t NextStartCode(const uint8_t* bytes, int32_t length, int32_t from)
{
    // A hit at i means i + 8 <= length: with 100 bytes the last start code reported is at 92. The
    // picture readers rely on this when they look at bytes 4 and 5 without a check.
    from = std::max(from, 0);
    // The tool's end bounds the code byte, three bytes into the start code.
    return from + kTail > length ? -1 : CMPEGTool::FindStartCode(bytes, from, length - kTail + 4);
}

// Ten bits of temporal reference follow the start code, then three bits of picture type. For the
// bytes 0x01 0x58 the reference is (1 << 2) | 1 = 5 and the type (0x58 >> 3) & 7 = 3, a B picture.
int32_t MPEG12PictureKind(const uint8_t* picture)
{
    switch ((picture[5] >> 3) & 7) {
    case 1: return kFrameIntra;
    case 3: return kFrameBidirectional;
    default: return kFramePredicted;
    }
}

int32_t MPEG12TemporalReference(const uint8_t* picture)
{
    return (picture[4] << 2) | (picture[5] >> 6);
}

// The VOP type is the top two bits: 0x80 gives 2, bidirectional. Type 3, a sprite VOP, counts as
// predicted.
int32_t VOPKind(const uint8_t* vop)
{
    switch (vop[4] >> 6) {
    case 0: return kFrameIntra;
    case 2: return kFrameBidirectional;
    default: return kFramePredicted;
    }
}

bool IsMPEG4Header(uint8_t code)
{
    return code == kVisualObjectSequence || code == kVisualObject || code <= kLastVideoObjectLayer;
}

int32_t SliceKind(const uint8_t* afterNalHeader, int32_t available, int32_t& firstMb)
{
    const int32_t type = AVCUtils::GetSliceType(afterNalHeader, available, firstMb);
    switch (type) {
    case 1: return kFrameBidirectional;
    case 2:
    case 4: return kFrameIntra;
    default: return kFramePredicted;
    }
}

// A start code preceded by a zero byte is a 4-byte one, and the zero belongs to the unit it starts.
int32_t WithLeadingZero(const uint8_t* bytes, int32_t start)
{
    // With 00 00 00 01 at offset 10 the hit is at 11 and the answer 10; otherwise that zero would
    // stay at the end of the previous frame.
    return start > 0 && bytes[start - 1] == 0 ? start - 1 : start;
}

}  // namespace

int32_t MPEGFrameFinders::FindMPEG12Chunk(const uint8_t* bytes, int32_t length, int32_t& kind)
{
    kind = 0;
    if (bytes == nullptr)
        return -1;
    for (int32_t i = NextStartCode(bytes, length, 0); i >= 0; i = NextStartCode(bytes, length, i + 3)) {
        const uint8_t code = bytes[i + 3];
        if (code == kSequenceHeader) {
            kind = kFrameWithHeaders;
            return i;
        }
        if (code == kPictureStart) {
            kind = MPEG12PictureKind(bytes + i);
            return i;
        }
        if (code == kGOPHeader) {
            // A group without a sequence header in front starts the frame of its first picture.
            const int32_t picture = NextStartCode(bytes, length, i + 4);
            if (picture < 0)
                return -1;
            // Extension or user data between the group and its picture hides the picture type;
            // intra is then assumed.
            kind = bytes[picture + 3] == kPictureStart ? MPEG12PictureKind(bytes + picture) : kFrameIntra;
            return i;
        }
    }
    return -1;
}

// Walks on from the frame's own start code to the first one that belongs to another frame. The
// kind may be set although the answer is 0, so only the length tells whether the frame is
// complete.
int32_t MPEGFrameFinders::GetMPEG12ChunkLength(const uint8_t* bytes, int32_t length, bool endOfStream,
                                               int32_t scanStart, int32_t& kind)
{
    kind = 0;
    if (bytes == nullptr || length < kTail || !IsStartCode(bytes, 0))
        return 0;
    const uint8_t first = bytes[3];
    if (first != kSequenceHeader && first != kPictureStart && first != kGOPHeader)
        return 0;
    const bool headerFrame = first != kPictureStart;
    kind = headerFrame ? int32_t(kFrameWithHeaders) : MPEG12PictureKind(bytes);
    bool pictureSeen = false;
    bool secondFieldSeen = false;
    int32_t reference = -1;
    for (int32_t i = NextStartCode(bytes, length, 0); i >= 0; i = NextStartCode(bytes, length, i + 3)) {
        const uint8_t code = bytes[i + 3];
        if (code == kPictureStart) {
            const int32_t thisReference = MPEG12TemporalReference(bytes + i);
            if (!pictureSeen) {
                pictureSeen = true;
                reference = thisReference;
                if (first == kGOPHeader)
                    kind = MPEG12PictureKind(bytes + i) == kFrameIntra ? int32_t(kFrameIntra) : kind;
                // What lies before the caller's scan start was examined before and held no end.
                if (scanStart > i + 4)
                    i = std::max(i, std::min(length - kTail, scanStart) - 3);
                // The loop's step of 3 makes up for the 3 taken off: with length 1000 and
                // scanStart 600 the search goes on at 600. A caller's scanStart may be at most the
                // earlier length minus 7, because start codes nearer to the end were not examined
                // then.
                continue;
            }
            // The two field pictures of one frame share a temporal reference, so the second is
            // passed over, but only once: a third picture ends the frame even with the same
            // number.
            if (thisReference == reference && !secondFieldSeen) {
                secondFieldSeen = true;
                continue;
            }
            return i;
        }
        if ((code == kSequenceHeader || code == kGOPHeader) && pictureSeen)
            return i;
    }
    return endOfStream && pictureSeen ? length : 0;
}

int32_t MPEGFrameFinders::FindMPEG4Chunk(const uint8_t* bytes, int32_t length, int32_t& kind)
{
    kind = 0;
    if (bytes == nullptr)
        return -1;
    for (int32_t i = NextStartCode(bytes, length, 0); i >= 0; i = NextStartCode(bytes, length, i + 3)) {
        const uint8_t code = bytes[i + 3];
        if (IsMPEG4Header(code)) {
            kind = kFrameWithHeaders;
            return i;
        }
        if (code == kGroupOfVOP) {
            kind = kFrameIntra;
            return i;
        }
        if (code == kVOP) {
            kind = VOPKind(bytes + i);
            return i;
        }
    }
    return -1;
}

int32_t MPEGFrameFinders::GetMPEG4ChunkLength(const uint8_t* bytes, int32_t length, bool endOfStream,
                                              int32_t scanStart, int32_t& kind)
{
    kind = 0;
    if (bytes == nullptr || length < kTail || !IsStartCode(bytes, 0))
        return 0;
    const uint8_t first = bytes[3];
    if (IsMPEG4Header(first))
        kind = kFrameWithHeaders;
    else if (first == kGroupOfVOP)
        kind = kFrameIntra;
    else if (first == kVOP)
        kind = VOPKind(bytes);
    else
        return 0;
    // Headers gather in front of the first VOP; after a VOP the next header or VOP starts a frame.
    bool vopSeen = first == kVOP;
    // Only a leading VOP lets the search jump to scanStart at once. Behind headers the first VOP
    // must be looked for from offset 4, or a later VOP would be taken for it and two frames
    // joined.
    int32_t from = vopSeen ? std::max(4, std::min(length - kTail, scanStart)) : 4;
    for (int32_t i = NextStartCode(bytes, length, from); i >= 0; i = NextStartCode(bytes, length, i + 3)) {
        const uint8_t code = bytes[i + 3];
        const bool starts = code == kVOP || code == kGroupOfVOP || IsMPEG4Header(code);
        if (vopSeen && starts)
            return i;
        if (code == kVOP) {
            vopSeen = true;
            if (scanStart > i + 4)
                i = std::max(i, std::min(length - kTail, scanStart) - 3);
        }
    }
    return endOfStream && vopSeen ? length : 0;
}

// An SPS or a slice with first macroblock 0 proves a frame, but the frame begins at the delimiter
// or SEI in front of it. With a delimiter at 40, an SEI at 46 and the slice at 80 the answer is
// 40, or 39 with a leading zero.
int32_t MPEGFrameFinders::FindH264Chunk(const uint8_t* bytes, int32_t length, int32_t& kind)
{
    kind = 0;
    if (bytes == nullptr)
        return -1;
    int32_t delimiter = -1;
    int32_t sei = -1;
    for (int32_t i = NextStartCode(bytes, length, 0); i >= 0; i = NextStartCode(bytes, length, i + 3)) {
        const int32_t type = bytes[i + 3] & 0x1F;
        int32_t stop = -1;
        if (type == kNalSPS) {
            kind = kFrameWithHeaders;
            stop = i;
        } else if (type >= kNalSlice && type <= kNalIDRSlice) {
            int32_t firstMb = 0;
            const int32_t sliceKind = SliceKind(bytes + i + 4, length - i - 4, firstMb);
            if (firstMb == 0) {
                kind = sliceKind;
                stop = i;
            }
        } else if (type == kNalDelimiter && delimiter < 0) {
            delimiter = i;
        } else if (type == kNalSEI && sei < 0) {
            sei = i;
        }
        if (stop >= 0) {
            const int32_t start = delimiter >= 0 ? delimiter : sei >= 0 ? sei : stop;
            return WithLeadingZero(bytes, start);
        }
    }
    return -1;
}

// The bytes need not begin with a three-byte start code here, since FindH264Chunk may answer the
// zero in front of one. The kind stays 0 until the first slice of a picture is found.
int32_t MPEGFrameFinders::GetH264ChunkLength(const uint8_t* bytes, int32_t length, bool endOfStream,
                                             int32_t scanStart, int32_t& kind)
{
    kind = 0;
    if (bytes == nullptr || length < kTail)
        return 0;
    bool pictureSeen = false;
    bool headers = false;
    for (int32_t i = NextStartCode(bytes, length, 0); i >= 0; i = NextStartCode(bytes, length, i + 3)) {
        const int32_t type = bytes[i + 3] & 0x1F;
        if (type >= kNalSlice && type <= kNalIDRSlice) {
            int32_t firstMb = 0;
            const int32_t sliceKind = SliceKind(bytes + i + 4, length - i - 4, firstMb);
            if (firstMb != 0)
                continue;
            if (pictureSeen)
                return WithLeadingZero(bytes, i);
            pictureSeen = true;
            kind = headers ? int32_t(kFrameWithHeaders) : sliceKind;
            if (scanStart > i + 4)
                i = std::max(i, std::min(length - kTail, scanStart) - 3);
            continue;
        }
        // An SPS counts only in front of the picture; behind it, it ends the frame.
        if (type == kNalSPS && !pictureSeen)
            headers = true;
        if (pictureSeen && (type == kNalSPS || type == kNalSEI || type == kNalDelimiter))
            return WithLeadingZero(bytes, i);
    }
    return endOfStream && pictureSeen ? length : 0;
}

void MPEGFrameFinders::AddPTSLocator(PTSLocator* table, int32_t count, int64_t position, int64_t pts)
{
    if (table == nullptr || count <= 0)
        return;
    // The last entry falls out: A, B, C with D added become D, A, B. Copying from the back is
    // needed because source and destination overlap.
    std::copy_backward(table, table + count - 1, table + count);
    table[0] = PTSLocator{position, pts};
}

int64_t MPEGFrameFinders::GetBestPTS(const PTSLocator* table, int32_t count, int64_t position)
{
    int64_t best = 0;
    int64_t bestDistance = INT64_MAX;
    for (int32_t i = 0; table != nullptr && i < count && table[i].position != -1; ++i) {
        const int64_t distance = std::llabs(table[i].position - position);
        // On a tie the older entry wins: for position 800, entries at 900 and then 700 are both
        // 100 away, and the one at 700 is taken.
        if (distance <= bestDistance || best == 0) {
            best = table[i].pts;
            bestDistance = distance;
        }
    }
    return best;
}
