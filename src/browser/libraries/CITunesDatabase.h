#pragma once

#include "core/types/TFSSpec.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

// One track of the music library's database whose file is known.
struct ITunesTrackLocator {
    int32_t trackID = 0;
    int64_t persistentID = 0;
    bool downloaded = false;  // picks the artwork folder: set for every track with a persistent id
    std::string path;         // POSIX

    bool operator==(const ITunesTrackLocator&) const = default;
};

// What the music library's own database file ("iTunes Library" in its folder) tells beyond its XML
// description: where its music folder is, where each track's file lies, and the persistent ids of the
// library and its tracks, which name the album-artwork cache files. The file is big-endian records: a
// file header, sections, a track list of track records with their sub-records. A file that is enciphered,
// damaged or of another size leaves the reader empty. Nothing is reported to the user.
class CITunesDatabase {
public:
    static constexpr uint64_t kLeastBytes = 4096;
    static constexpr uint64_t kMostBytes = 268435456;
    static constexpr uint32_t kMusicFolderSection = 4;
    static constexpr uint32_t kTrackListSection = 1;
    static constexpr size_t kMostPathBytes = 1024;

    // The user's database, read on first use and again whenever its file's date has moved.
    static CITunesDatabase& SharedInstance();

    CITunesDatabase() = default;
    CITunesDatabase(const CITunesDatabase&) = delete;
    CITunesDatabase& operator=(const CITunesDatabase&) = delete;
    virtual ~CITunesDatabase() = default;

    // The file exists and lies inside the music folder (compared without regard to case).
    bool IsInITunesMusicFolder(const TFSSpec& file) const;
    // The artwork cache file of the track at that file (paths compared without regard to case), or of
    // the first track with that id; kErrFileNotFound and an empty `cache` when there is none.
    int32_t FindArtworkCacheForFile(const TFSSpec& file, TFSSpec& cache) const;
    int32_t FindArtworkCacheForTrackID(int32_t trackID, TFSSpec& cache) const;
    static int32_t FindArtworkCache(const std::string& folder, int64_t libraryID, int64_t trackID,
                                    bool downloaded, TFSSpec& cache);
    // The library's folder in the Music folder, a link to it followed.
    static int32_t GetITunesFolderPath(std::string& path);

    // Reads the database of the library at `folder` anew; empty when it cannot be read.
    void Refresh(const std::string& folder);
    // Reads it again when its file's date moved since the last read.
    void CheckForChange();

    // The reading steps, on the whole file.
    static std::optional<std::vector<uint8_t>> LoadDatabase(const std::string& path);
    static std::span<const uint8_t> FindSectionDataByType(std::span<const uint8_t> file, uint32_t type);
    void ParseExtendedInfo(std::span<const uint8_t> file);
    static std::optional<ITunesTrackLocator> ParseTrackInfo(std::span<const uint8_t> record);
    // A file URL's path when it names an existing item.
    static std::optional<std::string> URLDataToPath(std::span<const uint8_t> bytes);
    static std::optional<std::string> AliasDataToPath(std::span<const uint8_t> bytes);

    int64_t LibraryID() const;
    std::string MusicFolderPath() const;
    std::vector<ITunesTrackLocator> Locators() const;

private:
    void RefreshLocked(const std::string& folder);
    int32_t CacheOf(const ITunesTrackLocator* track, TFSSpec& cache) const;

    mutable std::mutex fMutex;
    int64_t fModified = 0;
    int64_t fLibraryID = 0;
    std::string fFolderPath;
    std::string fMusicFolderPath;
    std::vector<ITunesTrackLocator> fLocators;
};
