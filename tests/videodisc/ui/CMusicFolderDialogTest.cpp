// The music-folder editor: the pure rules of its pause menu, times and scanning; its player, list and
// keys through its commands over songs made by ffmpeg, whose lengths ffprobe judges; and once under
// Xvfb with real clicks and keys. The MusicFolderEditorDisplay suite runs the OnMusicFolderEditorDisplay
// test in a child on Xvfb and openbox; pictures go into the folder that EDITORS_SHOTS names, when set.
#include "videodisc/ui/CMusicFolderDialog.h"

#include "EditorFixtures.h"
#include "framework/app/CApplication.h"
#include "framework/views/CWindow.h"
#include "platform/windowing/Events.h"
#include "support/TestFiles.h"
#include "support/ui/AlertLog.h"
#include "videodisc/VeskoMediaAssetList.h"
#include "videodisc/VeskoMediaAssetMusicFolder.h"
#include "videodisc/VeskoMediaAssetSoundFile.h"
#include "videodisc/ui/MediaAssetEditors.h"
#include "videodisc/ui/TMediaAssetCell.h"
#include "videodisc/ui/TMediaAssetTable.h"
#include "videodisc/ui/TMovieView.h"
#include "views/dnd/CDropArea.h"
#include "views/tables/TTableViewCell.h"

#include <QComboBox>
#include <QLabel>
#include <QListView>
#include <QTabBar>
#include <QTabWidget>

#include <gmock/gmock.h>

#include <cmath>
#include <map>

namespace {

namespace fs = std::filesystem;
using namespace listeditor;
using namespace musicfoldereditor;
using Dialog = CMusicFolderDialog;

TEST(MusicFolderEditor, ThePauseMenuMapsItemsToSecondsAndBack)
{
    // Two items give the same pause: item 5 means 1 second, as item 1 does. Item 6 means no pause.
    const std::pair<int32_t, int32_t> chosen[] = {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 1}, {6, 0}};
    for (const auto& [item, seconds] : chosen)
        EXPECT_EQ(Dialog::SecondsForPauseItem(item), seconds) << item;
    // The way back is no exact inverse. Negative values count as no pause and show item 6, and
    // values above 4 show item 4, so a stored 7 appears as 4. Item 1 stands for 1 second, never
    // item 5.
    const std::pair<int32_t, int32_t> shown[] = {{-3, 6}, {0, 6}, {1, 1}, {2, 2},
                                                 {3, 3},  {4, 4}, {7, 4}, {30, 4}};
    for (const auto& [seconds, item] : shown)
        EXPECT_EQ(Dialog::PauseItemForSeconds(seconds), item) << seconds;
}

