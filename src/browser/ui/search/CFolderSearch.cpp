/*
 * Searches folder trees for names that contain a text, in small slices on the event loop so that
 * the program stays responsive. A zero-interval timer calls Slice, which takes a limited number of
 * NextEntry steps and hands the finds to the listener. Between slices the walk lives in fLevels, a
 * stack with one open directory iterator for each folder on the current path, and in fNextRoot.
 * The listener's second argument is true on the last call.
 */
#include "browser/ui/search/CFolderSearch.h"

#include "media/convert/UMediaConvertedItems.h"
#include "platform/Errors.h"
#include "platform/Files.h"

#include <QMimeDatabase>
#include <QMimeType>

#include <system_error>

namespace {

// A folder that may not be read is then listed as empty instead of raising an error.
constexpr auto kListing = std::filesystem::directory_options::skip_permission_denied;

bool IsDocument(const QMimeType& type)
{
    // Mail messages and address cards are text too, but no one's documents.
    if (type.inherits("message/rfc822") || type.inherits("text/vcard"))
        return false;
    static const char* const kDocumentTypes[] = {
        "text/plain",
        "application/pdf",
        "application/rtf",
        "application/msword",
        "application/vnd.oasis.opendocument.text",
        "application/vnd.oasis.opendocument.spreadsheet",
        "application/vnd.oasis.opendocument.presentation",
        "application/vnd.openxmlformats-officedocument.wordprocessingml.document",
        "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet",
        "application/vnd.openxmlformats-officedocument.presentationml.presentation",
        "application/vnd.ms-excel",
        "application/vnd.ms-powerpoint",
        "text/html"};
    // QMimeType::inherits accepts derived types too, so a CSV file counts through text/plain.
    for (const char* document : kDocumentTypes)
        if (type.inherits(document))
            return true;
    return false;
}

}  // namespace

CFolderSearch::CFolderSearch()
{
    fTimer.setInterval(0);
    QObject::connect(&fTimer, &QTimer::timeout, [this] { Slice(); });
}

void CFolderSearch::Start(const std::vector<std::string>& roots, const QString& text, Kind kind, Found found)
{
    // Must come first: Stop clears the roots and the listener that are set next, along with the
    // levels of a search still running.
    Stop();
    fRoots = roots;
    fText = text;
    fKind = kind;
    fFound = std::move(found);
    fOwnFolders = std::make_unique<UMediaConvertedItems::OwnFolders>();
    // An empty text can match nothing, so no folder is walked. The timer still starts, and the
    // listener hears of the end from the next slice, not from within Start.
    if (fText.isEmpty())
        fRoots.clear();
    fTimer.start();
}

// Ends the search without telling the listener.
void CFolderSearch::Stop()
{
    fTimer.stop();
    fLevels.clear();
    fRoots.clear();
    fNextRoot = 0;
    fFound = nullptr;
}

bool CFolderSearch::NameMatches(const QString& name, const QString& text)
{
    // QString::contains finds an empty text in any name, hence the separate test.
    return !text.isEmpty() && name.contains(text, Qt::CaseInsensitive);
}

bool CFolderSearch::KindMatches(const std::filesystem::path& path, bool isFolder, Kind kind)
{
    if (kind == kEverything)
        return true;
    // Folders have no media type, so they match under kEverything alone.
    if (isFolder)
        return false;
    static const QMimeDatabase database;
    // The type is judged by the name's extension without opening the file: photo.jpg is image/jpeg
    // and so a picture, whatever it contains.
    const QMimeType type = database.mimeTypeForFile(QString::fromStdString(path.filename().string()),
                                                    QMimeDatabase::MatchExtension);
    switch (kind) {
    case kPictures: return type.name().startsWith("image/");
    case kMovies: return type.name().startsWith("video/");
    case kMusic: return type.name().startsWith("audio/");
    case kDocuments: return IsDocument(type);
    default: return true;
    }
}

void CFolderSearch::Slice()
{
    std::vector<std::string> found;
    bool more = true;
    // Steps that find nothing count as well, which bounds a slice even where there are no matches.
    for (int i = 0; i < kEntriesPerSlice && more; ++i)
        more = NextEntry(found);
    // The listener may start another search; what this one needs afterwards is taken first.
    const Found tell = fFound;
    // Stopping has to precede the call: done afterwards, it would end a search that the listener
    // has just started.
    if (!more)
        Stop();
    // Slices without finds are passed over, except the last, which is told even when empty.
    if (tell && (!found.empty() || !more))
        tell(found, !more);
}

// Does one step: opens the next root, leaves a finished folder, or takes one entry. False means
// that the stack is empty and no root is left; a skipped root or entry still gives true.
bool CFolderSearch::NextEntry(std::vector<std::string>& found)
{
    std::error_code error;
    if (fLevels.empty()) {
        if (fNextRoot >= fRoots.size())
            return false;
        const std::string& root = fRoots[fNextRoot++];
        platform::ItemInfo info;
        if (platform::GetItemInfo(root, info) != kNoErr || info.kind != platform::ItemKind::kFolder)
            return true;
        // The root's device is kept so that the walk stays on its file system.
        fDevice = info.device;
        std::filesystem::directory_iterator entries(root, kListing, error);
        if (!error)
            fLevels.push_back({std::move(entries)});
        return true;
    }
    Level& level = fLevels.back();
    // A default-constructed iterator is the end, so this folder is done and the walk goes on in
    // its parent.
    if (level.entries == std::filesystem::directory_iterator()) {
        fLevels.pop_back();
        return true;
    }
    // The entry is copied before the iterator moves on. If moving fails, the iterator is set to
    // the end, and a later step drops the level.
    const std::filesystem::directory_entry entry = *level.entries;
    level.entries.increment(error);
    if (error)
        level.entries = std::filesystem::directory_iterator();

    const std::string name = entry.path().filename().string();
    // Hidden entries are neither reported nor entered.
    if (name.empty() || name.front() == '.')
        return true;
    // is_directory follows symbolic links, so links are excluded separately; otherwise a link to a
    // parent folder could lead the walk in circles. A link can still match by its own name.
    const bool isFolder = entry.is_directory(error) && !entry.is_symlink(error);
    // The program's own working files are no one's documents, nor what it builds there while it writes.
    if (isFolder && fOwnFolders && fOwnFolders->Holds(entry.path().string()))
        return true;
    if (NameMatches(QString::fromStdString(name), fText) && KindMatches(entry.path(), isFolder, fKind))
        found.push_back(entry.path().string());
    // A folder is entered whether or not its own name matched, unless it lies on another device.
    if (isFolder) {
        platform::ItemInfo info;
        if (platform::GetItemInfo(entry.path().string(), info, false) == kNoErr && info.device == fDevice) {
            std::filesystem::directory_iterator entries(entry.path(), kListing, error);
            if (!error)
                fLevels.push_back({std::move(entries)});
        }
    }
    return true;
}
