#include "videodisc/VeskoMediaAssetMovie.h"

#include "core/LException.h"
#include "core/prefs/CVeskoPrefs.h"
#include "core/types/CCFDictionary.h"
#include "core/types/UFSSpec.h"
#include "images/cd/CVOBFile.h"
#include "media/convert/CChapterMarkersImporter.h"
#include "media/convert/CClosedCaptionImporter.h"
#include "media/convert/CMediaConverter.h"
#include "media/convert/UClosedCaptionFile.h"
#include "media/convert/UVeskoMediaAsset.h"
#include "media/convert/probe/CFileInfo.h"
#include "media/convert/settings/TMediaSettingsPrefs.h"
#include "platform/Errors.h"
#include "platform/media/MediaFile.h"
#include "videodisc/CTrialEncodes.h"
#include "videodisc/encoder/UVeskoMediaAssetEncoder.h"

#include <algorithm>
#include <array>
#include <exception>
#include <utility>
#include <vector>

namespace {

using namespace MediaAssetKeys;

// Room the multiplex takes beside the streams, in hundredths.
constexpr int64_t kMuxOverheadPercent = 2;

// The stretches of a movie the encoder is tried on for its estimate: long enough for its rate control
// to settle past the first GOPs, few enough that adding a movie stays quick.
constexpr int64_t kSampleTicks = 2 * kTicksPerSecond;
constexpr int64_t kSampleCount = 3;

// The stretches of the played range a movie's trial encodes.
struct TrialStretches {
    int64_t start = 0;
    int64_t length = 0;
    int64_t piece = 0;
    int64_t count = 0;
};

// A movie no longer than the stretches is tried whole, at the rates its write is given: what the
// encoder spends on its first pictures and on filling its buffer is then a share of the movie that
// the stretches of a longer one would overstate.
bool TriedWhole(int64_t length)
{
    return length <= kSampleTicks * kSampleCount + 1;
}

TrialStretches StretchesOf(int64_t start, int64_t length)
{
    // Never the whole range, whose name is the encode's own that a write may take over.
    if (TriedWhole(length))
        return {start, length, length - 1, 1};
    const int64_t piece = std::min(length - 1, kSampleTicks);
    return {start, length, piece, length >= piece * kSampleCount * 2 ? kSampleCount : 1};
}

// The rate of the movie's video multiplexed as the encoder makes it of a few stretches, on the worker.
int64_t TrialVideoBitRate(const TFSSpec& source, const TMediaSettingsSystem& sample,
                          const TrialStretches& stretches, const CTrialEncodes::StopState& stop)
{
    CTrialEncodes::StopCheck check(stop);
    const auto [start, length, piece, count] = stretches;
    int64_t bytes = 0;
    for (int64_t i = 0; i < count; ++i) {
        check.CheckCancelCondition();
        // Spread over the range, clear of its ends where titles and fades sit.
        const int64_t at = count == 1 ? start : start + (length - piece) * (2 * i + 1) / (2 * count);
        CMediaConverter job;
        job.SetProgressIndicator(&check, 0);
        job.SetVideoTFSSpec(&source, nullptr, false);
        job.SetAudioTFSSpec(nullptr, nullptr);
        job.SetSettings(sample);
        job.SetForceReEncoding(true);
        job.SetStartTime90000(at);
        job.SetEndTime90000(at + piece);
        job.DoPrepare();
        job.DoPass0();
        job.DoPass1(0, nullptr, true);
        bytes += job.GetMediaSize();
        // The stretch's stream is no encode a write could take over; its room is free for the next.
        UFSSpec::Delete(job.GetPass2VideoSpec(), false, false);
    }
    return bytes * 8 * kTicksPerSecond / (piece * count);
}

// The sound tracks a file describes, in its own order.
std::vector<FileAudioInfo> SoundTracksOf(const CFileInfo& file)
{
    std::array<FileAudioInfo, kMaxAudioStreams> tracks{};
    const int32_t count = std::clamp(file.GetAudioInfos(tracks.data()), 0, kMaxAudioStreams);
    return {tracks.begin(), tracks.begin() + count};
}

// The interval of automatic chapters that the preferences ask for, in minutes (negative: none).
int32_t PreferredChapterMinutes()
{
    return gPrefs ? gPrefs->GetChapterMarkersInterval() : -1;
}

}  // namespace

