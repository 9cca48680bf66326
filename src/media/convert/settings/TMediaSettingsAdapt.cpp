// Adapting the settings to a source, so that video and sound that already suit the disc pass through
// instead of being encoded again.

#include "media/convert/settings/TMediaSettings.h"

#include "core/prefs/CVeskoPrefs.h"
#include "media/convert/probe/CFileInfo.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace {

constexpr int32_t kDoubleSpeedVCDBitRate = 2300000;
// Above this a source of Video CD size is better kept as MPEG-1 at its own rate than squeezed.
constexpr int32_t kVCDSizeBitRateLimit = 1856000;
constexpr int32_t kDVDMuxRate = 10080000;
constexpr int32_t kDVDVideoBitRateCeiling = 9800000;
// A source shorter than half a second keeps its own rate whatever the settings ask.
constexpr int64_t kShortSourceTicks = 45000;
constexpr int32_t kDVDVideoSTDBuffer = 237568;
constexpr int32_t kDVDVideoVBVBuffer = 229376;

const FileMediaInfo* Described(const CFileInfo* source)
{
    return source ? &source->MediaInfo() : nullptr;
}

// A 16.16 rate in frames per 1000 seconds, rounded.
int64_t MilliFrameRate(int32_t frameRate)
{
    return (int64_t(frameRate) * 1000 + 0x8000) >> 16;
}

// The bits a second that the whole file averages; the video's declared rate when its size or length
// is unknown.
int64_t AverageBitRate(const FileMediaInfo& source)
{
    if (source.mDuration <= 0 || source.mFileSize <= 0)
        return source.mVideo.mBitRate;
    return source.mFileSize * 8 * kTicksPerSecond / source.mDuration;
}

bool IsOneOf(int32_t value, std::initializer_list<int32_t> values)
{
    return std::find(values.begin(), values.end(), value) != values.end();
}

enum class SourceSize { kDVD, kVCD, kOther };

struct Classified {
    SourceSize size = SourceSize::kOther;
    int32_t standard = kMediaSettingsVideoStandardNTSC;
};

Classified Classify(int32_t width, int32_t height, bool transportStream)
{
    if (height == 480 && (IsOneOf(width, {352, 640, 704, 720}) || (transportStream && width <= 720)))
        return {SourceSize::kDVD, kMediaSettingsVideoStandardNTSC};
    if (height == 576 && (IsOneOf(width, {352, 704, 720, 768}) || (transportStream && width <= 720)))
        return {SourceSize::kDVD, kMediaSettingsVideoStandardPAL};
    if (height == 240 && IsOneOf(width, {352, 320}))
        return {SourceSize::kVCD, kMediaSettingsVideoStandardNTSC};
    if (height == 288 && IsOneOf(width, {352, 384}))
        return {SourceSize::kVCD, kMediaSettingsVideoStandardPAL};
    return {};
}

bool IsMPEGAudio(uint32_t format)
{
    return format == kAudioMPEG || format == kMediaMPEG1Audio || format == kMediaMPEG2Audio;
}

constexpr int32_t kSurroundChannels = 6;

// Whether a track of the movie's own program has more than two channels.
bool HasSurroundTrack(const CFileInfo& source)
{
    std::array<FileAudioInfo, kMaxAudioStreams> tracks{};
    const int32_t count = std::clamp(source.GetAudioInfos(tracks.data()), 0, kMaxAudioStreams);
    return std::any_of(tracks.begin(), tracks.begin() + count, [](const FileAudioInfo& track) {
        return track.mChannels > 2 && !track.mOtherProgram;
    });
}

}  // namespace

int32_t TMediaSettings::GetSpeedFactor(const CFileInfo* source)
{
    return GetSpeedFactor(Described(source));
}

int32_t TMediaSettings::GetSpeedFactor(const FileMediaInfo* source)
{
    if (!source || !source->mHasVideo || !source->mHasAudio)
        return 1;
    const FileVideoInfo& video = source->mVideo;
    if (video.mBitRate != kDoubleSpeedVCDBitRate || video.mCodec != kMediaMPEG1Video || video.mWidth != 352)
        return 1;
    const int64_t rate = MilliFrameRate(video.mFrameRate);
    const bool ntsc = video.mHeight == 240 && rate == 29970;
    const bool pal = video.mHeight == 288 && rate == 25000;
    return ntsc || pal ? 2 : 1;
}

void TMediaSettingsVideo::UpdateFromFileInfo(const CFileInfo* source, int32_t systemType, bool adapt,
                                             bool force)
{
    UpdateFromMediaInfo(Described(source), systemType, adapt, force);
}

