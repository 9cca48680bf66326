// Runs one DVD copy job as the application's converter runs it, and reports what it cost:
//   copy_bench SOURCE [SOURCE...] DEST --sectors N [--titles all|main] [--threads N] [--measure]
// Each SOURCE is a folder that holds VIDEO_TS. One source with all its titles is copied as a whole disc,
// menus included; a main-title job (its main titles with the first language of each) and a job of
// several sources are compiled. The copy leaves DEST/VIDEO_TS and prints its seconds, the MB/s of
// source read and the peak memory; on failure it prints the error and exits 1. The copy is made beside
// DEST and moved in whole: a failure, or SIGINT, SIGTERM or SIGHUP (exit 128 plus the signal), leaves
// DEST as it was. With --measure it only
// prints the job's size as the analyser's size check gives it and the sectors of source it would read.
#include "BenchSupport.h"
#include "JobThread.h"
#include "dvdcopy/QuilvarAnalyzer.h"
#include "dvdcopy/QuilvarConverter.h"
#include "dvdcopy/QuilvarSettings.h"
#include "dvdengine/remux/RemuxResults.h"
#include "dvdengine/requant/Threads.h"
#include "platform/Errors.h"
#include "platform/StopSignals.h"

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kUsageError = 2;
constexpr int kJobFailed = 1;
constexpr int64_t kSectorSize = 2048;
constexpr int kDefaultThreads = 8;

const char kUsage[] =
    "usage: copy_bench SOURCE [SOURCE...] DEST --sectors N [--titles all|main] [--threads N] [--measure]\n";

struct Options {
    std::vector<std::string> sources{};
    std::string destination{};
    int32_t sectors = 0;
    bool mainTitles = false;
    int threads = kDefaultThreads;
    bool measure = false;
};

// A whole number in [low, high], or nothing.
std::optional<int64_t> Number(std::string_view text, int64_t low, int64_t high)
{
    if (text.empty() || text.size() > 18)
        return std::nullopt;
    int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value < low || value > high)
        return std::nullopt;
    return value;
}

// The options, or the reason they are wrong.
std::optional<Options> Parse(int argc, char** argv, std::string& why)
{
    Options options;
    std::vector<std::string> folders;
    bool sectorsGiven = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        const bool takesValue = argument == "--sectors" || argument == "--titles" || argument == "--threads";
        if (takesValue && i + 1 >= argc) {
            why = std::string(argument) + " needs a value";
            return std::nullopt;
        }
        if (argument == "--sectors") {
            const auto value = Number(argv[++i], 1, INT32_MAX);
            if (!value) {
                why = "--sectors takes a count of sectors from 1 to 2147483647";
                return std::nullopt;
            }
            options.sectors = static_cast<int32_t>(*value);
            sectorsGiven = true;
        } else if (argument == "--titles") {
            const std::string_view value = argv[++i];
            if (value != "all" && value != "main") {
                why = "--titles is all or main";
                return std::nullopt;
            }
            options.mainTitles = value == "main";
        } else if (argument == "--threads") {
            const auto value = Number(argv[++i], 1, 1024);
            if (!value) {
                why = "--threads takes a count from 1 to 1024";
                return std::nullopt;
            }
            options.threads = static_cast<int>(*value);
        } else if (argument == "--measure") {
            options.measure = true;
        } else if (argument.starts_with("--")) {
            why = "unknown option " + std::string(argument);
            return std::nullopt;
        } else {
            folders.emplace_back(argument);
        }
    }
    // Measuring needs no destination and no target.
    if (!options.measure && folders.size() >= 2) {
        options.destination = folders.back();
        folders.pop_back();
    }
    if (folders.empty() || (!options.measure && options.destination.empty())) {
        why = "a source and a destination are needed";
        return std::nullopt;
    }
    if (!options.measure && !sectorsGiven) {
        why = "--sectors is needed";
        return std::nullopt;
    }
    options.sources = std::move(folders);
    return options;
}

// What a result code means, for the codes a copy job gives.
const char* Meaning(int32_t code)
{
    struct Known {
        int32_t code;
        const char* text;
    };
    static constexpr Known kKnown[] = {
        {kConverterBusy, "the job has no source, or another copy is running"},
        {kConverterBadDestination, "the destination path is not usable"},
        {kNotADvdStorage, "the source is not a DVD-Video folder"},
        {dvdengine::S_FALSE, "the source is not a DVD-Video folder"},
        {kNoMainTitle, "the source has no usable title, or no main title"},
        {kAnalysisFailed, "the source could not be analysed"},
        {kConverterUnexpected, "the copy met an unexpected error"},
        {kErrDiskFull, "the destination disk is full"},
        {kConverterCancelled, "the copy was stopped"},
        {kConverterFailed, "the copy engine failed"},
        {dvdcopy::kCopyOverTarget, "the copy does not fit the target"},
        {dvdcopy::kCopyVideoNotDvd,
         "the copy does not fit the target, and its video is not 4:2:0: it cannot shrink"},
        {dvdcopy::kCopyReadIncomplete, "a source file could not be read to its end"},
        {dvdcopy::kCopyWriteFailed, "a destination file could not be written"},
        {dvdcopy::kCopyFileMissing, "a source file is missing"},
        {dvdcopy::kCopyDestinationUsed, "the destination is in use"},
        {dvdcopy::kCopyNoSpace, "the destination has no room for the copy"},
        {dvdcopy::kCopyNotDvd, "the source is not a DVD-Video disc"},
        {dvdcopy::kCopySameFolder, "the destination is the source"},
        {dvdengine::E_UNREADABLEPACK, "a video pack of the source cannot be read"},
        {dvdengine::E_COPYPROTECTED, "the source is protected against copying"},
    };
    for (const Known& known : kKnown)
        if (known.code == code)
            return known.text;
    return "the copy failed";
}

