#include "media/convert/CMediaConverter.h"

#include "audio/files/SoundMode.h"
#include "core/CProgressIndicator.h"
#include "core/Failure.h"
#include "core/GivenUpFailure.h"
#include "core/LException.h"
#include "core/Log.h"
#include "core/threads/LXMainThreadSwitcher.h"
#include "core/threads/LXThread.h"
#include "core/types/CBigFile.h"
#include "core/types/CFile.h"
#include "core/types/Extended80.h"
#include "core/types/Int64.h"
#include "core/types/UFSSpec.h"
#include "media/convert/CMediaConsumerCallback.h"
#include "media/convert/CMediaConverterDataConsumer.h"
#include "media/convert/CMediaConverterProgressHandler.h"
#include "media/convert/CMediaConverterSupervisor.h"
#include "media/convert/CTimeMeasurer.h"
#include "media/convert/CVeskoExportThread.h"
#include "media/convert/CVeskoExporter.h"
#include "media/convert/IMediaConverterAsset.h"
#include "media/convert/MediaConverterErrors.h"
#include "media/convert/UMediaConvertedItems.h"
#include "media/convert/UVeskoMediaAsset.h"
#include "media/convert/codecs/MKDL.h"
#include "media/convert/probe/CFileInfo.h"
#include "media/convert/threads/CMediaEncoderBufferQueues.h"
#include "media/convert/threads/CMediaMuxerMulti.h"
#include "media/convert/threads/CMediaThread.h"
#include "platform/Errors.h"
#include "platform/MainLoop.h"
#include "platform/media/MediaFile.h"
#include "platform/media/MovieProbe.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <limits>

namespace {

constexpr uint32_t kFourCCUnknown = platform::FourCharCode("????");
constexpr int32_t kNavigationPackBytes = 2048;
constexpr int32_t kAIFCHeaderSize = 60;
// The waiting loop's sleep and the least time between two progress steps.
constexpr int32_t kWaitSleepMilliseconds = 10;
constexpr int64_t kProgressStepMicroseconds = 10000;
// A preview export ends once its export thread has all it needs.
constexpr int32_t kPreviewExportEnded = 1;

// Four-character codes of the inputs the job reads without the movie layer.
constexpr uint32_t kFormatElementaryVideo[] = {kMediaMPEG1Video, kMediaMPEG2Video, kCodecMPEGVideo};
constexpr uint32_t kFormatProgram[] = {kMediaMPEG1System, kMediaMPEG2Program};
constexpr uint32_t kFormatElementaryAudio[] = {
    kAudioLPCM, kMediaAIFF, kMediaOggVorbis,  kMediaWAVE,       kMediaSD2,
    kMediaAC3,  kMediaFLAC, kMediaMPEG1Audio, kMediaMPEG2Audio, kAudioMPEG};

template <size_t N>
bool OneOf(uint32_t code, const uint32_t (&codes)[N])
{
    return std::find(std::begin(codes), std::end(codes), code) != std::end(codes);
}

int32_t VideoKindOf(uint32_t format)
{
    if (OneOf(format, kFormatProgram))
        return kMediaInputProgram;
    if (OneOf(format, kFormatElementaryVideo))
        return kMediaInputElementary;
    if (format == kMediaMPEG2Transport)
        return kMediaInputTransport;
    return kMediaInputMovie;
}

int32_t AudioKindOf(uint32_t format)
{
    if (OneOf(format, kFormatProgram))
        return kMediaInputProgram;
    if (OneOf(format, kFormatElementaryAudio))
        return kMediaInputElementary;
    if (format == kMediaMPEG2Transport)
        return kMediaInputTransport;
    return kMediaInputMovie;
}

// The recording demultiplexer cuts MPEG-1/2 video into GOPs; the H.264 or MPEG-4 pictures of a recording
// are read through the movie reader, which decodes them. Its sound is still the demultiplexer's.
uint32_t InputFormatOf(const CFileInfo& info)
{
    const uint32_t format = info.GetMediaFormat();
    const uint32_t codec = info.MediaInfo().mVideo.mCodec;
    if (format == kMediaMPEG2Transport && info.HasVideo() && codec != kMediaMPEG1Video &&
        codec != kMediaMPEG2Video)
        return kMediaMovie;
    return format;
}

// The decoder's own bound: each side at least one pixel, and the padded picture addressable in bytes.
bool IsDecodablePictureSize(int32_t width, int32_t height)
{
    constexpr int64_t kDecoderPadding = 128;
    constexpr int64_t kDecoderArea = std::numeric_limits<int32_t>::max() / 8;
    return width > 0 && height > 0 && (width + kDecoderPadding) * (height + kDecoderPadding) < kDecoderArea;
}

int64_t WholeSeconds(const CFileInfo* info)
{
    return info ? info->GetDuration() / kTicksPerSecond : 0;
}

// A thread of the pass waiting on a queue stops once the pass has broken down, with the code of the
// thread that broke it, so that a reader outside the pass never waits for bytes that cannot come.
class CPassFailureCheck : public CMediaCancelCheck {
public:
    explicit CPassFailureCheck(CThreadController* controller) : fController(controller) {}
    void CheckCancel() override
    {
        if (fController && fController->GetControllerState() != LXThreadController::kAlive) {
            const int32_t error = fController->GetKillError();
            LException::Throw(error != 0 ? error : kErrUserCanceled);
        }
    }

private:
    CThreadController* fController = nullptr;
};

void PutU32(uint8_t* out, uint32_t v)
{
    out[0] = uint8_t(v >> 24);
    out[1] = uint8_t(v >> 16);
    out[2] = uint8_t(v >> 8);
    out[3] = uint8_t(v);
}

void PutU16(uint8_t* out, uint16_t v)
{
    out[0] = uint8_t(v >> 8);
    out[1] = uint8_t(v);
}

}  // namespace

CMediaConverter::CMediaConverter()
{
    MKDL_Startup();
}

CMediaConverter::~CMediaConverter()
{
    // An export thread that still runs uses the exporter and this job: it is stopped and waited for.
    if (fExportThread) {
        if (fExporter && !fExportDone)
            fExporter->SetCancelled(true);
        EndExportThread();
    }
    try {
        Cleanup();
    } catch (...) {
        LogCaught();
    }
}

// ---- Inputs and settings ----------------------------------------------------------------------------

void CMediaConverter::SetVideoTFSSpec(const TFSSpec* file, const CFileInfo* description, bool singleFrame)
{
    fVideoInfo.reset();
    if (!file) {
        fHasVideo = false;
        return;
    }
    fVideoInput = *file;
    fVideoInfo = description ? std::make_unique<CFileInfo>(*description) : std::make_unique<CFileInfo>(*file);
    fHasVideo = true;
    fSingleFrame = singleFrame;
}

void CMediaConverter::SetAudioTFSSpec(const TFSSpec* file, const CFileInfo* description)
{
    fAudioInfo.reset();
    if (!file) {
        fHasAudio = false;
        return;
    }
    fAudioInput = *file;
    fAudioInfo = description ? std::make_unique<CFileInfo>(*description) : std::make_unique<CFileInfo>(*file);
    fHasAudio = true;
}

void CMediaConverter::SetSubpictureTFSSpec(const TFSSpec* file)
{
    fHasSubpicture = file != nullptr;
    if (file)
        fSubpictureInput = *file;
}

void CMediaConverter::SetNV_PCKInfoTFSSpec(const TFSSpec* file)
{
    fHasNavInfoFile = file != nullptr;
    if (file)
        fNavInfoFile = *file;
}

