#include "dvdengine/remux/VideoPackets.h"

#include <algorithm>
#include <cstring>

namespace dvdengine::remux {

namespace {

constexpr uint8_t kPicture = 0x00;
constexpr uint8_t kFirstSlice = 0x01;
constexpr uint8_t kLastSlice = 0xAF;
constexpr uint8_t kSequenceHeader = 0xB3;
constexpr uint8_t kExtension = 0xB5;
constexpr uint8_t kSequenceEnd = 0xB7;
constexpr uint8_t kGop = 0xB8;
constexpr int kIPicture = 1;
constexpr int kBPicture = 3;

// One picture as the split needs it.
struct Picture {
    size_t start = 0;      // offset of its start code
    size_t unitStart = 0;  // where its access unit begins: at the sequence or GOP header before it, if any
    int type = 0;
    uint32_t temporalReference = 0;
    uint32_t dts = 0;
    uint32_t ptsBase = 0;
    size_t end = 0;          // one past its last byte: where the next picture or header starts
    size_t secondField = 0;  // where the start code of its second field begins, for a frame coded as two
};

uint8_t At(const uint8_t* video, size_t length, size_t offset)
{
    return offset < length ? video[offset] : 0;
}

// Where the next start code at or after `from` begins (its 00 00 01, with a code byte after it), or
// `length` when none does. Found by the 01 byte, which the library's search finds far faster than a
// loop over every byte; it serves the VOBUs whose start codes no re-quantiser noted.
size_t NextStartCode(const uint8_t* video, size_t length, size_t from)
{
    for (size_t at = from + 2; at + 1 < length; ++at) {
        const auto* one = static_cast<const uint8_t*>(std::memchr(video + at, 1, length - 1 - at));
        if (!one)
            return length;
        at = size_t(one - video);
        if (video[at - 1] == 0 && video[at - 2] == 0)
            return at - 2;
    }
    return length;
}

// The pictures of `length` bytes of video in coding order, a frame coded as two fields counted once, with
// the decoding time of each counted from `startDts`; `period` becomes the frame period and `end` the end
// of what is to be packed. False when the video cannot be timed.
// The start codes of video that is at hand, found by scanning it.
class ScannedCodes {
public:
    ScannedCodes(const uint8_t* video, size_t length) : fVideo(video), fLength(length) {}
    bool Next()
    {
        fAt = NextStartCode(fVideo, fLength, fAt == kNone ? 0 : fAt + 1);
        return fAt < fLength;
    }
    size_t At() const { return fAt; }
    // The byte `k` on from the start code's first.
    uint8_t Byte(size_t k) const { return dvdengine::remux::At(fVideo, fLength, fAt + k); }

private:
    static constexpr size_t kNone = SIZE_MAX;
    const uint8_t* fVideo;
    size_t fLength;
    size_t fAt = kNone;
};

// The start codes of video that was only counted, as its re-quantiser noted them, with the headers
// after them read where they were written from.
class NotedCodes {
public:
    NotedCodes(const uint8_t* input, size_t inputLength, std::span<const StartCodeAt> codes, size_t length)
        : fInput(input), fInputLength(inputLength), fCodes(codes), fLength(length)
    {
    }
    bool Next()
    {
        if (fNext == fCodes.size() || size_t(fCodes[fNext].output) >= fLength)
            return false;
        fCode = fCodes[fNext++];
        return true;
    }
    size_t At() const { return size_t(fCode.output); }
    uint8_t Byte(size_t k) const
    {
        return dvdengine::remux::At(fInput, fInputLength, size_t(fCode.input) + k);
    }

private:
    const uint8_t* fInput;
    size_t fInputLength;
    std::span<const StartCodeAt> fCodes;
    size_t fLength;
    size_t fNext = 0;
    StartCodeAt fCode;
};

// The start codes of the input that a re-quantiser noted as it read them, where they begin in it: the
// codes that bear on the pictures are all read and noted, so that their stamps need no search.
class ReadCodes {
public:
    ReadCodes(const uint8_t* input, size_t inputLength, std::span<const StartCodeAt> codes)
        : fInput(input), fInputLength(inputLength), fCodes(codes)
    {
    }
    // A code read once but written for twice (a header and the one written after it) is met once.
    bool Next()
    {
        while (fNext < fCodes.size() && fNext > 0 && fCodes[fNext].input == fCodes[fNext - 1].input)
            ++fNext;
        if (fNext == fCodes.size() || size_t(fCodes[fNext].input) >= fInputLength)
            return false;
        fAt = size_t(fCodes[fNext++].input);
        return true;
    }
    size_t At() const { return fAt; }
    uint8_t Byte(size_t k) const { return dvdengine::remux::At(fInput, fInputLength, fAt + k); }

private:
    const uint8_t* fInput;
    size_t fInputLength;
    std::span<const StartCodeAt> fCodes;
    size_t fNext = 0;
    size_t fAt = 0;
};

template <typename Codes>
bool FindPictures(Codes codes, size_t length, uint32_t startDts, std::vector<Picture>& pictures,
                  uint32_t& period, size_t& end)
{
    pictures.clear();
    period = 0;
    bool progressiveSequence = true;
    bool secondField = false;
    uint32_t runningDts = startDts, ptsBase = startDts;
    int structure = 3, topFirst = 0, repeatFirst = 0, progressiveFrame = 1;
    // What follows a sequence end code is packed only when another sequence starts after it: a title
    // joined from two encodings ends its first sequence in the middle of a VOBU.
    end = length;
    bool picturePending = false;  // its duration is counted at its first slice
    size_t headers = SIZE_MAX;    // where the headers before the next picture begin
    while (codes.Next()) {
        const size_t at = codes.At();
        const uint8_t code = codes.Byte(3);
        if (end != length && code != kSequenceEnd)
            end = length;
        // A frame coded as two fields ends after its second field.
        const bool endsPicture = code == kSequenceHeader || code == kGop || code == kSequenceEnd ||
                                 (code == kPicture && !secondField);
        if (endsPicture && !pictures.empty() && pictures.back().end == 0)
            pictures.back().end = at;
        if ((code == kSequenceHeader || code == kGop) && headers == SIZE_MAX)
            headers = at;
        if (code == kSequenceHeader) {
            const uint8_t rate = codes.Byte(7) & 0x0F;
            if (rate == 3)
                period = 3600;
            else if (rate == 4)
                period = 3003;
            else
                return false;
            progressiveSequence = true;
        } else if (code == kExtension) {
            const uint8_t id = codes.Byte(4) >> 4;
            if (id == 1) {
                progressiveSequence = codes.Byte(5) & 0x08;
            } else if (id == 8) {
                structure = codes.Byte(6) & 0x03;
                topFirst = codes.Byte(7) >> 7 & 1;
                repeatFirst = codes.Byte(7) >> 1 & 1;
                progressiveFrame = codes.Byte(8) >> 7 & 1;
            }
        } else if (code == kGop) {
            ptsBase = runningDts;
        } else if (code == kPicture) {
            if (period == 0)
                return false;
            structure = 3, topFirst = 0, repeatFirst = 0, progressiveFrame = 1;
            if (secondField) {
                // The second field of a frame changes no timing.
                secondField = false;
                if (!pictures.empty())
                    pictures.back().secondField = at;
                continue;
            }
            Picture picture;
            picture.start = at;
            picture.unitStart = std::min(at, headers);
            headers = SIZE_MAX;
            picture.temporalReference = (uint32_t(codes.Byte(4)) << 2) | (codes.Byte(5) >> 6);
            picture.type = codes.Byte(5) >> 3 & 0x07;
            picture.dts = runningDts;
            picture.ptsBase = ptsBase;
            pictures.push_back(picture);
            picturePending = true;
        } else if (code >= kFirstSlice && code <= kLastSlice && picturePending) {
            picturePending = false;
            uint32_t fields = 2;
            if (structure != 3)
                secondField = true;
            else if (progressiveSequence && progressiveFrame && repeatFirst)
                fields = topFirst ? 6 : 4;
            else if (!progressiveSequence && repeatFirst)
                fields = 3;
            runningDts += pictures.back().type == kBPicture ? fields * period / 2 : period;
        } else if (code == kSequenceEnd) {
            end = at + 4;
        }
    }
    if (!pictures.empty() && pictures.back().end == 0)
        pictures.back().end = end;
    return true;
}

template <typename Codes>
std::vector<PictureStamp> Stamps(Codes codes, size_t length, std::span<const PackStamp> packs)
{
    std::vector<PictureStamp> stamps;
    std::vector<Picture> pictures;
    uint32_t period = 0;
    size_t end = 0;
    if (packs.empty() || !FindPictures(codes, length, 0, pictures, period, end))
        return stamps;
    stamps.resize(pictures.size());
    // A packet's stamps belong to the first picture whose start code begins in it, a field of a frame
    // counted as a picture of its own. A packet in which none begins but the headers before one do
    // (ffmpeg's DVD muxer stamps the packet where a picture's sequence header begins) gives them to that
    // picture. The start codes of pictures in order: the first field of picture n at 2n, its second
    // field, if coded apart, at 2n + 1.
    const auto startOf = [&](size_t code) {
        const Picture& picture = pictures[code / 2];
        return code % 2 == 0 ? picture.start : picture.secondField;
    };
    const size_t starts = 2 * pictures.size();
    size_t code = 0;
    for (const PackStamp& pack : packs) {
        while (code < starts && (startOf(code) < pack.offset || (code % 2 == 1 && startOf(code) == 0)))
            ++code;
        if (code == starts)
            break;
        const bool begins = startOf(code) < pack.end;
        const bool unitBegins = code % 2 == 0 && pictures[code / 2].unitStart >= pack.offset &&
                                pictures[code / 2].unitStart < pack.end;
        if (code % 2 == 0 && (begins || unitBegins))
            stamps[code / 2] = pack.stamp;
    }
    return stamps;
}

}  // namespace

std::vector<PictureStamp> StampsOfPictures(const uint8_t* video, size_t length,
                                           std::span<const PackStamp> packs)
{
    return Stamps(ScannedCodes(video, length), length, packs);
}

std::vector<PictureStamp> StampsOfReadPictures(const uint8_t* video, size_t length,
                                               std::span<const StartCodeAt> codes,
                                               std::span<const PackStamp> packs)
{
    return Stamps(ReadCodes(video, length, codes), length, packs);
}

namespace {

template <typename Codes>
bool Split(Codes codes, size_t length, uint32_t startPts, uint32_t startDts, bool startStamped,
           std::span<const PictureStamp> stamps, bool extension, std::vector<VideoPacket>& packets)
{
    packets.clear();
    // Pass 1: the pictures, with the decoding time of each.
    std::vector<Picture> pictures;
    uint32_t period = 0;
    size_t end = 0;
    if (!FindPictures(codes, length, startDts, pictures, period, end))
        return false;

    // Pass 2: packets, each I picture starting in a packet that carries its time stamps.
    size_t next = 0;  // the next picture to place
    for (size_t pos = 0; pos < end;) {
        VideoPacket packet;
        packet.offset = pos;
        packet.extension = packets.empty() && extension;
        size_t room = kVideoPacketRoom - (packet.extension ? kExtensionBytes : 0);
        size_t stop = std::min(end, pos + room);
        // A packet's stamps belong to the first picture that begins in it, the second field of a frame
        // begun before it counted as one.
        const size_t lastField = next > 0 ? pictures[next - 1].secondField : 0;
        bool pictureBegun = lastField != 0 && lastField >= pos && lastField < stop;
        for (size_t k = next; k < pictures.size() && pictures[k].start < stop; ++k) {
            const Picture& picture = pictures[k];
            const bool first = !pictureBegun;
            pictureBegun = true;
            if (picture.type != kIPicture)
                continue;
            // The source's own stamps where it has them: they hold for every frame rate and pulldown.
            // Without them a picture is timed from the VOBU's first stamp, or not at all when the source
            // VOBU had none.
            const bool known = k < stamps.size() && stamps[k].has_value();
            if (!known && !startStamped)
                continue;
            if (!first) {
                // A picture shrunk small enough to begin in the same packet would take its stamps: the
                // packet ends where the I picture's access unit begins, and the next one begins with it.
                stop = picture.unitStart;
                break;
            }
            if (picture.start + 4 > pos + room - kStampBytes) {
                // It starts the next packet; what is left of this one becomes stuffing or padding.
                stop = picture.start;
                break;
            }
            packet.stamped = true;
            room -= kStampBytes;
            stop = std::min(end, pos + room);
            // Without stamps of its own, the VOBU's first picture takes those of its first source pack.
            const bool vobuStart = packets.empty() && startStamped;
            packet.dts = known ? stamps[k]->dts : picture.dts;
            packet.pts = known       ? stamps[k]->pts
                         : vobuStart ? startPts
                                     : (picture.temporalReference + 1) * period + picture.ptsBase;
            break;
        }
        if (stop <= pos)
            return false;  // cannot happen with a room of more than 10 bytes; never loop
        packet.payload = stop - pos;
        while (next < pictures.size() && pictures[next].start < stop)
            ++next;
        packets.push_back(packet);
        pos = stop;
    }
    for (const Picture& picture : pictures) {
        if (picture.type == kBPicture || picture.end == 0)
            continue;
        const size_t last = picture.end - 1;
        for (VideoPacket& packet : packets)
            if (last >= packet.offset && last < packet.offset + packet.payload)
                ++packet.referenceEnds;
    }
    return true;
}

}  // namespace

bool SplitVideo(const uint8_t* video, size_t length, uint32_t startPts, uint32_t startDts, bool startStamped,
                std::span<const PictureStamp> stamps, bool extension, std::vector<VideoPacket>& packets)
{
    return Split(ScannedCodes(video, length), length, startPts, startDts, startStamped, stamps, extension,
                 packets);
}

bool SplitCountedVideo(const uint8_t* input, size_t inputLength, std::span<const StartCodeAt> codes,
                       size_t length, uint32_t startPts, uint32_t startDts, bool startStamped,
                       std::span<const PictureStamp> stamps, bool extension,
                       std::vector<VideoPacket>& packets)
{
    return Split(NotedCodes(input, inputLength, codes, length), length, startPts, startDts, startStamped,
                 stamps, extension, packets);
}

}  // namespace dvdengine::remux