TEST(MusicFolderEditor, TimesStepsAndTracksFollowTheirRules)
{
    // A sector is 1/75 second, or 1200 units of time, and a part of one is dropped: 1199 is still
    // sector 0. Three minutes are 180 * 75 = 13500.
    const std::pair<int64_t, int64_t> frames[] = {
        {0, 0}, {1199, 0}, {1200, 1}, {90000, 75}, {3 * 60 * 90000LL, 13500}};
    for (const auto& [time, sectors] : frames)
        EXPECT_EQ(Dialog::Time90000ToSectors(time), sectors) << time;

    // Previous: within the first 100 frames the track before, later this track's start, never below 1.
    const std::tuple<int32_t, int32_t, int32_t> previous[] = {{3, 0, 2},    {3, 100, 2}, {3, 101, 3},
                                                              {3, 4000, 3}, {1, 10, 1},  {1, 500, 1}};
    // The limit is inclusive: at frame 100 track 3 gives 2, at 101 it gives 3 again. Track 1 has
    // none before it, so it answers 1 in both cases.
    for (const auto& [track, at, to] : previous)
        EXPECT_EQ(Dialog::PreviousTrackFor(track, at), to) << track << " at " << at;

    // Steps: while playing fixed, while stopped by the ticks since the last step; four times as far
    // once the button has been held for 120 ticks.
    struct Step {
        // early stands for the time before the button has been held for 120 ticks; ticks is the
        // time since the last step and counts only while stopped.
        bool forward, playing, early;
        uint32_t ticks;
        int32_t frames;
    };
    const Step steps[] = {
        {true, true, true, 9, 52},     {true, true, false, 9, 247},    {false, true, true, 9, -78},
        {false, true, false, 9, -273}, {true, false, true, 1, 5},      {true, false, false, 1, 20},
        {false, false, true, 4, -25},  {false, false, false, 4, -100}, {true, false, true, 0, 0}};
    // The playing figures fit 65 frames a step, or 260 after the long hold, less 13 in both
    // directions: 65 - 13 = 52, 260 - 13 = 247, -65 - 13 = -78 and -260 - 13 = -273. While
    // stopped, no ticks since the last step means no movement.
    for (const Step& s : steps)
        EXPECT_EQ(Dialog::ScanStepFrames(s.forward, s.playing, s.early, s.ticks), s.frames)
            << s.forward << s.playing << s.early << " " << s.ticks;

    // Landing: tracks of 300, 450 and 600 frames.
    const std::map<int32_t, int32_t> lengths{{1, 300}, {2, 450}, {3, 600}};
    // at() throws for a track that is not in the map, so asking for the length of track 0 or 4
    // fails the test.
    const auto lengthOf = [&lengths](int32_t track) { return lengths.at(track); };
    struct Land {
        // A landing is the track, the frame inside that track, and whether the scan ran into an
        // end of the folder.
        int32_t track, frames, step;
        ScanLanding landing;
    };
    // Traced: from frame 30 of track 2, -78 overshoots by 48, and 300 - 48 is frame 252 of track
    // 1. From 400, 52 more make 452, which is 2 past the 450 of track 2 and so frame 2 of track 3.
    // 200 + 247 = 447 still fits into track 2. 580 + 52 = 632 is held at 600.
    const Land lands[] = {
        {1, 40, -78, {1, 0, true}},     // past the start of the first song: stop there
        {2, 30, -78, {1, 252, false}},  // into the song before, by the overshoot from its end
        {2, 200, 247, {2, 447, false}}, {2, 400, 52, {3, 2, false}},
        {3, 580, 52, {3, 600, true}},  // past the end of the last song: stop at its end
    };
    for (const Land& l : lands)
        EXPECT_EQ(Dialog::LandScanStep(l.track, 3, l.frames, l.step, lengths.at(l.track), lengthOf),
                  l.landing)
            << l.track << " at " << l.frames << " by " << l.step;
}

// The length in seconds as ffprobe tells it, so that the player is not judged by the program's own
// reading of the file. std::stod throws when the output holds no number, which fails the test.
double ProbedSeconds(const fs::path& file)
{
    return std::stod(
        ShellOutput("ffprobe -v error -show_entries format=duration -of csv=p=0 " + Quoted(file.string())));
}

// A folder of songs in a folder of the test's own, and the application of the sheet.
struct Album {
    // One song is made for each length given, numbered from 1, so track n is files[n - 1]. An
    // empty list gives an empty folder for a test to fill itself.
    explicit Album(std::initializer_list<int> seconds)
    {
        app.InitializeApp();
        int number = 0;
        for (const int length : seconds) {
            const fs::path file = temp / ("Track " + std::to_string(++number) + ".mp3");
            editors::MakeSong(file, length, "Song " + std::to_string(number), number);
            files.push_back(file);
            auto song = editors::AssetOf(file);
            EXPECT_TRUE(song && song->IsSoundFileAsset()) << file;
            // The folder takes ownership of the song. release() gives up the general pointer so
            // that the same object can be handed on as a sound file, the type that was checked
            // just above.
            folder.AddSong(std::unique_ptr<VeskoMediaAssetSoundFile>(
                static_cast<VeskoMediaAssetSoundFile*>(song.release())));
        }
        // The starting pause, which the expected track lengths have to include.
        folder.SetSecondsBetweenSongs(2);
    }
    VeskoMediaAssetList& Songs() { return *folder.GetSongList(); }
    // Declared first, hence built first and destroyed last: the folder and its songs live wholly
    // within the application, and the files outlast the folder made from them.
    CApplication app;
    TempFolder temp;
    std::vector<fs::path> files;
    VeskoMediaAssetMusicFolder folder;
};

