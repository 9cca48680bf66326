#pragma once

// The description of one media file: its container, whether it is a still picture, its video stream,
// its audio streams (up to eight), its duration, a preview picture and two format texts, and whether
// its video and audio must be re-encoded for given encoding settings. It is made once per file, by
// probing the content at construction, and is then copied and queried freely.
//
// Times are ticks of a 90 kHz clock. Frame rates are 16.16 fixed point. Four-character codes hold their
// first character in the most significant byte.

#include "core/types/TCFString.h"
#include "core/types/TFSSpec.h"
#include "core/types/UTimeConversion.h"
#include "platform/Errors.h"

#include <QImage>

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

class CFileBitIO;
class CMediaBrowserFileInfo;
class TMediaSettingsVideo;
class TMediaSettingsAudio;

namespace platform::media {
class MediaFile;
struct MovieDescription;
}  // namespace platform::media

// Kinds of container (FileMediaInfo::mMediaFormat).
constexpr uint32_t kMediaMPEG1System = platform::FourCharCode("m1s ");
constexpr uint32_t kMediaMPEG2Program = platform::FourCharCode("m2s ");
constexpr uint32_t kMediaMPEG2Transport = platform::FourCharCode("m2t ");
constexpr uint32_t kMediaMPEG1Video = platform::FourCharCode("m1v ");
constexpr uint32_t kMediaMPEG2Video = platform::FourCharCode("m2v ");
constexpr uint32_t kMediaMPEG1Audio = platform::FourCharCode("m1a ");
constexpr uint32_t kMediaMPEG2Audio = platform::FourCharCode("m2a ");
constexpr uint32_t kMediaMovie = platform::FourCharCode("qt  ");
constexpr uint32_t kMediaAVI = platform::FourCharCode("avi ");
constexpr uint32_t kMediaWAVE = platform::FourCharCode("WAVE");
constexpr uint32_t kMediaAIFF = platform::FourCharCode("AIFF");
constexpr uint32_t kMediaSD2 = platform::FourCharCode("SD2 ");
constexpr uint32_t kMediaOggVorbis = platform::FourCharCode("OggV");
constexpr uint32_t kMediaFLAC = platform::FourCharCode("fLaC");
constexpr uint32_t kMediaAC3 = platform::FourCharCode("ac-3");
// The general MPEG code of movie tracks.
constexpr uint32_t kMediaMPEG = platform::FourCharCode("MPEG");

// Video codecs (FileVideoInfo::mCodec), besides the MPEG-1/2 codes above.
constexpr uint32_t kCodecMPEGVideo = platform::FourCharCode("mpv ");
constexpr uint32_t kCodecMPEG4Visual = platform::FourCharCode("mp4v");
constexpr uint32_t kCodecH264 = platform::FourCharCode("h264");
constexpr uint32_t kCodecAVC1 = platform::FourCharCode("avc1");

// Audio formats (FileAudioInfo::mFormat), besides the MPEG and AC-3 codes above.
constexpr uint32_t kAudioMP3 = platform::FourCharCode(".mp3");
constexpr uint32_t kAudioMPEG = platform::FourCharCode("mpa ");
constexpr uint32_t kAudioLPCM = platform::FourCharCode("lpcm");
constexpr uint32_t kAudioDTS = platform::FourCharCode("dts ");
constexpr uint32_t kAudioSDDS = platform::FourCharCode("sdds");
constexpr uint32_t kAudioMusic = platform::FourCharCode("musi");
constexpr uint32_t kAudioAAC = platform::FourCharCode("aac ");

// Ticks of the 90 kHz clock.
constexpr int64_t kTicksPerSecond = 90000;
// 90000 x 65536: a frame's duration in ticks is this over the 16.16 frame rate.
constexpr int64_t kTicksPerFrameNumerator = 5898240000LL;
// 1.0 in 16.16 fixed point.
constexpr int32_t kFixedOne = 0x10000;
// The audio list holds at most this many streams.
constexpr int32_t kMaxAudioStreams = 8;

