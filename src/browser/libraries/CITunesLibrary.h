#pragma once

#include "browser/libraries/LibraryFile.h"
#include "core/types/TCFString.h"
#include "core/types/TCFURL.h"
#include "core/types/TFSSpec.h"
#include "platform/Plist.h"

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

// A music library's description of its tracks and playlists, the XML property list the library keeps
// in the Music folder: the playlist tree in display order, each playlist's tracks, a track's texts,
// number, length and location, and a playlist's summed length. A playlist drag carries a dictionary of
// the same form. Tracks and playlists are named by the library's 32-bit ids; -1 is none.
class CITunesLibrary {
public:
    enum PlaylistType : int32_t {
        kNoPlaylist = 0,
        kMasterLibrary = 1,
        kRegularPlaylist = 2,
        kSmartPlaylist = 3,
        kFolderPlaylist = 4
    };
    enum TrackType : int32_t { kNoTrack = 0, kFileTrack = 1, kURLTrack = 2 };
    // Deeper nesting than this is taken for a loop of parents.
    static constexpr int32_t kMostLevels = 64;

    using Callback = std::function<void(int32_t change)>;

    // The reader of the user's library, made on first use.
    static CITunesLibrary& SharedInstance();
    // Finds, reads and parses the user's library; an empty reader when there is none.
    explicit CITunesLibrary(Callback callback);
    // Over a library's dictionary (a drag's), in file order.
    explicit CITunesLibrary(const platform::PlistValue& dictionary);

    void SetCallbackFunction(Callback callback);
    // The one callback, set for `owner`; cleared by that owner as it goes, and by no one else, so a
    // re-read never reaches an owner that is gone.
    void SetCallbackFunction(Callback callback, const void* owner);
    void ClearCallbackFunction(const void* owner);
    // Reads the file again when it changed; true when a new library was parsed. The callback hears of
    // every change, also of a read that failed.
    bool CheckUpdate();

    // The library file in the Music folder; 0, or the error of the first step that failed.
    static int32_t GetITunesXMLFile(TFSSpec& file);
    // The file's dictionary; false for a file of another size or no dictionary.
    static bool LoadXMLFile(const TFSSpec& file, platform::PlistValue& root);
    void Parse(const platform::PlistValue& root, bool sort);

    int32_t GetNumPlaylists() const;
    // 0 outside the list; -1 for an entry without a usable id.
    int32_t GetNthPlaylistID(int32_t n) const;
    bool IsItemPlaylist(int32_t id) const;
    PlaylistType GetPlaylistType(int32_t id) const;
    static PlaylistType GetPlaylistTypeForDict(const platform::PlistValue* playlist);
    TCFString GetPlaylistTitle(int32_t id) const;
    // The playlist's entries whose track is in the library.
    int32_t GetNumChildrenOfPlaylist(int32_t id) const;
    // 0 outside the entries.
    int32_t GetNthTrackID(int32_t id, int32_t n) const;
    int32_t GetParentIDLoc(int32_t id) const;
    int32_t LookupPersistentID(const std::string& persistentID) const;
    int32_t GetLevelOfPlaylist(int32_t id) const;
    double CalculatePlaylistDuration(int32_t id) const;
    double PlaylistDurationFloat(int32_t id);
    TCFString PlaylistDurationString(int32_t id);

    TCFString GetTrackTitle(int32_t id) const;
    TCFString TrackArtist(int32_t id) const;
    TCFString TrackAlbumName(int32_t id) const;
    TCFURL TrackURL(int32_t id) const;
    int32_t TrackNumberInt(int32_t id) const;
    // Seconds; -1 when the track or its length is missing.
    double DurationFloat(int32_t id) const;
    TCFString DurationString(int32_t id) const;
    TrackType GetTrackType(int32_t id) const;

    // "h:mm:ss" from an hour on, else "m:ss"; empty below 0.
    static TCFString FormatDuration(double seconds);
    static int32_t GetPlaylistID(const platform::PlistValue* playlist);
    static TCFString GetPlaylistName(const platform::PlistValue* playlist);

private:
    const platform::PlistValue* Playlist(int32_t id) const;
    const platform::PlistValue* Track(int32_t id) const;
    TCFString TrackText(int32_t id, const char* key) const;
    bool ComesBefore(const platform::PlistValue& a, const platform::PlistValue& b) const;
    // The playlist's ancestors, outermost first, then itself.
    std::vector<int32_t> Lineage(int32_t id) const;

    mutable std::recursive_mutex fMutex;
    platform::PlistValue fRoot;
    platform::PlistDictionary fTracks;
    std::map<int32_t, platform::PlistValue> fPlaylistsByID;
    std::map<std::string, platform::PlistValue> fPlaylistsByPersistentID;
    std::vector<platform::PlistValue> fPlaylists;
    std::map<int32_t, double> fDurations;
    LibraryFile::Watched fWatched;
    Callback fCallback;
    const void* fCallbackOwner = nullptr;
};
