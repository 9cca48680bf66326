/*
 * Builds the video, audio and mux settings of Video CD, Super Video CD, DVD and still pictures,
 * and lays the user's preferences over them. A system constructor makes each disc kind as a
 * temporary and copies its fields into the plain member of the bundle. Order matters afterwards:
 * fitting to the disc reads the rates already in the video part, and ClampVideoBitRate reads the
 * audio part's format and sample size. The AC-3 values also depend on the shared gPrefs, which may
 * be null.
 */
#include "media/convert/settings/TMediaSettings.h"

#include "core/prefs/CVeskoPrefs.h"
#include "media/convert/probe/CFileInfo.h"
#include "media/convert/settings/TMediaSettingsPrefs.h"

#include <algorithm>
#include <tuple>

namespace {

// Buffer sizes of the disc formats, in bytes.
constexpr int32_t kDVDVideoSTDBuffer = 237568;   // 232 KiB
constexpr int32_t kDVDVideoVBVBuffer = 229376;   // 224 KiB
constexpr int32_t kSVCDVideoSTDBuffer = 235520;  // 230 KiB
// 46 KiB. This, the VBV size and the bit rate below are for single speed; the Video CD constructor
// multiplies all three by the speed factor.
constexpr int32_t kVCDVideoSTDBuffer = 47104;
constexpr int32_t kVCDVideoVBVBuffer = 40960;
constexpr int32_t kVCDVideoBitRate = 1151600;
constexpr int32_t kAC3STDBuffer = 59392;  // 58 KiB, also for LPCM
constexpr int32_t kMPEGAudioSTDBuffer = 4096;
// The video peak of a fitted DVD stream: under the 9.8 Mbit/s of DVD-Video's video with room for its
// sound and packs in the 10.08 Mbit/s of the program stream.
constexpr int32_t kDVDVideoPeakBitRate = 9000000;
// One B picture between anchors on a DVD or a Super Video CD: a second one took the encoder a fifth more
// time for a tenth of a decibel at those rates; a Video CD's lean rate keeps two.
constexpr int32_t kMovieAnchorDistance = 2;

constexpr int32_t kFramesNTSC = 29970;
constexpr int32_t kFramesPAL = 25000;

bool IsNTSC(int32_t standard)
{
    return standard == kMediaSettingsVideoStandardNTSC;
}

// The video fields a disc kind shares: everything that depends on the TV standard.
void SetStandard(TMediaSettingsVideo& video, int32_t standard, int32_t ntscWidth, int32_t ntscHeight,
                 int32_t palWidth, int32_t palHeight)
{
    if (IsNTSC(standard)) {
        // The constant is stored rather than the argument, so an unknown standard ends up as a
        // plain PAL value in mStandard.
        video.mStandard = kMediaSettingsVideoStandardNTSC;
        video.mWidth = ntscWidth;
        video.mHeight = ntscHeight;
        video.mFrameRate = kFramesNTSC;
        // About half a second of pictures in both standards: 15 at 29.97 frames/s last 0.50 s, 12
        // at 25 frames/s last 0.48 s.
        video.mGOPSize = 15;
        video.mTopFieldFirst = false;
    } else {
        video.mStandard = kMediaSettingsVideoStandardPAL;
        video.mWidth = palWidth;
        video.mHeight = palHeight;
        video.mFrameRate = kFramesPAL;
        video.mGOPSize = 12;
        video.mTopFieldFirst = true;
    }
}

}  // namespace

// ---- Parts ------------------------------------------------------------------------------------------

void TMediaSettingsVideo::AssignFields(const TMediaSettingsVideo& other)
{
    // The assignment below also copies the base class's mKind, so the tag is put back afterwards.
    // The disc kinds add no fields of their own, so passing one as the plain type loses nothing.
    const int32_t kind = mKind;
    *this = other;
    mKind = kind;
}

void TMediaSettingsAudio::AssignFields(const TMediaSettingsAudio& other)
{
    const int32_t kind = mKind;
    *this = other;
    mKind = kind;
}

