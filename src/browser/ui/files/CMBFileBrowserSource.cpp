/*
 * Shows one folder of the file system as a browser source. fLists runs from the shown folder up to
 * its volume's root and ends with an entry for the computer, while fItems holds the folder's
 * visible contents, or the mounted volumes when no folder is set. SetUpDirectory rebuilds both,
 * tells the callbacks and then watches the listed folders. Watches and volume events lead to a
 * check that calls SetUpDirectory again when something changed. The title, icon and spec queries
 * look an id up in these two vectors.
 */
#include "browser/ui/files/CMBFileBrowserSource.h"

#include "core/types/UFSSpec.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/VolumeEvents.h"

#include <QSysInfo>
#include <QTimer>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <utility>

namespace {

constexpr char kSourceName[] = "File Browser";
constexpr char kNetworkFolder[] = "/Network";

TIconRef ResourceIcon(const char* name)
{
    return TIconRef(TCFString(name), TCFString("icons"));
}

// Compares whole path components: "/Network/a" is under "/Network", but "/Networks" is not, as its
// next character is no slash. `folder` must come without a trailing slash.
bool IsUnder(const std::string& path, const std::string& folder)
{
    return path == folder || (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
                              path[folder.size()] == '/');
}

// The date is read for lists only, since CheckForUpdateInt compares it. Name and icon stay unset
// until first asked for.
std::unique_ptr<CMBFileBrowserSource::FileItem> MakeItem(const TFSSpec& spec, bool withDate)
{
    auto item = std::make_unique<CMBFileBrowserSource::FileItem>();
    item->spec = spec;
    item->id = CMBFileBrowserSource::IDforFSSpec(spec);
    if (withDate)
        item->modificationDate = spec.GetModificationDate();
    return item;
}

// The folder's parent; invalid above a volume's root.
TFSSpec ParentOf(const TFSSpec& folder)
{
    const std::filesystem::path path(folder.GetPOSIXPath());
    if (folder.IsVolume() || !path.has_parent_path() || path.parent_path() == path)
        return TFSSpec();
    return TFSSpec::FromPOSIXPath(path.parent_path().string());
}

}  // namespace

CMBFileBrowserSource::CMBFileBrowserSource(const TFSSpec& folder)
{
    SetUpDirectory(folder);
    fVolumeListener =
        platform::AddVolumeListener([this](platform::VolumeEvent, int16_t) { ProcessMountUnmountEvent(); });
}

CMBFileBrowserSource::~CMBFileBrowserSource()
{
    // The listener's lambda holds `this`, so it is removed before anything it would use goes away.
    platform::RemoveVolumeListener(fVolumeListener);
    fLists.clear();
    fItems.clear();
}

Int64 CMBFileBrowserSource::IDforFSSpec(const TFSSpec& spec)
{
    if (!spec.IsValid())
        return 0;
    // The volume sits from bit 32 up, with the node below it. The cast to 16 bits keeps a negative
    // volume number from filling the bits above: volume -2 and node 5 give 0xFFFE00000005.
    return Int64(int64_t(uint64_t(uint16_t(spec.GetVolume())) << 32 | spec.GetNodeID()));
}

TCFString CMBFileBrowserSource::GetSourceName()
{
    return TCFString(kSourceName);
}

TIconRef CMBFileBrowserSource::GetSourceIconS()
{
    return ResourceIcon("MediaBrowserFolder.svg");
}

TIconRef CMBFileBrowserSource::GetSourceIcon()
{
    return GetSourceIconS();
}

void CMBFileBrowserSource::SetDirectory(const TFSSpec& folder)
{
    SetUpDirectory(folder);
}

void CMBFileBrowserSource::SetUpDirectory(const TFSSpec& folder)
{
    fNetworkFolder = false;
    // Destroys the old entries and their watches before `folder` is read, so `folder` must not
    // refer to a spec inside fLists.
    fLists.clear();
    fFolder = folder;
    if (fFolder.IsValid())
        fNetworkFolder = IsUnder(fFolder.GetPOSIXPath(), kNetworkFolder);

    // With a volume at /Volumes/Disk, the folder /Volumes/Disk/a/b gives the lists b, a and Disk.
    // A folder that no longer exists adds none.
    for (TFSSpec at = fFolder; at.IsValid() && at.Exists(); at = ParentOf(at)) {
        fLists.push_back(MakeItem(at, true));
        if (at.IsVolume())
            break;
    }
    // The invalid spec, with id 0, stands for the computer; it keeps fLists from being empty after
    // a set-up.
    fLists.push_back(MakeItem(TFSSpec(), false));
    ReadItems();
    // Called once lists and items are both rebuilt, so a callback that queries the source finds
    // the new folder.
    CallCallbacks(IDforFSSpec(fFolder));
    WatchLists();
}