void CMediaConverter::SetNV_PCKDataTFSSpec(const TFSSpec* file)
{
    fHasNavDataFile = file != nullptr;
    fNavDataFileTried = false;
    if (file)
        fNavDataFile = *file;
}

void CMediaConverter::SetFileRanges(const std::vector<OffsetSizePair>& ranges)
{
    fFileRanges = ranges;
}

void CMediaConverter::SetupForExport(const TFSSpec& file, IMediaConverterAsset* asset)
{
    fExportFile = file;
    fExportedAsset = asset;
}

TFSSpec CMediaConverter::GetFSSpecForExport() const
{
    return fExportFile;
}

IMediaConverterAsset* CMediaConverter::GetExportedAsset() const
{
    return fExportedAsset;
}

void CMediaConverter::SetMovieAsset(IMediaConverterAsset* asset)
{
    fMovieAsset = asset;
}

void CMediaConverter::SetAudioStreamIndex(int32_t index)
{
    fAudioStreamIndex = index;
}

void CMediaConverter::SetStartTime90000(int64_t time)
{
    fStartTime = time;
}

void CMediaConverter::SetEndTime90000(int64_t time)
{
    fEndTime = time;
}

int64_t CMediaConverter::GetStartTime90000() const
{
    return fStartTime;
}

int64_t CMediaConverter::GetEndTime90000() const
{
    return fEndTime;
}

void CMediaConverter::SetDoSystemHeader(bool write)
{
    fWriteSystemHeader = write;
}

void CMediaConverter::SetDoISOEndCode(int32_t code)
{
    fISOEndCode = code;
}

void CMediaConverter::SetSettings(const TMediaSettingsSystem& settings)
{
    fSettings = settings;
    std::lock_guard guard(fNavigationLock);
    fMediaInformation.SetVideoSettings(settings.mVideo);
    fMediaInformation.SetAudioSettings(settings.mAudio);
    fMediaInformation.SetMuxSettings(settings.mMux);
}

const TMediaSettingsSystem& CMediaConverter::GetSettings() const
{
    return fSettings;
}

void CMediaConverter::SetProgressIndicator(CProgressIndicator* indicator, int32_t base)
{
    fProgressIndicator = indicator;
    fProgressBase = base;
}

void CMediaConverter::SetDataConsumer(CMediaConverterDataConsumer* consumer)
{
    fDataConsumer = consumer;
}

void CMediaConverter::SetMuxerInfoClient(CMuxerInfoClient* client)
{
    fMuxerInfoClient = client;
}

void CMediaConverter::SetForceReEncoding(bool force)
{
    fForceReEncoding = force;
}

bool CMediaConverter::GetVideoNeedsReEncoding() const
{
    return fVideoNeedsReEncoding;
}

bool CMediaConverter::GetAudioNeedsReEncoding() const
{
    return fAudioNeedsReEncoding;
}

void CMediaConverter::ClearVideoNeedsReEncoding()
{
    fVideoNeedsReEncoding = false;
    fVideoKind = kMediaInputElementary;
    fSameMuxedFile = false;
    fSourceKeptInStep = false;
    // Pass 2 reads a stream that is not re-encoded from its input.
    if (fHasVideo)
        fPass2VideoFile = fVideoInput;
}

void CMediaConverter::ClearAudioNeedsReEncoding()
{
    fAudioNeedsReEncoding = false;
    fAudioKind = kMediaInputElementary;
    fSameMuxedFile = false;
    fSourceKeptInStep = false;
    if (fHasAudio)
        fPass2AudioFile = fAudioInput;
}

void CMediaConverter::SetTimeForPass0(int32_t time)
{
    fTimeForPass0 = time;
}

void CMediaConverter::SetTimeForPass1(int32_t time)
{
    fTimeForPass1 = time;
}

void CMediaConverter::SetTimeForPass2(int32_t time)
{
    fTimeForPass2 = time;
}

int32_t CMediaConverter::GetTimeForPass0() const
{
    return fTimeForPass0;
}

int32_t CMediaConverter::GetTimeForPass1() const
{
    return fTimeForPass1;
}

int32_t CMediaConverter::GetTimeForPass2() const
{
    return fTimeForPass2;
}

int32_t CMediaConverter::GetTimeForScanning(int64_t size) const
{
    return 5 * int32_t(size / 0xA00000);
}

int64_t CMediaConverter::GetMediaSize() const
{
    return fMediaSize;
}

TFSSpec CMediaConverter::GetPass2VideoSpec() const
{
    return fPass2VideoFile;
}

TFSSpec CMediaConverter::GetPass2AudioSpec() const
{
    return fPass2AudioFile;
}

CMediaConverterSupervisor* CMediaConverter::GetSupervisor() const
{
    return fSupervisor.get();
}

void CMediaConverter::SetChapterSpec(const MediaChapterSpec& spec)
{
    fChapterSpec = spec;
}

MediaChapterSpec CMediaConverter::GetChapterSpec() const
{
    return fChapterSpec;
}

void CMediaConverter::SetExporter(CVeskoExporter* exporter)
{
    fExporter.reset(exporter);
}

CVeskoExporter* CMediaConverter::GetExporter() const
{
    return fExporter.get();
}

void CMediaConverter::SetExportDone()
{
    fExportDone = true;
}

void CMediaConverter::AdvanceExportPassIndex()
{
    ++fExportPassIndex;
}

// ---- Decisions ----------------------------------------------------------------------------------------

void CMediaConverter::DoPrepare()
{
    CTimeMeasurer timer("CMediaConverter::DoPrepare()");
    if (fExporter) {
        if (std::unique_ptr<TMediaSettingsSystem> settings = fExporter->CreateMediaSettings())
            SetSettings(*settings);
    }
    fCurrentInput = TFSSpec();
    fPassIndex = kMediaPassIdle;
    fSameMuxedFile = false;
    fVideoKind = kMediaInputNone;
    fAudioKind = kMediaInputNone;
    fProgressAttached = false;
    if (fVideoInfo)
        fVideoInfo->SetCurrentAudioInfo(fAudioStreamIndex);
    if (fAudioInfo)
        fAudioInfo->SetCurrentAudioInfo(fAudioStreamIndex);

    // A disc's stream without a picture would hold sound and navigation alone, which no disc's
    // authoring or player takes as a title: sound files go into a music folder.
    const int32_t system = fSettings.mSystemType;
    if (!fHasVideo && !fExporter &&
        (system == kMediaSettingsSystemDVD || system == kMediaSettingsSystemSVCD ||
         system == kMediaSettingsSystemVCD))
        LException::Throw(platform::media::kErrNoVideoStream);
    DecideVideo();
    DecideAudio();
    DecideOtherSoundTracks();
    FitVideoBesideSound();
    {
        // The disc's authoring describes each track of the stream from the table.
        std::lock_guard guard(fNavigationLock);
        fMediaInformation.SetSoundTracks(GetSoundTracks());
    }
    fSameMuxedFile = fVideoKind == fAudioKind && fVideoKind != kMediaInputNone && fHasVideo && fHasAudio &&
                     fVideoInput == fAudioInput;
    fSourceKeptInStep = fSameMuxedFile;
    NamePass2Files();
    ComputePassTimes();
}

int32_t CMediaConverter::KindToRead(int32_t streamKind, bool reEncodes) const
{
    const bool partByTime = fEndTime > fStartTime && fFileRanges.empty();
    return partByTime && reEncodes && !fExporter ? int32_t(kMediaInputMovie) : streamKind;
}

