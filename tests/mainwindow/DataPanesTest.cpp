// The data-disc contents pane, its content pane and the data-disc controller on a document window that is
// never shown: adding, replacing, moving, removing, sorting, the summary and the controller's commands.
#include "DataDiscFixture.h"
#include "browser/dvd/CDVDVideoServer.h"
#include "browser/ui/drags/UMediaBrowser.h"
#include "browser/ui/dvd/CMediaBrowserDVDVideoSource.h"
#include "browser/ui/folders/CMediaBrowserMovieFolderSource.h"
#include "builders/CHFSBuilder.h"
#include "core/LException.h"
#include "core/types/UFSSpec.h"
#include "core/ui/UMessenger.h"
#include "framework/app/CApplication.h"
#include "support/Shell.h"
#include "support/TestFiles.h"
#include "support/browser/FakeMediaSource.h"
#include "support/dvd/TestDisc.h"
#include "views/dnd/CDropArea.h"

#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <gmock/gmock.h>

#include <optional>

namespace {

using datadiscfixture::Document;
using datadiscfixture::Rows;
using testing::ElementsAre;

// Records the messages and alerts, answering each with its default button or, when told to, its cancel
// button.
class Answers : public IAlertAnswerer {
public:
    // SetAlertAnswerer hands back the answerer it replaces, and the destructor puts that one back.
    // Nested recorders must therefore end in the reverse order of their making.
    Answers() { fBefore = SetAlertAnswerer(this); }
    ~Answers() override { SetAlertAnswerer(fBefore); }
    std::optional<int16_t> AnswerAlert(const AlertRequest& request) override
    {
        // The text is copied out as UTF-8, so a test can look at it after the request is gone.
        asked.push_back({request.alertID, request.message.UTF8()});
        // A button number of 0 means the request names no such button, and button 1 is pressed
        // instead: with cancel set and a cancelButton of 0, the answer is 1.
        const int16_t chosen = cancel ? request.cancelButton : request.defaultButton;
        return chosen != 0 ? chosen : int16_t(1);
    }
    std::vector<std::pair<int16_t, std::string>> asked;
    // Stays in force for later alerts too, until the test sets it back.
    bool cancel = false;

private:
    IAlertAnswerer* fBefore = nullptr;
};

TFSSpec Spec(const std::filesystem::path& path)
{
    return TFSSpec::FromPOSIXPath(path.string());
}

// Looks a path up among the pane's rows and turns its row index into a node ID. An item inside a
// closed folder has no row and gives -1 although it is on the disc; SourceOf finds such items.
// AddAll passes -1 as its drop target too, so a misspelt path used as a target would not stand
// out.
int32_t NodeAt(CISOBuilderPane& pane, const std::string& path)
{
    const std::vector<std::string> rows = Rows(pane);
    const auto found = std::find(rows.begin(), rows.end(), path);
    return found == rows.end() ? -1 : pane.GetNodeIDAt(int32_t(found - rows.begin()));
}

// Where a node's bytes come from.
std::string SourceOf(CISOBuilder& builder, const std::string& path)
{
    // Filled in by ResolvePath: the folder holding the item and the item's place in it, which
    // GetNodeInfo needs together. They mean nothing when the path does not resolve, hence the
    // early return of an empty string, which the tests compare with to show that an item is
    // absent.
    CISODir* dir = nullptr;
    int32_t index = 0;
    if (builder.ResolvePath(builder.GetRoot(), TCFString(path), &dir, &index) != 0)
        return {};
    tISO9660Node info;
    builder.GetNodeInfo(dir, index, info);
    return info.spec.GetPOSIXPath();
}

// Gives each test a fresh application, a folder of sample files and a document with an empty disc.
// The sample files are written but not added; a test calls AddAll or drops its own choice.
class DataPanes : public ::testing::Test {
protected:
    void SetUp() override
    {
        app.InitializeApp();
        WriteText(temp / "a.txt", "a");
        WriteText(temp / "b.txt", "b");
        WriteText(temp / "Music" / "song.mp3", "song");
        WriteText(temp / "Music" / "Live" / "encore.mp3", "encore");
        // Same name as the a.txt above but another path, so SourceOf can tell which of the two
        // ended up on the disc.
        WriteText(temp / "other" / "a.txt", "another a");
        WriteText(temp / "other" / "big.bin", std::string(9000, 'x'));
        pane = document.pane->GetISOBuilderPane();
        // A fatal failure in SetUp keeps the test body from running, so the tests use pane without
        // checking it.
        ASSERT_NE(pane, nullptr);
        document.controller->SwapIn();
    }
    // Puts the three items at the top level of the disc, then opens Music. The true also opens the
    // folders below it, so Live/encore.mp3 gets a row and NodeAt can find it.
    void AddAll()
    {
        std::vector<TFSSpec> specs{Spec(temp / "a.txt"), Spec(temp / "b.txt"), Spec(temp / "Music")};
        pane->DoAddFSSpecList(specs, -1);
        pane->OpenNode(NodeAt(*pane, "Music"), true);
    }