// A frame's duration in ticks for a 16.16 rate; 0 for a rate that is not above 0.
constexpr int32_t FrameDurationForRate(int32_t frameRate)
{
    return frameRate > 0 ? int32_t(kTicksPerFrameNumerator / frameRate) : 0;
}

struct FileVideoInfo {
    uint32_t mCodec = 0;
    int32_t mWidth = 0;
    int32_t mHeight = 0;
    double mPelAspectRatio = 0;  // pixel height over width
    double mDisplayAspect = 0;
    int64_t mDuration = 0;
    int32_t mFrameRate = 0;      // 16.16
    int32_t mFrameDuration = 0;  // ticks
    int32_t mVBVBufferSize = 0;  // as coded, units of 16 kbit
    uint8_t mInterlaced = 0;
    uint8_t mHasSequenceExtension = 0;
    uint8_t mProgressiveSequence = 0;
    uint8_t mChromaFormat = 0;
    uint8_t mPictureInfoValid = 0;
    uint8_t mPictureStructure = 0;
    uint8_t mTopFieldFirst = 0;
    uint8_t mRepeatFirstField = 0;
    uint8_t mProgressiveFrame = 0;
    int32_t mBitRate = 0;
    int32_t mPID = 0;

    bool operator==(const FileVideoInfo&) const = default;
};

struct FileAudioInfo {
    uint32_t mFormat = 0;
    int16_t mChannels = 0;
    int64_t mDuration = 0;
    int32_t mSampleRate = 0;
    int16_t mLayer = 0;
    int16_t mHasCRC = 0;
    int32_t mBitRate = 0;
    uint32_t mChannelLayout = 0;  // front channels in bits 31-24, rear in 23-16, LFE in 15-8
    int32_t mBitsPerSample = 0;
    int32_t mStreamID = 0;
    uint32_t mLanguage = 0;  // a packed ISO 639 code
    // 1 for a track of a multiplex's program other than the one whose pictures are shown.
    uint8_t mOtherProgram = 0;

    bool operator==(const FileAudioInfo&) const = default;
};

struct FileMediaInfo {
    uint32_t mMediaFormat = 0;
    uint8_t mHasPicture = 0;
    uint8_t mHasVideo = 0;
    uint8_t mHasAudio = 0;
    uint8_t mIsMPEG = 0;
    uint8_t mIsTivo = 0;
    uint8_t mIsMovie = 0;
    uint8_t mFixedRate = 0;
    uint8_t mConstantPackSize = 0;
    uint8_t mIsDV = 0;
    uint8_t mIsDVDCompliant = 0;
    int64_t mDuration = 0;
    int64_t mFileSize = 0;
    int32_t mMuxRate = 0;
    int32_t mPackSize = 0;
    // Where the first pack starts: past the bytes of a pack that the file's start cut or damaged.
    int64_t mFirstPack = 0;
    FileVideoInfo mVideo{};
    FileAudioInfo mAudio{};
    int32_t mVBIPID = 0;

    bool operator==(const FileMediaInfo&) const = default;
};

// One usable track of a movie, as the format texts read it.
struct FileInfoDescription {
    // Bits 0 and 1 visual, bit 2 audible, bit 3 MPEG.
    uint32_t flags = 0;
    uint32_t mediaType = 0;  // 'vide', 'soun', 'musi'...
    // The track's sample format and what the container says of it.
    uint32_t dataFormat = 0;
    TCFString compressorName;
    int16_t channels = 0;
    double sampleRate = 0;
    int32_t sampleSize = 0;
};
constexpr uint32_t kTrackPicture = 0x1;
constexpr uint32_t kTrackVisual = 0x2;
constexpr uint32_t kTrackAudible = 0x4;
constexpr uint32_t kTrackMPEG = 0x8;
constexpr uint32_t kMediaTypeVideo = platform::FourCharCode("vide");
constexpr uint32_t kMediaTypeSound = platform::FourCharCode("soun");

class CFileInfo {
public:
    explicit CFileInfo(const TFSSpec& file);
    CFileInfo(const CFileInfo& other);
    CFileInfo& operator=(const CFileInfo& other);
    ~CFileInfo();

