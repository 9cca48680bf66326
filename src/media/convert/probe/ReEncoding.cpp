/*
 * Decides whether a probed file's video and audio can be kept for the given settings or must be
 * encoded again. Both methods read mMediaInfo, which a probe must have filled, and run through
 * ordered tests where the first that applies decides: no such track, unsuitable container or
 * codec, the user's always or never, then a comparison of the properties.
 */
#include "media/convert/probe/CFileInfo.h"

#include "media/convert/settings/TMediaSettings.h"

#include <algorithm>

namespace {

constexpr int32_t kLargestDVDMuxRate = 10080000;
// A source shorter than this is a still or a fragment whose bit rate means little.
constexpr int64_t kShortestRatedVideo = 10000;

bool IsOneOf(uint32_t code, std::initializer_list<uint32_t> codes)
{
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

// Frames per 1000 seconds, to the nearest, halves upward.
int32_t FramesPerThousandSeconds(int32_t frameRate)
{
    // 29.97 frames/s is 1964114 in 16.16 and gives 29970. The product needs 64 bits: from about 33
    // frames/s on it exceeds 32.
    return int32_t((int64_t(frameRate) * 1000 + kFixedOne / 2) / kFixedOne);
}

}  // namespace

bool CFileInfo::VideoNeedsReEncoding(const TMediaSettingsVideo& settings) const
{
    const FileMediaInfo& info = mMediaInfo;
    if (!info.mHasVideo && !info.mHasPicture)
        return false;
    // Comes before the "never" setting, which therefore cannot keep video from another container
    // or, below, of another codec.
    if (!IsOneOf(info.mMediaFormat, {kMediaMPEG1System, kMediaMPEG1Video, kMediaMPEG2Program,
                                     kMediaMPEG2Video, kMediaMPEG2Transport}))
        return true;
    int32_t kind = 0;
    if (info.mVideo.mCodec == kMediaMPEG1Video)
        kind = kMediaSettingsVideoFormatMPEG1;
    else if (info.mVideo.mCodec == kMediaMPEG2Video)
        kind = kMediaSettingsVideoFormatMPEG2;
    else
        return true;
    if (settings.mReEncoding == kMediaSettingsReEncodeAlways)
        return true;
    if (settings.mReEncoding == kMediaSettingsReEncodeNever)
        return false;
    // The settings hold the frame rate per 1000 seconds, so the 16.16 rate is converted before the
    // exact comparison.
    if (kind != settings.mFormat || info.mVideo.mWidth != settings.mWidth ||
        info.mVideo.mHeight != settings.mHeight ||
        FramesPerThousandSeconds(info.mVideo.mFrameRate) != settings.mFrameRate)
        return true;
    if (info.mVideo.mBitRate > settings.mBitRateMax && !settings.mSourceIsTransportStream &&
        info.mVideo.mDuration > kShortestRatedVideo)
        return true;
    // A mux rate of 0, which stands for no rate found, passes.
    return info.mMuxRate > kLargestDVDMuxRate;
}

bool CFileInfo::AudioNeedsReEncoding(const TMediaSettingsAudio& settings) const
{
    const FileMediaInfo& info = mMediaInfo;
    if (!info.mHasAudio)
        return false;
    if (!IsOneOf(info.mMediaFormat,
                 {kMediaSD2, kMediaAIFF, kMediaWAVE, kMediaAC3, kMediaMPEG1Audio, kMediaMPEG2Audio,
                  kMediaMPEG1System, kMediaMPEG2Program, kMediaMPEG2Transport}))
        return true;
    const FileAudioInfo& audio = info.mAudio;
    int32_t kind = 0;
    if (IsOneOf(audio.mFormat, {kMediaAIFF, kMediaSD2, kMediaWAVE, kAudioLPCM}))
        kind = kMediaSettingsAudioFormatLPCM;
    else if (audio.mFormat == kMediaAC3)
        kind = kMediaSettingsAudioFormatAC3;
    else if (audio.mFormat == kMediaMPEG1Audio || audio.mFormat == kMediaMPEG2Audio)
        kind = kMediaSettingsAudioFormatMPEG;
    else
        return true;
    // Unlike in the video method, a differing format is tested before "never", so that setting
    // keeps just audio already of the wanted kind.
    if (kind != settings.mFormat)
        return true;
    if (settings.mReEncoding == kMediaSettingsReEncodeAlways)
        return true;
    if (settings.mReEncoding == kMediaSettingsReEncodeNever)
        return false;
    bool same = audio.mChannels == settings.mChannels && audio.mSampleRate == settings.mSampleRate &&
                audio.mBitRate == settings.mBitRate;
    // Layer and CRC protection exist for MPEG audio alone, so the other kinds are not compared on
    // them.
    if (kind == kMediaSettingsAudioFormatMPEG)
        same = same && audio.mLayer == settings.mLayer && audio.mHasCRC == settings.mErrorProtection;
    return !same;
}