void CMediaConverter::DecideVideo()
{
    if (!fHasVideo || !fVideoInfo) {
        fVideoNeedsReEncoding = false;
        return;
    }
    // Without a picture that decodes the stream would hold sound and navigation alone, which no disc's
    // authoring accepts.
    const FileVideoInfo& picture = fVideoInfo->MediaInfo().mVideo;
    if (fVideoInfo->HasVideo() && !IsDecodablePictureSize(picture.mWidth, picture.mHeight))
        LException::Throw(kErrMediaPictureSize);
    fVideoNeedsReEncoding = fExporter ? false : fVideoInfo->VideoNeedsReEncoding(fSettings.mVideo);
    fVideoNeedsReEncoding = fVideoNeedsReEncoding || fForceReEncoding;
    fVideoKind = KindToRead(VideoKindOf(InputFormatOf(*fVideoInfo)), fVideoNeedsReEncoding);
    // A song's still picture that is already a disc stream goes as it is; a title page drawn as a
    // movie is encoded like any movie.
    if (fSettings.mSystemType == kMediaSettingsSystemDVD && fMovieAsset && fMovieAsset->IsSoundFileAsset() &&
        fVideoKind != kMediaInputMovie)
        fVideoNeedsReEncoding = false;
}

void CMediaConverter::DecideAudio()
{
    if (!fHasAudio || !fAudioInfo) {
        fAudioNeedsReEncoding = false;
        return;
    }
    GetSoundDataBounds(fAudioInput, fSoundDataStart, fSoundDataSize, fSwapType);
    fAudioNeedsReEncoding = fExporter ? false : fAudioInfo->AudioNeedsReEncoding(fSettings.mAudio);
    fAudioNeedsReEncoding = fAudioNeedsReEncoding || fForceReEncoding;
    fAudioKind = KindToRead(AudioKindOf(fAudioInfo->GetMediaFormat()), fAudioNeedsReEncoding);
    // The AC-3 encoder makes mono, stereo and 5.1: more channels become 5.1, other surround layouts
    // stereo, each mixed rather than dropped.
    if (fAudioNeedsReEncoding && fSettings.mAudio.mFormat == kMediaSettingsAudioFormatAC3 &&
        fSettings.mAudio.mChannels > 2)
        fSettings.mAudio.mChannels = fSettings.mAudio.mChannels >= 6 ? 6 : 2;
}

int32_t MostSoundTracksOf(int32_t systemType)
{
    switch (systemType) {
    case kMediaSettingsSystemDVD: return CMediaMuxerMulti::kMostAudioTracks;
    case kMediaSettingsSystemSVCD: return 2;
    default: return 1;
    }
}

namespace {

constexpr int32_t kSurroundChannels = 6;

// What a track of `sourceChannels` becomes: AC-3 keeps 5.1 and mono, MPEG audio on these discs is
// stereo or mono; everything else is mixed to stereo.
int32_t TargetChannels(int32_t format, int32_t sourceChannels)
{
    if (sourceChannels == 1)
        return 1;
    if (format == kMediaSettingsAudioFormatAC3 && sourceChannels >= kSurroundChannels)
        return kSurroundChannels;
    return 2;
}

}  // namespace

void CMediaConverter::DecideOtherSoundTracks()
{
    fOtherSoundTracks.clear();
    // A movie's tracks are decoded one by one. So are a recording's besides the one its demultiplexer
    // follows, whatever is done with that one: the media libraries read the transport stream too, and
    // find each track by its PID. An exporter's file takes the one it is given; LPCM tracks would each
    // need a container of their own.
    if (!fHasAudio || !fAudioInfo || fExporter)
        return;
    const bool recording = fAudioKind == kMediaInputTransport;
    if (!(fAudioKind == kMediaInputMovie && fAudioNeedsReEncoding) && !recording)
        return;
    std::array<FileAudioInfo, kMaxAudioStreams> tracks{};
    const int32_t count = std::clamp(fAudioInfo->GetAudioInfos(tracks.data()), 0, kMaxAudioStreams);
    const std::vector<FurtherSoundTrack> further =
        FurtherSoundTracks(std::span(tracks.data(), size_t(count)), fAudioStreamIndex, fSettings);
    // The libraries' own list, for a recording of more than the one track followed.
    std::vector<int32_t> libraryPIDs;
    if (recording && !further.empty()) {
        platform::media::MovieDescription movie;
        if (platform::media::ProbeMovie(fAudioInput.GetPOSIXPath(), movie) != 0)
            return;
        for (const platform::media::MovieSoundTrack& sound : movie.sound)
            libraryPIDs.push_back(sound.containerId);
    }
    const size_t room = size_t(MostSoundTracksOf(fSettings.mSystemType) - 1);
    for (const FurtherSoundTrack& track : further) {
        if (fOtherSoundTracks.size() >= room)
            break;
        OtherSoundTrack other;
        other.libraryTrack = track.track.sourceIndex;
        if (recording) {
            const auto found = std::find(libraryPIDs.begin(), libraryPIDs.end(), track.streamId);
            if (found == libraryPIDs.end())
                continue;
            other.libraryTrack = int32_t(found - libraryPIDs.begin());
        }
        other.track = track.track;
        other.settings = track.settings;
        fOtherSoundTracks.push_back(other);
        platform::Log("sound track " + std::to_string(other.track.sourceIndex) + " re-encoded as " +
                      (other.settings.mFormat == kMediaSettingsAudioFormatAC3 ? "AC-3" : "MPEG audio"));
    }
}

namespace {

// The coding a further track takes in a stream of `settings`: on a DVD an AC-3 track stays AC-3 and an
// MPEG audio track stays MPEG audio where the system allows it (NTSC players may leave it silent, so there
// it becomes AC-3); any other track, and every track of the other discs, takes the chosen track's coding.
int32_t OwnSoundFormat(const FileAudioInfo& track, const TMediaSettingsSystem& settings)
{
    const int32_t chosen = settings.mAudio.mFormat;
    if (settings.mSystemType != kMediaSettingsSystemDVD)
        return chosen;
    if (track.mFormat == kMediaAC3)
        return kMediaSettingsAudioFormatAC3;
    const bool mpeg = track.mFormat == kMediaMPEG1Audio || track.mFormat == kMediaMPEG2Audio;
    if (mpeg && settings.mVideo.mStandard != kMediaSettingsVideoStandardNTSC)
        return kMediaSettingsAudioFormatMPEG;
    if (mpeg)
        return kMediaSettingsAudioFormatAC3;
    return chosen;
}

}  // namespace

std::vector<FurtherSoundTrack> FurtherSoundTracks(std::span<const FileAudioInfo> tracks, int32_t chosen,
                                                  const TMediaSettingsSystem& settings, size_t most)
{
    std::vector<FurtherSoundTrack> further;
    const TMediaSettingsAudio& audio = settings.mAudio;
    if (audio.mFormat != kMediaSettingsAudioFormatAC3 && audio.mFormat != kMediaSettingsAudioFormatMPEG)
        return further;
    for (size_t i = 0; i < tracks.size() && further.size() < most; ++i) {
        if (int32_t(i) == chosen || tracks[i].mOtherProgram != 0 || tracks[i].mFormat == 0)
            continue;
        FurtherSoundTrack track;
        track.streamId = tracks[i].mStreamID;
        const int32_t format = OwnSoundFormat(tracks[i], settings);
        track.settings = audio;
        if (format != audio.mFormat) {
            track.settings.AssignFields(TMediaSettingsAudioDVD(format, audio.mSampleRate, 2, 16));
            track.settings.mReEncoding = audio.mReEncoding;
        }
        track.settings.mChannels = TargetChannels(format, tracks[i].mChannels);
        // Each track is coded at the rate its own channels need, not at the chosen track's.
        if (format == kMediaSettingsAudioFormatAC3)
            track.settings.mBitRate = AC3BitRateForChannels(track.settings.mChannels);
        track.track = {int32_t(i), track.settings.mChannels, tracks[i].mLanguage, format};
        further.push_back(track);
    }
    return further;
}

