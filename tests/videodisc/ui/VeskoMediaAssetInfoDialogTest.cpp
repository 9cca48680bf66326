// The item information sheet through its commands, over movies made by ffmpeg with one, three and
// nine sound tracks, and once under Xvfb with real typing and clicks. The AssetInfoDisplay suite runs
// the OnAssetInfoDisplay test in a child on Xvfb and openbox; pictures go into the folder that
// EDITORS_SHOTS names, when it is set.
#include "videodisc/ui/VeskoMediaAssetInfoDialog.h"

#include "EditorFixtures.h"
#include "framework/app/CApplication.h"
#include "framework/views/CWindow.h"
#include "support/TestFiles.h"
#include "videodisc/ui/MediaAssetEditors.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace {

using namespace assetinfo;
namespace fs = std::filesystem;
using Dialog = VeskoMediaAssetInfoDialog;

// Reads what the sheet shows, not what the item stores. An edit field is tried first; any other id
// passed here must name a label, because the second cast is used unchecked.
QString Text(CNibDialog& window, const THIViewID& id)
{
    QWidget* view = window.FindHIView(id, true).Get();
    if (auto* edit = qobject_cast<QLineEdit*>(view))
        return edit->text();
    return qobject_cast<QLabel*>(view)->text();
}

// The result is null when the view is not a combo box. The pointer belongs to the dialog's window,
// so it is good only while that dialog lives.
QComboBox* Streams(const Dialog& dialog)
{
    return qobject_cast<QComboBox*>(dialog.GetNibDialog()->FindHIView(kAudioStreamID, true).Get());
}

// Movies in a folder of the test's own, and the application the sheets belong to.
struct Movies {
    // Tests create this before their assets and dialogs, so the application and the folder are
    // destroyed after them.
    Movies() { app.InitializeApp(); }
    CApplication app;
    TempFolder temp;
    fs::path Make(const std::string& name, int audioStreams)
    {
        const fs::path file = temp / name;
        editors::MakeMovie(file, 2, audioStreams);
        return file;
    }
};

TEST(AssetInfoDialog, ShowsTheFileAndItsFormatsAndChoosesASoundTrack)
{
    Movies movies;
    auto asset = editors::AssetOf(movies.Make("Harbour at Dusk.mov", 3));
    ASSERT_TRUE(asset);
    Dialog dialog;
    // The two flags say whether there is a previous and a next item, in that order; the button
    // checks below depend on it. The dialog is set up first and given its item afterwards, which
    // fills the fields.
    dialog.IMediaAssetInfoDialog(false, true, TCFString(), TCFString());
    dialog.SetCurrentAsset(asset.get());
    CNibDialog& window = *dialog.GetNibDialog();

    EXPECT_EQ(Text(window, kNameID), "Harbour at Dusk.mov");
    // ^0 and ^1 are the places in the format text where values are put in. One left over would
    // mean the text was shown unfilled.
    const QString format = Text(window, kFormatID);
    EXPECT_FALSE(format.contains(QStringLiteral("^0")) || format.contains(QStringLiteral("^1")))
        << format.toStdString();
    EXPECT_TRUE(format.contains(asset->GetFileInfo()->GetVideoFormatDescription().Ref()))
        << format.toStdString();
    EXPECT_EQ(Text(window, kDescription1ID), asset->GetAssetDescription(1).Ref());
    // The walk buttons show arrows; the first row has no previous one.
    EXPECT_EQ(window.FindHIView(kNextID, true).GetTitle().Ref(), QString(QChar(0x21E2)));
    EXPECT_EQ(window.FindHIView(kPreviousID, true).GetTitle().Ref(), QString(QChar(0x21E0)));
    EXPECT_TRUE(window.FindHIView(kNextID, true).IsEnabled());
    EXPECT_FALSE(window.FindHIView(kPreviousID, true).IsEnabled());

    // Three tracks: the pop-up lists them, each item sending its own command.
    QComboBox* streams = Streams(dialog);
    ASSERT_FALSE(streams->isHidden());
    ASSERT_EQ(streams->count(), 3);
    EXPECT_EQ(streams->currentIndex(), 0);
    // The last letter of the command counts tracks from A, so AudA is index 0 and AudC index 2,
    // the same as the item's row.
    EXPECT_EQ(streams->itemData(2).toUInt(), uint32_t(platform::FourCharCode("AudC")));

    EXPECT_EQ(dialog.ProcessHICommand(uint32_t(platform::FourCharCode("AudC"))), noErr);
    // The chosen track is kept in the item and in its sound file's information, and the pop-up
    // shows it as well. All three have to move together.
    EXPECT_EQ(asset->GetAudioStreamIndex(), 2);
    EXPECT_EQ(asset->GetAudioFileInfo()->GetCurrentAudioIndex(), 2);
    EXPECT_EQ(streams->currentIndex(), 2);
    // A track the file does not have changes nothing, and is still taken as handled.
    EXPECT_EQ(dialog.ProcessHICommand(uint32_t(platform::FourCharCode("AudH"))), noErr);
    EXPECT_EQ(asset->GetAudioStreamIndex(), 2);
}

