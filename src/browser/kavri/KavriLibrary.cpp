/*
 * Loads a recorder's archive index, a property list, into maps of recordings and playlists that
 * are then looked up by id. The constructor finds the archive folder, watches it and parses the
 * index; a reported change parses it again and then calls the client back. A parse builds new maps
 * aside and swaps them in under fMutex together with the property list tree, because the items
 * point into that tree. Picture and sound details and thumbnails come from the media files
 * instead, are read when first asked for, and are kept in the items until a parse replaces them.
 */
#include "browser/kavri/KavriLibrary.h"

#include "browser/libraries/LibraryFile.h"
#include "core/LException.h"
#include "core/Log.h"
#include "core/types/UFSSpec.h"
#include "media/convert/probe/CFileInfo.h"
#include "media/convert/probe/KavriMetaInfo.h"
#include "media/streams/recordings/ESXFileInfo.h"
#include "media/streams/recordings/MPEGStreamInfo.h"
#include "platform/Files.h"

#include <QImage>
#include <QStandardPaths>
#include <QUrl>

#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <limits>
#include <thread>

namespace {

// An MPEG transport stream is a run of 188-byte packets, and each packet begins with the sync byte
// 0x47.
constexpr int64_t kTransportPacketSize = 188;
constexpr uint8_t kTransportSync = 0x47;
// A data file shorter than this is taken for no transport stream.
constexpr int64_t kLeastTransportBytes = 512;
// Pictures taller than this are high definition.
constexpr int32_t kMostStandardHeight = 580;
constexpr const char* kPrefArchivePath = "archive path";
constexpr const char* kPrefAudioFormat = "preferred audio format";
constexpr const char* kPrefAudioLanguage = "preferred audio language";

std::optional<platform::PlistValue> RecorderPreference(const char* key)
{
    return LibraryFile::OtherProgramPreference(KavriLibrary::kPreferencesDomain, key);
}

// A property list stores whole numbers and reals as different types, and either will do here.
// Null, another type, or a real that is infinite or not a number gives nothing, so a caller can
// pass the result of Find without checking it first.
std::optional<double> NumberOf(const platform::PlistValue* value)
{
    if (value && value->Integer())
        return double(*value->Integer());
    if (value && value->Real() && std::isfinite(*value->Real()))
        return *value->Real();
    return std::nullopt;
}

// The folder at `path`, an alias or link to one resolved; empty when there is none.
std::string ExistingFolder(const std::string& path)
{
    if (path.empty())
        return {};
    try {
        const TFSSpec target = UFSSpec::ResolveAlias(TFSSpec::FromPOSIXPath(path), false);
        if (target.IsFolder())
            return target.GetPOSIXPath();
    } catch (...) {
        // Whatever goes wrong while the path is resolved counts as no folder, so that
        // FindArchiveFolder can go on to its next place.
        LogCaught();
    }
    return {};
}

// The whole key has to be a decimal number that fits 64 bits: "42" gives 42, while "", "42a" and
// "+42" give nothing.
std::optional<int64_t> DecimalID(const std::string& key)
{
    int64_t value = 0;
    const char* end = key.data() + key.size();
    const auto [at, error] = std::from_chars(key.data(), end, value);
    // from_chars reports no error when it stops at a character that is not a digit, so "42a" is
    // caught only by comparing where it stopped with the end.
    if (key.empty() || error != std::errc() || at != end)
        return std::nullopt;
    return value;
}

std::optional<int64_t> IntegerOf(const platform::PlistValue& dictionary, const char* key)
{
    const platform::PlistValue* value = dictionary.Find(key);
    if (value && value->Integer())
        return *value->Integer();
    return std::nullopt;
}

// An empty path, a missing file and a folder all have length 0, which LooksLikeTransportStream
// then turns down as too short.
int64_t FileLength(const std::string& path)
{
    platform::ItemInfo info;
    if (path.empty() || platform::GetItemInfo(path, info) != kNoErr || info.kind != platform::ItemKind::kFile)
        return 0;
    return info.size;
}

// The position is a byte offset into the recording's data file; the time counts kTicksPerSecond to
// the second.
struct IndexEntry {
    int64_t position = 0;
    int64_t time = 0;
};

// Record `n` of an entry-point index.
std::optional<IndexEntry> ReadIndexEntry(platform::File& index, int64_t n)
{
    std::array<uint8_t, MPEGInfoPacket::kSize> record{};
    // Records have a fixed size, so record n begins n sizes into the file. The callers check n
    // against IndexRecordCount first.
    if (index.ReadAllAt(n * MPEGInfoPacket::kSize, record) != kNoErr)
        return std::nullopt;
    const MPEGInfoPacket packet = MPEGInfoPacket::Read(record);
    return IndexEntry{packet.position, packet.time};
}

int64_t IndexRecordCount(platform::File& index)
{
    int64_t size = 0;
    if (index.GetSize(size) != kNoErr)
        return 0;
    // The division drops a record at the end that is only partly written.
    return size / MPEGInfoPacket::kSize;
}

// Where probing starts: the middle entry point, when the index has two or more and it lies in the data.
int64_t ProbeStart(const std::string& indexPath, int64_t mediaLength)
{
    platform::File index;
    if (index.Open(indexPath, platform::OpenMode::kRead) != kNoErr)
        return 0;
    const int64_t count = IndexRecordCount(index);
    if (count < 2)
        return 0;
    // With five records this takes record (5 - 1) / 2 = 2; with two it takes record 0.
    const std::optional<IndexEntry> middle = ReadIndexEntry(index, (count - 1) / 2);
    // An index that does not match its data can point outside it; probing then starts at the
    // beginning.
    if (!middle || middle->position < 0 || middle->position >= mediaLength)
        return 0;
    return middle->position;
}

// The value -1 marks what is not known. GetVideoInfoString and GetAudioInfoString both give an
// empty text for an item filled in here.
void SetNotTransportStream(KavriLibraryItem& item)
{
    item.videoStandard = KavriLibraryItem::kStandard30;
    item.videoCodec = KavriLibraryItem::kCodecNotTransportStream;
    item.width = -1;
    item.height = -1;
    item.frameRate = -1.0;
    item.audioStreams = -1;
    item.audioFormat = 0;
    item.audioSampleRate = -1;
    item.audioBitRate = -1;
    item.audioChannels = -1;
    item.hd = false;
    item.isTransportStream = false;
}

// One byn byte of 0x47 may be chance, so two are wanted, one packet apart: 189 bytes are read, and
// bytes 0 and 188 are compared.
bool LooksLikeTransportStream(const std::string& mediaPath, int64_t length)
{
    if (length < kLeastTransportBytes)
        return false;
    platform::File media;
    std::array<uint8_t, kTransportPacketSize + 1> start{};
    return media.Open(mediaPath, platform::OpenMode::kRead) == kNoErr &&
           media.ReadAllAt(0, start) == kNoErr && start[0] == kTransportSync &&
           start[kTransportPacketSize] == kTransportSync;
}

// MPEG-1 and MPEG-2 video share one codec code here and are told apart by the sequence extension,
// which MPEG-2 streams carry and MPEG-1 streams lack. A codec not listed is reported as MPEG-2.
int32_t CodecOf(const ESXVideoInfo& video)
{
    switch (video.codec) {
    case kCodecMPEG4Visual: return KavriLibraryItem::kCodecMPEG4;
    case kCodecMPEGVideo:
        return video.hasSequenceExtension ? KavriLibraryItem::kCodecMPEG2 : KavriLibraryItem::kCodecMPEG1;
    case kCodecH264: return KavriLibraryItem::kCodecH264;
    default: return KavriLibraryItem::kCodecMPEG2;
    }
}

// The frame rate decides first, and the height only when the rate fits neither standard. So 25
// gives kStandard25 and 29.97 gives kStandard30 at any height, while 23.976 gives kStandard25 with
// 576 lines and kStandard30 with 480.
int32_t StandardOf(double frameRate, int32_t height)
{
    if (frameRate == 25.0 || frameRate == 50.0)
        return KavriLibraryItem::kStandard25;
    if ((frameRate > 29.96 && frameRate <= 30.0) || (frameRate > 59.93 && frameRate <= 60.0))
        return KavriLibraryItem::kStandard30;
    if (height == 288 || height == 576 || height == 1088)
        return KavriLibraryItem::kStandard25;
    return KavriLibraryItem::kStandard30;
}

// The file at a path that the archive gives; none when its folder is missing, as after the recording
// was deleted.
TFSSpec SpecOrNone(const std::string& path)
{
    try {
        return TFSSpec::FromPOSIXPath(path);
    } catch (const LException&) {
        return {};
    }
}

// Fills in what the index does not tell about a recording. The caller reads mediaDate before the
// probe starts, so a file that changes during the probe shows a different date at the next check
// and is probed again.
void GatherExtendedData(KavriLibraryItem& item, int64_t mediaDate)
{
    const std::string media = item.basePath + ".mpg";
    item.mediaLength = FileLength(media);
    if (!LooksLikeTransportStream(media, item.mediaLength)) {
        SetNotTransportStream(item);
    } else {
        ESXInfo info;
        ESXFileInfo probe(TFSSpec::FromPOSIXPath(media));
        // The entry point's position lets the probe begin in the middle of the recording; without
        // a usable index it begins at 0.
        probe.GatherInfo(info, ProbeStart(item.basePath + ".kavrii", item.mediaLength));
        item.videoCodec = CodecOf(info.video);
        item.width = info.video.width;
        item.height = info.video.height;
        item.frameRate = info.video.frameRate;
        // The clamp keeps the count within the size of the audio array. Format, rates and channels
        // below are those of the first stream, whatever the count.
        item.audioStreams = std::clamp(info.audioCount, 0, ESXInfo::kMaxAudio);
        if (item.audioStreams > 0) {
            const ESXAudioInfo& first = info.audio[0];
            item.audioFormat = first.codec;
            item.audioSampleRate = first.sampleRate;
            item.audioBitRate = first.bitRate;
            item.audioChannels = first.channels;
        }
        item.videoStandard = StandardOf(item.frameRate, item.height);
        // A picture of 576 lines is standard definition and one of 720 lines is high definition.
        item.hd = item.height > kMostStandardHeight;
        item.isTransportStream = true;
    }
    // This runs for both branches, since the rate needs only the index and the data's length. It
    // is -1 when the index gives none.
    item.bitRate = KavriBitRateFromIndex(SpecOrNone(item.basePath + ".kavrii"), item.mediaLength);
    item.hasExtendedData = true;
    item.mediaDate = mediaDate;
}

// Null for a codec without a name makes GetVideoInfoString return an empty text.
const char* CodecName(int32_t codec)
{
    switch (codec) {
    case KavriLibraryItem::kCodecNotTransportStream:
    case KavriLibraryItem::kCodecMPEG1: return "MPEG-1";
    case KavriLibraryItem::kCodecMPEG2: return "MPEG-2";
    case KavriLibraryItem::kCodecMPEG4: return "MPEG-4";
    case KavriLibraryItem::kCodecH264: return "H-264";
    default: return nullptr;
    }
}

const char* AudioFormatName(uint32_t format)
{
    switch (format) {
    case kAudioAAC: return "AAC";
    case kMediaAC3: return "AC3";
    case kAudioLPCM: return "PCM";
    case kAudioMPEG: return "MPEG";
    default: return nullptr;
    }
}

TCFString Text(const std::string& utf8)
{
    return TCFString(utf8, kCFStringEncodingUTF8);
}

}  // namespace

