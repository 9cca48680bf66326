// Saves a DVD-Video folder as a disc image the way the window's Save as Disc Image does (the copy's disc
// object written by the image recorder into the window's progress sheet, the size question answered
// "single layer"), and watches what a person watches meanwhile: the progress, the time left the sheet
// shows, its Pause and Resume, and its Stop. The sheet runs on Qt's offscreen platform.
//   big_image_bench SOURCE IMAGE [--pause-at PERCENT] [--pause-seconds S] [--stop-at PERCENT]
//                   [--stop-while encoding|writing]
// With --pause-at the encoding is paused once it reaches PERCENT and resumed S seconds later (3 by
// default). With --stop-at the sheet's Stop is pressed once the encoding, or the writing of the image,
// reaches PERCENT. The buttons are pressed on the main thread, as a click presses them. The figures are
// printed one a line as "NAME: VALUE"; the calling script holds them to its limits. Exits 0 when the save ran
// to its end, a stop included, and 1 when it could not run.
#include "BenchSupport.h"
#include "core/CProgressIndicator.h"
#include "core/LException.h"
#include "core/threads/LXThread.h"
#include "core/types/TFSSpec.h"
#include "dvdcopy/CQuilvarCache.h"
#include "dvdcopy/CQuilvarDisc.h"
#include "dvdcopy/QuilvarAlerts.h"
#include "dvdcopy/ui/CQuilvarProgressSheet.h"
#include "media/convert/UPauseEncoder.h"
#include "platform/Errors.h"
#include "platform/MainLoop.h"
#include "recording/CDemoRecorder.h"

#include <QApplication>
#include <QPushButton>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cinttypes>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kUsageError = 2;
constexpr int kCouldNotRun = 1;
constexpr double kDefaultPauseSeconds = 3;

const char kUsage[] =
    "usage: big_image_bench SOURCE IMAGE [--pause-at PERCENT] [--pause-seconds S] [--stop-at PERCENT]\n"
    "                       [--stop-while encoding|writing]\n";

struct Options {
    std::string source{};
    std::string image{};
    std::optional<double> pauseAt{};
    double pauseSeconds = kDefaultPauseSeconds;
    std::optional<double> stopAt{};
    int stopStage = 0;  // the encoding; 1 the writing
};

std::optional<double> Fraction(const char* text, double low, double high)
{
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    if (end == text || *end != '\0' || !(value >= low && value <= high))
        return std::nullopt;
    return value;
}

std::optional<Options> Parse(int argc, char** argv, std::string& why)
{
    Options options;
    std::vector<std::string> paths;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument.starts_with("--")) {
            if (i + 1 >= argc) {
                why = std::string(argument) + " needs a value";
                return std::nullopt;
            }
            const char* value = argv[++i];
            std::optional<double>* target = argument == "--pause-at"  ? &options.pauseAt
                                            : argument == "--stop-at" ? &options.stopAt
                                                                      : nullptr;
            if (target != nullptr) {
                *target = Fraction(value, 0, 100);
                if (!*target) {
                    why = std::string(argument) + " takes a percentage from 0 to 100";
                    return std::nullopt;
                }
            } else if (argument == "--stop-while") {
                const std::string_view stage = value;
                if (stage != "encoding" && stage != "writing") {
                    why = "--stop-while is encoding or writing";
                    return std::nullopt;
                }
                options.stopStage = stage == "writing" ? 1 : 0;
            } else if (argument == "--pause-seconds") {
                const auto seconds = Fraction(value, 0.5, 600);
                if (!seconds) {
                    why = "--pause-seconds takes 0.5 to 600 seconds";
                    return std::nullopt;
                }
                options.pauseSeconds = *seconds;
            } else {
                why = "unknown option " + std::string(argument);
                return std::nullopt;
            }
        } else {
            paths.emplace_back(argument);
        }
    }
    if (paths.size() != 2) {
        why = "a source folder and an image path are needed";
        return std::nullopt;
    }
    options.source = paths[0];
    options.image = paths[1];
    return options;
}

// The size question is answered as a person who wants one single-layer DVD answers it; messages are
// kept, so that a failure can say what the copy told the user.
class BenchAlerts : public IQuilvarAlerts {
public:
    BenchAlerts() : fPrevious(SetQuilvarAlerts(this)) {}
    ~BenchAlerts() override { SetQuilvarAlerts(fPrevious); }
    BenchAlerts(const BenchAlerts&) = delete;
    BenchAlerts& operator=(const BenchAlerts&) = delete;

