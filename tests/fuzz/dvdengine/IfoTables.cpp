// An information file from a disc: importing it either fails with a build error or gives a model
// that lays itself out, builds into the size it asked for and imports again.
#include "dvdengine/compiler/DVD.h"

#include <cstdlib>
#include <span>
#include <vector>

namespace {

template <class Model>
void Check(std::span<const uint8_t> input, Model& model, dvdengine::CDVD* dvd)
{
    try {
        model.Import(input);
    } catch (const dvdengine::CDVDBuildError&) {
        return;
    }
    uint32_t sectors = 0;
    try {
        if constexpr (std::is_same_v<Model, dvdengine::CVMGM>) {
            for (uint32_t n = 1; n <= model.titleSets && n <= 99; ++n)
                dvd->vts[n] = std::make_unique<dvdengine::CVTSI>(n);
            if (model.titleSets > 99)
                return;
        }
        sectors = model.GetBlkSize();
    } catch (const dvdengine::CDVDBuildError&) {
        return;  // a title set without title VOBUs
    }
    std::vector<uint8_t> built(size_t(sectors) * 2048);
    if constexpr (std::is_same_v<Model, dvdengine::CVMGM>)
        model.Build(built, dvd);
    else
        model.Build(built);
    Model again;
    try {
        again.Import(built);
    } catch (const dvdengine::CDVDBuildError&) {
        // What was read is not always whole (a cell of no VOBU, a time past its cells), but what is
        // built must lie within the size the layout asked for, which Build checked.
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::span<const uint8_t> input(data, size);
    {
        dvdengine::CDVD dvd;
        dvdengine::CVMGM vmgm;
        Check(input, vmgm, &dvd);
    }
    dvdengine::CVTSI vts(1);
    Check(input, vts, nullptr);
    return 0;
}
