/*
 * Fills a CDVDTitleInfo either from a table of VOBU records or by walking the navigation packs of
 * a finished VOB. Both ways clear the title first and feed their units in playback order to a
 * CellBuilder, whose Finish must come after the last unit to set the totals. The table way takes
 * picture and sound attributes from the media settings; the VOB way reads them from the packs of
 * the first VOBU. Failures leave as LException, so a title may be half filled when one is thrown.
 */
#include "authoring/nav/CDVDTitleInfo.h"

#include "authoring/nav/UNavPack.h"
#include "core/Failure.h"
#include "core/LException.h"
#include "media/convert/probe/UQTUtilsNames.h"
#include "media/convert/settings/CMediaInformation.h"
#include "media/streams/video/DVDUtils.h"
#include "platform/Errors.h"

#include <algorithm>
#include <array>
#include <string>

namespace {

constexpr uint32_t kSequenceHeader = 0x000001B3;
constexpr uint32_t kExtensionStart = 0x000001B5;
constexpr uint32_t kVideoStream = 0x000001E0;
constexpr uint32_t kPrivateStream1 = 0x000001BD;
constexpr uint8_t kAC3Substream = 0x80;
constexpr uint8_t kLPCMSubstream = 0xA0;
constexpr size_t kLastStartCode = 2044;
constexpr size_t kPacketStart = 14;

constexpr uint8_t kCodingAC3 = 0;
constexpr uint8_t kCodingMPEG = 2;
constexpr uint8_t kCodingLPCM = 4;

// Gathers cells and VOBUs in playback order.
class CellBuilder {
public:
    explicit CellBuilder(CDVDTitleInfo& title) : fTitle(title) {}

    // Adds one VOBU; the ids decide where it goes. After 0x00010001, the same value extends the
    // last cell, 0x00010002 opens a new cell, and 0x00020001 opens one and counts a new VOB. A
    // first unit of 100 sectors and a second of 120 with the same ids give a cell of sectors 0 to
    // 219 whose last VOBU starts at 100.
    void Add(uint32_t sectors, uint32_t start, uint32_t end, uint32_t ids)
    {
        const bool first = fTitle.vobuSectors.empty();
        if (first) {
            fTitle.vobIdCount = 1;
            NewCell(sectors, start, end, ids);
        } else if ((ids >> 16) != (fIds >> 16)) {
            ++fTitle.vobIdCount;
            NewCell(sectors, start, end, ids);
        } else if (ids == fIds) {
            CDVDChapterInfo& cell = fTitle.chapters.back();
            cell.lastSector += sectors;
            cell.lastVOBUSector = fPosition;
            // Measured from the cell's first start, so a gap between units counts here, while
            // fTime below sums the units' own lengths.
            cell.duration = end - cell.startPTM;
        } else {
            NewCell(sectors, start, end, ids);
        }
        fTitle.vobuSectors.push_back(fPosition);
        fTitle.vobuTimes.push_back(uint32_t(fTime));
        // Moves on last: the cell and vobuSectors above need the position where this unit begins.
        fPosition += sectors;
        fTime += int64_t(end) - start;
        fIds = ids;
    }

    void Finish()
    {
        // The closing entry is the end of the last unit, so unit i lasts vobuTimes[i + 1] -
        // vobuTimes[i].
        fTitle.vobuTimes.push_back(uint32_t(fTime));
        fTitle.sectorCount = fPosition;
        fTitle.singleVOBUCells = fTitle.vobuSectors.size() == fTitle.chapters.size();
        fTitle.duration = 0;
        for (const CDVDChapterInfo& cell : fTitle.chapters)
            fTitle.duration += cell.duration;
    }

    uint32_t Position() const { return fPosition; }

private:
    void NewCell(uint32_t sectors, uint32_t start, uint32_t end, uint32_t ids)
    {
        CDVDChapterInfo cell;
        cell.firstSector = fPosition;
        cell.lastSector = fPosition + sectors - 1;
        cell.lastVOBUSector = fPosition;
        cell.startPTM = start;
        cell.duration = end - start;
        cell.vobCellId = ids;
        fTitle.chapters.push_back(cell);
    }

