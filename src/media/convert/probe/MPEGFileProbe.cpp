/*
 * Identifies an MPEG file and fills a media description with its picture, sound and duration. The
 * detected format picks the path: a transport stream is handed on whole, while program streams and
 * elementary streams are described here. Video headers are read first, because the duration steps
 * depend on the frame rate found there. The helpers share one bit reader and set its position
 * before they scan, so none relies on where another left it unless its comment says so. For a VOB
 * named like part of a DVD title set, the sound tracks listed in the set's IFO finally replace
 * those found by scanning, each corrected by its own stream headers.
 */
#include "media/convert/probe/CFileBitIO.h"
#include "media/convert/probe/CFileInfo.h"
#include "media/convert/probe/DVDTitleSetAudio.h"
#include "media/convert/probe/MPEGParsers.h"
#include "media/convert/probe/ProbeSteps.h"

#include "core/LException.h"
#include "core/types/CBigFile.h"
#include "core/types/UFSSpec.h"
#include "media/streams/video/DVDUtils.h"
#include "platform/ByteStream.h"
#include "platform/DvdAudioCoding.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <optional>
#include <vector>

using namespace mpeg;

namespace {

constexpr int64_t kSectorBytes = 2048;
// Bits per second, the unit GetMuxRateAndFixedFlag returns: a rate bound of 25200 in the system
// header, times 400, gives exactly this value.
constexpr int32_t kDVDMuxRate = 10080000;
constexpr size_t kFirstRefEndAddress = 1043;  // VOBU_1STREF_EA
constexpr size_t kHDVobStartPtm = 1338;
// EstimatedEnd counts pictures in the first 1 MiB of every 5 MiB, so a 12 MiB stream is sampled at
// 0, 5 and 10 MiB.
constexpr int64_t kPictureCountStretch = 0x100000;
constexpr int64_t kPictureCountStep = 5 * 0x100000;
constexpr size_t kVOBNameLength = 12;  // VTS_01_1.VOB
constexpr size_t kIFONamePrefix = 7;   // VTS_01_
constexpr int kMaxVOBsInSet = 9;
// 1 GiB less 32 KiB, a whole number of 2048-byte sectors. A longer file adds only this much to its
// set, which keeps the next file's packs on sector boundaries of the joined stream.
constexpr int64_t kMaxVOBBytes = 0x3FFF8000;

// The title set's IFO: its identifier, the audio stream count and the attribute table.
constexpr char kVTSID[] = "DVDVIDEO-VTS";
// Enough of a title set's IFO to hold its attributes and the first program chain, whose audio controls
// give each stream's number; the tables after it are not needed.
constexpr size_t kIFOHeadBytes = 256 * 1024;
constexpr size_t kProgramChainTableOffset = 0xCC;  // its sector, within the IFO
constexpr size_t kAudioControlOffset = 0x0C;       // within a program chain
constexpr size_t kAudioCountOffset = 0x202;
constexpr size_t kAudioAttributesOffset = 0x204;
constexpr size_t kAudioAttributeBytes = 8;
constexpr size_t kLanguageOffset = 2;  // within an audio attribute
// Indexed by the channel count minus one, so it ends at six channels; the reader must check the
// count before using it.
constexpr uint32_t kDefaultAc3Modes[6] = {0x01000000, 0x02000000, 0x02010000,
                                          0x03010000, 0x03020000, 0x03020100};

// Zero for a field past the end of the bytes, as for one that is not set.
uint32_t BigEndian32(std::span<const uint8_t> bytes, size_t at)
{
    // The position is compared with the size before subtracting, because an unsigned difference
    // would wrap. In a 2048-byte sector, position 2044 is the last that can be read; 2045 gives 0.
    if (at > bytes.size() || bytes.size() - at < sizeof(uint32_t))
        return 0;
    return platform::BigEndianReader(bytes.subspan(at)).U32();
}

// A VOB file and the ones of its set that follow it, as one stream of packs.
class VOBSetPackSource : public dvdutils::PackSource {
public:
    // Starts at the given file, not at the first of its set: VTS_01_3.VOB collects numbers 3, 4
    // and so on up to 9. A first file that does not exist leaves the length at 0.
    explicit VOBSetPackSource(const TFSSpec& first)
    {
        const std::string path = first.GetPOSIXPath();
        const size_t digit = path.size() >= 5 ? path.size() - 5 : 0;  // the VOB's number before ".VOB"
        for (int n = 0; n < kMaxVOBsInSet; ++n) {
            std::string name = path;
            if (n > 0) {
                const char number = char(path[digit] + n);
                // The number is a single character, so counting stops after 9 rather than going on
                // to the character that follows it.
                if (number > '9')
                    break;
                name[digit] = number;
            }
            TFSSpec file = TFSSpec::FromPOSIXPath(name);
            // The first gap in the numbering ends the set, since the files are joined as one run
            // of bytes without holes.
            if (!file.Exists() || file.IsFolder())
                break;
            const int64_t length = std::min(UFSSpec::GetLength(file, false), kMaxVOBBytes);
            // The start is the sum of the lengths before it, so parts lie end to end in order. The
            // file itself is opened only when a read reaches it.
            fFiles.push_back({file, fLength, length, nullptr});
            fLength += length;
        }
    }
    int64_t Length() const override { return fLength; }
    // Fills the whole span or returns false, splitting a read that crosses from one file to the
    // next. With two files of 4096 bytes, 2048 bytes at offset 3072 come as 1024 from the end of
    // the first and 1024 from the start of the second. An LException from the file calls passes
    // through to VOBSetVideoTime.
    bool ReadAt(int64_t offset, std::span<uint8_t> into) override
    {
        if (offset < 0 || offset + int64_t(into.size()) > fLength)
            return false;
        size_t done = 0;
        for (auto& part : fFiles) {
            if (done == into.size())
                break;
            const int64_t at = offset + int64_t(done);
            // Parts that end at or before the wanted position are passed over; as the parts are in
            // order, the first one left holds that position.
            if (at >= part.start + part.length)
                continue;
            const auto n =
                size_t(std::min<int64_t>(int64_t(into.size() - done), part.start + part.length - at));
            // Each file is opened once: a walk over the set reads one navigation pack after another.
            if (!part.opened) {
                part.opened = std::make_unique<CBigFile>(part.file, false);
                part.opened->Open(kFileReadPermission);
            }
            part.opened->Read(into.data() + done, int32_t(n), at - part.start);
            done += n;
        }
        return done == into.size();
    }

private:
    // One file of the set and its place in the joined stream; `opened` stays null until the first
    // read and then keeps the file open as long as the source lives.
    struct Part {
        TFSSpec file;
        int64_t start = 0;
        int64_t length = 0;
        std::unique_ptr<CBigFile> opened;
    };
    std::vector<Part> fFiles;
    int64_t fLength = 0;
};

// Both MPEG codings give the MPEG-1 format here; where the stream's own header is found later,
// TakeStreamHeaders puts the exact one in its place.
uint32_t FileFormat(dvdaudio::Coding coding)
{
    switch (coding) {
    case dvdaudio::Coding::AC3: return kMediaAC3;
    case dvdaudio::Coding::MPEG1:
    case dvdaudio::Coding::MPEG2: return kMediaMPEG1Audio;
    case dvdaudio::Coding::LPCM: return kAudioLPCM;
    case dvdaudio::Coding::DTS: return kAudioDTS;
    case dvdaudio::Coding::SDDS: return kAudioSDDS;
    }
    // Reached only by a value that is none of the enumerators.
    return kAudioSDDS;
}

// A sector read short at the end of the file counts as a failure, so callers look only at full
// packs.
bool ReadSector(CFileBitIO& in, int64_t sector, std::array<uint8_t, kSectorBytes>& bytes)
{
    in.SetBytePosition(sector * kSectorBytes);
    return in.GetBytes(bytes.data(), kSectorBytes) == kSectorBytes;
}

dvdutils::ConstPack AsPack(const std::array<uint8_t, kSectorBytes>& bytes)
{
    return dvdutils::ConstPack(bytes);
}

// A title-set VOB starts with a navigation pack; without a first reference picture in its first two
// units it holds no video. Muxers that only reserve the navigation packs leave them blank, addresses and
// all: those say nothing about the video.
bool VOBHasNoVideo(CFileBitIO& in, const std::array<uint8_t, kSectorBytes>& first)
{
    // An end address of zero marks a blank navigation pack, so the answer is left to the sequence
    // header that was read before.
    if (BigEndian32(first, dvdutils::navfield::kVobuEndAddress) == 0)
        return false;
    if (BigEndian32(first, kFirstRefEndAddress) == 0)
        return true;
    // The end address counts sectors from the navigation pack to the last one of its unit, so the
    // next unit starts one further: an address of 99 puts it at sector 100, byte 204800.
    const int64_t next = int64_t(BigEndian32(first, dvdutils::navfield::kVobuEndAddress)) + 1;
    if ((next + 1) * kSectorBytes > in.GetLength())
        return true;
    std::array<uint8_t, kSectorBytes> sector{};
    return ReadSector(in, next, sector) && dvdutils::DVDUtils::IsNavPack(AsPack(sector)) &&
           BigEndian32(sector, kFirstRefEndAddress) == 0;
}

// The VOB's start and end from its set's navigation packs; false when they cannot be read.
bool VOBSetVideoTime(const TFSSpec& file, TimeInfo& time)
{
    try {
        VOBSetPackSource set(file);
        if (set.Length() <= kSectorBytes)
            return false;
        std::array<uint8_t, kSectorBytes> sector{};
        int64_t at = 0;
        // Leading sectors that begin with four zero bytes are stepped over. The first other one
        // stays in `sector`, because the start time is read from it further down.
        for (; at + kSectorBytes <= set.Length(); at += kSectorBytes) {
            if (!set.ReadAt(at, sector))
                return false;
            if (BigEndian32(sector, 0) != 0)
                break;
        }
        const bool nav = dvdutils::DVDUtils::IsNavPack(AsPack(sector));
        const bool hdNav = !nav && dvdutils::DVDUtils::IsHDNavPack(AsPack(sector));
        if (!nav && !hdNav)
            return false;
        int64_t duration = 0;
        std::vector<uint16_t> vobIDs;
        // The duration is that of the whole joined set, so probing the first VOB gives the length
        // of the title set's video and not just of that file.
        if (dvdutils::DVDUtils::GetVobAngleInfo(set, duration, vobIDs) != 0)
            return false;
        time.mStart = BigEndian32(sector, nav ? dvdutils::navfield::kVobStartPtm : kHDVobStartPtm);
        // The end is not wrapped to 33 bits, so it may lie beyond the clock's range; the
        // difference to the start still gives the duration.
        time.mEnd = time.mStart + duration;
        time.mFormat = kCodecMPEGVideo;
        // A duration of zero counts as unread, which sends DescribeProgramStream to the packets'
        // own time stamps.
        return time.mEnd > time.mStart;
    } catch (const LException&) {
        return false;
    }
}

// The kind of audio a program stream packet carries, with its PTS: 'mpa ' for MPEG audio stream 0,
// 'ac-3' or 'lpcm' for those private sub-streams; 0 for anything else.
uint32_t AudioPacketKind(CFileBitIO& in, int64_t at, uint32_t code, int64_t& pts)
{
    if (code != kAudioStream0Code && code != kPrivateStream1Code)
        return 0;
    // The start code takes four bytes and the packet length two, so the header that GetPTS reads
    // begins six bytes in. GetPTS leaves the reader at the payload, where the sub-stream number is
    // read next.
    in.SetBytePosition(at + 6);
    if (!GetPTS(in, pts))
        return 0;
    if (code == kAudioStream0Code)
        return kAudioMPEG;
    // The payload, which the sub-stream number starts, follows the header whether of MPEG-1 or MPEG-2 form.
    const uint32_t subStream = in.GetBits(8);
    if (subStream >= 0x80 && subStream <= 0x87)
        return kMediaAC3;
    if (subStream >= 0xA0 && subStream <= 0xA7)
        return kAudioLPCM;
    return 0;
}

// The time from one 33-bit time stamp to a later one, across the clock's wrap; never negative.
int64_t TimeBetween(int64_t start, int64_t end)
{
    // With a start of 8589934000 and an end of 408, the difference is negative; adding 2^33
    // (8589934592) gives 1000 ticks.
    constexpr int64_t kClockWrap = int64_t(1) << 33;
    const int64_t difference = end - start;
    return difference >= 0 ? difference : std::max<int64_t>(difference + kClockWrap, 0);
}

// The length field counts the bytes after itself: a packet at 14 with length 2028 ends at 14 + 6 +
// 2028 = 2048. The result lies past the start code, so a scan that goes on from it moves forward.
int64_t PacketEndAt(CFileBitIO& in, int64_t at)
{
    in.SetBytePosition(at + 4);
    return std::max(at + 6 + in.GetBits(16), at + 4);
}

// A program stream's sound tracks in the order their first stamped packets come, as far as the head
// window reaches: MPEG audio streams by their stream ids, AC-3, DTS and LPCM by their sub-stream ids.
std::vector<FileAudioInfo> ProgramStreamSoundTracks(CFileBitIO& in)
{
    constexpr uint32_t kLastMPEGAudioCode = 0x000001DF;
    constexpr uint32_t kFirstDTSSubStream = 0x88;
    constexpr uint32_t kLastDTSSubStream = 0x8F;
    std::vector<FileAudioInfo> tracks;
    // Tracks whose first stamped packet lies beyond this window are not listed.
    const int64_t head = std::min(in.GetLength(), kHeadWindow);
    for (int64_t position = 0; tracks.size() < size_t(kMaxAudioStreams);) {
        in.SetBytePosition(position);
        if (!in.Scan24(kStartCodePrefix, head))
            break;
        const int64_t at = in.GetBytePosition();
        const uint32_t code = in.NextBits(32);
        // Codes up to the pack start code belong to pictures or packs and have no length field, so
        // only the code is stepped over. Higher ones are packets or system headers and are passed
        // whole, which keeps payload bytes from being taken for start codes.
        position = code <= kPackStartCode ? at + 4 : PacketEndAt(in, at);
        const bool mpeg = code >= kAudioStream0Code && code <= kLastMPEGAudioCode;
        int64_t pts = 0;
        // The comma expression moves to the packet header and then reads the PTS; a packet without
        // one is skipped. On success the reader stands at the payload, which the sub-stream number
        // below needs.
        if (!(mpeg || code == kPrivateStream1Code) || (in.SetBytePosition(at + 6), !GetPTS(in, pts)))
            continue;
        FileAudioInfo track;
        // Code 0x1C3 gives stream id 0xC3, while a private packet whose payload starts with 0x81
        // gives 0x81, an AC-3 track. The two ranges do not overlap, so one id tells all kinds
        // apart.
        track.mStreamID = int32_t(mpeg ? code & 0xFF : in.GetBits(8));
        const auto id = uint32_t(track.mStreamID);
        track.mFormat = mpeg                                                  ? kMediaMPEG1Audio
                        : id >= 0x80 && id < kFirstDTSSubStream               ? kMediaAC3
                        : id >= kFirstDTSSubStream && id <= kLastDTSSubStream ? kAudioDTS
                        : id >= 0xA0 && id <= 0xA7                            ? kAudioLPCM
                                                                              : 0;
        // Each id is listed once, at its first stamped packet. A private sub-stream outside the
        // three sound ranges has format 0 and is dropped here too.
        const bool known = std::any_of(tracks.begin(), tracks.end(), [&](const FileAudioInfo& t) {
            return t.mStreamID == track.mStreamID;
        });
        if (track.mFormat != 0 && !known)
            tracks.push_back(track);
    }
    return tracks;
}

// The first and last audio time stamps of a program stream and the kind of audio they belong to.
bool ProgramStreamAudioTime(CFileBitIO& in, TimeInfo& time)
{
    const int64_t length = in.GetLength();
    const int64_t head = std::min(length, kHeadWindow);
    bool haveStart = false;
    uint32_t headKind = 0;
    int64_t position = 0;
    while (!haveStart) {
        in.SetBytePosition(position);
        if (!in.Scan24(kStartCodePrefix, head))
            break;
        const int64_t at = in.GetBytePosition();
        const uint32_t code = in.NextBits(32);
        position = at + 4;
        if (code == kPaddingStreamCode || code == kPrivateStream2Code || code == kVideoStream0Code) {
            // Padding, private stream 2 and video are passed whole, so that bytes in their
            // payloads cannot look like the start of an audio packet.
            position = PacketEndAt(in, at);
            continue;
        }
        int64_t pts = 0;
        if (const uint32_t kind = AudioPacketKind(in, at, code, pts)) {
            haveStart = true;
            headKind = kind;
            time.mStart = pts;
        }
    }
    bool haveEnd = false;
    uint32_t tailKind = 0;
    const int64_t tailStart = std::max<int64_t>(length - kHeadWindow, 0);
    // The backward search starts four bytes before the end, so that a whole start code can be read
    // wherever a prefix is found.
    in.SetBytePosition(length - 4);
    while (!haveEnd && in.Scan24Reverse(kStartCodePrefix, tailStart)) {
        const int64_t at = in.GetBytePosition();
        const uint32_t code = in.NextBits(32);
        int64_t pts = 0;
        if (const uint32_t kind = AudioPacketKind(in, at, code, pts)) {
            haveEnd = true;
            tailKind = kind;
            time.mEnd = pts;
            break;
        }
        // Stops before the step back below would set a position ahead of the file's start.
        if (at < 4)
            break;
        // Moves in front of the code just examined; otherwise the next backward scan could meet
        // the same one again.
        in.SetBytePosition(at - 4);
    }
    // The kind at the end wins over the kind at the start. DescribeProgramStream uses it to choose
    // which headers describe the sound.
    time.mFormat = haveEnd ? tailKind : headKind;
    return haveStart && haveEnd;
}

// The time code of the group of pictures whose start code is at `at`; false when its marker bit is 0.
bool GroupTimeCode(CFileBitIO& in, int64_t at, int32_t frameRate, int64_t& time)
{
    // The fields after the start code are read in stream order, so even the unused flag must be
    // consumed. A time code of 01:02:00:00 gives 324000000 + 2 * 5400000 = 334800000 ticks.
    in.SetBytePosition(at + 4);
    in.GetBit();  // drop_frame_flag
    HMSF hmsf;
    hmsf.hours = uint8_t(in.GetBits(5));
    hmsf.minutes = uint8_t(in.GetBits(6));
    // `time` is left as it was when the marker is wrong, so the caller has to give it a value
    // itself.
    if (in.GetBit() != 1)
        return false;
    hmsf.seconds = uint8_t(in.GetBits(6));
    hmsf.frames = uint8_t(in.GetBits(6));
    time = HMSFToDuration(hmsf, frameRate);
    return true;
}

// The end of a stream whose time codes do not advance, from the picture rate of sample stretches.
int64_t EstimatedEnd(CFileBitIO& in, int64_t frameDuration)
{
    const int64_t length = in.GetLength();
    int64_t pictures = 0;
    int64_t bytes = 0;
    for (int64_t start = 0; start < length; start += kPictureCountStep) {
        // The last stretch is cut at the end of the stream, and only the bytes really covered are
        // added up below, so a short stretch does not skew the rate.
        const int64_t end = std::min(start + kPictureCountStretch, length);
        pictures += CountMPEGVideoFrames(in, start, end);
        bytes += end - start;
    }
    if (bytes <= 0)
        return 0;
    // Scales the playing time of the sampled bytes up to the whole stream. For 12 MiB with 3 MiB
    // sampled, 300 pictures of 3600 ticks make 1080000, and four times that is 4320000 ticks.
    return int64_t(double(length) * double(pictures * frameDuration) / double(bytes));
}

// Checks the length and the extension in either case, not the "VTS_" prefix. A different
// twelve-character VOB name passes too, and GetAudioInfoFromDVD then depends on finding an IFO
// built from its first seven characters.
bool IsTitleSetVOBName(const std::string& name)
{
    if (name.size() != kVOBNameLength)
        return false;
    std::string lower = name;
    // The character is taken as unsigned because tolower is undefined for negative values, which
    // bytes of a UTF-8 name can have.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return lower.compare(lower.size() - 4, 4, ".vob") == 0;
}

// Wraps ReadDVDTitleSetAudio in the interface, so that the default reader and an installed one are
// called the same way.
class BuiltInTitleSetAudio : public IDVDTitleSetAudio {
public:
    int32_t ReadAudioStreams(std::span<const uint8_t> ifo, std::span<FileAudioInfo> list) override
    {
        return ReadDVDTitleSetAudio(ifo, list);
    }
};
BuiltInTitleSetAudio sBuiltInTitleSetAudio;
// Never null: SetDVDTitleSetAudio puts the built-in reader in place of a null one, and
// GetAudioInfoFromDVD calls through it unchecked. The pointer does not own its reader, so whoever
// installs one must keep it alive while probes may use it.
std::atomic<IDVDTitleSetAudio*> sTitleSetAudio{&sBuiltInTitleSetAudio};

}  // namespace