// The editor of an album's folder, worked through its methods without showing it on a display. The
// album is held by reference in the dialog's work, so it must be declared before the Editor and
// outlive it.
struct Editor {
    explicit Editor(Album& album)
    {
        dialog.IMusicFolderDialog(album.folder, false, false);
        int32_t sleep = 0;
        dialog.Dawdle(&sleep);  // the first idle turn makes the player's movie
    }
    TMediaAssetTable& Table() { return *dialog.GetTable(); }
    CHIView View(const THIViewID& id) { return dialog.GetNibDialog()->FindHIView(id, true); }
    // The constants for tabs count from 1, QTabWidget from 0.
    void ShowSongs() { qobject_cast<QTabWidget*>(View(kTabsID).Get())->setCurrentIndex(kListTab - 1); }
    // The modifiers travel in the event record and not in the character, so a key with cmdKey and
    // the same key without it differ only there.
    void Key(char character, uint16_t modifiers = 0)
    {
        EventRecord event;
        event.what = keyDown;
        event.modifiers = modifiers;
        dialog.DoKeyDown(character, 0, event);
    }
    // The place inside the current song, in frames of 1/75 second. The call also fills in the time
    // and the track, which are dropped here.
    int32_t Frames()
    {
        MovieTimeInfo info;
        int16_t track = 0;
        int32_t frames = 0;
        dialog.GetCurrentPlayerTime(info, &track, &frames);
        return frames;
    }
    Dialog dialog;
};

TEST(MusicFolderEditor, ThePlayerHoldsTheCurrentSongFollowedByItsPause)
{
    Album album({3, 4, 2});
    Editor editor(album);
    ASSERT_NE(editor.dialog.GetPlayer(), nullptr);
    ASSERT_NE(editor.dialog.GetPlayer()->GetMovie(), nullptr);
    EXPECT_EQ(editor.dialog.GetCurrentTrack(), 1);
    // The expected length is the song's own, as probed, plus the pause in whole seconds. The slack
    // of 0.15 is far below one second, so a pause that is wrong by a second cannot pass.
    const auto expectLength = [&](int track, int pause) {
        const double seconds = double(editor.dialog.GetCurrentTrackLength()) / 90000;
        EXPECT_NEAR(seconds, ProbedSeconds(album.files[size_t(track - 1)]) + pause, 0.15)
            << "track " << track;
    };
    expectLength(1, 2);

    // Next, and nothing past the last song.
    editor.dialog.DoNextTrack();
    EXPECT_EQ(editor.dialog.GetCurrentTrack(), 2);
    expectLength(2, 2);
    editor.dialog.DoNextTrack();
    editor.dialog.DoNextTrack();
    EXPECT_EQ(editor.dialog.GetCurrentTrack(), 3);
    // The selection in the table moves along with the player, and both count songs from 1.
    EXPECT_EQ(editor.Table().GetFirstSelectedIndex(), 3);

    // Previous at the start of song 3 goes to song 2; later in song 3 to its own start.
    editor.dialog.DoPreviousTrack();
    EXPECT_EQ(editor.dialog.GetCurrentTrack(), 2);
    editor.dialog.DoNextTrack();
    // Two seconds are 150 frames, past the first 100 in which Previous would leave the song.
    editor.dialog.GetPlayer()->GotoTime(2 * 90000);
    EXPECT_GT(editor.Frames(), 100);
    editor.dialog.DoPreviousTrack();
    EXPECT_EQ(editor.dialog.GetCurrentTrack(), 3);
    EXPECT_LE(editor.Frames(), 1);

    // A longer pause: the pause menu stores it and the player's movie grows by it.
    editor.View(kDurationID).SetValue(4);
    // The menu is set first because the command makes the editor read it. Item 4 means 4 seconds,
    // so track 3 goes from its song plus 2 to its song plus 4.
    editor.dialog.ProcessHICommand(kCmdDuration);
    EXPECT_EQ(album.folder.GetSecondsBetweenSongs(), 4);
    expectLength(3, 4);

    // While stopped the player follows the selection.
    editor.Table().SelectCell(1, false, true);
    EXPECT_EQ(editor.dialog.GetCurrentTrack(), 1);
    expectLength(1, 4);

    // Scanning backward from the start of the first song stays at its start.
    editor.dialog.Scan(false);
    EXPECT_EQ(editor.dialog.GetCurrentTrack(), 1);
    // The same rule as in LandScanStep: a step back from the first song is held at frame 0 and
    // does not wrap round to the last song.
    EXPECT_EQ(editor.Frames(), 0);
}