VeskoMediaAssetMovie::VeskoMediaAssetMovie() : fChapterMinutes(PreferredChapterMinutes())
{
    fPreviewTime = kTicksPerSecond;
}

VeskoMediaAssetMovie::~VeskoMediaAssetMovie()
{
    // What the estimate still tries the encoder on for this movie stops, and its files go.
    CTrialEncodes::ForgetOwner(this);
}

void VeskoMediaAssetMovie::CopyMovieFrom(const VeskoMediaAssetMovie& other)
{
    CopyAssetFrom(other);
    fChapterMinutes = other.fChapterMinutes;
    fScenes = other.fScenes;
    fDivXSettings = other.fDivXSettings;
}

void VeskoMediaAssetMovie::ReadDivXSettings(CFDictionaryRef dictionary)
{
    fDivXSettings.reset();
    DivXSettings bytes;
    if (CCFDictionary(dictionary).GetDataHandle(kDivXSettings, bytes))
        fDivXSettings = std::move(bytes);
}

void VeskoMediaAssetMovie::SaveDivXSettings(CFMutableDictionaryRef dictionary) const
{
    if (fDivXSettings) {
        CCFDictionary out(dictionary);
        out.SetDataHandle(kDivXSettings, &*fDivXSettings);
    }
}

void VeskoMediaAssetMovie::StoreDivXSettings(const DivXSettings* settings)
{
    if (settings)
        fDivXSettings = *settings;
    else
        fDivXSettings.reset();
    AssetChanged();
}

void VeskoMediaAssetMovie::InitializeWithDictionary(CFDictionaryRef dictionary)
{
    VeskoMediaAsset::InitializeWithDictionary(dictionary);
    const CCFDictionary in(dictionary);
    int32_t minutes = 0;
    if (in.GetSInt32(kChapterMinutes, minutes))
        fChapterMinutes = minutes;
    fScenes.clear();
    CFArrayRef scenes = nullptr;
    if (in.GetArray(kScenes, scenes)) {
        for (int32_t i = 0; i < CFArrayGetCount(scenes); ++i) {
            int64_t time = 0;
            CFNumberRef number = AsCFNumber(CFArrayGetValueAtIndex(scenes, i));
            if (number && CFNumberGetValue(number, kCFNumberSInt64Type, &time))
                fScenes.push_back(time);
        }
    }
    CheckChapterMarkers();
}

void VeskoMediaAssetMovie::Save(CFMutableDictionaryRef dictionary) const
{
    VeskoMediaAsset::Save(dictionary);
    CCFDictionary out(dictionary);
    out.SetSInt32(kChapterMinutes, fChapterMinutes);
    CFMutableArrayRef scenes = CFArrayCreateMutable(0);
    for (int64_t time : fScenes) {
        CFNumberRef number = CFNumberCreate(kCFNumberSInt64Type, &time);
        CFArrayAppendValue(scenes, number);
        CFRelease(number);
    }
    out.SetArray(kScenes, scenes);
    CFRelease(scenes);
}

int64_t VeskoMediaAssetMovie::PlayedLength(int64_t wholeLength) const
{
    // An end not after the start (0 among them) plays to the end, from the start of the file.
    return fStartTime < fEndTime ? fEndTime - fStartTime : wholeLength;
}

int32_t VeskoMediaAssetMovie::GetDurationSeconds()
{
    if (!fFileInfo)
        return 0;
    return int32_t(PlayedLength(fFileInfo->GetDuration()) / kTicksPerSecond);
}

