#pragma once

// The engine's entry object for reading a DVD-Video source: analysis into a caller's `DvdCheckDisc`,
// title lists, stream lists with size estimates and the source's size. It keeps no analysis state:
// every query reads the caller's record.

#include "dvdengine/DVDStorage.h"
#include "dvdengine/reader/DvdCheckRecords.h"
#include "dvdengine/reader/DvdCopy.h"

#include <memory>

namespace dvdengine {

// Bits of `GetTitleAudioInfo`'s flags.
constexpr int32_t kTitleIsReal = 0x01;
constexpr int32_t kTitleIsWide = 0x02;
constexpr int32_t kTitleIsNotNtsc = 0x04;
constexpr int32_t kTitleIsMain = 0x08;
constexpr int32_t kTitleIsOwnRange = 0x10;

class IDvdCheck {
public:
    // 0 analysed; S_FALSE no DVD structure (or a disc image, which no server here opens); E_FAIL;
    // kDvdTitleSetsDoNotAnalyse; kDvdInformationFileDamaged. An information file that fails its checks
    // is read from its backup.
    virtual HRESULT ReadDvdDisc(DvdCheckDisc* disc, const wchar_t* path) = 0;
    virtual HRESULT RemoveStruct(DvdCheckDisc* disc) = 0;
    virtual HRESULT ReadDvdDisc2(DvdCheckDisc* disc, IStorage* storage) = 0;
    virtual HRESULT GetTotalSize(DvdCheckDisc* disc, uint32_t* sectors, int32_t* manyAudioLarge) = 0;
    // Title n ≥ 1: flags and per-stream size estimates in kilobytes; title 0: the audio languages of
    // the main titles into `sizes`, `count` in: its capacity, out: the codes stored.
    virtual HRESULT GetTitleAudioInfo(DvdCheckDisc* disc, int32_t title, int32_t* flags, int32_t* sizes,
                                      int32_t* count) = 0;
    virtual HRESULT LooksLikeDVD(const wchar_t* path) = 0;
    // Title 0 or -1: the whole disc's streams, equal ones merged. Without `streams`, only the count.
    virtual HRESULT GetTitleAudioInfo2(DvdCheckDisc* disc, int32_t title, DvdCheckStream* streams,
                                       int32_t* count) = 0;
    virtual HRESULT GetTitleSubPicInfo2(DvdCheckDisc* disc, int32_t title, DvdCheckStream* streams,
                                        int32_t* count) = 0;
    // A stream of the title (TitleStream), or for title 0 of a menu (MenuStream): 0, or S_FALSE.
    virtual HRESULT GetTitleStream(DvdCheckDisc* disc, int32_t title, int32_t angle, int32_t reserved1,
                                   int32_t reserved2, IStream** stream) = 0;
    // The VOB file where the title starts (a new string the caller frees with `SysFreeString`) and the
    // byte offset in it; E_FAIL when no VOB of the title set holds the start.
    virtual HRESULT GetTitleFile(DvdCheckDisc* disc, int32_t title, BSTR* name, int32_t* offset) = 0;
    // The title's program maps, cells and stream tables from its title set's information file, in a
    // buffer from `CoTaskMemAlloc` the caller frees. 0, or kDvdIfoUnreadable.
    virtual HRESULT GetTitleExtraInfo(DvdCheckDisc* disc, int32_t title, uint8_t** buffer, int32_t* size) = 0;
    // The whole-disc copy. The handle is returned whatever the result and closed with `DvdCopyClose`.
    // S_OK, kDvdIfoUnreadable (VIDEO_TS.IFO) or kDvdTitleSetIfoUnreadable.
    virtual HRESULT DvdCopyOpen(DvdCheckDisc* disc, IStorage* storage, CDvdIfo** handle) = 0;
    virtual HRESULT DvdCopyGetVtsN(CDvdIfo* handle, int32_t* count) = 0;
    // The information file in memory: VIDEO_TS.IFO for 0, title set k's for k ≥ 1.
    virtual HRESULT DvdCopyGetVTS(CDvdIfo* handle, int32_t k, uint8_t** bytes, int32_t* length) = 0;
    // k = 0 keeps the table of title-set lengths; k ≥ 1 sets the title set's IFO length in sectors.
    virtual HRESULT DvdCopySetGAP(CDvdIfo* handle, int32_t k, int32_t sectors, const int32_t* table) = 0;
    virtual HRESULT DvdCopyChangeVtsM(CDvdIfo* handle, int32_t k, _TAG_VOBULIST* menuList) = 0;
    virtual HRESULT DvdCopyChangeVts(CDvdIfo* handle, int32_t k, _TAG_VOBULIST* titleList, int32_t flag) = 0;
    // The streams the copy of title set k keeps (bit n: stream n); the others are no longer offered.
    virtual HRESULT DvdCopySetStreams(CDvdIfo* handle, int32_t k, uint32_t audioMask,
                                      uint32_t subpictureMask) = 0;
    // `folder` ends with a separator. E_FAIL as soon as a file cannot be written whole.
    virtual HRESULT DvdCopyWrite(CDvdIfo* handle, const wchar_t* folder) = 0;
    virtual HRESULT DvdCopyClose(CDvdIfo** handle) = 0;
    // Not offered: E_FAIL.
    virtual HRESULT GetTitleStream2() = 0;
    virtual HRESULT DVDCheckTypeUse(int32_t title) = 0;
    virtual ~IDvdCheck() = default;
};

class CDvdCheck : public IDvdCheck {
public:
    HRESULT ReadDvdDisc(DvdCheckDisc* disc, const wchar_t* path) override;
    HRESULT RemoveStruct(DvdCheckDisc* disc) override;
    HRESULT ReadDvdDisc2(DvdCheckDisc* disc, IStorage* storage) override;
    HRESULT GetTotalSize(DvdCheckDisc* disc, uint32_t* sectors, int32_t* manyAudioLarge) override;
    HRESULT GetTitleAudioInfo(DvdCheckDisc* disc, int32_t title, int32_t* flags, int32_t* sizes,
                              int32_t* count) override;
    HRESULT LooksLikeDVD(const wchar_t* path) override;
    HRESULT GetTitleAudioInfo2(DvdCheckDisc* disc, int32_t title, DvdCheckStream* streams,
                               int32_t* count) override;
    HRESULT GetTitleSubPicInfo2(DvdCheckDisc* disc, int32_t title, DvdCheckStream* streams,
                                int32_t* count) override;

