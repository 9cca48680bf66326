/*
 * Turns the library's parsed property list into tables and answers questions about playlists and
 * tracks from them. Parse fills the playlist list, the tables by id and by persistent id, and the
 * track table; they must be filled before it sorts, because the sort looks up each playlist's
 * parents. Queries by id then go through Playlist or Track, where a missing entry is a null that
 * the small helpers turn into an empty text or a fallback number. The methods call one another
 * while holding fMutex, so it has to stay recursive.
 */
#include "browser/libraries/CITunesLibrary.h"

#include "browser/libraries/LibraryFile.h"

#include "platform/Errors.h"

#include <QStandardPaths>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

using platform::PlistArray;
using platform::PlistDictionary;
using platform::PlistValue;

const PlistValue* Member(const PlistValue* dictionary, const char* key)
{
    return dictionary ? dictionary->Find(key) : nullptr;
}

bool IsTrue(const PlistValue* dictionary, const char* key)
{
    const PlistValue* value = Member(dictionary, key);
    return value && value->Boolean() && *value->Boolean();
}

// A number of the dictionary as a 32-bit id; `fallback` when missing or no number.
int32_t IdOf(const PlistValue* dictionary, const char* key, int32_t fallback)
{
    const PlistValue* value = Member(dictionary, key);
    if (value && value->Integer())
        return int32_t(*value->Integer());
    // The fraction is dropped toward zero: 7.9 gives 7.
    if (value && value->Real())
        return int32_t(*value->Real());
    return fallback;
}

std::string TextOf(const PlistValue* dictionary, const char* key)
{
    const PlistValue* value = Member(dictionary, key);
    return value && value->String() ? *value->String() : std::string();
}

// Folders, then smart playlists, after the library itself; regular playlists and none last.
int Rank(CITunesLibrary::PlaylistType type)
{
    switch (type) {
    case CITunesLibrary::kMasterLibrary: return 0;
    case CITunesLibrary::kFolderPlaylist: return 1;
    case CITunesLibrary::kSmartPlaylist: return 2;
    default: return 3;
    }
}

}  // namespace

// Starts without a callback, which SetCallbackFunction can supply later, and is never deleted, so
// it outlives other statics.
CITunesLibrary& CITunesLibrary::SharedInstance()
{
    static CITunesLibrary* sITunesLibrary = new CITunesLibrary(Callback());
    return *sITunesLibrary;
}

CITunesLibrary::CITunesLibrary(Callback callback) : fCallback(std::move(callback))
{
    const std::lock_guard lock(fMutex);
    TFSSpec file;
    PlistValue root;
    if (GetITunesXMLFile(file) == kNoErr && fWatched.Open(file, root))
        Parse(root, true);
}

CITunesLibrary::CITunesLibrary(const PlistValue& dictionary)
{
    Parse(dictionary, false);
}

void CITunesLibrary::SetCallbackFunction(Callback callback)
{
    SetCallbackFunction(std::move(callback), nullptr);
}

void CITunesLibrary::SetCallbackFunction(Callback callback, const void* owner)
{
    const std::lock_guard lock(fMutex);
    fCallback = std::move(callback);
    fCallbackOwner = owner;
}

// Removes the callback only for the owner it was set with, so a client that goes away late does
// not cut off the one that replaced it.
void CITunesLibrary::ClearCallbackFunction(const void* owner)
{
    const std::lock_guard lock(fMutex);
    if (fCallbackOwner != owner)
        return;
    fCallback = nullptr;
    fCallbackOwner = nullptr;
}

// When Reread reports nothing new, this returns false without a callback. A changed file that was
// read is parsed; one that could not be read leaves the old index in place. The callback runs in
// both of these cases with the lock still held, so other threads wait until it returns.
bool CITunesLibrary::CheckUpdate()
{
    const std::lock_guard lock(fMutex);
    PlistValue root;
    bool read = false;
    if (!fWatched.Reread(root, read))
        return false;
    if (read)
        Parse(root, true);
    // The callback may come back into the reader on this thread: the mutex is recursive.
    if (fCallback)
        fCallback(0);
    return read;
}

int32_t CITunesLibrary::GetITunesXMLFile(TFSSpec& file)
{
    return LibraryFile::Locate(QStandardPaths::MusicLocation, "iTunes", "iTunes Music Library.xml", file);
}

bool CITunesLibrary::LoadXMLFile(const TFSSpec& file, PlistValue& root)
{
    return LibraryFile::Load(file, root);
}

