// Re-quantises an MPEG video elementary stream as the re-muxer hands it over, one piece per sequence
// header, and reports the time it took:
//   requant_bench STREAM [--index N] [--output FILE] [--threads N] [--count 1] [--cost 1]
// With --cost 1 the levels are chosen by their cost, as a deep copy chooses them, and on one thread each
// piece follows the errors its predecessor left, as the copy's pieces do. With --count 1 each piece's output
// is only counted, as the shrink measure counts it, and the bytes reported are those it would write. With
// more than one thread the pieces go to the workers a rate-control step at a time, as the re-muxer gives
// them, and come back in their order: the output is the same whatever the count.
//
// With --remux PERCENT, STREAM is a VOB that the re-muxer itself shrinks to that share of its size,
// navigation packs and rate control included:
//   requant_bench VOB --remux PERCENT [--output FILE] [--threads N]
#include "dvdengine/Strings.h"
#include "dvdengine/remux/CVobbler.h"
#include "dvdengine/requant/CController.h"
#include "dvdengine/requant/RequantPool.h"
#include "dvdengine/requant/Threads.h"
#include "dvdengine/streams/CFileStream.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

// The VOBUs between two rate-control steps of a large source.
constexpr size_t kPiecesPerStep = 31;

std::vector<size_t> SequenceStarts(const std::vector<uint8_t>& stream)
{
    std::vector<size_t> starts;
    for (size_t i = 0; i + 3 < stream.size(); ++i)
        if (stream[i] == 0 && stream[i + 1] == 0 && stream[i + 2] == 1 && stream[i + 3] == 0xB3)
            starts.push_back(i);
    starts.push_back(stream.size());
    return starts;
}

struct Worker {
    dvdengine::CController controller;
    std::vector<uint8_t> buffer;
};

struct Piece {
    const uint8_t* in = nullptr;
    int64_t length = 0;
    std::vector<uint8_t> out;
    size_t size = 0;  // of what it came to, written or counted
    bool kept = false;
};

void Requantise(Piece& piece, Worker& worker, bool count, bool continues)
{
    if (continues)
        worker.controller.ContinueFrom(worker.controller);
    if (count) {
        int64_t counted = piece.length + 1024;
        piece.kept = worker.controller.CountData(piece.in, piece.length, &counted) != dvdengine::kTranscodeOk;
        piece.size = piece.kept ? size_t(piece.length) : size_t(counted);
        return;
    }
    worker.buffer.resize(size_t(piece.length) + 1024);
    int64_t written = int64_t(worker.buffer.size());
    if (worker.controller.TranscodeData(worker.buffer.data(), piece.in, piece.length, &written) ==
        dvdengine::kTranscodeOk) {
        piece.out.assign(worker.buffer.begin(), worker.buffer.begin() + written);
    } else {  // what cannot be re-quantised is kept as it was
        piece.out.assign(piece.in, piece.in + piece.length);
        piece.kept = true;
    }
    piece.size = piece.out.size();
}