void TMediaSettingsMux::AssignFields(const TMediaSettingsMux& other)
{
    const int32_t kind = mKind;
    *this = other;
    mKind = kind;
}

bool TMediaSettingsVideo::operator==(const TMediaSettingsVideo& other) const
{
    // Both sides go through one lambda, so the fields always pair up in the same order. std::tie
    // holds references and copies nothing. A field added to the class is not compared until it is
    // listed here.
    auto fields = [](const TMediaSettingsVideo& v) {
        return std::tie(v.mReEncoding, v.mSourceIsTransportStream, v.mFormat, v.mWidth, v.mHeight,
                        v.mFrameRate, v.mBitRateMax, v.mStandard, v.mGOPSize, v.mAnchorDistance,
                        v.mSTDBufferSize, v.mVBVBufferSize, v.mEncoderQuality, v.mTopFieldFirst,
                        v.mVariableBitRate, v.mProgressive, v.mSingleField, v.mVCDCompliant, v.mAspect16x9,
                        v.mNoSDKOption, v.mBitRateMin, v.mBitRateAverage, v.mMotionSearch, v.mStreamID);
    };
    return fields(*this) == fields(other);
}

bool TMediaSettingsAudio::operator==(const TMediaSettingsAudio& other) const
{
    auto fields = [](const TMediaSettingsAudio& a) {
        return std::tie(a.mReEncoding, a.mFormat, a.mSampleRate, a.mChannels, a.mBitRate, a.mLayer,
                        a.mPacketPadding, a.mSTDBufferSize, a.mErrorProtection);
    };
    // Past this point both formats are equal, so testing this object's own is enough. Two MPEG
    // tracks that differ only in mBitsPerSample therefore count as equal, while two LPCM tracks do
    // not.
    if (fields(*this) != fields(other))
        return false;
    if (mFormat == kMediaSettingsAudioFormatAC3)
        return mAC3DynamicRange == other.mAC3DynamicRange && mAC3DualMono == other.mAC3DualMono;
    if (mFormat == kMediaSettingsAudioFormatLPCM)
        return mBitsPerSample == other.mBitsPerSample && mSampleFormatFlags == other.mSampleFormatFlags;
    return true;
}

// ---- Preferences ------------------------------------------------------------------------------------

namespace {

// The motion-search word when fitting to the disc: a larger search for lower rates, where every bit
// counts, and a flag for the rates where the encoder has room to refine.
int32_t FitToDiscMotionSearch(int32_t quality, int32_t maxBitRate)
{
    // The quality comes from stored preferences: any value must give a word, never an overflow.
    int64_t level = (int64_t(quality) - 1) * 4;
    if (maxBitRate <= 3500000)
        level += 6;
    else if (maxBitRate <= 6000000)
        level += 4;
    else
        level += 2;
    // The flag has its own limit, apart from the steps above: quality 2 at 3,800,000 gives level 4
    // + 4 = 8 and the flag, so 17, while at 5,000,000 it gives 16. The mask turns even a negative
    // level into 0 to 15, which keeps the word within 0 to 31.
    const int32_t flag = maxBitRate <= 4000000 ? 1 : 0;
    return int32_t((level & 15) << 1) | flag;
}

}  // namespace

