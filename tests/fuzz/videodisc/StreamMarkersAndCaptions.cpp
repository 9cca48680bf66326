// Marker text inside a stream and caption files beside a movie come from outside: any bytes must give
// scene marks and caption samples that lie in time order and at or after the start, or none.
#include "media/convert/UClosedCaptionFile.h"
#include "support/FuzzRequire.h"
#include "videodisc/VeskoMediaAssetMPEG.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    VeskoMediaAssetMPEG asset;
    asset.ImportSceneChangesFromStreamStart(std::span(data, size));
    asset.ImportSceneChangesFromDVDSPMarkerInfo(text);
    for (int64_t time : asset.GetSceneIndexTimes())
        FuzzRequire(time >= 0);

    std::vector<ClosedCaptionSample> samples;
    const bool parsed = UClosedCaptionFile::Parse(text, samples);
    FuzzRequire(parsed || samples.empty());
    for (size_t i = 0; i < samples.size(); ++i) {
        FuzzRequire(samples[i].time >= 0 && !samples[i].data.empty() && samples[i].data.size() % 2 == 0);
        FuzzRequire(i == 0 || samples[i - 1].time <= samples[i].time);
    }
    return 0;
}