// The average rate in bits per second between two entry points of the index, or -1 when the index
// is missing, too short or inconsistent.
int32_t KavriBitRateFromIndex(const TFSSpec& indexFile, int64_t mediaLength)
{
    platform::File index;
    if (!indexFile.IsValid() || index.Open(indexFile.GetPOSIXPath(), platform::OpenMode::kRead) != kNoErr)
        return -1;
    const int64_t count = IndexRecordCount(index);
    if (count < 2)
        return -1;
    // This is the last record but one. With two records it is record 0 again, which the check
    // below turns down, so a rate takes at least three.
    const std::optional<IndexEntry> last = ReadIndexEntry(index, count - 2);
    const std::optional<IndexEntry> first = ReadIndexEntry(index, 0);
    if (!last || !first)
        return -1;
    // Positions past the data, or times that run backwards, belong to a damaged index, and would
    // overflow the differences and products below.
    if (first->position < 0 || last->position > mediaLength || last->position <= first->position ||
        first->time < 0 || last->time <= first->time)
        return -1;
    const int64_t bytes = last->position - first->position;
    const int64_t time = last->time - first->time;
    // The bound includes the factor 8, and the time is at least 1 here, so neither the product nor
    // the final multiplication below can overflow.
    if (bytes > std::numeric_limits<int64_t>::max() / (kTicksPerSecond * 8))
        return -1;
    // For example, 7,500,000 bytes over 10 * kTicksPerSecond ticks are 750,000 bytes a second,
    // which makes 6,000,000 bits a second. Multiplying before dividing keeps the precision.
    const int64_t rate = (bytes * kTicksPerSecond / time) * 8;
    return rate > std::numeric_limits<int32_t>::max() ? -1 : int32_t(rate);
}