void SetVideoFromSequence(FileVideoInfo& video, uint32_t codec, const SequenceInfo& sequence)
{
    video.mCodec = codec;
    video.mWidth = sequence.mWidth;
    video.mHeight = sequence.mHeight;
    video.mPelAspectRatio = sequence.mPelAspectRatio;
    video.mDisplayAspect = sequence.mDisplayAspect;
    video.mFrameRate = sequence.mFrameRate;
    video.mFrameDuration = FrameDurationForRate(sequence.mFrameRate);
    video.mVBVBufferSize = sequence.mVBVBufferSize;
    video.mHasSequenceExtension = sequence.mHasSequenceExtension;
    video.mProgressiveSequence = sequence.mProgressiveSequence;
    video.mChromaFormat = sequence.mChromaFormat;
    video.mBitRate = sequence.mBitRate;
    // Filled in later by the program stream or elementary stream description, once time stamps or
    // time codes have been read.
    video.mDuration = 0;
    video.mPID = 0;
    // From here on are the values for a progressive whole-frame picture. They stand when no
    // picture coding extension is found, as in MPEG-1, and ReadVideoHeaders overwrites them when
    // there is one.
    video.mPictureInfoValid = 0;
    video.mPictureStructure = 3;
    video.mTopFieldFirst = 1;
    video.mRepeatFirstField = 0;
    video.mProgressiveFrame = 1;
}