    // Probing; runs once, at construction.
    void GatherInfo();

    TFSSpec GetFSSpec() const { return mFSSpec; }
    void GetMediaInfo(FileMediaInfo& info) const { info = mMediaInfo; }
    const FileMediaInfo& MediaInfo() const { return mMediaInfo; }
    uint32_t GetMediaFormat() const { return mMediaInfo.mMediaFormat; }
    uint32_t GetVideoFormat() const { return mMediaInfo.mVideo.mCodec; }
    uint32_t GetAudioFormat() const { return mMediaInfo.mAudio.mFormat; }
    bool HasPicture() const { return mMediaInfo.mHasPicture != 0; }
    bool HasVideo() const { return mMediaInfo.mHasVideo != 0; }
    bool HasAudio() const { return mMediaInfo.mHasAudio != 0; }
    bool IsMPEG() const { return mMediaInfo.mIsMPEG != 0; }
    bool IsTivo() const { return mMediaInfo.mIsTivo != 0; }
    int64_t GetDuration() const { return mMediaInfo.mDuration; }
    int32_t GetFrameRate() const { return mMediaInfo.mVideo.mFrameRate; }
    bool IsWideScreen() const { return mMediaInfo.mVideo.mDisplayAspect > 1.5; }
    bool IsTopFieldFirstValid() const { return mMediaInfo.mVideo.mPictureInfoValid != 0; }
    bool IsTopFieldFirst() const { return mMediaInfo.mVideo.mTopFieldFirst != 0; }
    int32_t GetVideoPID() const { return mMediaInfo.mVideo.mPID; }
    int32_t GetAudioPID() const { return mMediaInfo.mAudio.mStreamID; }
    int32_t GetVBIPID() const { return mMediaInfo.mVBIPID; }
    bool IsDivX() const;
    bool IsMPEG4TS(uint32_t* codec = nullptr) const;
    int64_t GetPreviewTime() const;
    bool IsValid() const;
    HMSF GetDurationHMSF() const;

    // The audio list: GetAudioInfos copies up to eight entries into `out` (when given) and answers how
    // many; with no list it copies the one description and answers 1.
    int32_t GetAudioInfos(FileAudioInfo* out) const;
    int32_t GetAudioCount() const { return mAudioCount; }
    // The sound tracks past the eight the list holds, which no disc's stream has room for but whose
    // leaving out the user is told of.
    const std::vector<FileAudioInfo>& GetAudioInfosPastList() const { return mAudioPastList; }
    // The packed ISO 639 languages (0 where none is told) of the movie's subtitle tracks, in its order.
    const std::vector<uint32_t>& GetSubtitleLanguages() const { return mSubtitleLanguages; }
    int32_t GetCurrentAudioIndex() const { return mCurrentAudio; }
    bool SetCurrentAudioInfo(int32_t index);

    // Format texts.
    TCFString GetVideoFormatDescription() const;
    TCFString GetAudioFormatDescription() const { return mAudioDescription; }
    TCFString GetAudioFormatDescription(const FileAudioInfo* stream) const;
    void UpdateAudioFormatDescription();
    void CreateVideoDescription(std::span<const FileInfoDescription> tracks);
    void CreateAudioDescription(std::span<const FileInfoDescription> tracks);

    // Previews.
    void SetEnablePreview(bool enable);
    // The picture at `time` (ticks); an empty picture for files without pictures.
    QImage GetPreview(int64_t time);
    // Why the last preview asked for could not be made, when a read of the file failed: the file and the
    // byte in words; empty otherwise.
    TCFString GetPreviewReadFailure() const;

    // The movie kept open for this file (owned), or null.
    platform::media::MediaFile* GetCachedQTMovie() const { return mCachedMovie.get(); }
    void SetCachedQTMovie(std::unique_ptr<platform::media::MediaFile> movie);
    void ClearCachedQTMovie();
    bool CanOpenWithQuickTime(uint8_t* asGraphic, uint8_t* asMovie) const;