TEST(MusicFolderEditor, KeysPlayStopAndWalkTheSongsOnTheSongsTab)
{
    Album album({3, 3, 3});
    Editor editor(album);
    // The player's keys work only while the songs' tab is up, so it has to be chosen before the
    // first key.
    editor.ShowSongs();
    editor.Key(' ');
    EXPECT_TRUE(editor.dialog.IsPlayingSongs());
    // This asks for the view's own state, apart from whether the views around it are shown. Play
    // and pause take turns, so both are checked.
    EXPECT_TRUE(editor.View(kPauseID).IsLatentlyVisible());
    EXPECT_FALSE(editor.View(kPlayID).IsLatentlyVisible());
    // cmdKey is what the comments here call Ctrl. Changing the song this way must not stop the
    // playing.
    editor.Key(char(kRightArrowCharCode), cmdKey);
    EXPECT_EQ(editor.dialog.GetCurrentTrack(), 2);
    EXPECT_TRUE(editor.dialog.IsPlayingSongs());
    // Without Ctrl the arrow is the table's.
    editor.Key(char(kRightArrowCharCode));
    EXPECT_EQ(editor.dialog.GetCurrentTrack(), 2);
    editor.Key('.', cmdKey);
    EXPECT_FALSE(editor.dialog.IsPlayingSongs());
    // Stopping goes back to the start of the song. That matters for the next key: at frame 0
    // Previous leads to song 1, while later than frame 100 it would only restart song 2.
    EXPECT_EQ(editor.Frames(), 0);
    EXPECT_FALSE(editor.View(kPauseID).IsLatentlyVisible());
    EXPECT_TRUE(editor.View(kPlayID).IsLatentlyVisible());
    editor.Key(char(kLeftArrowCharCode), cmdKey);
    EXPECT_EQ(editor.dialog.GetCurrentTrack(), 1);

    // On the information tab the keys are the fields'.
    qobject_cast<QTabWidget*>(editor.View(kTabsID).Get())->setCurrentIndex(kInfoTab - 1);
    editor.Key(' ');
    EXPECT_FALSE(editor.dialog.IsPlayingSongs());
}

TEST(MusicFolderEditor, ThePauseMenuShowsStoredValuesAndHidesItsLastTwoItems)
{
    Album album({2});
    const std::pair<int32_t, int32_t> stored[] = {{0, 6}, {7, 4}, {3, 3}};
    for (const auto& [seconds, item] : stored) {
        album.folder.SetSecondsBetweenSongs(seconds);
        // The editor reads the pause when it opens, so each stored value needs a new one.
        Editor editor(album);
        // A row hidden in the list can still be the current item: a pause of 0 shows item 6,
        // although row 5 is not offered.
        EXPECT_EQ(editor.View(kDurationID).GetValue(), item) << seconds;
        auto* const menu = qobject_cast<QComboBox*>(editor.View(kDurationID).Get());
        auto* const rows = qobject_cast<QListView*>(menu->view());
        // Rows count from 0, so row 3 is item 4, the last one offered, and rows 4 and 5 are items
        // 5 and 6.
        EXPECT_FALSE(rows->isRowHidden(3));
        EXPECT_TRUE(rows->isRowHidden(4));
        EXPECT_TRUE(rows->isRowHidden(5));
        EXPECT_EQ(menu->itemText(5), TCFString(kTexts, 58).Ref());
    }
}

