/*
 * Walks the big-endian records of a music library database and keeps a library id, a music folder
 * path and a list of track locators. A read goes from RefreshLocked through LoadDatabase, which
 * refuses a file by size and header, to ParseExtendedInfo, which finds the sections and hands
 * track records to ParseTrackInfo. The artwork look-ups then scan the locators and build the cache
 * file's path from the persistent ids. fMutex guards the kept results and is not recursive, so
 * RefreshLocked and CacheOf rely on their callers to hold it.
 */
#include "browser/libraries/CITunesDatabase.h"

#include "browser/libraries/LibraryFile.h"
#include "core/types/AliasRecord.h"
#include "platform/ByteStream.h"
#include "platform/Errors.h"
#include "platform/Files.h"

#include <QStandardPaths>
#include <QString>
#include <QUrl>

#include <cinttypes>
#include <cstdio>
#include <exception>
#include <filesystem>

using platform::BigEndianReader;

namespace {

constexpr char kDatabaseName[] = "iTunes Library";
constexpr char kLibraryFolderName[] = "iTunes";
constexpr char kArtworkFolderName[] = "Album Artwork";

constexpr uint32_t Tag(const char (&text)[5])
{
    return platform::FourCharCode(text);
}
constexpr uint32_t kFileTag = Tag("hdfm");
constexpr uint32_t kSectionTag = Tag("hdsm");
constexpr uint32_t kTrackListTag = Tag("htlm");
constexpr uint32_t kTrackTag = Tag("htim");
constexpr uint32_t kSubRecordTag = Tag("hohm");

// File header.
constexpr size_t kHeaderLengthAt = 4;
constexpr size_t kFileLengthAt = 8;
constexpr size_t kSectionCountAt = 48;
constexpr size_t kLibraryIDAt = 52;
// Section.
constexpr size_t kLeastSectionBytes = 96;
constexpr size_t kSectionTypeAt = 12;
// Track list.
constexpr size_t kLeastTrackListHeader = 92;
// Track record.
constexpr size_t kLeastTrackBytes = 348;
constexpr size_t kTrackIDAt = 16;
constexpr size_t kPersistentIDAt = 300;
// Sub-record of a track.
constexpr size_t kSubRecordHeader = 24;
constexpr size_t kSubRecordURLAt = 40;
constexpr uint32_t kAliasSubRecord = 1;
constexpr uint32_t kURLSubRecord = 11;
constexpr size_t kLeastAliasBytes = 64;
constexpr size_t kMostAliasBytes = 1048575;

// Makes a fresh reader for each field, so no position carries over between reads. The parsing
// steps call it inside a try block, where an exception from the reader ends the step.
uint32_t U32At(std::span<const uint8_t> bytes, size_t at)
{
    BigEndianReader in(bytes);
    in.Seek(at);
    return in.U32();
}

uint64_t U64At(std::span<const uint8_t> bytes, size_t at)
{
    BigEndianReader in(bytes);
    in.Seek(at);
    return in.U64();
}

// The header's own length and the file length it gives; false unless it is a database header.
bool ReadHeader(std::span<const uint8_t> file, size_t& headerLength, size_t& fileLength)
{
    if (file.size() < kLibraryIDAt + 8 || U32At(file, 0) != kFileTag)
        return false;
    headerLength = U32At(file, kHeaderLengthAt);
    fileLength = U32At(file, kFileLengthAt);
    // A stated length within the bytes at hand keeps later views such as file.first(fileLength) in
    // bounds. A longer buffer passes here; LoadDatabase asks for an exact match.
    return headerLength < fileLength && fileLength <= file.size();
}

bool SameTextIgnoringCase(const std::string& a, const std::string& b)
{
    return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive) == 0;
}

// A lone "/" stays, as the root has no shorter form; "/Music//" becomes "/Music".
std::string WithoutTrailingSlashes(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

}  // namespace

// The object is made once and never deleted, so it can still be used while other statics are
// destroyed. When the first look finds no folder it stays empty, and the check on each call fills
// it once the folder appears.
CITunesDatabase& CITunesDatabase::SharedInstance()
{
    static CITunesDatabase* db = [] {
        auto* made = new CITunesDatabase;
        std::string folder;
        if (GetITunesFolderPath(folder) == kNoErr)
            made->Refresh(folder);
        return made;
    }();
    // The library announces no change here; a moved date on its file says the same.
    db->CheckForChange();
    return *db;
}