// Takes no lock; CheckUpdate and the constructor that reads the file hold it. Missing or wrongly
// typed lists become empty, so nothing of the previous index stays behind. A playlist without a
// valid id remains in fPlaylists and is counted, but no look-up by id finds it.
void CITunesLibrary::Parse(const PlistValue& root, bool sort)
{
    fRoot = root;
    const PlistValue* tracks = root.Find("Tracks");
    fTracks = tracks && tracks->Dictionary() ? *tracks->Dictionary() : PlistDictionary();
    const PlistValue* playlists = root.Find("Playlists");
    fPlaylists = playlists && playlists->Array() ? *playlists->Array() : PlistArray();
    fPlaylistsByID.clear();
    fPlaylistsByPersistentID.clear();
    // Lengths belong to the library they were summed over.
    fDurations.clear();
    for (const PlistValue& playlist : fPlaylists) {
        if (!playlist.Dictionary())
            continue;
        const int32_t id = GetPlaylistID(&playlist);
        if (id < 0)
            continue;
        // Only the copy in the id table has its items filtered; the list and the persistent-id
        // table keep the playlist as read. Item counts and durations use the id table.
        PlistValue kept = playlist;
        if (const PlistValue* items = playlist.Find("Playlist Items"); items && items->Array()) {
            // Only entries of tracks that the library has.
            PlistArray present;
            for (const PlistValue& entry : *items->Array()) {
                const PlistValue* track = entry.Dictionary() ? entry.Find("Track ID") : nullptr;
                if (track && (track->Integer() || track->Real()) &&
                    fTracks.count(std::to_string(IdOf(&entry, "Track ID", -1))) != 0)
                    present.push_back(entry);
            }
            (*kept.Dictionary())["Playlist Items"] = PlistValue(std::move(present));
        }
        // emplace keeps the first playlist of an id, so a later duplicate shows in the list but
        // answers with the first one's data.
        fPlaylistsByID.emplace(id, std::move(kept));
        if (const std::string persistent = TextOf(&playlist, "Playlist Persistent ID"); !persistent.empty())
            fPlaylistsByPersistentID.emplace(persistent, playlist);
    }
    // ComesBefore looks parents up in the tables, not in the list being moved, so its look-ups
    // hold while the sort runs. Stable sorting keeps the file's order among equals.
    if (sort)
        std::stable_sort(fPlaylists.begin(), fPlaylists.end(),
                         [this](const PlistValue& a, const PlistValue& b) { return ComesBefore(a, b); });
}

// Builds the path from the outermost folder down to the playlist: 30 in folder 20 in folder 10
// gives 10, 20, 30. At most kMostLevels parents are followed. An unknown id gives a line of itself
// alone.
std::vector<int32_t> CITunesLibrary::Lineage(int32_t id) const
{
    std::vector<int32_t> line{id};
    for (int32_t parent = GetParentIDLoc(id); parent >= 0 && int32_t(line.size()) <= kMostLevels;
         parent = GetParentIDLoc(parent)) {
        if (std::find(line.begin(), line.end(), parent) != line.end())
            break;  // a loop of parents ends where it closes
        line.push_back(parent);
    }
    std::reverse(line.begin(), line.end());
    return line;
}

bool CITunesLibrary::ComesBefore(const PlistValue& a, const PlistValue& b) const
{
    if (&a == &b || a == b)
        return false;
    if (!a.Dictionary() || !b.Dictionary())
        return a.Dictionary() != nullptr;
    const std::vector<int32_t> lineA = Lineage(GetPlaylistID(&a));
    const std::vector<int32_t> lineB = Lineage(GetPlaylistID(&b));
    for (size_t level = 0;; ++level) {
        const int32_t x = lineA[std::min(level, lineA.size() - 1)];
        const int32_t y = lineB[std::min(level, lineB.size() - 1)];
        if (x != y) {
            const PlistValue* px = Playlist(x);
            const PlistValue* py = Playlist(y);
            // A playlist without an id is in no table. At the last level of its line its own
            // dictionary stands in, so it still sorts by its own kind and name.
            const int rx = Rank(GetPlaylistTypeForDict(px ? px : (level + 1 >= lineA.size() ? &a : nullptr)));
            const int ry = Rank(GetPlaylistTypeForDict(py ? py : (level + 1 >= lineB.size() ? &b : nullptr)));
            if (rx != ry)
                return rx < ry;
            const QString nx = GetPlaylistName(px ? px : &a).Ref();
            const QString ny = GetPlaylistName(py ? py : &b).Ref();
            return QString::compare(nx, ny, Qt::CaseInsensitive) < 0;
        }
        if (level + 1 >= lineA.size() && level + 1 >= lineB.size())
            return false;
        if (level + 1 >= lineA.size())
            return true;  // a encloses b
        if (level + 1 >= lineB.size())
            return false;
    }
}