KavriLibrary::KavriLibrary(Callback callback, void* data)
    : fArchiveFolder(FindArchiveFolder()), fCallback(callback), fCallbackData(data)
{
    // The watch starts before the first parse, so that a change made between the two is not
    // missed. Without an archive folder there is nothing to watch and the library stays empty.
    if (!fArchiveFolder.empty())
        fWatch.Watch(fArchiveFolder, [this] { ArchiveDirectoryHasChanged(); });
    ParseArchive();
}

KavriLibrary::~KavriLibrary()
{
    // The watch's handler uses this object, so it is stopped before the members go away.
    fWatch.Stop();
}

std::string KavriLibrary::FindArchiveFolder()
{
    // The folder set in the recorder's preferences comes first. When it is not set or no longer
    // exists, the search goes on with the usual name in the documents folder and then in the
    // shared data folder.
    if (const auto path = RecorderPreference(kPrefArchivePath); path && path->String())
        if (std::string folder = ExistingFolder(*path->String()); !folder.empty())
            return folder;
    for (const auto where : {QStandardPaths::DocumentsLocation, QStandardPaths::GenericDataLocation}) {
        const QString base = QStandardPaths::writableLocation(where);
        if (base.isEmpty())
            continue;
        if (std::string folder = ExistingFolder(base.toStdString() + "/" + kArchiveFolderName);
            !folder.empty())
            return folder;
    }
    return {};
}