int64_t VeskoMediaAssetMovie::GetEstimatedSize(TMediaSettingsSystem& settings)
{
    if (!fFileInfo)
        return 0;
    int64_t passThru = 0;
    if (CanBePassedThru(settings, &passThru))
        return passThru;

    const CFileInfo* video = fFileInfo;
    const CFileInfo* audio = GetAudioFileInfo();
    // A movie of the other TV standard is made in the disc's, as the write makes it unless the user
    // switches the disc to the movie's standard, which estimates the disc anew.
    settings.UpdateAllFromFileInfo(this, video, audio, settings.mSystemType, false, true, true);
    FileMediaInfo videoMedia;
    video->GetMediaInfo(videoMedia);
    FileMediaInfo audioMedia;
    audio->GetMediaInfo(audioMedia);
    const bool hasVideo = video->HasVideo();
    const bool hasAudio = audio->HasAudio();
    const bool dvdCompatible = videoMedia.mIsDVDCompliant != 0;
    const bool videoReEncodes = VideoNeedsReEncoding(settings.mVideo);
    const bool audioReEncodes = AudioNeedsReEncoding(settings.mAudio);
    const int64_t videoDuration = hasVideo ? videoMedia.mDuration : 0;
    const int64_t audioDuration = hasAudio ? audioMedia.mDuration : 0;

    const int64_t length = PlayedLength(std::max(videoDuration, audioDuration));
    int64_t videoRate = hasVideo ? videoMedia.mVideo.mBitRate : 0;
    int64_t audioRate = hasAudio ? audioMedia.mAudio.mBitRate : 0;
    if (videoReEncodes)
        videoRate = settings.mVideo.mBitRateAverage > 0 ? settings.mVideo.mBitRateAverage
                                                        : settings.mVideo.mBitRateMax;
    // A variable rate is an average the encoder may stay below: clean pictures reach its finest
    // quantiser with bits to spare, and the disc holds only what it made of them. That measure is
    // of the multiplexed video, whose packs and navigation a low rate spends more than its share on.
    bool videoMultiplexed = false;
    if (hasVideo && videoReEncodes && settings.mSystemType != kMediaSettingsSystemVCD)
        if (const int64_t sampled = SampledVideoBitRate(settings);
            sampled > 0 && (TriedWhole(PlayedLength(fFileInfo->GetDuration())) ||
                            sampled < videoRate * (100 + kMuxOverheadPercent) / 100)) {
            videoRate = sampled;
            videoMultiplexed = true;
        }
    // Video kept as it is takes what its file gives it, not the peak its header declares: the file's
    // average less the sound beside it.
    if (hasVideo && !videoReEncodes && video->HasAudio() && videoMedia.mDuration > 0 &&
        videoMedia.mFileSize > 0) {
        int64_t sound = 0;
        for (const FileAudioInfo& track : SoundTracksOf(*video))
            sound += track.mBitRate;
        const int64_t average = videoMedia.mFileSize * 8 * kTicksPerSecond / videoMedia.mDuration;
        if (average > sound)
            videoRate = videoRate > 0 ? std::min(videoRate, average - sound) : average - sound;
    }
    if (audioReEncodes) {
        audioRate = settings.mAudio.mBitRate;
        // The movie's other tracks go on the disc beside the chosen one, each at its own rate.
        for (const FurtherSoundTrack& other :
             FurtherSoundTracks(SoundTracksOf(*audio), GetAudioStreamIndex(), settings,
                                size_t(MostSoundTracksOf(settings.mSystemType) - 1)))
            audioRate += other.settings.mBitRate;
    }
    int64_t videoBytes = length * videoRate / 8 / kTicksPerSecond;
    int64_t audioBytes = length * audioRate / 8 / kTicksPerSecond;

    // A stream taken over as it is takes the room of its file.
    if (hasVideo && !video->HasAudio() && !videoReEncodes && !dvdCompatible)
        videoBytes = UFSSpec::GetLength(video->GetFSSpec());
    if (hasAudio && !audio->HasVideo() && !audioReEncodes && !dvdCompatible)
        audioBytes = UFSSpec::GetLength(audio->GetFSSpec());
    int64_t total = videoBytes + audioBytes;
    if (hasVideo && video->HasAudio() && !videoReEncodes && !audioReEncodes && !dvdCompatible)
        total = UFSSpec::GetLength(video->GetFSSpec());

    int64_t estimate = settings.mSystemType == kMediaSettingsSystemVCD
                           ? length * settings.mMux.mMuxRate / 8 / kTicksPerSecond
                           : total * (100 + kMuxOverheadPercent) / 100;
    if (videoMultiplexed && settings.mSystemType != kMediaSettingsSystemVCD)
        estimate = videoBytes + audioBytes * (100 + kMuxOverheadPercent) / 100;
    if (dvdCompatible && gPrefs && gPrefs->GetVideoFormat() == kVideoFormatDVD)
        estimate = CappedByDVDCopy(settings, videoMedia, estimate, audioReEncodes, videoReEncodes);
    return estimate;
}

