#pragma once

// The media browser's DVD-Video source: every disc the DVD-Video server knows, as a tree of lists (the
// discs, each disc's titles) whose items are titles and chapters. It keeps no copy of the discs: every
// query walks the server's drives.

#include "browser/dvd/CDVDVideoFlattener.h"
#include "browser/dvd/CDVDVideoServer.h"
#include "browser/ui/sources/CMediaBrowserSource.h"
#include "core/threads/LPeriodical.h"
#include "media/convert/probe/CMediaBrowserFileInfo.h"

#include <cstdint>

constexpr int16_t kDVDVideoNamesList = 8134;
constexpr int16_t kDVDVideoTooltipsList = 8141;

class CMediaBrowserDVDVideoSource : public CMediaBrowserSource,
                                    public CDVDVideoFlattenerClient,
                                    public LPeriodical {
public:
    // The root list, which holds the discs.
    static constexpr int64_t kRootListID = CDVDVideoLib::kListBit;

    CMediaBrowserDVDVideoSource();
    ~CMediaBrowserDVDVideoSource() override = default;

    Int64 GetExportedFileSize(Int64 item) const override;
    int32_t ExportToFile(Int64 item, TFSSpec& file,
                         CMediaBrowserSourceExportProgressClient* progress) override;
    EMediaSourceApplication SourceType() const override { return kMediaSourceDVDVideo; }
    TIconRef GetSourceIcon() override;
    TCFString GetSourceName() override;
    bool ItemHasThumbnail(Int64 item) override { return !ItemIsList(item); }
    uint32_t GetThumbnailCreatorKey() override { return kThumbnailKeyDVDVideo; }
    TCFString GetItemTitle(Int64 item) override;
    TCFString GetItemTitle2(Int64 item) override { return GetItemDuration(item); }
    long GetNumItems(Int64 list) override;
    Int64 GetItemID(Int64 list, STableIndex index) override;
    TIconRef GetItemIcon(Int64 item) override;
    TCGImage GetItemImage(Int64 item) override;
    TCFString GetItemDuration(Int64 item) override;
    long GetItemDurationInt(Int64 item) override;
    bool ItemIsList(Int64 item) override { return (int64_t(item) & CDVDVideoLib::kListBit) != 0; }
    bool ItemCanBeEjected(Int64 item) override { return ListCanBeEjected(item, true); }
    bool ItemHasVIDEO_TS(Int64 item) override;
    TFSSpec GetVIDEO_TSForItem(Int64 item) override;
    TCFString GetTooltipForItem(Int64 item) override;
    long GetNumLists(bool includeListsOfLists) override;
    Int64 GetListID(long index, bool includeListsOfLists) override;
    TCFString GetListTitle(Int64 list) override;
    TIconRef GetListIcon(Int64 list) override;
    bool IsListList(Int64 list) override { return RealID(list) == 0; }
    long GetListIndent(Int64 list, bool includeListsOfLists) override;
    bool ListCanBeEjected(Int64 list, bool includeListsOfLists) override;
    void DoEjectList(Int64 list) override;
    TCFString GetTooltipForList(Int64 list) override { return GetTooltipForItem(list); }

    // What an id names; every output may be null. False when nothing has that id now.
    virtual bool GetObjectsFromItemID(Int64 id, CSimpleFileSystemDVDServer** fs, CDVDVideoDisc** disc,
                                      const CDVDVideoTitle** title, const CDVDVideoClip** clip,
                                      TCFString* name) const;
    // Announces a change of the server's drives to the callbacks, once a second at most.
    void SpendTime(const EventRecord& event) override;
    // The side-car description of a title or chapter; `size` above 0 replaces the item's, and `file`, when
    // given, is an exported file whose audio streams are read. An unknown id gives the cleared record.
    virtual CMediaBrowserFileInfo GetMediaBrowserFileInfoFromItem(Int64 id, Int64 size,
                                                                  const TFSSpec* file) const;

    int32_t ReadDVDVideoData(void* buffer, int32_t& length, void* data) override;
    int32_t WriteDVDVideoData(void* buffer, int32_t length, void* data) override;

    // The time of a title's or chapter's representative picture, in 90 kHz ticks.
    static Int64 CalculateThumbnailTime(const CDVDVideoTitle* title, const CDVDVideoClip* clip);
    // The exported file's name in the converted-items folder.
    static TCFString ExportedFileName(Int64 item);

private:
    static int64_t RealID(Int64 id) { return int64_t(id) & ~CDVDVideoLib::kListBit; }
    static Int64 ListID(Int64 real) { return int64_t(real) | CDVDVideoLib::kListBit; }
    static CDVDVideoServer& Server() { return *CDVDVideoServer::GetDVDServer(); }
    static TCFString DiscName(const CDVDVideoDisc& disc, const TCFString& prefix);
    static TCFString TitleName(const CDVDVideoTitle& title);
    static TCFString ChapterName(const CDVDVideoTitle& title, const CDVDVideoClip& clip);
    // Writes the item's file to `target` through a file beside it, renamed only once it is whole.
    static void WriteExport(const CDVDVideoTitle& title, const CDVDVideoClip* clip,
                            CSimpleFileSystemDVDServer& fs, const TFSSpec& target,
                            CMediaBrowserSourceExportProgressClient* progress);

    // The flattener's reads and writes, which touch nothing of the source: an export whose progress runs
    // the event loop may outlive it.
    static int32_t ReadFlattenerData(void* buffer, int32_t& length, void* data);
    static int32_t WriteFlattenerData(void* buffer, int32_t length, void* data);

    int32_t fLastSeed = 0;
};

// What the export hands to the flattener.
struct DVDVideoFlattenerData {
    platform::File* file = nullptr;
    const CDVDVideoTitle* title = nullptr;
    const CDVDVideoClip* clip = nullptr;
    CSimpleFileSystemDVDServer* fileSystem = nullptr;
    int64_t totalSize = 0;
    int64_t position = 0;
    int64_t written = 0;
    CMediaBrowserSourceExportProgressClient* progress = nullptr;
};