bool KavriLibrary::KavriIsInstalled()
{
    return !FindArchiveFolder().empty();
}

bool KavriLibrary::GetDefaultAudioInfo(long& format, long& language)
{
    const auto storedFormat = RecorderPreference(kPrefAudioFormat);
    const auto storedLanguage = RecorderPreference(kPrefAudioLanguage);
    const std::optional<double> formatNumber = storedFormat ? NumberOf(&*storedFormat) : std::nullopt;
    const std::optional<double> languageNumber = storedLanguage ? NumberOf(&*storedLanguage) : std::nullopt;
    // Both preferences have to be there as numbers. Otherwise format and language are left as the
    // caller set them.
    if (!formatNumber || !languageNumber)
        return false;
    format = long(*formatNumber);
    language = long(*languageNumber);
    return true;
}

// Turns an index entry's location into the path that a recording's files share, without extension,
// so that ".mpg" or ".kavrii" can be appended. "/a/Show.mpg" gives "/a/Show", and "Show.mpg" gives
// the same name inside the archive folder. A location with a colon that is no file URL gives an
// empty path, and so does a relative one when there is no archive folder.
std::string KavriLibrary::BaseOfLocation(const std::string& location) const
{
    std::string path;
    if (location.starts_with("file:")) {
        // The recorder does not always escape what a URL should; a file URL is taken as it is meant.
        const QUrl url(QString::fromStdString(location), QUrl::TolerantMode);
        if (url.isLocalFile())
            path = url.toLocalFile().toStdString();
    } else if (location.starts_with("/")) {
        path = location;
    } else if (!location.empty() && location.find(':') == std::string::npos && !fArchiveFolder.empty()) {
        // A location relative to the archive stays inside it.
        const std::filesystem::path relative(location);
        // Whole path components are compared, so a name such as "a..b" is still accepted.
        for (const auto& part : relative)
            if (part == "..")
                return {};
        path = fArchiveFolder + "/" + location;
    }
    if (path.empty())
        return {};
    std::filesystem::path base = std::filesystem::path(path).lexically_normal();
    // A path that ends in a slash names no file and gives nothing. Only the last extension goes:
    // "Show.1.mpg" becomes "Show.1".
    if (base.has_filename())
        base.replace_extension();
    else
        return {};
    return base.string();
}

