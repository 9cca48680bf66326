#include "browser/ui/folders/CFolderSource.h"

#include "browser/ui/sources/MediaBrowserTexts.h"
#include "core/LException.h"
#include "core/Log.h"
#include "core/graphics/UQTUtilsPictures.h"
#include "core/threads/COneShot.h"
#include "core/types/UFSSpec.h"
#include "images/filters/CFileFilters.h"
#include "media/convert/UMediaConvertedItems.h"
#include "media/convert/probe/CFileInfo.h"
#include "platform/Files.h"

#include <filesystem>
#include <set>
#include <utility>

namespace {

constexpr char kMovieProjectSuffix[] = ".iMovieProject";
constexpr char kVideoTSName[] = "VIDEO_TS";
constexpr char kAudioTSName[] = "AUDIO_TS";

TCFString Res(int16_t list, int16_t index)
{
    return TCFString::Res(list, index);
}

bool StartsWithDot(const TFSSpec& item)
{
    return item.GetName().HasPrefix(TCFString("."));
}

// A DVD folder: one item, the disc, rather than a folder of the VOB files it is made of.
bool IsDiscFolder(const TFSSpec& folder)
{
    return folder.GetName().Uppercase() == TCFString(kVideoTSName);
}

// A movie project is a folder that stands for one item, as a bundle or a DVD folder does.
bool IsPackage(const TFSSpec& folder)
{
    return folder.IsBundle() || folder.GetName().HasSuffix(TCFString(kMovieProjectSuffix)) ||
           IsDiscFolder(folder);
}

}  // namespace

// Runs the source's first read of its tree from the main loop, unless the source went first.
class CFolderSource::LaterCheckForUpdate : public COneShot {
public:
    explicit LaterCheckForUpdate(CFolderSource* source) : fSource(source) {}
    void Disarm() { fSource = nullptr; }
    void Perform() override
    {
        CFolderSource* source = fSource;
        fSource = nullptr;
        if (source == nullptr)
            return;
        source->fLater = nullptr;
        source->CheckForUpdate();
    }

private:
    CFolderSource* fSource = nullptr;
};

CFolderSource::CFolderSource(const TFSSpec& root, int32_t maximumDepth)
    : fRoot(root), fFolderIcon(TCFString("MediaBrowserFolder.svg"), TCFString("icons")),
      fMaximumDepth(maximumDepth)
{
    fLater = new LaterCheckForUpdate(this);
    fLater->Run();
}

CFolderSource::~CFolderSource()
{
    // The one-shot deletes itself once it has run; until then it must not reach this source.
    if (fLater != nullptr)
        fLater->Disarm();
}

Int64 CFolderSource::CreateItemID(const TFSSpec& item)
{
    if (!item.IsValid())
        return 0;
    const uint64_t volume = uint16_t(item.GetVolume());
    return Int64(int64_t((volume << 32) | item.GetNodeID()));
}

CFolderSource::FolderItem* CFolderSource::FindFolder(Int64 id)
{
    if (id == 0 && !fFolders.empty())
        return &fFolders.front();
    for (FolderItem& folder : fFolders)
        if (folder.id == id)
            return &folder;
    return nullptr;
}

const CFolderSource::FolderItem* CFolderSource::FindFolder(Int64 id) const
{
    return const_cast<CFolderSource*>(this)->FindFolder(id);
}

const CFolderSource::FolderItem* CFolderSource::GetNthFolder(long n) const
{
    if (n < 0 || size_t(n) >= fFolders.size())
        return nullptr;
    return &fFolders[size_t(n)];
}

const CFolderSource::FolderItem* CFolderSource::GetFolderInfoForID(Int64 id) const
{
    return FindFolder(id);
}

TFSSpec CFolderSource::GetFSSpecForID(Int64 id) const
{
    if (id == 0)
        return fRoot;
    const auto found = fLocations.find(id);
    return found == fLocations.end() ? TFSSpec() : found->second;
}

