#pragma once

#include "core/graphics/TCGImage.h"
#include "core/types/Int64.h"
#include "core/types/TCFString.h"
#include "core/types/TCFURL.h"
#include "core/types/TFSSpec.h"
#include "platform/FolderWatch.h"
#include "platform/Plist.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// The texts of the recordings' video and audio lines.
constexpr int16_t kKavriInfoStrings = 8150;
constexpr int16_t kKavriVideoLine = 1;     // ^0 codec, ^1 width, ^2 height, ^3 frames per second
constexpr int16_t kKavriAudioLine = 2;     // ^0 format, ^1 kHz
constexpr int16_t kKavriAudioStreams = 3;  // ^0 the number of streams

// One recording or playlist of the archive. Recordings only: base and the facts gathered from the files;
// playlists only: members.
struct KavriLibraryItem {
    enum VideoCodec : int32_t {
        kCodecUnknown = 0,
        kCodecNotTransportStream = 1,
        kCodecMPEG1 = 2,
        kCodecMPEG2 = 3,
        kCodecMPEG4 = 4,
        kCodecH264 = 5
    };
    enum VideoStandard : int32_t { kStandardUnknown = 0, kStandard25 = 1, kStandard30 = 2 };

    Int64 id = -1;
    bool isPlaylist = false;
    // The POSIX path of the recording's location without its extension; empty when the archive gives none
    // that is a local file.
    std::string basePath;
    // In the archive's property list, which the library keeps while the item lives; null when none.
    const platform::PlistValue* dictionary = nullptr;

    bool hasExtendedData = false;
    int64_t mediaDate = 0;
    int32_t videoStandard = kStandardUnknown;
    int32_t videoCodec = kCodecUnknown;
    int32_t bitRate = -1;
    int64_t mediaLength = -1;
    int32_t width = -1;
    int32_t height = -1;
    bool isTransportStream = true;
    bool hd = false;
    bool radio = false;
    double frameRate = -1.0;
    int32_t audioStreams = -1;
    uint32_t audioFormat = 0;
    int32_t audioSampleRate = -1;
    int32_t audioBitRate = -1;
    int16_t audioChannels = -1;

    bool thumbnailLoaded = false;
    TCGImage thumbnail;

    std::vector<Int64> members;
};

// A TV recorder's archive, read only: its index "Kavri Archive.xml" (recordings and playlists), read
// again whenever the archive folder changes and the index has a new date, and the recordings' own files
// beside them (the MPEG data ".mpg", the entry-point index ".kavrii", the property list ".kavrir"),
// from which picture size, codecs and bit rate are gathered when first asked for.
//
// Where the archive is: the recorder's preference "archive path" (its preferences are the property list
// "com.marvok.kavri.plist" in the user's configuration folder), else "Kavri Archive" in the user's
// Documents folder, else in the user's data folder. The recorder counts as installed here when one of
// these folders exists.
//
// Ids are the archive's 64-bit numbers; -1 is none. Parsing and folder notices run on the main thread;
// the accessors that say so may be called from any thread.
class KavriLibrary {
public:
    using Callback = void (*)(Int64 changedID, void* data);

    static constexpr const char* kIndexName = "Kavri Archive.xml";
    static constexpr const char* kArchiveFolderName = "Kavri Archive";
    static constexpr const char* kPreferencesDomain = "com.marvok.kavri";
    // Kavri may be rewriting its index when it is read.
    static constexpr int32_t kReadTries = 50;
    static constexpr int32_t kReadRetryMilliseconds = 100;

    // Finds the archive, watches its folder and parses its index. `callback` hears of every later change,
    // with id 0.
    KavriLibrary(Callback callback, void* data);
    virtual ~KavriLibrary();
    KavriLibrary(const KavriLibrary&) = delete;
    KavriLibrary& operator=(const KavriLibrary&) = delete;

    // Re-reads the index when its date changed; a failed read keeps what was there.
    void ParseArchive();
    // The folder notice: parses, counts, tells the owner.
    void ArchiveDirectoryHasChanged();
    // Re-parses caused by notices.
    int32_t GetChangeCount() const { return fChangeCount; }
    // The archive folder; empty when none was found.
    const std::string& GetArchiveFolder() const { return fArchiveFolder; }
    bool IsWatchingArchive() const { return fWatch.IsWatching(); }