// The pointer leads into the table and holds only until the next Parse, so the caller keeps the
// lock while using it.
const PlistValue* CITunesLibrary::Playlist(int32_t id) const
{
    const auto found = fPlaylistsByID.find(id);
    return found == fPlaylistsByID.end() ? nullptr : &found->second;
}

const PlistValue* CITunesLibrary::Track(int32_t id) const
{
    const auto found = fTracks.find(std::to_string(id));
    return found == fTracks.end() ? nullptr : &found->second;
}

int32_t CITunesLibrary::GetNumPlaylists() const
{
    const std::lock_guard lock(fMutex);
    return int32_t(fPlaylists.size());
}

// Counts from 0. A place outside the list gives 0, while a listed playlist without an id gives -1.
int32_t CITunesLibrary::GetNthPlaylistID(int32_t n) const
{
    const std::lock_guard lock(fMutex);
    if (n < 0 || n >= int32_t(fPlaylists.size()))
        return 0;
    return GetPlaylistID(&fPlaylists[size_t(n)]);
}

bool CITunesLibrary::IsItemPlaylist(int32_t id) const
{
    const std::lock_guard lock(fMutex);
    return Playlist(id) != nullptr;
}

// The order of the tests decides when several marks are present: a playlist with smart criteria is
// smart even if it is also marked as a folder. The criteria only have to exist; their content is
// not read.
CITunesLibrary::PlaylistType CITunesLibrary::GetPlaylistTypeForDict(const PlistValue* playlist)
{
    if (!playlist || !playlist->Dictionary())
        return kNoPlaylist;
    if (IsTrue(playlist, "Master"))
        return kMasterLibrary;
    if (playlist->Find("Smart Criteria"))
        return kSmartPlaylist;
    if (IsTrue(playlist, "Folder"))
        return kFolderPlaylist;
    return kRegularPlaylist;
}

CITunesLibrary::PlaylistType CITunesLibrary::GetPlaylistType(int32_t id) const
{
    const std::lock_guard lock(fMutex);
    return GetPlaylistTypeForDict(Playlist(id));
}

TCFString CITunesLibrary::GetPlaylistTitle(int32_t id) const
{
    const std::lock_guard lock(fMutex);
    return GetPlaylistName(Playlist(id));
}

int32_t CITunesLibrary::GetNumChildrenOfPlaylist(int32_t id) const
{
    const std::lock_guard lock(fMutex);
    const PlistValue* items = Member(Playlist(id), "Playlist Items");
    return items && items->Array() ? int32_t(items->Array()->size()) : 0;
}

int32_t CITunesLibrary::GetNthTrackID(int32_t id, int32_t n) const
{
    const std::lock_guard lock(fMutex);
    const PlistValue* items = Member(Playlist(id), "Playlist Items");
    if (!items || !items->Array() || n < 0 || n >= int32_t(items->Array()->size()))
        return 0;
    const PlistValue& entry = (*items->Array())[size_t(n)];
    return entry.Dictionary() ? IdOf(&entry, "Track ID", 0) : 0;
}

// -1 stands both for no parent and for a parent that the library does not have, and it ends the
// climb in Lineage.
int32_t CITunesLibrary::GetParentIDLoc(int32_t id) const
{
    const std::lock_guard lock(fMutex);
    const std::string parent = TextOf(Playlist(id), "Parent Persistent ID");
    return parent.empty() ? -1 : LookupPersistentID(parent);
}

int32_t CITunesLibrary::LookupPersistentID(const std::string& persistentID) const
{
    const std::lock_guard lock(fMutex);
    const auto found = fPlaylistsByPersistentID.find(persistentID);
    return found == fPlaylistsByPersistentID.end() ? -1 : GetPlaylistID(&found->second);
}

// Top-level and unknown ids are at level 0; a playlist in a folder inside another folder is at 2.
int32_t CITunesLibrary::GetLevelOfPlaylist(int32_t id) const
{
    const std::lock_guard lock(fMutex);
    return id < 0 ? 0 : int32_t(Lineage(id).size()) - 1;
}

