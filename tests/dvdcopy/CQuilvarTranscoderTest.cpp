#include "dvdcopy/CQuilvarTranscoder.h"

#include "media/convert/UPauseEncoder.h"
#include "recording/CThreadSafeProgressIndicator.h"

#include "CopyDiscs.h"
#include "QuilvarBackEnd.h"
#include "support/LogFile.h"
#include "support/TestFiles.h"
#include "support/ThreadLayer.h"

#include <gmock/gmock.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <regex>
#include <thread>

namespace fs = std::filesystem;

namespace {

// A transcoder on a clock the test turns.
class ClockedTranscoder : public CQuilvarTranscoder {
public:
    ClockedTranscoder(const QuilvarAnalyzer& analyzer, CProgressIndicator* progress)
        : CQuilvarTranscoder(analyzer, QuilvarSettings(), TFSSpec(), progress,
                             CQuilvarTargetSize(kSingleLayerBytes))
    {
    }
    // May be turned from another thread while the job waits in a pause.
    void At(int64_t seconds) { fNow = seconds * LXDuration::kNanosPerSecond; }

protected:
    LXTimeStamp Now() const override { return LXTimeStamp(fNow.load()); }

private:
    std::atomic<int64_t> fNow{0};
};

// Pauses the job's pause switch as the job tells its `pauseAt`-th position, before the job can look at the
// switch.
class PausingProgress : public CThreadSafeProgressIndicator {
public:
    PausingProgress(CProgressIndicator* target, int pauseAt)
        : CThreadSafeProgressIndicator(target), fPauseAt(pauseAt)
    {
    }
    void SetProgress(int64_t done) override
    {
        CThreadSafeProgressIndicator::SetProgress(done);
        if (++fCalls == fPauseAt)
            UPauseEncoder::SetIsPaused(true);
    }

private:
    int fPauseAt = 0;
    int fCalls = 0;
};

// The job reports `current` while paused; the user resumes once the clock shows `seconds`.
void PausedUntil(ClockedTranscoder& transcoder, int64_t seconds, uint32_t current)
{
    UPauseEncoder::SetIsPaused(true);
    std::thread user([&transcoder, seconds] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        transcoder.At(seconds);
        UPauseEncoder::SetIsPaused(false);
    });
    EXPECT_TRUE(transcoder.SetCurrent(current)) << "a pause is no stop";
    user.join();
}

// A transcoder started at 100 s of its clock.
class ClockedJob : public testing::Test {
protected:
    void SetUp() override
    {
        StartThreadLayer();
        transcoder = new ClockedTranscoder(analyzer, &progress);
        transcoder->At(100);
        transcoder->StartClock();
    }

    QuilvarAnalyzer analyzer{false};
    RecordedProgress progress;
    ClockedTranscoder* transcoder = nullptr;  // the test deletes it
};

}  // namespace

TEST_F(ClockedJob, ProgressOfAWholeDualLayerDiscIsScaledWithoutOverflow)
{

    EXPECT_TRUE(transcoder->SetCurrent(5)) << "no maximum yet: nothing shown, but the job goes on";
    EXPECT_TRUE(progress.values.empty());
    // Counts above 2^31 are still counts, not negative numbers.
    transcoder->SetMax(4000000000u);
    EXPECT_EQ(progress.totals, std::vector<int64_t>{kTranscoderProgressScale});
    transcoder->At(110);
    transcoder->SetCurrent(3000000000u);
    EXPECT_EQ(progress.values.back(), 7500);
    EXPECT_TRUE(progress.rates.empty()) << "the first estimate comes 15 s after the start";

    transcoder->At(115);
    transcoder->SetCurrent(3000000000u);
    ASSERT_EQ(progress.rates.size(), 1u);
    EXPECT_DOUBLE_EQ(progress.rates[0], 7500.0 / 15);
    transcoder->At(119);
    transcoder->SetCurrent(4000000000u);
    EXPECT_EQ(progress.rates.size(), 1u) << "then every 5 s";
    transcoder->At(120);
    transcoder->SetCurrent(4100000000u);
    EXPECT_EQ(progress.values.back(), 10000) << "never above the whole";
    ASSERT_EQ(progress.rates.size(), 2u);
    EXPECT_DOUBLE_EQ(progress.rates[1], 0.1 * (10000.0 / 20) + 0.9 * progress.rates[0]);

    progress.Cancel();
    EXPECT_FALSE(transcoder->SetCurrent(1)) << "a cancel stops the engine";
    delete transcoder;
}