namespace {

// The bits a second of a sound track takes in the stream.
int64_t SoundBitRate(const TMediaSettingsAudio& audio)
{
    if (audio.mFormat == kMediaSettingsAudioFormatLPCM)
        return int64_t(audio.mSampleRate) * audio.mChannels * audio.mBitsPerSample;
    return audio.mBitRate;
}

// What a sector's pack and packet headers take of it, and what the packs of navigation and the ends of
// packets leave unused, as a share of the system's rate.
constexpr int32_t kPacketHeaderBytes = 40;
constexpr int32_t kPercentForOtherPacks = 1;

}  // namespace

void CMediaConverter::FitVideoBesideSound()
{
    const TMediaSettingsMux& mux = fSettings.mMux;
    if (!fHasVideo || !fVideoNeedsReEncoding || mux.mMuxRate <= 0 || mux.mSectorSize <= kPacketHeaderBytes)
        return;
    // The packs go out at the system's rate, so the sound tracks' bits come off what the picture may
    // take: a picture coded at its own peak beside two tracks of a Super Video CD would fall behind the
    // packs for good, however its buffer stood.
    int64_t sound = fHasAudio ? SoundBitRate(fSettings.mAudio) : 0;
    for (const OtherSoundTrack& other : fOtherSoundTracks)
        sound += SoundBitRate(other.settings);
    const int64_t carried = int64_t(mux.mMuxRate) * (mux.mSectorSize - kPacketHeaderBytes) / mux.mSectorSize *
                            (100 - kPercentForOtherPacks) / 100;
    const int64_t room = carried - sound;
    TMediaSettingsVideo& video = fSettings.mVideo;
    if (room <= 0 || room >= video.mBitRateMax)
        return;
    const auto limit = int32_t(room);
    platform::Log("video rate held to " + std::to_string(limit) + " bit/s beside " + std::to_string(sound) +
                  " bit/s of sound");
    video.mBitRateMax = limit;
    video.mBitRateMin = std::min(video.mBitRateMin, limit);
    video.mBitRateAverage = std::min(video.mBitRateAverage, limit);
}

std::vector<MediaSoundTrack> CMediaConverter::GetSoundTracks() const
{
    std::vector<MediaSoundTrack> tracks;
    if (!fHasAudio || !fAudioInfo)
        return tracks;
    MediaSoundTrack chosen;
    chosen.sourceIndex = fAudioStreamIndex;
    chosen.channels = fSettings.mAudio.mChannels;
    chosen.language = fAudioInfo->MediaInfo().mAudio.mLanguage;
    chosen.format = fSettings.mAudio.mFormat;
    tracks.push_back(chosen);
    for (const OtherSoundTrack& other : fOtherSoundTracks)
        tracks.push_back(other.track);
    return tracks;
}

std::vector<MediaSoundTrack> CMediaConverter::GetLeftOutSoundTracks() const
{
    std::vector<MediaSoundTrack> left;
    // An exporter's file is given the one track it asks for, by the user's choice.
    if (!fHasAudio || !fAudioInfo || fExporter)
        return left;
    std::array<FileAudioInfo, kMaxAudioStreams> tracks{};
    const int32_t count = std::clamp(fAudioInfo->GetAudioInfos(tracks.data()), 0, kMaxAudioStreams);
    for (int32_t i = 0; i < count; ++i) {
        const bool carried =
            i == fAudioStreamIndex ||
            std::any_of(fOtherSoundTracks.begin(), fOtherSoundTracks.end(),
                        [i](const OtherSoundTrack& other) { return other.track.sourceIndex == i; });
        if (!carried && tracks[size_t(i)].mOtherProgram == 0)
            left.push_back({i, tracks[size_t(i)].mChannels, tracks[size_t(i)].mLanguage});
    }
    int32_t index = count;
    for (const FileAudioInfo& past : fAudioInfo->GetAudioInfosPastList()) {
        if (past.mOtherProgram == 0)
            left.push_back({index, past.mChannels, past.mLanguage});
        ++index;
    }
    return left;
}

std::vector<uint32_t> CMediaConverter::GetLeftOutSubtitleLanguages() const
{
    if (!fHasVideo || !fVideoInfo || fExporter)
        return {};
    return fVideoInfo->GetSubtitleLanguages();
}

void CMediaConverter::NamePass2Files()
{
    if (fHasVideo) {
        fPass2VideoFile = fVideoNeedsReEncoding
                              ? GetTempVideoTFSSpec(fVideoInput, fSettings.mVideo, fStartTime, fEndTime)
                              : fVideoInput;
    }
    if (fHasAudio) {
        if (fAudioNeedsReEncoding && fSettings.mAudio.mFormat == kMediaSettingsAudioFormatLPCM) {
            const int64_t seconds = WholeSeconds(fAudioInfo.get());
            const int64_t bytes =
                (seconds + 1) * int64_t(fSettings.mAudio.mSampleRate) * fSettings.mAudio.mChannels * 16;
            if (bytes > 0x7FFF0000LL)
                fSettings.mAudio.mLargeLPCM = true;
        }
        fPass2AudioFile = fAudioNeedsReEncoding ? GetTempAudioTFSSpec(fAudioInput, fSettings.mAudio,
                                                                      fAudioStreamIndex, fStartTime, fEndTime)
                                                : fAudioInput;
        for (OtherSoundTrack& other : fOtherSoundTracks)
            other.pass2File = GetTempAudioTFSSpec(fAudioInput, other.settings, other.track.sourceIndex,
                                                  fStartTime, fEndTime);
    }
}

void CMediaConverter::ComputePassTimes()
{
    const int64_t t = std::max(fHasVideo ? WholeSeconds(fVideoInfo.get()) : 0,
                               fHasAudio ? WholeSeconds(fAudioInfo.get()) : 0);
    int64_t pass1 = 0;
    if (fVideoNeedsReEncoding)
        pass1 += (fSettings.mVideo.mFormat == kMediaSettingsVideoFormatMPEG1 ? 50 : 100) * t;
    if (fAudioNeedsReEncoding)
        pass1 += 100 * t * int64_t(1 + fOtherSoundTracks.size());
    if (pass1 == 0)
        pass1 = 5 * t;
    fTimeForPass0 = 0;
    fTimeForPass1 = int32_t(pass1);
    fTimeForPass2 = int32_t(8 * t);
}

TFSSpec CMediaConverter::GetTempVideoTFSSpec(const TFSSpec& source, const TMediaSettingsVideo& settings,
                                             int64_t start, int64_t end)
{
    return UMediaConvertedItems::GetItemSpec(
        UVeskoMediaAsset::GetEncodedVideoName(source, settings, 0, start, end), 0);
}

TFSSpec CMediaConverter::GetTempAudioTFSSpec(const TFSSpec& source, const TMediaSettingsAudio& settings,
                                             int32_t streamIndex, int64_t start, int64_t end)
{
    return UMediaConvertedItems::GetItemSpec(
        UVeskoMediaAsset::GetEncodedAudioName(source, settings, streamIndex, start, end), 0);
}