int64_t VeskoMediaAssetMovie::SampledVideoBitRate(const TMediaSettingsSystem& settings)
{
    // The rates the encode itself is given: on DVD-Video the preferences' average and peak, but for a
    // small picture made MPEG-1, whose rates and buffer are those of its own kind.
    TMediaSettingsSystem sample = settings;
    if (settings.mSystemType == kMediaSettingsSystemDVD &&
        settings.mVideo.mFormat != kMediaSettingsVideoFormatMPEG1) {
        TMediaSettingsPrefs prefs;
        prefs.LoadFromPrefs();
        sample.mVideo.UpdateFromSettingsPrefs(prefs);
        // A wide movie fills a wide frame, where a narrow one would letterbox it into fewer rows.
        if (fFileInfo->IsWideScreen())
            sample.mVideo.mAspect16x9 = true;
    }
    TMediaSettingsVideo& video = sample.mVideo;
    const TFSSpec source = fFileInfo->GetFSSpec();
    const int64_t start = fStartTime < fEndTime ? fStartTime : 0;
    const int64_t length = PlayedLength(fFileInfo->GetDuration());
    if (video.mStillPicture)
        return 0;
    if (!TriedWhole(length)) {
        if (!video.mVariableBitRate || video.mBitRateMax <= video.mBitRateAverage)
            return 0;
        // At the peak as its average the encoder spends what the pictures take up to their finest
        // quantiser, which is all an encode at any lower average can fall short of it by.
        video.mBitRateAverage = video.mBitRateMax;
        video.mBitRateMin = 0;
    }
    video.mReEncoding = kMediaSettingsReEncodeAlways;
    // The name tells the peak alone; a whole movie's trial is of its average too.
    const std::string key =
        UVeskoMediaAsset::GetEncodedVideoName(source, video, 0, start, start + length).UTF8() + "@" +
        std::to_string(video.mBitRateAverage);
    if (length <= 1)
        return 0;
    // Everything the trial reads is copied here: the worker never looks at the asset or the
    // preferences. Until it ends the movie counts at the disc's rate.
    const std::optional<int64_t> rate = CTrialEncodes::Get().Figure(this, key, [&]() -> CTrialEncodes::Trial {
        const TrialStretches stretches = StretchesOf(start, length);
        return [source, sample, stretches](const CTrialEncodes::StopState& stop) {
            return TrialVideoBitRate(source, sample, stretches, stop);
        };
    });
    return rate.value_or(0);
}

