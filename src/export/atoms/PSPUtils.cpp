/*
 * Rewrites a movie file in place into the form a handheld player accepts, and makes the file names
 * and folder lookups that go with it. ConvertFileToPSP loads the 'moov' atom into a CQTContainer,
 * and ConvertMovieAtom trims it and converts the first video and the first sound track. The
 * figures read from those tracks on the way are collected in a Conversion and then fill the
 * profile atom at the front of the file. A track is trimmed before it is measured, and measured
 * before its description is edited, because the readers expect the trimmed layout and the original
 * labels. File names come from one process-wide counter behind a lock.
 */
#include "export/atoms/PSPUtils.h"

#include "core/Log.h"
#include "core/types/CBigFile.h"
#include "export/atoms/AtomTypes.h"
#include "export/atoms/AtomWalk.h"
#include "export/atoms/CQTContainer.h"
#include "export/atoms/UQTUtilsAtoms.h"
#include "export/atoms/UQTUtilsMPEG4Audio.h"
#include "export/atoms/UQTUtilsSound.h"
#include "media/streams/video/AVCUtils.h"
#include "media/streams/video/MPEG4Utils.h"
#include "platform/ByteStream.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/MountInfo.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <ctime>
#include <mutex>

using atoms::Type;
using atoms::U16;
using atoms::U32;