// Shrinks a VOB through the re-muxer; 0, or 1 with a message.
int Remux(const std::string& vob, int percent, const std::string& output)
{
    using namespace dvdengine;
    HRESULT opened = S_OK;
    IStream* file = new CFileStream(_bstr_t(vob.c_str()), 0, &opened);
    tagSTATSTG status;
    if (FAILED(opened) || file->Stat(&status, STATFLAG_NONAME) != S_OK) {
        file->Release();
        std::cerr << "cannot read " << vob << '\n';
        return 1;
    }
    const auto sectors = uint32_t(status.cbSize / 2048);
    _TAG_VOBULIST* list = nullptr;
    const auto begin = std::chrono::steady_clock::now();
    IStream* stream = CopyDVDStream(file, 0, sectors, uint32_t(uint64_t(sectors) * uint64_t(percent) / 100),
                                    1, 0xFF, 0xFFFFFFFF, 0, &list);
    file->Release();
    std::ofstream out;
    if (!output.empty())
        out.open(output, std::ios::binary);
    std::vector<uint8_t> buffer(64 * 2048);
    uint64_t written = 0;
    HRESULT result = S_OK;
    for (;;) {
        ULONG got = 0;
        result = stream->Read(buffer.data(), ULONG(buffer.size()), &got);
        if (out.is_open())
            out.write(reinterpret_cast<const char*>(buffer.data()), std::streamsize(got));
        written += got;
        if (result != S_OK || got == 0)
            break;
    }
    stream->Release();
    FreeVOBUList(list);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("remux %d%%, %d thread%s: %.3f s, %u -> %llu sectors, result %08X, peak %ld MB\n", percent,
                RequantThreads(), RequantThreads() == 1 ? "" : "s", seconds, sectors,
                static_cast<unsigned long long>(written / 2048), uint32_t(result), usage.ru_maxrss / 1024);
    return FAILED(result) ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::cerr << "usage: requant_bench STREAM [--index N] [--output FILE] [--threads N] [--count 1] "
                     "[--cost 1]\n";
        return 2;
    }
    int index = 8;
    int threads = 1;
    int remux = 0;
    bool count = false;
    bool byCost = false;
    std::string output;
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--index")
            index = std::stoi(argv[i + 1]);
        else if (option == "--output")
            output = argv[i + 1];
        else if (option == "--threads")
            threads = std::stoi(argv[i + 1]);
        else if (option == "--remux")
            remux = std::stoi(argv[i + 1]);
        else if (option == "--count")
            count = std::stoi(argv[i + 1]) != 0;
        else if (option == "--cost")
            byCost = std::stoi(argv[i + 1]) != 0;
    }
    if (remux > 0) {
        dvdengine::SetRequantThreads(threads);
        return Remux(argv[1], remux, output);
    }
    std::ifstream file(argv[1], std::ios::binary);
    const std::vector<uint8_t> stream(std::istreambuf_iterator<char>(file), {});
    if (stream.empty()) {
        std::cerr << "cannot read " << argv[1] << '\n';
        return 1;
    }
    const std::vector<size_t> starts = SequenceStarts(stream);
    dvdengine::SetRequantThreads(threads);
    threads = dvdengine::RequantThreads();

    const dvdengine::MPEGType type =
        dvdengine::CController::DetectMpegType(stream.data(), int64_t(stream.size()));
    const bool bPictures = dvdengine::CController::HoldsBPictures(stream.data(), int64_t(stream.size()));
    std::vector<std::unique_ptr<Worker>> workers;
    for (int w = 0; w < threads; ++w) {
        auto worker = std::make_unique<Worker>();
        if (byCost)
            worker->controller.SetLevelRule(dvdengine::CController::LevelRule::kRateDistortion, bPictures);
        if (worker->controller.CheckMedia(type) != 0 || worker->controller.SetDefaultCodingLevels() != 0 ||
            worker->controller.SetCodingTableIndex(index) != 0) {
            std::cerr << "not an MPEG-1 or MPEG-2 video stream, or no such index\n";
            return 1;
        }
        workers.push_back(std::move(worker));
    }
    dvdengine::RequantPool pool(threads);

    std::vector<uint8_t> result;
    result.reserve(count ? 0 : stream.size());
    size_t total = 0;
    std::vector<Piece> batch;
    size_t kept = 0;
    const auto begin = std::chrono::steady_clock::now();
    for (size_t first = 0; first + 1 < starts.size(); first += kPiecesPerStep) {
        const size_t end = std::min(first + kPiecesPerStep, starts.size() - 1);
        batch.resize(end - first);
        for (size_t piece = first; piece < end; ++piece) {
            Piece& slot = batch[piece - first];
            slot.in = stream.data() + starts[piece];
            slot.length = int64_t(starts[piece + 1] - starts[piece]);
            slot.kept = false;
        }
        pool.Run(batch.size(), [&](size_t job, int worker) {
            Requantise(batch[job], *workers[size_t(worker)], count, byCost && threads == 1);
        });
        for (const Piece& piece : batch) {
            result.insert(result.end(), piece.out.begin(), piece.out.end());
            total += piece.size;
            kept += piece.kept;
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();

    if (!output.empty())
        std::ofstream(output, std::ios::binary)
            .write(reinterpret_cast<const char*>(result.data()), std::streamsize(result.size()));
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("index %d, %d thread%s: %.3f s, %.1f MB/s, %zu -> %zu bytes (%.1f%%), %zu pieces kept, peak "
                "%ld MB%s\n",
                index, threads, threads == 1 ? "" : "s", seconds, double(stream.size()) / 1e6 / seconds,
                stream.size(), total, 100.0 * double(total) / double(stream.size()), kept,
                usage.ru_maxrss / 1024, count ? ", counted" : "");
    return 0;
}