int Fail(int32_t code, const std::string& detail = {})
{
    bench::PrintFailure(code, Meaning(code), detail);
    return kJobFailed;
}

// The engine's progress, which stops the job once a stop signal came.
class StopOnSignal : public MacProgress {
public:
    bool SetCurrent(uint32_t) override { return platform::StopSignal() == 0; }
};

int64_t BytesIn(const fs::path& folder)
{
    int64_t bytes = 0;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error))
        if (entry.is_regular_file(error))
            bytes += static_cast<int64_t>(entry.file_size(error));
    return bytes;
}

// The job as the settings sheet would describe it: every title of every source with all its tracks, or
// the main titles with the first audio track of each.
QuilvarSettings JobOf(const QuilvarAnalyzer& analyzer, bool mainTitles)
{
    const auto mode =
        mainTitles ? QuilvarSettings::kCopyMainTitlesFirstAudio : QuilvarSettings::kCopyWholeDisc;
    return QuilvarSettings(false, analyzer.discs, mode, true, true, true);
}

// The bytes of source the job reads: every DVD-Video file of a disc copied whole, else the cells of the
// titles it compiles.
int64_t BytesRead(QuilvarAnalyzer& analyzer, const QuilvarSettings& settings)
{
    int64_t bytes = 0;
    if (settings.copyMode == QuilvarSettings::kCopyWholeDisc && analyzer.Count() == 1)
        return analyzer.discs[0].size;
    const std::unique_ptr<QuilvarSelectedTitleList> list = settings.GetNormalizedTitleList(nullptr);
    for (int32_t i = 0; i < list->Count(); ++i) {
        const QuilvarSelectedTitle& entry = (*list)[i];
        const int32_t sectors =
            analyzer.Handle(entry.disc)
                .CalcTitleSizeInBlocks(settings.GetDiscTitle(entry.disc, entry.title).titleNumber);
        bytes += std::max(sectors, 0) * kSectorSize;
    }
    return bytes;
}

// The CPU time of the whole process so far, its own and the system's for it, on all its threads.
double CpuSeconds()
{
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) != 0)
        return 0;
    const auto seconds = [](const timeval& time) { return double(time.tv_sec) + double(time.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

}  // namespace

int Bench(int argc, char** argv)
{
    std::string why;
    const std::optional<Options> options = Parse(argc, argv, why);
    if (!options) {
        std::fprintf(stderr, "copy_bench: %s\n%s", why.c_str(), kUsage);
        return kUsageError;
    }

    QuilvarAnalyzer analyzer(false);
    for (const std::string& source : options->sources)
        if (const int32_t result = analyzer.AddDisc(source.c_str()); result != 0)
            return Fail(result, source);
    QuilvarSettings settings = JobOf(analyzer, options->mainTitles);
    int32_t keptAudio = 0;
    double duration = 0;
    const int32_t jobSectors = analyzer.GetTotalSourceSize(settings, &keptAudio, &duration);
    if (jobSectors < 0)
        return Fail(jobSectors, "the job cannot be sized");
    const int64_t sourceBytes = BytesRead(analyzer, settings);
    if (options->measure) {
        std::printf("%" PRId32 " sectors by the analyser's size check, %" PRId64
                    " sectors of source read, %.1f s of video\n",
                    jobSectors, sourceBytes / kSectorSize, duration);
        return 0;
    }

    dvdengine::SetRequantThreads(options->threads);
    StopOnSignal progress;
    QuilvarConverter converter(analyzer, settings, &progress);
    bench::AsideFolder made(options->destination);
    const auto begin = std::chrono::steady_clock::now();
    const int32_t result = converter.Run(made.Path().c_str(), options->sectors);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    if (const int signal = platform::StopSignal()) {
        std::printf("stopped by signal %d\n", signal);
        return platform::ExitStatusForSignal(signal);
    }
    if (result != 0)
        return Fail(result,
                    converter.SmallestTarget() > 0
                        ? "at least " + std::to_string(converter.SmallestTarget()) + " sectors are needed"
                        : std::string());
    made.Commit();

    const double read = static_cast<double>(sourceBytes) / 1e6;
    const double written = static_cast<double>(BytesIn(fs::path(options->destination) / "VIDEO_TS")) / 1e6;
    std::printf("%.3f s, %.1f MB/s, peak %" PRId64
                " MB (%.1f MB read, %.1f MB written, %d threads, %.3f s of CPU)\n",
                seconds, seconds > 0 ? read / seconds : 0.0, bench::PeakMegabytes(), read, written,
                options->threads, CpuSeconds());
    return 0;
}

int main(int argc, char** argv)
{
    platform::CatchStopSignals();
    try {
        return RunOnJobThread(argc, argv, [&] {
            try {
                return Bench(argc, argv);
            } catch (const std::exception& error) {
                std::printf("failed: %s\n", error.what());
            }
            return kJobFailed;
        });
    } catch (const std::exception& error) {
        std::printf("failed: %s\n", error.what());
    }
    return kJobFailed;
}