bool CFolderSource::FolderHasChanged() const
{
    if (fFolders.empty())
        return true;
    for (const FolderItem& folder : fFolders)
        if (folder.folder.IsValid() && folder.folder.Exists() &&
            folder.folder.GetModificationDate() != folder.date)
            return true;
    return false;
}

std::vector<TFSSpec> CFolderSource::ResolvedFolderContents(const TFSSpec& folder)
{
    std::vector<TFSSpec> contents;
    UFSSpec::GetFolderContents(folder, contents, false);
    UFSSpec::SortTFSSpecs(contents);
    std::vector<TFSSpec> resolved;
    for (const TFSSpec& entry : contents) {
        try {
            if (entry.IsInvisible() || StartsWithDot(entry))
                continue;
            TFSSpec item = UFSSpec::ResolveAlias(entry, false);
            if (item.Exists() && !StartsWithDot(item))
                resolved.push_back(std::move(item));
        } catch (...) {
            LogCaught();
            // An alias that leads nowhere, or an entry gone since the listing.
        }
    }
    return resolved;
}

void CFolderSource::ReadAndFilterFolder(const TFSSpec& folder, bool descend, std::vector<TFSSpec>& out)
{
    CQuickTimeFileFilter movies;
    const UMediaConvertedItems::OwnFolders own;
    for (const TFSSpec& item : ResolvedFolderContents(folder)) {
        try {
            // The program's own working files are no one's movies, and a DVD's audio folder holds none.
            if (item.IsFolder() &&
                (own.Holds(item.GetPOSIXPath()) || item.GetName().Uppercase() == TCFString(kAudioTSName)))
                continue;
            if (item.IsFolder()) {
                const bool keep =
                    IsPackage(item)
                        ? item.GetName().HasSuffix(TCFString(kMovieProjectSuffix)) || IsDiscFolder(item)
                        : descend;
                if (keep)
                    out.push_back(item);
            } else if (movies.FileAcceptedNoInfo(item)) {
                out.push_back(item);
            }
        } catch (...) {
            LogCaught();
            // Gone since the listing.
        }
    }
}

std::vector<Int64> CFolderSource::ReadFolder(uint32_t depth, const TFSSpec& folder,
                                             std::vector<FolderItem>& list)
{
    std::vector<TFSSpec> entries;
    ReadAndFilterFolder(folder, int64_t(depth) < fMaximumDepth, entries);
    std::vector<Int64> items;
    for (const TFSSpec& entry : entries) {
        const Int64 id = CreateItemID(entry);
        if (id == 0)
            continue;
        const bool isFolder = entry.IsFolder() && !IsPackage(entry);
        if (isFolder && int64_t(depth) < fMaximumDepth) {
            // Before its own entries are read, so that a change while they are is seen next time.
            list.emplace_back(entry, id, int32_t(depth + 1), entry.GetModificationDate());
            const size_t at = list.size() - 1;
            fLocations[id] = entry;
            std::vector<Int64> contents = ReadFolder(depth + 1, entry, list);
            list[at].items = std::move(contents);
        } else if (!isFolder) {
            fLocations[id] = entry;
            items.push_back(id);
        }
    }
    return items;
}

void CFolderSource::CheckForUpdate()
{
    // A change told by a watch may leave the folders' dates as they were (it fell within one tick of the
    // file system's clock), so it is read again anyway.
    const bool told = std::exchange(fChangeTold, false);
    if (!fRoot.IsValid() || !fRoot.IsFolder() || (!told && !FolderHasChanged()))
        return;
    std::vector<FolderItem> folders;
    fLocations.clear();
    const Int64 rootID = CreateItemID(fRoot);
    folders.emplace_back(fRoot, rootID, 0, fRoot.GetModificationDate());
    fLocations[rootID] = fRoot;
    std::vector<Int64> items = ReadFolder(0, fRoot, folders);
    folders.front().items = std::move(items);
    fFolders.swap(folders);
    WatchFolders();
    CallCallbacks(0);
}