    CDVDTitleInfo& fTitle;
    uint32_t fPosition = 0;
    int64_t fTime = 0;
    uint32_t fIds = 0;
};

// The IFO's two letters of a packed ISO 639 code; 0 when it has none.
uint16_t IfoLanguage(uint32_t packed)
{
    if (packed <= 0xFFFF)
        return uint16_t(packed);
    const uint32_t two = UQTUtilsNames::GetTwoByteISO639Code(packed);
    // The two letters are expected above a trailing space: 0x656E20 ('en ') gives 0x656E. Without
    // the space the language counts as unknown.
    return (two & 0xFF) == ' ' ? uint16_t(two >> 8) : 0;
}

// How the IFO describes a sound track coded as `format` with the settings of `audio`; false for a coding
// a DVD does not carry.
bool DescribeCoding(const TMediaSettingsAudio& audio, int32_t format, CDVDAudioStream& stream)
{
    switch (format) {
    case kMediaSettingsAudioFormatLPCM:
        stream.coding = kCodingLPCM;
        // The limit of 64000 separates the two codes: 48000 gives 0 and 96000 gives 1.
        stream.sampleRateCode = audio.mSampleRate > 64000;
        stream.quantization = audio.mBitsPerSample == 24 ? 2 : audio.mBitsPerSample == 20 ? 1 : 0;
        return true;
    case kMediaSettingsAudioFormatAC3: stream.coding = kCodingAC3; return true;
    case kMediaSettingsAudioFormatMPEG: stream.coding = kCodingMPEG; return true;
    default: return false;
    }
}

// Every sound track of the stream, each with its own coding, channels and language; a stream that names
// none has one, of the settings' coding and channels.
void DescribeAudio(const TMediaSettingsAudio& audio, const std::vector<MediaSoundTrack>& tracks,
                   CDVDTitleInfo& title)
{
    CDVDAudioStream stream;
    if (!DescribeCoding(audio, audio.mFormat, stream))
        return;
    if (tracks.empty()) {
        stream.channels = uint8_t(audio.mChannels - 1);
        title.audioStreams[0] = stream;
        title.audioStreamCount = 1;
        return;
    }
    const size_t count = std::min(tracks.size(), CDVDTitleInfo::kMaxAudioStreams);
    for (size_t i = 0; i < count; ++i) {
        CDVDAudioStream& track = title.audioStreams[i];
        track = stream;
        if (tracks[i].format != kMediaSettingsAudioFormatNotSet)
            DescribeCoding(audio, tracks[i].format, track);
        // The IFO stores one less than the count; a count of 0 is raised to 1 so that it cannot
        // wrap to 255.
        track.channels = uint8_t(std::max(tracks[i].channels, 1) - 1);
        track.language = IfoLanguage(tracks[i].language);
    }
    title.audioStreamCount = int32_t(count);
}

using Pack = std::array<uint8_t, dvdutils::kPackSize>;

// What is wrong with a title's video objects, for the caller that knows their file to name it.
[[noreturn]] void FailVob(const std::string& what)
{
    // SetInfoFromVobFile catches this code and fails again with the path; callers of
    // SetInfoFromVob get the bare text.
    LException::Throw(kErrFileDamaged, TCFString(what));
}

void ReadPack(dvdutils::PackSource& vob, uint32_t sector, Pack& pack)
{
    if (!vob.ReadAt(int64_t(sector) * int64_t(dvdutils::kPackSize), pack))
        FailVob("its pack at sector " + std::to_string(sector) + " cannot be read");
}

uint32_t U32At(const Pack& pack, size_t at)
{
    return uint32_t(pack[at]) << 24 | uint32_t(pack[at + 1]) << 16 | uint32_t(pack[at + 2]) << 8 |
           pack[at + 3];
}

// The navigation pack's VOBU: its sector count, times and ids. -50 for a sector that is no navigation
// pack, an end address that leaves the `remaining` sectors, or an end time before the start.
struct VobuOfPack {
    uint32_t sectors = 0;
    uint32_t start = 0;
    uint32_t end = 0;
    uint32_t ids = 0;
};

VobuOfPack ReadVobu(const Pack& pack, uint32_t remaining)
{
    if (!UNavPack::IsNavPack(UNavPack::Pack(pack)))
        FailVob("a video unit begins with no navigation pack");
    using namespace dvdutils::navfield;
    const uint32_t end = U32At(pack, kVobuEndAddress);
    // The address counts the sectors after the navigation pack, so with 100 remaining 99 is the
    // highest that fits and makes a unit of 100.
    if (end >= remaining)
        FailVob("a video unit reaches past the end of the file");
    VobuOfPack vobu;
    vobu.sectors = end + 1;
    vobu.start = U32At(pack, kVobuStartPtm);
    vobu.end = U32At(pack, kVobuEndPtm);
    if (vobu.end < vobu.start)
        FailVob("a video unit ends before it begins");
    // The VOB id is in the first two of the four bytes read; the shifts clear the other two to
    // make room for the cell id. VOB 2, cell 3 gives 0x00020003.
    vobu.ids = (U32At(pack, kVobId) >> 16) << 16 | pack[kCellId];
    return vobu;
}

// The first sequence header of a video pack: size, rate and MPEG version.
void ReadVideoAttributes(const Pack& pack, CDVDTitleInfo& title)
{
    size_t at = kPacketStart + 4;
    while (at + 4 <= kLastStartCode && U32At(pack, at) != kSequenceHeader)
        ++at;
    if (at + 4 > kLastStartCode)
        FailVob("its first video pack holds no sequence header");
    // After the start code come 12 bits of width, 12 of height, 4 that are skipped and 4 of rate
    // code: 2D 01 E0 24 means 720 x 480 at code 4. The bound checked above leaves these four bytes
    // inside the pack.
    BitIO io = BitIO::ForReading(std::span<const uint8_t>(pack).subspan(at + 4));
    title.width = int32_t(io.GetBits(12));
    title.height = int32_t(io.GetBits(12));
    io.GetBits(4);
    const uint32_t rate = io.GetBits(4);
    if (rate == 3)
        title.frameRate = 25.0;
    else if (rate == 4)
        title.frameRate = 29.97;
    else
        FailVob("its video has a frame rate a DVD does not take");
    title.mpegVersion = 1;
    // An extension start code after the sequence header marks MPEG-2; MPEG-1 streams have none.
    for (size_t next = at + 4; next + 4 <= kLastStartCode; ++next) {
        if (U32At(pack, next) == kExtensionStart) {
            title.mpegVersion = 2;
            break;
        }
    }
}

// The audio stream of a private stream 1 pack; false when it is of another kind.
bool ReadAudioAttributes(const Pack& pack, CDVDTitleInfo& title)
{
    BitIO io = BitIO::ForReading(std::span<const uint8_t>(pack).subspan(kPacketStart + 4));
    io.GetBits(16);
    io.GetBits(16);
    // The packet header gives the length of its optional fields; skipping them reaches the
    // substream id, whose low three bits are the stream number, so 0x82 is masked to 0x80.
    io.SkipBytes(io.GetBits(8));
    const uint8_t substream = uint8_t(io.GetBits(8)) & 0xF8;
    CDVDAudioStream stream;
    if (substream == kAC3Substream) {
        io.SkipBytes(3);
        uint32_t channels = 0;
        if (!IsValidAC3Header(io, channels))
            FailVob("its Dolby Digital sound does not begin with a frame");
        stream.coding = kCodingAC3;
        stream.channels = uint8_t(channels - 1);
    } else if (substream == kLPCMSubstream) {
        // Three bytes of frame count and pointer and one more come before the format byte. 0x81
        // there means 24 bits, 48 kHz and two channels, already stored as the count minus one.
        io.SkipBytes(4);
        stream.coding = kCodingLPCM;
        stream.quantization = uint8_t(io.GetBits(2));
        stream.sampleRateCode = uint8_t(io.GetBits(2));
        io.GetBits(1);
        stream.channels = uint8_t(io.GetBits(3));
    } else {
        // Lets the caller go on to later packs, as with subpictures, which share private stream 1.
        return false;
    }
    title.audioStreams[0] = stream;
    title.audioStreamCount = 1;
    return true;
}

void ReadStreamAttributes(dvdutils::PackSource& vob, uint32_t lastSector, CDVDTitleInfo& title)
{
    bool video = false;
    bool audio = false;
    Pack pack{};
    // Stops as soon as both kinds are found. A first VOBU without sound leaves the stream count at
    // 0.
    for (uint32_t sector = 0; sector <= lastSector && !(video && audio); ++sector) {
        ReadPack(vob, sector, pack);
        if (U32At(pack, 0) != dvdutils::kPackStartCode)
            FailVob("sector " + std::to_string(sector) + " is not a pack");
        const uint32_t code = U32At(pack, kPacketStart);
        if (code == kVideoStream && !video) {
            ReadVideoAttributes(pack, title);
            video = true;
        } else if (code == kPrivateStream1 && !audio) {
            audio = ReadAudioAttributes(pack, title);
        }
    }
}

}  // namespace

