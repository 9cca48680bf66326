/*
 * Probes sound files, still pictures and movies, and fills mMediaInfo and the description texts of
 * CFileInfo from what the format readers report. Most sound probes run the reader's validity test
 * and hand its figures to SetSoundFileInfo; the AC-3 probe fills the fields itself.
 * GetInfoFromMovie takes a movie description that is already read and turns its tracks into one
 * video entry, a list of sound streams and the subtitle languages. An animated picture is tried as
 * a movie before it is treated as a still. A probe that finds nothing it can use answers false.
 */
#include "media/convert/probe/CFileInfo.h"
#include "media/convert/probe/UQTUtilsNames.h"

#include "audio/files/CAC3File.h"
#include "audio/files/CAIFFFile.h"
#include "audio/files/CFlacSoundFile.h"
#include "audio/files/CMPEGAudioFile.h"
#include "audio/files/COggVorbisSoundFile.h"
#include "audio/files/CSD2File.h"
#include "audio/files/CWaveSoundFile.h"
#include "core/types/UFSSpec.h"
#include "platform/media/MovieProbe.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <iterator>
#include <vector>

namespace {

// The codes DivX-family MPEG-4 video goes by in AVI files, in any case.
bool IsDivXFamilyTag(uint32_t tag)
{
    // Folds the code one byte at a time from the top, so that 'DX50' and 'XviD' both match their
    // lower-case forms.
    uint32_t lower = 0;
    for (int shift = 24; shift >= 0; shift -= 8)
        lower = lower << 8 | uint32_t(std::tolower(int(tag >> shift & 0xFF)));
    return lower == uint32_t(platform::FourCharCode("divx")) ||
           lower == uint32_t(platform::FourCharCode("dx50")) ||
           lower == uint32_t(platform::FourCharCode("xvid"));
}

// Each AC-3 frame holds 1536 samples: 1536 x 90000.
constexpr int64_t kTicksPerAC3FrameNumerator = 138240000;
// A tenth of a second at 90 kHz, the play time given to a still picture.
constexpr int64_t kPictureDuration = 9000;
constexpr double kAspectSnap = 0.02;
constexpr double kWide = 16.0 / 9.0;
constexpr double kStandard = 4.0 / 3.0;

constexpr uint32_t Code(const char (&text)[5])
{
    return uint32_t(platform::FourCharCode(text));
}

// One codec whose scan and shape come from the table instead of the track. A width of 0 leaves the
// track's height alone as well.
struct HDCodec {
    uint32_t codec;
    uint8_t interlaced;
    int32_t width;  // 0: unchanged
    int32_t height;
    bool standardAspect;  // 4:3 rather than 16:9
};

// Formats whose stored size is not the picture's shape.
constexpr HDCodec kHDCodecs[] = {
    {Code("dvh5"), 1, 1440, 1080, false}, {Code("dvh6"), 1, 1280, 1080, false},
    {Code("dvhp"), 0, 960, 720, false},   {Code("dvhq"), 0, 960, 720, false},
    {Code("hdv1"), 0, 1280, 720, false},  {Code("hdv4"), 0, 1280, 720, false},
    {Code("hdv5"), 0, 1280, 720, false},  {Code("hdv2"), 1, 1440, 1080, false},
    {Code("hdv3"), 1, 1440, 1080, false}, {Code("hdv6"), 0, 1440, 1080, false},
    {Code("hdv7"), 0, 1440, 1080, false}, {Code("mx3n"), 1, 0, 0, true},
    {Code("mx4n"), 1, 0, 0, true},        {Code("mx5n"), 1, 0, 0, true},
    {Code("mx3p"), 1, 0, 0, true},        {Code("mx4p"), 1, 0, 0, true},
    {Code("mx5p"), 1, 0, 0, true},
};

bool IsDVFormat(uint32_t codec)
{
    constexpr uint32_t kDV[] = {Code("dvc "), Code("dvcp"), Code("dvpp"), Code("dv5n"), Code("dv5p")};
    return std::find(std::begin(kDV), std::end(kDV), codec) != std::end(kDV);
}

// Needs the final mWidth and mHeight. The pixel ratio is the stored shape over the shown one, so
// it is below 1 for pixels wider than high: 1440 x 1080 shown at 16:9 gives 1.333 / 1.778 = 0.75.
// A height of 0 gives 1.
void SetAspect(FileVideoInfo& video, double displayAspect)
{
    video.mDisplayAspect = displayAspect;
    video.mPelAspectRatio = video.mHeight > 0 ? (double(video.mWidth) / video.mHeight) / displayAspect : 1.0;
}

int32_t FixedRate(const platform::media::MovieVideoTrack& track)
{
    if (track.frameRateNumerator <= 0 || track.frameRateDenominator <= 0)
        return 0;
    return int32_t(std::llround(double(track.frameRateNumerator) * kFixedOne / track.frameRateDenominator));
}

// Three letters in the low 24 bits, the first one highest: "eng" gives 0x656E67. "und", or a code
// that is not three characters long, gives 0.
uint32_t PackedLanguage(const std::string& code)
{
    if (code.size() != 3 || code == "und")
        return 0;
    return uint32_t(uint8_t(code[0])) << 16 | uint32_t(uint8_t(code[1])) << 8 | uint8_t(code[2]);
}

}  // namespace

