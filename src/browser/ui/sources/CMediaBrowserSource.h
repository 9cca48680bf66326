#pragma once

#include "core/graphics/TCGImage.h"
#include "core/types/Int64.h"
#include "core/types/TCFString.h"
#include "core/types/TFSSpec.h"
#include "framework/controls/TIconRef.h"
#include "views/images/UMediaBrowserItems.h"
#include "views/tables/STableIndex.h"

#include <cstdint>
#include <vector>

// The kinds of media-browser source; the content-type pop-up and the drop targets use the same numbers.
enum EMediaSourceApplication : int32_t {
    kMediaSourceNone = mediasource::kGeneric,
    kMediaSourceKavri = mediasource::kRecorderArchive,
    kMediaSourceITunes = mediasource::kMusicLibrary,
    kMediaSourceIPhoto = mediasource::kPhotoLibrary,
    kMediaSourceMovieFolders = mediasource::kMovieFolder,
    kMediaSourceDVDVideo = mediasource::kDVDVideo,
    kMediaSourceFileBrowser = mediasource::kFileBrowser,
    kMediaSourceTiVo = mediasource::kRecordingsList,
    kMediaSourceSpotlight = mediasource::kSearch,
};

// Ids that no source uses for a real item or list.
constexpr int64_t kMediaBrowserNoItem = -1;  // as a list handed to a storage: the source's first list
constexpr int64_t kMediaBrowserNoList = -3;

// The thumbnail-creator keys of the kinds; they also name the kinds' split-position preferences.
constexpr uint32_t kThumbnailKeyKavri = uint32_t(platform::FourCharCode("kavr"));
constexpr uint32_t kThumbnailKeyIPhoto = uint32_t(platform::FourCharCode("ipht"));
constexpr uint32_t kThumbnailKeyMovieFolders = uint32_t(platform::FourCharCode("movf"));
constexpr uint32_t kThumbnailKeyDVDVideo = uint32_t(platform::FourCharCode("dvdv"));
constexpr uint32_t kThumbnailKeyFileBrowser = uint32_t(platform::FourCharCode("brws"));
constexpr uint32_t kThumbnailKeySpotlight = uint32_t(platform::FourCharCode("sptl"));

// What `ExportToFile` reports to while it makes the item's file.
class CMediaBrowserSourceExportProgressClient {
public:
    virtual ~CMediaBrowserSourceExportProgressClient() = default;
    // 0 goes on; anything else asks the source to stop the export.
    virtual int32_t MediaBrowserSourceExportProgressChanged(const Int64& done, const Int64& total) = 0;
};

// One library that the media browser shows: lists (playlists, albums, discs, folders) holding items
// (files, titles, recordings), both named by ids that the source chooses. Everything runs on the main
// thread.
class CMediaBrowserSource {
public:
    using Callback = void (*)(Int64 id, void* data);

    // Every source has an id of its own, never used again in this process, by which drags and
    // queued work name it: a source that has gone is simply not found by its id.
    CMediaBrowserSource();
    CMediaBrowserSource(const CMediaBrowserSource&) = delete;
    CMediaBrowserSource& operator=(const CMediaBrowserSource&) = delete;
    // Cancels the pictures still queued for the source.
    virtual ~CMediaBrowserSource();

    uint64_t GetSourceID() const { return fSourceID; }
    // The live source of an id; null for an id that was never issued or whose source has gone.
    static CMediaBrowserSource* FindLiveSource(uint64_t id);

    // The source of a kind that the factory makes (1 to 5), with `fn` registered; null for the others.
    static CMediaBrowserSource* CreateMediaBrowserSource(EMediaSourceApplication kind, Callback fn,
                                                         void* data);
    // The icon of a kind, without making a source.
    static TIconRef GetSourceIcon(EMediaSourceApplication kind);

    virtual Int64 GetExportedFileSize(Int64 item) const;
    // Sets `file` and answers 0, or answers a failure and leaves `file` untouched.
    virtual int32_t ExportToFile(Int64 item, TFSSpec& file,
                                 CMediaBrowserSourceExportProgressClient* progress);
    virtual bool ItemHasAudio(Int64 item);
    virtual bool ItemHasVideo(Int64 item);
    virtual bool ItemHasData(Int64 item);
    virtual EMediaSourceApplication SourceType() const;
    virtual TIconRef GetSourceIcon() = 0;
    virtual TCFString GetSourceName() = 0;
    virtual bool ItemHasThumbnail(Int64 item);
    virtual uint32_t GetThumbnailCreatorKey();
    virtual TCFString GetItemTitle(Int64 item) = 0;
    virtual TCFString GetItemTitle2(Int64 item);
    virtual long GetNumItems(Int64 list) = 0;
    // `index` counts from 0 here.
    virtual Int64 GetItemID(Int64 list, STableIndex index) = 0;
    virtual TIconRef GetItemIcon(Int64 item);
    virtual TCGImage GetItemImage(Int64 item);
    virtual TCFString GetItemArtist(Int64 item);
    virtual TCFString GetItemDuration(Int64 item);
    virtual long GetItemDurationInt(Int64 item);
    virtual TCFString GetItemAlbum(Int64 item);
    virtual long GetTrackNr(Int64 item);
    virtual bool ItemIsList(Int64 item);
    virtual bool ItemCanBeEjected(Int64 item);
    virtual TFSSpec GetItemFSSpec(Int64 item);
    virtual bool ItemHasVIDEO_TS(Int64 item);
    virtual TFSSpec GetVIDEO_TSForItem(Int64 item);
    virtual TCFString GetTooltipForItem(Int64 item);
    virtual long GetNumLists(bool includeListsOfLists) = 0;
    virtual Int64 GetListID(long index, bool includeListsOfLists) = 0;
    virtual TCFString GetListTitle(Int64 list) = 0;
    virtual TCGImage GetListImage(Int64 list);
    virtual TIconRef GetListIcon(Int64 list);
    virtual bool IsListList(Int64 list);
    virtual long GetListIndent(Int64 list, bool includeListsOfLists);
    virtual bool ListCanBeEjected(Int64 list, bool includeListsOfLists);
    virtual void DoEjectList(Int64 list);
    virtual bool ListHasVIDEO_TS(Int64 list);
    virtual TFSSpec GetVIDEO_TSForList(Int64 list);
    // Registered callbacks are called in the order of registration until they are removed.
    virtual void AddCallback(Callback fn, void* data);
    // Re-reads the library when it changed, announcing the change through `CallCallbacks`.
    virtual void CheckForUpdate();
    virtual TCFString GetTooltipForList(Int64 list);
    // The search text, handed over before the storage filters; a source that searches by itself uses it.
    virtual void SetFilter(const TCFString& text);
    // The 0-based index of `item` in `list`, -1 when it is not there.
    virtual long GetIndexForItem(Int64 list, Int64 item);
    virtual void CallCallbacks(Int64 id);

    // Removes every registration made with `data`. Whoever registers removes its callbacks before it goes,
    // so a change announced later never reaches a deleted listener.
    void RemoveCallbacks(void* data);
    size_t CallbackCount() const { return fCallbacks.size(); }

private:
    struct Registration {
        Callback fn = nullptr;
        void* data = nullptr;
    };
    std::vector<Registration> fCallbacks;
    uint64_t fSourceID = 0;
};