void TMediaSettingsVideo::UpdateFromMediaInfo(const FileMediaInfo* source, int32_t systemType, bool adapt,
                                              bool force)
{
    if (source && source->mVideo.mPictureInfoValid)
        mTopFieldFirst = source->mVideo.mTopFieldFirst != 0;
    // Whole pictures coded as two fields only pay, in bits and in time, for a split they do not have:
    // a movie that is not interlaced is coded as frames, whatever the disc kind's default.
    if (source && source->mHasVideo && !source->mVideo.mInterlaced)
        mProgressive = true;
    if (systemType != kMediaSettingsSystemDVD || !adapt)
        return;
    const int32_t reEncoding = mReEncoding;
    if (!source || !source->mHasVideo)
        return;
    const FileVideoInfo& video = source->mVideo;
    mSourceIsTransportStream = source->mMediaFormat == kMediaMPEG2Transport;
    const Classified kind = Classify(video.mWidth, video.mHeight, mSourceIsTransportStream);
    int32_t format = kMediaSettingsVideoFormatMPEG2;
    // The disc's TV system holds unless the source is to choose it: every title of a disc is of one
    // system, and a small picture of 240 lines at 25 frames a second is no NTSC picture.
    const int32_t standard = force ? kind.standard : mStandard;
    if (kind.size == SourceSize::kVCD) {
        if (video.mBitRate > kVCDSizeBitRateLimit) {
            format = kMediaSettingsVideoFormatMPEG1;
        } else {
            AssignFields(TMediaSettingsVideoVCD(standard, source, mEncoderQuality));
            if (video.mBitRate > 0)
                SetAllBitRates(video.mBitRate);
            mReEncoding = reEncoding;
            return;
        }
    } else if (kind.size == SourceSize::kOther) {
        if (video.mWidth > 384 || video.mHeight > 240)
            return;
        AssignFields(TMediaSettingsVideoVCD(mStandard, source, mEncoderQuality));
        SetAllBitRates(kVCDSizeBitRateLimit);
        mReEncoding = reEncoding;
        return;
    }
    if (force || kind.standard == mStandard) {
        mFormat = format;
        mStandard = kind.standard;
        mWidth = video.mWidth;
        mHeight = video.mHeight;
        if (!IsOneOf(mWidth, {704, 720, 352}) && !mSourceIsTransportStream)
            mWidth = mHeight >= 480 ? 720 : 352;
        mFrameRate = kind.standard == kMediaSettingsVideoStandardNTSC ? 29970 : 25000;
    }
    mAspect16x9 = video.mDisplayAspect > 1.5;
    mSTDBufferSize = kDVDVideoSTDBuffer;
    mVBVBufferSize = kDVDVideoVBVBuffer;
    // What holds to the disc's own limits is only re-multiplexed while it takes no more room than a new
    // encoding would: the 9 Mbit/s peak that another tool's DVD preset declares is no reason to encode
    // its 5 Mbit/s again, which would only make it larger.
    if (mFormat == kMediaSettingsVideoFormatMPEG2 && video.mCodec == kMediaMPEG2Video &&
        source->mMuxRate <= kDVDMuxRate && video.mBitRate > 0 &&
        (source->mDuration < kShortSourceTicks ||
         (video.mBitRate <= kDVDVideoBitRateCeiling && AverageBitRate(*source) <= mBitRateMax))) {
        mBitRateMax = std::min(video.mBitRate, kDVDVideoBitRateCeiling);
        mBitRateMin = std::min(mBitRateMin, mBitRateMax);
        mBitRateAverage = std::min(mBitRateAverage, mBitRateMax);
    }
}

void TMediaSettingsAudio::UpdateFromFileInfo(const CFileInfo* source, int32_t systemType)
{
    UpdateFromMediaInfo(Described(source), systemType);
}