void ReadVideoHeaders(CFileBitIO& in, FileMediaInfo& info, uint32_t codec)
{
    SequenceInfo sequence;
    if (!GetSequenceInfo(in, sequence)) {
        // The frame rate stays unset as well, and DescribeProgramStream takes that as the sign to
        // look for no video times.
        info.mVideo.mCodec = 0;
        return;
    }
    info.mHasVideo = 1;
    SetVideoFromSequence(info.mVideo, codec, sequence);
    PictureExtensionInfo picture;
    if (GetPictureExtensionInfo(in, 0, picture)) {
        info.mVideo.mPictureInfoValid = 1;
        info.mVideo.mPictureStructure = picture.mPictureStructure;
        info.mVideo.mTopFieldFirst = picture.mTopFieldFirst;
        info.mVideo.mRepeatFirstField = picture.mRepeatFirstField;
        info.mVideo.mProgressiveFrame = picture.mProgressiveFrame;
    }
    // Needs both flags, as a progressive picture may occur in an interlaced sequence. MPEG-1 video
    // counts as progressive, since both flags keep their default of 1.
    info.mVideo.mInterlaced = !(info.mVideo.mProgressiveSequence && info.mVideo.mProgressiveFrame);
}

void FillMuxedMPEGAudio(CFileBitIO& in, FileAudioInfo& audio)
{
    MPEGAudioHdr header;
    if (GetMPEGAudioHeaderFromMuxedStream(in, header, nullptr, 0xC0))
        DescribeMPEGAudioFrame(header.Value(), audio);
}