    HRESULT GetTitleStream(DvdCheckDisc* disc, int32_t title, int32_t angle, int32_t reserved1,
                           int32_t reserved2, IStream** stream) override;
    HRESULT GetTitleFile(DvdCheckDisc* disc, int32_t title, BSTR* name, int32_t* offset) override;
    HRESULT GetTitleExtraInfo(DvdCheckDisc* disc, int32_t title, uint8_t** buffer, int32_t* size) override;
    HRESULT DvdCopyOpen(DvdCheckDisc* disc, IStorage* storage, CDvdIfo** handle) override;
    HRESULT DvdCopyGetVtsN(CDvdIfo* handle, int32_t* count) override;
    HRESULT DvdCopyGetVTS(CDvdIfo* handle, int32_t k, uint8_t** bytes, int32_t* length) override;
    HRESULT DvdCopySetGAP(CDvdIfo* handle, int32_t k, int32_t sectors, const int32_t* table) override;
    HRESULT DvdCopyChangeVtsM(CDvdIfo* handle, int32_t k, _TAG_VOBULIST* menuList) override;
    HRESULT DvdCopyChangeVts(CDvdIfo* handle, int32_t k, _TAG_VOBULIST* titleList, int32_t flag) override;
    HRESULT DvdCopySetStreams(CDvdIfo* handle, int32_t k, uint32_t audioMask,
                              uint32_t subpictureMask) override;
    HRESULT DvdCopyWrite(CDvdIfo* handle, const wchar_t* folder) override;
    HRESULT DvdCopyClose(CDvdIfo** handle) override;
    HRESULT GetTitleStream2() override { return E_FAIL; }
    HRESULT DVDCheckTypeUse(int32_t) override { return E_FAIL; }

    HRESULT InitFileServer();

private:
    // The storage of the DVD structure at the path, its VIDEO_TS sub-folder when that holds the IFO
    // files; S_FALSE (or the server's or the storage's own code) without one.
    HRESULT OpenSource(const wchar_t* path, TComPtr<IStorage>& storage, HRESULT& serverAnswer);

    std::unique_ptr<CFileServer> fFileServer;
};

// The named element of the record's storage when it holds more than 99,999 bytes; null otherwise.
IStream* GetThumbnailStream(DvdCheckDisc* disc, const wchar_t* name);

// Size estimates in kilobytes.
int32_t AudioSizeKB(const DvdCheckStream& stream, double playSeconds);
int32_t SubpictureSizeKB(double playSeconds);

}  // namespace dvdengine