// ---- Sound data bounds ------------------------------------------------------------------------------

namespace {

struct ChunkHeader {
    uint32_t id = 0;
    uint32_t size = 0;
};

ChunkHeader ReadChunkHeader(CBigFile& file, int64_t at, bool bigEndian)
{
    uint8_t b[8];
    file.Read(b, 8, at);
    ChunkHeader h;
    h.id = uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
    h.size = bigEndian ? uint32_t(b[4]) << 24 | uint32_t(b[5]) << 16 | uint32_t(b[6]) << 8 | b[7]
                       : uint32_t(b[7]) << 24 | uint32_t(b[6]) << 16 | uint32_t(b[5]) << 8 | b[4];
    return h;
}

eMediaProducerDataSwapType WaveSwap(uint16_t bits)
{
    switch (bits) {
    case 16: return kMediaProducerSwap16;
    case 24: return kMediaProducerSwap24;
    case 32: return kMediaProducerSwap32;
    case 64: return kMediaProducerSwap64;
    default: return kMediaProducerNoSwap;
    }
}

eMediaProducerDataSwapType AIFFSwap(uint32_t compression)
{
    struct Entry {
        uint32_t code;
        eMediaProducerDataSwapType swap;
    };
    static constexpr Entry kTable[] = {
        {platform::FourCharCode("sowt"), kMediaProducerSwap16},
        {platform::FourCharCode("42ni"), kMediaProducerSwap24},
        {platform::FourCharCode("23ni"), kMediaProducerSwap32},
        {platform::FourCharCode("23lf"), kMediaProducerSwap32},
        {platform::FourCharCode("46lf"), kMediaProducerSwap64},
    };
    for (const Entry& e : kTable)
        if (e.code == compression)
            return e.swap;
    return kMediaProducerNoSwap;
}

constexpr uint32_t kRIFF = platform::FourCharCode("RIFF");
constexpr uint32_t kWAVE = platform::FourCharCode("WAVE");
constexpr uint32_t kFORM = platform::FourCharCode("FORM");
constexpr uint32_t kAIFF = platform::FourCharCode("AIFF");
constexpr uint32_t kAIFC = platform::FourCharCode("AIFC");
constexpr uint32_t kFmt = platform::FourCharCode("fmt ");
constexpr uint32_t kData = platform::FourCharCode("data");
constexpr uint32_t kCOMM = platform::FourCharCode("COMM");
constexpr uint32_t kSSND = platform::FourCharCode("SSND");
constexpr int64_t kSoundFileLeast = 32;

// Walks the chunks of a RIFF or IFF file for its sample data.
void WalkSoundChunks(CBigFile& file, int64_t length, bool bigEndian, int64_t& start, int64_t& size,
                     eMediaProducerDataSwapType& swap)
{
    int64_t at = 12;
    while (at + 8 <= length) {
        const ChunkHeader h = ReadChunkHeader(file, at, bigEndian);
        const int64_t data = at + 8;
        if (!bigEndian && h.id == kFmt && data + 16 <= length) {
            uint8_t fmt[16];
            file.Read(fmt, 16, data);
            swap = WaveSwap(uint16_t(fmt[14] | fmt[15] << 8));
        } else if (bigEndian && h.id == kCOMM) {
            if (h.size >= 22 && data + 22 <= length) {
                uint8_t c[4];
                file.Read(c, 4, data + 18);
                swap = AIFFSwap(uint32_t(c[0]) << 24 | uint32_t(c[1]) << 16 | uint32_t(c[2]) << 8 | c[3]);
            }
        } else if ((!bigEndian && h.id == kData) || (bigEndian && h.id == kSSND)) {
            start = std::min(bigEndian ? at + 16 : data, length);
            const int64_t claimed = bigEndian ? int64_t(h.size) - 8 : int64_t(h.size);
            size = std::clamp<int64_t>(claimed, 0, std::max<int64_t>(length - start, 0));
            return;
        }
        at = data + ((int64_t(h.size) + 1) & ~int64_t(1));
    }
}

}  // namespace

void CMediaConverter::GetSoundDataBounds(const TFSSpec& file, int64_t& start, int64_t& size,
                                         eMediaProducerDataSwapType& swap)
{
    start = 0;
    size = 0;
    swap = kMediaProducerNoSwap;
    if (file.GetPOSIXPath().empty() || !file.Exists())
        return;
    try {
        const int64_t length = UFSSpec::GetLength(file);
        if (length < kSoundFileLeast)
            return;
        size = length;
        CBigFile in(file, false);
        in.Open(kFileReadPermission);
        uint8_t head[12];
        in.Read(head, 12, 0);
        const auto word = [&](int at) {
            return uint32_t(head[at]) << 24 | uint32_t(head[at + 1]) << 16 | uint32_t(head[at + 2]) << 8 |
                   head[at + 3];
        };
        if (word(0) == kRIFF && word(8) == kWAVE)
            WalkSoundChunks(in, length, false, start, size, swap);
        else if (word(0) == kFORM && (word(8) == kAIFF || word(8) == kAIFC))
            WalkSoundChunks(in, length, true, start, size, swap);
        in.Close();
    } catch (const LException&) {
        // What was found stands.
    }
}

// ---- Passes ---------------------------------------------------------------------------------------------

void CMediaConverter::DoPass0()
{
    fPassIndex = kMediaPass0;
    fCancelledForAsset = false;
    fPassThreads.clear();
}

void CMediaConverter::StartPass(int32_t passIndex, int32_t progressTotal)
{
    fPassThreads.clear();
    fPassIndex = passIndex;
    fCancelledForAsset = false;
    fProgressAttached = false;
    fSupervisor = std::make_unique<CMediaConverterSupervisor>();
    fProgressHandler = std::make_unique<CMediaConverterProgressHandler>(progressTotal);
}

bool CMediaConverter::ProgressFollowsVideo() const
{
    if (fExporter)
        return false;
    if (fAudioNeedsReEncoding && !fVideoNeedsReEncoding)
        return false;
    if (fVideoInfo && fAudioInfo) {
        if (fVideoInfo->HasPicture())
            return false;
        if (fVideoInfo->HasVideo() &&
            fVideoInfo->MediaInfo().mVideo.mDuration < fAudioInfo->MediaInfo().mAudio.mDuration / 2)
            return false;
    }
    return true;
}

namespace {

// A program stream of constant packs that does not end on a pack (or on a pack and its end code) was
// cut short: converting it would pass a damaged copy off as whole. Its packs are counted from the
// first one, which a file that starts inside a pack has past the start.
void CheckProgramStreamWhole(const CFileInfo* info, int32_t kind)
{
    if (!info || kind != kMediaInputProgram)
        return;
    const FileMediaInfo& media = info->MediaInfo();
    constexpr int32_t kLeastPackSize = 2048;
    constexpr int64_t kEndCodeBytes = 4;
    if (!media.mConstantPackSize || media.mPackSize < kLeastPackSize || media.mFileSize <= 0)
        return;
    const int64_t rest = (media.mFileSize - media.mFirstPack) % media.mPackSize;
    if (rest != 0 && rest != kEndCodeBytes)
        LException::Throw(kErrEndOfFile);
}

}  // namespace

