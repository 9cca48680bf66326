#pragma once

#include "core/types/TCFString.h"

#include <cstdint>
#include <string>
#include <vector>

class CFileInfo;
struct FileMediaInfo;
struct TMediaSettingsPrefs;

// What an encoded MPEG stream must look like: its video, its audio and how the two are multiplexed,
// and one bundle of the three for a disc format. These are plain values: a job copies them into
// every thread that needs them. Bit rates are bits per second, frame rates frames per 1000 seconds
// (29970 is 29.97 frames/s), buffer sizes bytes and times 90 kHz ticks.

enum MediaSettingsVideoFormat : int32_t {
    kMediaSettingsVideoFormatNotSet = 0,
    kMediaSettingsVideoFormatMPEG1 = 2,
    kMediaSettingsVideoFormatMPEG2 = 3,
};

// Every value other than NTSC is taken as PAL by the disc constructors.
enum MediaSettingsVideoStandard : int32_t {
    kMediaSettingsVideoStandardNTSC = 1,
    kMediaSettingsVideoStandardPAL = 2,
};

enum MediaSettingsAudioFormat : int32_t {
    kMediaSettingsAudioFormatNotSet = 0,
    kMediaSettingsAudioFormatLPCM = 1,
    kMediaSettingsAudioFormatAC3 = 2,
    kMediaSettingsAudioFormatMPEG = 3,  // MPEG-1 Layer II
};

enum MediaSettingsSystemType : int32_t {
    kMediaSettingsSystemNotSet = 0,
    kMediaSettingsSystemVCD = 1,
    kMediaSettingsSystemSVCD = 2,
    kMediaSettingsSystemDVD = 3,
    kMediaSettingsSystemOther = 4,  // video that is not MPEG-1/2: never adapted to a source
};

enum MediaSettingsReEncoding : int32_t {
    kMediaSettingsReEncodeAuto = 0,
    kMediaSettingsReEncodeAlways = 1,
    kMediaSettingsReEncodeNever = 2,
};

// The tag of a part.
enum MediaSettingsKind : int32_t {
    kMediaSettingsKindVideo = 1,
    kMediaSettingsKindAudio = 2,
    kMediaSettingsKindMux = 3,
    kMediaSettingsKindSystem = 4,
};

// The sample format flags of a PCM stream description: signed integer, big-endian, packed.
constexpr uint32_t kMediaSettingsPCMFlagsSignedBigPacked = 14;

// The bit-rate table offered to the user, compiled in beside the other data files.
inline constexpr char kVideoBitratesResource[] = "data/MPEGEncoderVideoBitrates.xml";
inline constexpr char kVideoBitratesKey[] = "bitrates";
// The string list with the three bit-rate formats: Mbit/s with a decimal, whole Mbit/s, kbit/s.
constexpr int32_t kVideoBitrateStringsList = 8135;

class TMediaSettings {
public:
    explicit TMediaSettings(int32_t kind = 0) : mKind(kind) {}
    TMediaSettings(const TMediaSettings&) = default;
    TMediaSettings& operator=(const TMediaSettings&) = default;
    virtual ~TMediaSettings() = default;

    // 2 for a double-speed Video CD source (MPEG-1 at 2,300,000 bit/s in the VCD sizes), else 1.
    static int32_t GetSpeedFactor(const CFileInfo* source);
    static int32_t GetSpeedFactor(const FileMediaInfo* source);

    // The process-wide table of video bit rates behind the settings' slider. Safe from any thread.
    static void InitVideoBitrateVectorFromFile();
    static void InitVideoBitrateSlider();
    static int32_t GetVideoSliderMaximum();
    static int32_t VideoBitrateToSliderValue(int32_t bitRate);
    static int32_t SliderValueToVideoBitrate(int32_t position);
    static TCFString GetVideoBitrateString(int32_t bitRate);
    // The table as it stands, for the settings dialog and tests.
    static std::vector<int32_t> GetVideoBitrates();
    // Loads the table from the bytes of a property list; answers whether they held one. Exposed so that
    // a damaged table file can be tried without replacing the compiled-in one.
    static bool LoadVideoBitratesFromData(const std::vector<uint8_t>& bytes);

    int32_t mKind = 0;
};

class TMediaSettingsVideo : public TMediaSettings {
public:
    TMediaSettingsVideo() : TMediaSettings(kMediaSettingsKindVideo) {}
    TMediaSettingsVideo(const TMediaSettingsVideo&) = default;
    TMediaSettingsVideo& operator=(const TMediaSettingsVideo&) = default;
    ~TMediaSettingsVideo() override = default;

