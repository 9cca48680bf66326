// Reads two linked tracks crossfaded into each other, each through its sound item a CD sector's 588
// frames at a time as the track data does, and writes the frames as CD audio to standard output.
//   mix_bench FIRST SECOND OVERLAP_SECONDS

#include "audio/items/CQTSoundItem.h"
#include "audio/items/CSoundItem.h"
#include "core/LException.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: mix_bench FIRST SECOND OVERLAP_SECONDS\n");
        return 2;
    }
    try {
        const CSoundTraits cd(CSampleType::kSwapped16Bit, 2, 44100);
        TRackPtr<CSoundItem> first(new CSoundItem(
            TRackPtr<CSoundItemSource>(new CQTSoundItem(TFSSpec::FromPOSIXPath(argv[1]))), cd));
        TRackPtr<CSoundItem> second(new CSoundItem(
            TRackPtr<CSoundItemSource>(new CQTSoundItem(TFSSpec::FromPOSIXPath(argv[2]))), cd));
        first->LinkToNextSoundItem(second);
        const KDuration overlap{std::atof(argv[3]) * KDuration::kTicksPerSecond};
        KRVFSavedInfo out;
        out.fadeOutStart = KDuration{-overlap.ticks};
        out.fadeOutEnd = KDuration{0};
        first->SetXfade(out, overlap, KDuration{overlap.ticks / 2});
        KRVFSavedInfo in;
        in.fadeInStart = KDuration{0};
        in.fadeInEnd = overlap;
        second->SetXfade(in, KDuration{0}, KDuration{0});

        constexpr int32_t kSectorFrames = 588;
        std::vector<char> frames(size_t(kSectorFrames) * 4);
        for (CSoundItem* item : {first.Get(), second.Get()}) {
            const int64_t total = cd.Convert(item->ItemDuration());
            for (int64_t at = 0; at < total; at += kSectorFrames) {
                int32_t count = int32_t(std::min<int64_t>(kSectorFrames, total - at));
                item->ReadFrames(frames.data(), &count);
                if (std::fwrite(frames.data(), 4, size_t(count), stdout) != size_t(count))
                    return 1;
            }
        }
        return std::fflush(stdout) == 0 ? 0 : 1;
    } catch (const LException& failure) {
        std::fprintf(stderr, "mix_bench: error %d\n", int(failure.GetErrorCode()));
        return 1;
    }
}
