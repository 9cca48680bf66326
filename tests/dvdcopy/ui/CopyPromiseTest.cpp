// What the copy settings sheet promises for the blank in the recorder against the copy that the write
// then makes on it: grainy footage of a few seconds, on blanks from the engine's least to the source's
// size, with and without DVD-ROM content beside VIDEO_TS.
#include "dvdcopy/ui/CQuilvarSettingsSheet.h"

#include "../QuilvarBackEnd.h"
#include "core/CProgressIndicator.h"
#include "disc/CTrack.h"
#include "disc/CTrackData.h"
#include "dvdcopy/CQuilvarCache.h"
#include "dvdcopy/CQuilvarDisc.h"
#include "dvdcopy/CQuilvarTranscoder.h"
#include "dvdcopy/QuilvarConverter.h"
#include "support/TestFiles.h"
#include "support/dvd/TestDisc.h"
#include "support/recording/SimulatedRecorder.h"

#include <QDialog>
#include <QTimer>
#include <gmock/gmock.h>

#include <filesystem>
#include <random>

namespace {

namespace fs = std::filesystem;

constexpr int64_t kSector = 2048;
// How far the promise may be off the copy, in points of "smaller".
constexpr int kPromiseSlack = 5;

int64_t SectorsIn(const fs::path& folder)
{
    int64_t sectors = 0;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.is_regular_file())
            sectors += (static_cast<int64_t>(entry.file_size()) + kSector - 1) / kSector;
    return sectors;
}

// Twelve seconds of a camera's grainy picture at a DVD's bitrate, as a user's short clip is.
TestDiscOptions FootageOptions()
{
    TestDiscOptions options;
    options.picture = TestDiscOptions::Picture::Footage;
    options.seconds = 12;
    options.bitrateKbps = 3500;
    return options;
}

const fs::path& Footage()
{
    return TestDisc(FootageOptions());
}

// The same footage as the main title of a disc with two short extras, in one title set.
const fs::path& FootageWithExtras()
{
    TestDiscOptions options = FootageOptions();
    options.titles = 3;
    options.mainSeconds = 12;
    options.seconds = 3;
    return TestDisc(options);
}

// The footage with files beside its VIDEO_TS folder, which no shrink makes smaller.
fs::path FootageWithContent(const fs::path& folder)
{
    fs::create_directories(folder / "Extras");
    fs::copy(Footage() / "VIDEO_TS", folder / "VIDEO_TS", fs::copy_options::recursive);
    std::mt19937 random(7);
    std::string bytes(1'400'000, '\0');
    for (char& byte : bytes)
        byte = static_cast<char>(random());
    WriteText(folder / "Extras" / "Photos.jpg", bytes);
    WriteText(folder / "Read me.txt", "A copy of the trip.\n");
    return folder;
}

class NoProgress : public MacProgress {};

// The least blank the engine copies the job onto: its converter's least target, with the converter's
// reserve and the volume's own sectors on top.
int64_t EngineFloor(CQuilvarCache& cache, int64_t fixed)
{
    TempFolder out;
    NoProgress progress;
    QuilvarConverter converter(*cache.GetAnalyzer(), cache.settings, &progress);
    EXPECT_NE(converter.Run(out.Path().c_str(), 1), 0);
    EXPECT_GT(converter.SmallestTarget(), 0);
    return CQuilvarTranscoder::RoomFor(converter.SmallestTarget()) + fixed;
}

// The "smaller" figure the sheet shows for the blank in the recorder; -1 when it shows none.
int32_t SheetPromise(CQuilvarCache& cache)
{
    CQuilvarSettingsSheet sheet(nullptr, &cache, false);
    int32_t percent = -1;
    QTimer::singleShot(0, [&] {
        percent = sheet.GetFigures().percent;
        sheet.GetDialog()->reject();
    });
    sheet.Run();
    return percent;
}

