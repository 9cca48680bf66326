#pragma once

#include "videodisc/OwnedAssetList.h"
#include "videodisc/VeskoMediaAssetMovie.h"

#include <array>
#include <cstdint>
#include <memory>

class VeskoMediaAssetList;
class VeskoMediaAssetSoundFile;
namespace platform::media {
class PlayableMovie;
}

namespace MediaAssetKeys {
inline constexpr char kSongs[] = "songs";
inline constexpr char kSecondsBetweenSongs[] = "seconds between songs";
}  // namespace MediaAssetKeys

// Texts of the music folder in string list 8117.
constexpr int16_t kMusicFolderUntitled = 6;
constexpr int16_t kMusicFolderOneSong = 7;
constexpr int16_t kMusicFolderSongs = 8;
// A music folder holds at most this many songs.
constexpr int32_t kMaxSongs = 99;

// Where the songs of a music folder's preview movie begin, in 90 kHz ticks: times[i] for the 0-based
// song i of the `count` placed, and times[count] the end of the movie.
struct MusicFolderTimeSpec {
    int32_t count = 0;
    std::array<int64_t, kMaxSongs + 1> times{};
};

// Songs played one after another with a pause between them (kind 8). Made from a folder of sound
// files or from a project; the music menus list its songs by artist and album.
class VeskoMediaAssetMusicFolder : public VeskoMediaAssetMovie {
public:
    VeskoMediaAssetMusicFolder();

    std::unique_ptr<VeskoMediaAsset> Duplicate() const override;
    void InitializeWithFileInfo(CFileInfo& info) override;
    void InitializeWithDictionary(CFDictionaryRef dictionary) override;
    void Save(CFMutableDictionaryRef dictionary) const override;
    int64_t GetEstimatedSize(TMediaSettingsSystem& settings) override;
    int32_t GetDurationSeconds() override;
    bool CanAcceptMediaBrowserSubAssets() const override { return true; }
    bool IsMovieAsset() const override { return false; }
    int32_t GetNumberOfItems() const override;
    int32_t GetNumberOfSubAssets() const override { return GetNumberOfItems(); }
    VeskoMediaAsset* GetNthSubAsset(int32_t position) const override;
    TCFString GetAssetDescription(int32_t index) const override;
    void SetAssetDescriptionsToDefaults(bool broadcast) override;
    void UpdatePreview() override;
    void ForgetPreview() override;
    void ProviderChanged(CCollaborator* provider, int32_t message, void* info) override;
    void GetMissingItemNames(std::vector<TCFString>& names) const override;
    // Every song becomes its own movie with its title page; the folder itself is no piece.
    int32_t GetPrepareProgress() override;
    void PrepareEncoding(CProgressIndicator* progress, int32_t progressStart, const TCFString& text,
                         VeskoMediaAsset* parent) override;
    void DoneEncoding() override;

    // Takes the song; it goes at the end.
    void AddSong(std::unique_ptr<VeskoMediaAssetSoundFile> song);
    // The 1-based song, or null.
    VeskoMediaAssetSoundFile* GetNthSong(int32_t position) const;
    VeskoMediaAssetList* GetSongList() const { return fSongs.Get(); }
    int32_t GetSecondsBetweenSongs() const { return fSecondsBetweenSongs; }
    void SetSecondsBetweenSongs(int32_t seconds);
    // The song whose picture shows the folder (kept in the preview time, as a slideshow keeps its key
    // slide): 1 to the number of songs, song 1 until one is chosen, 0 without songs.
    int32_t GetKeySongIndex() const;
    void SetKeySongIndex(int32_t song);
    void UpdateMusicFolderDescriptionsIfApplicable();
    void DisposeAssetList();
    // All songs (at most kMaxSongs) under the default audio picture, the pause before each song but the
    // first and after the last; null when no song can be played.
    std::unique_ptr<platform::media::PlayableMovie> BuildPreviewMovie(MusicFolderTimeSpec* times) const;

private:
    TCFString CountText(int32_t count) const;
    // Sums of songs only: nothing of the folder changes.
    int32_t GetDurationSecondsConst() const;

    OwnedAssetList fSongs{*this};
    int32_t fSecondsBetweenSongs = 2;
};