// Reads the index if its modification date differs from that of the last parse. On failure the
// maps of the last successful parse stay in place.
void KavriLibrary::ParseArchive()
{
    if (fArchiveFolder.empty())
        return;
    const TFSSpec index = TFSSpec::FromPOSIXPath(fArchiveFolder + "/" + kIndexName);
    const int64_t date = LibraryFile::Modified(index);
    // A date of 0 stands for an index that cannot be found.
    if (date == 0 || date == fArchiveDate)
        return;
    fArchiveDate = date;

    // The recorder may be rewriting the index: a read that fails while the file changes is tried again;
    // one that fails on a file that stayed the same is a damaged index, which stays unread until it
    // changes.
    auto root = std::make_shared<platform::PlistValue>();
    bool read = false;
    for (int32_t attempt = 0; attempt < kReadTries; ++attempt) {
        if (attempt > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(kReadRetryMilliseconds));
        const int64_t before = LibraryFile::Modified(index);
        read = LibraryFile::Load(index, *root);
        const int64_t after = LibraryFile::Modified(index);
        fArchiveDate = after;
        if (read || after == 0 || before == after)
            break;
    }
    if (!read)
        return;

    // The new maps are built in local variables, without the lock, so readers can go on using the
    // old ones meanwhile.
    ItemMap recordings;
    if (const platform::PlistValue* list = root->Find("Recordings"); list && list->Dictionary()) {
        for (const auto& [key, value] : *list->Dictionary()) {
            const std::optional<int64_t> id = DecimalID(key);
            if (!id || !value.Dictionary())
                continue;
            // A recording still in progress is left out, and with it its place in any playlist.
            if (const platform::PlistValue* busy = value.Find("Currently Recording");
                busy && busy->Boolean() && *busy->Boolean())
                continue;
            auto item = std::make_unique<KavriLibraryItem>();
            item->id = *id;
            // A recording without a location still enters the map and counts as a playlist member,
            // but with no dictionary and no base path its texts, numbers and media file come back
            // empty.
            if (const platform::PlistValue* location = value.Find("Location");
                location && location->String()) {
                // This points into the tree that root owns, so the tree has to live as long as the
                // item.
                item->dictionary = &value;
                item->basePath = BaseOfLocation(*location->String());
            }
            // Different keys can give the same number, such as "7" and "07"; emplace keeps the one
            // that came first.
            recordings.emplace(*id, std::move(item));
        }
    }

    ItemMap playlists;
    std::vector<Int64> playlistIDs;
    if (const platform::PlistValue* list = root->Find("Playlists"); list && list->Array()) {
        for (const platform::PlistValue& entry : *list->Array()) {
            if (!entry.Dictionary())
                continue;
            auto item = std::make_unique<KavriLibraryItem>();
            // A playlist without an integer id gets -1, so of several such playlists only the
            // first is kept.
            item->id = IntegerOf(entry, "Playlist ID").value_or(-1);
            item->isPlaylist = true;
            item->dictionary = &entry;
            if (const platform::PlistValue* members = entry.Find("Playlist Items");
                members && members->Array()) {
                for (const platform::PlistValue& member : *members->Array()) {
                    const std::optional<int64_t> recording =
                        member.Dictionary() ? IntegerOf(member, "Recording ID") : std::nullopt;
                    // Members are checked against the recordings just read, which is why those are
                    // parsed first. An id that is not among them is dropped, while a recording
                    // listed twice stays in twice.
                    if (recording && *recording >= 0 && recordings.contains(*recording))
                        item->members.push_back(*recording);
                }
            }
            // A second playlist of the same id could never be told apart from the first.
            if (playlists.contains(item->id))
                continue;
            // The map does not keep the order of the index, so the ids are listed separately for
            // GetNthPlaylistID.
            playlistIDs.push_back(item->id);
            // The id is copied out first because the item changes owner in the call below.
            const int64_t id = item->id;
            playlists.emplace(id, std::move(item));
        }
    }

    // Maps and tree change under one lock, so a reader that holds it sees items whose dictionaries
    // belong to the current tree. Moving the shared pointer does not move the tree, so the new
    // items' pointers stay valid. The old items are destroyed when the local maps go out of scope,
    // after the lock is released.
    const std::lock_guard lock(fMutex);
    fRecordings.swap(recordings);
    fPlaylists.swap(playlists);
    fPlaylistIDs.swap(playlistIDs);
    fArchive = std::move(root);
}

