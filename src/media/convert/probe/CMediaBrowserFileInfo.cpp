/*
 * Keeps a media file's description in an XML property list beside it, so that it can be read back
 * instead of worked out again. Loading checks the file's kind and size, parses it and fills a
 * separate object, which replaces the caller's only once everything required was found; saving
 * builds the same tree of keys in memory and writes it out in one call. A stricter way of loading
 * first demands that the media file lie inside the converted items folder, and then that the
 * recorded size match the file's present one. Standard exceptions raised while loading, saving or
 * checking the folder end as a plain false.
 */
#include "media/convert/probe/CMediaBrowserFileInfo.h"

#include "core/prefs/CVeskoPrefs.h"
#include "media/convert/probe/CFileInfo.h"
#include "platform/Files.h"
#include "platform/Plist.h"

#include <exception>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <system_error>

using platform::PlistArray;
using platform::PlistDictionary;
using platform::PlistValue;

namespace {

// Added to the whole file name, extension included: movie.mpg gets movie.mpg.xml, so movie.mpg and
// movie.avi in one folder keep separate descriptions.
constexpr char kSideCarSuffix[] = ".xml";
// A description is a few kilobytes; a larger file beside a media file is something else.
constexpr size_t kMostSideCarBytes = 4 * 1024 * 1024;

// These key texts are the stored format: loading and saving share them, and a changed text would
// no longer match in files already written. Item ID, Title, Size and Duration must be present for
// a file to load; the others may be missing.
constexpr char kItemIDKey[] = "Item ID";
constexpr char kTitleKey[] = "Title";
constexpr char kTitle2Key[] = "Title2";
constexpr char kSizeKey[] = "Size";
constexpr char kDurationKey[] = "Duration";
constexpr char kThumbnailKey[] = "Thumbnail";
constexpr char kAspectRatioKey[] = "AspectRatio";
constexpr char kChaptersKey[] = "Chapters";
constexpr char kAudioLanguageCodesKey[] = "AudioLanguageCodes";
constexpr char kFileAudioInfosKey[] = "FileAudioInfos";

constexpr char kAspect4x3Text[] = "4x3";
constexpr char kAspect16x9Text[] = "16x9";

// The 32-bit keys of one sound stream, every one required, with the field each fills.
struct AudioKey {
    const char* key;
    int32_t MediaBrowserFileAudioInfo::*field;
};
// One table drives both reading and writing, so the two cannot drift apart. A key added here also
// becomes required, and streams saved without it would then be dropped on loading. The duration
// stays out of the table because it is 64 bits wide.
constexpr AudioKey kAudioKeys[] = {
    {"Format", &MediaBrowserFileAudioInfo::format},
    {"Channels", &MediaBrowserFileAudioInfo::channels},
    {"SampleRate", &MediaBrowserFileAudioInfo::sampleRate},
    {"Layer", &MediaBrowserFileAudioInfo::layer},
    {"Protection", &MediaBrowserFileAudioInfo::protection},
    {"DataRate", &MediaBrowserFileAudioInfo::dataRate},
    {"CodingMode", &MediaBrowserFileAudioInfo::codingMode},
    {"SampleSize", &MediaBrowserFileAudioInfo::sampleSize},
    {"PID", &MediaBrowserFileAudioInfo::pid},
    {"LanguageCode", &MediaBrowserFileAudioInfo::languageCode},
};
constexpr char kAudioDurationKey[] = "Duration";

// The pointer refers into the dictionary itself, so it must not outlive the entry. Null means that
// the key is absent.
const PlistValue* ValueAt(const PlistDictionary& dictionary, const char* key)
{
    const auto found = dictionary.find(key);
    return found == dictionary.end() ? nullptr : &found->second;
}

// A missing key and a value that gives no integer both come back as null, so callers need a single
// test. The string and array forms below work the same way.
const int64_t* IntegerAt(const PlistDictionary& dictionary, const char* key)
{
    const PlistValue* value = ValueAt(dictionary, key);
    return value ? value->Integer() : nullptr;
}

const std::string* StringAt(const PlistDictionary& dictionary, const char* key)
{
    const PlistValue* value = ValueAt(dictionary, key);
    return value ? value->String() : nullptr;
}

const PlistArray* ArrayAt(const PlistDictionary& dictionary, const char* key)
{
    const PlistValue* value = ValueAt(dictionary, key);
    return value ? value->Array() : nullptr;
}

// A 32-bit field written by another writer may come back signed or unsigned; both read as its bits.
std::optional<int32_t> Int32Of(const int64_t* value)
{
    // Accepts -2147483648 to 4294967295, the signed and unsigned 32-bit ranges together. Anything
    // outside is refused rather than cut down to its low bits.
    if (!value || *value < std::numeric_limits<int32_t>::min() ||
        *value > std::numeric_limits<uint32_t>::max())
        return std::nullopt;
    // Keeps the low 32 bits: 4294967295 and -1 both give -1, which a caller wanting an unsigned
    // code casts back to 0xFFFFFFFF.
    return int32_t(uint32_t(uint64_t(*value)));
}

// A stream is taken whole or not at all: a missing or out-of-range number yields nothing, and
// ReadRoot then skips this stream but still loads the rest.
std::optional<MediaBrowserFileAudioInfo> ReadAudioStream(const PlistValue& value)
{
    const PlistDictionary* dictionary = value.Dictionary();
    if (!dictionary)
        return std::nullopt;
    MediaBrowserFileAudioInfo stream;
    const int64_t* duration = IntegerAt(*dictionary, kAudioDurationKey);
    if (!duration)
        return std::nullopt;
    stream.duration = *duration;
    for (const AudioKey& key : kAudioKeys) {
        const std::optional<int32_t> number = Int32Of(IntegerAt(*dictionary, key.key));
        if (!number)
            return std::nullopt;
        stream.*key.field = *number;
    }
    return stream;
}

// The values are made in place in their containers: nothing here moves a finished value around.
void WriteAudioStream(const MediaBrowserFileAudioInfo& stream, PlistDictionary& dictionary)
{
    dictionary.try_emplace(kAudioDurationKey, stream.duration);
    for (const AudioKey& key : kAudioKeys)
        dictionary.try_emplace(key.key, stream.*key.field);
}

// Answers false before touching `info` when a required key is missing. Faults in the optional
// parts never fail the load; they only leave those parts out.
bool ReadRoot(const PlistDictionary& root, CMediaBrowserFileInfo& info)
{
    const int64_t* itemID = IntegerAt(root, kItemIDKey);
    const std::string* title = StringAt(root, kTitleKey);
    const int64_t* size = IntegerAt(root, kSizeKey);
    const int64_t* duration = IntegerAt(root, kDurationKey);
    if (!itemID || !title || !size || !duration)
        return false;

    // Fields whose optional keys are absent must hold their defaults, not values from an earlier
    // load, and the lists below are appended to, so they have to start empty.
    info.Clear();
    info.itemID = *itemID;
    info.title = TCFString(*title, kCFStringEncodingUTF8);
    info.size = *size;
    info.duration = *duration;
    if (const int64_t* thumbnail = IntegerAt(root, kThumbnailKey))
        info.thumbnailTime = *thumbnail;
    // Any text other than 16x9 counts as 4x3; only an absent key leaves the default.
    if (const std::string* aspect = StringAt(root, kAspectRatioKey))
        info.aspectRatio = *aspect == kAspect16x9Text ? CMediaBrowserFileInfo::kAspect16x9
                                                      : CMediaBrowserFileInfo::kAspect4x3;
    if (const std::string* title2 = StringAt(root, kTitle2Key))
        info.title2 = TCFString(*title2, kCFStringEncodingUTF8);
    // Entries that are not integers are skipped, so later chapters move up in the list.
    if (const PlistArray* chapters = ArrayAt(root, kChaptersKey))
        for (const PlistValue& start : *chapters)
            if (const int64_t* time = start.Integer())
                info.chapters.push_back(*time);
    if (const PlistArray* codes = ArrayAt(root, kAudioLanguageCodesKey))
        for (const PlistValue& code : *codes)
            if (const std::optional<int32_t> number = Int32Of(code.Integer()))
                info.audioLanguageCodes.push_back(uint32_t(*number));
    if (const PlistArray* streams = ArrayAt(root, kFileAudioInfosKey))
        for (const PlistValue& stream : *streams)
            if (std::optional<MediaBrowserFileAudioInfo> read = ReadAudioStream(stream))
                info.audioStreams.push_back(*read);
    return true;
}

// The key must be new to `root`: try_emplace leaves an existing entry as it is, and the result is
// used as an array without a check.
PlistArray& NewArray(PlistDictionary& root, const char* key)
{
    return *root.try_emplace(key, PlistArray()).first->second.Array();
}

// Resolves symbolic links and dot parts, so that two spellings of one place compare equal. The
// path need not exist in full; a failure gives no path instead of throwing a filesystem error.
std::optional<std::filesystem::path> RealPath(const std::string& path)
{
    std::error_code error;
    std::filesystem::path real = std::filesystem::weakly_canonical(path, error);
    if (error)
        return std::nullopt;
    return real;
}

}  // namespace

