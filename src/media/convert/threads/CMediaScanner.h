#pragma once

#include "core/types/TFSSpec.h"
#include "media/convert/threads/CMediaEncoder.h"

#include <array>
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

    // What a scan carries from one sector to the next: the video's last bytes, and a header whose start
    // code ended a sector's video, with the sector its first byte came from.
    struct ScanState {
        uint32_t window = 0xFFFFFFFF;
        std::array<int32_t, 4> sectors{};  // of the window's bytes, oldest first
        uint32_t code = 0;                 // whose fixed header is being gathered, or 0
        int32_t codeSector = 0;
        std::array<uint8_t, 8> header{};
        size_t have = 0;
        size_t need = 0;
        int64_t runningTime = 0;  // before the next picture; grows by each picture's duration
    };
    // One sector (or the shorter last one) of the stream at `sectorIndex`. Only the video packets'
    // payload is read, as one stream across sectors: a start code split by a pack boundary is found.
    static void ScanSector(std::span<const uint8_t> sector, int32_t sectorIndex,
                           MPEGTool_VideoFrameInfo& info, ScanState& state, CMediaMuxerNV_PCKClient* client);

private:
    TFSSpec fFile;
    CMediaMuxerNV_PCKClient* fClient = nullptr;
};