// Sums whole seconds: tracks of 200.9 and 180.5 seconds give 380. A track without a time reports
// -1 and is left out, and a track listed twice counts twice.
double CITunesLibrary::CalculatePlaylistDuration(int32_t id) const
{
    const std::lock_guard lock(fMutex);
    const PlistValue* items = Member(Playlist(id), "Playlist Items");
    double total = 0;
    if (!items || !items->Array())
        return 0;
    for (const PlistValue& entry : *items->Array()) {
        if (!entry.Dictionary())
            continue;
        const double seconds = std::trunc(DurationFloat(IdOf(&entry, "Track ID", 0)));
        if (seconds >= 1)
            total += seconds;
    }
    return total;
}

// The sum is kept under its id until Parse clears the table, so the items are walked once per
// index; an unknown id is kept as 0.
double CITunesLibrary::PlaylistDurationFloat(int32_t id)
{
    const std::lock_guard lock(fMutex);
    const auto found = fDurations.find(id);
    if (found != fDurations.end())
        return found->second;
    return fDurations[id] = CalculatePlaylistDuration(id);
}

TCFString CITunesLibrary::PlaylistDurationString(int32_t id)
{
    return FormatDuration(PlaylistDurationFloat(id));
}

TCFString CITunesLibrary::TrackText(int32_t id, const char* key) const
{
    const std::lock_guard lock(fMutex);
    return TCFString(QString::fromStdString(TextOf(Track(id), key)));
}

TCFString CITunesLibrary::GetTrackTitle(int32_t id) const
{
    return TrackText(id, "Name");
}

TCFString CITunesLibrary::TrackArtist(int32_t id) const
{
    return TrackText(id, "Artist");
}

TCFString CITunesLibrary::TrackAlbumName(int32_t id) const
{
    return TrackText(id, "Album");
}

TCFURL CITunesLibrary::TrackURL(int32_t id) const
{
    const TCFString location = TrackText(id, "Location");
    return location.IsEmpty() ? TCFURL() : TCFURL(location, TCFURL());
}

int32_t CITunesLibrary::TrackNumberInt(int32_t id) const
{
    const std::lock_guard lock(fMutex);
    return IdOf(Track(id), "Track Number", -1);
}

// Stored times are divided by 1000: 215480 gives 215.48 seconds. The -1 for a missing time becomes
// an empty text in FormatDuration.
double CITunesLibrary::DurationFloat(int32_t id) const
{
    const std::lock_guard lock(fMutex);
    const PlistValue* time = Member(Track(id), "Total Time");
    if (time && time->Integer())
        return double(*time->Integer()) / 1000.0;
    if (time && time->Real())
        return *time->Real() / 1000.0;
    return -1.0;
}

TCFString CITunesLibrary::DurationString(int32_t id) const
{
    return FormatDuration(DurationFloat(id));
}

CITunesLibrary::TrackType CITunesLibrary::GetTrackType(int32_t id) const
{
    const std::lock_guard lock(fMutex);
    const std::string type = TextOf(Track(id), "Track Type");
    return type == "File" ? kFileTrack : type == "URL" ? kURLTrack : kNoTrack;
}

// 3725.9 is cut to 3725 and gives "1:02:05"; 65 gives "1:05" without hours. `seconds` itself is
// tested because -0.5 is cut to 0 and would otherwise show as "0:00".
TCFString CITunesLibrary::FormatDuration(double seconds)
{
    const auto t = int64_t(std::trunc(seconds));
    if (seconds < 0 || t < 0)
        return TCFString();
    const long s = long(t % 60);
    const long m = long((t / 60) % 60);
    const long h = long(std::min<int64_t>(t / 3600, INT32_MAX));
    char text[48];
    if (h > 0)
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", h, m, s);
    else
        std::snprintf(text, sizeof text, "%ld:%02ld", m, s);
    return TCFString(text);
}

int32_t CITunesLibrary::GetPlaylistID(const PlistValue* playlist)
{
    if (!playlist || !playlist->Dictionary())
        return -1;
    return IdOf(playlist, "Playlist ID", -1);
}

TCFString CITunesLibrary::GetPlaylistName(const PlistValue* playlist)
{
    return TCFString(QString::fromStdString(TextOf(playlist, "Name")));
}
