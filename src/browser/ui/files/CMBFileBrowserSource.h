#pragma once

#include "browser/ui/sources/CMediaBrowserSource.h"
#include "core/types/UTCDateTime.h"
#include "platform/FolderWatch.h"

#include <QObject>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The file system as a media-browser source: the contents of one folder at a time, or at the computer
// level the mounted volumes. Its lists are the shown folder, its parent and so on up to the volume's
// root, and last the computer level; its items are the shown folder's visible contents. It watches
// every list folder and re-reads when one of them changes, and re-reads on every mount and unmount.
class CMBFileBrowserSource : public CMediaBrowserSource {
public:
    static constexpr uint32_t kSourceIconType = platform::FourCharCode("fldr");
    static constexpr char kSpotlightPrefix[] = "path:";
    static constexpr size_t kMostSpotlightBytes = 1024;

    // One folder, file or volume; an invalid spec is the computer level.
    struct FileItem {
        TFSSpec spec;
        std::optional<TCFString> displayName;  // filled on first use
        std::optional<TIconRef> icon;          // filled on first use
        Int64 id = 0;
        UTCDateTime modificationDate;
        std::unique_ptr<platform::FolderWatch> watch;  // while the folder is watched
    };

    // Shows `folder`; an invalid spec shows the computer level.
    explicit CMBFileBrowserSource(const TFSSpec& folder);
    ~CMBFileBrowserSource() override;

    // The volume in the high 32 bits, the item's node id in the low ones; 0 for the computer level.
    static Int64 IDforFSSpec(const TFSSpec& spec);

    EMediaSourceApplication SourceType() const override { return kMediaSourceFileBrowser; }
    TCFString GetSourceName() override;
    TIconRef GetSourceIcon() override;
    static TIconRef GetSourceIconS();
    uint32_t GetThumbnailCreatorKey() override { return kThumbnailKeyFileBrowser; }
    long GetNumLists(bool includeListsOfLists) override;
    Int64 GetListID(long index, bool includeListsOfLists) override;
    TCFString GetListTitle(Int64 list) override;
    TIconRef GetListIcon(Int64 list) override;
    long GetNumItems(Int64 list) override;
    Int64 GetItemID(Int64 list, STableIndex index) override;
    TCFString GetItemTitle(Int64 item) override;
    TIconRef GetItemIcon(Int64 item) override;
    TFSSpec GetItemFSSpec(Int64 item) override;
    TCFString GetTooltipForItem(Int64 item) override;
    bool ItemIsList(Int64) override { return false; }
    // The item's own file; no copy is made.
    int32_t ExportToFile(Int64 item, TFSSpec& file,
                         CMediaBrowserSourceExportProgressClient* progress) override;
    void CheckForUpdate() override { CheckForUpdateInt(false); }

    virtual void SetDirectory(const TFSSpec& folder);
    virtual TFSSpec GetListFSSpec(Int64 list);
    // "path:" and the shown folder's path, for a search over it.
    virtual TCFString GetSpotlightParameter();
    virtual bool IsNetworksFolder() const { return fNetworkFolder; }
    virtual void CheckForUpdateInt(bool force);

    const TFSSpec& ShownFolder() const { return fFolder; }

private:
    void SetUpDirectory(const TFSSpec& folder);
    void ReadItems();
    void WatchLists();
    void ProcessMountUnmountEvent();
    FileItem* List(Int64 id);
    FileItem* Item(Int64 id);
    // Filled on first use; empty for no item.
    static TCFString DisplayName(FileItem* item);
    static TIconRef Icon(FileItem* item);

    // Changes told by the watches are handled from the event loop, and never once the source is gone.
    std::unique_ptr<QObject> fChangeContext;
    // A watch told of a change: a folder's date may not show it (a change within the same tick of the
    // file system's clock), so the next check reads the folder again anyway.
    bool fChangeTold = false;
    TFSSpec fFolder;
    std::vector<std::unique_ptr<FileItem>> fLists;
    std::vector<std::unique_ptr<FileItem>> fItems;
    bool fNetworkFolder = false;
    int32_t fVolumeListener = 0;
};