    void PostMessage(int16_t list, int16_t index, const QuilvarParams& params) override
    {
        const std::lock_guard lock(fMutex);
        fMessages.push_back(TCFString(list, index).UTF8() +
                            (params[0].IsEmpty() ? "" : " (" + params[0].UTF8() + ")"));
    }
    int16_t PresentAlert(int16_t alertID, int16_t cancelItem, const QuilvarParams&) override
    {
        const std::lock_guard lock(fMutex);
        fMessages.push_back("alert " + std::to_string(alertID));
        return alertID == kAlertImageSize ? kImageSizeSingleLayer : cancelItem;
    }
    std::unique_ptr<CProgressIndicator> MakeProgressSheet() override { return nullptr; }

    std::vector<std::string> Messages()
    {
        const std::lock_guard lock(fMutex);
        return fMessages;
    }

private:
    IQuilvarAlerts* fPrevious = nullptr;
    std::mutex fMutex;
    std::vector<std::string> fMessages;
};

// What the progress sheet is told, with the time of each telling, handed on to the sheet. A new total
// starts a new stage: the encoding (in ten-thousandths) comes first, then the writing of the image.
class WatchedProgress : public CProgressIndicator {
public:
    struct Sample {
        double seconds;
        int stage;
        int64_t done;
        int64_t total;
    };
    struct Estimate {
        double seconds;
        int stage;
        double left;  // seconds
        double fraction;
    };

    WatchedProgress(Clock::time_point start, CQuilvarProgressSheet& sheet) : fStart(start), fSheet(sheet) {}

    void Destroy() override {}
    void CheckCancelCondition() override { fSheet.CheckCancelCondition(); }
    void Cancel() override { fSheet.Cancel(); }
    void SetString(const TCFString& text, bool writing) override { fSheet.SetString(text, writing); }
    void SetIndString(int16_t list, int16_t index) override { fSheet.SetIndString(list, index); }
    void SetTotalToDo(int64_t total) override
    {
        {
            const std::lock_guard lock(fMutex);
            if (total != fTotal || fSamples.empty()) {
                fTotal = total;
                ++fStage;
                fDone = 0;
            }
        }
        fSheet.SetTotalToDo(total);
    }
    void SetProgress(int64_t done) override
    {
        fSheet.SetProgress(done);
        {
            const std::lock_guard lock(fMutex);
            fDone = done;
            fSamples.push_back({Now(), fStage, done, fTotal});
        }
        fChanged.notify_all();
    }
    void UpdateProgress(int64_t delta) override
    {
        int64_t done = 0;
        {
            const std::lock_guard lock(fMutex);
            done = fDone + delta;
        }
        SetProgress(done);
    }
    // The time left is read off the sheet as it shows it, "mm:ss left".
    void SetTimer(double unitsPerSecond) override
    {
        fSheet.SetTimer(unitsPerSecond);
        const QString shown = fSheet.TimeLeftText();
        const QString time = shown.section(QLatin1Char(' '), 0, 0);
        bool minutesOk = false;
        bool secondsOk = false;
        const int minutes = time.section(QLatin1Char(':'), 0, 0).toInt(&minutesOk);
        const int seconds = time.section(QLatin1Char(':'), 1, 1).toInt(&secondsOk);
        const std::lock_guard lock(fMutex);
        if (fTotal > 0 && minutesOk && secondsOk)
            fEstimates.push_back({Now(), fStage, minutes * 60.0 + seconds,
                                  static_cast<double>(fDone) / static_cast<double>(fTotal)});
        else
            fUnreadable.push_back(shown.toStdString());
    }

    // Waits until a stage has reached `fraction`, or the save has ended.
    void WaitForFraction(int stage, double fraction, const std::atomic<bool>& ended)
    {
        std::unique_lock lock(fMutex);
        while (!ended && !(fStage > stage || (fStage == stage && fTotal > 0 &&
                                              fDone >= fraction * static_cast<double>(fTotal))))
            fChanged.wait_for(lock, std::chrono::milliseconds(50));
    }
    void Wake() { fChanged.notify_all(); }

    std::vector<Sample> Samples()
    {
        const std::lock_guard lock(fMutex);
        return fSamples;
    }
    std::vector<Estimate> Estimates()
    {
        const std::lock_guard lock(fMutex);
        return fEstimates;
    }
    std::vector<std::string> Unreadable()
    {
        const std::lock_guard lock(fMutex);
        return fUnreadable;
    }
    double Now() const { return std::chrono::duration<double>(Clock::now() - fStart).count(); }

private:
    Clock::time_point fStart;
    CQuilvarProgressSheet& fSheet;
    std::mutex fMutex;
    std::condition_variable fChanged;
    std::vector<std::string> fUnreadable;
    int fStage = -1;
    int64_t fTotal = 0;
    int64_t fDone = 0;
    std::vector<Sample> fSamples;
    std::vector<Estimate> fEstimates;
};