void TMediaSettingsVideo::UpdateFromSettingsPrefs(const TMediaSettingsPrefs& prefs)
{
    if (prefs.mFitToDisc) {
        // The rate the project was fitted at is what the encoder spends on average, so that the disc
        // holds what its estimate said; a busy scene may rise to what DVD-Video allows, and a quiet one
        // takes what it needs, never topped up to a floor.
        const int32_t fitted = std::min(mBitRateAverage, mBitRateMax);
        // The average is settled before the maximum is raised, since it must be limited by the old
        // maximum. A project at 4,000,000 keeps that as its average and gets a peak of 9,000,000;
        // a fitted rate above the peak becomes the maximum itself. Calling this again gives the
        // same rates.
        mBitRateAverage = fitted;
        mBitRateMax = std::max(fitted, kDVDVideoPeakBitRate);
        mBitRateMin = 0;
        mVariableBitRate = true;
        // The search follows the fitted rate, not mBitRateMax, which is now at least 9,000,000 and
        // would pick the smallest step every time.
        mMotionSearch = FitToDiscMotionSearch(prefs.mQuality, fitted);
        mReEncoding = kMediaSettingsReEncodeAuto;
        return;
    }
    mBitRateAverage = prefs.mBitRateAverage;
    mBitRateMax = prefs.mBitRateMax;
    // Equal rates ask for a constant stream; otherwise the rate falls as low as the pictures let it.
    mVariableBitRate = mBitRateMax != mBitRateAverage;
    mBitRateMin = mVariableBitRate ? 0 : mBitRateMax;
    mMotionSearch = prefs.mMotionEstimation;
    mReEncoding = prefs.mReEncoding;
    UpdateFromSettingsPrefsTriStateValues(prefs);
}

void TMediaSettingsVideo::UpdateFromSettingsPrefsTriStateValues(const TMediaSettingsPrefs& prefs)
{
    // UpdateFromSettingsPrefs returns before this call when fitting; the check covers callers that
    // come here directly.
    if (prefs.mFitToDisc)
        return;
    // A value that is neither on nor off leaves the field as the disc kind or an earlier step set
    // it.
    if (prefs.mAspectRatio == kMediaSettingsTriStateOn)
        mAspect16x9 = true;
    else if (prefs.mAspectRatio == kMediaSettingsTriStateOff)
        mAspect16x9 = false;
    // The preference can only switch progressive on. The field order preference is then passed
    // over, and mTopFieldFirst keeps its value.
    if (prefs.mProgressive) {
        mProgressive = true;
        return;
    }
    if (prefs.mTopFieldFirst == kMediaSettingsTriStateOn)
        mTopFieldFirst = true;
    else if (prefs.mTopFieldFirst == kMediaSettingsTriStateOff)
        mTopFieldFirst = false;
}

void TMediaSettingsAudio::UpdateFromSettingsPrefs(const TMediaSettingsPrefs& prefs)
{
    // Without fitting, the preferences decide only about re-encoding, and the format chosen
    // earlier stands.
    if (!prefs.mFitToDisc) {
        mReEncoding = prefs.mReEncoding;
        return;
    }
    mReEncoding = kMediaSettingsReEncodeAuto;
    mFormat = kMediaSettingsAudioFormatAC3;
    mSampleRate = 48000;
    mChannels = 2;
    // The stereo rate of the table in kAC3Rates, written out here so that the AC-3 preference in
    // gPrefs has no influence on a fitted disc.
    mBitRate = 192000;
    mAC3DynamicRange = 0;
    mAC3DualMono = 0;
    mBitsPerSample = 16;
    mSampleFormatFlags = kMediaSettingsPCMFlagsSignedBigPacked;
}

// ---- System -----------------------------------------------------------------------------------------

void TMediaSettingsSystem::ClampVideoBitRate(bool hasVideo, bool hasAudio)
{
    if (mSystemType != kMediaSettingsSystemDVD || !hasVideo || !hasAudio ||
        mAudio.mFormat != kMediaSettingsAudioFormatLPCM)
        return;
    // The ceiling only lowers rates. A DVD at 8,000,000 is unchanged beside 16-bit LPCM and drops
    // to 5,000,000 in all three fields beside 24-bit. The audio part must have its final format
    // and sample size before this runs.
    const int32_t ceiling = mAudio.mBitsPerSample == 24 ? 5000000 : 8000000;
    mVideo.mBitRateMax = std::min(mVideo.mBitRateMax, ceiling);
    mVideo.mBitRateMin = std::min(mVideo.mBitRateMin, ceiling);
    mVideo.mBitRateAverage = std::min(mVideo.mBitRateAverage, ceiling);
}

// ---- Disc kinds -------------------------------------------------------------------------------------

