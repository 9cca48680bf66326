/*
 * Turns a Nero image's table into the track list of a CImageFileInfo; sector data is not read,
 * just the footer and the chunk area it points to. InitWithFile checks name and size, follows the
 * footer to that area and passes it to ParseChunkArea, which picks the disc-at-once or the
 * track-at-once reader by whether a DAOX chunk exists. Both readers look up their chunks through
 * WalkChunks and append tracks in table order, setting the postgap of the last track when the next
 * one is read. Errors travel as exceptions inside; the two public readers turn them into codes and
 * reset the description.
 */
#include "images/cd/UNeroUtils.h"

#include "core/LException.h"
#include "core/Log.h"
#include "platform/ByteStream.h"
#include "platform/Files.h"

#include <array>
#include <cstring>

namespace {

// A Nero image whose tables break their format: the user hears what is wrong with it.
[[noreturn]] void FailNeroDamaged(const char* what)
{
    LException::Throw(kErrFileDamaged,
                      TCFString("The Nero disc image is damaged: ") + TCFString(what) + TCFString("."));
}

constexpr uint32_t kFooterMark = uint32_t(platform::FourCharCode("NER5"));
constexpr uint32_t kCUEX = uint32_t(platform::FourCharCode("CUEX"));
constexpr uint32_t kDAOX = uint32_t(platform::FourCharCode("DAOX"));
constexpr uint32_t kETN2 = uint32_t(platform::FourCharCode("ETN2"));
constexpr uint32_t kCDTX = uint32_t(platform::FourCharCode("CDTX"));
constexpr const char* kNeroSuffix = ".nrg";

constexpr size_t kChunkHeader = 8;
// 8 bytes of chunk header, 4 of size field, 13 of MCN and 5 more that are skipped.
constexpr size_t kDAOXHeader = 30;      // from the chunk's start to its first entry
constexpr uint32_t kDAOXSizeBase = 22;  // the size field less the entries
constexpr size_t kDAOXEntry = 42;
constexpr size_t kETN2Entry = 32;
constexpr size_t kMCNLength = 13;
constexpr size_t kISRCLength = 12;
// Counted in sectors: 150 are two seconds at a CD's 75 sectors a second.
constexpr int32_t kStandardGap = 150;

struct NeroMode {
    uint8_t code;
    uint32_t sectorSize;
    uint8_t mode;
};
constexpr std::array kNeroModes = {
    NeroMode{0, 2048, 1},  NeroMode{2, 2048, 2},  NeroMode{3, 2336, 2},  NeroMode{7, 2352, 0},
    NeroMode{15, 2448, 1}, NeroMode{16, 2448, 0}, NeroMode{17, 2448, 2},
};

// The length test comes first, since the start of the substring would be negative for a name
// shorter than the suffix.
bool HasNeroSuffix(const TCFString& name)
{
    const TCFString suffix(kNeroSuffix, kCFStringEncodingUTF8);
    return name.Length() >= suffix.Length() &&
           name.Substring(name.Length() - suffix.Length(), suffix.Length()).Lowercase() == suffix;
}

void Check(int32_t error)
{
    if (error)
        LException::Throw(error);
}

// Each track starts with the 150-sector pregap; the disc-at-once reader replaces it for audio with
// the measured one, while data tracks keep it. An unknown code throws here, before the track is
// appended.
ImageFileTrackInfo NewTrack(uint8_t code)
{
    ImageFileTrackInfo track;
    Check(UNeroUtils::NeroModeToSectorSizeAndMode(code, track.sectorSize, track.mode));
    track.flags = ImageFileTrackInfo::kFlagsUnknown;
    track.pregapSize = kStandardGap;
    if (track.mode != ImageFileTrackInfo::kModeAudio)
        track.flags |= ImageFileTrackInfo::kFlagData;
    else
        track.flags &= uint8_t(~ImageFileTrackInfo::kFlagData);
    return track;
}

// A remainder smaller than a sector is dropped: 4,100 bytes at 2,048 give 2 sectors. The range
// test precedes the narrowing, which would otherwise wrap a huge length to a small count.
uint32_t SectorCount(int64_t bytes, uint32_t sectorSize)
{
    const int64_t sectors = bytes / sectorSize;
    if (sectors < 0 || sectors > int64_t(UINT32_MAX))
        FailNeroDamaged("a track's length is beyond what a disc holds");
    return uint32_t(sectors);
}

// The session gaps handed out so far decide the next one.
class SessionGaps {
public:
    // Three sessions have two gaps, 11250 and then 6750 sectors, so one object must serve the
    // whole image.
    int32_t Next() { return fGiven++ == 0 ? UNeroUtils::kFirstSessionGap : UNeroUtils::kLaterSessionGap; }

private:
    int32_t fGiven = 0;
};

void ReadDiscAtOnce(std::span<const uint8_t> area, int64_t areaStart, CImageFileInfo& info)
{
    SessionGaps gaps;
    const uint32_t sessions = UNeroUtils::CountDescriptors(area, kDAOX);
    for (uint32_t j = 0; j < sessions; ++j) {
        const std::span<const uint8_t> cuex = UNeroUtils::FindDescriptor(area, kCUEX, j);
        const std::span<const uint8_t> daox = UNeroUtils::FindDescriptor(area, kDAOX, j);
        if (cuex.empty() || daox.empty())
            LException::Throw(kErrNilPointer);
        platform::BigEndianReader in(daox);
        in.Skip(kChunkHeader);
        // A size field of 106 gives (106 - 22) / 42 = 2 entries; one below 22 gives 0 instead of
        // wrapping round, and 0 is refused further down.
        const uint32_t sizeField = in.U32();
        // The count comes from the size field, but the entries must lie inside the chunk itself.
        const uint32_t count =
            sizeField < kDAOXSizeBase ? 0 : (sizeField - kDAOXSizeBase) / uint32_t(kDAOXEntry);
        if (count > (daox.size() - std::min(daox.size(), kDAOXHeader)) / kDAOXEntry)
            FailNeroDamaged("a session's track table reaches past its chunk");
        const uint32_t total = uint32_t(info.NumTracks()) + count;
        if (total < 1 || total > uint32_t(CImageFileInfo::kMaxTracks) || count == 0)
            FailNeroDamaged("a session lists no tracks, or more than a disc holds");
        const std::span<const uint8_t> mcn = in.Bytes(kMCNLength);
        info.SetMCNText(reinterpret_cast<const char*>(mcn.data()), kMCNLength);
        in.Seek(kDAOXHeader);
        for (uint32_t e = 0; e < count; ++e) {
            // The gap goes to the last track of the session before, which exists because a session
            // without tracks is refused. TrackAt counts from 1, so NumTracks() is the number of
            // the last track.
            if (e == 0 && j > 0)
                info.TrackAt(int16_t(info.NumTracks())).postgapSize = gaps.Next();
            const std::span<const uint8_t> isrc = in.Bytes(kISRCLength);
            in.Skip(2);
            ImageFileTrackInfo track = NewTrack(in.U8());
            in.Skip(3);
            const int64_t index0 = in.S64();
            const int64_t index1 = in.S64();
            const int64_t end = in.S64();
            // Positions are bytes from the start of the image and must keep 0 <= index0 <= index1
            // <= end <= areaStart, so the differences taken below cannot be negative.
            if (index0 < 0 || index1 < index0 || end < index1 || end > areaStart)
                FailNeroDamaged("a track's places run backwards or past the image's data");
            std::memcpy(track.isrc.data(), isrc.data(),
                        strnlen(reinterpret_cast<const char*>(isrc.data()), kISRCLength));
            // For audio the stretch from index0 to index1 is a pause stored in the image: 352,800
            // bytes at 2,352 a sector are 150 sectors.
            if (track.mode == ImageFileTrackInfo::kModeAudio) {
                const int64_t pregap = (index1 - index0) / track.sectorSize;
                if (pregap > INT32_MAX)
                    FailNeroDamaged("a track's pause is longer than a disc holds");
                track.pregapSize = int32_t(pregap);
                track.hasPregapData = pregap != 0;
            }
            // The track begins at index1, so a stored pause lies just before this offset and is
            // not part of numSectors.
            track.offset = index1;
            track.numSectors = SectorCount(end - index1, track.sectorSize);
            info.AppendTrack(track);
        }
    }
}

void ReadTrackAtOnce(std::span<const uint8_t> area, int64_t areaStart, CImageFileInfo& info)
{
    const std::span<const uint8_t> etn2 = UNeroUtils::FindDescriptor(area, kETN2, 0);
    if (etn2.empty())
        LException::Throw(kErrNilPointer);
    platform::BigEndianReader in(etn2);
    in.Skip(4);
    const uint32_t count = in.U32() / uint32_t(kETN2Entry);
    if (count < 1 || count > uint32_t(CImageFileInfo::kMaxTracks))
        FailNeroDamaged("its track table lists no tracks, or more than a disc holds");
    SessionGaps gaps;
    for (uint32_t e = 0; e < count; ++e) {
        const int64_t offset = in.S64();
        const int64_t length = in.S64();
        ImageFileTrackInfo track = NewTrack(uint8_t(in.U32() & 0xFF));
        in.Skip(12);
        // The length is compared with what is left after the offset, because the sum of two 64-bit
        // values from the file could overflow. A track must also be whole sectors, at least one.
        if (length < int64_t(track.sectorSize) || length % track.sectorSize != 0 || offset < 0 ||
            offset >= areaStart || length > areaStart - offset)
            FailNeroDamaged("a track lies outside the image's data");
        track.offset = offset;
        track.numSectors = SectorCount(length, track.sectorSize);
        // The postgap of the track before is inferred from the change of mode. Audio after data
        // gets 150 if that data track is the first, else a session gap; data after data of the
        // same mode gets 150; data after audio or after another data mode gets a session gap;
        // audio after audio changes nothing. For audio, audio, data and then data of another mode,
        // the second track gets 11250 and the third 6750.
        if (info.NumTracks() > 0) {
            ImageFileTrackInfo& previous = info.TrackAt(int16_t(info.NumTracks()));
            const bool audio = track.mode == ImageFileTrackInfo::kModeAudio;
            const bool previousAudio = previous.mode == ImageFileTrackInfo::kModeAudio;
            if (audio && !previousAudio)
                previous.postgapSize = info.NumTracks() == 1 ? kStandardGap : gaps.Next();
            else if (!audio && !previousAudio && previous.mode == track.mode)
                previous.postgapSize = kStandardGap;
            else if (!audio)
                previous.postgapSize = gaps.Next();
        }
        info.AppendTrack(track);
    }
}

}  // namespace