int32_t CITunesDatabase::GetITunesFolderPath(std::string& path)
{
    const QString music = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    if (music.isEmpty())
        return kErrFileNotFound;
    std::error_code error;
    std::filesystem::create_directories(music.toStdString(), error);
    // canonical needs an existing path, so a missing library folder ends as an error here. On
    // success it clears the error code, which drops any error left by create_directories.
    const std::filesystem::path folder =
        std::filesystem::canonical(std::filesystem::path(music.toStdString()) / kLibraryFolderName, error);
    if (error || folder.string().size() >= kMostPathBytes)
        return kErrFileNotFound;
    path = folder.string();
    return kNoErr;
}

void CITunesDatabase::Refresh(const std::string& folder)
{
    const std::lock_guard lock(fMutex);
    RefreshLocked(folder);
}

// Expects fMutex to be held. The old results go first, so a database that cannot be read leaves no
// ids or locators of the previous one.
void CITunesDatabase::RefreshLocked(const std::string& folder)
{
    fLibraryID = 0;
    fMusicFolderPath.clear();
    fLocators.clear();
    fFolderPath = folder;
    const std::string database = folder + "/" + kDatabaseName;
    // The date is taken before the bytes, so a write during the read can still show as a moved
    // date at the next check. It is kept even when loading fails, and a bad file is not read again
    // until its date or folder changes.
    fModified = LibraryFile::Modified(TFSSpec::FromPOSIXPath(database));
    if (const std::optional<std::vector<uint8_t>> bytes = LoadDatabase(database))
        ParseExtendedInfo(*bytes);
}

void CITunesDatabase::CheckForChange()
{
    std::string folder;
    if (GetITunesFolderPath(folder) != kNoErr)
        return;
    const std::lock_guard lock(fMutex);
    const int64_t modified = LibraryFile::Modified(TFSSpec::FromPOSIXPath(folder + "/" + kDatabaseName));
    if (modified != fModified || folder != fFolderPath)
        RefreshLocked(folder);
}

