// A video disc saved as an image from its window, with a movie that went bad after it was added.
#include "AppFixture.h"

#include "app/CVeskoDoc.h"
#include "app/CZivaCommonApp.h"
#include "app/MainDiscTypes.h"
#include "core/Failure.h"
#include "disc/DiscTypes.h"
#include "dvdcopy/CQuilvarDisc.h"
#include "media/convert/probe/CFileInfo.h"
#include "support/ErrorOf.h"
#include "support/LogFile.h"
#include "support/Shell.h"
#include "support/TestFiles.h"
#include "videodisc/UVeskoMediaAsset.h"
#include "videodisc/VeskoMediaAsset.h"
#include "videodisc/VeskoMediaAssetList.h"
#include "videodisc/disc/CVideoDisc.h"
#include "videodisc/encoder/UVeskoMediaAssetEncoder.h"

#include <gmock/gmock.h>

#include <algorithm>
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

// A 90-minute Video CD is 113% of an 80-minute CD: the write to a CD-R refuses it before it starts, and
// the image save asks before it makes an image no CD holds. A project that fits is saved unasked.
TEST_F(VideoDiscSave, AnImageOfAProjectOverItsDiscIsSavedOnlyWhenTheUserSaysSo)
{
    gPrefs->SetVideoFormat(kVideoFormatVCD);
    struct Case {
        const char* name;
        int seconds;
        const char* answer;
        bool asked;
        bool saved;
    };
    for (const Case& c : {Case{"90 minutes, cancelled", 90 * 60, "Cancel", true, false},
                          Case{"4 seconds", 4, "", false, true}}) {
        SCOPED_TRACE(c.name);
        fDocument->SetDiscType(kDiscTypeVideo);
        auto* disc = dynamic_cast<CVideoDisc*>(fDocument->GetDisc());
        ASSERT_NE(disc, nullptr);
        // A picture a second and silence are made quickly however long they last.
        const fs::path movie = fWork / (std::to_string(c.seconds) + ".mkv");
        ASSERT_EQ(Shell("ffmpeg -v error -y -f lavfi -i color=c=navy:size=352x240:rate=1 -f lavfi -i "
                        "anullsrc=r=44100 -t " +
                        std::to_string(c.seconds) + " -c:v libx264 -preset ultrafast -c:a aac " +
                        Quoted(movie.string()))
                      .status,
                  0);
        CFileInfo info(TFSSpec::FromPOSIXPath(movie.string()));
        disc->InsertAsset(UVeskoMediaAsset::CreateMediaAsset(info, false).release(), 0x7FFF);
        AlertsSeen alerts;
        alerts.fAnswer = QString::fromLatin1(c.answer);
        const fs::path image = fWork / (std::to_string(c.seconds) + ".bin");
        const CaughtFailure failure = FailureOf(
            [&] { fDocument->DoSaveAsImage(TFSSpec::FromPOSIXPath(image.string()), false, false); });
        const auto question =
            std::find_if(alerts.fTexts.begin(), alerts.fTexts.end(), [](const QString& text) {
                return text.contains(QStringLiteral("of an 80-minute CD"));
            });
        EXPECT_EQ(question != alerts.fTexts.end(), c.asked);
        if (c.asked) {
            EXPECT_THAT(question->toStdString(), HasSubstr("takes 11"));
        }
        EXPECT_EQ(fs::exists(image), c.saved);
        EXPECT_EQ(failure.code, c.saved ? 0 : kErrQuietCancel);
        disc->GetAssets(true)->DisposeAllAssets();
    }
}

}  // namespace
