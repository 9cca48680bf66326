// The video disc's estimate answers at once while its trial encodes run on their own thread, follows
// them once they end, and stops them with nothing left behind when their movie or project goes.
#include "../AssetFixtures.h"
#include "../encoder/EncoderFixture.h"
#include "media/convert/UMediaConvertedItems.h"
#include "media/convert/probe/CFileInfo.h"
#include "platform/MainLoop.h"
#include "support/Shell.h"
#include "videodisc/CTrialEncodes.h"
#include "videodisc/UVeskoMediaAsset.h"
#include "videodisc/VeskoMediaAsset.h"
#include "videodisc/disc/CDataMediaAssetList.h"
#include "videodisc/disc/CVideoDisc.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A bound for a state that comes in a moment, only so that a broken build fails rather than hangs.
constexpr auto kStateBound = std::chrono::minutes(2);

// Holds each trial as it begins, in its folder, until the test lets it go or the trial is stopped; with
// `firstOnly`, the first trial alone, every later one running. The bound only keeps a broken build from
// hanging: a trial held that long was neither let go nor stopped.
class TrialGate {
public:
    explicit TrialGate(bool firstOnly = false)
    {
        CTrialEncodes::SetStartHook([this, firstOnly](const CTrialEncodes::StopState& stop) {
            std::unique_lock lock(fLock);
            if (firstOnly && fStarted > 0)
                return;
            ++fStarted;
            fChanged.notify_all();
            const auto until = std::chrono::steady_clock::now() + kStateBound;
            while (!fOpen && !stop && std::chrono::steady_clock::now() < until)
                fChanged.wait_for(lock, std::chrono::milliseconds(5));
            fStoppedWhileHeld = fStoppedWhileHeld || (!fOpen && stop);
        });
    }
    ~TrialGate() { CTrialEncodes::SetStartHook(nullptr); }
    TrialGate(const TrialGate&) = delete;
    TrialGate& operator=(const TrialGate&) = delete;

    bool WaitForStart()
    {
        std::unique_lock lock(fLock);
        return fChanged.wait_for(lock, kStateBound, [this] { return fStarted > 0; });
    }
    void Open()
    {
        const std::lock_guard guard(fLock);
        fOpen = true;
        fChanged.notify_all();
    }
    bool StoppedWhileHeld()
    {
        const std::lock_guard guard(fLock);
        return fStoppedWhileHeld;
    }

private:
    std::mutex fLock;
    std::condition_variable fChanged;
    int fStarted = 0;
    bool fOpen = false;
    bool fStoppedWhileHeld = false;
};

// What the window would be told: each ended trial, on the main thread.
class EndsHeard {
public:
    EndsHeard()
    {
        CTrialEncodes::SetEndListener([this] {
            ++fEnds;
            fOnMainThread = fOnMainThread && platform::IsMainThread();
        });
    }
    ~EndsHeard() { CTrialEncodes::SetEndListener(nullptr); }
    EndsHeard(const EndsHeard&) = delete;
    EndsHeard& operator=(const EndsHeard&) = delete;

    // Runs the loop, as the window does, until a trial's end is told.
    bool WaitForEnd()
    {
        const auto until = std::chrono::steady_clock::now() + kStateBound;
        while (fEnds == 0 && std::chrono::steady_clock::now() < until)
            platform::WaitForEvents(50);
        return fEnds > 0;
    }
    bool OnMainThread() const { return fOnMainThread; }

private:
    int fEnds = 0;
    bool fOnMainThread = true;
};

class EstimateTrials : public encoder_test::EncoderTest {
protected:
    // A screen recording: sharp, flat and without grain, of an odd size, with its sound, as ffmpeg
    // makes it. The encoder makes far less of it than the disc's rate.
    fs::path MakeCleanMovie(const std::string& name, int seconds)
    {
        const fs::path movie = fFolder / name;
        ShellOutput("ffmpeg -v error -y -f lavfi -i testsrc2=size=854x478:rate=30000/1001 -f lavfi -i "
                    "sine=frequency=440:sample_rate=48000 -t " +
                    std::to_string(seconds) +
                    " -c:v libx264 -preset veryfast -crf 20 -pix_fmt yuv420p -c:a aac " +
                    Quoted(movie.string()));
        return movie;
    }
    void AddTo(CVideoDisc& disc, const fs::path& file)
    {
        std::unique_ptr<CFileInfo> info = AssetFixtures::Probe(file);
        disc.InsertAsset(UVeskoMediaAsset::CreateMediaAsset(*info, false).release(), 0x7FFF);
    }
    // What the trials have left in the converted-items folder: their folders and the streams in them.
    static std::vector<fs::path> TrialLeftovers()
    {
        std::vector<fs::path> found;
        const fs::path items = UMediaConvertedItems::GetFolder();
        if (fs::exists(items))
            for (const fs::directory_entry& entry : fs::recursive_directory_iterator(items))
                found.push_back(entry.path());
        return found;
    }
};

}  // namespace

