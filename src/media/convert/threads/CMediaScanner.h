#pragma once

#include "core/types/TFSSpec.h"
#include "media/convert/threads/CMediaEncoder.h"

#include <cstdint>
#include <span>

class CMediaMuxerNV_PCKClient;
struct MPEGTool_VideoFrameInfo;

// Finds the I pictures of an MPEG stream kept as 2324-byte sectors, one pack each (a Video CD
// track), and reports each one's sector and running time to its client, one entry per picture.
class CMediaScanner : public CMediaEncoder {
public:
    static constexpr int32_t kSectorSize = 2324;

    explicit CMediaScanner(const TFSSpec& file);
    virtual void SetNV_PCKClient(CMediaMuxerNV_PCKClient* client);
    int32_t EncodeSelf() override;

    // One sector (or the shorter last one) of the stream at `sectorIndex`; `runningTime` is the
    // time before its first picture and grows by each picture's duration.
    static void ScanSector(std::span<const uint8_t> sector, int32_t sectorIndex, MPEGTool_VideoFrameInfo& info,
                           int64_t& runningTime, CMediaMuxerNV_PCKClient* client);

private:
    TFSSpec fFile;
    CMediaMuxerNV_PCKClient* fClient = nullptr;
};