TMediaSettingsVideoDVD::TMediaSettingsVideoDVD(int32_t standard)
{
    mFormat = kMediaSettingsVideoFormatMPEG2;
    mSTDBufferSize = kDVDVideoSTDBuffer;
    mVBVBufferSize = kDVDVideoVBVBuffer;
    mAnchorDistance = kMovieAnchorDistance;
    SetStandard(*this, standard, 720, 480, 720, 576);
    SetAllBitRates(8000000);
    mVariableBitRate = true;
    mProgressive = false;
}

TMediaSettingsVideoSVCD::TMediaSettingsVideoSVCD(int32_t standard)
{
    mFormat = kMediaSettingsVideoFormatMPEG2;
    mSTDBufferSize = kSVCDVideoSTDBuffer;
    mVBVBufferSize = kDVDVideoVBVBuffer;
    mAnchorDistance = kMovieAnchorDistance;
    SetStandard(*this, standard, 480, 480, 480, 576);
    SetAllBitRates(2500000);
    mVariableBitRate = true;
    mProgressive = false;
    mSingleField = true;
}

// Turns the source into its description, or null without one, and leaves the work to the other
// constructor. A bare nullptr would match both overloads, so a caller without a source needs a
// typed pointer.
TMediaSettingsVideoVCD::TMediaSettingsVideoVCD(int32_t standard, const CFileInfo* source, int32_t quality)
    : TMediaSettingsVideoVCD(standard, source ? &source->MediaInfo() : nullptr, quality)
{
}

TMediaSettingsVideoVCD::TMediaSettingsVideoVCD(int32_t standard, const FileMediaInfo* source, int32_t quality)
{
    // With factor 2 the buffers become 94208 and 81920 bytes and the rate 2,303,200 bit/s.
    const int32_t speed = GetSpeedFactor(source);
    mFormat = kMediaSettingsVideoFormatMPEG1;
    mSTDBufferSize = kVCDVideoSTDBuffer * speed;
    mVBVBufferSize = kVCDVideoVBVBuffer * speed;
    mAnchorDistance = 3;
    // A Video CD is progressive: its field order stays the default whatever the standard.
    const bool topFieldFirst = mTopFieldFirst;
    SetStandard(*this, standard, 352, 240, 352, 288);
    mTopFieldFirst = topFieldFirst;
    SetAllBitRates(kVCDVideoBitRate * speed);
    mVariableBitRate = false;
    mProgressive = true;
    mEncoderQuality = quality;
    mVCDCompliant = true;
}

TMediaSettingsVideoStillPicture::TMediaSettingsVideoStillPicture(int32_t format, int32_t standard,
                                                                 int32_t width, int32_t height,
                                                                 int32_t bitRate, bool progressive)
{
    mFormat = format;
    // Stored as given, unlike in SetStandard; the frame rate and field order below still treat
    // everything but NTSC as PAL.
    mStandard = standard;
    mStillPicture = true;
    mWidth = width;
    mHeight = height;
    SetAllBitRates(bitRate);
    if (IsNTSC(standard)) {
        mFrameRate = kFramesNTSC;
        mTopFieldFirst = false;
    } else {
        mFrameRate = kFramesPAL;
        mTopFieldFirst = true;
    }
    // Another format keeps the base class's buffer sizes, which equal the MPEG-1 ones.
    if (format == kMediaSettingsVideoFormatMPEG1) {
        mSTDBufferSize = kVCDVideoSTDBuffer;
        mVBVBufferSize = kVCDVideoVBVBuffer;
    } else if (format == kMediaSettingsVideoFormatMPEG2) {
        mSTDBufferSize = kDVDVideoSTDBuffer;
        mVBVBufferSize = kDVDVideoVBVBuffer;
    }
    // CMediaInformation::CreateTableInMemory recognises a still by this size of 1 and closes its
    // table differently.
    mGOPSize = 1;
    mAnchorDistance = 0;
    mVariableBitRate = true;
    mProgressive = progressive;
    mEncoderQuality = 50;
}