bool UNeroUtils::IsValidNeroSpec(const TFSSpec& file)
{
    platform::ItemInfo item;
    return HasNeroSuffix(file.GetName()) && platform::GetItemInfo(file.GetPOSIXPath(), item) == kNoErr &&
           item.kind == platform::ItemKind::kFile;
}

int32_t UNeroUtils::InitWithFile(const TFSSpec& file, CImageFileInfo& info)
{
    info.Reset();
    if (!IsValidNeroSpec(file))
        return kErrBadFileFormat;
    try {
        info.SetFSSpec(file);
        info.SetTextEncoding(kCFStringEncodingShiftJIS);
        info.SetDescription(file.GetName());
        info.SetBinName(file.GetName());
        platform::File image;
        Check(image.Open(file.GetPOSIXPath(), platform::OpenMode::kRead));
        int64_t length = 0;
        Check(image.GetSize(length));
        if (length < kMinFileSize)
            FailNeroDamaged("it is too short to hold the image's footer");
        std::array<uint8_t, kFooterSize> footer{};
        Check(image.ReadAllAt(length - kFooterSize, footer));
        platform::BigEndianReader in(footer);
        if (in.U32() != kFooterMark)
            FailNeroDamaged("its footer lacks the mark that ends such an image");
        const uint64_t areaStart = in.U64();
        // Compared unsigned, before the cast to int64_t, so a start of 2^63 or more is refused too
        // instead of turning negative.
        if (areaStart > uint64_t(length - kFooterSize))
            FailNeroDamaged("its footer places the image's table past its end");
        const int64_t areaSize = length - kFooterSize - int64_t(areaStart);
        if (areaSize < 1 || areaSize > kMaxChunkArea)
            FailNeroDamaged("its table is empty or larger than any image's");
        std::vector<uint8_t> area(static_cast<size_t>(areaSize));
        Check(image.ReadAllAt(int64_t(areaStart), area));
        const int32_t result = ParseChunkArea(area, int64_t(areaStart), info);
        // An error that is returned without an exception has not cleared info, which by now holds
        // the file's name, hence the reset.
        if (result != kNoErr) {
            info.Reset();
            return result;
        }
        info.SetFSSpec(file);
        return kNoErr;
    } catch (...) {
        LogCaught();
        info.Reset();
        return CurrentExceptionCode();
    }
}