std::optional<std::vector<uint8_t>> CITunesDatabase::LoadDatabase(const std::string& path)
{
    platform::ItemInfo item;
    if (platform::GetItemInfo(path, item) != kNoErr || item.kind != platform::ItemKind::kFile ||
        uint64_t(item.size) < kLeastBytes || uint64_t(item.size) > kMostBytes)
        return std::nullopt;
    std::vector<uint8_t> bytes;
    if (platform::ReadFile(path, bytes) != kNoErr)
        return std::nullopt;
    size_t headerLength = 0, fileLength = 0;
    try {
        if (!ReadHeader(bytes, headerLength, fileLength) || fileLength != bytes.size())
            return std::nullopt;
        // Enciphered sections are not read: their first tag is no section's.
        if (U32At(bytes, headerLength) != kSectionTag)
            return std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return bytes;
}

// Follows the sections by their lengths and returns a view of the first one of that type, without
// its header. A section at 144 with header 96 and length 500 gives the 404 bytes from 240; the
// next would start at 644. The view points into `file`, so those bytes must outlive it. Empty
// means not found or a broken chain.
std::span<const uint8_t> CITunesDatabase::FindSectionDataByType(std::span<const uint8_t> file, uint32_t type)
{
    try {
        size_t headerLength = 0, fileLength = 0;
        if (!ReadHeader(file, headerLength, fileLength))
            return {};
        const uint32_t sections = U32At(file, kSectionCountAt);
        size_t at = headerLength;
        for (uint32_t i = 0; i < sections && at + kLeastSectionBytes < fileLength; ++i) {
            BigEndianReader in(file.first(fileLength));
            in.Seek(at);
            if (in.U32() != kSectionTag)
                break;
            const size_t sectionHeader = in.U32();
            const size_t sectionLength = in.U32();
            // The loop keeps `at` below fileLength, so the subtraction cannot wrap. The least
            // length of 96 makes each step move forward, and a header shorter than its section
            // leaves at least one byte of data.
            if (sectionLength < kLeastSectionBytes || sectionLength > fileLength - at ||
                sectionHeader < kLeastSectionBytes || sectionHeader >= sectionLength)
                break;
            if (U32At(file, at + kSectionTypeAt) == type)
                return file.subspan(at + sectionHeader, sectionLength - sectionHeader);
            at += sectionLength;
        }
    } catch (const std::exception&) {
    }
    return {};
}

// Takes no lock and adds to fLocators without clearing it, so the caller holds fMutex and empties
// the old results first, as RefreshLocked does.
void CITunesDatabase::ParseExtendedInfo(std::span<const uint8_t> file)
{
    try {
        size_t headerLength = 0, fileLength = 0;
        if (!ReadHeader(file, headerLength, fileLength))
            return;
        fLibraryID = int64_t(U64At(file, kLibraryIDAt));
        const std::optional<std::string> music =
            URLDataToPath(FindSectionDataByType(file, kMusicFolderSection));
        // Tracks are read only when the music folder's URL names an item that exists now. With
        // that folder on an absent disk, just the library id is kept.
        if (!music)
            return;
        fMusicFolderPath = *music;

        const std::span<const uint8_t> list = FindSectionDataByType(file, kTrackListSection);
        if (list.size() < 12 || U32At(list, 0) != kTrackListTag)
            return;
        const size_t listHeader = U32At(list, 4);
        if (listHeader < kLeastTrackListHeader || listHeader > list.size())
            return;
        const uint32_t count = U32At(list, 8);
        size_t at = listHeader;
        // The count is only an upper limit: the walk also stops when fewer than 348 bytes remain,
        // so too high a count reads nothing past the list.
        for (uint32_t i = 0; i < count && at + kLeastTrackBytes <= list.size(); ++i) {
            const std::span<const uint8_t> rest = list.subspan(at);
            const size_t recordLength = U32At(rest, 8);
            // The next record is found only through this one's length, so a bad tag or length ends
            // the walk, while a well-formed record without a usable path is just skipped below.
            if (U32At(rest, 0) != kTrackTag || recordLength < kLeastTrackBytes || recordLength > rest.size())
                break;
            const size_t recordHeader = U32At(rest, 4);
            if (recordHeader < kLeastTrackBytes || recordHeader > recordLength)
                break;
            if (std::optional<ITunesTrackLocator> track = ParseTrackInfo(rest.first(recordLength)))
                fLocators.push_back(*track);
            at += recordLength;
        }
    } catch (const std::exception&) {
        // A record cut short ends the walk; what was read stays.
    }
}

// Checks the record header again because it can be called on its own, then takes the first
// sub-record that yields a path. An alias that does not resolve leaves `path` unset and the walk
// goes on, so a later URL can still supply the file.
std::optional<ITunesTrackLocator> CITunesDatabase::ParseTrackInfo(std::span<const uint8_t> record)
{
    try {
        if (record.size() < kLeastTrackBytes || U32At(record, 0) != kTrackTag)
            return std::nullopt;
        const size_t header = U32At(record, 4);
        const size_t length = U32At(record, 8);
        if (length < kLeastTrackBytes || header < kLeastTrackBytes || header > length ||
            length > record.size())
            return std::nullopt;
        const uint32_t subRecords = U32At(record, 12);
        size_t at = header;
        for (uint32_t i = 0; i < subRecords && at + kSubRecordHeader <= length; ++i) {
            const std::span<const uint8_t> sub = record.first(length).subspan(at);
            const size_t subLength = U32At(sub, 8);
            if (U32At(sub, 0) != kSubRecordTag || subLength <= kSubRecordHeader || subLength > sub.size() ||
                U32At(sub, 4) != kSubRecordHeader)
                break;
            const uint32_t type = U32At(sub, 12);
            std::optional<std::string> path;
            if (type == kAliasSubRecord)
                path = AliasDataToPath(sub.first(subLength).subspan(kSubRecordHeader));
            else if (type == kURLSubRecord && subLength > kSubRecordURLAt)
                path = URLDataToPath(sub.first(subLength).subspan(kSubRecordURLAt));
            if (path) {
                ITunesTrackLocator track;
                track.trackID = int32_t(U32At(record, kTrackIDAt));
                track.persistentID = int64_t(U64At(record, kPersistentIDAt));
                track.downloaded = track.persistentID != 0;
                track.path = *path;
                return track;
            }
            at += subLength;
        }
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

std::optional<std::string> CITunesDatabase::URLDataToPath(std::span<const uint8_t> bytes)
{
    if (bytes.empty())
        return std::nullopt;
    const QUrl url(QString::fromUtf8(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())),
                   QUrl::StrictMode);
    if (!url.isValid() || !url.isLocalFile())
        return std::nullopt;
    const std::string path = WithoutTrailingSlashes(url.toLocalFile().toStdString());
    if (path.empty() || path.size() >= kMostPathBytes || !platform::ItemExists(path))
        return std::nullopt;
    return path;
}

// The data must be larger than 64 bytes, so exactly 64 is refused. Unlike URLDataToPath, this
// makes no existence test of its own on the path.
std::optional<std::string> CITunesDatabase::AliasDataToPath(std::span<const uint8_t> bytes)
{
    if (bytes.size() <= kLeastAliasBytes || bytes.size() > kMostAliasBytes)
        return std::nullopt;
    AliasRecord alias;
    TFSSpec target;
    if (AliasRecord::Parse(bytes, alias) != kNoErr || alias.Resolve(nullptr, target) != kNoErr)
        return std::nullopt;
    const std::string path = target.GetPOSIXPath();
    if (path.empty() || path.size() >= kMostPathBytes)
        return std::nullopt;
    return path;
}

bool CITunesDatabase::IsInITunesMusicFolder(const TFSSpec& file) const
{
    const std::lock_guard lock(fMutex);
    if (fMusicFolderPath.empty() || !file.IsValid() || !file.Exists())
        return false;
    const QString path = QString::fromStdString(file.GetPOSIXPath());
    // The closing slash limits the match to whole folder names: "/Music/" does not match "/Music
    // 2/a.mp3".
    const QString folder = QString::fromStdString(WithoutTrailingSlashes(fMusicFolderPath) + "/");
    return path.toUtf8().size() < qsizetype(kMostPathBytes) && path.startsWith(folder, Qt::CaseInsensitive);
}

int32_t CITunesDatabase::CacheOf(const ITunesTrackLocator* track, TFSSpec& cache) const
{
    if (!track || fFolderPath.empty() || fLibraryID == 0 || track->persistentID == 0)
        return kErrFileNotFound;
    return FindArtworkCache(fFolderPath, fLibraryID, track->persistentID, track->downloaded, cache);
}

// `cache` is emptied first, so a failure before any match leaves it empty. The first track with a
// matching path decides: when it has no artwork file, later tracks with the same path are not
// tried.
int32_t CITunesDatabase::FindArtworkCacheForFile(const TFSSpec& file, TFSSpec& cache) const
{
    cache = TFSSpec();
    const std::lock_guard lock(fMutex);
    if (!file.IsValid() || !file.Exists())
        return kErrFileNotFound;
    const std::string path = file.GetPOSIXPath();
    for (const ITunesTrackLocator& track : fLocators)
        if (SameTextIgnoringCase(track.path, path))
            return CacheOf(&track, cache);
    return kErrFileNotFound;
}

// Takes the database's 32-bit track id; CacheOf swaps it for the 64-bit persistent id that
// FindArtworkCache expects under the name trackID.
int32_t CITunesDatabase::FindArtworkCacheForTrackID(int32_t trackID, TFSSpec& cache) const
{
    cache = TFSSpec();
    const std::lock_guard lock(fMutex);
    for (const ITunesTrackLocator& track : fLocators)
        if (track.trackID == trackID)
            return CacheOf(&track, cache);
    return kErrFileNotFound;
}

// The three folder levels are the track id's lowest hex digits written in decimal, the last digit
// first: an id ending in ABC lies in 12/11/10. The file name repeats the library and track ids as
// 16 hex digits each.
int32_t CITunesDatabase::FindArtworkCache(const std::string& folder, int64_t libraryID, int64_t trackID,
                                          bool downloaded, TFSSpec& cache)
{
    cache = TFSSpec();
    if (folder.empty() || libraryID == 0 || trackID == 0)
        return kErrFileNotFound;
    const auto library = static_cast<unsigned long long>(libraryID);
    const auto track = static_cast<unsigned long long>(trackID);
    char tail[128];
    std::snprintf(tail, sizeof tail, "/%016llX/%02d/%02d/%02d/%016llX-%016llX.itc", library, int(track & 0xF),
                  int((track >> 4) & 0xF), int((track >> 8) & 0xF), library, track);
    const std::string path =
        folder + "/" + kArtworkFolderName + "/" + (downloaded ? "Download" : "Local") + std::string(tail);
    platform::ItemInfo item;
    if (const int32_t error = platform::GetItemInfo(path, item))
        return error;
    if (item.kind != platform::ItemKind::kFile)
        return kErrFileNotFound;
    cache = TFSSpec::FromPOSIXPath(path);
    return kNoErr;
}

int64_t CITunesDatabase::LibraryID() const
{
    const std::lock_guard lock(fMutex);
    return fLibraryID;
}

std::string CITunesDatabase::MusicFolderPath() const
{
    const std::lock_guard lock(fMutex);
    return fMusicFolderPath;
}

// Returns a copy made under the lock, so a later refresh does not touch the caller's list.
std::vector<ITunesTrackLocator> CITunesDatabase::Locators() const
{
    const std::lock_guard lock(fMutex);
    return fLocators;
}