namespace {

// The last 12 bytes of the 16-byte identifier in the 'uuid' atoms written here; the two kinds
// differ only in the four bytes put before it.
constexpr uint8_t kUUIDTail[12] = {0x21, 0xD2, 0x4F, 0xCE, 0xBB, 0x88, 0x69, 0x5C, 0xFA, 0xC9, 0xC7, 0x40};
constexpr uint32_t kMetaDataUUIDHead = Type("USMT");
constexpr uint32_t kProfileUUIDHead = Type("PROF");

constexpr uint16_t kUndetermined = 0x55C4;  // "und" packed
constexpr uint16_t kEnglish = 0x15C7;       // "eng" packed
// The loop that writes this takes the closing zero too: 15 letters and the zero make 16 units, or
// 32 bytes. A name of another length needs new values for the entry size of 42 and for both totals
// in SetPSPMovieMetaData.
constexpr char16_t kCreator[] = u"MarvokOptimizer";
constexpr char kRootName[] = "MP_ROOT";
constexpr char kVideoFolderName[] = "100MNV01";

// Seven 32-bit words, as ConvertFileToPSP writes them; the profile atom starts right after.
constexpr int64_t kFileTypeSize = 28;
constexpr int64_t kLeastFile = 256;
constexpr int64_t kMostMediaDataOffset = 0x1000000;
constexpr int64_t kMostDescription = 4096;
// An image description has 86 fixed bytes before its extension atoms, so the first extension
// ('avcC' or 'esds') is looked for at this offset.
constexpr int64_t kImageDescriptionHead = 86;
// These two caps, in kbit/s, apply to the profileBitRate fields alone; bitRate keeps the measured
// value.
constexpr int32_t kMostVideoBitRate = 768;
constexpr int32_t kMostAudioBitRate = 128;
// Laid out as AVCProfileWord builds it: main flag 1, profile 0x4D (77), compatibility 0x40, level
// 0x15 (21).
constexpr uint32_t kDefaultAVCProfile = 0x014D4015;
// Laid out as MPEG4ProfileWord builds it: 499 is 0x01F3, object type 1 and profile level 0xF3.
constexpr uint32_t kDefaultMPEG4Profile = 499;
constexpr uint32_t kAACProfile = 527;
// The low three flag bits of 'tkhd': 1 for enabled, 2 for in the movie, 4 for in the preview.
constexpr uint32_t kTrackEnabledInMovieAndPreview = 7;
// Seconds from the start of 1970 to the start of 2001, where absolute times count from.
constexpr int64_t kAbsoluteTimeEpoch = 978307200;

constexpr uint32_t kLoad = Type("load");
constexpr uint32_t kVideoMediaHeader = Type("vmhd");
constexpr uint32_t kSoundMediaHeader = Type("smhd");
constexpr uint32_t kLinearPCM = Type("lpcm");

// TrimTrack writes the new sample table in this order. The sample descriptions must stay first,
// since ReadTrackParts refuses a table that begins with anything else.
constexpr uint32_t kKeptSampleTableAtoms[] = {
    atoms::kSampleDescriptions, atoms::kTimeToSample, atoms::kCompositionOffsets, atoms::kSampleToChunk,
    atoms::kSampleSizes,        atoms::kChunkOffsets, atoms::kSyncSamples,
};
// Without these no sample can be found: a table that lacks one (a 64-bit chunk table, say) is refused
// rather than written into a movie that cannot play.
constexpr uint32_t kNeededSampleTableAtoms[] = {atoms::kSampleDescriptions, atoms::kTimeToSample,
                                                atoms::kSampleToChunk, atoms::kSampleSizes,
                                                atoms::kChunkOffsets};

// Guards the counter below, which audio and video names share.
std::mutex sNameLock;
int32_t sNameCounter = 0;

// Writes the 16 identifier bytes that follow the size and type of a 'uuid' atom, so such an atom
// has a 24-byte head.
void UUID(platform::BigEndianWriter& out, uint32_t head)
{
    out.U32(head);
    out.Bytes(kUUIDTail);
}

// The sizes nest: the 'url ' entry is 12 bytes, the reference atom 8 + 4 + 4 + 12 = 28, and the
// whole 8 + 28 = 36. An added field changes all the sizes around it.
std::vector<uint8_t> DataInfoAtom()
{
    std::vector<uint8_t> bytes;
    platform::BigEndianWriter out(bytes);
    out.U32(36);
    out.U32(atoms::kDataInfo);
    out.U32(28);
    out.U32(atoms::kDataRef);
    out.U32(0);
    out.U32(1);
    out.U32(12);
    out.U32(Type("url "));
    out.U32(1);  // the data is in this file
    return bytes;
}

// The fixed fields take 32 bytes and the name shares the other 20 with its zero padding. The name
// must not exceed 20 bytes, or the padding count wraps below zero; 19, the length of both names
// used here, still leaves one closing zero.
std::vector<uint8_t> MediaHandlerAtom(uint32_t subtype, std::string_view name)
{
    std::vector<uint8_t> bytes;
    platform::BigEndianWriter out(bytes);
    out.U32(52);
    out.U32(atoms::kHandler);
    out.U32(0);
    out.U32(0);
    out.U32(subtype);
    out.Zeros(12);
    out.Bytes(std::span(reinterpret_cast<const uint8_t*>(name.data()), name.size()));
    out.Zeros(52 - 32 - name.size());
    return bytes;
}

// The children of a container atom in memory, as (offset, type, size); a damaged child ends the list.
struct Child {
    size_t at;
    uint32_t type;
    size_t size;
};

// Lists the children from byte `from` up to the end the atom states or the end of the span,
// whichever comes first. Offsets count from the start of `atom`, so they can be passed to its
// subspan.
std::vector<Child> Children(std::span<const uint8_t> atom, size_t from)
{
    std::vector<Child> children;
    const size_t end = std::min<size_t>(atom.size(), U32(atom, 0));
    for (size_t at = from; at + 8 <= end;) {
        const size_t size = U32(atom, at);
        // Sizes 0 (to the end of the file) and 1 (a 64-bit size follows) end the list here too.
        // Comparing with what is left, rather than adding to `at`, cannot overflow.
        if (size < 8 || size > end - at)
            break;
        children.push_back({at, U32(atom, at + 4), size});
        at += size;
    }
    return children;
}

// The answer points into `children`, so a list that dies at the end of the call is refused.
const Child* FindChild(std::vector<Child>&& children, uint32_t type) = delete;
// Gives the first child of that type, or null. The pointer lasts as long as the list does.
const Child* FindChild(const std::vector<Child>& children, uint32_t type)
{
    const auto found =
        std::find_if(children.begin(), children.end(), [&](const Child& c) { return c.type == type; });
    return found == children.end() ? nullptr : &*found;
}

// The parts of a track atom that both readers check, with the media's time scale and duration.
struct TrackParts {
    // The spans are views into the track bytes the caller passed, so they must not be used after
    // those bytes are edited or freed.
    std::span<const uint8_t> tkhd;
    std::span<const uint8_t> stbl;
    std::span<const uint8_t> description;  // the first entry of 'stsd'
    uint32_t timeScale = 0;
    uint32_t duration = 0;
    uint32_t sampleCount = 0;
    // In kbit/s, rounded to a whole number and then up to a multiple of 8.
    int32_t bitRate = 0;
};

// Walks from the track down to its sample sizes and refuses any layout but the one expected,
// because the fields are read at fixed offsets. On false, `parts` may be half filled and must not
// be used.
bool ReadTrackParts(std::span<const uint8_t> trak, uint32_t handler, TrackParts& parts)
{
    const bool video = handler == atoms::kVideoMedia;
    if (trak.size() < 256 || U32(trak, 4) != atoms::kTrack || U32(trak, 0) < 256 ||
        U32(trak, 0) > trak.size())
        return false;
    trak = trak.first(U32(trak, 0));
    const auto children = Children(trak, 8);
    // 92 bytes is the track header with 32-bit times; the longer version with 64-bit times is
    // refused, as its frame size sits elsewhere.
    if (children.empty() || children[0].type != atoms::kTrackHeader || children[0].size != 92)
        return false;
    parts.tkhd = trak.subspan(children[0].at, 92);
    const Child* mdiaChild = FindChild(children, atoms::kMedia);
    if (!mdiaChild || mdiaChild->size <= 81)
        return false;
    const auto mdia = trak.subspan(mdiaChild->at, mdiaChild->size);
    // The media header must be the 32-byte version at byte 8, which puts the handler atom at byte
    // 40 and its subtype at 40 + 16. The time scale and duration offsets below rest on the same
    // check.
    if (U32(mdia, 8) != 32 || U32(mdia, 12) != atoms::kMediaHeader || U32(mdia, 44) != atoms::kHandler ||
        U32(mdia, 40) <= 33 || U32(mdia, 40 + 16) != handler)
        return false;
    parts.timeScale = U32(mdia, 8 + 20);
    parts.duration = U32(mdia, 8 + 24);
    const auto mediaChildren = Children(mdia, 8);
    const Child* minfChild = FindChild(mediaChildren, atoms::kMediaInfo);
    if (!minfChild || minfChild->size <= (video ? 253u : 241u))
        return false;
    const auto minf = mdia.subspan(minfChild->at, minfChild->size);
    if (U32(minf, 12) != (video ? kVideoMediaHeader : kSoundMediaHeader))
        return false;
    const auto infoChildren = Children(minf, 8);
    const Child* stblChild = FindChild(infoChildren, atoms::kSampleTable);
    if (!stblChild || stblChild->size <= 179)
        return false;
    parts.stbl = minf.subspan(stblChild->at, stblChild->size);
    // 'stsd' must come first in the table and hold at least one entry; its entry count is at byte
    // 12 and its first entry at byte 16.
    if (U32(parts.stbl, 12) != atoms::kSampleDescriptions || U32(parts.stbl, 8) < 24 ||
        U32(parts.stbl, 8 + 12) < 1)
        return false;
    const auto stsd = parts.stbl.subspan(8, U32(parts.stbl, 8));
    const size_t entrySize = U32(stsd, 16);
    if (entrySize < 16 || entrySize > stsd.size() - 16)
        return false;
    parts.description = stsd.subspan(16, entrySize);
    const std::vector<Child> tableChildren = Children(parts.stbl, 8);
    const Child* stszChild = FindChild(tableChildren, atoms::kSampleSizes);
    if (!stszChild || stszChild->size < 20)
        return false;
    const auto stsz = parts.stbl.subspan(stszChild->at, stszChild->size);
    const int64_t total = PSPUtils::GetTotalSampleBytes(stsz);
    parts.sampleCount = U32(stsz, 16);
    // An empty track has no duration to divide by: it has no bit rate and is refused.
    if (total < 0 || parts.timeScale == 0 || parts.duration == 0)
        return false;
    // Bytes to bits, divided by the duration in seconds. 1,000,000 bytes at time scale 600 and
    // duration 48000 (80 seconds) give 100 kbit/s.
    const double kbits = double(total) * 8 * parts.timeScale / parts.duration / 1000;
    // Written as a negated comparison so that a value that is not a number fails as well. The
    // margin of 8 keeps the rounding below inside 32 bits.
    if (!(kbits < double(INT32_MAX - 8)))
        return false;
    const int64_t rounded = std::llround(kbits);
    // Up to the next multiple of 8: 100 becomes 107 / 8 * 8 = 104, and 104 stays 104.
    parts.bitRate = int32_t((rounded + 7) / 8 * 8);
    return true;
}

// Packs main flag, profile, compatibility and level into one byte each, from the top. Baseline 66
// with flags 0xE0 at level 13 gives 0x0042E00D. A description that cannot be parsed gets the
// default word, whose main flag is set.
uint32_t AVCProfileWord(std::span<const uint8_t> description)
{
    std::vector<uint8_t> config(kMostDescription + 64, 0);
    int32_t nalLengthSize = 0;
    const int32_t length = UQTUtilsAtoms::GetAVCVideoConfiguration(description, config, true, nalLengthSize);
    AVCInfo info;
    if (length <= 0 || AVCUtils::ParseAVC(config.data(), length, info) != 0 ||
        !(info.mFlags & AVCInfo::kSequenceParsed))
        return kDefaultAVCProfile;
    // The top flag asks for the main profile: set for a stream a baseline decoder cannot play.
    const auto& sps = info.mSPS;
    // Bit 0x80 of the constraint flags declares that the stream also keeps to the baseline rules,
    // so a main-profile stream that carries it does not need the flag. ConvertVideoTrack reads
    // this bit back to choose the labels.
    const uint32_t needsMain = sps.profile_idc != 66 && !(sps.constraint_flags & 0x80) ? 1 : 0;
    return needsMain << 24 | uint32_t(sps.profile_idc & 0xFF) << 16 |
           uint32_t(sps.constraint_flags & 0xFF) << 8 | uint32_t(sps.level_idc & 0xFF);
}

// Object type in the second byte and profile level in the lowest; the default when the
// configuration is missing or does not parse.
uint32_t MPEG4ProfileWord(std::span<const uint8_t> description)
{
    std::vector<uint8_t> config(kMostDescription, 0);
    const int32_t length = UQTUtilsAtoms::GetMPEG4VideoConfiguration(description, config);
    MPEG4Info info;
    if (length <= 0 || MPEG4Utils::ParseMPEG4(config.data(), length, info) != 0)
        return kDefaultMPEG4Profile;
    return (info.mVOL.video_object_type_indication & 0xFF) << 8 | (info.mProfileLevel & 0xFF);
}

std::string NameOf(const TCFString& name)
{
    return name.UTF8();
}

// Exactly a three-letter prefix, five digits and ".MP4", as in M4V00012.MP4. The comparison is
// case-sensitive, and `prefix` must have three characters.
bool HasNameForm(const std::string& name, const char* prefix)
{
    if (name.size() != 12 || name.compare(0, 3, prefix) != 0 || name.compare(8, 4, ".MP4") != 0)
        return false;
    return std::all_of(name.begin() + 3, name.begin() + 8, [](char c) { return c >= '0' && c <= '9'; });
}

const char* PrefixFor(bool audio)
{
    return audio ? "MAQ" : "M4V";
}

// One name after the counter, which runs from 1 to 9999 and round again.
std::string NextName(bool audio)
{
    // Step and formatting share the lock, so two threads cannot be given the same count. The
    // counter starts at 0 in each process, which makes 00001 the first number.
    const std::lock_guard lock(sNameLock);
    sNameCounter = (sNameCounter + 1) % 10000;
    if (sNameCounter == 0)
        sNameCounter = 1;
    char name[16];
    std::snprintf(name, sizeof name, "%s%05d.MP4", PrefixFor(audio), sNameCounter);
    return name;
}

}  // namespace

