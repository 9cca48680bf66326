// Re-quantises an MPEG video elementary stream as the re-muxer hands it over, one piece per sequence
// header, on one thread, and reports the time it took:
//   requant_bench STREAM [--index N] [--output FILE]
#include "dvdengine/requant/CController.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

std::vector<size_t> SequenceStarts(const std::vector<uint8_t>& stream)
{
    std::vector<size_t> starts;
    for (size_t i = 0; i + 3 < stream.size(); ++i)
        if (stream[i] == 0 && stream[i + 1] == 0 && stream[i + 2] == 1 && stream[i + 3] == 0xB3)
            starts.push_back(i);
    starts.push_back(stream.size());
    return starts;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::cerr << "usage: requant_bench STREAM [--index N] [--output FILE]\n";
        return 2;
    }
    int index = 8;
    std::string output;
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--index")
            index = std::stoi(argv[i + 1]);
        else if (option == "--output")
            output = argv[i + 1];
    }
    std::ifstream file(argv[1], std::ios::binary);
    const std::vector<uint8_t> stream(std::istreambuf_iterator<char>(file), {});
    if (stream.empty()) {
        std::cerr << "cannot read " << argv[1] << '\n';
        return 1;
    }
    const std::vector<size_t> starts = SequenceStarts(stream);

    dvdengine::CController controller;
    if (controller.CheckMedia(
            dvdengine::CController::DetectMpegType(stream.data(), int64_t(stream.size()))) != 0 ||
        controller.SetDefaultCodingLevels() != 0 || controller.SetCodingTableIndex(index) != 0) {
        std::cerr << "not an MPEG-1 or MPEG-2 video stream, or no such index\n";
        return 1;
    }
    std::vector<uint8_t> result;
    result.reserve(stream.size());
    std::vector<uint8_t> buffer;
    size_t kept = 0;
    const auto begin = std::chrono::steady_clock::now();
    for (size_t piece = 0; piece + 1 < starts.size(); ++piece) {
        const uint8_t* in = stream.data() + starts[piece];
        const int64_t length = int64_t(starts[piece + 1] - starts[piece]);
        buffer.resize(size_t(length) + 1024);
        int64_t written = int64_t(buffer.size());
        if (controller.TranscodeData(buffer.data(), in, length, &written) == dvdengine::kTranscodeOk) {
            result.insert(result.end(), buffer.begin(), buffer.begin() + written);
        } else {  // what cannot be re-quantised is kept as it was
            result.insert(result.end(), in, in + length);
            ++kept;
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();

    if (!output.empty())
        std::ofstream(output, std::ios::binary)
            .write(reinterpret_cast<const char*>(result.data()), std::streamsize(result.size()));
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("index %d: %.3f s, %.1f MB/s, %zu -> %zu bytes (%.1f%%), %zu pieces kept, peak %ld MB\n",
                index, seconds, double(stream.size()) / 1e6 / seconds, stream.size(), result.size(),
                100.0 * double(result.size()) / double(stream.size()), kept, usage.ru_maxrss / 1024);
    return 0;
}