TEST_F(EstimateTrials, TheEstimateAnswersBeforeItsTrialEndsAndThenShowsWhatTheTrialFound)
{
    const fs::path movie = MakeCleanMovie("Screencast.mp4", 14);
    EndsHeard ends;
    TrialGate gate;
    CVideoDisc disc(kDiscTypeVideo);
    AddTo(disc, movie);
    CDataMediaAssetList& content = *disc.GetMediaAssetList(true);

    // The trial is held: an estimate that waited for it would never come back.
    const int64_t provisional = content.GetNumSectors();
    EXPECT_GT(provisional, 0);
    EXPECT_TRUE(content.IsEstimateProvisional());
    EXPECT_TRUE(disc.IsEstimateProvisional());
    ASSERT_TRUE(gate.WaitForStart());
    EXPECT_EQ(content.GetNumSectors(), provisional) << "asked again while the trial runs";
    EXPECT_FALSE(TrialLeftovers().empty()) << "the held trial has its folder";

    gate.Open();
    ASSERT_TRUE(ends.WaitForEnd());
    EXPECT_TRUE(ends.OnMainThread());
    const int64_t sampled = content.GetNumSectors();
    EXPECT_LT(sampled, provisional * 8 / 10) << "clean footage takes far less than the disc's rate";
    const int64_t final = content.GetFinalNumSectors();
    EXPECT_FALSE(content.IsEstimateProvisional());
    EXPECT_EQ(final, disc.GetFinalEstimate());
    EXPECT_EQ(final, sampled) << "the one trial the movie needs has ended";
    EXPECT_TRUE(TrialLeftovers().empty());
}

TEST_F(EstimateTrials, RemovingTheMovieOrClosingTheProjectStopsItsTrialAndLeavesNoTrialFile)
{
    const fs::path movie = MakeCleanMovie("Lecture.mp4", 40);
    for (const bool closeProject : {false, true}) {
        SCOPED_TRACE(closeProject ? "the project is closed" : "the movie is removed");
        auto disc = std::make_unique<CVideoDisc>(kDiscTypeVideo);
        AddTo(*disc, movie);
        {
            TrialGate gate;
            disc->GetMediaAssetList(true)->GetNumSectors();
            ASSERT_TRUE(gate.WaitForStart());
            // Let go, the trial encodes; whether it has got far or not, it goes with its movie.
            gate.Open();
            if (closeProject)
                disc.reset();
            else
                disc->GetAssets(true)->DisposeAsset(1);
        }
        EXPECT_FALSE(CTrialEncodes::Get().IsBusy());
        EXPECT_EQ(TrialLeftovers(), std::vector<fs::path>{});
    }
}

// A save or a write pressed while the trial still runs waits for it, the windows drawn meanwhile, and
// starts from the final figure.
TEST_F(EstimateTrials, ASaveStartsFromTheFigureOnceTheTrialHasEnded)
{
    const fs::path movie = MakeCleanMovie("Slides.mp4", 14);
    TrialGate gate;
    CVideoDisc disc(kDiscTypeVideo);
    AddTo(disc, movie);
    CDataMediaAssetList& content = *disc.GetMediaAssetList(true);
    const int64_t provisional = content.GetNumSectors();
    ASSERT_TRUE(gate.WaitForStart());
    // What the main loop does while the save waits: here, the trial is let go.
    bool served = false;
    platform::PostToMainThread([&] {
        served = true;
        gate.Open();
    });
    EXPECT_TRUE(CVideoDisc::HasSomethingToWrite(&disc));
    EXPECT_TRUE(served);
    EXPECT_FALSE(disc.IsEstimateProvisional());
    EXPECT_LT(content.GetNumSectors(), provisional);
}

// A write of one project waits for its own trials alone: the trial of another project open beside it,
// running when the write starts, is stopped and runs again once the write's own trials have ended.
TEST_F(EstimateTrials, AWriteWaitsForItsOwnProjectsTrialsAlone)
{
    const fs::path theirs = MakeCleanMovie("Lecture.mp4", 20);
    const fs::path ours = MakeCleanMovie("Screencast.mp4", 14);
    TrialGate held(true);
    CVideoDisc other(kDiscTypeVideo);
    AddTo(other, theirs);
    CDataMediaAssetList& otherContent = *other.GetMediaAssetList(true);
    const int64_t otherProvisional = otherContent.GetNumSectors();
    ASSERT_TRUE(held.WaitForStart());

    CVideoDisc disc(kDiscTypeVideo);
    AddTo(disc, ours);
    CDataMediaAssetList& content = *disc.GetMediaAssetList(true);
    const int64_t provisional = content.GetNumSectors();
    const int64_t final = content.GetFinalNumSectors();
    EXPECT_TRUE(held.StoppedWhileHeld()) << "the write waited for the other project's trial";
    EXPECT_FALSE(content.IsEstimateProvisional());
    EXPECT_LT(final, provisional * 8 / 10) << "clean footage takes far less than the disc's rate";

    // The other project's figure is still to come, and comes from the trial run again.
    EXPECT_TRUE(otherContent.IsEstimateProvisional());
    EXPECT_LT(otherContent.GetFinalNumSectors(), otherProvisional * 8 / 10);
    EXPECT_FALSE(otherContent.IsEstimateProvisional());
    EXPECT_FALSE(CTrialEncodes::Get().IsBusy());
    EXPECT_TRUE(TrialLeftovers().empty());
}