// The first mount point that holds the video folder wins, so the order of the list matters.
// `videoFolder` is left alone when none does.
bool PSPUtils::FindPSPVolumeAmong(const std::vector<std::string>& mountPoints, TFSSpec& videoFolder)
{
    for (const auto& mount : mountPoints) {
        const std::string folder = mount + "/" + kRootName + "/" + kVideoFolderName;
        platform::ItemInfo info;
        if (platform::GetItemInfo(folder, info) == 0 && info.kind == platform::ItemKind::kFolder) {
            videoFolder = TFSSpec::FromPOSIXPath(folder);
            return true;
        }
    }
    return false;
}

bool PSPUtils::FindPSPVolume(TFSSpec& videoFolder)
{
    std::vector<platform::MountEntry> mounts;
    if (platform::ReadMountInfo(mounts) != 0)
        return false;
    // Only volumes with a FAT-family file system are considered, so a folder of the same name on
    // another disk is not picked up.
    std::vector<std::string> fat;
    for (const auto& mount : mounts)
        if (mount.fileSystem == "vfat" || mount.fileSystem == "msdos" || mount.fileSystem == "exfat")
            fat.push_back(mount.mountPoint);
    return FindPSPVolumeAmong(fat, videoFolder);
}

// Takes numbers from the shared counter until one is free in the folder. A folder without a path
// accepts the first name unchecked. No file is created here, so the name is not reserved.
TCFString PSPUtils::GetUniqueFileNameInFolder(const TFSSpec& folder, bool audio)
{
    const std::string path = folder.GetPOSIXPath();
    // Every number once at most: a folder holding all of them gets no name.
    for (int32_t attempt = 0; attempt < 9999; ++attempt) {
        const std::string name = NextName(audio);
        if (path.empty() || !platform::ItemExists(path + "/" + name))
            return TCFString(name, kCFStringEncodingUTF8);
    }
    return TCFString();
}