namespace {

// The information file names a title set's streams and their languages, but its coding fields are a
// claim: a stereo AC-3 track listed as six channels is still stereo. What the stream's own headers say
// (an AC-3 sync frame's coding mode and LFE flag, an LPCM or MPEG audio header) wins where it is found.
void TakeStreamHeaders(CFileBitIO& in, FileAudioInfo& listed)
{
    // MPEG audio is looked up by its own stream id. Other codings share private stream 1 (0xBD)
    // and are told apart by the sub-stream number.
    const bool mpeg = listed.mFormat == kMediaMPEG1Audio || listed.mFormat == kMediaMPEG2Audio;
    FileAudioInfo heard;
    const uint8_t streamID = mpeg ? uint8_t(listed.mStreamID) : uint8_t(0xBD);
    const uint8_t subStreamID = mpeg ? uint8_t(0) : uint8_t(listed.mStreamID);
    // An id of 0 would make the search accept the first stream it meets, so such an entry keeps
    // its listed values. So does a DTS track, whose sub-stream numbers the search does not
    // describe.
    if (listed.mStreamID <= 0 || !::GetMuxedPrivateAudioInfo(in, heard, streamID, subStreamID))
        return;
    // Only the coding fields are taken over; stream id, language and duration stay as listed.
    listed.mFormat = heard.mFormat;
    listed.mChannels = heard.mChannels;
    listed.mChannelLayout = heard.mChannelLayout;
    listed.mSampleRate = heard.mSampleRate;
    listed.mBitsPerSample = heard.mBitsPerSample;
    listed.mLayer = heard.mLayer;
    listed.mHasCRC = heard.mHasCRC;
    if (heard.mBitRate > 0)
        listed.mBitRate = heard.mBitRate;
}

}  // namespace

