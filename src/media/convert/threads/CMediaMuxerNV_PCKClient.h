#pragma once

struct MediaInformationEntry;
class CMediaInformation;

// The receiver of a muxer's or scanner's navigation information: one record per video object unit,
// and the navigation packs the muxer leaves room for. The conversion job implements it. The calls
// come from the muxer's worker thread.
class CMediaMuxerNV_PCKClient {
public:
    virtual ~CMediaMuxerNV_PCKClient() = default;
    virtual void PutNV_PCK_Info(MediaInformationEntry* entry) = 0;
    // Fills a 2048-byte navigation pack; false when there is none to give.
    virtual bool GetNV_PCK_Data(unsigned char* sector) = 0;
    virtual CMediaInformation* GetMediaInformation() = 0;
};