int32_t UNeroUtils::ParseChunkArea(std::span<const uint8_t> area, int64_t areaStart, CImageFileInfo& info)
{
    try {
        if (CountDescriptors(area, kDAOX) > 0)
            ReadDiscAtOnce(area, areaStart, info);
        else
            ReadTrackAtOnce(area, areaStart, info);
        int64_t sectors = 0;
        for (int16_t t = 1; t <= int16_t(info.NumTracks()); ++t) {
            ImageFileTrackInfo& track = info.TrackAt(t);
            // Pauses stored in the image add to the disc's size; postgaps and assumed pregaps are
            // left out. The sum is 64 bits wide so that the limit below can be tested.
            sectors += int64_t(track.numSectors) + (track.hasPregapData ? track.pregapSize : 0);
            if (track.mode != ImageFileTrackInfo::kModeAudio)
                track.hasPregapData = false;
        }
        if (sectors > int64_t(UINT32_MAX))
            FailNeroDamaged("its tracks hold more sectors than a disc does");
        info.SetNumSectors(uint32_t(sectors));
        const std::span<const uint8_t> cdtx = FindDescriptor(area, kCDTX, 0);
        if (cdtx.size() > kChunkHeader) {
            info.SetCDTextBuffer(cdtx.data() + kChunkHeader, int32_t(cdtx.size() - kChunkHeader));
            info.SetCDTextInfo();
        }
        return info.NumTracks() > 0 ? kNoErr : kErrFileDamaged;
    } catch (...) {
        LogCaught();
        info.Reset();
        return CurrentExceptionCode();
    }
}