void CMBFileBrowserSource::ReadItems()
{
    fItems.clear();
    std::vector<TFSSpec> contents;
    if (fFolder.IsValid()) {
        try {
            UFSSpec::GetFolderContents(fFolder, contents, false);
        } catch (const std::exception&) {
            // What could be listed is shown.
        }
        std::erase_if(contents, [](const TFSSpec& spec) { return spec.IsInvisible(); });
        std::sort(contents.begin(), contents.end(), FinderCompareNames());
    } else {
        // Volumes keep the order ListVolumes gives; sorting and the invisible filter apply to a
        // folder's contents only.
        std::vector<platform::VolumeInfo> volumes;
        platform::ListVolumes(volumes);
        for (const platform::VolumeInfo& volume : volumes) {
            // A volume unmounted since it was listed is passed over.
            if (const TFSSpec root = TFSSpec::FromExistingPOSIXPath(volume.mountPoint); root.IsValid())
                contents.push_back(root);
        }
    }
    for (const TFSSpec& spec : contents)
        fItems.push_back(MakeItem(spec, false));
}

void CMBFileBrowserSource::WatchLists()
{
    // Qt drops a pending single shot when its context object is destroyed, so a queued check goes
    // with this object.
    if (!fChangeContext)
        fChangeContext = std::make_unique<QObject>();
    for (const std::unique_ptr<FileItem>& list : fLists) {
        if (!list->spec.IsValid())
            continue;
        // Kept only if watching succeeds; a folder without a watch is still compared by its
        // modification date.
        auto watch = std::make_unique<platform::FolderWatch>();
        // The re-read replaces the watches, so it runs after the watch has told its change.
        if (watch->Watch(list->spec.GetPOSIXPath(), [this] {
                QTimer::singleShot(0, fChangeContext.get(), [this] {
                    // Makes the check re-read even if the change left every folder's date as it
                    // was.
                    fChangeTold = true;
                    CheckForUpdate();
                });
            }))
            list->watch = std::move(watch);
    }
}

void CMBFileBrowserSource::ProcessMountUnmountEvent()
{
    CheckForUpdateInt(true);
}

void CMBFileBrowserSource::CheckForUpdateInt(bool force)
{
    // The computer level has no folder dates to compare, so only a forced check, as after a mount
    // or unmount, lists the volumes again.
    if (!fFolder.IsValid()) {
        if (force)
            SetUpDirectory(fFolder);
        return;
    }
    // From the volume's root down to the shown folder; the computer level is no folder.
    std::vector<FileItem*> walk;
    for (auto list = fLists.rbegin(); list != fLists.rend(); ++list)
        if ((*list)->spec.IsValid())
            walk.push_back(list->get());
    // A copy rather than a pointer, because SetUpDirectory empties fLists before reading its
    // argument.
    TFSSpec lastFine;
    for (FileItem* folder : walk) {
        // Falls back to the deepest folder that is still good: if a in Disk/a/b was deleted, Disk
        // is shown. If the volume's root itself fails, lastFine is still invalid and the computer
        // level appears.
        if (!folder->spec.Exists() || !folder->spec.IsFolder() || UFSSpec::ItemIsInTrash(folder->spec)) {
            SetUpDirectory(lastFine);
            return;
        }
        lastFine = folder->spec;
    }
    // Reached when the shown folder was already gone at set-up, which left only the computer's
    // entry in fLists.
    if (walk.empty()) {
        SetUpDirectory(TFSSpec());
        return;
    }
    // Reading the flag also clears it, so one told change causes one re-read.
    const bool told = std::exchange(fChangeTold, false);
    for (FileItem* folder : walk) {
        if (told || folder->spec.GetModificationDate() != folder->modificationDate) {
            SetUpDirectory(fFolder);
            // Must leave the loop here, since SetUpDirectory has destroyed the entries that `walk`
            // points to.
            return;
        }
    }
}