int64_t VeskoMediaAssetMovie::CappedByDVDCopy(TMediaSettingsSystem& settings, const FileMediaInfo& media,
                                              int64_t estimate, bool audioReEncodes, bool videoReEncodes)
{
    // A DVD-Video stream copied as it is takes no more than its VOB set.
    if (audioReEncodes)
        return estimate;
    try {
        CVOBFile vobs(fFileInfo->GetFSSpec(), CVOBFile::kLargestSegmentSize);
        vobs.OpenFork(kFileReadPermission, false);
        const int64_t copied = vobs.GetLength();
        vobs.Close();
        if (videoReEncodes) {
            const int32_t savedMax = settings.mVideo.mBitRateMax;
            AdaptSettingsToFileInfo(settings, media);
            const bool stillReEncodes = VideoNeedsReEncoding(settings.mVideo);
            settings.mVideo.mBitRateMax = savedMax;
            if (stillReEncodes)
                return estimate;
        }
        return std::min(estimate, copied);
    } catch (const std::exception&) {
        return estimate;  // a set that cannot be measured keeps the stream estimate
    }
}

void VeskoMediaAssetMovie::UpdatePreview()
{
    if (!fFileInfo)
        return;
    const QImage picture = fFileInfo->GetPreview(fPreviewTime);
    if (!picture.isNull())
        fPreview = picture;
}

void VeskoMediaAssetMovie::SetChapterMinutes(int32_t minutes)
{
    if (minutes == fChapterMinutes)
        return;
    fChapterMinutes = minutes;
    CheckChapterMarkers();
    AssetChanged();
}

void VeskoMediaAssetMovie::AddSceneIndexTime(int64_t time)
{
    fScenes.push_back(time);
    CheckChapterMarkers();
}

void VeskoMediaAssetMovie::ClearSceneIndexTimes()
{
    fScenes.clear();
    CheckChapterMarkers();
}

void VeskoMediaAssetMovie::CheckChapterMarkers()
{
    if (!fFileInfo)
        return;
    try {
        const int32_t minutes = GetChapterMinutes();
        const int32_t seconds = GetDurationSeconds();
        fChapterSamples.clear();
        if (minutes == 0)
            ImportMovieChapters();
        else if (minutes > 0)
            MakeIntervalChapters(minutes, seconds);
    } catch (const std::exception&) {
        // Chapters are a convenience: a movie whose chapters cannot be read keeps what was found.
    }
}

void VeskoMediaAssetMovie::MakeIntervalChapters(int32_t minutes, int32_t seconds)
{
    CChapterMarkersImporter importer;
    if (importer.InitWithChapterMarkersInterval(minutes, seconds) != kNoErr || importer.Samples().empty())
        return;
    // The interval counts from where the movie starts playing.
    const int64_t origin = fStartTime < fEndTime ? fStartTime : 0;
    for (ChapterMarkersSample sample : importer.Samples()) {
        sample.time += origin;
        fChapterSamples.push_back(std::move(sample));
    }
}

void VeskoMediaAssetMovie::ImportMovieChapters()
{
    const int64_t duration = GetFileDuration();
    std::vector<std::pair<int64_t, TCFString>> starts;
    std::unique_ptr<platform::media::MediaFile> file;
    if (platform::media::MediaFile::Open(fFileInfo->GetFSSpec().GetPOSIXPath(), file) == kNoErr && file)
        for (const platform::media::ChapterInfo& chapter : file->Info().chapters)
            starts.emplace_back(int64_t(chapter.startSeconds * double(kTicksPerSecond)),
                                TCFString(chapter.title.c_str()));
    if (starts.empty()) {
        // Without a chapter track of its own, the movie's chapters start at the marks the user set.
        std::vector<int64_t> times{0};
        for (int64_t time : fScenes)
            if (time > 0 && time < duration)
                times.push_back(time);
        std::sort(times.begin(), times.end());
        times.erase(std::unique(times.begin(), times.end()), times.end());
        if (times.size() < 2 && fScenes.empty())
            return;
        for (int64_t time : times)
            starts.emplace_back(time, TCFString());
    }
    for (size_t i = 0; i < starts.size(); ++i) {
        const int64_t end = i + 1 < starts.size() ? starts[i + 1].first : duration;
        const TCFString name =
            starts[i].second.IsEmpty() ? TCFString::CFPrintf("%zu", i + 1) : starts[i].second;
        fChapterSamples.push_back({starts[i].first, std::max<int64_t>(0, end - starts[i].first), name});
    }
}