TEST(AssetInfoDialog, ThePopUpShowsOnlyWhenThereIsAChoiceAndAtMostEightTracks)
{
    Movies movies;
    // Commands run from AudA to AudH, which gives eight items at most: the ninth track of the last
    // file gets none. With a single track there is nothing to choose and the pop-up is hidden.
    const std::pair<int, int> cases[] = {{1, -1}, {2, 2}, {9, 8}};  // tracks in the file, items (-1 hidden)
    for (const auto& [tracks, items] : cases) {
        auto asset = editors::AssetOf(movies.Make("tracks" + std::to_string(tracks) + ".mov", tracks));
        ASSERT_TRUE(asset);
        Dialog dialog;
        dialog.IMediaAssetInfoDialog(false, false, TCFString(), TCFString());
        dialog.SetCurrentAsset(asset.get());
        QComboBox* streams = Streams(dialog);
        if (items < 0)
            EXPECT_TRUE(streams->isHidden()) << tracks;
        else
            EXPECT_EQ(streams->count(), items) << tracks;
    }
}

TEST(AssetInfoDialog, SoundFromASecondFileNamesBothFiles)
{
    Movies movies;
    auto asset = editors::AssetOf(movies.Make("Pier.vob", 1));
    ASSERT_TRUE(asset);
    const fs::path song = movies.temp / "Night Song.mp3";
    editors::MakeSong(song, 3, "Night Song");
    // Declared before the dialog, so it still exists for as long as the dialog can ask for the
    // sound file's name.
    const CFileInfo sound(TFSSpec::FromPOSIXPath(song.string()));
    asset->SetAudioFileInfo(&sound);
    Dialog dialog;
    dialog.IMediaAssetInfoDialog(false, false, TCFString(), TCFString());
    dialog.SetCurrentAsset(asset.get());
    // The video comes first, and both appear as bare file names without their folder.
    EXPECT_EQ(Text(*dialog.GetNibDialog(), kNameID), "Pier.vob + Night Song.mp3");
}

// Each way of ending the sheet: where it says to go, and whether the typed title reached the item.
TEST(AssetInfoDialog, EndingTheSheetStoresTheTextsExceptOnCancelAndSaysWhereToGo)
{
    InstallMediaAssetEditors();
    Movies movies;
    auto asset = editors::AssetOf(movies.Make("Lighthouse.vob", 1));
    ASSERT_TRUE(asset);
    const TCFString original = asset->GetAssetDescription(1);
    struct Case {
        uint32_t command;
        int32_t navigation;
        bool stored;
    };
    const Case cases[] = {{CDialogDirector::kHICommandCancel, kStay, false},
                          {CDialogDirector::kHICommandOK, kStay, true},
                          {kCmdNext, kGoNext, true},
                          {kCmdPrevious, kGoPrevious, true}};
    for (const Case& c : cases) {
        // Each case starts from the same title. Without this, the text stored by one case would
        // still be there for the next.
        asset->SetAssetDescription(1, original);
        // The command's number in hexadecimal makes the text different for each case, so a title
        // left by an earlier one cannot pass for this one.
        const QString typed = QStringLiteral("Typed before %1").arg(c.command, 0, 16);
        // Arranged before DoEdit, which returns only when the sheet has ended. The callback runs
        // during that call, once GetCurrent gives a dialog, and its command is what ends the
        // sheet.
        editors::WhenUp([] { return Dialog::GetCurrent(); },
                        [&](CNibDialog& window) {
                            window.FindHIView(kDescription1ID, true).SetEditText(TCFString(typed));
                            Dialog::GetCurrent()->ProcessHICommand(c.command);
                        });
        // The item's own editor: this kind has none, so the information sheet runs.
        EXPECT_EQ(asset->DoEdit(true, true), c.navigation) << c.command;
        EXPECT_EQ(asset->GetAssetDescription(1).Ref(), c.stored ? typed : original.Ref()) << c.command;
    }
}