bool CFileInfo::GetInfoFromMPEGFile()
{
    if (!mFSSpec.Exists() || mFSSpec.IsFolder())
        return false;
    CFileBitIO in(mFSSpec);
    const uint32_t format = GetMPEGFormat(in);
    if (format == 0)
        return false;
    if (format == kMediaMPEG2Transport)
        return GetInfoFromTSFile();
    // Clears what an earlier probe left, since the steps below set only the fields they find.
    mMediaInfo = {};
    mMediaInfo.mFileSize = UFSSpec::GetLength(mFSSpec, false);
    mMediaInfo.mMediaFormat = format;
    mMediaInfo.mIsMPEG = 1;
    const bool programStream = format == kMediaMPEG1System || format == kMediaMPEG2Program;
    const bool videoStream = format == kMediaMPEG1Video || format == kMediaMPEG2Video;
    // Must run before the descriptions below, which read the frame rate and, for a VOB, may
    // withdraw the video again.
    if (programStream || videoStream)
        ReadVideoHeaders(in, mMediaInfo,
                         format == kMediaMPEG1System || format == kMediaMPEG1Video ? kMediaMPEG1Video
                                                                                   : kMediaMPEG2Video);
    bool recognised = true;
    if (programStream)
        DescribeProgramStream(in, in.GetLength());
    else if (videoStream)
        DescribeVideoElementaryStream(in, in.GetLength());
    else
        recognised = DescribeAudioElementaryStream(in, in.GetLength());
    if (!recognised) {
        mMediaInfo = {};
        return false;
    }
    // The longer of picture and sound; a missing one counts as 0.
    mMediaInfo.mDuration = std::max(mMediaInfo.mVideo.mDuration, mMediaInfo.mAudio.mDuration);
    BuildStandardTexts();
    if (IsTitleSetVOBName(mFSSpec.GetName().UTF8())) {
        int32_t count = 0;
        std::array<FileAudioInfo, kMaxAudioStreams> list{};
        if (GetAudioInfoFromDVD(mFSSpec, &count, list.data())) {
            for (int32_t i = 0; i < count; ++i) {
                // Bit rate and duration come from the scanned sound as a first guess. This has to
                // precede TakeStreamHeaders, which replaces the bit rate only when the track's own
                // header gives one.
                list[size_t(i)].mBitRate = mMediaInfo.mAudio.mBitRate;
                list[size_t(i)].mDuration = mMediaInfo.mAudio.mDuration;
                TakeStreamHeaders(in, list[size_t(i)]);
            }
            // Replaces the list that ListProgramStreamTracks may have made. GetAudioInfoFromDVD
            // succeeds only with at least one stream, so entry 0 is valid as the current track.
            mAudioInfos = list;
            mAudioCount = count;
            mMediaInfo.mAudio = mAudioInfos[0];
            mCurrentAudio = 0;
            mMediaInfo.mHasAudio = 1;
            // Made again because the current sound changed after BuildStandardTexts ran.
            mAudioDescription = GetAudioFormatDescription(&mMediaInfo.mAudio);
        }
    }
    return true;
}