void CFolderSource::WatchFolders()
{
    std::set<std::string> wanted;
    for (const FolderItem& folder : fFolders) {
        if (wanted.size() >= kMostWatchedFolders)
            break;
        wanted.insert(folder.folder.GetPOSIXPath());
    }
    // A watch whose folder went away watches nothing, also when a folder of that name comes back.
    std::erase_if(fWatches, [&](const auto& entry) {
        return !wanted.contains(entry.first) || !entry.second->IsWatching();
    });
    for (const std::string& path : wanted) {
        if (fWatches.contains(path))
            continue;
        auto watch = std::make_unique<platform::FolderWatch>();
        // The watch goes with the source, so its notices never outlive it. A folder that went away may
        // be back under its name already: the watches are renewed after every notice.
        if (watch->Watch(path, [this] {
                fChangeTold = true;
                CheckForUpdate();
                WatchFolders();
            }))
            fWatches.emplace(path, std::move(watch));
    }
}

std::vector<std::string> CFolderSource::WatchedFolders() const
{
    std::vector<std::string> paths;
    for (const auto& entry : fWatches)
        paths.push_back(entry.first);
    return paths;
}

long CFolderSource::GetNumLists(bool includeListsOfLists)
{
    const long count = long(fFolders.size());
    return includeListsOfLists && count > 1 ? count + 1 : count;
}

Int64 CFolderSource::GetListID(long index, bool includeListsOfLists)
{
    if (includeListsOfLists && fFolders.size() > 1) {
        if (index <= 0)
            return kAllFoldersID;
        --index;
    } else if (index < 0) {
        index = 0;
    }
    const FolderItem* folder = GetNthFolder(index);
    return folder ? folder->id : Int64(-1);
}

bool CFolderSource::IsListList(Int64 list)
{
    return list == kAllFoldersID;
}

bool CFolderSource::ItemIsList(Int64 item)
{
    return FindFolder(item) != nullptr;
}

long CFolderSource::GetListIndent(Int64 list, bool)
{
    const FolderItem* folder = FindFolder(list);
    return folder ? folder->level : 0;
}

long CFolderSource::GetNumItems(Int64 list)
{
    if (list == kAllFoldersID)
        return long(fFolders.size());
    const FolderItem* folder = FindFolder(list);
    return folder ? long(folder->items.size()) : 0;
}

Int64 CFolderSource::GetItemID(Int64 list, STableIndex index)
{
    const long at = long(index);
    if (list == kAllFoldersID) {
        const FolderItem* folder = GetNthFolder(at);
        return folder ? folder->id : Int64(0);
    }
    const FolderItem* folder = FindFolder(list);
    if (!folder || at < 0 || size_t(at) >= folder->items.size())
        return 0;
    return folder->items[size_t(at)];
}

TCFString CFolderSource::GetListTitle(Int64 list)
{
    if (list == kAllFoldersID)
        return Res(mediabrowsertexts::kListTitles, mediabrowsertexts::kAllFolders);
    const FolderItem* folder = FindFolder(list);
    if (!folder || !folder->folder.IsValid())
        return {};
    return folder->folder.GetDisplayName();
}

TIconRef CFolderSource::GetListIcon(Int64 list)
{
    if (list == kAllFoldersID)
        return fFolderIcon;
    FolderItem* folder = FindFolder(list);
    if (!folder)
        return {};
    if (!folder->iconMade) {
        folder->icon = TIconRef(folder->folder);
        folder->iconMade = true;
    }
    return folder->icon;
}

TCFString CFolderSource::GetItemTitle(Int64 item)
{
    const TFSSpec file = GetFSSpecForID(item);
    if (!file.IsValid())
        return {};
    // A disc is named after the folder that holds its VIDEO_TS, as a disc is called by its title.
    if (file.IsFolder() && IsDiscFolder(file)) {
        const std::filesystem::path holder = std::filesystem::path(file.GetPOSIXPath()).parent_path();
        if (!holder.filename().empty())
            return TFSSpec::FromPOSIXPath(holder.string()).GetDisplayName();
    }
    return file.GetName();
}

