#pragma once

#include "browser/kavri/KavriLibrary.h"
#include "browser/ui/sources/CMediaBrowserSource.h"

// The TV recorder's archive in the media browser: its playlists are the lists, with the list of all
// playlists (-2) after the first when there are several, and its recordings the items. A recording goes
// into a project as its own MPEG file; nothing is copied.
//
// The archive numbers its playlists and its recordings each from its own counter, so the same number
// may name both; a playlist's list id is its number with bit 62 flipped, which keeps the two apart.
class CMediaBrowserKavriSource : public KavriLibrary, public CMediaBrowserSource {
public:
    static constexpr Int64 kAllPlaylistsID = -2;
    static constexpr int64_t kPlaylistBit = int64_t(1) << 62;

    static Int64 ListIDOfPlaylist(Int64 playlist) { return playlist ^ kPlaylistBit; }
    static Int64 PlaylistOfListID(Int64 list) { return list ^ kPlaylistBit; }

    CMediaBrowserKavriSource();
    ~CMediaBrowserKavriSource() override;

    static TIconRef GetSourceIconS();

    Int64 GetExportedFileSize(Int64) const override { return 0; }
    // The recording's MPEG file; -43, with `file` untouched, when the recording has none.
    int32_t ExportToFile(Int64 item, TFSSpec& file,
                         CMediaBrowserSourceExportProgressClient* progress) override;
    EMediaSourceApplication SourceType() const override { return kMediaSourceKavri; }
    TIconRef GetSourceIcon() override { return GetSourceIconS(); }
    TCFString GetSourceName() override { return TCFString("Kavri"); }
    bool ItemHasThumbnail(Int64) override { return true; }
    uint32_t GetThumbnailCreatorKey() override { return kThumbnailKeyKavri; }
    TCFString GetItemTitle(Int64 item) override;
    TCFString GetItemTitle2(Int64 item) override;
    long GetNumItems(Int64 list) override;
    Int64 GetItemID(Int64 list, STableIndex index) override;
    TIconRef GetItemIcon(Int64 item) override;
    TCGImage GetItemImage(Int64 item) override;
    bool ItemIsList(Int64 item) override;
    TFSSpec GetItemFSSpec(Int64 item) override;
    TCFString GetTooltipForItem(Int64 item) override;
    long GetNumLists(bool includeListsOfLists) override;
    Int64 GetListID(long index, bool includeListsOfLists) override;
    TCFString GetListTitle(Int64 list) override;
    TIconRef GetListIcon(Int64 list) override;
    bool IsListList(Int64 list) override { return list == kAllPlaylistsID; }
    // The id names a playlist, or the list of all playlists.
    bool IsList(Int64 id) const;
    long GetListIndent(Int64 list, bool includeListsOfLists) override;
    TCFString GetTooltipForList(Int64 list) override { return GetTooltipForItem(list); }

protected:
    TCGImage PlaceholderImage(bool radio) const override;

private:
    static void LibraryChanged(Int64 id, void* source);
    // The list id of the n-th playlist; -1 past the end.
    Int64 NthList(long n) const;

    TIconRef fFolderIcon;
    TIconRef fMoviesIcon;
};
