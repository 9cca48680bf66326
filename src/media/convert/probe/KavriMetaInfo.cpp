/*
 * Fills a KavriMetaInfo from the property list that lies beside a recording, or hands the whole
 * job to an installed loader. HasMetaInfo and InitWithFile both ask for a loader first and go to
 * the file only when there is none. InitWithFile then reads through
 * GetInformationFromKavriRecording, which ignores entries that are missing or of the wrong type.
 * The loader is shared by all objects and guarded by a mutex.
 */
#include "media/convert/probe/KavriMetaInfo.h"

#include "core/LException.h"
#include "core/Log.h"
#include "core/types/CFTypes.h"
#include "platform/Plist.h"

#include <QDateTime>
#include <QLocale>
#include <QTimeZone>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>

namespace {

std::mutex sLoaderLock;
KavriMetaInfo::Loader sLoader;

KavriMetaInfo::Loader CurrentLoader()
{
    // The loader is copied under the lock and called after its release, so a loader may itself
    // call InstallLoader without a deadlock.
    const std::lock_guard lock(sLoaderLock);
    return sLoader;
}

// Property lists of recordings are small; anything larger is no recorder's.
constexpr uintmax_t kMostPropertyListBytes = 16 * 1024 * 1024;
// The plist clock's first second, 2001-01-01 UTC, in seconds of the Unix clock.
constexpr int64_t kPlistEpoch = 978307200;

// A text of the dictionary that is there and not empty.
bool NonEmptyText(const platform::PlistValue& dictionary, const char* key, TCFString& out)
{
    // On failure out is left untouched, so the field keeps the value it had.
    const platform::PlistValue* value = dictionary.Find(key);
    if (!value || !value->String() || value->String()->empty())
        return false;
    out = TCFString(QString::fromStdString(*value->String()));
    return true;
}

// A property list stores 30 and 30.0 as different types, so both are accepted.
double NumberOr(const platform::PlistValue& dictionary, const char* key, double fallback)
{
    const platform::PlistValue* value = dictionary.Find(key);
    if (value && value->Real())
        return *value->Real();
    if (value && value->Integer())
        return double(*value->Integer());
    return fallback;
}

}  // namespace

TFSSpec KavriMetaInfo::PropertyListOf(const TFSSpec& media)
{
    std::filesystem::path path(media.GetPOSIXPath());
    // The list shares the recording's folder and base name: "show.mpg" leads to "show.kavrir".
    path.replace_extension(".kavrir");
    return TFSSpec::FromPOSIXPath(path.string());
}

bool KavriMetaInfo::HasMetaInfo(const TFSSpec& file)
{
    // The null target asks the loader only whether there is information, with nothing to fill.
    if (const Loader loader = CurrentLoader())
        return loader(file, nullptr);
    if (!file.IsValid())
        return false;
    // With the error code a missing or unreachable file gives false instead of an exception.
    std::error_code error;
    return std::filesystem::is_regular_file(PropertyListOf(file).GetPOSIXPath(), error);
}

bool KavriMetaInfo::InitWithFile(const TFSSpec& file)
{
    if (const Loader loader = CurrentLoader())
        return loader(file, this);
    // No exception leaves this method; fields set before one was thrown keep their new values.
    try {
        return file.IsValid() && GetInformationFromKavriRecording(PropertyListOf(file));
    } catch (...) {
        LogCaughtUnlessNotOfTheKind();
        return false;
    }
}

bool KavriMetaInfo::GetInformationFromKavriRecording(const TFSSpec& propertyList)
{
    const std::filesystem::path path(propertyList.GetPOSIXPath());
    std::error_code error;
    // The size is checked before reading, so an oversized file is never loaded into memory.
    const uintmax_t size = std::filesystem::file_size(path, error);
    if (error || size > kMostPropertyListBytes)
        return false;
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    platform::PlistValue root;
    // Reading through the buffer iterators does not change the stream's state, so this catches a
    // file that could not be opened.
    if (!in.good() && !in.eof())
        return false;
    if (platform::ReadPlist(bytes, root) != 0 || !root.Dictionary())
        return false;
    if (const platform::PlistValue* markers = root.Find("markers"); markers && markers->Array()) {
        // The created array belongs to this block and is released here; cutMarkers keeps only the
        // numbers. InitFromArray appends, so markers already in the object stay.
        CFPropertyListRef array = CFPropertyListCreateFromValue(*markers);
        cutMarkers.InitFromArray(static_cast<CFArrayRef>(array));
        CFRelease(array);
    }
    if (const platform::PlistValue* info = root.Find("info"); info && info->Dictionary()) {
        NonEmptyText(*info, "recording title", recordingTitle);
        NonEmptyText(*info, "episode title", episodeTitle);
        // The fallback needs recordingTitle, so that title has to be read first.
        if (!NonEmptyText(*info, "display title", displayTitle))
            displayTitle = recordingTitle;
        NonEmptyText(*info, "description", description);
        NonEmptyText(*info, "station name", stationName);
        if (const platform::PlistValue* video = info->Find("has video"); video && video->Boolean())
            hasVideo = *video->Boolean();
        if (const platform::PlistValue* start = info->Find("start"); start && start->Date()) {
            // The stored seconds count from 2001: 86400 becomes 2001-01-02 00:00 UTC. Fractions of
            // a second are dropped.
            const QDateTime moment = QDateTime::fromSecsSinceEpoch(
                kPlistEpoch + int64_t(start->Date()->seconds), QTimeZone::utc());
            // The text uses the local time zone and system locale of the moment of loading and
            // does not follow later changes.
            startDateText = TCFString(
                QLocale::system().toString(moment.toLocalTime(), QStringLiteral("ddd, MMM d, yyyy h:mm AP")));
        }
    }
    if (const platform::PlistValue* preview = root.Find("preview"); preview && preview->Data())
        previewPicture = *preview->Data();
    // Here -1 stands for a position that is missing or not a number, since 0 is a valid position.
    playbackPosition = NumberOr(root, "playbackPosition", -1.0);
    previewPosition = NumberOr(root, "preview position", -1.0);
    return true;
}

// Returns the previous loader so that the caller can put it back; installing an empty one restores
// reading from the file.
KavriMetaInfo::Loader KavriMetaInfo::InstallLoader(Loader loader)
{
    const std::lock_guard lock(sLoaderLock);
    std::swap(sLoader, loader);
    return loader;
}