    void UpdateSettingsFromMediaBrowserFileInfo(const CMediaBrowserFileInfo& info);
    bool VideoNeedsReEncoding(const TMediaSettingsVideo& settings) const;
    bool AudioNeedsReEncoding(const TMediaSettingsAudio& settings) const;

    // The probes; each answers whether it recognised the file.
    bool GetInfoFromMPEGFile();
    bool GetInfoFromTSFile();
    bool GetInfoFromVCDFile();
    bool GetInfoFromWaveFile();
    bool GetInfoFromAIFFFile();
    bool GetInfoFromSD2File();
    bool GetInfoFromOggVorbisFile();
    bool GetInfoFromFlacFile();
    bool GetInfoFromAC3File();
    bool GetInfoFromGraphicsFile();
    bool GetInfoFromMovie(const platform::media::MovieDescription& movie);

    // The audio streams of the title set that a VOB belongs to, read from its IFO; `list` has room for
    // eight. False when the title set lists none or the IFO cannot be used.
    static bool GetAudioInfoFromDVD(const TFSSpec& vob, int32_t* count, FileAudioInfo* list);
    static bool IsTSFile(const TFSSpec& file, FileMediaInfo* info);
    static bool IsTivoFile(const TFSSpec& file);
    static bool GetMuxedPrivateAudioInfo(CFileBitIO* in, FileAudioInfo& info, uint8_t streamID,
                                         uint8_t subStreamID);

private:
    void SetEmpty();
    void TakeOver(const CFileInfo& other);
    bool ProbeAsMovie(bool aviFile);
    bool MP3FileIsValid() const;
    int32_t MakePreview(int64_t time, QImage& picture) const;
    static bool IsProcessingDefaultAudioImage();
    void FinishProbing();
    void SetSoundFileInfo(uint32_t mediaFormat, uint32_t audioFormat, int16_t channels, int32_t bits,
                          int32_t sampleRate, int64_t frames, const TCFString& codecText);
    void DescribeProgramStream(CFileBitIO& in, int64_t length);
    // The sound tracks of a program stream of more than one, listed after DescribeProgramStream.
    void ListProgramStreamTracks(CFileBitIO& in);
    void DescribeVideoElementaryStream(CFileBitIO& in, int64_t length);
    bool DescribeAudioElementaryStream(CFileBitIO& in, int64_t length);
    void BuildStandardTexts();
    TCFString StandardAudioText(const FileAudioInfo& stream) const;

    QImage mPreview;
    TCFString mPreviewReadFailure;  // why the last preview was not made, when a read failed
    int64_t mPreviewTime = kTicksPerSecond;
    bool mEnablePreview = true;
    std::unique_ptr<platform::media::MediaFile> mCachedMovie;
    FileMediaInfo mMediaInfo{};
    int32_t mAudioCount = 0;
    std::array<FileAudioInfo, kMaxAudioStreams> mAudioInfos{};
    std::vector<FileAudioInfo> mAudioPastList;
    std::vector<uint32_t> mSubtitleLanguages;
    int32_t mCurrentAudio = 0;
    TCFString mVideoDescription;
    TCFString mAudioDescription;
    bool mGathered = false;
    TFSSpec mFSSpec;
    // Guards the preview picture and its time: previews are asked for from worker threads too.
    mutable std::mutex mPreviewLock;
    // The preview time, within the movie; under mPreviewLock.
    int64_t PreviewTimeWithin() const;
};

// The shared description of the picture shown for audio-only items, made on first use; null until the
// application names that picture's file.
const CFileInfo* GetDefaultAudioImageInfo();
void SetDefaultAudioImageSpec(const TFSSpec& file);
// The name has the extension of a picture format.
bool CFileInfoHasGraphicsExtension(const TFSSpec& file);

// "Dolby Digital, 3/2/LFE" and the like, from an AC-3 channel layout.
TCFString AC3Description(uint32_t channelLayout);
// The codec text of one movie track.
TCFString GetCodecNameFromFileInfoDescription(const FileInfoDescription& entry);