    // Lets a source that already suits the disc pass through: see the adaptation rules in the source.
    virtual void UpdateFromFileInfo(const CFileInfo* source, int32_t systemType, bool adapt, bool force);
    // The same from a description alone.
    void UpdateFromMediaInfo(const FileMediaInfo* source, int32_t systemType, bool adapt, bool force);
    virtual void UpdateFromSettingsPrefs(const TMediaSettingsPrefs& prefs);
    virtual void UpdateFromSettingsPrefsTriStateValues(const TMediaSettingsPrefs& prefs);

    // Every field but the still-picture flag and the tag.
    bool operator==(const TMediaSettingsVideo& other) const;
    bool operator!=(const TMediaSettingsVideo& other) const { return !(*this == other); }

    // Copies the data fields of a disc kind into this one, leaving the tag.
    void AssignFields(const TMediaSettingsVideo& other);
    // Maximum, minimum and average alike.
    void SetAllBitRates(int32_t bitRate)
    {
        mBitRateMax = bitRate;
        mBitRateMin = bitRate;
        mBitRateAverage = bitRate;
    }

    int32_t mReEncoding = kMediaSettingsReEncodeAuto;
    bool mSourceIsTransportStream = false;
    int32_t mFormat = kMediaSettingsVideoFormatNotSet;
    int32_t mWidth = 352;
    int32_t mHeight = 240;
    int32_t mFrameRate = 29970;
    int32_t mBitRateMax = 1151600;
    int32_t mStandard = kMediaSettingsVideoStandardNTSC;
    int32_t mGOPSize = 15;
    int32_t mAnchorDistance = 3;
    int32_t mSTDBufferSize = 47104;  // bytes; the muxer takes units of 1024
    int32_t mVBVBufferSize = 40960;  // bytes; the codec takes units of 2048
    int32_t mEncoderQuality = 50;    // 0, 50 or 100
    bool mStillPicture = false;
    bool mTopFieldFirst = true;
    bool mVariableBitRate = false;
    bool mProgressive = true;
    bool mSingleField = false;  // the pictures are blended from both fields of each frame
    bool mVCDCompliant = false;
    bool mAspect16x9 = false;
    bool mNoSDKOption = false;
    int32_t mBitRateMin = 1151600;
    int32_t mBitRateAverage = 1151600;
    int32_t mMotionSearch = 0;  // bit 0 a flag, bits 1-4 a search level (or the raw preference)
    uint8_t mStreamID = 0xE0;
};

class TMediaSettingsAudio : public TMediaSettings {
public:
    TMediaSettingsAudio() : TMediaSettings(kMediaSettingsKindAudio) {}
    TMediaSettingsAudio(const TMediaSettingsAudio&) = default;
    TMediaSettingsAudio& operator=(const TMediaSettingsAudio&) = default;
    ~TMediaSettingsAudio() override = default;

    virtual void UpdateFromFileInfo(const CFileInfo* source, int32_t systemType);
    void UpdateFromMediaInfo(const FileMediaInfo* source, int32_t systemType);
    virtual void UpdateFromSettingsPrefs(const TMediaSettingsPrefs& prefs);

    // The fields that change the stream: AC-3 and LPCM add their own.
    bool operator==(const TMediaSettingsAudio& other) const;
    bool operator!=(const TMediaSettingsAudio& other) const { return !(*this == other); }

    void AssignFields(const TMediaSettingsAudio& other);

    int32_t mReEncoding = kMediaSettingsReEncodeAuto;
    int32_t mFormat = kMediaSettingsAudioFormatNotSet;
    int32_t mSampleRate = 44100;
    int32_t mChannels = 2;
    int32_t mBitRate = 224000;
    int32_t mLayer = 2;
    int32_t mPacketPadding = 0;  // bytes left unused at the end of every audio packet
    int32_t mSTDBufferSize = 4096;
    int32_t mErrorProtection = 0;  // MPEG audio frames carry a CRC
    uint8_t mAC3DynamicRange = 0;
    uint8_t mAC3DualMono = 0;
    bool mLargeLPCM = false;  // LPCM too long for the AIFF-C form goes out headerless
    int32_t mBitsPerSample = 16;
    uint32_t mSampleFormatFlags = kMediaSettingsPCMFlagsSignedBigPacked;
};

class TMediaSettingsMux : public TMediaSettings {
public:
    TMediaSettingsMux() : TMediaSettings(kMediaSettingsKindMux) {}
    TMediaSettingsMux(const TMediaSettingsMux&) = default;
    TMediaSettingsMux& operator=(const TMediaSettingsMux&) = default;
    ~TMediaSettingsMux() override = default;

    void AssignFields(const TMediaSettingsMux& other);

