#include "videodisc/VeskoMediaAssetMovie.h"

#include "core/LException.h"
#include "core/prefs/CVeskoPrefs.h"
#include "core/types/CCFDictionary.h"
#include "media/convert/probe/CFileInfo.h"
#include "platform/Errors.h"
#include "platform/media/MediaFile.h"
#include "videodisc/UClosedCaptionFile.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

using namespace MediaAssetKeys;

constexpr int64_t kTicksPerMinute = 60 * kTicksPerSecond;
// Room the multiplex takes beside the streams, in hundredths.
constexpr int64_t kMuxOverheadPercent = 2;

// The interval of automatic chapters that the preferences ask for, in minutes (negative: none).
int32_t PreferredChapterMinutes()
{
    return gPrefs ? gPrefs->GetChapterMarkersInterval() : -1;
}

}  // namespace

VeskoMediaAssetMovie::VeskoMediaAssetMovie()
{
    fPreviewTime = kTicksPerSecond;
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

int32_t VeskoMediaAssetMovie::GetDurationSeconds()
{
    const int64_t end = fEndTime > fStartTime ? fEndTime : GetFileDuration();
    return int32_t(std::max<int64_t>(0, end - fStartTime) / kTicksPerSecond);
}

int64_t VeskoMediaAssetMovie::GetEstimatedSize(TMediaSettingsSystem& settings)
{
    const int64_t bitsPerSecond =
        int64_t(settings.mVideo.mBitRateAverage) + int64_t(settings.mAudio.mBitRate);
    const int64_t bytes = int64_t(GetDurationSeconds()) * bitsPerSecond / 8;
    return bytes + bytes * kMuxOverheadPercent / 100;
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
    fChapterSamples.clear();
    const int64_t duration = GetFileDuration();
    if (fChapterMinutes < 0 || duration <= 0)
        return;

    // Chapter starts: the scene marks, or a fixed interval (the asset's own, else the preference's).
    std::vector<int64_t> starts{0};
    int32_t minutes = fChapterMinutes;
    if (minutes == 0 && !fScenes.empty()) {
        for (int64_t time : fScenes)
            if (time > 0 && time < duration)
                starts.push_back(time);
        std::sort(starts.begin(), starts.end());
        starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
    } else {
        if (minutes == 0)
            minutes = PreferredChapterMinutes();
        if (minutes <= 0)
            return;
        for (int64_t time = minutes * kTicksPerMinute; time < duration; time += minutes * kTicksPerMinute)
            starts.push_back(time);
    }
    for (size_t i = 0; i < starts.size(); ++i) {
        const int64_t end = i + 1 < starts.size() ? starts[i + 1] : duration;
        fChapterSamples.push_back({starts[i], end - starts[i], TCFString::CFPrintf("%zu", i + 1)});
    }
}

void VeskoMediaAssetMovie::LoadSceneChangesFromQTMovie(const TFSSpec& movie)
{
    std::unique_ptr<platform::media::MediaFile> file;
    if (const int32_t opened = platform::media::MediaFile::Open(movie.GetPOSIXPath(), file))
        LException::Throw(opened);
    for (const platform::media::ChapterInfo& chapter : file->Info().chapters) {
        // The first chapter starts the movie, which every chapter list does anyway.
        const int64_t time = int64_t(chapter.startSeconds * double(kTicksPerSecond));
        if (time > 0)
            fScenes.push_back(time);
    }
    CheckChapterMarkers();
}

void VeskoMediaAssetMovie::CheckClosedCaptionFile()
{
    fClosedCaptionSamples.clear();
    fCaptionLabel = TCFString();
    if (!fFileInfo)
        return;
    const TFSSpec movie = fFileInfo->GetFSSpec();
    const TFSSpec captions(movie.GetVolume(), movie.GetParentID(),
                           movie.GetName().RemoveSuffix() + TCFString(UClosedCaptionFile::kExtension));
    std::error_code error;
    const std::filesystem::path path(captions.GetPOSIXPath());
    if (captions.GetName().IsEmpty() || !std::filesystem::is_regular_file(path, error))
        return;
    const auto size = std::filesystem::file_size(path, error);
    if (error || size > uint64_t(UClosedCaptionFile::kMaxFileBytes))
        return;
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<ClosedCaptionSample> samples;
    if (!in.bad() && UClosedCaptionFile::Parse(text, samples) && !samples.empty()) {
        fClosedCaptionSamples = std::move(samples);
        fCaptionLabel = TCFString(kCaptionLabelList, kCaptionLabelIndex);
    }
}

void VeskoMediaAssetMovie::AdaptSettingsToFileInfo(TMediaSettingsSystem& settings, const FileMediaInfo& info)
{
    settings.UpdateAllFromMediaInfo(&info, &info, kMediaSettingsSystemDVD, false, true, true);
}