// The unsigned codes are stored as signed numbers with the same bits, and ToFileAudioInfo casts
// them back. mOtherProgram is not carried over, so a stream that makes the round trip has it at 0.
MediaBrowserFileAudioInfo MediaBrowserFileAudioInfo::FromFileAudioInfo(const FileAudioInfo& stream)
{
    MediaBrowserFileAudioInfo info;
    info.format = int32_t(stream.mFormat);
    info.channels = stream.mChannels;
    info.duration = stream.mDuration;
    info.sampleRate = stream.mSampleRate;
    info.layer = stream.mLayer;
    info.protection = stream.mHasCRC;
    info.dataRate = stream.mBitRate;
    info.codingMode = int32_t(stream.mChannelLayout);
    info.sampleSize = stream.mBitsPerSample;
    info.pid = stream.mStreamID;
    info.languageCode = int32_t(stream.mLanguage);
    return info;
}

// Channels, layer and protection narrow to 16 bits here; values that came from FromFileAudioInfo
// fit, since they were 16 bits wide there.
FileAudioInfo MediaBrowserFileAudioInfo::ToFileAudioInfo() const
{
    FileAudioInfo stream;
    stream.mFormat = uint32_t(format);
    stream.mChannels = int16_t(channels);
    stream.mDuration = duration;
    stream.mSampleRate = sampleRate;
    stream.mLayer = int16_t(layer);
    stream.mHasCRC = int16_t(protection);
    stream.mBitRate = dataRate;
    stream.mChannelLayout = uint32_t(codingMode);
    stream.mBitsPerSample = sampleSize;
    stream.mStreamID = pid;
    stream.mLanguage = uint32_t(languageCode);
    return stream;
}

