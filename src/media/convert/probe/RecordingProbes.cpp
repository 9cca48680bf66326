/*
 * Recognises and describes television recordings in MPEG-2 transport streams, Video CD tracks and
 * TiVo files. A transport stream counts as a recording when the index beside it yields a length:
 * ReadRecordingIndex takes that length and a place to probe from, PicturesEnd extends the length
 * to the last pictures in the file, and ProbeRecordingStreams then looks for the streams from that
 * place. GetInfoFromTSFile and GetInfoFromVCDFile leave their results in the CFileInfo members,
 * mMediaInfo above all. IsTSFile and IsTivoFile test cheap signs first and turn exceptions into
 * false.
 */
#include "core/Log.h"
#include "media/convert/probe/CFileBitIO.h"
#include "media/convert/probe/CFileInfo.h"
#include "media/convert/probe/MPEGParsers.h"
#include "media/convert/probe/ProbeSteps.h"
#include "media/convert/probe/RecordingProbe.h"
#include "media/convert/probe/UQTUtilsNames.h"

#include "core/LException.h"
#include "core/types/CBigFile.h"
#include "core/types/UFSSpec.h"
#include "media/streams/recordings/ESXDemux.h"
#include "media/streams/recordings/ESXFileInfo.h"
#include "media/streams/recordings/MPEGStreamInfo.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>