void KavriLibrary::ArchiveDirectoryHasChanged()
{
    // The parse comes first and has released the lock by the time the callback runs, so the client
    // can query the new contents from inside it. The count rises and the callback runs even when
    // the index itself did not change.
    ParseArchive();
    ++fChangeCount;
    if (fCallback)
        fCallback(0, fCallbackData);
}

// The pointer is good until ParseArchive next swaps the maps, so a caller has to hold fMutex for
// as long as it uses the item.
const KavriLibraryItem* KavriLibrary::FindRecording(Int64 id) const
{
    const auto found = fRecordings.find(id);
    return found == fRecordings.end() ? nullptr : found->second.get();
}

// The variant for methods that store media details or a thumbnail in the item.
KavriLibraryItem* KavriLibrary::FindRecording(Int64 id)
{
    const auto found = fRecordings.find(id);
    return found == fRecordings.end() ? nullptr : found->second.get();
}

const KavriLibraryItem* KavriLibrary::FindPlaylist(Int64 id) const
{
    const auto found = fPlaylists.find(id);
    return found == fPlaylists.end() ? nullptr : found->second.get();
}

int32_t KavriLibrary::GetNumPlaylists() const
{
    return int32_t(fPlaylistIDs.size());
}

Int64 KavriLibrary::GetNthPlaylistID(long n) const
{
    // Counting starts at 0, and an index out of range gives -1.
    if (n < 0 || size_t(n) >= fPlaylistIDs.size())
        return -1;
    return fPlaylistIDs[size_t(n)];
}

bool KavriLibrary::IsItemPlaylist(Int64 id) const
{
    return FindPlaylist(id) != nullptr;
}

bool KavriLibrary::IsItemRecording(Int64 id) const
{
    return FindRecording(id) != nullptr;
}

TCFString KavriLibrary::GetTitleOfPlaylist(Int64 playlist) const
{
    return GetStringValueFromPlaylist(playlist, "Name");
}

int32_t KavriLibrary::GetNumRecordingsInPlaylist(Int64 playlist) const
{
    const std::lock_guard lock(fMutex);
    const KavriLibraryItem* item = FindPlaylist(playlist);
    return item ? int32_t(item->members.size()) : 0;
}

// Members are counted from 0 in playlist order; an unknown playlist or an index out of range gives
// -1.
Int64 KavriLibrary::GetNthRecordingID(Int64 playlist, long n) const
{
    const std::lock_guard lock(fMutex);
    const KavriLibraryItem* item = FindPlaylist(playlist);
    if (!item || n < 0 || size_t(n) >= item->members.size())
        return -1;
    return item->members[size_t(n)];
}

TCFURL KavriLibrary::GetRecordingURL(Int64 recording) const
{
    const std::lock_guard lock(fMutex);
    const KavriLibraryItem* item = FindRecording(recording);
    if (!item || item->basePath.empty())
        return {};
    // The URL is that of the base path, without the extension of any of the recording's files.
    return TCFURL(Text(item->basePath), kCFURLPOSIXPathStyle, false);
}

TFSSpec KavriLibrary::GetRecordingMediaFile(Int64 recording) const
{
    std::string base;
    {
        // Only the base path is copied under the lock; the file is looked up after it is released.
        const std::lock_guard lock(fMutex);
        if (const KavriLibraryItem* item = FindRecording(recording))
            base = item->basePath;
    }
    if (base.empty())
        return {};
    return SpecOrNone(base + ".mpg");
}

// Takes no lock itself, so the caller has to hold fMutex; the variant ending in WithLock does
// that. An unknown recording, a missing key and a value that is no string all give an empty text.
TCFString KavriLibrary::GetStringValueFromRecording(Int64 recording, const char* key) const
{
    const KavriLibraryItem* item = FindRecording(recording);
    const platform::PlistValue* value = item && item->dictionary ? item->dictionary->Find(key) : nullptr;
    return value && value->String() ? Text(*value->String()) : TCFString();
}

std::optional<double> KavriLibrary::GetNumberValueFromRecording(Int64 recording, const char* key) const
{
    const KavriLibraryItem* item = FindRecording(recording);
    return item && item->dictionary ? NumberOf(item->dictionary->Find(key)) : std::nullopt;
}