struct Written {
    int64_t volumeSectors = -1;  // of the copy's volume, -1 when the write refused it
    int64_t videoSectors = 0;    // of its VIDEO_TS folder
};

// The copy the write makes on the blank in the recorder, as the window starts it.
Written WriteCopy(CQuilvarCache& cache, RecordedAlerts& alerts)
{
    CQuilvarDisc disc(kDiscTypeCopyFolder);
    disc.SetQuilvarDetails(cache, cache.GetAnalyzer());
    CProgressIndicator progress;
    Written written;
    try {
        disc.EncodeAndBuild(&progress);
    } catch (const LException& failure) {
        ADD_FAILURE() << "refused with " << failure.GetErrorCode() << ": "
                      << testing::PrintToString(alerts.alertTexts) << testing::PrintToString(alerts.texts);
        return written;
    }
    written.volumeSectors = disc.NthTrack(1)->GetTrackData()->GetNumSectors();
    written.videoSectors = SectorsIn(fs::path(disc.GetTempFolder().GetPOSIXPath()) / "VIDEO_TS");
    return written;
}

}  // namespace

TEST(CopyPromise, TheSheetPromisesWhatTheCopyWritesOnEveryBlankDownToTheEnginesLeast)
{
    TempFolder work;
    RecordedAlerts alerts;
    SimulatedRecorder drive;
    const struct {
        const char* what;
        fs::path source;
        bool content;
        QuilvarSettings::CopyMode mode;
    } sources[] = {
        {"a VIDEO_TS folder alone", Footage(), false, QuilvarSettings::kCopyWholeDisc},
        {"a folder with DVD-ROM content", FootageWithContent(work / "Trip"), true,
         QuilvarSettings::kCopyWholeDisc},
        {"the main title of a disc with extras", FootageWithExtras(), false,
         QuilvarSettings::kCopyMainTitles},
    };
    for (const auto& source : sources) {
        SCOPED_TRACE(source.what);
        CQuilvarCache cache(false);
        CQuilvarDisc counter(kDiscTypeCopyFolder);
        const TFSSpec spec = TFSSpec::FromPOSIXPath(source.source.string());
        ASSERT_TRUE(cache.AddSource(spec, false, counter.CountDVDROMContentSectors(spec)));
        QuilvarSettings settings = cache.settings;
        settings.copyDVDROMContent = source.content;
        settings.copyMode = source.mode;
        cache.SetQuilvarSettings(settings);
        // What the job copies: a whole disc's files, or the cells of the titles it compiles.
        const int64_t video = source.mode == QuilvarSettings::kCopyWholeDisc
                                  ? SectorsIn(source.source / "VIDEO_TS")
                                  : cache.GetAnalyzer()->GetTotalSourceSize(cache.settings, nullptr, nullptr);
        const int64_t fixed = cache.FixedSectors(cache.settings);
        const int64_t floor = EngineFloor(cache, fixed);
        ASSERT_LT(floor, video + fixed);
        // From the engine's least to a blank that holds the whole source but for the volume's sectors.
        for (const int64_t blank : {floor, floor + (video - floor) / 4, floor + (video - floor) / 2,
                                    floor + (video - floor) * 3 / 4, video}) {
            SCOPED_TRACE(testing::Message() << blank << " sectors, floor " << floor << ", video " << video);
            ASSERT_TRUE(drive.Load(platform::scsi::MediumKind::kDvdPlusR, uint64_t(blank)));
            const int32_t promise = SheetPromise(cache);
            const Written copy = WriteCopy(cache, alerts);
            ASSERT_GE(copy.volumeSectors, 0);
            EXPECT_LE(copy.volumeSectors, blank) << "the copy fits its blank";
            const double smaller = 100.0 * (1.0 - double(copy.videoSectors) / double(video));
            EXPECT_NEAR(promise, smaller, kPromiseSlack) << copy.videoSectors << " sectors of video written";
        }
    }
}
