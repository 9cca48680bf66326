#pragma once
// The DVD-Video compiler, driven through plain functions over opaque handles: open sources, choose and
// cache titles, collect them in a compilation, and produce title set by title set the VOB streams and
// information files of a new VIDEO_TS set that fits a target size. Results are engine result codes;
// sizes and sectors are 2,048-byte sectors; titles and title sets count from 1.
//
// One job: OpenDVD per source, GetMainTitles, CacheTitle per chosen title; BeginCompilation,
// AddTitleToCompilation per title; CompPrepareCompilation (stop on failure), CompSetNavigation; for each
// title set n: CompGetVTSStream, copy it to the title VOBs, CompSetNewVTSSize, CompFinishVTS,
// CompAdjustCompRate, CompGetIFO twice (size, then bytes) for the IFO and its backup; then
// CompPrepareVideoTS, CompWriteVIDEO_TS_VOB, CompCreateVideoTS twice; last CancelCompilation,
// DeleteCachedTitle per cached title and CloseDVD per source. A caller that lays the disc out tightly
// places each title set with CompPlaceVTS once it is finished, from sector 0 on, and moves them all
// behind the video manager with CompPlaceTitleSetsFrom between the two calls of CompCreateVideoTS.

#include "dvdengine/compiler/CompilerRecords.h"

namespace dvdengine {

class CVobbler;

HRESULT OpenDVD(IStorage* volume, void** dvd);
HRESULT CloseDVD(void* dvd);
// The main feature titles of the volume, longest scoring first; `titles` (or null) gets `*count` numbers.
HRESULT GetMainTitles(void* dvd, uint32_t* titles, uint32_t* count);
HRESULT CacheTitle(void* dvd, uint32_t title, const wchar_t* folder, uint8_t titleSetInNames, bool scan,
                   void** cached, IDVDBuild_Progress* progress);
HRESULT CacheVideo(int32_t kind, const wchar_t* path, bool deleteWithTitle, void** cached);
HRESULT CacheGetType(void* cached, int32_t* kind);
HRESULT GetOriginalValues(void* cached, uint32_t* titleSet, uint32_t* title);
HRESULT DeleteCachedTitle(void* cached);
// The title's VOBUs as a stream, and (when `table` is not null) a table made with `new uint32_t[]`:
// a count, then per cell entry (angles << 24 | VOB id << 8 | cell id, time, first sector, end sector).
HRESULT GetGraphItems(void* cached, IStream** stream, uint32_t** table);

HRESULT BeginCompilation(void** compilation);
HRESULT AddTitleToCompilation(void* compilation, void* cached, uint16_t angleMask, uint8_t audioMask,
                              uint32_t subpictureMask, uint32_t start, uint32_t end);
HRESULT SetCompilationMenuBitmap(void* compilation, _fakeinfoheader* picture1, _fakeinfoheader* picture2,
                                 const uint32_t* palette16, int32_t standard);
HRESULT SetCompilationMenuButton(void* compilation, int32_t x, int32_t y, int32_t width, int32_t height,
                                 uint32_t colour1, uint32_t colour2, uint8_t value);
HRESULT CompPrepareCompilation(void* compilation, uint32_t target, uint32_t* titleCount, uint32_t flags,
                               uint32_t* needed, IDVDBuild_Progress* progress);
HRESULT CompSetNavigation(void* compilation, uint32_t flag1, uint32_t flag2, uint32_t stillSeconds);
IStream* CompGetVTSStream(void* compilation, IDVDBuild_Progress* progress, uint32_t titleSet);
CVobbler* CompGetVobblerStream(void* compilation);
// A list made with `new uint32_t[]`: a count, the cell start offsets, a terminating 0.
HRESULT CompDLGetCellList(void* compilation, uint32_t titleSet, uint32_t** list);
HRESULT CompSetNewVTSSize(void* compilation, uint32_t titleSet, uint32_t sectors);
HRESULT CompFinishVTS(void* compilation, uint32_t titleSet, uint32_t ifoStart, uint32_t menuStart,
                      uint32_t titleStart, uint32_t backupStart, HRESULT writeResult);
// Places finished title set `titleSet` at `ifoStart` with nothing between its files: its IFO, its
// `titleSectors` of title VOBs, its backup. `*ifoSectors` gets the IFO's size, the same for the backup.
HRESULT CompPlaceVTS(void* compilation, uint32_t titleSet, uint32_t ifoStart, uint32_t titleSectors,
                     uint32_t* ifoSectors);
// Moves every title set by one distance, so that the first begins at `sector` and each keeps its place
// behind the one before it. The title sets' own IFOs count from their own start and do not change.
HRESULT CompPlaceTitleSetsFrom(void* compilation, uint32_t sector);
HRESULT CompAdjustCompRate(void* compilation, uint32_t target);
HRESULT CompGetIFO(void* compilation, uint32_t titleSet, uint8_t* buffer, uint32_t* sectors);
HRESULT CompPrepareVideoTS(void* compilation, uint32_t startSector);
HRESULT CompWriteVIDEO_TS_VOB(void* compilation, const wchar_t* path, uint32_t* sectors);
HRESULT CompCreateVideoTS(void* compilation, uint8_t* buffer, uint32_t* sectors, uint32_t menuVobSectors,
                          uint32_t* backupStart);
HRESULT CancelCompilation(void* compilation);

// Measures a DVD title from its chains, cells and VOBUs: size in sectors, play time in ticks, rate in
// bits per second, and whether it plays straight through (no random order, no still).
void GetTitleInfo(CPGCI_LU& pgcs, uint32_t& size, uint32_t& playTime, uint32_t& rate, bool& sequential);

// Learns from one 2,048-byte pack of a menu VOB: a navigation pack appends a VOBU record (from
// `nodes`), the first video sequence header and the audio and sub-picture packs fill the attributes.
void AddMPEGPacket(const uint8_t* pack, BulkAlloc& nodes, CVOBUExt*& head, CVOBUExt*& tail,
                   CDVDATR& attributes, bool& videoLearned);

// The title VOBs of a cached DVD title: in its source storage, or the files it was copied into.
IStream* PrepareDVDStream(const CCachedTitle& title);

}  // namespace dvdengine
