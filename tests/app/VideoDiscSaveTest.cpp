// A video disc saved as an image from its window, with a movie that went bad after it was added.
#include "AppFixture.h"

#include "app/CVeskoDoc.h"
#include "app/CZivaCommonApp.h"
#include "app/MainDiscTypes.h"
#include "disc/DiscTypes.h"
#include "dvdcopy/CQuilvarDisc.h"
#include "media/convert/probe/CFileInfo.h"
#include "support/ErrorOf.h"
#include "support/LogFile.h"
#include "support/Shell.h"
#include "support/TestFiles.h"
#include "videodisc/UVeskoMediaAsset.h"
#include "videodisc/VeskoMediaAsset.h"
#include "videodisc/disc/CVideoDisc.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <regex>

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

class VideoDiscSave : public testing::Test {
protected:
    VideoDiscSave()
    {
        InstallQuilvarDiscs();
        InstallVideoDiscs();
        fDocument = new CVeskoDoc;
        fDocument->InitializeDoc(fApp.Get(), false);
    }
    ~VideoDiscSave() override
    {
        gPrefs->SetVideoFormat(fVideoFormat);
        fDocument->SetDiscType(kFallbackDiscType);
        delete fDocument;
        gPrefs->SetDiscType(kFallbackDiscType);
    }

    StartedApp<CZivaCommonApp> fApp;
    CVeskoDoc* fDocument = nullptr;
    TempFolder fWork;
    int32_t fVideoFormat = gPrefs->GetVideoFormat();
};

// A movie cut short after it was added, as a copy that stopped leaves it: the image save fails where the
// movie is encoded, on the converter's threads; the failure that reaches the window names the place that
// raised it there, no image is left, and the log ends the save with the failure and that place after
// the disc's settings and phases.
TEST_F(VideoDiscSave, AMovieCutShortAfterItWasAddedFailsTheSaveWithThePlaceThatRaisedIt)
{
    // A DVD of a fresh user's standard, which the footage has.
    gPrefs->SetVideoFormat(3);
    fDocument->SetDiscType(kDiscTypeVideo);
    auto* disc = dynamic_cast<CVideoDisc*>(fDocument->GetDisc());
    ASSERT_NE(disc, nullptr);
    const fs::path movie = fWork / "Garden.mkv";
    ASSERT_EQ(Shell("ffmpeg -v error -y -f lavfi -i \"mandelbrot=size=720x576:rate=25,noise=alls=12:allf=t\" "
                    "-f lavfi -i sine=frequency=440 -t 6 -c:v libx264 -preset ultrafast -c:a aac " +
                    Quoted(movie.string()))
                  .status,
              0);
    CFileInfo info(TFSSpec::FromPOSIXPath(movie.string()));
    disc->InsertAsset(UVeskoMediaAsset::CreateMediaAsset(info, false).release(), 0x7FFF);
    const fs::path whole = fWork / "whole.mkv";
    fs::rename(movie, whole);
    ASSERT_TRUE(WriteFirstThird(whole.string(), movie.string()));
    const LogFile log;
    const fs::path image = fWork / "Garden Party.iso";
    const CaughtFailure failure =
        FailureOf([&] { fDocument->DoSaveAsImage(TFSSpec::FromPOSIXPath(image.string()), false, false); });
    EXPECT_NE(failure.code, 0);
    EXPECT_TRUE(std::regex_search(failure.place, std::regex(R"(^[a-z_]+(/[A-Za-z0-9_]+)+\.(cpp|h):[0-9]+ )")))
        << failure.place;
    for (const char* handsOn : {"CMediaConverter.cpp", "CMediaThread.cpp", "CDiscWriteThread.cpp",
                                "WorkerThread.cpp", "CVeskoDocWrite.cpp"})
        EXPECT_THAT(failure.place, ::testing::Not(HasSubstr(handsOn)));
    EXPECT_FALSE(fs::exists(image));
    EXPECT_EQ(log.MissingInOrder({"video disc settings: format DVD-Video", "Garden.mkv",
                                  "video disc: preparing and encoding the items",
                                  "image save ended: ", "failed: error " + std::to_string(failure.code),
                                  "raised at " + failure.place}),
              "")
        << log.Text();
}

}  // namespace