TEST(AssetInfoDialog, StandardTextsStayAfterCancelAndRevertShowsTheStoredOnes)
{
    Movies movies;
    auto asset = editors::AssetOf(movies.Make("Quay.vob", 1));
    ASSERT_TRUE(asset);
    // Read before the item gets its own title, so the checks below can tell the standard text from
    // the stored one.
    const TCFString standard = asset->GetDefaultAssetDescription(1);
    asset->SetAssetDescription(1, TCFString("My own title"));
    Dialog dialog;
    dialog.IMediaAssetInfoDialog(false, false, TCFString(), TCFString());
    dialog.SetCurrentAsset(asset.get());
    CNibDialog& window = *dialog.GetNibDialog();
    // This changes only the field on the sheet. Revert then reads the item again, which still
    // holds "My own title".
    window.FindHIView(kDescription1ID, true).SetEditText(TCFString("Half typed"));
    dialog.ProcessHICommand(kCmdRevert);
    EXPECT_EQ(Text(window, kDescription1ID), "My own title");
    dialog.ProcessHICommand(kCmdDefaults);
    EXPECT_EQ(Text(window, kDescription1ID), standard.Ref());
    dialog.ProcessHICommand(CDialogDirector::kHICommandCancel);
    // Standard texts go into the item as soon as the command runs, not when the sheet is accepted.
    // Cancel drops what is typed in the fields but does not bring "My own title" back.
    EXPECT_EQ(asset->GetAssetDescription(1).Ref(), standard.Ref());
}

TEST(OnAssetInfoDisplay, TypedTextsAndTheNextButtonUnderRealInput)
{
    // In an ordinary run without a display this test is skipped; the AssetInfoDisplay test at the
    // end starts it again in a child that has one.
    if (!OnX())
        GTEST_SKIP() << "needs an X display";
    UseChildDisplay("ASSET_INFO_DISPLAY");
    Movies movies;
    const Rect bounds{60, 60, 560, 760};
    CWindow parent(&bounds, false, CWindow::kDocumentProc, false, false, nullptr);
    parent.GetMacWindow()->setWindowTitle(QStringLiteral("Holiday"));
    parent.GetMacWindow()->show();
    // The parent has to be in place before the sheet opens, since the clicks below land at real
    // screen positions.
    ASSERT_TRUE(xdisplay::WaitUntilSettled(parent.GetMacWindow()));

    auto asset = editors::AssetOf(movies.Make("Harbour at Dusk.mov", 3));
    ASSERT_TRUE(asset);
    asset->UpdatePreview();
    bool previousEnabled = true;
    // Set up ahead of RunMediaAssetInfoDialog, which does not return until the sheet ends. The
    // button's state is copied to a local because the window is there only while the sheet runs.
    editors::WhenUp([] { return Dialog::GetCurrent(); },
                    [&](CNibDialog& window) {
                        editors::Shot(window.GetMacWindow(), "asset-info");
                        previousEnabled = window.FindHIView(kPreviousID, true).IsEnabled();
                        editors::Click(window, kDescription2ID);
                        // Selects the text already in the field, so that typing replaces it
                        // instead of adding to it.
                        xdisplay::PressKey("ctrl+a");
                        xdisplay::TypeText(QStringLiteral("Boats coming home"));
                        // Typed keys arrive as events from the X server. They need time to be
                        // handled before the picture is taken and Next is clicked.
                        RunEventsFor(100);
                        editors::Shot(window.GetMacWindow(), "asset-info-typed");
                        xdisplay::Screenshot(QStringLiteral("asset-info-screen.png"));
                        // This must stay the last step: the click ends the sheet, and the run
                        // below then returns kGoNext.
                        editors::Click(window, kNextID);
                    });
    EXPECT_EQ(Dialog::RunMediaAssetInfoDialog(asset.get(), false, true), kGoNext);
    EXPECT_FALSE(previousEnabled);
    EXPECT_EQ(asset->GetAssetDescription(2).UTF8(), "Boats coming home");
}

TEST(AssetInfoDisplay, UnderXvfbWithAWindowManager)
{
    // The filter has to match the whole test name, so the child runs the OnAssetInfoDisplay suite
    // and not this test again. The variable name must be the one passed to UseChildDisplay.
    RunChildOnXvfb("OnAssetInfoDisplay.*", "ASSET_INFO_DISPLAY", 5210, {"Xvfb", "openbox", "xdotool"});
}

}  // namespace