void UDVDTitleInfo::SetInfoFromMediaInformation(const CMediaInformation& info, CDVDTitleInfo& title)
{
    title.Clear();
    const TMediaSettingsVideo& video = info.GetVideoSettings();
    title.width = video.mWidth;
    title.height = video.mHeight;
    title.mpegVersion = video.mFormat == kMediaSettingsVideoFormatMPEG1 ? 1 : 2;
    // The settings hold thousandths: 25000 gives 25.0. The rate must be set before IsPAL is asked
    // below.
    title.frameRate = video.mFrameRate / 1000.0;
    title.widescreen = video.mAspect16x9;
    if (info.GetAudioDuration() > 0)
        DescribeAudio(info.GetAudioSettings(), info.GetSoundTracks(), title);
    title.hasClosedCaptions = info.GetHasCC();
    title.hasSubpicture = info.GetHasSubPic();

    const int32_t count = info.GetMediaInformationCount();
    if (count < 1)
        LException::Throw(kErrParam);
    std::unique_ptr<MediaInformationEntry[]> table = info.CreateTableInMemory();
    if (!table)
        LException::Throw(kErrNilPointer);
    // One entry beyond the count goes to FixNavPackInfos; the loop below leaves it out.
    const std::span<MediaInformationEntry> entries(table.get(), size_t(count) + 1);
    UNavPack::FixNavPackInfos(entries, title.IsPAL());

    CellBuilder cells(title);
    for (const MediaInformationEntry& entry : entries.first(size_t(count))) {
        if (entry.mNavSkip)
            continue;
        cells.Add(uint32_t(entry.mSectorCount), uint32_t(entry.mUnitStartPTM), uint32_t(entry.mUnitEndPTM),
                  uint32_t(entry.mNavWork));
    }
    cells.Finish();
}

