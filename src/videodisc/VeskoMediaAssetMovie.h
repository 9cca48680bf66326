#pragma once

#include "videodisc/VeskoMediaAsset.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

struct FileMediaInfo;

namespace MediaAssetKeys {
inline constexpr char kChapterMinutes[] = "chapter minutes";
inline constexpr char kScenes[] = "scenes";
// The DivX export settings of the video and MPEG kinds.
inline constexpr char kDivXSettings[] = "divx settings";
}  // namespace MediaAssetKeys

// The text the summary line adds for a movie with captions.
constexpr int16_t kCaptionLabelList = 8117;
constexpr int16_t kCaptionLabelIndex = 115;

// The base of the kinds that play in time: videos, MPEG files, sound files and music folders. It adds
// the chapter interval and the scene marks the user set, from which the chapter samples follow.
class VeskoMediaAssetMovie : public VeskoMediaAsset {
public:
    VeskoMediaAssetMovie();
    ~VeskoMediaAssetMovie() override;

    void InitializeWithDictionary(CFDictionaryRef dictionary) override;
    void Save(CFMutableDictionaryRef dictionary) const override;

    int64_t GetEstimatedSize(TMediaSettingsSystem& settings) override;
    int32_t GetDurationSeconds() override;
    bool AssetSupportsThumbnailSlider() const override { return true; }
    void UpdatePreview() override;

    // Minutes between automatic chapters: 0 uses the scene marks, negative makes no chapters.
    int32_t GetChapterMinutes() const { return fChapterMinutes; }
    void SetChapterMinutes(int32_t minutes);
    // Appends a scene mark at a time in 90 kHz ticks.
    void AddSceneIndexTime(int64_t time);
    const std::vector<int64_t>& GetSceneIndexTimes() const { return fScenes; }
    void ClearSceneIndexTimes();

    // Chapter samples: from the scene marks, or every chapter-minutes minutes over the range.
    virtual void CheckChapterMarkers();
    // Adds a scene mark at the start of every chapter of the movie's chapter track.
    virtual void LoadSceneChangesFromQTMovie(const TFSSpec& movie);
    // Reads the caption file beside the movie (same base name, ".scc"), when there is a valid one, into
    // the caption samples and label; a damaged one is passed over.
    virtual void CheckClosedCaptionFile();

    // Lets a DVD-compliant MPEG source pass without re-encoding: on DVD settings that would re-encode
    // it, takes the source's bit rate, codec and narrower width, and keeps them only when that makes
    // re-encoding unnecessary.
    void AdaptSettingsToFileInfo(TMediaSettingsSystem& settings, const FileMediaInfo& info);

protected:
    // What plays of a stream of `wholeLength` ticks: the range when its start is before its end.
    int64_t PlayedLength(int64_t wholeLength) const;
    void CopyMovieFrom(const VeskoMediaAssetMovie& other);
    // The DivX export settings of the kinds that keep them (video and MPEG), under "divx settings".
    void ReadDivXSettings(CFDictionaryRef dictionary);
    void SaveDivXSettings(CFMutableDictionaryRef dictionary) const;
    // Keeps a copy (null removes them) and broadcasts the change either way.
    void StoreDivXSettings(const DivXSettings* settings);
    const DivXSettings* StoredDivXSettings() const { return fDivXSettings ? &*fDivXSettings : nullptr; }

    int32_t fChapterMinutes = 0;
    std::vector<int64_t> fScenes;
    std::optional<DivXSettings> fDivXSettings;

private:
    int64_t CappedByDVDCopy(TMediaSettingsSystem& settings, const FileMediaInfo& media, int64_t estimate,
                            bool audioReEncodes, bool videoReEncodes);
    void MakeIntervalChapters(int32_t minutes, int32_t seconds);
    void ImportMovieChapters();
    // The rate, in bits a second, of this movie's video multiplexed as the encoder makes it when the
    // disc's rate is no limit: clean pictures meet the finest quantiser well below it. Measured on a
    // few short stretches of the played range by a trial on the trials' worker, and kept by the
    // settings that name them, of which a disc fitted at lower rates tries a few; 0 until it is known.
    // A movie of a few seconds is tried whole at its write's own rates, and the figure is what its
    // write makes of it.
    int64_t SampledVideoBitRate(const TMediaSettingsSystem& settings);
};