void CMediaConverter::DoPass1(int32_t sequenceEndCount, const uint8_t* sequenceEndData,
                              bool keepTemporaryFiles)
{
    CTimeMeasurer timer("CMediaConverter::DoPass1()");
    if (fHasVideo)
        CheckProgramStreamWhole(fVideoInfo.get(), fVideoKind);
    if (fHasAudio)
        CheckProgramStreamWhole(fAudioInfo.get(), fAudioKind);
    fNavigationDataMissing = false;
    fMediaSize = 0;
    fFirstVideoTime = -1;
    fFirstAudioTime = -1;
    if (fVideoNeedsReEncoding && fHasVideo)
        fPass2VideoFile = UMediaConvertedItems::MakeFileTemporary(fPass2VideoFile);
    if (fAudioNeedsReEncoding && fHasAudio)
        fPass2AudioFile = UMediaConvertedItems::MakeFileTemporary(fPass2AudioFile);
    for (OtherSoundTrack& other : fOtherSoundTracks)
        other.pass2File = UMediaConvertedItems::MakeFileTemporary(other.pass2File);
    if (fExporter && !fExportThread) {
        fExportThread = fExporter->CreateExportThread(this);
        fExportThreadMadeHere = fExportThread != nullptr;
        fExportThreadID = fExportThread ? fExportThread->GetThread()->GetID() : 0;
    }
    StartPass(kMediaPass1, fTimeForPass1);

    CMediaEncoderBufferQueues* videoQueue = nullptr;
    CMediaEncoderBufferQueues* audioQueue = nullptr;
    CMediaEncoderBufferQueues* subpictureQueue = nullptr;
    StartSourceQueues(fVideoInput, fAudioInput, fSubpictureInput, fHasVideo ? &videoQueue : nullptr,
                      fHasAudio ? &audioQueue : nullptr, fHasSubpicture ? &subpictureQueue : nullptr,
                      ProgressFollowsVideo(), true, fFileRanges);
    const bool exporterVideo = fExporter && fExporter->IsUsingVideo();
    const bool exporterAudio = fExporter && fExporter->IsUsingAudio();
    if ((fVideoNeedsReEncoding || exporterVideo) && fHasVideo && fVideoKind != kMediaInputMovie) {
        CMediaEncoderBufferQueues* decoded = nullptr;
        StartVideoDecoder(videoQueue, &decoded);
        videoQueue = decoded;
    }
    if (fAudioNeedsReEncoding || (exporterAudio && fHasAudio)) {
        CMediaEncoderBufferQueues* decoded = nullptr;
        StartAudioDecoder(audioQueue, &decoded);
        if (decoded)
            audioQueue = decoded;
    }
    CMediaEncoderBufferQueues* encodedVideo = nullptr;
    CMediaEncoderBufferQueues* encodedAudio = nullptr;
    CMediaEncoderBufferQueues* encodedSubpicture = nullptr;
    StartEncoders(videoQueue, audioQueue, subpictureQueue, &encodedVideo, &encodedAudio, &encodedSubpicture);
    if (!fExporter)
        StartMuxer(encodedVideo, encodedAudio, StartOtherSoundTracks(false), encodedSubpicture, nullptr, 0,
                   &fMediaSize, sequenceEndCount, sequenceEndData);
    else
        StartExportSource(encodedVideo, encodedAudio);

    platform::ProcessPendingEvents(0);
    StartThreads();
    WaitForCompletion();

    if (fHasAudio && fAudioNeedsReEncoding && fSettings.mAudio.mFormat == kMediaSettingsAudioFormatLPCM &&
        fPass2AudioFile.Exists()) {
        Cleanup();
        WriteLPCMContainer();
    }
    if (fSettings.mAudio.mFormat != kMediaSettingsAudioFormatLPCM) {
        fSoundDataStart = 0;
        fSoundDataSize = 0;
        fSwapType = kMediaProducerNoSwap;
    }
    platform::ProcessPendingEvents(0);
    Cleanup();
    if (!keepTemporaryFiles) {
        if (fVideoNeedsReEncoding && fHasVideo)
            FinalizeTempFile(fPass2VideoFile);
        if (fAudioNeedsReEncoding && fHasAudio)
            FinalizeTempFile(fPass2AudioFile);
        for (OtherSoundTrack& other : fOtherSoundTracks)
            FinalizeTempFile(other.pass2File);
    }
}

void CMediaConverter::WriteLPCMContainer()
{
    const TMediaSettingsAudio& audio = fSettings.mAudio;
    // Too long for the AIFF-C form: the samples stay headerless from offset 0.
    if (audio.mLargeLPCM)
        return;
    CBigFile file(fPass2AudioFile, false);
    file.Open(kFileReadWritePermission);
    const int64_t length = file.GetLength();
    if (length > 0x7FFFF000LL)
        LException::Throw(kErrMediaLPCMTooLong);
    const int64_t d = std::max<int64_t>(length - kAIFCHeaderSize, 0);
    const int32_t frameBytes = std::max(((audio.mBitsPerSample + 7) / 8) * audio.mChannels, 1);
    std::array<uint8_t, kAIFCHeaderSize> h{};
    PutU32(&h[0], platform::FourCharCode("FORM"));
    PutU32(&h[4], uint32_t(d + 52));
    PutU32(&h[8], platform::FourCharCode("AIFC"));
    PutU32(&h[12], platform::FourCharCode("COMM"));
    PutU32(&h[16], 24);
    PutU16(&h[20], uint16_t(audio.mChannels));
    PutU32(&h[22], uint32_t(d / frameBytes));
    PutU16(&h[26], uint16_t(audio.mBitsPerSample));
    PutExtended80(&h[28], double(audio.mSampleRate));
    PutU32(&h[38], AIFCCompressionType(audio.mBitsPerSample, int32_t(audio.mSampleFormatFlags)));
    PutU32(&h[44], platform::FourCharCode("SSND"));
    PutU32(&h[48], uint32_t(d + 8));
    file.Write(h.data(), int32_t(h.size()), 0);
    file.Close();
}

void CMediaConverter::SwitchReEncodedToElementary()
{
    // The file ranges stay: they are of the source's bytes, which pass 2 still reads for the stream it
    // passes.
    if (fVideoNeedsReEncoding) {
        fVideoKind = kMediaInputElementary;
        fSameMuxedFile = false;
    }
    if (fAudioNeedsReEncoding) {
        fAudioKind = kMediaInputElementary;
        fSameMuxedFile = false;
    }
}

void CMediaConverter::BuildPass2Graph(CMediaEncoderBufferQueues** output, int32_t sequenceEndCount,
                                      const uint8_t* sequenceEndData)
{
    SwitchReEncodedToElementary();
    CMediaEncoderBufferQueues* videoQueue = nullptr;
    CMediaEncoderBufferQueues* audioQueue = nullptr;
    CMediaEncoderBufferQueues* subpictureQueue = nullptr;
    StartSourceQueues(fPass2VideoFile, fPass2AudioFile, fSubpictureInput, fHasVideo ? &videoQueue : nullptr,
                      fHasAudio ? &audioQueue : nullptr, fHasSubpicture ? &subpictureQueue : nullptr, false,
                      false, fFileRanges);
    *output = MakeQueue(fSettings.mMux.mPacketSize * CMediaMuxerMulti::kPacksPerOutputBuffer,
                        CMediaMuxerMulti::kOutputBuffers, kMediaBufferMPEGSystem);
    StartMuxer(videoQueue, audioQueue, StartOtherSoundTracks(true), subpictureQueue, *output, fMediaSize,
               &fPass2Size, sequenceEndCount, sequenceEndData);
}