TEST(MusicFolderEditor, TheMenuSongAndTheSliderPickTheFoldersPicture)
{
    Album album({2, 2, 2});
    Editor editor(album);
    editor.Table().SelectCell(3, false, true);
    editor.dialog.ProcessHICommand(kCmdMenuItem);
    EXPECT_EQ(album.folder.GetKeySongIndex(), 3);
    // The selection is moved away first, so that the 3 expected below can only come from the
    // folder's key song and not from a selection left as it was.
    editor.Table().SelectCell(1, false, true);
    editor.dialog.ProcessHICommand(kCmdPreview);
    EXPECT_EQ(editor.Table().GetFirstSelectedIndex(), 3);
}

TEST(MusicFolderEditor, AHundredAndTwentySongsDroppedFillTheFolderToNinetyNineRows)
{
    AlertLog alerts;
    Album album({2});
    Editor editor(album);
    CDropData drop;
    drop.kind = flavors::kFiles;
    // The numbers run from 1001 to 1120, all with four digits, so the order by name is also the
    // order by number.
    for (int copy = 1; copy <= 120; ++copy) {
        const fs::path file = album.temp / ("Copy " + std::to_string(1000 + copy) + ".mp3");
        fs::copy_file(album.files[0], file);
        drop.files.push_back(TFSSpec::FromPOSIXPath(file.string()));
    }
    editor.dialog.DoAcceptDropData(&drop, -1);
    // The one song and the 120 dropped would make 121; the folder takes songs only up to its
    // limit, and the table must show just as many rows as the folder holds.
    EXPECT_EQ(album.folder.GetNumberOfItems(), kMostItems);
    EXPECT_EQ(editor.Table().GetNumRows(), kMostItems);
    // Sorted by name after the song that was there.
    EXPECT_EQ(album.Songs().GetNthAsset(2)->GetFileInfo()->GetFSSpec().GetName().UTF8(), "Copy 1001.mp3");
}