    int32_t GetNumPlaylists() const;
    Int64 GetNthPlaylistID(long n) const;
    bool IsItemPlaylist(Int64 id) const;
    bool IsItemRecording(Int64 id) const;
    TCFString GetTitleOfPlaylist(Int64 playlist) const;
    // From any thread.
    int32_t GetNumRecordingsInPlaylist(Int64 playlist) const;
    Int64 GetNthRecordingID(Int64 playlist, long n) const;

    // From any thread.
    TCFURL GetRecordingURL(Int64 recording) const;
    // The recording's MPEG data, base + ".mpg"; invalid when the recording has no base.
    TFSSpec GetRecordingMediaFile(Int64 recording) const;
    TCFString GetRecordingTitle(Int64 recording) const;
    TCFString GetRecordingDisplayTitle(Int64 recording) const;
    TCFString GetRecordingEpisode(Int64 recording) const;
    TCFString GetRecordingChannelName(Int64 recording) const;
    // Seconds; nothing when the archive gives none.
    std::optional<double> GetRecordingDuration(Int64 recording) const;
    // "h:mm:ss", or "m:ss" below an hour; empty when missing or negative.
    TCFString GetRecordingDurationStr(Int64 recording) const;
    // In the user's short date and time styles; empty when missing.
    TCFString GetRecordingDate(Int64 recording) const;

    // From any thread. The recorder's picture of the recording, else PlaceholderImage.
    TCGImage GetThumbnail(Int64 recording);
    TCFString GetVideoInfoString(Int64 recording);
    TCFString GetAudioInfoString(Int64 recording);
    // The facts gathered from the recording's files (gathered now when needed); nothing for an id that is
    // no recording with a base.
    std::optional<KavriLibraryItem> GetExtendedData(Int64 recording);

    // Whether the recorder is set up here: its archive folder is found.
    static bool KavriIsInstalled();
    // The recorder's preferred audio format and language, when its preferences hold both as numbers.
    static bool GetDefaultAudioInfo(long& format, long& language);
    // The archive folder as the recorder's preferences and the fallbacks name it; empty when none exists.
    static std::string FindArchiveFolder();

    // The general getters: the value of a key of the recording's (playlist's) dictionary. Without the
    // lock for the main thread and the locked operations; the WithLock forms from any thread.
    TCFString GetStringValueFromRecording(Int64 recording, const char* key) const;
    std::optional<double> GetNumberValueFromRecording(Int64 recording, const char* key) const;
    std::optional<platform::PlistDate> CopyDateValueFromRecording(Int64 recording, const char* key) const;
    TCFString GetStringValueFromPlaylist(Int64 playlist, const char* key) const;
    TCFString GetStringValueFromRecordingWithLock(Int64 recording, const char* key) const;
    std::optional<double> GetNumberValueFromRecordingWithLock(Int64 recording, const char* key) const;
    std::optional<platform::PlistDate> CopyDateValueFromRecordingWithLock(Int64 recording,
                                                                          const char* key) const;
    TCFString GetStringValueFromPlaylistWithLock(Int64 playlist, const char* key) const;

protected:
    // The picture of a recording without one of its own: a radio recording's, or a new recording's (also
    // for unknown ids). None here; the browser's source supplies the pictures.
    virtual TCGImage PlaceholderImage(bool radio) const;

private:
    using ItemMap = std::map<int64_t, std::unique_ptr<KavriLibraryItem>>;

    const KavriLibraryItem* FindRecording(Int64 id) const;
    KavriLibraryItem* FindRecording(Int64 id);
    const KavriLibraryItem* FindPlaylist(Int64 id) const;
    // Under the lock: gathers the recording's facts when they are missing or its data file changed.
    void CheckExtendedData(KavriLibraryItem& item);
    std::string BaseOfLocation(const std::string& location) const;

    mutable std::mutex fMutex;
    std::string fArchiveFolder;
    int64_t fArchiveDate = 0;
    ItemMap fRecordings;
    std::vector<Int64> fPlaylistIDs;
    ItemMap fPlaylists;
    std::shared_ptr<const platform::PlistValue> fArchive;
    Callback fCallback = nullptr;
    void* fCallbackData = nullptr;
    platform::FolderWatch fWatch;
    int32_t fChangeCount = 0;
};

// The bit rate of a recording from its entry-point index: the bytes and time between the first and
// the second-to-last whole record; -1 when there are fewer than two records, either difference is not
// positive, or a position lies past `mediaLength` bytes.
int32_t KavriBitRateFromIndex(const TFSSpec& indexFile, int64_t mediaLength);