// Clicks a button of the sheet on the main thread, which serves its events while the save runs, and
// waits for the click to have been handled.
void Press(QPushButton* button)
{
    std::atomic<bool> pressed{false};
    QMetaObject::invokeMethod(
        button,
        [button, &pressed] {
            button->click();
            pressed = true;
        },
        Qt::QueuedConnection);
    while (!pressed)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void Figure(const char* name, const std::string& value)
{
    std::printf("%s: %s\n", name, value.c_str());
}
void Figure(const char* name, double value)
{
    std::printf("%s: %.3f\n", name, value);
}

int64_t BytesOfDVDVideo(const fs::path& folder)
{
    int64_t bytes = 0;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder / "VIDEO_TS", error))
        if (entry.is_regular_file(error))
            bytes += static_cast<int64_t>(entry.file_size(error));
    return bytes;
}

// The progress figures: it only ever grows within a stage, and the time left is given and falls.
void ReportProgress(const std::vector<WatchedProgress::Sample>& samples,
                    const std::vector<WatchedProgress::Estimate>& estimates, double encodeEnd,
                    double pauseFrom, double pauseTo)
{
    bool grows = true;
    int stages = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
        stages = std::max(stages, samples[i].stage + 1);
        if (samples[i].done < 0 || samples[i].done > samples[i].total)
            grows = false;
        if (i > 0 && samples[i].stage == samples[i - 1].stage && samples[i].done < samples[i - 1].done)
            grows = false;
    }
    Figure("progress samples", std::to_string(samples.size()));
    Figure("progress stages", std::to_string(stages));
    Figure("progress grows", grows ? "yes" : "no");
    if (!samples.empty())
        Figure("progress first after s", samples.front().seconds);

    std::vector<WatchedProgress::Estimate> encoding;
    for (const auto& estimate : estimates)
        if (estimate.stage == 0)
            encoding.push_back(estimate);
    Figure("time left estimates", std::to_string(encoding.size()));
    if (encoding.empty())
        return;
    Figure("time left first after s", encoding.front().seconds);
    Figure("time left first s", encoding.front().left);
    Figure("time left last s", encoding.back().left);
    int rises = 0;
    for (size_t i = 1; i < encoding.size(); ++i)
        if (encoding[i].left > encoding[i - 1].left)
            ++rises;
    Figure("time left rises", std::to_string(rises));
    // The estimate given nearest the middle of the encoding, against the time it really took from there;
    // a pause after it is not the estimate's to foresee.
    const auto middle = std::min_element(encoding.begin(), encoding.end(), [](const auto& a, const auto& b) {
        return std::abs(a.fraction - 0.5) < std::abs(b.fraction - 0.5);
    });
    if (encodeEnd > 0) {
        const double paused =
            std::max(0.0, std::min(pauseTo, encodeEnd) - std::max(pauseFrom, middle->seconds));
        const double actual = encodeEnd - middle->seconds - paused;
        Figure("time left at middle s", middle->left);
        Figure("time left at middle actual s", actual);
        if (actual > 0)
            Figure("time left at middle error percent", 100.0 * std::abs(middle->left - actual) / actual);
    }
}

// The pause figures from the samples around a pause asked at `from` and lifted at `to`.
void ReportPause(const std::vector<WatchedProgress::Sample>& samples, double from, double to)
{
    double lastMove = from;
    int64_t doneAtStop = -1;
    int64_t doneAtResume = -1;
    double resumed = -1;
    for (size_t i = 1; i < samples.size(); ++i) {
        const auto& sample = samples[i];
        const bool moved = sample.stage == samples[i - 1].stage && sample.done > samples[i - 1].done;
        if (sample.seconds >= from && sample.seconds <= to && moved)
            lastMove = sample.seconds;
        if (sample.seconds > to && moved && resumed < 0)
            resumed = sample.seconds;
    }
    // How far progress went between its last move and the resume: none while the pause holds.
    for (const auto& sample : samples) {
        if (sample.seconds <= lastMove)
            doneAtStop = sample.done;
        if (sample.seconds <= to)
            doneAtResume = sample.done;
    }
    Figure("pause asked at s", from);
    Figure("pause latency s", lastMove - from);
    Figure("pause held s", to - lastMove);
    Figure("pause advance while held", std::to_string(doneAtResume - doneAtStop));
    Figure("resume latency s", resumed < 0 ? -1.0 : resumed - to);
}

}  // namespace

