// A video disc saved as an image from its window, with a movie that went bad after it was added; rows
// removed from its window and brought back by Edit › Undo.
#include "AppFixture.h"

#include "app/CQuilvarApp.h"
#include "app/CVeskoDoc.h"
#include "app/CZivaCommonApp.h"
#include "app/MainDiscTypes.h"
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
#include "videodisc/ui/CVUIControllerVideo.h"
#include "videodisc/ui/TMediaAssetTable.h"

#include <gmock/gmock.h>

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

}  // namespace
