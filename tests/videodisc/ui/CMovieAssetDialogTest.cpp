// The movie editor over movies made by ffmpeg: the chapter menu, the range it opens with and stores,
// frame steps, play and pause by key, and the button picture.
#include "videodisc/ui/CMovieAssetDialog.h"

#include "EditorFixtures.h"
#include "framework/app/CApplication.h"
#include "support/TestFiles.h"
#include "videodisc/VeskoMediaAssetMovie.h"
#include "videodisc/VeskoMediaAssetSoundFile.h"
#include "videodisc/ui/MediaAssetEditors.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>

#include <gtest/gtest.h>

namespace {

using namespace movieeditor;
namespace fs = std::filesystem;
// Movie times are counted in 1/90000 second, so a four-second movie is 360000 long.
constexpr int64_t kSecond = 90000;

// A generated movie, its asset and the editor on it. The order of the fields matters: they are
// destroyed in reverse, so the dialog goes before the asset it was built on, and both go before
// the folder with the file and the application.
struct Editor {
    explicit Editor(const std::string& name, int seconds = 4)
    {
        app.InitializeApp();
        editors::MakeMovie(temp / name, seconds, 1);
        asset = editors::AssetOf(temp / name);
        // A second, non-owning pointer to what asset owns. It is null when the file did not become
        // a movie asset, which is why the tests assert on it before they open the editor.
        movie = dynamic_cast<VeskoMediaAssetMovie*>(asset.get());
    }
    void Open()
    {
        // Open may be called again on the same Editor, to see how changed settings of the movie
        // are shown. The new dialog is constructed before the assignment destroys the old one, so
        // pointers to the old one's controls must not be used afterwards.
        dialog = std::make_unique<CMovieAssetDialog>(*movie);
        dialog->IMovieAssetDialog(false, false);
    }
    CNibDialog& Window() const { return *dialog->GetNibDialog(); }
    QComboBox* Chapters() const
    {
        return qobject_cast<QComboBox*>(Window().FindHIView(kChaptersID, true).Get());
    }
    MovieTimeInfo Time() const
    {
        MovieTimeInfo info;
        dialog->GetMovieView()->GetTimeInfo(&info);
        return info;
    }