int32_t UNeroUtils::NeroModeToSectorSizeAndMode(uint8_t code, uint32_t& sectorSize, uint8_t& mode)
{
    for (const NeroMode& entry : kNeroModes)
        if (entry.code == code) {
            sectorSize = entry.sectorSize;
            mode = entry.mode;
            return kNoErr;
        }
    sectorSize = 2048;
    mode = 1;
    return kErrBadFileFormat;
}

namespace {

// Calls `visit` with each whole chunk in order until it answers false.
template <class Visit>
void WalkChunks(std::span<const uint8_t> area, Visit visit)
{
    size_t p = 0;
    // p never passes the end of the area, so the subtraction below cannot wrap. A chunk of size 84
    // moves p from 0 to 92; fewer than 8 bytes left end the walk.
    while (p + kChunkHeader <= area.size()) {
        const uint32_t id =
            platform::detail::LoadUnsigned<platform::ByteOrder::kBigEndian, uint32_t>(area.data() + p);
        const uint32_t size =
            platform::detail::LoadUnsigned<platform::ByteOrder::kBigEndian, uint32_t>(area.data() + p + 4);
        // A chunk cut off by the end of the area stops the walk without an error; the whole ones
        // before it have been visited.
        if (size > area.size() - p - kChunkHeader)
            return;
        if (!visit(id, area.subspan(p, kChunkHeader + size)))
            return;
        p += kChunkHeader + size;
    }
}

}  // namespace

uint32_t UNeroUtils::CountDescriptors(std::span<const uint8_t> area, uint32_t identifier)
{
    uint32_t count = 0;
    WalkChunks(area, [&](uint32_t id, std::span<const uint8_t>) {
        count += identifier == 0 || id == identifier;
        return true;
    });
    return count;
}

std::span<const uint8_t> UNeroUtils::FindDescriptor(std::span<const uint8_t> area, uint32_t identifier,
                                                    uint32_t index)
{
    std::span<const uint8_t> found;
    WalkChunks(area, [&](uint32_t id, std::span<const uint8_t> chunk) {
        // The index is lowered for matching chunks only, since && skips it for the others: index 1
        // passes the first match and stops at the second.
        if ((identifier == 0 || id == identifier) && index-- == 0) {
            found = chunk;
            return false;
        }
        return true;
    });
    return found;
}
