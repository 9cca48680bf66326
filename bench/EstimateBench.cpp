// Measures how far one title set of a DVD folder shrinks, as a copy does before it starts, and reports the
// processor time it took:
//   estimate_bench VIDEO_TS TITLE_SET PERCENT [PERCENT...] [--strongest] [--runs N]
// Each PERCENT is the title set's budget as a share of its sectors. The measure runs on one thread, N
// times (3 by default) for each budget, interleaved; a line a budget gives the fastest processor time,
// the indexes measured and the ladder's rungs.
#include "dvdengine/remux/ShrinkEstimate.h"
#include "dvdengine/requant/Threads.h"
#include "dvdengine/streams/FolderStreams.h"

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int kUsageError = 2;
constexpr int kFailed = 1;

double ProcessorSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

}  // namespace

int main(int argc, char** argv)
{
    using namespace dvdengine;
    const char usage[] = "usage: estimate_bench VIDEO_TS TITLE_SET PERCENT [PERCENT...] [--strongest] "
                         "[--runs N] [--sizes] [--full|--plain]\n";
    if (argc < 4) {
        std::fputs(usage, stderr);
        return kUsageError;
    }
    std::string folder = argv[1];
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    const unsigned titleSet = unsigned(std::strtoul(argv[2], nullptr, 10));
    std::vector<uint64_t> percents;
    bool strongest = false;
    bool sizes = false;  // each index's estimated size, a star on those measured
    // Every index measured with the levels chosen by cost (--full) or by the plain rule (--plain), told
    // no budget.
    std::optional<bool> full;
    int runs = 3;
    for (int i = 3; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--strongest")
            strongest = true;
        else if (argument == "--sizes")
            sizes = true;
        else if (argument == "--full" || argument == "--plain")
            full = argument == "--full";
        else if (argument == "--runs" && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (const unsigned long percent = std::strtoul(argv[i], nullptr, 10);
                 percent > 0 && percent <= 100)
            percents.push_back(percent);
        else {
            std::fputs(usage, stderr);
            return kUsageError;
        }
    }
    if (percents.empty() || titleSet == 0) {
        std::fputs(usage, stderr);
        return kUsageError;
    }
    SetRequantThreads(1);
    const std::wstring wide(folder.begin(), folder.end());
    std::vector<double> fastest(percents.size(), std::numeric_limits<double>::infinity());
    std::vector<ShrinkEstimate> estimates(percents.size());
    for (int run = 0; run < runs; ++run)
        for (size_t at = 0; at < percents.size(); ++at) {
            TComPtr<IStream> source(new VtsStream(wide.c_str(), titleSet, true));
            tagSTATSTG status{};
            if (source->Stat(&status, STATFLAG_NONAME) != S_OK || status.cbSize == 0) {
                std::fprintf(stderr, "title set %u of %s cannot be read\n", titleSet, folder.c_str());
                return kFailed;
            }
            const uint64_t budget = status.cbSize / 2048 * percents[at] / 100;
            const double before = ProcessorSeconds();
            const HRESULT result = full ? EstimateShrink(source.Get(), 0xFF, 0xFFFFFFFF, estimates[at], {},
                                                         {}, 0, strongest, *full)
                                        : EstimateShrink(source.Get(), 0xFF, 0xFFFFFFFF, estimates[at], {},
                                                         {}, budget, strongest);
            const double spent = ProcessorSeconds() - before;
            if (FAILED(result)) {
                std::fprintf(stderr, "the measure failed: 0x%08x\n", unsigned(result));
                return kFailed;
            }
            fastest[at] = std::min(fastest[at], spent);
        }
    for (size_t at = 0; at < percents.size(); ++at) {
        const ShrinkEstimate& estimate = estimates[at];
        std::printf("%3llu%%: %.3f s of CPU, %zu indexes%s, %zu rungs, %llu of %llu sectors sampled\n",
                    static_cast<unsigned long long>(percents[at]), fastest[at], estimate.measuredLevels,
                    estimate.strongestMeasured ? " and the strongest" : "",
                    estimate.MakeLadder().indexes.size(),
                    static_cast<unsigned long long>(estimate.sampledSectors),
                    static_cast<unsigned long long>(estimate.sourceSectors));
        if (sizes) {
            for (size_t level = 0; level < ShrinkEstimate::kIndexes.size(); ++level)
                std::printf(" %llu%s", static_cast<unsigned long long>(estimate.SizeAt(level)),
                            estimate.interpolated[level] ? "" : "*");
            std::printf("\n");
        }
    }
    return 0;
}
