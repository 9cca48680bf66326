#pragma once

#include "browser/ui/sources/CMediaBrowserSource.h"
#include "core/types/UTCDateTime.h"
#include "platform/FolderWatch.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

// A folder tree on disk as a media-browser source: the folder and its subfolders down to a depth are
// lists, the media files and movie projects in them are items, and an item is its own file (nothing
// is copied when it is used). The tree is read again when a folder's modification date changed, which
// is checked when the browser asks and whenever a watched folder tells of a change. Derived sources
// give the kind, name and icon, and may filter folders otherwise.
//
// Ids: a file's or folder's node id in the low 32 bits and its volume number in the high ones; 0 is the
// root folder, -2 the list of all folders.
class CFolderSource : public CMediaBrowserSource {
public:
    static constexpr Int64 kAllFoldersID = -2;
    // Folders watched for changes, the root first; the others are re-read when the browser asks.
    static constexpr size_t kMostWatchedFolders = 16;

    struct FolderItem {
        FolderItem(const TFSSpec& folder, Int64 id, int32_t level, UTCDateTime date)
            : folder(folder), id(id), date(date), level(level)
        {
        }
        TFSSpec folder;
        Int64 id = 0;
        std::vector<Int64> items;  // in folder order
        UTCDateTime date;
        int32_t level = 0;  // 0 for the root
        TIconRef icon;      // made when first asked for
        bool iconMade = false;
    };

    // The first read of the tree happens on a later turn of the main loop, once the source and its
    // subview are set up.
    CFolderSource(const TFSSpec& root, int32_t maximumDepth);
    ~CFolderSource() override;

    long GetNumLists(bool includeListsOfLists) override;
    Int64 GetListID(long index, bool includeListsOfLists) override;
    bool IsListList(Int64 list) override;
    bool ItemIsList(Int64 item) override;
    long GetListIndent(Int64 list, bool includeListsOfLists) override;
    long GetNumItems(Int64 list) override;
    Int64 GetItemID(Int64 list, STableIndex index) override;
    TCFString GetListTitle(Int64 list) override;
    TIconRef GetListIcon(Int64 list) override;
    TCFString GetItemTitle(Int64 item) override;
    TIconRef GetItemIcon(Int64 item) override;
    // The file's preview picture at its preview time (1 s when it names none); throws -49 while another
    // program holds the file for writing.
    TCGImage GetItemImage(Int64 item) override;
    // The item's own location; -1 for the list of all folders, -43 for an id that names nothing here.
    int32_t ExportToFile(Int64 item, TFSSpec& file,
                         CMediaBrowserSourceExportProgressClient* progress) override;
    TFSSpec GetItemFSSpec(Int64 item) override;
    bool ItemHasVIDEO_TS(Int64 item) override;
    TFSSpec GetVIDEO_TSForItem(Int64 item) override;
    TCFString GetTooltipForItem(Int64 item) override;
    TCFString GetTooltipForList(Int64 list) override;
    void CheckForUpdate() override;

    // The entries of one folder that the source lists: folders (when `descend`) and the files and movie
    // projects it takes, aliases resolved.
    virtual void ReadAndFilterFolder(const TFSSpec& folder, bool descend, std::vector<TFSSpec>& out);

    static Int64 CreateItemID(const TFSSpec& item);
    bool FolderHasChanged() const;
    const FolderItem* GetNthFolder(long n) const;
    const FolderItem* GetFolderInfoForID(Int64 id) const;
    TFSSpec GetFSSpecForID(Int64 id) const;
    // Appends the records of the subfolders of `folder` to `list` and answers the ids of its items.
    std::vector<Int64> ReadFolder(uint32_t depth, const TFSSpec& folder, std::vector<FolderItem>& list);

    const TFSSpec& GetRoot() const { return fRoot; }
    int32_t GetMaximumDepth() const { return fMaximumDepth; }
    // The folders watched now, for tests.
    std::vector<std::string> WatchedFolders() const;
    // Whether the deferred first read is still to come.
    bool HasPendingFirstCheck() const { return fLater != nullptr; }

protected:
    void SetRoot(const TFSSpec& root) { fRoot = root; }
    // The visible entries of a folder in name order, aliases replaced by their targets; entries whose
    // name begins with "." and aliases that lead nowhere are left out.
    static std::vector<TFSSpec> ResolvedFolderContents(const TFSSpec& folder);

private:
    class LaterCheckForUpdate;
    friend class LaterCheckForUpdate;

    FolderItem* FindFolder(Int64 id);
    const FolderItem* FindFolder(Int64 id) const;
    void WatchFolders();

    TFSSpec fRoot;
    std::vector<FolderItem> fFolders;
    TIconRef fFolderIcon;
    int32_t fMaximumDepth = 0;
    // Where every listed item and folder is; node ids of files cannot be looked up on this system.
    std::map<int64_t, TFSSpec> fLocations;
    LaterCheckForUpdate* fLater = nullptr;
    std::map<std::string, std::unique_ptr<platform::FolderWatch>> fWatches;
    // A watch told of a change since the last check.
    bool fChangeTold = false;
};