void CFileInfo::DescribeProgramStream(CFileBitIO& in, int64_t length)
{
    mMediaInfo.mPackSize = GetSectorSize(in, mMediaInfo.mConstantPackSize, &mMediaInfo.mFirstPack);
    mMediaInfo.mMuxRate = GetMuxRateAndFixedFlag(in, mMediaInfo.mFixedRate);
    std::array<uint8_t, kSectorBytes> first{};
    // A VOB is recognised by its content and not by its name: more than one sector, a whole number
    // of them, and a navigation pack in the first.
    const bool isVOB = length > kSectorBytes && length % kSectorBytes == 0 && ReadSector(in, 0, first) &&
                       dvdutils::DVDUtils::IsNavPack(AsPack(first));
    if (isVOB && VOBHasNoVideo(in, first)) {
        mMediaInfo.mHasVideo = 0;
        mMediaInfo.mVideo.mCodec = 0;
    }
    TimeInfo videoTime;
    bool haveVideoTime = false;
    if (mMediaInfo.mVideo.mFrameRate > 0) {  // a sequence header was read
        // The navigation packs give the time of this file and those after it in the set; the
        // fallback below covers only this file's packets.
        haveVideoTime = isVOB && VOBSetVideoTime(mFSSpec, videoTime);
        if (!haveVideoTime)
            haveVideoTime = GetMuxedVideoTimeInfo(in, mMediaInfo.mVideo.mFrameRate, videoTime);
    }
    mMediaInfo.mIsDVDCompliant = isVOB || mMediaInfo.mMuxRate == kDVDMuxRate;
    if (haveVideoTime)
        mMediaInfo.mVideo.mDuration = TimeBetween(videoTime.mStart, videoTime.mEnd);

    TimeInfo audioTime;
    if (!ProgramStreamAudioTime(in, audioTime)) {
        mMediaInfo.mAudio.mFormat = 0;
        mMediaInfo.mHasAudio = 0;
        return;
    }
    int64_t duration = TimeBetween(audioTime.mStart, audioTime.mEnd);
    // The audio stamps cover this file alone while the video time may cover the whole set, so the
    // sound takes the video's duration.
    if (isVOB && haveVideoTime)
        duration = mMediaInfo.mVideo.mDuration;
    mMediaInfo.mAudio.mDuration = duration;
    if (audioTime.mFormat == kMediaAC3 || audioTime.mFormat == kAudioLPCM) {
        ::GetMuxedPrivateAudioInfo(in, mMediaInfo.mAudio, 0, 0);
        // Set again because GetMuxedPrivateAudioInfo clears the whole record before it searches.
        mMediaInfo.mAudio.mDuration = duration;
    } else {
        FillMuxedMPEGAudio(in, mMediaInfo.mAudio);
    }
    mMediaInfo.mHasAudio = 1;
    ListProgramStreamTracks(in);
}

void CFileInfo::ListProgramStreamTracks(CFileBitIO& in)
{
    // One track says no more than the description; more are each described by their own headers, the
    // one described first staying the current one.
    std::vector<FileAudioInfo> tracks = ProgramStreamSoundTracks(in);
    if (tracks.size() < 2)
        return;
    for (FileAudioInfo& track : tracks) {
        track.mDuration = mMediaInfo.mAudio.mDuration;
        track.mBitRate = mMediaInfo.mAudio.mBitRate;
        TakeStreamHeaders(in, track);
    }
    // Picks the first track of the same format as the sound described before. This runs after
    // TakeStreamHeaders, so both formats come from stream headers where those were found.
    const auto current = std::find_if(tracks.begin(), tracks.end(), [&](const FileAudioInfo& track) {
        return track.mFormat == mMediaInfo.mAudio.mFormat;
    });
    mAudioCount = int32_t(tracks.size());
    // Fits, because the scan stops at kMaxAudioStreams, the size of the array.
    std::copy(tracks.begin(), tracks.end(), mAudioInfos.begin());
    mCurrentAudio = current == tracks.end() ? 0 : int32_t(current - tracks.begin());
    // The id is saved first, because the described sound copied over the entry may carry 0 for an
    // MPEG track, which would no longer name the stream.
    const int32_t streamID = mAudioInfos[size_t(mCurrentAudio)].mStreamID;
    mAudioInfos[size_t(mCurrentAudio)] = mMediaInfo.mAudio;
    mAudioInfos[size_t(mCurrentAudio)].mStreamID = streamID;
}