// The common last step of the sound probes. It starts from an empty mMediaInfo, so nothing of an
// earlier probe stays in it, and sets the file size and duration first because the audio fields
// are worked out from them.
void CFileInfo::SetSoundFileInfo(uint32_t mediaFormat, uint32_t audioFormat, int16_t channels, int32_t bits,
                                 int32_t sampleRate, int64_t frames, const TCFString& codecText)
{
    mMediaInfo = {};
    mMediaInfo.mMediaFormat = mediaFormat;
    mMediaInfo.mFileSize = UFSSpec::GetLength(mFSSpec, false);
    // An empty or rateless file has no length and no rate rather than a division by zero.
    mMediaInfo.mDuration = sampleRate > 0 && frames > 0 ? frames * kTicksPerSecond / sampleRate : 0;
    FileAudioInfo& audio = mMediaInfo.mAudio;
    audio.mFormat = audioFormat;
    audio.mDuration = mMediaInfo.mDuration;
    audio.mChannels = channels;
    audio.mSampleRate = sampleRate;
    audio.mBitsPerSample = bits;
    // An average over the whole file, headers included: 1764044 bytes holding 441000 frames at
    // 44100 Hz give 1411235 bits per second. The product is formed in 64 bits and capped before it
    // is narrowed.
    audio.mBitRate =
        frames > 0 ? int32_t(std::min<int64_t>(mMediaInfo.mFileSize * 8 * sampleRate / frames, INT32_MAX))
                   : 0;
    mMediaInfo.mHasAudio = 1;
    mMediaInfo.mFixedRate = 1;
    mAudioDescription = codecText + TCFString(", ") + UQTUtilsNames::GetNumChannelsDescription(channels) +
                        TCFString(", ") + TCFString(8123, 4).PlugParams(TCFString::Int(sampleRate));
}

// The reader's test both checks the file and fills `info`. The compression code serves only to
// name the codec in the description; the audio format is kAudioLPCM whatever that code is. The
// AIFF and SD2 probes work the same way.
bool CFileInfo::GetInfoFromWaveFile()
{
    tSoundInfo info;
    int64_t dataSize = 0;
    uint32_t compression = 0;
    if (!CWaveSoundFile::IsValidWaveFile(mFSSpec, info, dataSize, compression))
        return false;
    SetSoundFileInfo(kMediaWAVE, kAudioLPCM, info.channels, info.bitsPerChannel, info.sampleRate,
                     info.frameCount, UQTUtilsNames::GetAudioCodecName(compression));
    return true;
}

bool CFileInfo::GetInfoFromAIFFFile()
{
    tSoundInfo info;
    int64_t dataSize = 0;
    uint32_t compression = 0;
    if (!CAIFFFile::IsValidAIFFFile(mFSSpec, info, dataSize, compression))
        return false;
    SetSoundFileInfo(kMediaAIFF, kAudioLPCM, info.channels, info.bitsPerChannel, info.sampleRate,
                     info.frameCount, UQTUtilsNames::GetAudioCodecName(compression));
    return true;
}