// Needs fMutex held by the caller, like the string lookup. The date is returned by value and so
// outlives the tree it came from.
std::optional<platform::PlistDate> KavriLibrary::CopyDateValueFromRecording(Int64 recording,
                                                                            const char* key) const
{
    const KavriLibraryItem* item = FindRecording(recording);
    const platform::PlistValue* value = item && item->dictionary ? item->dictionary->Find(key) : nullptr;
    if (!value || !value->Date())
        return std::nullopt;
    return *value->Date();
}

TCFString KavriLibrary::GetStringValueFromPlaylist(Int64 playlist, const char* key) const
{
    const KavriLibraryItem* item = FindPlaylist(playlist);
    const platform::PlistValue* value = item && item->dictionary ? item->dictionary->Find(key) : nullptr;
    return value && value->String() ? Text(*value->String()) : TCFString();
}

// The lock covers both the lookup and the conversion, because the string belongs to a tree that a
// parse may replace.
TCFString KavriLibrary::GetStringValueFromRecordingWithLock(Int64 recording, const char* key) const
{
    const std::lock_guard lock(fMutex);
    return GetStringValueFromRecording(recording, key);
}

std::optional<double> KavriLibrary::GetNumberValueFromRecordingWithLock(Int64 recording,
                                                                        const char* key) const
{
    const std::lock_guard lock(fMutex);
    return GetNumberValueFromRecording(recording, key);
}

std::optional<platform::PlistDate> KavriLibrary::CopyDateValueFromRecordingWithLock(Int64 recording,
                                                                                    const char* key) const
{
    const std::lock_guard lock(fMutex);
    return CopyDateValueFromRecording(recording, key);
}

TCFString KavriLibrary::GetStringValueFromPlaylistWithLock(Int64 playlist, const char* key) const
{
    const std::lock_guard lock(fMutex);
    return GetStringValueFromPlaylist(playlist, key);
}

TCFString KavriLibrary::GetRecordingTitle(Int64 recording) const
{
    return GetStringValueFromRecordingWithLock(recording, "Title");
}

TCFString KavriLibrary::GetRecordingDisplayTitle(Int64 recording) const
{
    return GetStringValueFromRecordingWithLock(recording, "Display Title");
}

TCFString KavriLibrary::GetRecordingEpisode(Int64 recording) const
{
    return GetStringValueFromRecordingWithLock(recording, "Episode");
}

TCFString KavriLibrary::GetRecordingChannelName(Int64 recording) const
{
    return GetStringValueFromRecordingWithLock(recording, "Channel Name");
}

std::optional<double> KavriLibrary::GetRecordingDuration(Int64 recording) const
{
    return GetNumberValueFromRecordingWithLock(recording, "Duration");
}

TCFString KavriLibrary::GetRecordingDurationStr(Int64 recording) const
{
    const std::optional<double> duration = GetRecordingDuration(recording);
    // Far beyond any recording; keeps the conversion below defined.
    constexpr double kMostSeconds = 1e12;
    // A missing, negative or absurdly large duration gives an empty text.
    if (!duration || *duration < 0 || *duration > kMostSeconds)
        return {};
    // Fractions are cut off, not rounded. For 3725.9 seconds this leaves 3725, so s is 5, m is 62
    // % 60 = 2 and h is 1, shown as "1:02:05". A duration of 59 seconds is shown as "0:59".
    const long seconds = long(std::trunc(*duration));
    const long s = seconds % 60;
    const long m = (seconds / 60) % 60;
    const long h = seconds / 3600;
    if (h > 0)
        return TCFString::CFPrintf("%ld:%02ld:%02ld", h, m, s);
    return TCFString::CFPrintf("%ld:%02ld", m, s);
}

TCFString KavriLibrary::GetRecordingDate(Int64 recording) const
{
    const std::optional<platform::PlistDate> date =
        CopyDateValueFromRecordingWithLock(recording, "Date Recorded");
    if (!date)
        return {};
    return TCFString(date->seconds, kCFDateFormatterShortStyle, kCFDateFormatterShortStyle);
}

