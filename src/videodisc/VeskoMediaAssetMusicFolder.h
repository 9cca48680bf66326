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
inline constexpr char kTrackPause[] = "track pause";
// The keys of projects saved before the folder's keys were settled; read, never written.
inline constexpr char kOldSongs[] = "songs";
inline constexpr char kOldSecondsBetweenSongs[] = "seconds between songs";
}  // namespace MediaAssetKeys

// Texts of the music folder in string list 8117.
constexpr int16_t kMusicFolderUntitled = 46;
constexpr int16_t kMusicFolderOneSong = 47;
constexpr int16_t kMusicFolderSongs = 48;
constexpr int16_t kMusicFolderTooManySongs = 49;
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
    ~VeskoMediaAssetMusicFolder() override;

    std::unique_ptr<VeskoMediaAsset> Duplicate() const override;
    void InitializeWithFileInfo(CFileInfo& info) override;
    void InitializeWithDictionary(CFDictionaryRef dictionary) override;
    void Save(CFMutableDictionaryRef dictionary) const override;
    int64_t GetEstimatedSize(TMediaSettingsSystem& settings) override;
    int32_t GetDurationSeconds() override;
    bool CanAcceptMediaBrowserSubAssets() const override { return true; }
    bool IsMovieAsset() const override { return true; }
    int32_t GetNumberOfItems() const override;
    int32_t GetNumberOfSubAssets() const override { return GetNumberOfItems(); }
    VeskoMediaAsset* GetNthSubAsset(int32_t position) const override;
    TCFString GetAssetDescription(int32_t index) const override;
    void SetAssetDescriptionsToDefaults(bool broadcast) override;
    void UpdatePreview() override;
    void ForgetPreview() override;
    void ProviderChanged(CCollaborator* provider, int32_t message, void* info) override;
    void GetMissingItemNames(std::vector<TCFString>& names) const override;
    // On DVD-Video every song becomes its own movie with its title page and the folder is no piece; on
    // the other discs the folder becomes one movie of all its songs, each page over its sound and the
    // pause after it, and the songs are no pieces.
    int32_t GetPrepareProgress() override;
    void PrepareEncoding(CProgressIndicator* progress, int32_t progressStart, const TCFString& text,
                         VeskoMediaAsset* parent) override;
    void DoneEncoding() override;
    bool IsPrepared() const { return fPreparedMovie != nullptr; }

    // Takes the song; it goes at the end. Descriptions that followed the songs follow them still.
    void AddSong(std::unique_ptr<VeskoMediaAssetSoundFile> song);
    // The 1-based song, or null.
    VeskoMediaAssetSoundFile* GetNthSong(int32_t position) const;
    VeskoMediaAssetList* GetSongList() const { return fSongs.Get(); }
    int32_t GetSecondsBetweenSongs() const { return fSecondsBetweenSongs; }
    void SetSecondsBetweenSongs(int32_t seconds);
    // The key song, whose picture stands for the folder: 1-based, 0 for none (the generic picture). The
    // index is kept as the folder's preview time.
    int32_t GetKeySongIndex();
    VeskoMediaAssetSoundFile* GetKeySong();
    void SetKeySongIndex(int32_t index);
    void SetKeySong(VeskoMediaAssetSoundFile* song);
    static QImage GetGenericPreview();
    void UpdateMusicFolderDescriptionsIfApplicable();
    void DisposeAssetList();
    // The songs the walk of the folder left out for the 99-song limit, in name order, for folders of
    // their own.
    std::vector<std::unique_ptr<VeskoMediaAsset>> TakeSongsLeftOut() { return fSongs.TakeBeyondLimit(); }
    // All songs (at most kMaxSongs) under the default audio picture, the pause before each song but the
    // first and after the last; null when no song can be played.
    std::unique_ptr<platform::media::PlayableMovie> BuildPreviewMovie(MusicFolderTimeSpec* times) const;
    // 1 the title (the songs' shared album, else their shared artist, else a generic title), 2 the
    // song count, 3 the playing time; other indexes empty.
    TCFString DeriveDefaultDescription(int32_t index) const;

private:
    TCFString CountText(int32_t count) const;
    int32_t FindKeySongIndex() const;
    void PrepareOneMovie(CProgressIndicator* progress, int32_t progressStart);
    // Sums of songs only: nothing of the folder changes.
    int32_t GetDurationSecondsConst() const;

    OwnedAssetList fSongs{*this};
    int32_t fSecondsBetweenSongs = 2;
    // While prepared for a disc other than DVD-Video, the folder's movie stands in the main slot.
    std::unique_ptr<CFileInfo> fPreparedMovie;
    CFileInfo* fSavedFileInfo = nullptr;
    CFileInfo* fSavedAudioFileInfo = nullptr;
};