bool CFileInfo::GetInfoFromSD2File()
{
    tSoundInfo info;
    int64_t dataSize = 0;
    uint32_t compression = 0;
    if (!CSD2File::IsValidSD2File(mFSSpec, info, dataSize, compression))
        return false;
    SetSoundFileInfo(kMediaSD2, kAudioLPCM, info.channels, info.bitsPerChannel, info.sampleRate,
                     info.frameCount, UQTUtilsNames::GetAudioCodecName(compression));
    return true;
}

// This reader reports no compression code, so the codec's name is fixed text, and one constant
// serves as the format of both the file and its stream. The FLAC probe does likewise.
bool CFileInfo::GetInfoFromOggVorbisFile()
{
    tSoundInfo info;
    int64_t dataSize = 0;
    if (!COggVorbisSoundFile::IsValidOggVorbisFile(mFSSpec, info, dataSize))
        return false;
    SetSoundFileInfo(kMediaOggVorbis, kMediaOggVorbis, info.channels, info.bitsPerChannel, info.sampleRate,
                     info.frameCount, TCFString("Ogg Vorbis"));
    return true;
}

bool CFileInfo::GetInfoFromFlacFile()
{
    tSoundInfo info;
    int64_t dataSize = 0;
    if (!CFlacSoundFile::IsValidFlacFile(mFSSpec, info, dataSize))
        return false;
    SetSoundFileInfo(kMediaFLAC, kMediaFLAC, info.channels, info.bitsPerChannel, info.sampleRate,
                     info.frameCount, TCFString("FLAC"));
    return true;
}

// Does not go through SetSoundFileInfo: the length follows from a count of AC-3 frames, not of
// samples, and the bit rate and channel layout come from AC3Info instead of being worked out.
bool CFileInfo::GetInfoFromAC3File()
{
    AC3Info info;
    if (!CAC3File::IsValidAC3File(mFSSpec, &info))
        return false;
    mMediaInfo = {};
    // Like every other sound file, a raw AC-3 file has its size.
    mMediaInfo.mFileSize = UFSSpec::GetLength(mFSSpec, false);
    mMediaInfo.mMediaFormat = kMediaAC3;
    // Multiplied before dividing, so that the fraction of each frame is not lost: 1000 frames at
    // 44100 Hz give 3134693 ticks, where 1000 times a rounded-down 3134 would fall 693 short. A
    // negative frame count is taken as 0.
    mMediaInfo.mDuration = info.sampleRate > 0 ? int64_t(std::max(info.frameCount, 0)) *
                                                     kTicksPerAC3FrameNumerator / info.sampleRate
                                               : 0;
    FileAudioInfo& audio = mMediaInfo.mAudio;
    audio.mFormat = kMediaAC3;
    audio.mDuration = mMediaInfo.mDuration;
    audio.mSampleRate = int32_t(info.sampleRate);
    audio.mBitRate = info.bitRate;
    audio.mChannels = info.channels;
    audio.mChannelLayout = info.channelLayout;
    audio.mBitsPerSample = 16;
    mMediaInfo.mHasAudio = 1;
    mMediaInfo.mFixedRate = 1;
    mAudioDescription = AC3Description(audio.mChannelLayout) + TCFString(", ") +
                        TCFString(8123, 4).PlugParams(TCFString::Int(audio.mSampleRate));
    return true;
}

// Answers only whether the file is valid; the figures read into `info` are dropped and mMediaInfo
// is not filled.
bool CFileInfo::MP3FileIsValid() const
{
    tSoundInfo info;
    return CMPEGAudioFile::IsValidMP3File(mFSSpec, &info);
}

bool CFileInfo::GetInfoFromGraphicsFile()
{
    platform::media::PictureDescription picture;
    if (platform::media::ProbePicture(mFSSpec.GetPOSIXPath(), picture) != kNoErr)
        return false;
    // An animation is a movie of its frames, each shown for its own time, where the movie reader can
    // give them; else its first picture stands for it.
    if (picture.animated && ProbeAsMovie(false) && mMediaInfo.mHasVideo)
        return true;
    // The movie attempt above may have left values in mMediaInfo even though its result is not
    // used, so the still picture starts from an empty one.
    mMediaInfo = {};
    mMediaInfo.mFileSize = UFSSpec::GetLength(mFSSpec, false);
    mMediaInfo.mDuration = kPictureDuration;
    mMediaInfo.mHasPicture = 1;
    mMediaInfo.mMediaFormat = kMediaMovie;
    FileVideoInfo& video = mMediaInfo.mVideo;
    video.mCodec = picture.codecTag;
    video.mWidth = picture.width;
    video.mHeight = picture.height;
    video.mDuration = kPictureDuration;
    video.mFrameRate = kFixedOne;
    video.mFrameDuration = 1;
    video.mPelAspectRatio = 1.0;
    video.mDisplayAspect = picture.height > 0 ? double(picture.width) / picture.height : 0;
    {
        const std::lock_guard lock(mPreviewLock);
        mPreviewTime = 0;
    }
    if (IsProcessingDefaultAudioImage())
        MakePreview(0, mPreview);
    const FileInfoDescription entry{kTrackPicture, 0, picture.codecTag, TCFString(), 0, 0, 0};
    CreateVideoDescription(std::span(&entry, 1));
    return true;
}