// Probes the media file unless the item already holds details for its present modification date.
// The caller holds fMutex, because the item is written to.
void KavriLibrary::CheckExtendedData(KavriLibraryItem& item)
{
    if (item.isPlaylist || item.basePath.empty())
        return;
    const int64_t date = LibraryFile::Modified(SpecOrNone(item.basePath + ".mpg"));
    // Any difference in date counts, not just a later one, so a file replaced by an older copy is
    // probed again too.
    if (!item.hasExtendedData || item.mediaDate != date)
        GatherExtendedData(item, date);
}

// The lock is held during the probe, so other locked calls wait for it.
std::optional<KavriLibraryItem> KavriLibrary::GetExtendedData(Int64 recording)
{
    const std::lock_guard lock(fMutex);
    KavriLibraryItem* item = FindRecording(recording);
    if (!item || item->basePath.empty())
        return std::nullopt;
    CheckExtendedData(*item);
    // A copy is returned, which stays usable after the lock is released. Its dictionary still
    // points into the archive's tree, though, and must not be followed once a later parse may have
    // replaced that.
    return *item;
}

TCGImage KavriLibrary::PlaceholderImage(bool) const
{
    return {};
}

TCGImage KavriLibrary::GetThumbnail(Int64 recording)
{
    bool radio = false;
    {
        const std::lock_guard lock(fMutex);
        KavriLibraryItem* item = FindRecording(recording);
        if (item && !item->thumbnailLoaded && !item->basePath.empty()) {
            // Set before the attempt, so a recording without a usable picture is not read again at
            // each request. The mark lasts until a parse replaces the item.
            item->thumbnailLoaded = true;
            KavriMetaInfo info;
            const TFSSpec media = SpecOrNone(item->basePath + ".mpg");
            if (media.IsValid() &&
                info.GetInformationFromKavriRecording(KavriMetaInfo::PropertyListOf(media))) {
                QImage picture;
                // A picture that is missing or cannot be decoded leads to the second branch, which
                // marks the recording as radio if it has no video either.
                if (!info.previewPicture.empty() &&
                    picture.loadFromData(info.previewPicture.data(), qsizetype(info.previewPicture.size())))
                    item->thumbnail = TCGImage(picture.convertToFormat(QImage::Format_ARGB32_Premultiplied));
                else if (!info.hasVideo)
                    item->radio = true;
            }
        }
        if (item && item->thumbnail)
            return item->thumbnail;
        // The flag is copied out because the item must not be touched once the lock is gone.
        radio = item && item->radio;
    }
    return PlaceholderImage(radio);
}

TCFString KavriLibrary::GetVideoInfoString(Int64 recording)
{
    const std::lock_guard lock(fMutex);
    KavriLibraryItem* item = FindRecording(recording);
    if (!item || item->basePath.empty())
        return {};
    CheckExtendedData(*item);
    const char* name = CodecName(item->videoCodec);
    // Besides codecs without a name, this catches the -1 that SetNotTransportStream stores for
    // width, height and frame rate.
    if (!name || item->width <= 0 || item->height <= 0 || item->frameRate <= 0)
        return {};
    return TCFString::Res(kKavriInfoStrings, kKavriVideoLine)
        .PlugParams(TCFString(name), TCFString::Int(item->width), TCFString::Int(item->height),
                    TCFString::Double(item->frameRate, "%.2f"));
}

TCFString KavriLibrary::GetAudioInfoString(Int64 recording)
{
    const std::lock_guard lock(fMutex);
    KavriLibraryItem* item = FindRecording(recording);
    if (!item || item->basePath.empty())
        return {};
    CheckExtendedData(*item);
    // A single stream is described by format and sample rate. For several streams just their
    // number is given, and for none, or -1, the text is empty.
    if (item->audioStreams == 1 && item->audioFormat != 0 && item->audioSampleRate > 0) {
        const char* name = AudioFormatName(item->audioFormat);
        if (!name)
            return {};
        // The rate is shown in whole kilohertz: 48000 gives 48 and 44100 gives 44.
        return TCFString::Res(kKavriInfoStrings, kKavriAudioLine)
            .PlugParams(TCFString(name), TCFString::Int(item->audioSampleRate / 1000));
    }
    if (item->audioStreams > 1)
        return TCFString::Res(kKavriInfoStrings, kKavriAudioStreams)
            .PlugParams(TCFString::Int(item->audioStreams));
    return {};
}