// Without such a volume the next name is returned with no check against existing files.
TCFString PSPUtils::GetUniqueFileName(bool audio)
{
    TFSSpec folder;
    if (FindPSPVolume(folder))
        return GetUniqueFileNameInFolder(folder, audio);
    return TCFString(NextName(audio), kCFStringEncodingUTF8);
}

bool PSPUtils::IsValidUniqueFileName(const TCFString& name, bool audio)
{
    return HasNameForm(NameOf(name), PrefixFor(audio));
}

// Swaps only the prefix and keeps the number: M4V00012.MP4 becomes MAQ00012.MP4 for audio. A name
// of any other form is returned unchanged.
TCFString PSPUtils::AdjustFileName(const TCFString& name, bool audio)
{
    std::string text = NameOf(name);
    if (!HasNameForm(text, "M4V") && !HasNameForm(text, "MAQ"))
        return name;
    text.replace(0, 3, PrefixFor(audio));
    return TCFString(text, kCFStringEncodingUTF8);
}

// `time` counts seconds from the start of 2001, and the text is local time: 0 gives "2001/01/01
// 00:00:00" where the zone is UTC. Rounding down rather than towards zero keeps times before 2001
// in the right second.
void PSPUtils::GetTimeString(double time, std::array<uint16_t, 20>& out)
{
    const std::time_t seconds = std::time_t(std::floor(time)) + kAbsoluteTimeEpoch;
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[32];
    std::snprintf(text, sizeof text, "%04d/%02d/%02d %02d:%02d:%02d", (local.tm_year + 1900) % 10000,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    out.fill(0);
    // The text has 19 characters, so the last of the 20 units stays zero and ends it.
    for (size_t i = 0; i < 19 && text[i]; ++i)
        out[i] = uint16_t(uint8_t(text[i]));
}

// Minutes east of UTC in force at that moment, daylight saving included: 3600 seconds give 60, and
// a zone west of UTC gives a negative number.
int32_t PSPUtils::GetTimeZoneOffset(double time)
{
    const std::time_t seconds = std::time_t(std::floor(time)) + kAbsoluteTimeEpoch;
    std::tm local{};
    localtime_r(&seconds, &local);
    return int32_t(local.tm_gmtoff / 60);
}

// Returns the number of bytes written, or 0 with the buffer untouched when it is too small. The
// sizes are constants and must add up: 32 bytes of head, then sections of 20, 44 and 52, 148 in
// all.
int32_t PSPUtils::SetPSPFileMetaData(std::span<uint8_t> buffer, const PSPVideoInfo& video,
                                     const PSPAudioInfo& audio)
{
    if (buffer.size() < size_t(kProfileAtomSize))
        return 0;
    std::vector<uint8_t> bytes;
    platform::BigEndianWriter out(bytes);
    out.U32(uint32_t(kProfileAtomSize));
    out.U32(atoms::kUUID);
    UUID(out, kProfileUUIDHead);
    out.U32(0);
    out.U32(3);
    out.U32(20);
    out.U32(Type("FPRF"));
    out.Zeros(12);
    out.U32(44);
    out.U32(Type("APRF"));
    out.U32(0);
    out.U32(2);
    out.U32(audio.format);
    out.U32(audio.format == atoms::kMPEG4Audio ? kAACProfile : 0);
    out.U32(0);
    out.U32(uint32_t(audio.profileBitRate));
    out.U32(uint32_t(audio.bitRate));
    out.U32(uint32_t(audio.sampleRate));
    out.U32(uint32_t(audio.channels));
    out.U32(52);
    out.U32(Type("VPRF"));
    out.U32(0);
    out.U32(1);
    out.U32(video.format);
    out.U32(video.format == atoms::kAVC ? kDefaultAVCProfile : video.profile);
    out.U32(0);
    out.U32(uint32_t(video.profileBitRate));
    out.U32(uint32_t(video.bitRate));
    out.U32(uint32_t(video.frameRate));
    out.U32(uint32_t(video.frameRate));
    out.U16(320);
    out.U16(240);
    out.U16(1);
    out.U16(1);
    std::copy(bytes.begin(), bytes.end(), buffer.begin());
    return int32_t(bytes.size());
}

// A 24-byte head and a 28-byte 'MTDT' block with a single 18-byte entry, 52 bytes together. A
// buffer that is too small gets nothing and the answer is 0.
int32_t PSPUtils::SetPSPTrackMetaData(std::span<uint8_t> buffer)
{
    if (buffer.size() < size_t(kTrackMetaDataSize))
        return 0;
    std::vector<uint8_t> bytes;
    platform::BigEndianWriter out(bytes);
    out.U32(uint32_t(kTrackMetaDataSize));
    out.U32(atoms::kUUID);
    UUID(out, kMetaDataUUIDHead);
    out.U32(28);
    out.U32(Type("MTDT"));
    out.U16(1);
    out.U16(18);
    out.U32(10);
    out.U16(kUndetermined);
    out.U16(0);
    out.U32(1);
    out.U32(0);
    std::copy(bytes.begin(), bytes.end(), buffer.begin());
    return int32_t(bytes.size());
}

// The total depends on the title: 24 bytes of head, 10 for the start of 'MTDT', and entries of 12,
// 42, 12 + 2n and 50. A title of 4 units gives 158 in all and 134 for the inner block.
int32_t PSPUtils::SetPSPMovieMetaData(std::span<uint8_t> buffer, const TCFString& title)
{
    // Counts 16-bit units, not characters on screen; a longer title is cut at the limit.
    const int32_t n = std::min(title.Length(), kMaxTitleLength);
    const size_t size = size_t(150 + 2 * n);
    if (buffer.size() < size)
        return 0;
    const double now = double(std::time(nullptr) - kAbsoluteTimeEpoch);
    std::vector<uint8_t> bytes;
    platform::BigEndianWriter out(bytes);
    out.U32(uint32_t(size));
    out.U32(atoms::kUUID);
    UUID(out, kMetaDataUUIDHead);
    out.U32(uint32_t(126 + 2 * n));
    out.U32(Type("MTDT"));
    out.U16(4);

    out.U16(12);
    out.U32(11);
    out.U16(kUndetermined);
    out.U16(0);
    // Stored as a signed 16-bit value: 210 minutes west of UTC is -210, written as 0xFF2E.
    out.U16(uint16_t(int16_t(GetTimeZoneOffset(now))));

    out.U16(42);
    out.U32(4);
    out.U16(kEnglish);
    out.U16(1);
    for (const char16_t unit : kCreator)
        out.U16(uint16_t(unit));

    out.U16(uint16_t(12 + 2 * n));
    out.U32(1);
    out.U16(kEnglish);
    out.U16(1);
    for (int32_t i = 0; i < n; ++i)
        out.U16(uint16_t(title.CharacterAt(i)));
    // The closing zero is part of the 12 fixed bytes counted in this entry's size.
    out.U16(0);

    out.U16(50);
    out.U32(3);
    out.U16(kUndetermined);
    out.U16(1);
    std::array<uint16_t, 20> time{};
    GetTimeString(now, time);
    for (const uint16_t unit : time)
        out.U16(unit);
    std::copy(bytes.begin(), bytes.end(), buffer.begin());
    return int32_t(bytes.size());
}

// Reads a 'stsz' atom and gives -1 when it is damaged, which ReadTrackParts takes as a refusal. A
// nonzero common size means that no table follows, so the total is size times count.
int64_t PSPUtils::GetTotalSampleBytes(std::span<const uint8_t> stsz)
{
    if (stsz.size() < 20 || U32(stsz, 0) < 20 || U32(stsz, 0) > stsz.size())
        return -1;
    const int64_t sampleSize = U32(stsz, 12);
    const int64_t count = U32(stsz, 16);
    if (sampleSize != 0)
        return sampleSize * count;
    // The stated count must fit in the atom itself, or the loop would read past it: a 32-byte atom
    // has room for (32 - 20) / 4 = 3 sizes, so a count of 4 is refused.
    if (count > (int64_t(U32(stsz, 0)) - 20) / 4)
        return -1;
    int64_t total = 0;
    for (int64_t i = 0; i < count; ++i)
        total += U32(stsz, size_t(20 + 4 * i));
    return total;
}

// Reads a track that already has the layout ReadTrackParts demands; `info` is untouched on false.
bool PSPUtils::GetVideoInfo(std::span<const uint8_t> trak, PSPVideoInfo& info)
{
    TrackParts parts;
    if (!ReadTrackParts(trak, atoms::kVideoMedia, parts))
        return false;
    info.format = U32(parts.description, 4);
    // Width and height are 16.16 fixed point, so the upper half is the whole number of pixels:
    // 0x01400000 is 320.
    info.width = int32_t(U32(parts.tkhd, 84) >> 16);
    info.height = int32_t(U32(parts.tkhd, 88) >> 16);
    // Frames per second in 16.16 fixed point: 300 samples at time scale 600 and duration 6000 give
    // 30 * 65536 = 1966080.
    info.frameRate = int32_t(
        std::min<int64_t>(int64_t(parts.sampleCount) * 65536 * parts.timeScale / parts.duration, INT32_MAX));
    info.profile = info.format == atoms::kMPEG4Video ? MPEG4ProfileWord(parts.description)
                   : info.format == atoms::kAVC      ? AVCProfileWord(parts.description)
                                                     : 0;
    info.bitRate = parts.bitRate;
    info.profileBitRate = std::min(parts.bitRate, kMostVideoBitRate);
    return true;
}

bool PSPUtils::GetAudioInfo(std::span<const uint8_t> trak, PSPAudioInfo& info)
{
    TrackParts parts;
    if (!ReadTrackParts(trak, atoms::kSoundMedia, parts))
        return false;
    const auto& d = parts.description;
    info.format = U32(d, 4);
    // A version 2 sound description keeps its real rate and channel count further on; its classic
    // fields hold fixed values (3 channels, a rate of 1) and would mislead.
    if (U16(d, 16) == 2 && d.size() >= 64) {
        if (info.format == kLinearPCM)
            info.format = UQTUtilsSound::GetClassicPCMFormat(int32_t(U32(d, 56)), int32_t(U32(d, 60)));
        const double rate = std::bit_cast<double>(uint64_t(U32(d, 40)) << 32 | U32(d, 44));
        // A rate that is zero, negative, huge or not a number becomes 0, which also keeps the
        // conversion to int defined.
        info.sampleRate = rate > 0 && rate < 1e9 ? int32_t(rate) : 0;
        info.channels = int32_t(std::min<uint32_t>(U32(d, 48), INT32_MAX));
    } else {
        // 16.16 fixed point again: 0xAC440000 is 44100.
        info.sampleRate = int32_t(U32(d, 32) >> 16);
        info.channels = U16(d, 24);
    }
    info.profile = info.format == atoms::kMPEG4Audio ? kAACProfile : 0;
    info.bitRate = parts.bitRate;
    info.profileBitRate = std::min(parts.bitRate, kMostAudioBitRate);
    return true;
}

namespace {

// The edits of one track that every kept track gets: no load hints or private atoms, no data handler,
// the data in this file, and only the sample-table atoms the player reads.
bool TrimTrack(CQTContainer& moov, int64_t trak)
{
    // Each removal shifts the bytes after it, so the child is looked up afresh every time. `trak`
    // itself stays right, because these edits lie behind its first byte.
    for (const uint32_t type : {kLoad, atoms::kUUID}) {
        for (int64_t child; (child = moov.GetChildByType(trak, type)) >= 0;)
            if (moov.RemoveAtom(child) != 0)
                return false;
    }
    const int64_t minf = moov.FindPath(trak, {atoms::kMedia, atoms::kMediaInfo});
    if (minf < 0)
        return false;
    for (int64_t hdlr; (hdlr = moov.GetChildByType(minf, atoms::kHandler)) >= 0;)
        if (moov.RemoveAtom(hdlr) != 0)
            return false;
    // Looked up only after the handler is gone, and the sample table only after this replacement,
    // since either edit can move what follows.
    const int64_t dinf = moov.GetChildByType(minf, atoms::kDataInfo);
    if (dinf < 0 || moov.ReplaceAtom(dinf, DataInfoAtom()) != 0)
        return false;
    const int64_t stbl = moov.GetChildByType(minf, atoms::kSampleTable);
    if (stbl < 0)
        return false;
    // The table is gathered in a separate buffer, with 8 bytes left for its head, so the tree is
    // edited once. Only the first atom of each kept type is copied.
    std::vector<uint8_t> table(8, 0);
    for (const uint32_t type : kKeptSampleTableAtoms) {
        const int64_t child = moov.GetChildByType(stbl, type);
        const bool needed = std::find(std::begin(kNeededSampleTableAtoms), std::end(kNeededSampleTableAtoms),
                                      type) != std::end(kNeededSampleTableAtoms);
        if (child < 0) {
            if (needed)
                return false;
            continue;
        }
        const auto atom = moov.AtomAt(child);
        table.insert(table.end(), atom.begin(), atom.end());
    }
    atoms::PutU32(table, 0, uint32_t(table.size()));
    atoms::PutU32(table, 4, atoms::kSampleTable);
    return moov.ReplaceAtom(stbl, table) == 0;
}

bool SetTrackFlagsAndHandler(CQTContainer& moov, int64_t trak, const std::vector<uint8_t>& handler)
{
    const int64_t tkhd = moov.GetChildByType(trak, atoms::kTrackHeader);
    const int64_t hdlr = moov.FindPath(trak, {atoms::kMedia, atoms::kHandler});
    if (tkhd < 0 || hdlr < 0)
        return false;
    // The top byte is the atom's version and is kept; the 24 flag bits are replaced. This changes
    // no size, so `hdlr` found above still points at the handler.
    moov.SetU32At(tkhd + 8, (moov.U32At(tkhd + 8) & 0xFF000000) | kTrackEnabledInMovieAndPreview);
    return moov.ReplaceAtom(hdlr, handler) == 0;
}

// An index equal to the child count appends. TrimTrack has removed all the track's older 'uuid'
// children by then, so this is the only one.
bool AppendTrackMetaData(CQTContainer& moov, int64_t trak)
{
    std::vector<uint8_t> atom(static_cast<size_t>(PSPUtils::kTrackMetaDataSize));
    PSPUtils::SetPSPTrackMetaData(atom);
    return moov.InsertChild(trak, moov.CountChildren(trak), atom) == 0;
}

// Sequence parameter sets of these profiles have the same fields up to the frame size, so their profile
// bytes can be relabelled; the others carry more fields, and relabelling them would make the stream
// unreadable.
bool HasPlainSequenceSyntax(uint8_t profile)
{
    return profile == 66 || profile == 77 || profile == 88;
}

// The AVC description as the player wants it: main profile level 2.1 or baseline 1.3 in the labels,
// its compressor name, and the 'avcC' alone after the head.
bool EditAVCDescription(std::vector<uint8_t>& d, bool main)
{
    if (d.size() < 106 || d.size() > size_t(kMostDescription))
        return false;
    // The configuration atom must be the first extension, directly after the 86-byte head; 86 + 20
    // = 106 is the least size accepted above.
    const size_t avcSize = U32(d, kImageDescriptionHead);
    if (U32(d, kImageDescriptionHead + 4) != atoms::kAVCConfig || avcSize < 20 ||
        avcSize > d.size() - kImageDescriptionHead)
        return false;
    const size_t c = kImageDescriptionHead + 8;  // the configuration record
    if (d[c] == 1) {
        const uint8_t profile = main ? 77 : 66;
        const uint8_t compatibility = main ? 0x40 : 0xE0;
        const uint8_t level = main ? 21 : 13;
        // The low five bits count the sequence parameter sets. The first one's length is at byte 6
        // of the record and its data at byte 8, where one unit-header byte precedes profile,
        // compatibility and level.
        const size_t spsCount = d[c + 5] & 0x1F;
        const size_t spsLength = spsCount > 0 ? U16(d, c + 6) : 0;
        const size_t sps = c + 8;
        const bool spsFits = spsLength >= 4 && sps + spsLength <= kImageDescriptionHead + avcSize;
        // Record and parameter set must agree, so both are relabelled or neither is. A
        // high-profile stream (100) keeps its own bytes and the description is still accepted.
        if (HasPlainSequenceSyntax(d[c + 1]) && (!spsFits || HasPlainSequenceSyntax(d[sps + 1]))) {
            d[c + 1] = profile;
            d[c + 2] = compatibility;
            d[c + 3] = level;
            if (spsFits) {
                d[sps + 1] = profile;
                d[sps + 2] = compatibility;
                d[sps + 3] = level;
            }
        }
    }
    static constexpr char kName[] = "AVC Coding";
    // The compressor name is a 32-byte field: a length byte, here 10, then the text and zeros.
    // Clearing it first removes the rest of a longer old name.
    std::fill_n(d.begin() + 50, 32, uint8_t(0));
    d[50] = uint8_t(sizeof kName - 1);
    std::memcpy(d.data() + 51, kName, sizeof kName - 1);
    // Whatever follows the configuration atom is dropped, and the description's own size must
    // follow: with a 40-byte 'avcC' it ends at 126.
    if (d.size() > kImageDescriptionHead + avcSize) {
        d.resize(kImageDescriptionHead + avcSize);
        atoms::PutU32(d, 0, uint32_t(d.size()));
    }
    return true;
}

// The 'esds' head and version take 12 bytes, then come the tag, a length, a two-byte stream number
// and the flags, whose low five bits are the stream priority. A description of another shape is
// left unchanged.
void ClearMPEG4VideoPriority(std::vector<uint8_t>& d)
{
    const size_t esds = kImageDescriptionHead;
    if (d.size() < esds + 32 || U32(d, esds + 4) != atoms::kESDescriptor || U32(d, esds) <= 31 ||
        U32(d, esds) > d.size() - esds)
        return;
    // Byte 16 holds the flags only when the length takes a single byte, hence the test for a value
    // below 0x80.
    if (d[esds + 12] == 3 && d[esds + 13] < 0x80)
        d[esds + 16] &= 0xE0;
}

// In a plain MPEG-4 sound description: no stream priority, and a decoder buffer for the channels.
void AdjustSoundDescriptor(std::vector<uint8_t>& d, int32_t channels)
{
    // A version 0 sound description has 36 bytes before its first extension.
    const size_t esds = 36;
    if (d.size() <= 67 || U32(d, esds + 4) != atoms::kESDescriptor || U32(d, esds) > d.size() - esds)
        return;
    // The offsets below hold only for lengths written in four bytes, the first three being 0x80.
    // Any other form is left as it is.
    const auto longLength = [&](size_t at) {
        return d[at] == 0x80 && d[at + 1] == 0x80 && d[at + 2] == 0x80;
    };
    const size_t es = esds + 12;
    // Tag, four length bytes and the stream number; then the flags and the decoder configuration.
    const size_t flags = es + 7;
    const size_t config = es + 8;
    if (d.size() < config + 8 || d[es] != 3 || !longLength(es + 1) || d[config] != 4 ||
        !longLength(config + 1))
        return;
    d[flags] &= 0xE0;
    // A 24-bit big-endian field: 2 channels give 1536, stored as 00 06 00.
    const uint32_t buffer = uint32_t(std::max(channels, 0)) * 768;
    const size_t bufferAt = config + 7;  // after the tag, length, object type and stream type
    d[bufferAt] = uint8_t(buffer >> 16);
    d[bufferAt + 1] = uint8_t(buffer >> 8);
    d[bufferAt + 2] = uint8_t(buffer);
}

// Carries what the track converters find to the profile atom. The two flags also mark that the
// first track of that kind has been dealt with, so later ones are removed.
struct Conversion {
    PSPVideoInfo video;
    PSPAudioInfo audio;
    bool videoDone = false;
    bool soundDone = false;
};

// kKept moves the walk on by one child, while kRemoved leaves the index where it is. kStop ends
// the walk and leaves the current track and the atoms after it in the tree; kFailed refuses the
// whole movie.
enum class TrackResult { kKept, kRemoved, kStop, kFailed };

// The track's figures are read first: the edits below overwrite the very profile bytes from which
// the labels are chosen.
TrackResult ConvertVideoTrack(CQTContainer& moov, int64_t trak, Conversion& c)
{
    if (!PSPUtils::GetVideoInfo(moov.AtomAt(trak), c.video) ||
        !SetTrackFlagsAndHandler(moov, trak, MediaHandlerAtom(atoms::kVideoMedia, "Video Media Handler")))
        return TrackResult::kFailed;
    const int64_t entry = moov.GetIndSampleDescription(trak, 0);
    if (entry < 0)
        return TrackResult::kFailed;
    const auto atom = moov.AtomAt(entry);
    // A copy, because the span points into the tree that ReplaceAtom is about to change.
    std::vector<uint8_t> description(atom.begin(), atom.end());
    if (description.size() < size_t(kImageDescriptionHead))
        return TrackResult::kFailed;
    atoms::PutU32(description, 16, 0);  // version and revision
    if (c.video.format == atoms::kAVC) {
        if (!EditAVCDescription(description, (c.video.profile >> 24) & 1))
            return TrackResult::kFailed;
    } else if (c.video.format == atoms::kMPEG4Video) {
        ClearMPEG4VideoPriority(description);
    }
    if (moov.ReplaceAtom(entry, description) != 0 || !AppendTrackMetaData(moov, trak))
        return TrackResult::kFailed;
    c.videoDone = true;
    return TrackResult::kKept;
}

// The first sound track decides for the movie. When its format is not MPEG-4 audio it is removed,
// yet its figures stay in `c.audio` and the kind counts as done.
TrackResult ConvertSoundTrack(CQTContainer& moov, int64_t trak, Conversion& c)
{
    if (!PSPUtils::GetAudioInfo(moov.AtomAt(trak), c.audio) ||
        !SetTrackFlagsAndHandler(moov, trak, MediaHandlerAtom(atoms::kSoundMedia, "Sound Media Handler")))
        return TrackResult::kFailed;
    c.soundDone = true;
    const int64_t entry = moov.GetIndSampleDescription(trak, 0);
    if (moov.TypeAt(entry) != atoms::kMPEG4Audio)
        return moov.RemoveAtom(trak) == 0 ? TrackResult::kRemoved : TrackResult::kFailed;
    const auto atom = moov.AtomAt(entry);
    if (atom.size() > size_t(kMostDescription))
        return TrackResult::kStop;
    std::vector<uint8_t> description(atom.begin(), atom.end());
    if (UQTUtilsMPEG4Audio::ConvertSoundDescriptionForM4A(description) != 0)
        return TrackResult::kStop;
    // The buffer is cut to the size the description states, so that no bytes beyond it enter the
    // tree.
    description.resize(U32(description, 0));
    AdjustSoundDescriptor(description, c.audio.channels);
    if (moov.ReplaceAtom(entry, description) != 0 || !AppendTrackMetaData(moov, trak))
        return TrackResult::kFailed;
    return TrackResult::kKept;
}

// The movie atom in the player's form; false when it cannot be.
bool ConvertMovieAtom(CQTContainer& moov, const TCFString& title, Conversion& c)
{
    // With no child at all the offset is -1 and the type 0, which is refused as well. Later steps
    // rely on the movie header being at byte 8.
    if (moov.TypeAt(moov.GetIndChild(0, 0)) != atoms::kMovieHeader)
        return false;
    // Starts behind the movie header. After a removal the next child slides into the same index:
    // with children header, track, 'udta', track, the second track is also met at index 2.
    for (int32_t index = 1;;) {
        uint32_t type = 0;
        const int64_t child = moov.GetIndChild(0, index, &type);
        if (child < 0)
            break;
        if (type != atoms::kTrack) {
            if (moov.RemoveAtom(child) != 0)
                return false;
            continue;
        }
        if (!TrimTrack(moov, child))
            return false;
        const uint32_t media = moov.GetTrackMediaType(child);
        TrackResult result = TrackResult::kRemoved;
        if (media == atoms::kVideoMedia && !c.videoDone)
            result = ConvertVideoTrack(moov, child, c);
        else if (media == atoms::kSoundMedia && !c.soundDone)
            result = ConvertSoundTrack(moov, child, c);
        else
            result = moov.RemoveAtom(child) == 0 ? TrackResult::kRemoved : TrackResult::kFailed;
        if (result == TrackResult::kFailed)
            return false;
        if (result == TrackResult::kStop)
            break;
        if (result == TrackResult::kKept)
            ++index;
    }
    // Both kinds must have been met, so a movie without a video or a sound track is refused.
    if (!c.videoDone || !c.soundDone)
        return false;
    // Sized for the longest title, then cut to the bytes really written.
    std::vector<uint8_t> meta(size_t(150 + 2 * PSPUtils::kMaxTitleLength));
    meta.resize(size_t(PSPUtils::SetPSPMovieMetaData(meta, title)));
    if (moov.InsertChild(0, moov.CountChildren(0), meta) != 0)
        return false;
    // Byte 16 is the version of the movie header. Its next-track field is the last four bytes, at
    // 104 in version 0 and at 116 in version 1 with its 64-bit times, so the header must reach 108
    // or 120 bytes.
    const int64_t nextID = 8 + (moov.Bytes()[8 + 8] == 1 ? 116 : 104);
    if (moov.SizeAt(8) < nextID - 8 + 4)
        return false;
    moov.SetU32At(nextID, 3);
    return true;
}

}  // namespace

// Opening, checks and the conversion of the movie atom all come before the write, so a movie that
// is refused does not get as far as WriteMovieAroundMedia. Refusals and exceptions give the same
// result code; only exceptions are logged.
int32_t PSPUtils::ConvertFileToPSP(const TFSSpec& spec, const TCFString& title)
{
    try {
        atoms::MovieLayout layout;
        std::vector<uint8_t> bytes;
        const std::unique_ptr<CBigFile> opened =
            atoms::OpenMovieForRewrite(spec, kLeastFile, true, layout, bytes);
        const int64_t mdatAt = layout.mdatAt;
        // The media data must begin right at the end of the new header or at least 8 bytes later,
        // since a smaller gap could not hold even an atom head.
        const int64_t front = kHeaderSize;
        if (!opened || mdatAt > kMostMediaDataOffset || (mdatAt != front && mdatAt < front + 8))
            return kErrFileNotFound;
        CBigFile& file = *opened;
        CQTContainer moov(std::move(bytes));
        Conversion conversion;
        if (!ConvertMovieAtom(moov, title, conversion))
            return kErrFileNotFound;

        std::vector<uint8_t> head;
        platform::BigEndianWriter out(head);
        out.U32(uint32_t(kFileTypeSize));
        out.U32(atoms::kFileType);
        out.U32(Type("MSNV"));
        out.U32(0x010026C0);
        out.U32(Type("MSNV"));
        out.U32(Type("isom"));
        out.U32(Type("mp42"));
        // Zero-fills the header to its fixed length before the profile atom is laid over the part
        // after the file type.
        head.resize(size_t(front), 0);
        SetPSPFileMetaData(std::span<uint8_t>(head).subspan(size_t(kFileTypeSize)), conversion.video,
                           conversion.audio);

        // TrimTrack copies the chunk offsets unchanged, so they count on the media data staying at
        // `mdatAt`.
        atoms::WriteMovieAroundMedia(file, head, moov.Bytes(), mdatAt, mdatAt + layout.mdatSize);
        file.Close();
        return 0;
    } catch (...) {
        LogCaught();
        return kErrFileNotFound;
    }
}