void CFileInfo::DescribeVideoElementaryStream(CFileBitIO& in, int64_t length)
{
    const int32_t rate = mMediaInfo.mVideo.mFrameRate;
    const int64_t frameDuration = FrameDurationForRate(rate);
    TimeInfo time;
    bool haveStart = false;
    bool haveEnd = false;
    int64_t firstGroup = -1;
    in.SetBytePosition(0);
    // Only the first group is needed for the start. If its time code cannot be read, the start is
    // unknown and no duration is set at the end.
    if (in.ScanLong(kGroupStartCode, std::min(length, kHeadWindow))) {
        firstGroup = in.GetBytePosition();
        haveStart = GroupTimeCode(in, firstGroup, rate, time.mStart);
        if (!haveStart)
            time.mStart = 0;
    }
    const int64_t tailStart = std::max<int64_t>(length - kHeadWindow, 0);
    in.SetBytePosition(length - 4);
    int64_t lastGroupTime = 0;
    if (in.ScanLongReverse(kGroupStartCode, tailStart)) {
        const int64_t lastGroup = in.GetBytePosition();
        if (GroupTimeCode(in, lastGroup, rate, lastGroupTime)) {
            haveEnd = true;
            const int64_t afterTimeCode = lastGroup + 8;
            // The last group's time code marks its first picture, so the pictures after it are
            // added: a group at one minute with 15 pictures of 3600 ticks ends at 5400000 + 54000
            // = 5454000. Counting starts behind the four-byte code and the four bytes that hold
            // the time code.
            time.mEnd = lastGroupTime + CountMPEGVideoFrames(in, afterTimeCode, length - 4) * frameDuration;
            // Time codes that restart or stand still say nothing of the length: count pictures instead.
            if (haveStart && lastGroup > firstGroup && lastGroupTime <= time.mStart) {
                // The estimate is a length counted from zero, so the start has to be zero too. A
                // stream with a single group does not come here, as its first and last group are
                // the same.
                time.mStart = 0;
                time.mEnd = EstimatedEnd(in, frameDuration);
            }
        }
    }
    if (haveStart || haveEnd)
        time.mFormat = kCodecMPEGVideo;
    // Without both ends the duration stays 0.
    if (haveStart && haveEnd)
        mMediaInfo.mVideo.mDuration = std::max<int64_t>(time.mEnd - time.mStart, 0);
}

bool CFileInfo::DescribeAudioElementaryStream(CFileBitIO& in, int64_t length)
{
    MPEGAudioHdr header;
    uint32_t frameBytes = 0;
    if (!GetMPEGAudioHeaderFromElementaryStream(in, header, &frameBytes))
        return false;
    MPEGAudioFrame frame;
    ParseMPEGAudioHeader(header.Value(), frame);
    mMediaInfo.mHasAudio = 1;
    double frames = 0;
    if (frame.layer == 3) {
        // The header search only peeks at the header it accepts, so the reader still stands on the
        // first frame after any tag and leading zeros.
        int64_t position = in.GetBytePosition();
        int64_t count = 0;
        uint32_t bytes = 0;
        while (length - position >= 16) {
            in.SetBytePosition(position);
            // The walk ends at the first bytes that are no frame header, such as a trailing tag. A
            // frame length of 0 must end it as well, or the position would never advance.
            if (!IsValidMPEGAudioHeader(in.NextBits(32), &bytes) || bytes == 0)
                break;
            ++count;
            position += bytes;
        }
        frames = double(count);
    } else {
        const double frameLength = double(frame.samplesPerFrame) * frame.bitRate / 8.0 / frame.sampleRate;
        frames = frameLength > 0 ? double(length) / frameLength : 0;
    }
    FileAudioInfo& audio = mMediaInfo.mAudio;
    audio.mDuration = int64_t(double(frame.samplesPerFrame) * frames / frame.sampleRate * kTicksPerSecond);
    DescribeMPEGAudioFrame(header.Value(), audio);
    // Has to follow DescribeMPEGAudioFrame, which sets the format by MPEG version and not by
    // layer.
    if (frame.layer == 3)
        audio.mFormat = kAudioMP3;
    return true;
}

// `list` must have room for kMaxAudioStreams entries; it is cleared and `count` set to 0 before
// any check, so a failure leaves no old values. `count` may be null, while a null `list` gives
// false.
bool CFileInfo::GetAudioInfoFromDVD(const TFSSpec& vob, int32_t* count, FileAudioInfo* list)
{
    int32_t found = 0;
    if (list)
        std::fill_n(list, kMaxAudioStreams, FileAudioInfo{});
    if (count)
        *count = 0;
    const std::string name = vob.GetName().UTF8();
    if (list == nullptr || !vob.Exists() || !IsTitleSetVOBName(name))
        return false;
    // VTS_01_3.VOB leads to VTS_01_0.IFO in the same folder: the VOBs of a set share one
    // information file.
    const std::string ifoName = name.substr(0, kIFONamePrefix) + "0.IFO";
    TFSSpec ifo = vob;
    ifo.SetName(TCFString(ifoName));
    if (!ifo.Exists() || ifo.IsFolder())
        return false;
    std::vector<uint8_t> head(kIFOHeadBytes, 0);
    try {
        CBigFile file(ifo, false);
        file.Open(kFileReadPermission);
        const int64_t length = file.GetLength();
        const auto n = int32_t(std::min<int64_t>(length, kIFOHeadBytes));
        if (n > 0)
            file.Read(head.data(), n, 0);
        file.Close();
        // Cut to the bytes really read, so that the reader's bounds checks work on the file's true
        // size and not on zero filling.
        head.resize(size_t(n));
    } catch (const LException&) {
        return false;
    }
    found = sTitleSetAudio.load()->ReadAudioStreams(head, std::span(list, size_t(kMaxAudioStreams)));
    if (count)
        *count = found;
    return found > 0;
}

// Null brings the built-in reader back, and null is returned when that was the one in place. The
// result can therefore be passed in again to restore the earlier state.
IDVDTitleSetAudio* SetDVDTitleSetAudio(IDVDTitleSetAudio* reader)
{
    IDVDTitleSetAudio* previous = sTitleSetAudio.exchange(reader ? reader : &sBuiltInTitleSetAudio);
    return previous == &sBuiltInTitleSetAudio ? nullptr : previous;
}