void VeskoMediaAssetMovie::LoadSceneChangesFromQTMovie(const TFSSpec& movie)
{
    std::unique_ptr<platform::media::MediaFile> file;
    if (const int32_t opened = platform::media::MediaFile::Open(movie.GetPOSIXPath(), file))
        LException::Throw(opened);
    const std::vector<platform::media::ChapterInfo>& chapters = file->Info().chapters;
    if (chapters.empty())
        return;  // no chapter track: the marks stay as they are
    fScenes.clear();
    // A movie that brings its own marks is cut at them unless an interval was asked for: one chapter
    // over a movie that has several is no default anyone wants.
    if (fChapterMinutes < 0)
        fChapterMinutes = 0;
    for (const platform::media::ChapterInfo& chapter : chapters) {
        // The first chapter starts the movie, which every chapter list does anyway.
        const int64_t time = int64_t(chapter.startSeconds * double(kTicksPerSecond));
        if (time > 0)
            fScenes.push_back(time);
    }
}

void VeskoMediaAssetMovie::CheckClosedCaptionFile()
{
    if (!fFileInfo)
        return;
    try {
        const TFSSpec movie = fFileInfo->GetFSSpec();
        const TCFString name = movie.GetName().RemoveSuffix() + TCFString(UClosedCaptionFile::kExtension);
        const TFSSpec captions(movie.GetVolume(), movie.GetParentID(), name);
        if (!CClosedCaptionImporter::IsValidClosedCaptionFile(captions))
            return;
        CClosedCaptionImporter importer;
        if (importer.InitWithFile(captions) != kNoErr || importer.Samples().empty())
            return;
        fClosedCaptionSamples = importer.Samples();
        fCaptionLabel = TCFString(kCaptionLabelList, kCaptionLabelIndex);
    } catch (const std::exception&) {
        // A caption file that cannot be read leaves the captions the movie had.
    }
}

void VeskoMediaAssetMovie::AdaptSettingsToFileInfo(TMediaSettingsSystem& settings, const FileMediaInfo& info)
{
    const bool strict = gPrefs && gPrefs->GetStrictDVDCompliance();
    if (settings.mSystemType != kMediaSettingsSystemDVD || !VideoNeedsReEncoding(settings.mVideo))
        return;
    const int32_t savedFormat = settings.mVideo.mFormat;
    const int32_t savedWidth = settings.mVideo.mWidth;
    const int32_t savedMax = settings.mVideo.mBitRateMax;
    if (info.mIsDVDCompliant != 0 && !AudioNeedsReEncoding(settings.mAudio))
        settings.mVideo.mBitRateMax = info.mVideo.mBitRate;
    if (!strict) {
        if (info.mVideo.mCodec == kMediaMPEG1Video)
            settings.mVideo.mFormat = kMediaSettingsVideoFormatMPEG1;
        else if (info.mVideo.mCodec == kMediaMPEG2Video)
            settings.mVideo.mFormat = kMediaSettingsVideoFormatMPEG2;
        if (info.mVideo.mHeight == settings.mVideo.mHeight && info.mVideo.mWidth < settings.mVideo.mWidth)
            settings.mVideo.mWidth = info.mVideo.mWidth;
    }
    if (VideoNeedsReEncoding(settings.mVideo)) {
        settings.mVideo.mFormat = savedFormat;
        settings.mVideo.mWidth = savedWidth;
        settings.mVideo.mBitRateMax = savedMax;
    }
}