TEST_F(ClockedJob, TimeSpentPausedIsLeftOutOfTheRate)
{
    transcoder->SetMax(4000000000u);
    transcoder->At(105);
    transcoder->SetCurrent(1000000000u);

    // Paused for 20 s of the clock: the job waits inside its progress call until the resume.
    PausedUntil(*transcoder, 125, 1000000000u);
    EXPECT_TRUE(progress.rates.empty());

    // Three quarters in 15 s of work: 500 units a second, not 7,500 over the 35 s since the start,
    // which would show the time left more than twice too long.
    transcoder->At(135);
    transcoder->SetCurrent(3000000000u);
    ASSERT_EQ(progress.rates.size(), 1u);
    EXPECT_DOUBLE_EQ(progress.rates[0], 7500.0 / 15);

    // A second pause adds to the first.
    PausedUntil(*transcoder, 145, 3000000000u);
    transcoder->At(150);
    transcoder->SetCurrent(4000000000u);
    ASSERT_EQ(progress.rates.size(), 2u);
    EXPECT_DOUBLE_EQ(progress.rates[1], 0.1 * (10000.0 / 20) + 0.9 * progress.rates[0]);
    delete transcoder;
}

TEST(CQuilvarTranscoder, TheConverterGetsTheRoomLessItsReserve)
{
    EXPECT_EQ(CQuilvarTranscoder::ConverterSectors(kSingleLayerBytes), 2279922);
    EXPECT_EQ(CQuilvarTranscoder::ConverterSectors(8437760000), 4105000);
    EXPECT_EQ(CQuilvarTranscoder::ConverterSectors(1000), 0);
}

TEST(CQuilvarTranscoder, EngineCodesBecomeMessagesOnce)
{
    RecordedAlerts alerts;
    const struct {
        int32_t code;
        bool report;
        int32_t result;
        std::vector<int16_t> messages;
    } cases[] = {
        {-12095, false, 1, {85}},
        {-12095, true, 0, {85}},
        {-11100, false, 1, {79}},
        {-12091, false, 1, {}},
        {-12091, true, 0, {98}},
        {-5000, false, -5000, {}},
        {-5000, true, 0, {98}},
        {static_cast<int32_t>(0x80000100u), false, 1, {173}},
        {static_cast<int32_t>(0x80000101u), false, 1, {174}},
        {static_cast<int32_t>(0x80000102u), false, 1, {183}},
        {-12081, false, 1, {174}},
        {-12079, false, 1, {174}},
        {-12083, false, 1, {97}},
        {-12089, true, 0, {91}},
    };
    for (const auto& c : cases) {
        alerts.messages.clear();
        EXPECT_EQ(CQuilvarTranscoder::ReportQuilvarLibError(c.code, c.report), c.result)
            << c.code << " " << c.report;
        EXPECT_EQ(alerts.messages, c.messages) << c.code << " " << c.report;
    }
    for (const std::string& text : alerts.texts)
        EXPECT_FALSE(text.empty());
    // The entries are counted by line, so a message added beside another's must still be its own.
    alerts.texts.clear();
    CQuilvarTranscoder::ReportQuilvarLibError(static_cast<int32_t>(0x80000102u), false);
    ASSERT_EQ(alerts.texts.size(), 1u);
    EXPECT_NE(alerts.texts[0].find("video pack"), std::string::npos) << alerts.texts[0];
}