bool CFileInfo::GetInfoFromMovie(const platform::media::MovieDescription& movie)
{
    // Emptied before the test, so a movie with neither video nor sound answers false and leaves no
    // values of an earlier probe behind.
    mMediaInfo = {};
    if (movie.video.empty() && movie.sound.empty())
        return false;
    mMediaInfo.mDuration = int64_t(std::llround(movie.durationSeconds * kTicksPerSecond));
    mMediaInfo.mFileSize = UFSSpec::GetLength(mFSSpec, false);
    mMediaInfo.mMediaFormat = kMediaMovie;
    FileVideoInfo& video = mMediaInfo.mVideo;
    std::vector<FileInfoDescription> tracks;
    bool rotated = false;
    // The pictures of a multiplex's other programs are never shown with the first's: their size and shape
    // are not the movie's.
    std::vector<platform::media::MovieVideoTrack> shown;
    std::copy_if(movie.video.begin(), movie.video.end(), std::back_inserter(shown),
                 [](const platform::media::MovieVideoTrack& track) { return track.inFirstProgram; });
    for (const auto& track : shown) {
        // A sound file's cover is its picture, not the video of a movie.
        if (track.stillPicture && !movie.sound.empty())
            continue;
        tracks.push_back({kTrackVisual, kMediaTypeVideo, track.codecTag, TCFString(), 0, 0, 0});
        video.mCodec = track.codecTag;
        // MPEG-4 video of the DivX family keeps the name its file gives it, which tells DivX files apart.
        if (IsDivXFamilyTag(track.fileTag))
            video.mCodec = track.fileTag;
        video.mWidth = track.width;
        video.mHeight = track.height;
        video.mDuration = mMediaInfo.mDuration;
        const int32_t rate = FixedRate(track);
        // A missing rate, or one below one frame per second, is replaced by 30.
        video.mFrameRate = rate < kFixedOne ? 30 * kFixedOne : rate;
        video.mFrameDuration = FrameDurationForRate(video.mFrameRate);
        video.mVBVBufferSize = 0;
        video.mBitRate = int32_t(std::min<int64_t>(track.bitRate, INT32_MAX));
        video.mPictureStructure = 3;
        video.mProgressiveSequence = 1;
        video.mChromaFormat = 1;
        video.mInterlaced = track.fieldOrder == platform::media::FieldOrder::kTopFirst ||
                            track.fieldOrder == platform::media::FieldOrder::kBottomFirst;
        video.mProgressiveFrame = video.mInterlaced ? 0 : 1;
        // An unknown field order counts as top field first; mPictureInfoValid tells that case from
        // a known order.
        video.mTopFieldFirst = track.fieldOrder == platform::media::FieldOrder::kBottomFirst ? 0 : 1;
        video.mPictureInfoValid = track.fieldOrder != platform::media::FieldOrder::kUnknown;
        mMediaInfo.mHasVideo = 1;
        rotated = rotated || track.rotation != 0;
        const double pel = track.pixelAspect > 0 ? 1.0 / track.pixelAspect : 1.0;
        if (IsDVFormat(video.mCodec)) {
            mMediaInfo.mIsDV = 1;
            // This `shown` is a number, the width over height seen on screen, and hides the vector
            // of the same name. DV takes the nearer of the two shapes even when neither fits: 720
            // x 480 with no pixel shape given is 1.5, which is 0.17 from 4:3 and 0.28 from 16:9,
            // so it becomes 4:3.
            const double shown = (double(video.mWidth) / std::max(video.mHeight, 1)) / pel;
            SetAspect(video, std::abs(shown - kWide) < std::abs(shown - kStandard) ? kWide : kStandard);
        } else {
            const auto hd = std::find_if(std::begin(kHDCodecs), std::end(kHDCodecs),
                                         [&](const HDCodec& entry) { return entry.codec == video.mCodec; });
            if (hd != std::end(kHDCodecs)) {
                video.mInterlaced = hd->interlaced;
                if (hd->width > 0) {
                    video.mWidth = hd->width;
                    video.mHeight = hd->height;
                }
                SetAspect(video, hd->standardAspect ? kStandard : kWide);
            } else {
                double shown = (double(video.mWidth) / std::max(video.mHeight, 1)) / pel;
                // Coded sizes can miss the true shape by a few lines: 1920 x 1088 is 1.765, within
                // 0.02 of 1.778, and is set to 16:9. A 2.35 picture keeps its own shape.
                if (std::abs(shown - kWide) <= kAspectSnap)
                    shown = kWide;
                else if (std::abs(shown - kStandard) <= kAspectSnap)
                    shown = kStandard;
                SetAspect(video, shown);
            }
        }
    }
    // One entry for each subtitle track, in order; an unknown language still takes its place as 0,
    // so positions match the movie's tracks.
    mSubtitleLanguages.clear();
    for (const auto& track : movie.subtitles)
        mSubtitleLanguages.push_back(PackedLanguage(track.language));
    mAudioCount = 0;
    mAudioPastList.clear();
    // Sound of other programs is kept, unlike their video, and marked by mOtherProgram. The first
    // kMaxAudioStreams streams go into the array mAudioInfos and the rest into mAudioPastList, so
    // the movie's order runs through the array and on into the list.
    for (const auto& track : movie.sound) {
        FileAudioInfo audio;
        audio.mFormat = track.codecTag;
        audio.mLayer = track.codecTag == kMediaMPEG1Audio || track.codecTag == kMediaMPEG2Audio ? 2 : 0;
        audio.mDuration = mMediaInfo.mDuration;
        audio.mChannels = int16_t(track.channels);
        audio.mSampleRate = track.sampleRate;
        audio.mBitsPerSample = track.bitsPerSample;
        audio.mBitRate = int32_t(std::min<int64_t>(track.bitRate, INT32_MAX));
        audio.mStreamID = track.index;
        audio.mLanguage = PackedLanguage(track.language);
        audio.mOtherProgram = track.inFirstProgram ? 0 : 1;
        if (mAudioCount < kMaxAudioStreams)
            mAudioInfos[size_t(mAudioCount++)] = audio;
        else
            mAudioPastList.push_back(audio);
        // The first sound track becomes the current stream. mHasAudio is set only after this test,
        // so the later tracks fail it.
        if (!mMediaInfo.mHasAudio)
            mMediaInfo.mAudio = audio;
        mMediaInfo.mHasAudio = 1;
        tracks.push_back({kTrackAudible, kMediaTypeSound, track.codecTag, TCFString(),
                          int16_t(track.channels), double(track.sampleRate), track.bitsPerSample});
    }
    // A list of one says no more than the current stream.
    if (mAudioCount == 1)
        mAudioCount = 0;
    mCurrentAudio = 0;
    // Replaces the size and shape set in the loop by those of the first track shown, with square
    // pixels. `rotated` is set only by an element of `shown`, so front() exists here. A 1920 x
    // 1080 track turned by 90 becomes 1080 x 1920 with a display aspect of 0.5625; a turn of 180
    // swaps nothing.
    if (rotated || shown.size() > 1) {
        const auto& first = shown.front();
        const bool quarterTurn = first.rotation == 90 || first.rotation == 270;
        video.mWidth = quarterTurn ? first.height : first.width;
        video.mHeight = quarterTurn ? first.width : first.height;
        video.mPelAspectRatio = 1.0;
        video.mDisplayAspect = video.mHeight > 0 ? double(video.mWidth) / video.mHeight : 0;
    }
    // Both calls get the same mixed list of video and sound tracks, and come last, when the size,
    // shape and stream count are settled.
    CreateVideoDescription(tracks);
    CreateAudioDescription(tracks);
    return true;
}