void UDVDTitleInfo::SetInfoFromVobFile(const TFSSpec& vob, CDVDTitleInfo& title)
{
    dvdutils::FilePackSource file(vob.GetPOSIXPath());
    if (file.Length() < 0)
        LException::Throw(kErrFileNotFound);
    try {
        SetInfoFromVob(file, title);
    } catch (const LException& failure) {
        if (failure.GetErrorCode() != kErrFileDamaged)
            throw;
        FailDamaged(vob.GetPOSIXPath(), failure.GetErrorString().UTF8());
    }
    // Set last, because SetInfoFromVob clears the whole title.
    title.vobFile = vob;
}

void UDVDTitleInfo::SetInfoFromVob(dvdutils::PackSource& vob, CDVDTitleInfo& title)
{
    title.Clear();
    const int64_t length = vob.Length();
    if (length <= 0 || length % int64_t(dvdutils::kPackSize) != 0 ||
        length / int64_t(dvdutils::kPackSize) > int64_t(UINT32_MAX))
        FailVob("its length is not a whole number of 2,048-byte packs");
    const uint32_t sectors = uint32_t(length / int64_t(dvdutils::kPackSize));

    Pack pack{};
    ReadPack(vob, 0, pack);
    const VobuOfPack first = ReadVobu(pack, sectors);
    title.hasSubpicture =
        (pack[dvdutils::navfield::kHighlight] | pack[dvdutils::navfield::kHighlight + 1]) != 0;
    CellBuilder cells(title);
    cells.Add(first.sectors, first.start, first.end, first.ids);
    // A unit has at least one sector and cannot pass the end, so the walk keeps advancing and
    // stops exactly at `sectors`.
    while (cells.Position() < sectors) {
        ReadPack(vob, cells.Position(), pack);
        const VobuOfPack vobu = ReadVobu(pack, sectors - cells.Position());
        cells.Add(vobu.sectors, vobu.start, vobu.end, vobu.ids);
    }
    cells.Finish();
    ReadStreamAttributes(vob, first.sectors - 1, title);
}

// Reads the frame's fields in order and moves the reader past them, so the reader must stand on
// the sync word. On false, `channels` is 0.
bool IsValidAC3Header(BitIO& io, uint32_t& channels)
{
    channels = 0;
    if (io.GetBits(16) != 0x0B77)
        return false;
    io.GetBits(16);
    if (io.GetBits(2) > 2)
        return false;
    // Frame size codes run from 0 to 37, so the halved code is at most 18.
    if ((io.GetBits(6) >> 1) > 18)
        return false;
    if (io.GetBits(5) > 8)
        return false;
    io.GetBits(3);
    constexpr uint32_t kChannels[8] = {2, 1, 2, 3, 3, 4, 4, 5};
    const uint32_t mode = io.GetBits(3);
    channels = kChannels[mode];
    // Modes 3, 5 and 7 carry a centre mix field, modes 4 to 7 a surround mix field, and mode 2 a
    // surround field; these must be passed to reach the low-frequency bit. Mode 7 with that bit
    // set gives 5 + 1 = 6 channels.
    if ((mode & 1) && mode != 1)
        io.GetBits(2);
    if (mode & 4)
        io.GetBits(2);
    if (mode == 2)
        io.GetBits(2);
    if (io.GetBits(1))
        ++channels;
    return true;
}
