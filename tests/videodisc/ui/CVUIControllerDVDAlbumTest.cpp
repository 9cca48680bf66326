#include "VideoWindowFixture.h"

#include "core/prefs/CPreferenceDomain.h"
#include "core/prefs/CPreferences.h"
#include "framework/app/CApplication.h"
#include "framework/app/Commands.h"
#include "videodisc/ui/CVUIControllerDVDAlbum.h"
#include "videodisc/ui/CVideoSettingsSheet.h"

#include <gtest/gtest.h>

namespace {

using namespace videowindow;

// The "video format" of the settings file as Python's plistlib reads it.
std::string StoredVideoFormat()
{
    const std::string file = CPreferenceDomain::Named(CPreferences::sApplicationID).GetPath();
    return ShellOutput(
        "python3 -c \"import plistlib,sys; print(plistlib.load(open(sys.argv[1],'rb')).get('video "
        "format'))\" " +
        Quoted(file));
}

class DVDAlbum : public VideoWindow {
protected:
    void SetUp() override
    {
        VideoWindow::SetUp();
        fAlbum = std::make_unique<CVUIControllerDVDAlbum>(*fDocument, CVUIControllerDVDAlbum::kButtons);
    }
    void TearDown() override
    {
        fAlbum.reset();
        VideoWindow::TearDown();
    }

    std::unique_ptr<CVUIControllerDVDAlbum> fAlbum;
};

}  // namespace

TEST_F(DVDAlbum, DVDVideoIsInForceOnlyWhileTheAlbumIsOnShow)
{
    fPrefs.SetVideoFormat(1);
    fAlbum->SwapIn();
    EXPECT_EQ(fPrefs.GetVideoFormat(), 3);
    EXPECT_EQ(fAlbum->GetDiscType(), 20);
    // The document has no album disc: the steps that need one are left out.
    EXPECT_EQ(fAlbum->GetVideoDisc(), nullptr);
    fAlbum->SwapOut(false);
    EXPECT_EQ(fPrefs.GetVideoFormat(), 1);
}

TEST_F(DVDAlbum, AQuitWhileTheAlbumIsOnShowKeepsTheUsersFormat)
{
    for (const int32_t own : {1, 2, 4}) {
        fPrefs.SetVideoFormat(own);
        fAlbum->SwapIn();
        // Quitting writes the settings while the mode is still on show.
        ASSERT_TRUE(CPreferences::Flush());
        EXPECT_EQ(StoredVideoFormat(), std::to_string(own) + "\n");
        fAlbum->SwapOut(false);
    }
    // A choice the user makes meanwhile is theirs: stored, and in force once the album goes.
    fAlbum->SwapIn();
    fPrefs.SetVideoFormat(2);
    EXPECT_EQ(fPrefs.GetVideoFormat(), 3);
    ASSERT_TRUE(CPreferences::Flush());
    EXPECT_EQ(StoredVideoFormat(), "2\n");
    // Destroyed while on show, the album lets the user's format be in force again.
    fAlbum.reset();
    EXPECT_EQ(fPrefs.GetVideoFormat(), 2);
}

TEST_F(DVDAlbum, TheSettingsSheetOpensForTheAlbumAndOnlyOKMarksItsDiscChanged)
{
    CApplication app;
    fDocument->servedType = CVUIControllerDVDAlbum::kDiscType;
    ASSERT_EQ(fAlbum->GetVideoDisc(), fDocument->disc.get());
    static bool sawAlbumsDisc = false;
    static int32_t sResult = cmdCancel;
    const auto before = CVideoSettingsSheet::SetAnswererForTesting([](CVideoSettingsSheet& sheet) {
        // The sheet shows the album's disc.
        sawAlbumsDisc = sheet.View("dNam").GetEditText().Ref() == QStringLiteral("Holiday");
        return sResult;
    });
    fDocument->disc->SetChanged(false);
    fAlbum->DoMoreOptions(CVideoSettingsSheet::kMenuTab);
    EXPECT_TRUE(sawAlbumsDisc);
    EXPECT_FALSE(fDocument->disc->WasChanged(false));
    sResult = cmdOK;
    fAlbum->DoMoreOptions(0);
    EXPECT_TRUE(fDocument->disc->WasChanged(false));
    CVideoSettingsSheet::SetAnswererForTesting(before);
}

TEST(VideoFiles, AnEmptyListIsNotWorthAdding)
{
    EXPECT_FALSE(CVUIControllerVideo::GetRidOfVCDFiles({}));
    EXPECT_TRUE(CVUIControllerVideo::GetRidOfVCDFiles({TFSSpec::FromPOSIXPath("/")}));
}