int Bench(const Options& options)
{
    BenchAlerts alerts;
    CQuilvarCache cache(false);
    CQuilvarDisc disc(kDiscTypeCopyFolder);
    const TFSSpec source = TFSSpec::FromPOSIXPath(options.source);
    const TFSSpec image = TFSSpec::FromPOSIXPath(options.image);
    const int64_t sourceBytes = BytesOfDVDVideo(options.source);
    if (!cache.AddSource(source, false, 0)) {
        std::printf("failed: the source could not be added\n");
        for (const std::string& message : alerts.Messages())
            std::printf("  %s\n", message.c_str());
        return kCouldNotRun;
    }
    disc.SetQuilvarDetails(cache, cache.GetAnalyzer());
    Figure("source bytes", std::to_string(sourceBytes));

    const Clock::time_point start = Clock::now();
    CQuilvarProgressSheet sheet(nullptr, QStringLiteral("Saving the copy as an image"));
    WatchedProgress progress(start, sheet);
    std::atomic<bool> pausedThen{false};
    std::atomic<bool> ended{false};
    double pauseFrom = -1;
    double pauseTo = -1;
    double stopAsked = -1;
    bool partialAtStop = false;
    std::thread control([&] {
        if (options.pauseAt) {
            progress.WaitForFraction(0, *options.pauseAt / 100, ended);
            if (ended)
                return;
            pauseFrom = progress.Now();
            Press(sheet.PauseButton());
            std::this_thread::sleep_for(std::chrono::duration<double>(options.pauseSeconds));
            pausedThen = UPauseEncoder::IsPaused();
            pauseTo = progress.Now();
            Press(sheet.PauseButton());
        }
        if (options.stopAt) {
            progress.WaitForFraction(options.stopStage, *options.stopAt / 100, ended);
            if (ended)
                return;
            stopAsked = progress.Now();
            Press(sheet.StopButton());
            // What a stop has to clear away: the image being written lies beside its place, hidden.
            std::error_code error;
            for (const auto& entry : fs::directory_iterator(fs::path(options.image).parent_path(), error))
                partialAtStop = partialAtStop || entry.path().filename().string().starts_with(".");
        }
    });

    int32_t result = 0;
    {
        // As the window's save does: the recorder of the image, the disc told that its write is over.
        CImageFileRecorder recorder(true);
        DiskImageOptions imageOptions;
        try {
            result = recorder.CreateDiscImage(&disc, &progress, image, imageOptions);
        } catch (const LException& failure) {
            result = failure.GetErrorCode();
        }
        disc.DoneWriting();
    }
    const double seconds = progress.Now();
    ended = true;
    progress.Wake();
    control.join();

    const std::vector<WatchedProgress::Sample> samples = progress.Samples();
    double encodeEnd = -1;
    for (const auto& sample : samples)
        if (sample.stage > 0) {
            encodeEnd = sample.seconds;
            break;
        }
    std::error_code error;
    const bool imageThere = fs::exists(options.image, error);
    Figure("result", std::to_string(result));
    Figure("seconds", seconds);
    Figure("encoding seconds", encodeEnd);
    Figure("image bytes", imageThere ? std::to_string(fs::file_size(options.image, error)) : "none");
    Figure("source MB/s", seconds > 0 ? static_cast<double>(sourceBytes) / 1e6 / seconds : 0.0);
    Figure("peak memory MB", std::to_string(bench::PeakMegabytes()));
    ReportProgress(samples, progress.Estimates(), encodeEnd, pauseFrom, pauseTo);
    for (const std::string& text : progress.Unreadable())
        Figure("time left unreadable", text.empty() ? std::string("(empty)") : text);
    if (pauseFrom >= 0 && pauseTo >= 0) {
        Figure("pause switch held", pausedThen ? "yes" : "no");
        ReportPause(samples, pauseFrom, pauseTo);
    }
    if (stopAsked >= 0) {
        Figure("stop asked at s", stopAsked);
        Figure("stop latency s", seconds - stopAsked);
        Figure("partial image at stop", partialAtStop ? "yes" : "no");
    }
    if (result != 0 && stopAsked < 0)
        for (const std::string& message : alerts.Messages())
            std::printf("message: %s\n", message.c_str());
    return 0;
}

int main(int argc, char** argv)
{
    std::string why;
    const std::optional<Options> options = Parse(argc, argv, why);
    if (!options) {
        std::fprintf(stderr, "big_image_bench: %s\n%s", why.c_str(), kUsage);
        return kUsageError;
    }
    try {
        // The save runs on the main thread, as the window's does; the thread layer serves its workers.
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        QApplication application(argc, argv);
        platform::InitializeMainLoop(argc, argv);
        if (LXThread::Init() != 0) {
            std::printf("failed: the thread layer does not start\n");
            return kCouldNotRun;
        }
        return Bench(*options);
    } catch (const std::exception& error) {
        std::printf("failed: %s\n", error.what());
    }
    return kCouldNotRun;
}