TIconRef CFolderSource::GetItemIcon(Int64 item)
{
    const TFSSpec file = GetFSSpecForID(item);
    return file.IsValid() ? TIconRef(file) : TIconRef();
}

TCGImage CFolderSource::GetItemImage(Int64 item)
{
    TFSSpec file = GetFSSpecForID(item);
    // A disc is pictured by its first title.
    if (file.IsValid() && file.IsFolder() && IsDiscFolder(file)) {
        const std::filesystem::path first = std::filesystem::path(file.GetPOSIXPath()) / "VTS_01_1.VOB";
        std::error_code error;
        if (!std::filesystem::is_regular_file(first, error))
            return {};
        file = TFSSpec::FromPOSIXPath(first.string());
    }
    if (!file.IsValid() || !file.Exists() || file.IsFolder())
        return {};
    // Held shared while it is probed; a file that a writer holds gives no picture yet.
    platform::File held;
    if (held.Open(file.GetPOSIXPath(), platform::OpenMode::kRead) != kNoErr ||
        held.Lock(false, false) != kNoErr)
        LException::Throw(kErrOpenForWrite);
    CFileInfo info(file);
    const int64_t time = info.GetPreviewTime();
    QImage picture = info.GetPreview(time != 0 ? time : kTicksPerSecond);
    // A movie that the media layer does not describe, such as a camcorder's transport stream, is
    // pictured by the movie layer.
    if (picture.isNull() && UQTUtilsPictures::MovieFrameAt(file, kTicksPerSecond, picture) != kNoErr)
        picture = QImage();
    return picture.isNull() ? TCGImage() : TCGImage(picture);
}

int32_t CFolderSource::ExportToFile(Int64 item, TFSSpec& file, CMediaBrowserSourceExportProgressClient*)
{
    if (item == kAllFoldersID)
        return -1;
    if (const FolderItem* folder = FindFolder(item)) {
        if (!folder->folder.IsValid())
            return -1;
        file = folder->folder;
        return kNoErr;
    }
    const TFSSpec location = GetFSSpecForID(item);
    if (!location.IsValid() || !location.Exists())
        return kErrFileNotFound;
    file = location;
    return kNoErr;
}

TFSSpec CFolderSource::GetItemFSSpec(Int64 item)
{
    TFSSpec file;
    return ExportToFile(item, file, nullptr) == kNoErr ? file : TFSSpec();
}

TFSSpec CFolderSource::GetVIDEO_TSForItem(Int64 item)
{
    const TFSSpec location = GetFSSpecForID(item);
    if (!location.IsValid())
        return {};
    TFSSpec folder = location;
    if (!location.IsFolder()) {
        const std::filesystem::path parent = std::filesystem::path(location.GetPOSIXPath()).parent_path();
        try {
            folder = TFSSpec::FromPOSIXPath(parent.string());
        } catch (...) {
            LogCaught();
            return {};
        }
    }
    if (!folder.IsFolder() || folder.GetName().Uppercase() != TCFString(kVideoTSName))
        return {};
    return folder;
}

bool CFolderSource::ItemHasVIDEO_TS(Int64 item)
{
    return GetVIDEO_TSForItem(item).IsValid();
}

TCFString CFolderSource::GetTooltipForItem(Int64 item)
{
    using namespace mediabrowsertexts;
    const TCFString space(" ");
    if (ItemIsList(item))
        return Res(kToolTips, kTipFolder) + space + GetListTitle(item) + TCFString("\n") +
               Res(kToolTips, kTipItems) + space + TCFString::Int(GetNumItems(item));
    return Res(kToolTips, kTipFile) + space + GetItemTitle(item);
}

TCFString CFolderSource::GetTooltipForList(Int64 list)
{
    return GetTooltipForItem(list);
}
