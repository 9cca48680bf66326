// A video disc saved as an image from its window, with a movie that went bad after it was added; rows
// removed from its window and brought back by Edit › Undo.
#include "AppFixture.h"

#include "app/CQuilvarApp.h"
#include "app/CVeskoDoc.h"
#include "app/CZivaCommonApp.h"
#include "app/MainDiscTypes.h"
#include "core/Failure.h"
#include "disc/DiscTypes.h"
#include "dvdcopy/CQuilvarDisc.h"
#include "framework/app/Commands.h"
#include "framework/app/Globals.h"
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
#include "videodisc/ui/CVUIControllerVideo.h"
#include "videodisc/ui/TMediaAssetTable.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <filesystem>
#include <regex>

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// A grainy movie of `seconds` from one of ffmpeg's sources, with a tone, as a camera's file.
bool MakeMovie(const fs::path& movie, const std::string& source, int seconds)
{
    return Shell("ffmpeg -v error -y -f lavfi -i \"" + source +
                 ",noise=alls=12:allf=t\" -f lavfi -i sine=frequency=440 -t " + std::to_string(seconds) +
                 " -c:v libx264 -preset ultrafast -c:a aac " + Quoted(movie.string()))
               .status == 0;
}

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
    ASSERT_TRUE(MakeMovie(movie, "mandelbrot=size=720x576:rate=25", 6));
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

// Remove takes the selected rows away; Edit › Undo puts them back where they were, in their order, and
// undoing the undo takes them away again. Undo once stayed dimmed after a Remove.
TEST(VideoDiscRemove, RemovedRowsComeBackWhereTheyWereByUndo)
{
    StartedMainDocument<CQuilvarApp, CVeskoDoc> started;
    CVeskoDoc* const document = started.fDocument;
    ASSERT_NE(document, nullptr);
    document->SetDiscType(kDiscTypeVideo);
    auto* disc = dynamic_cast<CVideoDisc*>(document->GetDisc());
    auto* mode = dynamic_cast<CVUIControllerVideo*>(document->GetCurrentUIController());
    ASSERT_NE(disc, nullptr);
    ASSERT_NE(mode, nullptr);
    TempFolder work;
    const fs::path movie = work / "Pier.mkv";
    ASSERT_TRUE(MakeMovie(movie, "testsrc2=size=352x288:rate=25", 1));
    CFileInfo info(TFSSpec::FromPOSIXPath(movie.string()));
    VeskoMediaAssetList& list = *mode->GetAssetList();
    for (const char* name : {"Pier", "Harbour", "Lighthouse", "Dunes"}) {
        std::unique_ptr<VeskoMediaAsset> asset = UVeskoMediaAsset::CreateMediaAsset(info, false);
        ASSERT_TRUE(asset);
        asset->SetAssetDescription(1, TCFString(QString::fromLatin1(name)));
        list.InsertAsset(asset.release(), list.GetNumItems() + 1);
    }
    TMediaAssetTable& table = *mode->GetAssetTable();
    table.UpdateTable();
    const auto names = [&] {
        QStringList shown;
        for (int32_t i = 1; i <= list.GetNumItems(); ++i)
            shown << list.GetNthAsset(i)->GetAssetDescription(1).Ref();
        return shown.join(u',');
    };
    table.SelectCell(2, false, false);
    table.SelectCell(4, true, false);
    mode->DoRemove();
    EXPECT_EQ(names(), "Pier,Lighthouse");
    ASSERT_NE(started.fApp->GetLastTask(), nullptr) << "the remove can be undone";
    started.fApp->DoCommand(cmdUndo);
    EXPECT_EQ(names(), "Pier,Harbour,Lighthouse,Dunes");
    EXPECT_EQ(table.GetNumRows(), 4);
    started.fApp->DoCommand(cmdUndo);
    EXPECT_EQ(names(), "Pier,Lighthouse") << "undoing the undo removes them again";
    EXPECT_EQ(table.GetNumRows(), 2);
    document->SetDiscType(kFallbackDiscType);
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