    CApplication app;
    TempFolder temp;
    std::unique_ptr<VeskoMediaAsset> asset;
    VeskoMediaAssetMovie* movie = nullptr;
    std::unique_ptr<CMovieAssetDialog> dialog;
};

TEST(MovieAssetDialog, TheChapterMenuMapsItsItemsToMinutes)
{
    // Items and minutes do not run in step: item 5 is 3 minutes, but item 6 is 5 and item 7 is 10.
    // Item 1 stands for the special value -1.
    const std::pair<int32_t, int32_t> table[] = {{1, -1}, {2, 0}, {3, 1}, {4, 2}, {5, 3}, {6, 5}, {7, 10}};
    for (const auto& [item, minutes] : table) {
        EXPECT_EQ(CMovieAssetDialog::MenuItemToChapterMinutes(item), minutes);
        EXPECT_EQ(CMovieAssetDialog::ChapterMinutesToMenuItem(minutes), item);
    }
    for (const int32_t item : {0, 8, -3})
        EXPECT_EQ(CMovieAssetDialog::MenuItemToChapterMinutes(item), 0) << item;
    // Here 0 is no item at all, since items count from 1; it reports an interval that the menu
    // does not list. In the other direction 0 minutes is a real value, that of item 2.
    for (const int32_t minutes : {4, 7, -2, 60})
        EXPECT_EQ(CMovieAssetDialog::ChapterMinutesToMenuItem(minutes), 0) << minutes;
}

// An interval the menu does not list is shown as it is and kept on OK, not replaced by "None".
TEST(MovieAssetDialog, AnIntervalTheMenuLacksIsShownAndKept)
{
    Editor editor("Ferry.vob");
    ASSERT_TRUE(editor.movie);
    editor.movie->SetChapterMinutes(4);
    editor.Open();
    QComboBox* chapters = editor.Chapters();
    // The seven regular items and one added for the 4 minutes; the added one comes last, at index
    // 7, because the combo box counts from 0.
    ASSERT_EQ(chapters->count(), 8);
    EXPECT_EQ(chapters->currentIndex(), 7);
    EXPECT_EQ(chapters->currentText(), QStringLiteral("Every 4 minutes (as set before)"));
    editor.dialog->UpdateAssetInfo(editor.movie);
    EXPECT_EQ(editor.movie->GetChapterMinutes(), 4);

    // Index 2 is item 3, which means 1 minute; choosing a listed item must win over the interval
    // kept from before.
    chapters->setCurrentIndex(2);
    editor.dialog->UpdateAssetInfo(editor.movie);
    EXPECT_EQ(editor.movie->GetChapterMinutes(), 1);

    // A listed interval opens on its own item, and the extra one is not there.
    editor.Open();
    EXPECT_EQ(editor.Chapters()->count(), 7);
    EXPECT_EQ(editor.Chapters()->currentIndex(), 2);
}

TEST(MovieAssetDialog, TheRangeOpensInsideTheMovieAndIsStoredFromOneMarker)
{
    Editor editor("Quay.vob");
    ASSERT_TRUE(editor.movie);
    struct Case {
        int64_t start;
        int64_t end;
        bool whole;
    };
    // The first range reaches outside the four-second movie at both ends and the second is empty,
    // so both open as the whole movie. The third lies inside and must come through unchanged.
    for (const Case& c :
         {Case{-kSecond, 99 * kSecond, true}, Case{0, 0, true}, Case{kSecond, 2 * kSecond, false}}) {
        editor.movie->SetStartTime90000(c.start);
        editor.movie->SetEndTime90000(c.end);
        editor.Open();
        const KavriMarkers markers = editor.dialog->GetTimeline().GetMarkers();
        ASSERT_EQ(markers.Count(), 1);
        const int64_t movieEnd = editor.Time().endTime;
        // The end is read from the view and not taken as exactly 360000, because a movie ends on a
        // whole frame; 6000 is just under two frames of 3003.
        EXPECT_NEAR(double(movieEnd), 4 * kSecond, 6000);
        EXPECT_EQ(markers.Marker(0), c.whole ? KavriMarker(0, movieEnd) : KavriMarker(c.start, c.end))
            << c.start;
    }
    // The duration line shows the kept part.
    EXPECT_TRUE(
        qobject_cast<QLabel*>(editor.Window().FindHIView(kDurationID, true).Get())->text().contains("00:01"));

    // With two markers the range stays as the item has it.
    KavriMarkers two;
    two.AddMarker(KavriMarker(0, kSecond / 2));
    two.AddMarker(KavriMarker(kSecond, 2 * kSecond));
    editor.dialog->GetTimeline().Display()->SetMarkers(two);
    // 5 is a value that neither marker holds: had the range been stored from one of them, the
    // start would now be 0 or 90000.
    editor.movie->SetStartTime90000(5);
    editor.dialog->UpdateAssetInfo(editor.movie);
    EXPECT_EQ(editor.movie->GetStartTime90000(), 5);
    // With one it is stored.
    KavriMarkers one;
    one.AddMarker(KavriMarker(kSecond / 2, 3 * kSecond));
    editor.dialog->GetTimeline().Display()->SetMarkers(one);
    editor.dialog->UpdateAssetInfo(editor.movie);
    EXPECT_EQ(editor.movie->GetStartTime90000(), kSecond / 2);
    EXPECT_EQ(editor.movie->GetEndTime90000(), 3 * kSecond);
}

TEST(MovieAssetDialog, ArrowsStepFramesAndSpacePlaysAndPauses)
{
    Editor editor("Pier.vob");
    ASSERT_TRUE(editor.movie);
    editor.movie->SetPreviewTime(0);
    editor.Open();
    const int32_t frame = editor.Time().frameDuration;
    // 90000 / 3003 is about 29.97 frames a second, so the three steps below end at 9009.
    EXPECT_EQ(frame, 3003);
    // 0x1C is the left arrow and 0x1D the right one. A step back from the first frame must stay at
    // 0 and not go negative.
    editor.dialog->DoKeyDown(char(0x1C), 0, EventRecord{});
    EXPECT_EQ(editor.Time().currentTime, 0);
    for (int i = 0; i < 3; ++i)
        editor.dialog->DoKeyDown(char(0x1D), 0, EventRecord{});
    EXPECT_EQ(editor.Time().currentTime, 3 * frame);
    // The view and the timeline each have a current time, and a step has to move both.
    EXPECT_EQ(editor.dialog->GetTimeline().Display()->GetCurrentTime(), 3 * frame);

    QWidget* play = editor.Window().FindHIView(kPlayID, true).Get();
    QWidget* pause = editor.Window().FindHIView(kPauseID, true).Get();
    // Play and pause are two views that take turns. isHidden tells a widget's own state, whereas
    // isVisible would also depend on its window being shown.
    EXPECT_FALSE(play->isHidden());
    EXPECT_TRUE(pause->isHidden());
    editor.dialog->DoKeyDown(' ', 0, EventRecord{});
    EXPECT_TRUE(editor.dialog->GetMovieView()->IsPlaying());
    EXPECT_TRUE(play->isHidden());
    EXPECT_FALSE(pause->isHidden());
    // A frame step while playing pauses first.
    editor.dialog->NextFrame();
    EXPECT_FALSE(editor.dialog->GetMovieView()->IsPlaying());
    EXPECT_FALSE(play->isHidden());
}

TEST(MovieAssetDialog, TheFrameShownBecomesTheButtonPictureAndSwitchingTabsFollowsTheRange)
{
    Editor editor("Harbour.vob");
    ASSERT_TRUE(editor.movie);
    // The remembered tab is static and outlives any dialog, so it has to be set before Open, and
    // the end of the test sets the texts' tab again for the tests that follow in the same process.
    CMovieAssetDialog::SetRememberedTab(kChaptersTab);
    editor.Open();
    auto* tabs = qobject_cast<QTabWidget*>(editor.Window().FindHIView(kTabsID, true).Get());
    EXPECT_EQ(tabs->currentIndex(), 1);
    editor.dialog->GetMovieView()->GotoTime(2 * kSecond);
    EXPECT_EQ(editor.dialog->ProcessHICommand(kCmdUseFrame), noErr);
    EXPECT_EQ(editor.movie->GetPreviewTime(), 2 * kSecond);
    EXPECT_FALSE(editor.movie->GetPreview().isNull());

    // Trimmed to one second: the third text, the length, follows when the texts' tab comes up.
    KavriMarkers one;
    one.AddMarker(KavriMarker(kSecond, 2 * kSecond));
    editor.dialog->GetTimeline().Display()->SetMarkers(one);
    tabs->setCurrentIndex(0);
    // No UpdateAssetInfo is called here: switching the tab has itself stored the marker's range in
    // the movie, from 90000 to 180000.
    EXPECT_EQ(editor.movie->GetEndTime90000() - editor.movie->GetStartTime90000(), kSecond);
    EXPECT_EQ(
        qobject_cast<QLineEdit*>(editor.Window().FindHIView(assetinfo::kDescription3ID, true).Get())->text(),
        editor.movie->GetAssetDescription(3).Ref());
    CMovieAssetDialog::SetRememberedTab(kTextsTab);
}

// A song plays as its sound under its picture, for as long as the sound lasts.
TEST(MovieAssetDialog, ASongPlaysUnderItsPicture)
{
    CApplication app;
    app.InitializeApp();
    TempFolder temp;
    editors::MakeSong(temp / "Evening.flac", 3, "Evening");
    auto asset = editors::AssetOf(temp / "Evening.flac");
    // A song's asset also derives from the movie asset, which is what lets the movie editor take
    // it.
    auto* song = dynamic_cast<VeskoMediaAssetMovie*>(asset.get());
    ASSERT_TRUE(song);
    ASSERT_EQ(song->GetAssetType(), kMediaAssetSoundFile);
    CMovieAssetDialog dialog(*song);
    dialog.IMovieAssetDialog(false, false);
    TMovieView* view = dialog.GetMovieView();
    ASSERT_NE(view->GetMovie(), nullptr);
    MovieTimeInfo info;
    view->GetTimeInfo(&info);
    EXPECT_NEAR(double(info.endTime), 3 * kSecond, 2000);
    EXPECT_EQ(dialog.GetTimeline().GetMarkers().Marker(0), KavriMarker(0, info.endTime));
    // 2000 is about 22 ms into the song, so a picture must be there from near the start.
    EXPECT_FALSE(view->GetMovie()->CurrentPicture(2000).isNull());
    // A picture of the user's own is shown over the sound.
    const fs::path cover = temp / "cover.jpg";
    editors::MakePicture(cover, 3, "320x240");
    const CFileInfo picture(TFSSpec::FromPOSIXPath(cover.string()));
    auto* withPicture = dynamic_cast<VeskoMediaAssetSoundFile*>(song);
    ASSERT_TRUE(withPicture);
    withPicture->SetPictureFileInfo(&picture);
    // The picture was set after the first dialog had opened, so a new one is built to show it.
    CMovieAssetDialog withCover(*song);
    withCover.IMovieAssetDialog(false, false);
    ASSERT_NE(withCover.GetMovieView()->GetMovie(), nullptr);
    const QImage shown = withCover.GetMovieView()->GetMovie()->CurrentPicture(2000);
    // The size tells the pictures apart, since the cover was made 320 by 240. The length checked
    // below must still be that of the sound, although a still picture now lies over it.
    EXPECT_EQ(shown.size(), QSize(320, 240));
    withCover.GetMovieView()->GetTimeInfo(&info);
    EXPECT_NEAR(double(info.endTime), 3 * kSecond, 2000);
}

}  // namespace