void TMediaSettingsAudio::UpdateFromMediaInfo(const FileMediaInfo* source, int32_t systemType)
{
    if (!source)
        return;
    const FileAudioInfo& audio = source->mAudio;
    if (systemType == kMediaSettingsSystemVCD || systemType == kMediaSettingsSystemSVCD) {
        if (IsMPEGAudio(audio.mFormat) && audio.mSampleRate == 44100) {
            // An unknown source rate (0) says nothing about what the disc can take.
            if (audio.mBitRate > 0 && audio.mBitRate < mBitRate)
                mBitRate = audio.mBitRate;
            mErrorProtection = audio.mHasCRC ? 1 : 0;
        }
        return;
    }
    if (systemType != kMediaSettingsSystemDVD)
        return;
    const int32_t reEncoding = mReEncoding;
    if (audio.mFormat == kAudioLPCM && IsOneOf(audio.mSampleRate, {48000, 96000}) &&
        IsOneOf(audio.mBitsPerSample, {16, 20, 24})) {
        AssignFields(TMediaSettingsAudioDVD(kMediaSettingsAudioFormatLPCM, 48000, 2, 16));
        mChannels = audio.mChannels;
        mSampleRate = audio.mSampleRate;
        mBitRate = audio.mBitRate;
        mBitsPerSample = audio.mBitsPerSample;
    } else if (audio.mFormat == kMediaAC3 && audio.mSampleRate == 48000 && audio.mBitRate >= 64000 &&
               audio.mBitRate <= 448000) {
        AssignFields(TMediaSettingsAudioDVD(kMediaSettingsAudioFormatAC3, 48000, 2, 16));
        mChannels = audio.mChannels;
        mSampleRate = audio.mSampleRate;
        mBitRate = audio.mBitRate;
        mBitsPerSample = 16;
    } else if (IsMPEGAudio(audio.mFormat) && audio.mLayer == 2) {
        AssignFields(TMediaSettingsAudioDVD(kMediaSettingsAudioFormatMPEG, 48000, 2, 16));
        mSampleRate = 48000;
        mErrorProtection = audio.mHasCRC ? 1 : 0;
        mBitsPerSample = 16;
        const bool mono = audio.mChannels == 1;
        mChannels = mono ? 1 : 2;
        const int32_t ceiling = mono ? 192000 : 384000;
        mBitRate = std::clamp(audio.mBitRate, int32_t(64000), ceiling);
    } else {
        return;
    }
    mSampleFormatFlags = kMediaSettingsPCMFlagsSignedBigPacked;
    mReEncoding = reEncoding;
}

void TMediaSettingsSystem::UpdateAllFromFileInfo(const void* /*asset*/, const CFileInfo* videoSource,
                                                 const CFileInfo* audioSource, int32_t systemType, bool force,
                                                 bool adaptVideo, bool adaptAudio)
{
    UpdateAllFromMediaInfo(Described(videoSource), Described(audioSource), systemType, force, adaptVideo,
                           adaptAudio);
    // DVD-Video carries 5.1 sound in AC-3: surround sound of another coding keeps its channels, in
    // whichever of the movie's tracks it is, and the tracks beside it are AC-3 too.
    if (systemType == kMediaSettingsSystemDVD && adaptAudio && audioSource && audioSource->HasAudio() &&
        HasSurroundTrack(*audioSource) && mAudio.mChannels <= 2) {
        const int32_t channels =
            audioSource->MediaInfo().mAudio.mChannels > 2 ? kSurroundChannels : mAudio.mChannels;
        mAudio.AssignFields(TMediaSettingsAudioDVD(kMediaSettingsAudioFormatAC3, 48000, channels, 16));
        mAudio.mBitRate = AC3BitRateForChannels(channels);
    }
}

void TMediaSettingsSystem::UpdateAllFromMediaInfo(const FileMediaInfo* videoSource,
                                                  const FileMediaInfo* audioSource, int32_t systemType,
                                                  bool force, bool adaptVideo, bool adaptAudio)
{
    if (systemType == kMediaSettingsSystemVCD) {
        if (adaptVideo)
            mVideo.AssignFields(
                TMediaSettingsVideoVCD(mVideo.mStandard, videoSource, mVideo.mEncoderQuality));
        if (audioSource)
            mAudio.UpdateFromMediaInfo(audioSource, systemType);
        mMux.AssignFields(TMediaSettingsMuxVCD(videoSource));
        return;
    }
    if (systemType == kMediaSettingsSystemOther)
        return;
    mVideo.UpdateFromMediaInfo(videoSource, systemType, adaptVideo, force);
    if (audioSource && adaptAudio)
        mAudio.UpdateFromMediaInfo(audioSource, systemType);
    // NTSC DVD-Video carries AC-3 or LPCM sound, not MPEG sound, which players of that system may leave
    // silent: MPEG sound kept from a PAL source, or asked for, is made AC-3.
    if (systemType == kMediaSettingsSystemDVD && mVideo.mStandard == kMediaSettingsVideoStandardNTSC &&
        mAudio.mFormat == kMediaSettingsAudioFormatMPEG) {
        const int32_t reEncoding = mAudio.mReEncoding;
        mAudio.AssignFields(TMediaSettingsAudioDVD(kMediaSettingsAudioFormatAC3, 48000,
                                                   std::clamp(mAudio.mChannels, 1, 2), 16));
        mAudio.mReEncoding = reEncoding;
    }
}
