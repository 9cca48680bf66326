// The sectors of a Video CD track, whatever they hold: each sector is scanned within its own bytes (a
// header split by a sector's end waits for the next one), every entry names a sector already read, and
// the running time only grows.
#include "media/convert/threads/CMediaScanner.h"
#include "media/convert/mpeg/CMPEGTool.h"
#include "media/convert/settings/CMediaInformation.h"
#include "media/convert/threads/CMediaMuxerNV_PCKClient.h"

#include <algorithm>
#include <cstdlib>
#include <span>

namespace {

class Entries : public CMediaMuxerNV_PCKClient {
public:
    void PutNV_PCK_Info(MediaInformationEntry* entry) override
    {
        if (entry->mFirstSector < 0 || entry->mFirstSector > fLastSector || entry->mSectorCount != 1 ||
            entry->mVideoStart < fLastTime || entry->mAudioStart != entry->mVideoStart)
            std::abort();
        fLastTime = entry->mVideoStart;
    }
    bool GetNV_PCK_Data(unsigned char*) override { return false; }
    CMediaInformation* GetMediaInformation() override { return nullptr; }

    int32_t fLastSector = 0;
    int64_t fLastTime = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::span<const uint8_t> input(data, size);
    Entries entries;
    MPEGTool_VideoFrameInfo info;
    CMediaScanner::ScanState state;
    int32_t index = 0;
    for (size_t at = 0; at < input.size(); at += CMediaScanner::kSectorSize, ++index) {
        const size_t length = std::min<size_t>(CMediaScanner::kSectorSize, input.size() - at);
        entries.fLastSector = index;
        const int64_t before = state.runningTime;
        CMediaScanner::ScanSector(input.subspan(at, length), index, info, state, &entries);
        if (state.runningTime < before && info.frameDuration >= 0)
            std::abort();
    }
    return 0;
}