void CMediaBrowserFileInfo::Clear()
{
    *this = CMediaBrowserFileInfo();
}

TFSSpec CMediaBrowserFileInfo::SideCarSpec(const TFSSpec& mediaFile)
{
    return TFSSpec::FromPOSIXPath(mediaFile.GetPOSIXPath() + kSideCarSuffix);
}

// On false the object keeps what it held before.
bool CMediaBrowserFileInfo::LoadFromXMLFile(const TFSSpec& mediaFile)
{
    try {
        if (!mediaFile.IsValid())
            return false;
        const std::string path = mediaFile.GetPOSIXPath() + kSideCarSuffix;
        platform::ItemInfo item;
        // The size is tested before reading, so an oversized file is never brought into memory.
        // Exactly 4194304 bytes still passes.
        if (platform::GetItemInfo(path, item) != kNoErr || item.kind != platform::ItemKind::kFile ||
            item.size > int64_t(kMostSideCarBytes))
            return false;
        std::vector<uint8_t> bytes;
        PlistValue root;
        if (platform::ReadFile(path, bytes) != kNoErr || platform::ReadPlist(bytes, root) != kNoErr ||
            !root.Dictionary())
            return false;
        CMediaBrowserFileInfo read;
        if (!ReadRoot(*root.Dictionary(), read))
            return false;
        *this = read;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool CMediaBrowserFileInfo::SaveToXMLFile(const TFSSpec& mediaFile) const
{
    try {
        if (!mediaFile.IsValid())
            return false;
        PlistValue value;
        // Relies on a freshly made PlistValue being a dictionary; the pointer is not tested.
        PlistDictionary& root = *value.Dictionary();
        root.try_emplace(kItemIDKey, itemID);
        root.try_emplace(kTitleKey, title.UTF8());
        root.try_emplace(kTitle2Key, title2.UTF8());
        root.try_emplace(kSizeKey, size);
        root.try_emplace(kDurationKey, duration);
        root.try_emplace(kThumbnailKey, thumbnailTime);
        // Another aspect value is left out of the file, and loading then falls back to the
        // default.
        if (aspectRatio == kAspect4x3 || aspectRatio == kAspect16x9)
            root.try_emplace(kAspectRatioKey, aspectRatio == kAspect16x9 ? kAspect16x9Text : kAspect4x3Text);
        PlistArray& starts = NewArray(root, kChaptersKey);
        starts.reserve(chapters.size());
        for (int64_t start : chapters)
            starts.emplace_back(start);
        PlistArray& codes = NewArray(root, kAudioLanguageCodesKey);
        codes.reserve(audioLanguageCodes.size());
        // Written as signed, so a code with its top bit set is stored as a negative number;
        // Int32Of restores the same bits on loading.
        for (uint32_t code : audioLanguageCodes)
            codes.emplace_back(int32_t(code));
        PlistArray& streams = NewArray(root, kFileAudioInfosKey);
        streams.reserve(audioStreams.size());
        for (const MediaBrowserFileAudioInfo& stream : audioStreams)
            WriteAudioStream(stream, *streams.emplace_back(PlistDictionary()).Dictionary());

        std::vector<uint8_t> bytes;
        if (platform::WritePlist(value, platform::PlistFormat::kXml, bytes) != kNoErr)
            return false;
        return platform::WriteFileAtomically(mediaFile.GetPOSIXPath() + kSideCarSuffix, bytes) == kNoErr;
    } catch (const std::exception&) {
        return false;
    }
}

// True only for something below the converted items folder. Missing preferences, an unset folder
// or a path that cannot be resolved all answer false.
bool CMediaBrowserFileInfo::IsInTrustedFolder(const TFSSpec& mediaFile)
{
    try {
        TFSSpec folder;
        if (!gPrefs || !mediaFile.IsValid() || !gPrefs->GetConvertedItemsFolder(folder, 0) ||
            !folder.IsValid())
            return false;
        const std::optional<std::filesystem::path> folderPath = RealPath(folder.GetPOSIXPath());
        const std::optional<std::filesystem::path> filePath = RealPath(mediaFile.GetPOSIXPath());
        // An empty folder path has no parts to compare, so without this test the loop would let
        // any file through.
        if (!folderPath || !filePath || folderPath->empty())
            return false;
        // Compared part by part, so that a sibling whose name begins with the folder's does not pass.
        auto file = filePath->begin();
        // For a folder /v/Items and a file /v/Items/a.mpg, the parts /, v and Items match in turn
        // and `file` stops at a.mpg. Empty parts, which a trailing slash produces, are skipped
        // because the file's path has no match for them.
        for (const std::filesystem::path& part : *folderPath) {
            if (part.empty())
                continue;
            if (file == filePath->end() || *file != part)
                return false;
            ++file;
        }
        // Something must remain after the folder's parts, so the folder itself does not count as
        // lying inside it.
        return file != filePath->end();
    } catch (const std::exception&) {
        return false;
    }
}

bool CMediaBrowserFileInfo::LoadTrustedFromXMLFile(const TFSSpec& mediaFile)
{
    try {
        if (!IsInTrustedFolder(mediaFile))
            return false;
        platform::ItemInfo item;
        if (platform::GetItemInfo(mediaFile.GetPOSIXPath(), item) != kNoErr ||
            item.kind != platform::ItemKind::kFile)
            return false;
        CMediaBrowserFileInfo read;
        // The recorded size must equal the file's size now, so a description left over from a file
        // that has since grown or shrunk is refused. Reading into a separate object keeps this one
        // unchanged in that case.
        if (!read.LoadFromXMLFile(mediaFile) || read.size != item.size)
            return false;
        *this = read;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}