namespace {

constexpr const char* kIndexExtension = ".kavrii";
// The index, the property list and the picture the recorder writes beside each recording.
constexpr std::string_view kSideFileExtensions[] = {kIndexExtension, ".kavrir", ".kavrip"};
// Must cover kTSProbePackets packets: 16 of 188 bytes take 3008.
constexpr int64_t kTSProbeBytes = 4096;
constexpr int kTSProbePackets = 16;
constexpr int kTSPacketBytes = 188;
constexpr uint8_t kTSSync = 0x47;
// The end of a recording searched for its last pictures: more than a GOP of any broadcast.
constexpr int64_t kTailBytes = 4 << 20;
constexpr int64_t kTivoHeaderBytes = 16;
constexpr int64_t kTivoMinimumLength = 4096;
constexpr uint32_t kTivoMagic = platform::FourCharCode("TiVo");
constexpr uint16_t kTivoHeaderVersion = 4;
constexpr int32_t kRecorderMPEGAudio = 1;
constexpr int32_t kRecorderAC3 = 6;
// Indexed by the channel count minus one, for 1 to 6 channels.
constexpr uint32_t kAc3LayoutsByChannels[6] = {0x01000000, 0x02000000, 0x03000000,
                                               0x03010000, 0x03020000, 0x03020100};

// Compares bytes, so letter case counts.
bool EndsWith(const std::string& text, std::string_view end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Returns fewer than `count` bytes for a shorter file and none for an empty one, where no read is
// made. Callers must check the size before they index.
std::vector<uint8_t> ReadHead(const TFSSpec& file, int64_t count)
{
    CBigFile bigFile(file, false);
    bigFile.Open(kFileReadPermission);
    const int64_t length = bigFile.GetLength();
    std::vector<uint8_t> head(size_t(std::clamp<int64_t>(length, 0, count)));
    if (!head.empty())
        bigFile.Read(head.data(), int32_t(head.size()), 0);
    bigFile.Close();
    return head;
}

FileAudioInfo RecordingAudio(const RecordingAudioStream& stream, int64_t duration)
{
    FileAudioInfo audio;
    // GetInfoFromTSFile compares mFormat with kMediaMPEG1Audio when it looks for the preferred
    // stream, so the parsers' general MPEG code is replaced here.
    audio.mFormat = stream.format == kAudioMPEG ? kMediaMPEG1Audio : stream.format;
    // As every other reader gives it: three letters. The stream tables give two where there are two.
    audio.mLanguage = UQTUtilsNames::GetThreeLetterISO639Code(stream.language);
    audio.mStreamID = stream.pid;
    audio.mDuration = duration;
    audio.mChannels = stream.channels;
    audio.mSampleRate = stream.sampleRate;
    audio.mBitRate = stream.bitRate;
    audio.mBitsPerSample = 16;
    // A count outside the table goes into the top byte by itself: 8 channels give 0x08000000.
    if (audio.mFormat == kMediaAC3)
        audio.mChannelLayout = stream.channels >= 1 && stream.channels <= 6
                                   ? kAc3LayoutsByChannels[stream.channels - 1]
                                   : uint32_t(stream.channels) << 24;
    if (audio.mFormat == kMediaMPEG1Audio)
        audio.mLayer = stream.samplesPerFrame == 384 ? 1 : 2;
    return audio;
}

// The PES time stamp of the packet at `at`, or -1; its PID in `pid`, and the PES packet's stream id in
// `streamId` where one starts in it (else 0).
int64_t PacketPTS(const uint8_t* packet, int32_t& pid, int32_t& streamId)
{
    // The PID is 13 bits, the low five of byte 1 and all of byte 2: 0x41 0x00 gives 0x100. It is
    // set even when the function returns -1.
    pid = (packet[1] & 0x1F) << 8 | packet[2];
    streamId = 0;
    // Wants the sync byte, the flag that a PES packet starts in this packet, and the flag that
    // there is a payload.
    if (packet[0] != kTSSync || !(packet[1] & 0x40) || !(packet[3] & 0x10))
        return -1;
    // The payload follows the 4 header bytes, or the adaptation field if there is one. Its length
    // byte does not count itself, hence the 1: a length of 7 puts the payload at 12.
    int32_t start = 4;
    if (packet[3] & 0x20)
        start += 1 + packet[4];
    constexpr int32_t kStreamIdOffset = 3;  // after the PES start code prefix
    // The adaptation length comes from the file and can be up to 255, which would point beyond the
    // 188 bytes.
    if (start + kStreamIdOffset >= kTSPacketBytes)
        return -1;
    // Set before the time stamp is read, so a packet without a stamp still names its stream. A
    // stamp of 0 counts as none.
    streamId = packet[start + kStreamIdOffset];
    Int64 pts = 0;
    Int64 dts = 0;
    if (ESXDemux::GetPESHeaderLength(packet + start, kTSPacketBytes - start, pts, dts) < 0 || pts <= 0)
        return -1;
    return int64_t(pts);
}

// The time from the picture whose packet starts at `first` to the end of the last picture of its stream
// that the end of the file holds, or 0. The stream is known by its PES stream id rather than its PID: a
// new program map may have moved it to another PID on the way, as a broadcaster's multiplexer does when
// a programme changes.
int64_t PicturesEnd(const TFSSpec& file, int64_t first)
{
    CBigFile bigFile(file, false);
    bigFile.Open(kFileReadPermission);
    const int64_t length = bigFile.GetLength();
    uint8_t packet[kTSPacketBytes] = {};
    // The first picture's packet must lie wholly in the file, as the read below takes all of it.
    if (first < 0 || first + kTSPacketBytes > length) {
        bigFile.Close();
        return 0;
    }
    bigFile.Read(packet, kTSPacketBytes, first);
    int32_t pid = 0;
    int32_t streamId = 0;
    const int64_t start = PacketPTS(packet, pid, streamId);
    // On a packet of the same stream of packets as the first.
    const int64_t tailStart =
        first + std::max<int64_t>(0, length - kTailBytes - first) / kTSPacketBytes * kTSPacketBytes;
    // The division rounds the start down to a whole packet counted from `first`. With `first` 0
    // and 10,000,000 bytes, the tail starts at 5,805,628 (30,881 packets) and holds 4,194,372
    // bytes. It exceeds kTailBytes by less than one packet, so the size fits the 32-bit read
    // count. A short recording is read from `first` on.
    std::vector<uint8_t> tail(size_t(length - tailStart));
    bigFile.Read(tail.data(), int32_t(tail.size()), tailStart);
    bigFile.Close();
    if (start < 0)
        return 0;
    std::vector<int64_t> times;
    for (size_t at = 0; at + kTSPacketBytes <= tail.size(); at += kTSPacketBytes) {
        int32_t packetPID = 0;
        int32_t packetStream = 0;
        const int64_t pts = PacketPTS(tail.data() + at, packetPID, packetStream);
        // Leaving out stamps before the first picture's keeps the result from being negative.
        if (packetStream == streamId && pts >= start)
            times.push_back(pts);
    }
    // One picture gives no distance from which to tell how long the last one is shown.
    if (times.size() < 2)
        return 0;
    // Pictures are stored in decoding order, so with B pictures the stamps do not rise steadily in
    // the file.
    std::sort(times.begin(), times.end());
    // Starts with the whole span and shrinks to the smallest gap between differing stamps, which
    // is taken as one picture's duration. Equal stamps are passed over, as they would make it 0.
    int64_t frame = times.back() - times.front();
    for (size_t i = 1; i < times.size(); ++i)
        if (times[i] > times[i - 1])
            frame = std::min(frame, times[i] - times[i - 1]);
    // The last stamp says when the last picture begins, so its duration is added. With a start of
    // 90000, a last stamp of 176400 and a gap of 3600, the result is 90000 ticks, one second.
    return times.back() + frame - start;
}

}  // namespace

int32_t ProbeRecordingStreams(const TFSSpec& file, int64_t probeStart, RecordingStreams& streams)
{
    // Clears what an earlier call left, above all the audio list, which is appended to below.
    streams = {};
    ESXInfo info;
    ESXFileInfo(file).GatherInfo(info, probeStart);
    const ESXVideoInfo& video = info.video;
    streams.videoCodec = video.codec;
    streams.videoPID = video.codec != 0 ? video.pid : 0;
    streams.width = video.width;
    streams.height = video.height;
    streams.bitRate = video.bitRate;
    streams.pelAspectRatio = video.pixelAspectRatio;
    streams.frameRate = video.frameRate;
    streams.hasSequenceExtension = video.hasSequenceExtension;
    streams.progressiveSequence = video.progressiveSequence;
    streams.chromaFormat = video.chromaFormat;
    streams.pictureInfoValid = video.hasPictureCodingExtension;
    streams.pictureStructure = video.pictureStructure;
    streams.topFieldFirst = video.topFieldFirst;
    streams.repeatFirstField = video.repeatFirstField;
    streams.progressiveFrame = video.progressiveFrame;
    for (int32_t i = 0; i < info.audioCount; ++i) {
        const ESXAudioInfo& found = info.audio[size_t(i)];
        // The values are matched to RecordingAudioStream by position, so a change in the order of
        // its fields must be repeated here.
        streams.audio.push_back({found.codec, uint32_t(found.language), found.pid, found.channels,
                                 found.sampleRate, found.bitRate, found.samplesPerFrame});
    }
    streams.vbiPID = info.vbiPID;
    return kNoErr;
}

bool IsRecordingSideFile(const TFSSpec& file)
{
    const std::string name = file.GetName().UTF8();
    return std::any_of(std::begin(kSideFileExtensions), std::end(kSideFileExtensions),
                       [&](std::string_view extension) { return EndsWith(name, extension); });
}

// "show.ts" gives "show.kavrii"; a name without an extension gets it appended. The file need not
// exist.
TFSSpec RecordingIndexFile(const TFSSpec& file)
{
    const std::filesystem::path path = file.GetPOSIXPath();
    return TFSSpec::FromPOSIXPath(std::filesystem::path(path).replace_extension(kIndexExtension).string());
}

int32_t ReadRecordingIndex(const TFSSpec& file, int64_t& duration, int64_t& probeStart)
{
    // Set before anything can fail, so that an index with too few records leaves "no length" and
    // "no position".
    duration = 0;
    probeStart = -1;
    MPEGStreamInfo index;
    index.SetFSSpec(RecordingIndexFile(file));
    index.ReadAll();
    const auto& records = index.Records();
    // A length needs a first and a last record. With fewer, the duration stays 0 and
    // GetInfoFromTSFile does not accept the file.
    if (records.size() <= 1)
        return kNoErr;
    // The index ends before the last key picture's GOP: the pictures on the video's PID say where the
    // recording really ends.
    duration = std::max<int64_t>(
        {records.back().time - records.front().time, PicturesEnd(file, records.front().position), 0});
    // A position the recording does not hold is no place to start from.
    const int64_t position = records[records.size() / 3].position;
    if (position >= 0 && position < UFSSpec::GetLength(file, false))
        probeStart = position;
    return kNoErr;
}
bool GetRecorderDefaultAudio(int32_t&, uint32_t&)
{
    return false;
}

bool CFileInfo::GetInfoFromTSFile()
{
    if (!mFSSpec.Exists() || mFSSpec.IsFolder())
        return false;
    {
        // The reader has its own block, so it is destroyed before the index and stream parsers
        // open the same file.
        CFileBitIO in(mFSSpec);
        if (GetMPEGFormat(in) != kMediaMPEG2Transport)
            return false;
    }
    mMediaInfo = {};
    int64_t duration = 0;
    int64_t probeStart = -1;
    try {
        if (ReadRecordingIndex(mFSSpec, duration, probeStart) != kNoErr)
            duration = 0;
    } catch (const LException&) {
        // An index that cannot be read counts as none. Both values are reset because the exception
        // may come after one was set.
        duration = 0;
        probeStart = -1;
    }
    // Only the recorder's index makes a transport stream one of its recordings: any other (a capture
    // of a broadcast, a camera's or another program's file) is a movie for the media library to read.
    if (duration <= 0) {
        mMediaInfo = {};
        return false;
    }
    mMediaInfo.mDuration = duration;
    mMediaInfo.mFileSize = UFSSpec::GetLength(mFSSpec, false);
    RecordingStreams streams;
    // The index has already shown that this is a recording, so the answer is still true, with just
    // the duration and file size filled in.
    if (ProbeRecordingStreams(mFSSpec, probeStart, streams) != kNoErr ||
        (streams.videoCodec == 0 && streams.audio.empty()))
        return true;

    FileVideoInfo& video = mMediaInfo.mVideo;
    uint32_t codec = streams.videoCodec;
    // The parsers give one code for both MPEG versions. A sequence extension exists in MPEG-2
    // alone and tells them apart.
    if (codec == kCodecMPEGVideo)
        codec = streams.hasSequenceExtension ? kMediaMPEG2Video : kMediaMPEG1Video;
    mMediaInfo.mMediaFormat = kMediaMPEG2Transport;
    mMediaInfo.mHasVideo = codec != 0;
    mMediaInfo.mIsMPEG = 1;
    video.mCodec = codec;
    video.mPID = streams.videoPID;
    video.mWidth = streams.width;
    video.mHeight = streams.height;
    video.mBitRate = streams.bitRate;
    video.mPelAspectRatio = streams.pelAspectRatio;
    video.mHasSequenceExtension = streams.hasSequenceExtension;
    video.mProgressiveSequence = streams.progressiveSequence;
    video.mChromaFormat = streams.chromaFormat;
    video.mPictureInfoValid = streams.pictureInfoValid;
    video.mPictureStructure = streams.pictureStructure;
    video.mTopFieldFirst = streams.topFieldFirst;
    video.mRepeatFirstField = streams.repeatFirstField;
    video.mProgressiveFrame = streams.progressiveFrame;
    // Dividing means that the pel ratio is height over width: 720 x 576 with 0.703125 gives 1.25 /
    // 0.703125, about 1.78 or 16:9. An unknown height or ratio gives 0 instead of a division by
    // zero.
    video.mDisplayAspect = streams.height > 0 && streams.pelAspectRatio > 0
                               ? (double(streams.width) / streams.height) / streams.pelAspectRatio
                               : 0;
    video.mDuration = mMediaInfo.mDuration;
    // 16.16 fixed point: 25 frames/s becomes 1638400, and the frame duration below 3600 ticks of
    // 90 kHz.
    video.mFrameRate = int32_t(std::lround(streams.frameRate * kFixedOne));
    video.mFrameDuration =
        streams.frameRate > 0 ? int32_t(std::lround(kTicksPerSecond / streams.frameRate)) : 0;
    // Progressive needs both flags; if either is missing, the video is treated as interlaced.
    video.mInterlaced = !(video.mProgressiveSequence && video.mProgressiveFrame);

    mAudioCount = 0;
    for (const auto& stream : streams.audio) {
        // mAudioInfos has a fixed size, so streams beyond it are dropped.
        if (mAudioCount >= kMaxAudioStreams)
            break;
        mAudioInfos[size_t(mAudioCount++)] = RecordingAudio(stream, mMediaInfo.mDuration);
    }
    // The first stream stands unless a preference or a missing format moves the choice.
    int32_t chosen = 0;
    int32_t preferredCodec = 0;
    uint32_t preferredLanguage = 0;
    if (GetRecorderDefaultAudio(preferredCodec, preferredLanguage)) {
        const uint32_t wanted = preferredCodec == kRecorderAC3         ? kMediaAC3
                                : preferredCodec == kRecorderMPEGAudio ? kMediaMPEG1Audio
                                                                       : 0;
        // Format and language must both match. The language is compared in the three-letter form
        // that RecordingAudio stored.
        for (int32_t i = 0; i < mAudioCount; ++i)
            if (mAudioInfos[size_t(i)].mFormat == wanted &&
                mAudioInfos[size_t(i)].mLanguage == preferredLanguage) {
                chosen = i;
                break;
            }
    }
    // A stream whose codec was not recognised gives way to the first one that has a format.
    if (chosen < mAudioCount && mAudioInfos[size_t(chosen)].mFormat == 0)
        for (int32_t i = 0; i < mAudioCount; ++i)
            if (mAudioInfos[size_t(i)].mFormat != 0) {
                chosen = i;
                break;
            }
    // Without audio streams 0 is not below the count, so mHasAudio stays 0 and no entry is read.
    if (chosen < mAudioCount && mAudioInfos[size_t(chosen)].mFormat != 0) {
        mMediaInfo.mHasAudio = 1;
        mMediaInfo.mAudio = mAudioInfos[size_t(chosen)];
        mCurrentAudio = chosen;
    }
    mVideoDescription = codec != 0 ? UQTUtilsNames::GetVideoCodecName(codec) : TCFString();
    mAudioDescription = StandardAudioText(mMediaInfo.mAudio);
    mMediaInfo.mVBIPID = streams.vbiPID;
    return true;
}

bool CFileInfo::IsTSFile(const TFSSpec& file, FileMediaInfo* info)
{
    // Cleared first, so the caller finds defaults when the answer is false.
    if (info)
        *info = {};
    try {
        if (!file.Exists() || file.IsFolder() || UFSSpec::GetLength(file, false) < kTSProbeBytes)
            return false;
        const std::vector<uint8_t> head = ReadHead(file, kTSProbeBytes);
        // The sync byte must recur every 188 bytes; the last one looked at is at 2820. The size is
        // checked again because the read may have given less than the length promised.
        for (int i = 0; i < kTSProbePackets; ++i)
            if (head.size() < kTSProbeBytes || head[size_t(i * kTSPacketBytes)] != kTSSync)
                return false;
        // The full description costs far more than the sync test, so it is made just for files
        // that passed that.
        const CFileInfo described(file);
        if (described.GetMediaFormat() != kMediaMPEG2Transport)
            return false;
        if (info)
            described.GetMediaInfo(*info);
        return true;
    } catch (...) {
        LogCaughtUnlessNotOfTheKind();
        return false;
    }
}

bool CFileInfo::GetInfoFromVCDFile()
{
    if (!mFSSpec.Exists() || mFSSpec.IsFolder() || !CMediaReader::IsVCDFile(mFSSpec))
        return false;
    CFileBitIO in(mFSSpec);
    const uint32_t format = GetMPEGFormat(in);
    if (format != kMediaMPEG1System && format != kMediaMPEG2Program)
        return false;
    mMediaInfo = {};
    mMediaInfo.mFileSize = UFSSpec::GetLength(mFSSpec, false);
    mMediaInfo.mMediaFormat = format;
    mMediaInfo.mIsMPEG = 1;
    // The video code rather than the stream code, so that the track is treated like any program stream.
    ReadVideoHeaders(in, mMediaInfo, format == kMediaMPEG1System ? kMediaMPEG1Video : kMediaMPEG2Video);
    mMediaInfo.mPackSize = GetSectorSize(in, mMediaInfo.mConstantPackSize);
    mMediaInfo.mMuxRate = GetMuxRateAndFixedFlag(in, mMediaInfo.mFixedRate);
    TimeInfo time;
    // Times that run backwards give a duration of 0.
    if (GetMuxedVideoTimeInfo(in, mMediaInfo.mVideo.mFrameRate, time))
        mMediaInfo.mVideo.mDuration = std::max<int64_t>(time.mEnd - time.mStart, 0);
    MPEGAudioHdr header;
    if (GetMPEGAudioHeaderFromMuxedStream(in, header, nullptr, 0xC0)) {
        mMediaInfo.mHasAudio = 1;
        DescribeMPEGAudioFrame(header.Value(), mMediaInfo.mAudio);
    } else {
        mMediaInfo.mAudio.mFormat = 0;
    }
    // The video's length serves for the audio and the whole track. It is set after
    // DescribeMPEGAudioFrame, which fills the same audio description but is given no duration.
    mMediaInfo.mAudio.mDuration = mMediaInfo.mDuration = mMediaInfo.mVideo.mDuration;
    BuildStandardTexts();
    return true;
}

bool CFileInfo::IsTivoFile(const TFSSpec& file)
{
    try {
        if (!file.Exists() || file.IsFolder() || !EndsWith(file.GetName().UTF8(), ".TiVo"))
            return false;
        const int64_t length = UFSSpec::GetLength(file, false);
        if (length <= kTivoMinimumLength)
            return false;
        const std::vector<uint8_t> head = ReadHead(file, kTivoHeaderBytes);
        if (int64_t(head.size()) < kTivoHeaderBytes)
            return false;
        // Reads big-endian numbers. The highest offset used is 10, so bytes up to 13 are needed
        // and the 16 read suffice.
        auto u32 = [&](size_t at) {
            return uint32_t(head[at]) << 24 | uint32_t(head[at + 1]) << 16 | uint32_t(head[at + 2]) << 8 |
                   head[at + 3];
        };
        const uint16_t version = uint16_t(head[4] << 8 | head[5]);
        const int64_t mpegOffset = u32(10);
        // The stream's offset must lie behind the first 4096 bytes and inside the file, so a
        // cut-off file that ends before its stream is refused.
        return u32(0) == kTivoMagic && version == kTivoHeaderVersion && mpegOffset >= kTivoMinimumLength &&
               mpegOffset < length;
    } catch (...) {
        LogCaughtUnlessNotOfTheKind();
        return false;
    }
}
