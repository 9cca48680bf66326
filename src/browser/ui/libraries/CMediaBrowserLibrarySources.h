#pragma once

#include "browser/libraries/CIPhotoLibrary.h"
#include "browser/libraries/CITunesLibrary.h"
#include "browser/ui/sources/CMediaBrowserSource.h"

#include <cstdint>
#include <memory>

// The music and photo libraries as media-browser sources. Lists and items are the readers' 32-bit ids;
// both add the list of lists (-2), whose members are all playlists or albums. The window offers neither
// for now; the factory makes them.
constexpr int64_t kMediaBrowserListOfLists = -2;

// Texts of the two sources: list 8134 names the lists of lists, list 8141 labels the tool tips.
constexpr int16_t kLibraryNamesList = 8134;
constexpr int16_t kLibraryTipLabelsList = 8141;

// What both libraries share: their lists with the list of lists second, indented by nesting, and items
// that are their own files.
class CMediaBrowserLibrarySource : public CMediaBrowserSource {
public:
    long GetNumLists(bool includeListsOfLists) override;
    Int64 GetListID(long index, bool includeListsOfLists) override;
    bool IsListList(Int64 list) override { return list == kMediaBrowserListOfLists; }
    long GetListIndent(Int64 list, bool includeListsOfLists) override;
    TCFString GetTooltipForList(Int64 list) override { return GetTooltipForItem(list); }
    TFSSpec GetItemFSSpec(Int64 item) override;

protected:
    virtual int32_t CountLists() = 0;
    // 0 outside the lists.
    virtual int32_t NthList(int32_t n) = 0;
    virtual int32_t LevelOf(int32_t list) = 0;
};

class CMediaBrowseriTunesSource : public CMediaBrowserLibrarySource {
public:
    CMediaBrowseriTunesSource();
    // Over a reader that the caller keeps; it must outlive the source.
    explicit CMediaBrowseriTunesSource(CITunesLibrary& library);
    ~CMediaBrowseriTunesSource() override;

    static TIconRef GetSourceIconS();
    EMediaSourceApplication SourceType() const override { return kMediaSourceITunes; }
    TCFString GetSourceName() override;
    TIconRef GetSourceIcon() override { return GetSourceIconS(); }
    TCFString GetListTitle(Int64 list) override;
    TIconRef GetListIcon(Int64 list) override;
    long GetNumItems(Int64 list) override;
    Int64 GetItemID(Int64 list, STableIndex index) override;
    bool ItemIsList(Int64 item) override;
    TCFString GetItemTitle(Int64 item) override;
    TCFString GetItemArtist(Int64 item) override;
    TCFString GetItemAlbum(Int64 item) override;
    TCFString GetItemDuration(Int64 item) override;
    long GetItemDurationInt(Int64 item) override;
    long GetTrackNr(Int64 item) override;
    TIconRef GetItemIcon(Int64 item) override;
    bool ItemHasData(Int64 item) override;
    bool ItemHasAudio(Int64 item) override;
    // The track's own file; no copy is made. kErrFileNotFound for a track that is no file.
    int32_t ExportToFile(Int64 item, TFSSpec& file,
                         CMediaBrowserSourceExportProgressClient* progress) override;
    void CheckForUpdate() override { fLibrary.CheckUpdate(); }
    TCFString GetTooltipForItem(Int64 item) override;

private:
    int32_t CountLists() override { return fLibrary.GetNumPlaylists(); }
    int32_t NthList(int32_t n) override { return fLibrary.GetNthPlaylistID(n); }
    int32_t LevelOf(int32_t list) override { return fLibrary.GetLevelOfPlaylist(list); }
    bool IsFileTrack(Int64 item);
    CITunesLibrary& fLibrary;
};

class CMediaBrowseriPhotoSource : public CMediaBrowserLibrarySource {
public:
    CMediaBrowseriPhotoSource();
    // Over an album index's dictionary, read once.
    explicit CMediaBrowseriPhotoSource(const platform::PlistValue& dictionary);
    ~CMediaBrowseriPhotoSource() override;

    static TIconRef GetSourceIconS();
    EMediaSourceApplication SourceType() const override { return kMediaSourceIPhoto; }
    TCFString GetSourceName() override;
    TIconRef GetSourceIcon() override { return GetSourceIconS(); }
    uint32_t GetThumbnailCreatorKey() override { return kThumbnailKeyIPhoto; }
    TCFString GetListTitle(Int64 list) override;
    TIconRef GetListIcon(Int64 list) override;
    long GetNumItems(Int64 list) override;
    Int64 GetItemID(Int64 list, STableIndex index) override;
    bool ItemIsList(Int64 item) override;
    TCFString GetItemTitle(Int64 item) override;
    TIconRef GetItemIcon(Int64 item) override;
    bool ItemHasThumbnail(Int64 item) override { return !ItemIsList(item); }
    TCGImage GetItemImage(Int64 item) override;
    // The picture's (a movie's) own file; no copy is made.
    int32_t ExportToFile(Int64 item, TFSSpec& file,
                         CMediaBrowserSourceExportProgressClient* progress) override;
    void CheckForUpdate() override { fLibrary->CheckUpdate(); }
    TCFString GetTooltipForItem(Int64 item) override;

private:
    int32_t CountLists() override { return fLibrary->GetNumAlbums(); }
    int32_t NthList(int32_t n) override { return fLibrary->GetNthAlbumID(n); }
    int32_t LevelOf(int32_t list) override { return fLibrary->GetLevelOfAlbum(list); }
    std::unique_ptr<CIPhotoLibrary> fLibrary;
};