namespace {

// One row of the rate table: the largest channel count that the rate serves. Rows must ascend by
// channels, because the search takes the first one wide enough; 3 channels get the row for 5.
struct AC3Rate {
    int32_t channels = 0;
    int32_t bitRate = 0;
};

// Enough for each layout and no more: a mono track at a 5.1 track's rate wastes room the picture needs.
constexpr AC3Rate kAC3Rates[] = {{1, 128000}, {2, 192000}, {5, 384000}, {6, 448000}};
constexpr int32_t kStereoChannels = 2;

}  // namespace

int32_t AC3BitRateForChannels(int32_t channels)
{
    // More channels than the last row knows keep that row's rate, 448000.
    int32_t rate = kAC3Rates[std::size(kAC3Rates) - 1].bitRate;
    for (const AC3Rate& row : kAC3Rates)
        if (channels <= row.channels) {
            rate = row.bitRate;
            break;
        }
    // The preference is in kbit/s; 0 stands for none and leaves the table's rate. The upper bound
    // is tested first so that the multiplication by 1000 cannot overflow.
    const int32_t preferred = gPrefs ? gPrefs->GetAC3Bitrate() : 0;
    if (preferred <= 0 || preferred > INT32_MAX / 1000)
        return rate;
    if (channels == kStereoChannels)
        return preferred * 1000;
    // With a preference of 256, stereo gets 256000, mono stays at 128000 and six channels stay at
    // 448000. With 96, mono drops to 96000.
    return channels < kStereoChannels ? std::min(rate, preferred * 1000) : std::max(rate, preferred * 1000);
}

TMediaSettingsAudioDVD::TMediaSettingsAudioDVD(int32_t format, int32_t sampleRate, int32_t channels,
                                               int32_t bitsPerSample)
{
    mFormat = format;
    mSampleRate = sampleRate;
    mChannels = channels;
    mBitsPerSample = bitsPerSample;
    mSampleFormatFlags = kMediaSettingsPCMFlagsSignedBigPacked;
    // The PCM rate: 48000 samples of 2 channels at 16 bits make 1,536,000 bit/s. It stays for
    // LPCM; the AC-3 and MPEG branches replace it.
    mBitRate = int32_t(std::clamp<int64_t>(int64_t(sampleRate) * channels * bitsPerSample, 0, INT32_MAX));
    mLayer = 2;
    mErrorProtection = 0;
    mSTDBufferSize = kMPEGAudioSTDBuffer;
    if (format == kMediaSettingsAudioFormatAC3) {
        mSTDBufferSize = kAC3STDBuffer;
        mBitRate = AC3BitRateForChannels(channels);
        // Without gPrefs both AC-3 fields keep the base class's 0.
        if (gPrefs) {
            mAC3DynamicRange = gPrefs->GetAC3DynRng() ? 1 : 0;
            mAC3DualMono = gPrefs->GetAC3DualMono() ? 1 : 0;
        }
    } else if (format == kMediaSettingsAudioFormatMPEG) {
        mSTDBufferSize = kMPEGAudioSTDBuffer;
        mBitRate = 224000;
    } else if (format == kMediaSettingsAudioFormatLPCM) {
        mSTDBufferSize = kAC3STDBuffer;
    }
}

namespace {

// The MPEG audio of both kinds of Video CD; they differ in the CRC and the padding of packets.
void SetVideoCDAudio(TMediaSettingsAudio& audio, bool crc, int32_t packetPadding)
{
    audio.mFormat = kMediaSettingsAudioFormatMPEG;
    audio.mSampleRate = 44100;
    audio.mChannels = 2;
    audio.mBitRate = 224000;
    audio.mPacketPadding = packetPadding;
    audio.mSTDBufferSize = kMPEGAudioSTDBuffer;
    audio.mErrorProtection = crc ? 1 : 0;
    audio.mBitsPerSample = 16;
    audio.mSampleFormatFlags = kMediaSettingsPCMFlagsSignedBigPacked;
}

}  // namespace

TMediaSettingsAudioSVCD::TMediaSettingsAudioSVCD()
{
    SetVideoCDAudio(*this, true, 0);
}

