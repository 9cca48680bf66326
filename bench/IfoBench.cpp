// Round-trips information files as the fuzz entries do (read into a fresh tree, measure, write, read the
// written bytes again) and reports files per second, for each file and for all of them in turn:
//   ifo_bench [BENCHMARK OPTION...] FILE...
// A file whose first bytes name a title set is read as VTS_nn_0.IFO, any other as VIDEO_TS.IFO.
#include "authoring/ifo/VMGI.h"
#include "authoring/ifo/VTSI.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

struct IfoFile {
    std::string name;
    std::vector<uint8_t> bytes;
    bool titleSet = false;
};

template <class Root>
size_t RoundTrip(std::span<const uint8_t> bytes, std::unique_ptr<Root> parsed, std::unique_ptr<Root> again)
{
    BitIO reader = BitIO::ForReading(bytes);
    parsed->Read(&reader);
    std::vector<uint8_t> written(parsed->GetLength());
    BitIO writer(written);
    parsed->Write(&writer);
    BitIO second = BitIO::ForReading(written);
    again->Read(&second);
    benchmark::DoNotOptimize(again->GetLength());
    return written.size();
}

size_t RoundTrip(const IfoFile& file)
{
    using namespace DVDUnitNS;
    if (file.titleSet)
        return RoundTrip(file.bytes, std::make_unique<VTSI>(nullptr, 1), std::make_unique<VTSI>(nullptr, 1));
    return RoundTrip(file.bytes, std::make_unique<VMGI>(nullptr), std::make_unique<VMGI>(nullptr));
}

void RoundTrips(benchmark::State& state, const std::vector<IfoFile>* files)
{
    size_t bytes = 0;
    for (auto _ : state)
        for (const IfoFile& file : *files)
            bytes += RoundTrip(file);
    const double count = double(state.iterations()) * double(files->size());
    state.counters["files/s"] = benchmark::Counter(count, benchmark::Counter::kIsRate);
    state.SetBytesProcessed(int64_t(bytes));
}

bool ReadFile(const char* path, IfoFile& file)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    file.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    file.name = std::filesystem::path(path).filename().string();
    file.titleSet = file.bytes.size() >= 12 && std::memcmp(file.bytes.data(), "DVDVIDEO-VTS", 12) == 0;
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // Each file alone, and all of them; they live until the benchmarks have run.
    std::vector<std::vector<IfoFile>> sets;
    std::vector<IfoFile> all;
    for (int i = 1; i < argc; ++i) {
        IfoFile file;
        if (!ReadFile(argv[i], file)) {
            std::fprintf(stderr, "ifo_bench: cannot read %s\n", argv[i]);
            return 2;
        }
        all.push_back(file);
        sets.push_back({file});
    }
    if (all.empty()) {
        std::fprintf(stderr, "usage: ifo_bench [BENCHMARK OPTION...] FILE...\n");
        return 2;
    }
    sets.push_back(all);
    for (size_t i = 0; i + 1 < sets.size(); ++i)
        benchmark::RegisterBenchmark(("RoundTrip/" + std::to_string(i + 1) + ":" + sets[i][0].name).c_str(),
                                     RoundTrips, &sets[i]);
    benchmark::RegisterBenchmark("RoundTrip/all", RoundTrips, &sets.back());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