// The pointer is good only until the next SetUpDirectory, and is null for an unknown id.
CMBFileBrowserSource::FileItem* CMBFileBrowserSource::List(Int64 id)
{
    for (const std::unique_ptr<FileItem>& list : fLists)
        if (list->id == id)
            return list.get();
    return nullptr;
}

CMBFileBrowserSource::FileItem* CMBFileBrowserSource::Item(Int64 id)
{
    for (const std::unique_ptr<FileItem>& item : fItems)
        if (item->id == id)
            return item.get();
    return nullptr;
}

TCFString CMBFileBrowserSource::DisplayName(FileItem* found)
{
    if (!found)
        return TCFString();
    FileItem& item = *found;
    // Looked up once and kept with the entry until the next rebuild; the computer's entry takes
    // the machine's host name.
    if (!item.displayName) {
        const std::string machine = QSysInfo::machineHostName().toStdString();
        item.displayName =
            item.spec.IsValid() ? item.spec.GetDisplayName() : TCFString(machine, kCFStringEncodingUTF8);
    }
    return *item.displayName;
}

TIconRef CMBFileBrowserSource::Icon(FileItem* found)
{
    if (!found)
        return TIconRef();
    FileItem& item = *found;
    if (!item.icon)
        item.icon = item.spec.IsValid() ? TIconRef(item.spec) : ResourceIcon("MediaBrowserComputer.svg");
    return *item.icon;
}

long CMBFileBrowserSource::GetNumLists(bool)
{
    return long(fLists.size());
}

Int64 CMBFileBrowserSource::GetListID(long index, bool)
{
    // Index 0 is the shown folder and the last index is the computer.
    return index >= 0 && size_t(index) < fLists.size() ? fLists[size_t(index)]->id
                                                       : Int64(kMediaBrowserNoItem);
}

TCFString CMBFileBrowserSource::GetListTitle(Int64 list)
{
    return DisplayName(List(list));
}

TIconRef CMBFileBrowserSource::GetListIcon(Int64 list)
{
    return Icon(List(list));
}

TFSSpec CMBFileBrowserSource::GetListFSSpec(Int64 list)
{
    const FileItem* item = List(list);
    return item ? item->spec : TFSSpec();
}

long CMBFileBrowserSource::GetNumItems(Int64)
{
    // The list asked for makes no difference: the items are those of the shown folder.
    return long(fItems.size());
}

Int64 CMBFileBrowserSource::GetItemID(Int64, STableIndex index)
{
    const int64_t at = int64_t(index);
    return at >= 0 && size_t(at) < fItems.size() ? fItems[size_t(at)]->id : Int64(kMediaBrowserNoItem);
}

TCFString CMBFileBrowserSource::GetItemTitle(Int64 id)
{
    return DisplayName(Item(id));
}

TIconRef CMBFileBrowserSource::GetItemIcon(Int64 id)
{
    return Icon(Item(id));
}

TFSSpec CMBFileBrowserSource::GetItemFSSpec(Int64 id)
{
    const FileItem* item = Item(id);
    return item ? item->spec : TFSSpec();
}

TCFString CMBFileBrowserSource::GetTooltipForItem(Int64 id)
{
    return GetItemTitle(id);
}

int32_t CMBFileBrowserSource::ExportToFile(Int64 id, TFSSpec& file, CMediaBrowserSourceExportProgressClient*)
{
    // Nothing is copied or written; the caller gets the item's own place on disk, and the progress
    // client is not used.
    file = GetItemFSSpec(id);
    return kNoErr;
}

TCFString CMBFileBrowserSource::GetSpotlightParameter()
{
    std::string text = std::string(kSpotlightPrefix) + fFolder.GetPOSIXPath();
    // The limit counts the prefix too, in UTF-8 bytes. A longer text gives an empty string, as a
    // cut path could name another folder.
    if (text.size() > kMostSpotlightBytes)
        return TCFString();
    return TCFString(text, kCFStringEncodingUTF8);
}