TMediaSettingsAudioVCD::TMediaSettingsAudioVCD()
{
    // Of a 2324-byte packet, 20 unused bytes leave 2304.
    SetVideoCDAudio(*this, false, 20);
}

// The audio format has no influence: every DVD gets the same mux values.
TMediaSettingsMuxDVD::TMediaSettingsMuxDVD(int32_t /*audioFormat*/)
{
    mSystemFormat = 2;
    mSectorsPerSecond = 600;
    mPacketSize = 2048;
    mSectorSize = 2048;
    // Set on its own rather than derived from the sectors: 600 × 2048 × 8 would be 9,830,400.
    mMuxRate = 10080000;
    mWriteEmptySectors = false;
    mAlignSequenceHeaders = true;
    mUseNavPacks = true;
}

TMediaSettingsMuxSVCD::TMediaSettingsMuxSVCD()
{
    mSystemFormat = 2;
    mSectorsPerSecond = 150;
    mPacketSize = 2324;
    mSectorSize = 2324;
    // 150 sectors of 2324 bytes at 8 bits each; it has to change with either of those values.
    mMuxRate = 2788800;
    mWriteEmptySectors = false;
    mAlignSequenceHeaders = true;
    mISOEndCode = 1;
    // 0.96 s in 90 kHz ticks.
    mMaxSCRDistance = 86400;
}

TMediaSettingsMuxVCD::TMediaSettingsMuxVCD(const CFileInfo* source)
    : TMediaSettingsMuxVCD(source ? &source->MediaInfo() : nullptr)
{
}

TMediaSettingsMuxVCD::TMediaSettingsMuxVCD(const FileMediaInfo* source)
{
    const int32_t speed = GetSpeedFactor(source);
    mSystemFormat = 1;
    mSectorsPerSecond = 75 * speed;
    mPacketSize = 2324;
    // The sector is 28 bytes larger than the packet, and the mux rate counts the whole sector:
    // 2352 × 8 is the 18816 below. That makes 1,411,200 bit/s, or 2,822,400 at double speed.
    mSectorSize = 2352;
    mMuxRate = 75 * speed * 18816;
    mMaxSCRDistance = 30000 * speed;
}

TMediaSettingsSystemVCD::TMediaSettingsSystemVCD(int32_t standard, const CFileInfo* source)
    : TMediaSettingsSystemVCD(standard, source ? &source->MediaInfo() : nullptr)
{
}

TMediaSettingsSystemVCD::TMediaSettingsSystemVCD(int32_t standard, const FileMediaInfo* source)
{
    mSystemType = kMediaSettingsSystemVCD;
    // The same source goes to the video and the mux part, so both arrive at the same speed factor.
    // Otherwise a double-speed picture of 2,303,200 bit/s would meet a mux rate of 1,411,200.
    mVideo.AssignFields(TMediaSettingsVideoVCD(standard, source, 100));
    mAudio.AssignFields(TMediaSettingsAudioVCD());
    mMux.AssignFields(TMediaSettingsMuxVCD(source));
}

TMediaSettingsSystemSVCD::TMediaSettingsSystemSVCD(int32_t standard)
{
    mSystemType = kMediaSettingsSystemSVCD;
    mVideo.AssignFields(TMediaSettingsVideoSVCD(standard));
    mAudio.AssignFields(TMediaSettingsAudioSVCD());
    mMux.AssignFields(TMediaSettingsMuxSVCD());
}

TMediaSettingsSystemDVD::TMediaSettingsSystemDVD(int32_t standard, int32_t audioFormat, int32_t sampleRate,
                                                 int32_t channels, int32_t bitsPerSample)
{
    mSystemType = kMediaSettingsSystemDVD;
    mVideo.AssignFields(TMediaSettingsVideoDVD(standard));
    // LPCM does not lower the video rates here: they stay at 8,000,000 until ClampVideoBitRate is
    // called.
    mAudio.AssignFields(TMediaSettingsAudioDVD(audioFormat, sampleRate, channels, bitsPerSample));
    mMux.AssignFields(TMediaSettingsMuxDVD(audioFormat));
}
