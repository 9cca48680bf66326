// Reads the whole sound of a file through a sound item's source, in order, a CD sector's 588 frames at a
// time as the track data does, and writes the frames to standard output.
//   item_bench mp3|ac3|mp2|movie|reader|aiff|wave|split FILE   (split: either file of a pair of AIFF files)

#include "audio/items/CAC3Item.h"
#include "audio/items/CAiffFile.h"
#include "audio/items/CMP2Item.h"
#include "audio/items/CMP3Item.h"
#include "audio/items/CQTSoundItem.h"
#include "audio/items/CSoundFileItem.h"
#include "audio/items/CSplitSoundItem.h"
#include "audio/items/CWaveFile.h"
#include "core/LException.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

TRackPtr<CSoundItemSource> MakeSource(const char* kind, const TFSSpec& file)
{
    if (std::strcmp(kind, "mp3") == 0)
        return TRackPtr<CSoundItemSource>(new CMP3Item(file));
    if (std::strcmp(kind, "ac3") == 0)
        return TRackPtr<CSoundItemSource>(new CAC3Item(file, 2, false));
    if (std::strcmp(kind, "mp2") == 0)
        return TRackPtr<CSoundItemSource>(new CMP2Item(file));
    if (std::strcmp(kind, "movie") == 0)
        return TRackPtr<CSoundItemSource>(new CQTSoundItem(file));
    if (std::strcmp(kind, "aiff") == 0)
        return TRackPtr<CSoundItemSource>(new CAiffFile(file));
    if (std::strcmp(kind, "wave") == 0)
        return TRackPtr<CSoundItemSource>(new CWaveFile(file));
    if (std::strcmp(kind, "split") == 0)
        return TRackPtr<CSoundItemSource>(new CAiffSplitFile(file));
    return TRackPtr<CSoundItemSource>(new CSoundFileItem(kFlacItemType, file));
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: item_bench mp3|ac3|mp2|movie|reader|aiff|wave|split FILE\n");
        return 2;
    }
    try {
        const TRackPtr<CSoundItemSource> source = MakeSource(argv[1], TFSSpec::FromPOSIXPath(argv[2]));
        constexpr int32_t kSectorFrames = 588;
        std::vector<char> frames(size_t(kSectorFrames) * size_t(source->GetFrameSize()));
        for (int64_t at = 0; at < source->GetFrameCount(); at += kSectorFrames) {
            source->Read(frames.data(), kSectorFrames, at == 0 ? 0 : CDataSocket::kCurrentPosition);
            if (std::fwrite(frames.data(), 1, frames.size(), stdout) != frames.size())
                return 1;
        }
        return std::fflush(stdout) == 0 ? 0 : 1;
    } catch (const LException& failure) {
        std::fprintf(stderr, "item_bench: error %d\n", int(failure.GetErrorCode()));
        return 1;
    }
}
