#pragma once

// The engine's entry object for reading a DVD-Video source: analysis into a caller's `DvdCheckDisc`,
// title lists, stream lists with size estimates and the source's size. It keeps no analysis state:
// every query reads the caller's record.

#include "dvdengine/DVDStorage.h"
#include "dvdengine/reader/DvdCheckRecords.h"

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
    // kDvdTitleSetsDoNotAnalyse.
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

    HRESULT InitFileServer();

private:
    // The storage of the DVD structure at the path, its VIDEO_TS sub-folder when that holds the IFO
    // files; S_FALSE (or the server's or the storage's own code) without one.
    HRESULT OpenSource(const wchar_t* path, TComPtr<IStorage>& storage, HRESULT& serverAnswer);

    std::unique_ptr<CFileServer> fFileServer;
};

// Size estimates in kilobytes.
int32_t AudioSizeKB(const DvdCheckStream& stream, double playSeconds);
int32_t SubpictureSizeKB(double playSeconds);

}  // namespace dvdengine