void CMediaConverter::DoPass2(int32_t sequenceEndCount, const uint8_t* sequenceEndData)
{
    if (fExporter)
        return;
    CTimeMeasurer timer("CMediaConverter::DoPass2()");
    fNavigationDataMissing = false;
    fNavDataFileTried = false;
    fPass2Size = 0;
    StartPass(kMediaPass2, fTimeForPass2);
    CMediaEncoderBufferQueues* output = nullptr;
    BuildPass2Graph(&output, sequenceEndCount, sequenceEndData);
    auto* consumer = new CMediaConsumerCallback(fDataConsumer);
    AdoptThread(consumer);
    consumer->SetQueues(output);
    InitializeAndList(consumer);
    StartThreads();
    WaitForCompletion();
    Cleanup();
    if (fNavigationDataMissing)
        LException::Throw(kErrMediaNoNavigationData);
}

void CMediaConverter::StartVirtualPass2()
{
    fPassThreads.clear();
    if (fExporter)
        return;
    fNavigationDataMissing = false;
    fNavDataFileTried = false;
    fPass2Size = 0;
    StartPass(kMediaPass2, fTimeForPass2);
    fProgressAttached = true;  // nothing pumps progress while a reader pulls the stream
    fVirtualOutputEnded = false;
    BuildPass2Graph(&fVirtualOutput, 0, nullptr);
    fFailureCheck = std::make_unique<CPassFailureCheck>(fSupervisor->GetController());
    StartThreads();
}

void CMediaConverter::ReadVirtualPass2(void* buffer, int32_t length)
{
    if (!fVirtualOutput)
        LException::Throw(kErrNilPointer);
    if (fVirtualOutputEnded)
        LException::Throw(kErrAssertion);
    int32_t got = length;
    const MediaEncoderBufferType last = fVirtualOutput->ReadData(buffer, got, fFailureCheck.get());
    if (last == kMediaBufferEOD)
        fVirtualOutputEnded = true;
    // A pass that broke down ends its stream early: the reader learns why, not just that it ended.
    if (fFailureCheck)
        fFailureCheck->CheckCancel();
    if (fNavigationDataMissing)
        LException::Throw(kErrMediaNoNavigationData);
    if (got < length)
        LException::Throw(kErrEndOfFile);
}

void CMediaConverter::EndVirtualPass2()
{
    Cleanup();
}

void CMediaConverter::DoScanning(const TFSSpec& file, int64_t size)
{
    StartPass(kMediaPassScanning, GetTimeForScanning(size));
    StartScanner(file);
    StartThreads();
    WaitForCompletion();
    Cleanup();
}

// ---- Threads of a pass ------------------------------------------------------------------------------------

CMediaEncoderBufferQueues* CMediaConverter::MakeQueue(int32_t bufferSize, int32_t bufferCount,
                                                      MediaEncoderBufferType type, const TFSSpec* file,
                                                      uint32_t headerSize)
{
    return fSupervisor->MakeNewQueue(bufferSize, bufferCount, type, file, headerSize);
}

void CMediaConverter::AdoptThread(CMediaThread* thread)
{
    fSupervisor->GetController()->Add(thread->GetThread());
}

void CMediaConverter::InitializeAndList(CMediaThread* thread)
{
    if (const int32_t error = thread->Initialize())
        LException::Throw(error);
    fPassThreads.push_back(thread);
}

void CMediaConverter::AddThread(CMediaThread* thread)
{
    AdoptThread(thread);
    InitializeAndList(thread);
}

void CMediaConverter::StartThreads()
{
    for (CMediaThread* thread : fPassThreads)
        thread->ShowInfo();
    for (CMediaThread* thread : fPassThreads)
        thread->Start();
    fPassThreads.clear();
}

void CMediaConverter::WaitForCompletion()
{
    CThreadController* controller = fSupervisor->GetController();
    int32_t lastPart = -1;
    int64_t lastStep = 0;
    while (controller->GetControllerState() == LXThreadController::kAlive && controller->GetCount() > 0) {
        if (LXMainThreadSwitcher::PendingRequests() > 0)
            LXMainThreadSwitcher::ProcessRequestsToMain();
        if (fProgressIndicator)
            fProgressIndicator->Update();
        controller->SleepWhileAny(kWaitSleepMilliseconds);
        if (fProgressIndicator)
            fProgressIndicator->Update();
        platform::ProcessPendingEvents(0);
        const int64_t now = Int64::Microseconds();
        if (now - lastStep > kProgressStepMicroseconds) {
            if (fProgressIndicator && fProgressHandler) {
                const int32_t part = fProgressHandler->GetPart();
                if (part != lastPart) {
                    fProgressIndicator->SetProgress(int64_t(fProgressBase) + part);
                    lastPart = part;
                }
            }
            if (fProgressIndicator)
                fProgressIndicator->CheckCancelCondition();
            lastStep = now;
        }
        if (fExportDone && fExportedAsset && fExportedAsset->IsPreviewAsset()) {
            fCancelledForAsset = true;
            LException::Throw(kPreviewExportEnded);
        }
    }
    // A kill scheduled on this thread runs from its event loop: let it happen before reading the code.
    platform::ProcessPendingEvents(0);
    ThrowPassError();
    // The loop looks every step, but a pass whose threads had ended before its first turn was never
    // looked at: a Stop taken meanwhile, or what the indicator says of the job, is seen here once.
    if (fProgressIndicator)
        fProgressIndicator->CheckCancelCondition();
}

void CMediaConverter::NameTheInputThatEndedEarly(LException& failure, const TCFString& name)
{
    if (failure.GetErrorCode() != kErrEndOfFile || !failure.GetErrorString().IsEmpty() || name.IsEmpty())
        return;
    failure.SetErrorString(TCFString(kMediaMessagesList, kMediaMessageReadFailure).PlugParams(name));
}

void CMediaConverter::ThrowPassError()
{
    CThreadController* controller = fSupervisor->GetController();
    int32_t error = controller->GetKillError();
    if (error == 0 && controller->GetControllerState() != LXThreadController::kAlive)
        error = kErrUserCanceled;
    if (error == 0 || fCancelledForAsset)
        return;
    if (fExporter)
        fExporter->SetCancelled(true);
    const std::string name = fCurrentInput.GetName().UTF8();
    if (error == kErrMediaReadFailure && !name.empty()) {
        const TCFString text =
            TCFString(kMediaMessagesList, kMediaMessageReadFailure).PlugParams(fCurrentInput.GetName());
        PostFailureMessage(text);
        error = 1;
    }
    // Raised again with the place that raised it on the pass's thread.
    RaiseGivenUpFailure(error, error != 1 ? controller->GetKillFailure() : std::nullopt);
}

void CMediaConverter::Cleanup()
{
    fFailureCheck.reset();
    fVirtualOutput = nullptr;
    fSupervisor.reset();
    fProgressHandler.reset();
    for (std::unique_ptr<CBigFile>* file : {&fNavDataFileObject, &fNavInfoFileObject}) {
        try {
            if (*file && (*file)->IsOpen())
                (*file)->Close();
        } catch (...) {
            LogCaught();
        }
        file->reset();
    }
}

// ---- Export -----------------------------------------------------------------------------------------------