namespace {

// The physical stream numbers that the title set's first program chain gives its audio streams, or
// none when the IFO holds no chain that can be read.
std::optional<std::array<int32_t, kMaxAudioStreams>> ChainStreamNumbers(std::span<const uint8_t> ifo)
{
    if (ifo.size() < kProgramChainTableOffset + 4)
        return std::nullopt;
    // The pointer counts sectors from the start of the IFO, so 2 means byte 4096. The product is
    // taken in 64 bits, where a 32-bit sector number cannot overflow it.
    const uint64_t table = uint64_t{BigEndian32(ifo, kProgramChainTableOffset)} * kSectorBytes;
    // Sixteen bytes cover the table's eight-byte header, which starts with the number of chains,
    // and its first entry, whose last four bytes hold the chain's offset.
    if (table == 0 || table + 16 > ifo.size() ||
        platform::BigEndianReader(ifo.subspan(size_t(table))).U16() == 0)
        return std::nullopt;
    // This offset is in bytes and counts from the table, not from the start of the IFO.
    const uint64_t chain = table + BigEndian32(ifo, size_t(table + 12));
    if (chain + kAudioControlOffset + 2 * kMaxAudioStreams > ifo.size())
        return std::nullopt;
    std::array<int32_t, kMaxAudioStreams> numbers{};
    for (size_t i = 0; i < numbers.size(); ++i) {
        const uint16_t control =
            platform::BigEndianReader(ifo.subspan(size_t(chain) + kAudioControlOffset + 2 * i)).U16();
        // The top bit says that the chain uses the stream and bits 8 to 10 give its number: 0x8100
        // gives 1, and 0x0000 gives -1 for no number.
        numbers[i] = (control & 0x8000) != 0 ? (control >> 8) & 7 : -1;
    }
    return numbers;
}

}  // namespace

int32_t ReadDVDTitleSetAudio(std::span<const uint8_t> ifo, std::span<FileAudioInfo> list)
{
    constexpr size_t kIDLength = sizeof(kVTSID) - 1;
    // The size check also covers the two-byte stream count read next, which ends just where the
    // attributes begin.
    if (ifo.size() < kAudioAttributesOffset || !std::equal(kVTSID, kVTSID + kIDLength, ifo.begin()))
        return 0;
    const int32_t listed = platform::BigEndianReader(ifo.subspan(kAudioCountOffset)).U16();
    // The count in the IFO is only a claim, so it is held to the stream limit and to the room in
    // `list`.
    const int32_t count = std::min<int32_t>({listed, kMaxAudioStreams, int32_t(list.size())});
    const std::optional<std::array<int32_t, kMaxAudioStreams>> numbers = ChainStreamNumbers(ifo);
    // Without a chain, each coding's streams are taken to be numbered from 0 in the order listed, as
    // authoring tools number them.
    std::array<int32_t, 256> nextOfBase{};
    int32_t listedStreams = 0;
    for (int32_t i = 0; i < count; ++i) {
        const size_t at = kAudioAttributesOffset + kAudioAttributeBytes * size_t(i);
        // A table that is cut short counts as listing nothing, even when earlier entries were
        // read.
        if (at + kAudioAttributeBytes > ifo.size())
            return 0;
        const std::span<const uint8_t> attributes = ifo.subspan(at, kAudioAttributeBytes);
        FileAudioInfo stream;
        // A reserved coding names no stream that could be played or copied: the others are still there.
        const std::optional<dvdaudio::CodingMode> mode = dvdaudio::FromIfo(attributes[0] >> 5u);
        if (!mode)
            continue;
        stream.mFormat = FileFormat(mode->coding);
        // Counted even when the chain gives the number, and kept per stream base. Without a chain,
        // AC-3, LPCM and AC-3 get 0, 0 and 1.
        const int32_t ordinal = nextOfBase[mode->streamBase]++;
        // The chain's numbers follow the attribute table, so they are indexed by `i` and not by
        // the count of streams kept, which falls behind once an entry is skipped.
        const int32_t physical = numbers && (*numbers)[size_t(i)] >= 0 ? (*numbers)[size_t(i)] : ordinal;
        stream.mStreamID = dvdaudio::StreamNumber(attributes[0] >> 5u, uint32_t(physical));
        // The field holds the channel count less one: 1 is stereo and 5 is six channels.
        stream.mChannels = int16_t((attributes[1] & 7) + 1);
        stream.mSampleRate = (attributes[1] & 0x30) != 0 ? 96000 : 48000;
        stream.mLayer = 2;
        stream.mBitsPerSample = 16;
        if (stream.mFormat == kMediaAC3 && stream.mChannels <= 6)
            stream.mChannelLayout = kDefaultAc3Modes[stream.mChannels - 1];
        if (stream.mFormat == kAudioLPCM) {
            // The top two bits: 0, 1 and 2 mean 16, 20 and 24 bits. The value 3 names no sample
            // size, so the stream is left out.
            const int quantisation = attributes[1] >> 6;
            if (quantisation == 3)
                continue;
            stream.mBitsPerSample = quantisation == 0 ? 16 : quantisation == 1 ? 20 : 24;
        }
        // The language counts only when the type bits say that one is given and its first byte is
        // not 0xFF. Its two letters are kept as one number, so "en" becomes 0x656E.
        if ((attributes[0] & 0x0C) == 0x04 && attributes[kLanguageOffset] != 0xFF)
            stream.mLanguage = platform::BigEndianReader(attributes.subspan(kLanguageOffset)).U16();
        // Kept streams are packed without gaps, so a position in `list` can be lower than the
        // stream's position in the IFO.
        list[size_t(listedStreams++)] = stream;
    }
    return listedStreams;
}