// Each song's row in the list shows the track number and year its file's tags tell, as ffprobe reads them
// from files ffmpeg tagged, and nothing where they tell none.
TEST(MusicFolderEditor, SongRowsShowTheTrackNumberAndYearTheirTagsTell)
{
    AlertLog alerts;
    Album album({});
    const struct {
        const char* name;
        const char* tags;
        const char* track;
        const char* year;
    } songs[] = {
        {"Numbered.flac", "-metadata track=7 -metadata date=1999", "7", "1999"},
        {"Numbered.wav", "-metadata track=4 -metadata date=2001-05-02", "4", "2001"},
        {"Numbered.ogg", "-c:a libvorbis -metadata track=11/12 -metadata date=2010", "11", "2010"},
        {"Untagged.flac", "", "", ""},
    };
    // The expected texts are what a row shows and not the raw tags: track 11/12 appears as 11 and
    // the date 2001-05-02 as 2001.
    for (const auto& song : songs) {
        const fs::path file = album.temp / song.name;
        ShellOutput(
            "ffmpeg -v error -y -f lavfi -i anoisesrc=color=pink:amplitude=0.2:sample_rate=44100:d=1.3 " +
            std::string(song.tags) + " -metadata title=" + Quoted(song.name) + " " + Quoted(file.string()));
        // Only the first file meets both conditions, as the untagged FLAC file has an empty track
        // text. The check of previews further down relies on this.
        if (file.extension() == ".flac" && *song.track != 0) {
            // A front cover in a PICTURE block, which the row shows.
            const fs::path cover = album.temp / "cover.png";
            editors::MakePicture(cover, 5, "200x200");
            ShellOutput("metaflac --import-picture-from=" + Quoted("3|image/png|||" + cover.string()) + " " +
                        Quoted(file.string()));
        }
        // Tags are asked of the file and of its streams, because ffprobe reports those of an Ogg
        // file on the stream.
        const std::string probed = ShellOutput("ffprobe -v error -show_entries format_tags:stream_tags -of "
                                               "default=noprint_wrappers=1 " +
                                               Quoted(file.string()));
        // This checks the test's own files first: once ffprobe has found the tag, or found none, a
        // wrong text in a row points to the editor.
        if (*song.track != 0)
            EXPECT_THAT(probed,
                        testing::ContainsRegex(std::string("(track|TRACK|TRACKNUMBER)=") + song.track));
        else
            EXPECT_THAT(probed, testing::Not(testing::ContainsRegex("(track|TRACK)")));
        auto asset = editors::AssetOf(file);
        ASSERT_TRUE(asset && asset->IsSoundFileAsset()) << file;
        album.folder.AddSong(std::unique_ptr<VeskoMediaAssetSoundFile>(
            static_cast<VeskoMediaAssetSoundFile*>(asset.release())));
    }
    Editor editor(album);
    editor.ShowSongs();
    // Reads one label of a row, found by its signature. A missing cell gives a text that equals no
    // expected value, so it cannot pass for a song without tags.
    const auto text = [&](int32_t row, uint32_t signature) {
        auto* const cell = dynamic_cast<TMediaAssetCell*>(editor.Table().GetCell(row));
        if (!cell)
            return QStringLiteral("no row");
        return qobject_cast<QLabel*>(cell->GetCHIView().FindSubview(THIViewID{signature, 0}, true).Get())
            ->text();
    };
    // The FLAC file's cover is its row's picture; the others keep the default.
    for (int32_t row = 1; row <= int32_t(std::size(songs)); ++row)
        EXPECT_EQ(album.Songs().GetNthAsset(row)->HasNonGenericPreview(), row == 1) << songs[row - 1].name;
    // In both of the list's views.
    for (const int32_t mode : {assettable::kIconMode, assettable::kListMode}) {
        editor.Table().SetTableMode(mode);
        for (int32_t row = 1; row <= int32_t(std::size(songs)); ++row) {
            SCOPED_TRACE(std::string(songs[row - 1].name) + " in view " + std::to_string(mode));
            EXPECT_EQ(text(row, assetcell::kTrackTag).toStdString(), songs[row - 1].track);
            EXPECT_EQ(text(row, assetcell::kYearTag).toStdString(), songs[row - 1].year);
        }
        editors::Shot(editor.dialog.GetNibDialog()->GetMacWindow(),
                      "music-folder-editor-tagged-songs-" + QString::number(mode));
    }
}

TEST(MusicFolderEditor, TheFoldersEditorRunsFromTheItem)
{
    Album album({2, 2});
    // DoEdit is called on the folder without naming a dialog, so the editors have to be installed
    // before it.
    InstallMediaAssetEditors();
    editors::WhenUp(
        [] { return VeskoMediaAssetInfoDialog::GetCurrent(); },
        [](CNibDialog& window) {
            window.FindHIView(assetinfo::kDescription1ID, true).SetEditText(TCFString("Evening songs"));
            VeskoMediaAssetInfoDialog::GetCurrent()->ProcessHICommand(assetinfo::kCmdPrevious);
        });
    // Going to the previous item also keeps what was typed, as the description checked next shows;
    // only the answer tells the caller where to go.
    EXPECT_EQ(album.folder.DoEdit(true, false), assetinfo::kGoPrevious);
    EXPECT_EQ(album.folder.GetAssetDescription(1).UTF8(), "Evening songs");
}