void CMediaConverter::DoExport(const TCFString& name)
{
    if (!fExporter)
        LException::Throw(kErrParam);
    // Stopped before it began: nothing is decoded, no thread made and no file written.
    if (fExporter->IsCancelled())
        LException::Throw(kErrUserCanceled);
    fExportDone = false;
    fExporter->SetProgressIndicator(fProgressIndicator, fProgressBase + fTimeForPass0, fTimeForPass1);
    try {
        for (;;) {
            if (!name.UTF8().empty() && fProgressIndicator) {
                const TCFString text =
                    fExportPassIndex < 2
                        ? name
                        : TCFString(kMediaExportStringsList, kMediaExportPassText)
                              .PlugParams(name, TCFString::CFPrintf("%ld", long(fExportPassIndex.load())));
                fProgressIndicator->SetString(text, false);
                fProgressIndicator->Update();
            }
            platform::ProcessPendingEvents(0);
            DoPass1(0, nullptr, false);
            if (fExportDone || !fExportThread)
                break;
            if (fExporter->IsCancelled()) {
                if (fProgressIndicator)
                    fProgressIndicator->Update();
                WaitForExportThread();
                break;
            }
            platform::ProcessPendingEvents(0);
        }
    } catch (const LException& failure) {
        // A pass that failed or was stopped: the export thread still holds the job and the exporter, so
        // it is told to stop and waited for before the failure goes on.
        fExporter->SetCancelled(true);
        EndExportThread();
        // A writer that ended without a failure has put the whole file in place before it saw the stop:
        // too late to undo, so the export is done.
        // A preview's piece ends the passes as soon as its file is written: that is its success too.
        if ((failure.GetErrorCode() == kErrUserCanceled || fCancelledForAsset) && fExportDone &&
            fExporter->GetExportResult() == 0)
            return;
        // Once the writer fails, the decoders upstream are stopped and report that in their own words;
        // the writer's failure (a full disk) is the one that says what happened.
        ThrowExportResult(false);
        throw;
    } catch (...) {
        fExporter->SetCancelled(true);
        EndExportThread();
        throw;
    }
    EndExportThread();
    // The export thread cannot tell the user: its failure, such as a refused target, is the caller's.
    // A thread that ended without one has written the whole file, even when a stop came after it.
    ThrowExportResult(true);
    if (!fExportDone && fExporter->IsCancelled())
        LException::Throw(kErrUserCanceled);
}

void CMediaConverter::ThrowExportResult(bool cancelToo) const
{
    const int32_t result = fExporter ? fExporter->GetExportResult() : 0;
    // Raised again with the place that raised it on the export thread.
    if (result != 0 && (cancelToo || result != kErrUserCanceled))
        RaiseGivenUpFailure(result, fExporter->GetExportFailure());
}

void CMediaConverter::EndExportThread() noexcept
{
    if (!fExportThread)
        return;
    try {
        // Done, the thread has let go of every data source; the pass's threads, which may still reach
        // it, go before it.
        WaitForExportThread();
        Cleanup();
        if (fExportThreadMadeHere) {
            fExportThread->LetGo();
            while (LXThread::FindThreadByID(fExportThreadID)) {
                if (LXMainThreadSwitcher::PendingRequests() > 0)
                    LXMainThreadSwitcher::ProcessRequestsToMain();
                LXThreadSleep(1);
            }
        }
    } catch (...) {
        LogCaught();
        // Only a kill of this thread lands here; the export thread then ends on its own.
    }
    fExportThread = nullptr;
    fExportThreadID = 0;
    fExportThreadMadeHere = false;
}

void CMediaConverter::WaitForExportThread()
{
    // A thread that has ended is gone: only one still running is resumed.
    if (!fExportThread || fExportDone)
        return;
    if (fExportThreadMadeHere)
        fExportThread->Resume();
    while (!fExportDone) {
        if (LXMainThreadSwitcher::PendingRequests() > 0)
            LXMainThreadSwitcher::ProcessRequestsToMain();
        LXThreadSleep(kWaitSleepMilliseconds);
        platform::ProcessPendingEvents(0);
    }
}

// ---- Navigation-pack client
// ---------------------------------------------------------------------------------

void CMediaConverter::OpenNavigationInfoFile()
{
    fNavInfoFileObject = std::make_unique<CBigFile>(fNavInfoFile, false);
    if (!fNavInfoFile.Exists())
        UFSSpec::CreateFile(fNavInfoFile, kFourCCUnknown, kFourCCUnknown);
    fNavInfoFileObject->Open(kFileReadWritePermission);
    fNavInfoFileObject->SetMark(fNavInfoFileObject->GetLength());
}

void CMediaConverter::PutNV_PCK_Info(MediaInformationEntry* entry)
{
    const int32_t pass = fPassIndex;
    if (!entry || (pass != kMediaPass1 && pass != kMediaPassScanning))
        return;
    std::lock_guard guard(fNavigationLock);
    if (fHasNavInfoFile) {
        if (!fNavInfoFileObject)
            OpenNavigationInfoFile();
        std::array<uint8_t, kMediaInformationRecordSize> record{};
        WriteMediaInformationRecord(*entry, record);
        fNavInfoFileObject->WriteSome(record.data(), int32_t(record.size()));
    }
    fMediaInformation.AddMediaInformation(*entry);
}

bool CMediaConverter::OpenNavigationDataFile()
{
    if (fNavDataFileObject)
        return true;
    if (!fHasNavDataFile)
        return false;
    if (fNavDataFileTried)
        return false;
    fNavDataFileTried = true;
    if (!fNavDataFile.Exists()) {
        // The authoring made none: there is nothing to put in the slots.
        fHasNavDataFile = false;
        return false;
    }
    auto file = std::make_unique<CBigFile>(fNavDataFile, false);
    file->Open(kFileReadPermission);
    fNavDataFileObject = std::move(file);
    return true;
}

bool CMediaConverter::GetNV_PCK_Data(unsigned char* sector)
{
    if (fPassIndex != kMediaPass2 || !sector)
        return false;
    std::lock_guard guard(fNavigationLock);
    try {
        if (!OpenNavigationDataFile())
            return false;
        fNavDataFileObject->ReadSome(sector, kNavigationPackBytes);
        return true;
    } catch (const LException&) {
        // The muxer would leave padding where the navigation pack belongs: the pass fails instead.
        fNavigationDataMissing = true;
        throw;
    }
}

CMediaInformation* CMediaConverter::GetMediaInformation()
{
    return &fMediaInformation;
}

void WriteMediaInformationRecord(const MediaInformationEntry& e,
                                 std::span<uint8_t, kMediaInformationRecordSize> out)
{
    size_t at = 0;
    const auto put32 = [&](int32_t v) {
        PutU32(&out[at], uint32_t(v));
        at += 4;
    };
    const auto put64 = [&](int64_t v) {
        PutU32(&out[at], uint32_t(uint64_t(v) >> 32));
        PutU32(&out[at + 4], uint32_t(uint64_t(v)));
        at += 8;
    };
    put32(e.mFirstSector);
    put32(e.mSectorCount);
    for (int32_t sector : e.mReferenceEndSector)
        put32(sector);
    put32(e.mInfoSector);
    put64(e.mSCR);
    put32(e.mSCRExtra);
    for (int64_t t : {e.mVideoStart, e.mAudioStart, e.mVideoEnd, e.mAudioEnd, e.mSequenceEndTime})
        put64(t);
    put32(e.mLastVideoSector);
    put32(e.mNavWork);
    put32(e.mNavSkip);
    put64(e.mUnitStartPTM);
    put64(e.mUnitEndPTM);
}

// ---- Temporary files
// ----------------------------------------------------------------------------------------

void FinalizeTempFile(TFSSpec& file)
{
    TFSSpec permanent = file;
    if (!UMediaConvertedItems::MakeFilePermanent(file, permanent)) {
        // The encode is whole: it stays under its temporary name for the caller to see.
        LException::Throw(kErrDuplicateName);
    }
    file = permanent;
}