    int32_t mSystemFormat = 0;  // 1 an MPEG-1 system stream; anything else an MPEG-2 program stream
    int32_t mSectorsPerSecond = 0;
    int32_t mPacketSize = 2324;
    int32_t mSectorSize = 2324;
    int32_t mMuxRate = 0;  // bits per second; the muxer takes bytes per second
    bool mWriteEmptySectors = true;
    bool mAlignSequenceHeaders = false;
    bool mUseNavPacks = false;
    int32_t mISOEndCode = 0;
    int32_t mMaxSCRDistance = 30000;
};

class TMediaSettingsSystem : public TMediaSettings {
public:
    TMediaSettingsSystem() : TMediaSettings(kMediaSettingsKindSystem) {}
    TMediaSettingsSystem(const TMediaSettingsSystem&) = default;
    TMediaSettingsSystem& operator=(const TMediaSettingsSystem&) = default;
    ~TMediaSettingsSystem() override = default;

    // `asset` is not looked at; callers pass the asset, its video and audio descriptions, the system
    // type and true for the three flags.
    virtual void UpdateAllFromFileInfo(const void* asset, const CFileInfo* videoSource,
                                       const CFileInfo* audioSource, int32_t systemType, bool force,
                                       bool adaptVideo, bool adaptAudio);
    void UpdateAllFromMediaInfo(const FileMediaInfo* videoSource, const FileMediaInfo* audioSource,
                                int32_t systemType, bool force, bool adaptVideo, bool adaptAudio);
    // DVD-Video with LPCM leaves less room for video: 5,000,000 bit/s at 24 bits, else 8,000,000.
    virtual void ClampVideoBitRate(bool hasVideo, bool hasAudio);

    int32_t mSystemType = kMediaSettingsSystemNotSet;
    TMediaSettingsVideo mVideo;
    TMediaSettingsAudio mAudio;
    TMediaSettingsMux mMux;
};

// ---- The disc kinds: each starts from the defaults and changes only what its disc needs. ----------

class TMediaSettingsVideoDVD : public TMediaSettingsVideo {
public:
    explicit TMediaSettingsVideoDVD(int32_t standard);
};

class TMediaSettingsVideoSVCD : public TMediaSettingsVideo {
public:
    explicit TMediaSettingsVideoSVCD(int32_t standard);
};

class TMediaSettingsVideoVCD : public TMediaSettingsVideo {
public:
    TMediaSettingsVideoVCD(int32_t standard, const CFileInfo* source, int32_t quality);
    TMediaSettingsVideoVCD(int32_t standard, const FileMediaInfo* source, int32_t quality);
};

class TMediaSettingsVideoStillPicture : public TMediaSettingsVideo {
public:
    TMediaSettingsVideoStillPicture(int32_t format, int32_t standard, int32_t width, int32_t height,
                                    int32_t bitRate, bool progressive);
};

// The AC-3 rate of a track of `channels` on a DVD: what a mono, stereo or 5.1 track is usually given,
// or the preference's rate when one is set, never above a mono track's or below a 5.1 one's.
int32_t AC3BitRateForChannels(int32_t channels);

class TMediaSettingsAudioDVD : public TMediaSettingsAudio {
public:
    TMediaSettingsAudioDVD(int32_t format, int32_t sampleRate, int32_t channels, int32_t bitsPerSample);
};

class TMediaSettingsAudioSVCD : public TMediaSettingsAudio {
public:
    TMediaSettingsAudioSVCD();
};

class TMediaSettingsAudioVCD : public TMediaSettingsAudio {
public:
    TMediaSettingsAudioVCD();
};

class TMediaSettingsMuxDVD : public TMediaSettingsMux {
public:
    explicit TMediaSettingsMuxDVD(int32_t audioFormat = kMediaSettingsAudioFormatNotSet);
};

class TMediaSettingsMuxSVCD : public TMediaSettingsMux {
public:
    TMediaSettingsMuxSVCD();
};

class TMediaSettingsMuxVCD : public TMediaSettingsMux {
public:
    explicit TMediaSettingsMuxVCD(const CFileInfo* source);
    explicit TMediaSettingsMuxVCD(const FileMediaInfo* source);
};

class TMediaSettingsSystemVCD : public TMediaSettingsSystem {
public:
    TMediaSettingsSystemVCD(int32_t standard, const CFileInfo* source);
    TMediaSettingsSystemVCD(int32_t standard, const FileMediaInfo* source);
};

class TMediaSettingsSystemSVCD : public TMediaSettingsSystem {
public:
    explicit TMediaSettingsSystemSVCD(int32_t standard);
};

class TMediaSettingsSystemDVD : public TMediaSettingsSystem {
public:
    TMediaSettingsSystemDVD(int32_t standard, int32_t audioFormat, int32_t sampleRate, int32_t channels,
                            int32_t bitsPerSample);
};