TEST(OnMusicFolderEditorDisplay, SongsArePlayedWalkedAndResetWithRealInput)
{
    if (!OnX())
        GTEST_SKIP() << "needs an X display";
    UseChildDisplay("MUSIC_FOLDER_EDITOR_DISPLAY");
    Album album({4, 3, 3});
    album.folder.SetAssetDescription(1, TCFString("Evening songs"));
    const Rect bounds{60, 60, 700, 860};
    CWindow parent(&bounds, false, CWindow::kDocumentProc, false, false, nullptr);
    parent.GetMacWindow()->setWindowTitle(QStringLiteral("Holiday"));
    parent.GetMacWindow()->show();
    // Real clicks go to places on the screen, so the window has to stay put before the sheet opens
    // over it.
    ASSERT_TRUE(xdisplay::WaitUntilSettled(parent.GetMacWindow()));

    // Collected while the sheet is up and judged after it has closed. The starting values for
    // playing, stopped, the track and the rows all differ from the expected ones, so a step that
    // never ran fails the test.
    struct Seen {
        bool playing = false;
        int32_t afterNext = 0;
        bool stopped = false;
        int32_t rows = 0;
    } seen;
    editors::WhenUp([] { return VeskoMediaAssetInfoDialog::GetCurrent(); },
                    [&](CNibDialog& window) {
                        auto* const editor = static_cast<Dialog*>(VeskoMediaAssetInfoDialog::GetCurrent());
                        auto* const tabs = qobject_cast<QTabWidget*>(window.FindHIView(kTabsID, true).Get());
                        // A tab is no view of its own that could be clicked by its ID, so its
                        // place is taken from the tab bar, which counts from 0.
                        const QRect songsTab = tabs->tabBar()->tabRect(kListTab - 1);
                        xdisplay::ClickAt(tabs->tabBar(), songsTab.center().x(), songsTab.center().y());
                        RunEventsFor(300);
                        editors::Click(window, kPlayID);
                        xdisplay::WaitUntil([&] { return editor->IsPlayingSongs(); }, 3000);
                        // The wait of 1.2 seconds shows that the playing lasts. The first song
                        // takes 4 seconds and a pause of 2, so the player should still be on it,
                        // and the track 2 seen later comes from the click on the forward button.
                        RunEventsFor(1200);
                        // The editor's state and the movie view's are both asked, since the first
                        // alone would not show that the movie runs.
                        seen.playing = editor->IsPlayingSongs() && editor->GetPlayer()->IsPlaying();
                        editors::Shot(window.GetMacWindow(), "music-folder-editor-playing");
                        xdisplay::Screenshot(QStringLiteral("music-folder-editor-screen.png"));
                        // A short click on the forward button: the next song.
                        editors::Click(window, kForwardID);
                        seen.afterNext = editor->GetCurrentTrack();
                        xdisplay::PressKey(QStringLiteral("space"));
                        RunEventsFor(200);
                        seen.stopped = !editor->IsPlayingSongs();
                        // Alt+Delete on the selected song keeps it.
                        xdisplay::PressKey(QStringLiteral("alt+Delete"));
                        RunEventsFor(200);
                        seen.rows = editor->GetTable()->GetNumRows();
                        editors::Shot(window.GetMacWindow(), "music-folder-editor-stopped");
                        xdisplay::PressKey(QStringLiteral("Return"));  // the keyboard is in the table
                    });
    EXPECT_EQ(Dialog::DoMusicFolderDialog(album.folder, false, false), assetinfo::kStay);
    EXPECT_TRUE(seen.playing);
    EXPECT_EQ(seen.afterNext, 2);
    EXPECT_TRUE(seen.stopped);
    EXPECT_EQ(seen.rows, 3);
    EXPECT_EQ(album.folder.GetNumberOfItems(), 3);
    // The tab clicked at the start is remembered beyond the sheet: this is a static call, made
    // when the dialog has already closed.
    EXPECT_EQ(Dialog::GetRememberedTab(), kListTab);
}

TEST(MusicFolderEditorDisplay, UnderXvfbWithAWindowManager)
{
    // The variable named here must be the one that the child test passes to UseChildDisplay, and
    // the pattern must match that test's suite; a change to either name has to be made in both
    // places.
    RunChildOnXvfb("OnMusicFolderEditorDisplay.*", "MUSIC_FOLDER_EDITOR_DISPLAY", 5250,
                   {"Xvfb", "openbox", "xdotool"});
}

}  // namespace