TEST(CQuilvarTranscoder, AMissingDestinationEndsTheThreadWithItsError)
{
    StartThreadLayer();
    QuilvarAnalyzer analyzer(false);
    TempFolder work;
    auto* transcoder =
        new CQuilvarTranscoder(analyzer, QuilvarSettings(), TFSSpec::FromPOSIXPath((work / "gone").string()),
                               nullptr, CQuilvarTargetSize(kSingleLayerBytes));
    EXPECT_EQ(CQuilvarTranscoder::RunToEnd(transcoder), kTranscoderNoDestination);
}

// A user's report of a copy comes with the log: it must hold what was copied where, how, each phase the
// engine went through with the sizes it planned, and how the job ended.
TEST(CQuilvarTranscoder, ACopyLeavesItsSettingsPhasesAndEndInTheLog)
{
    StartThreadLayer();
    const LogFile log;
    const fs::path source = TestDisc(ShortMenuDisc());
    QuilvarAnalyzer analyzer(false);
    ASSERT_EQ(analyzer.AddDisc(source.string().c_str()), 0);
    const QuilvarSettings settings(false, analyzer.discs, QuilvarSettings::kCopyWholeDisc, true, true, true);
    TempFolder destination;
    // Room for the video of two thirds of the source, so that it shrinks.
    const int64_t wanted = analyzer.discs[0].size / 2048 * 2 / 3;
    int64_t room = analyzer.discs[0].size / 2;
    while (CQuilvarTranscoder::ConverterSectors(room) < wanted)
        room += 2048;
    auto* transcoder =
        new CQuilvarTranscoder(analyzer, settings, TFSSpec::FromPOSIXPath(destination.Path().string()),
                               nullptr, CQuilvarTargetSize(room));
    ASSERT_EQ(CQuilvarTranscoder::RunToEnd(transcoder), 0);

    EXPECT_EQ(log.MissingInOrder({
                  "copy settings: mode 0",
                  "target " + destination.Path().string() + ", " + std::to_string(room) + " bytes",
                  "source 1: " + source.string() + ", " + std::to_string(analyzer.discs[0].size) + " bytes",
                  "copy: Read Disc",
                  "copy: Transcoding VTS_01",
                  "copy: Total",
                  "copy ended: result 0",
              }),
              "")
        << log.Text();
    const std::string text = log.Text();
    // The plan's sizes show the shrink: less planned than the source holds.
    std::smatch total;
    ASSERT_TRUE(std::regex_search(text, total, std::regex(R"(copy: Total +(\d+) +(\d+) )"))) << text;
    EXPECT_LT(std::stol(total[2]), std::stol(total[1])) << total[0];
}

TEST(CQuilvarTranscoder, AJobOnItsThreadPausesAndStops)
{
    StartThreadLayer();
    QuilvarAnalyzer analyzer(false);
    ASSERT_EQ(analyzer.AddDisc(TestDisc(TwoLanguages()).string().c_str()), 0);
    const QuilvarSettings settings(false, analyzer.discs, QuilvarSettings::kCopyWholeDisc, true, true, true);
    TempFolder destination;
    RecordedProgress shown;
    // The user pauses once the job has told its second position: on the job's thread, as it tells it, so
    // that however fast the job goes on, it is paused there and not after its end.
    PausingProgress progress(&shown, 2);
    // Room for a third of the source.
    const int64_t room = int64_t(kTranscoderReserveSectors) * 2048 + analyzer.discs[0].size / 3;
    auto* transcoder =
        new CQuilvarTranscoder(analyzer, settings, TFSSpec::FromPOSIXPath(destination.Path().string()),
                               &progress, CQuilvarTargetSize(room));
    std::atomic<bool> heldStill{false};
    std::atomic<bool> ended{false};
    std::thread user([&] {
        while (!UPauseEncoder::IsPaused() && !ended)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const int64_t before = shown.lastValue;
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        heldStill = shown.lastValue == before;
        shown.Cancel();  // served while paused
    });
    const int32_t result = CQuilvarTranscoder::RunToEnd(transcoder);
    ended = true;
    user.join();
    UPauseEncoder::SetIsPaused(false);
    EXPECT_TRUE(heldStill) << "no progress while paused";
    EXPECT_EQ(result, kConverterCancelled);
    EXPECT_EQ(shown.totals.front(), kTranscoderProgressScale);
}