    // Members are built in this order and destroyed in reverse. The application must come before
    // the document, whose window is made of Qt widgets, and outlive it; answers goes first and
    // gives the alerts back while the rest still stands.
    CApplication app;
    TempFolder temp;
    Document document;
    CISOBuilderPane* pane = nullptr;
    Answers answers;
};

TEST_F(DataPanes, ItemsGoIntoTheFolderOfTheRowTheyAreDroppedOnAndAreSelected)
{
    AddAll();
    // The empty path is the disc's own row. Names sort without regard to case: by plain byte
    // values "Music" would come before "a.txt".
    EXPECT_THAT(Rows(*pane), ElementsAre("", "a.txt", "b.txt", "Music", "Music/Live", "Music/Live/encore.mp3",
                                         "Music/song.mp3"));
    // On a file row: into that file's folder.
    std::vector<TFSSpec> big{Spec(temp / "other" / "big.bin")};
    pane->DoAddFSSpecList(big, NodeAt(*pane, "Music/song.mp3"));
    EXPECT_NE(NodeAt(*pane, "Music/big.bin"), -1);
    EXPECT_EQ(pane->GetSelectedRows().size(), 1u);
    EXPECT_EQ(Rows(*pane)[size_t(pane->GetSelectedRows().front())], "Music/big.bin");
    EXPECT_GT(document.changes, 0);
    // A new folder goes beside the selected item and is selected.
    pane->NewFolder();
    ASSERT_EQ(pane->GetSelectedRows().size(), 1u);
    EXPECT_EQ(Rows(*pane)[size_t(pane->GetSelectedRows().front())], "Music/untitled folder");
    // None of the names added so far was taken, so there was nothing to ask about.
    EXPECT_TRUE(answers.asked.empty());
}

// A clash inside one drop is handled differently from a clash with an item already on the disc:
// the first item wins and a message names the other, with no question about replacing.
TEST_F(DataPanes, TwoItemsOfOneNameInADropAddOneAndSayWhich)
{
    std::vector<TFSSpec> specs{Spec(temp / "a.txt"), Spec(temp / "other" / "a.txt"), Spec(temp / "b.txt")};
    pane->DoAddFSSpecList(specs, -1);
    // b.txt comes after the clashing item in the list and is still added, so the clash does not
    // stop the rest of the drop.
    EXPECT_THAT(Rows(*pane), ElementsAre("", "a.txt", "b.txt"));
    ASSERT_EQ(answers.asked.size(), 1u);
    EXPECT_EQ(answers.asked[0].first, CISOBuilderPane::kPaneStrings);
    EXPECT_THAT(answers.asked[0].second, testing::HasSubstr("\"a.txt\""));
}

TEST_F(DataPanes, AReplaceIsAskedFirstAndCancellingItKeepsTheOldItem)
{
    AddAll();
    std::vector<TFSSpec> again{Spec(temp / "other" / "a.txt")};
    answers.cancel = true;
    // Target 0 is the disc itself, which already holds an a.txt. Cancelling the question leaves
    // DoAddFSSpecList as an LException, so a caller has to be ready for the throw; the disc keeps
    // the old source.
    EXPECT_THROW(pane->DoAddFSSpecList(again, 0), LException);
    ASSERT_EQ(answers.asked.size(), 1u);
    EXPECT_EQ(answers.asked[0].first, CISOBuilderPane::kReplaceOneAlert);
    EXPECT_THAT(answers.asked[0].second, testing::HasSubstr("a.txt"));
    EXPECT_EQ(SourceOf(*document.builder, "a.txt"), (temp / "a.txt").string());
    answers.cancel = false;
    // The list is filled afresh, so the second try does not depend on what the cancelled call left
    // in it.
    again = {Spec(temp / "other" / "a.txt")};
    pane->DoAddFSSpecList(again, 0);
    EXPECT_EQ(SourceOf(*document.builder, "a.txt"), (temp / "other" / "a.txt").string());
    const std::vector<std::string> rows = Rows(*pane);
    // The new source took over the old item's place; a replace must not leave two rows of one
    // name.
    EXPECT_EQ(std::count(rows.begin(), rows.end(), "a.txt"), 1);
}

TEST_F(DataPanes, RowsMoveIntoFoldersButNeverIntoThemselves)
{
    AddAll();
    // A folder onto its own sub-folder: refused, and the list stays as it was with the folders open.
    const std::vector<std::string> before = Rows(*pane);
    // SelectNodes takes node IDs while MoveSelectionToRow takes a row index, hence the
    // GetIndexForNodeID around NodeAt. A row index holds just until the rows change, so it is
    // worked out right at the call.
    pane->SelectNodes({NodeAt(*pane, "Music")});
    pane->MoveSelectionToRow(pane->GetIndexForNodeID(NodeAt(*pane, "Music/Live")));
    EXPECT_EQ(Rows(*pane), before);
    // Onto a selected row: nothing happens.
    pane->SelectNodes({NodeAt(*pane, "a.txt")});
    pane->MoveSelectionToRow(pane->GetSelectedRows().front());
    EXPECT_EQ(Rows(*pane), before);
    // Two files onto a file row: into that file's folder, still selected.
    pane->SelectNodes({NodeAt(*pane, "a.txt"), NodeAt(*pane, "b.txt")});
    pane->MoveSelectionToRow(pane->GetIndexForNodeID(NodeAt(*pane, "Music/Live/encore.mp3")));
    EXPECT_THAT(Rows(*pane), ElementsAre("", "Music", "Music/Live", "Music/Live/a.txt", "Music/Live/b.txt",
                                         "Music/Live/encore.mp3", "Music/song.mp3"));
    EXPECT_EQ(pane->GetSelectedRows().size(), 2u);
    // Removing a folder takes its contents; the disc's row cannot be removed.
    pane->SelectNodes({0, NodeAt(*pane, "Music/Live")});
    pane->DoClearSelection();
    EXPECT_THAT(Rows(*pane), ElementsAre("", "Music", "Music/song.mp3"));
}

TEST_F(DataPanes, TheHeaderSortsTheRowsAndTheDiscStaysOnTop)
{
    // This order differs from both sorted orders expected below, so a sort that did nothing would
    // be noticed.
    std::vector<TFSSpec> specs{Spec(temp / "other" / "big.bin"), Spec(temp / "a.txt"), Spec(temp / "Music")};
    pane->DoAddFSSpecList(specs, -1);
    // The false asks for descending order. big.bin has 9000 bytes, the files in Music 4 + 6 = 10
    // and a.txt 1, so a folder is ranked by what it holds.
    document.pane->SortByColumn(CISOBuilderPane::kSizeColumn, false);
    EXPECT_THAT(Rows(*pane), ElementsAre("", "big.bin", "Music", "a.txt"));
    document.pane->SortByColumn(CISOBuilderPane::kNameColumn, true);
    EXPECT_THAT(Rows(*pane), ElementsAre("", "a.txt", "big.bin", "Music"));
}

TEST_F(DataPanes, TheSummaryTitleAndHybridColumnsFollowTheDisc)
{
    AddAll();
    // The summary is brought up to date in idle time, not by the add itself, so the idlers must
    // run before the caption is read.
    LPeriodical::DevoteTimeToIdlers(EventRecord());
    QLabel* summary = document.pane->GetSummaryCaption();
    // The disc's folder, Music, Live and three files.
    EXPECT_THAT(summary->text().toStdString(), testing::StartsWith("6 items, "));
    EXPECT_EQ(document.pane->GetTitleCaption()->text(), QStringLiteral("Data disc"));
    EXPECT_FALSE(pane->GetShowHybridFileSystemControls());
    // Setting the field tells nobody. The UpdateSummary call that follows is what carries the new
    // subtype to the title and to the hybrid columns.
    document.subtype = 1;
    document.controller->UpdateSummary();
    EXPECT_TRUE(pane->GetShowHybridFileSystemControls());
    EXPECT_EQ(document.pane->GetTitleCaption()->text(), QStringLiteral("Data disc for Mac and PC"));
    // Pairs of a disc subtype and the title string expected for it, such as subtype 7 with string
    // 9. A 0 stands for a subtype without a title of its own: 5 gets the first fallback string.
    const std::pair<int32_t, int16_t> titles[] = {{0, 7},   {1, 8},   {2, 10}, {7, 9},
                                                  {23, 12}, {34, 16}, {5, 0}};
    for (const auto& [subtype, item] : titles)
        EXPECT_EQ(document.pane->GetDiscSubtypeOptionName(subtype),
                  item != 0 ? TCFString::Res(CV5DataPane::kTitleStrings, item)
                            : TCFString::Res(CV5DataPane::kFallbackStrings, 1))
            << subtype;
    // Totals made by hand to reach the singular wording. The size is counted in whole sectors, so
    // one sector reads as 2048 bytes however short the file is.
    tISOTreeInfo one;
    one.valid = true;
    one.numFiles = 1;
    one.sectors = 1;
    EXPECT_EQ(CV5DataPane::SummaryText(one).UTF8(), "1 item, 2048 bytes");
}

TEST_F(DataPanes, TheControllerRemovesOnDeleteAndMakesNamedFolders)
{
    AddAll();
    pane->SelectNodes({NodeAt(*pane, "b.txt")});
    EventRecord plain;
    document.controller->DoKeyDown(8, 51, plain);
    EXPECT_EQ(NodeAt(*pane, "b.txt"), -1);
    pane->SelectNodes({NodeAt(*pane, "a.txt")});
    // This key drops the selection and leaves a.txt on the disc. Both matter further down: with
    // nothing selected the new folder lands at the top level, and a.txt is the name already taken
    // when the rename is refused.
    document.controller->DoKeyDown(27, 53, plain);
    EXPECT_TRUE(pane->GetSelectedRows().empty());
    document.controller->DoCommand(CV5UIControllerData::cmdNewFolder);
    EXPECT_NE(NodeAt(*pane, "untitled folder"), -1);
    EXPECT_TRUE(pane->IsInlineEditing()) << "the new folder's name is open for typing";
    pane->GetEditField()->setText(QStringLiteral("Letters"));
    // The argument tells whether to give up the typed name: false commits it, true discards it.
    // The result tells whether the edit ended, so a refused name gives false and the field stays
    // open.
    EXPECT_TRUE(pane->StopInlineEdit(false));
    EXPECT_NE(NodeAt(*pane, "Letters"), -1);
    // A name the builder refuses keeps the edit open.
    pane->SelectNodes({NodeAt(*pane, "Letters")});
    pane->ToggleInlineEdit();
    // Letters and a.txt lie side by side at the top level, so this name is taken.
    pane->GetEditField()->setText(QStringLiteral("a.txt"));
    EXPECT_FALSE(pane->StopInlineEdit(false));
    EXPECT_TRUE(pane->IsInlineEditing());
    EXPECT_TRUE(pane->StopInlineEdit(true));
    EXPECT_NE(NodeAt(*pane, "Letters"), -1);
}

// A media browser whose drag holds a TV recording and a file of the file browser, or the items given.
class Browser : public IMediaBrowserItems {
public:
    // The map goes from item ID to the file behind it; the default drag holds item 1 of the
    // recorder archive and item 2 of the file browser, so a test using it must map both IDs.
    explicit Browser(std::map<uint64_t, std::filesystem::path> files,
                     std::vector<MediaBrowserItem> dragged = {{mediasource::kRecorderArchive, 1, false, 10},
                                                              {mediasource::kFileBrowser, 2, false, 1}})
        : fFiles(std::move(files)), fDragged(std::move(dragged))
    {
        // Takes the place of the current browser for the life of this object, so it must exist
        // before the drop and stay until the drop is done.
        fBefore = UMediaBrowserItems::SetBrowser(this);
    }
    ~Browser() { UMediaBrowserItems::SetBrowser(fBefore); }
    // The token is ignored: whatever token a drop carries, the same items come back, so the 7 in
    // the tests is arbitrary.
    std::vector<MediaBrowserItem> ItemsOfDrag(platform::DragToken) override { return fDragged; }
    int32_t GetSingleFileFromItem(const MediaBrowserItem& item, std::vector<TFSSpec>& files) override
    {
        // at() throws for an ID the test did not map, so a lookup of an unexpected item fails
        // loudly instead of adding an empty path.
        files.push_back(Spec(fFiles.at(item.itemID)));
        return 0;
    }

private:
    std::map<uint64_t, std::filesystem::path> fFiles;
    std::vector<MediaBrowserItem> fDragged;
    IMediaBrowserItems* fBefore = nullptr;
};

TEST_F(DataPanes, ATVRecordingFromTheMediaBrowserBecomesAPackageOfItsFiles)
{
    WriteText(temp / "tv" / "Evening News.mpg", "video");
    // The lower-case name is deliberate: the files of a recording are matched by base name without
    // regard to case, so this one belongs to "Evening News.mpg" while "Other Show.mpg" beside it
    // does not.
    WriteText(temp / "tv" / "evening news.kavrip", "part");
    WriteText(temp / "tv" / "Evening News.txt", "guide");
    WriteText(temp / "tv" / "Other Show.mpg", "not this one");
    Browser browser({{1, temp / "tv" / "Evening News.mpg"}, {2, temp / "b.txt"}});
    CDropData drop;
    drop.kind = flavors::kMediaBrowserItems;
    drop.tokens = {7};
    pane->DropData(&drop);
    // The recording came first in the drag, yet the rows are in name order. The package is closed,
    // so its parts have no rows and are looked up through the builder below.
    EXPECT_THAT(Rows(*pane), ElementsAre("", "b.txt", "Evening News.kavri"));
    const int32_t package = NodeAt(*pane, "Evening News.kavri");
    // A folder of the right name is not enough; it must also be marked as a bundle.
    EXPECT_TRUE(pane->GetISOManager()->IsBundle(package));
    for (const char* part : {"Evening News.mpg", "evening news.kavrip", "Evening News.txt"})
        EXPECT_EQ(SourceOf(*document.builder, std::string("Evening News.kavri/") + part),
                  (temp / "tv" / part).string());
    EXPECT_EQ(SourceOf(*document.builder, "Evening News.kavri/Other Show.mpg"), "");
}

// A list of TV recordings goes in recording by recording, each a package named as the browser titles
// it and holding its own files only.
TEST_F(DataPanes, AListOfTVRecordingsBecomesAPackagePerRecording)
{
    WriteText(temp / "tv" / "rec-0001.mpg", "video");
    WriteText(temp / "tv" / "rec-0001.kavrip", "part");
    WriteText(temp / "tv" / "rec-0002.mpg", "other video");
    // Lies in the same folder as the listed recordings but is in neither the list nor the
    // browser's map, so it must not be swept along.
    WriteText(temp / "tv" / "rec-0003.mpg", "not in the list");
    FakeMediaSource archive;
    archive.kind = kMediaSourceKavri;
    // The title differs from the file name on purpose. The package takes its name from the title,
    // while its files are gathered by the file name, here rec-0001.
    const Int64 news =
        archive.AddItem({"Evening News", "", "", 0, 0, 5, (temp / "tv" / "rec-0001.mpg").string()});
    // A title with a leading dot gets a space in front when it becomes a package name, so ".Late
    // Film" turns into " .Late Film.kavri", which also sorts ahead of "Evening News.kavri". Names
    // starting with a dot are hidden on Unix systems.
    const Int64 film =
        archive.AddItem({".Late Film", "", "", 0, 0, 11, (temp / "tv" / "rec-0002.mpg").string()});
    FakeMediaSource::List& tonight = archive.AddList("Tonight");
    tonight.members = {news, film};
    // The true marks the item as a list, and the source ID at the end ties it to the archive that
    // knows its members. The casts carry the signed ID over into the unsigned field without
    // changing its bits.
    const MediaBrowserItem list{mediasource::kRecorderArchive, uint64_t(int64_t(tonight.id)), true, 16,
                                archive.GetSourceID()};
    // The members are mapped but the list itself is not, so asking for the list as a single file
    // would throw. It has to be expanded into its members first.
    Browser browser({{uint64_t(int64_t(news)), temp / "tv" / "rec-0001.mpg"},
                     {uint64_t(int64_t(film)), temp / "tv" / "rec-0002.mpg"}},
                    {list});
    CDropData drop;
    drop.kind = flavors::kMediaBrowserItems;
    drop.tokens = {7};
    pane->DropData(&drop);
    EXPECT_THAT(Rows(*pane), ElementsAre("", " .Late Film.kavri", "Evening News.kavri"));
    EXPECT_EQ(SourceOf(*document.builder, "Evening News.kavri/rec-0001.mpg"),
              (temp / "tv" / "rec-0001.mpg").string());
    EXPECT_EQ(SourceOf(*document.builder, "Evening News.kavri/rec-0001.kavrip"),
              (temp / "tv" / "rec-0001.kavrip").string());
    EXPECT_EQ(SourceOf(*document.builder, "Evening News.kavri/rec-0002.mpg"), "");
    EXPECT_EQ(SourceOf(*document.builder, " .Late Film.kavri/rec-0002.mpg"),
              (temp / "tv" / "rec-0002.mpg").string());
    EXPECT_EQ(SourceOf(*document.builder, " .Late Film.kavri/rec-0003.mpg"), "");
    EXPECT_TRUE(pane->GetISOManager()->IsBundle(NodeAt(*pane, "Evening News.kavri")));
}

// A disc of the DVD-Video source goes onto a data disc as its VIDEO_TS folder, and nothing after it in
// the drag does; a title of a disc that has no VIDEO_TS folder any more adds nothing.
TEST_F(DataPanes, ADiscOfTheDVDVideoSourceGoesInAsItsVIDEO_TSFolder)
{
    SavedHome saved;
    PrivateHome home;
    const std::filesystem::path movies = UFSSpec::GetMoviesFolder(true).GetPOSIXPath();
    TestDiscOptions options;
    // Two titles are needed because index 1 below, counted from 0, picks the second one.
    options.titles = 2;
    std::filesystem::copy(TestDisc(options) / "VIDEO_TS", movies / "VIDEO_TS",
                          std::filesystem::copy_options::recursive);
    // The filter answers false for every volume, so the result does not hang on discs that happen
    // to be mounted on the machine running the test.
    CDVDVideoServer::SetVolumeFilter([](const std::string&) { return false; });
    UMediaBrowserDragData::InstallItemsProvider();
    {
        // The inner block makes the source end before the DVD server it relies on is deleted
        // below.
        CMediaBrowserDVDVideoSource source;
        // The server looks for discs first, then the source gets time to take over what was found.
        // The item IDs are asked for after both.
        CDVDVideoServer::GetDVDServer()->CheckNow();
        source.SpendTime({});
        const Int64 disc = source.GetItemID(CMediaBrowserDVDVideoSource::kRootListID, STableIndex(0));
        // A disc is an item of the root list and at the same time a list of its own titles, so its
        // item ID serves as the list ID here.
        const Int64 title = source.GetItemID(disc, STableIndex(1));
        // The drag holds a title and the disc it belongs to; together they must give a single
        // VIDEO_TS row, not two.
        CMediaBrowserDropData drop({UMediaBrowserDragData::EntryFor(&source, title),
                                    UMediaBrowserDragData::EntryFor(&source, disc)});
        pane->DropData(&drop);
        EXPECT_THAT(Rows(*pane), ElementsAre("", "VIDEO_TS"));
        EXPECT_EQ(SourceOf(*document.builder, "VIDEO_TS"), (movies / "VIDEO_TS").string());

        // The source still has the title while its folder is gone from the disk. The drop must get
        // through this without an exception, and the row seen afterwards is the one from the first
        // drop.
        std::filesystem::rename(movies / "VIDEO_TS", movies / "Moved");
        CMediaBrowserDropData gone({UMediaBrowserDragData::EntryFor(&source, title)});
        pane->DropData(&gone);
        EXPECT_THAT(Rows(*pane), ElementsAre("", "VIDEO_TS"));
    }
    // The installed provider, the server and the volume filter are global, so they are cleared
    // here for the tests that follow.
    UMediaBrowserItems::SetBrowser(nullptr);
    CDVDVideoServer::DeleteDVDServer();
    CDVDVideoServer::SetVolumeFilter(nullptr);
}

// A folder of the movie folders goes onto a data disc as a folder of its name holding its movies, which
// ffmpeg made; a loose movie goes in beside it.
TEST_F(DataPanes, AListOfTheMediaBrowserBecomesAFolderNamedAfterIt)
{
    SavedHome saved;
    PrivateHome home;
    const std::filesystem::path movies = UFSSpec::GetMoviesFolder(true).GetPOSIXPath();
    for (const char* name : {"Trip/Ferry.mpg", "Trip/Harbour.mpg", "Loose.mpg"}) {
        // ffmpeg does not make missing folders for its output, so Trip has to exist before the
        // first movie is written.
        std::filesystem::create_directories((movies / name).parent_path());
        ShellOutput("ffmpeg -v error -y -f lavfi -i "
                    "testsrc2=size=320x240:rate=25:duration=1,noise=alls=14:allf=t -c:v mpeg2video " +
                    Quoted((movies / name).string()));
    }
    UMediaBrowserDragData::InstallItemsProvider();
    {
        CMediaBrowserMovieFolderSource source;
        source.CheckForUpdate();
        // Stays -1 when no list has the title. The assertion after the loop then ends the test
        // before a bad ID goes into the drop.
        Int64 trip = -1;
        for (long i = 0; i < source.GetNumLists(false); ++i)
            if (source.GetListTitle(source.GetListID(i, false)).UTF8() == "Trip")
                trip = source.GetListID(i, false);
        ASSERT_NE(int64_t(trip), -1);
        // List 0 holds the movies lying directly in the movies folder, which is where Loose.mpg
        // was written.
        const Int64 root = source.GetListID(0, false);
        Int64 loose = -1;
        // Comparing the start of the title finds the movie whether or not the title includes the
        // extension.
        for (long i = 0; i < source.GetNumItems(root); ++i)
            if (source.GetItemTitle(source.GetItemID(root, STableIndex(i))).Ref().startsWith("Loose"))
                loose = source.GetItemID(root, STableIndex(i));
        ASSERT_NE(int64_t(loose), -1);
        CMediaBrowserDropData drop({UMediaBrowserDragData::EntryFor(&source, trip),
                                    UMediaBrowserDragData::EntryFor(&source, loose)});
        pane->DropData(&drop);
    }
    UMediaBrowserItems::SetBrowser(nullptr);
    // The source is gone by now, so these paths show that the disc holds the real locations of the
    // files and does not need the browser any more.
    EXPECT_EQ(SourceOf(*document.builder, "Trip/Ferry.mpg"), (movies / "Trip" / "Ferry.mpg").string());
    EXPECT_EQ(SourceOf(*document.builder, "Trip/Harbour.mpg"), (movies / "Trip" / "Harbour.mpg").string());
    EXPECT_EQ(SourceOf(*document.builder, "Loose.mpg"), (movies / "Loose.mpg").string());
}

TEST(DataPaneController, AnEmptyDiscSaysWhatToDropForItsKind)
{
    CApplication app;
    app.InitializeApp();
    // A kind of disc and the number of the string its empty pane must show: 1 for a plain disc, 8
    // for photos, 5 for MP3.
    struct Case {
        bool photo;
        bool mp3;
        int16_t item;
    };
    for (const Case& c : {Case{false, false, 1}, Case{true, false, 8}, Case{false, true, 5}}) {
        // The kind is set on the builder before the document takes it over, since the text is
        // checked straight away without any further update. Each pass gets its own builder and
        // document.
        auto builder = std::make_unique<CHFSBuilder>();
        builder->SetIsPhotoDisc(c.photo);
        builder->SetIsMP3Disc(c.mp3);
        Document document(std::move(builder));
        EXPECT_EQ(document.pane->GetISOBuilderPane()->GetEmptyTableText(),
                  TCFString::Res(CISOBuilderPane::kEmptyTableStrings, c.item));
    }
}

TEST(DataPaneController, APhotoDiscLeavesOffWhatIsNotAPictureAndSaysSo)
{
    CApplication app;
    app.InitializeApp();
    TempFolder temp;
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(Qt::red);
    // QImage::save does not create folders and returns false when the target folder is missing.
    std::filesystem::create_directories(temp / "Trip");
    ASSERT_TRUE(picture.save(QString::fromStdString((temp / "Trip" / "beach.png").string())));
    WriteText(temp / "Trip" / "notes.txt", "not a picture");
    WriteText(temp / "Papers" / "letter.txt", "not a picture either");
    auto builder = std::make_unique<CHFSBuilder>();
    builder->SetIsPhotoDisc(true);
    // The DataPanes fixture builds its document without a builder of the test's choosing, so this
    // test sets up its own pieces, in the same order.
    Document document(std::move(builder));
    CISOBuilderPane* pane = document.pane->GetISOBuilderPane();
    Answers answers;
    std::vector<TFSSpec> specs{Spec(temp / "Trip"), Spec(temp / "Papers")};
    pane->DoAddFSSpecList(specs, -1);
    // With false just Trip itself is opened, which is enough to show its files.
    pane->OpenNode(NodeAt(*pane, "Trip"), false);
    // The folder left empty goes too.
    EXPECT_THAT(Rows(*pane), ElementsAre("", "Trip", "Trip/beach.png"));
    ASSERT_EQ(answers.asked.size(), 1u);
    EXPECT_EQ(answers.asked[0].first, 8153);
    // Counts the files left off, notes.txt and letter.txt. The Papers folder, which disappears as
    // well, is not counted, and both files share one message.
    EXPECT_THAT(answers.asked[0].second, testing::HasSubstr("2 items"));
}

TEST_F(DataPanes, TheContextualMenuRenamesRemovesAndMakesFoldersForTheSelection)
{
    AddAll();
    // The caller owns the menu, so it is held in a unique_ptr.
    const std::unique_ptr<QMenu> menu(pane->CopyContextualMenu(CGPoint{10, 10}));
    std::vector<std::string> titles;
    for (QAction* action : menu->actions())
        titles.push_back(action->text().toStdString());
    EXPECT_THAT(titles, ElementsAre("New Folder", "Rename", "Remove", "Show Info"));
    // Asks the pane whether a command is enabled for the present selection, so the selection has
    // to be set before each call.
    const auto valid = [&](uint32_t command) {
        HICommandExtended extended;
        extended.commandID = command;
        return pane->ValidateHICommand(extended);
    };
    pane->SelectNodes({0});
    EXPECT_FALSE(valid(CISOBuilderPane::kRemoveCommand)) << "the disc itself stays";
    pane->SelectNodes({NodeAt(*pane, "b.txt")});
    EXPECT_TRUE(valid(CISOBuilderPane::kRemoveCommand));
    // The chosen item reaches the pane as a command of its view.
    pane->GetCHIView().SendCommand(int32_t(CISOBuilderPane::kRemoveCommand));
    EXPECT_EQ(NodeAt(*pane, "b.txt"), -1);
    pane->SelectNodes({NodeAt(*pane, "a.txt")});
    pane->GetCHIView().SendCommand(int32_t(CISOBuilderPane::kRenameCommand));
    EXPECT_TRUE(pane->IsInlineEditing());
    // Discards the edit that Rename opened, so the test does not end with the name field open.
    pane->StopInlineEdit(true);
}

TEST(DataPaneController, SettingTheSameFileSystemTwiceChangesNothing)
{
    CApplication app;
    app.InitializeApp();
    // Starts from another type than the one the command sets; otherwise the first command would
    // already change nothing and the count of 1 could not be reached.
    Document document(std::make_unique<CHFSBuilder>(CHFSBuilder::kHFSPlus));
    document.controller->SwapIn();
    document.controller->DoCommand(CV5UIControllerData::cmdFirstFileSystem);  // type 1
    EXPECT_EQ(document.controller->GetFileSystemType(), CHFSBuilder::kHFS);
    EXPECT_EQ(document.changes, 1);
    document.controller->DoCommand(CV5UIControllerData::cmdFirstFileSystem);
    EXPECT_EQ(document.changes, 1);
}

TEST(DataPaneController, ALegacyFileSystemThatIsNoLongerOfferedBecomesItsCurrentForm)
{
    CApplication app;
    app.InitializeApp();
    Document document(std::make_unique<CHFSBuilder>(CHFSBuilder::kHFSHybrid));
    // The check boxes belong to the window's widget, which deletes them. The controller finds them
    // by view ID, so the IDs are set before it is swapped in.
    auto* legacy = new QCheckBox(document.window->GetWidget());
    CHIView(legacy).SetHIViewID(THIViewID{datadiscfixture::Code("HfsS"), 0});
    auto* compression = new QCheckBox(document.window->GetWidget());
    CHIView(compression).SetHIViewID(THIViewID{datadiscfixture::Code("Cmpr"), 0});
    // Set before SwapIn and UpdateFormatsDrawer, so that the box, which starts unchecked, has to
    // pick up the state of the disc.
    document.compression = true;
    document.controller->SwapIn();
    document.controller->UpdateFormatsDrawer();
    EXPECT_EQ(document.controller->GetFileSystemType(), CHFSBuilder::kHFSPlusHybrid);
    EXPECT_TRUE(legacy->isHidden());
    EXPECT_TRUE(compression->isChecked());
    // The box of the drawer reaches the disc, which is marked changed.
    compression->setChecked(false);
    // The command carries the same code as the box's ID and makes the controller take over the
    // box's new state. A count of exactly 1 afterwards also shows that the earlier switch from
    // kHFSHybrid to kHFSPlusHybrid did not mark the document as changed.
    EXPECT_EQ(document.controller->ProcessHICommand(datadiscfixture::Code("Cmpr")), noErr);
    EXPECT_FALSE(document.compression);
    EXPECT_EQ(document.changes, 1);
}

}  // namespace
