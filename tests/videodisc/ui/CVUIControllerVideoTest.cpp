#include "VideoWindowFixture.h"
#include "videodisc/disc/CDataMediaAssetList.h"

#include "audio/items/CSoundItem.h"
#include "audio/items/ISoundItemFileFinder.h"
#include "disc/UDisc.h"
#include "platform/windowing/Events.h"
#include "support/ErrorOf.h"
#include "videodisc/VeskoMediaAssetMissingMovie.h"

#include "browser/ui/drags/UMediaBrowser.h"
#include "browser/ui/files/CMBFileBrowserSource.h"
#include "support/browser/FakeMediaSource.h"

#include "export/divx/CDivXExporter.h"
#include "framework/app/CApplication.h"
#include "framework/app/Commands.h"
#include "media/convert/settings/TMediaSettings.h"
#include "media/convert/settings/TMediaSettingsPrefs.h"
#include "platform/Errors.h"
#include "support/TestFiles.h"
#include "support/ThreadLayer.h"
#include "videodisc/ui/CVideoSettingsSheet.h"
#include "views/images/UMediaBrowserItems.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <fstream>
#include <map>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace videowindow;

TEST_F(VideoWindow, TheModeShowsTheKindTheNameAndASummaryThatFollowsTheList)
{
    fDocument->Show();
    EXPECT_EQ(Text(Code("Titl")), QStringLiteral("DVD-Video:"));
    EXPECT_EQ(Text(Code("Name")), QStringLiteral("Holiday"));
    const CHIView summary =
        fDocument->controller->GetCustomGUI().FindSubview(THIViewID{Code("Summ"), 0}, true);
    EXPECT_FALSE(summary.IsVisible()) << "an empty disc has no summary";

    AddMovies(2);
    fDocument->controller->UpdateSummary();
    EXPECT_TRUE(summary.IsVisible());
    EXPECT_TRUE(Text(Code("Summ")).startsWith(QStringLiteral("2 items, ")))
        << Text(Code("Summ")).toStdString();
    QWidget& window = *fDocument->window->GetMacWindow();
    for (const bool dark : {false, true}) {
        window.setPalette(gallery::Palette(dark));
        QCoreApplication::processEvents();
        gallery::Keep(gallery::Snapshot(window, 1.0), QStringLiteral("video-disc"), dark, 1.0);
    }
    Table().SelectCell(2, false, false);
    fDocument->controller->DoRemove();
    EXPECT_TRUE(Text(Code("Summ")).startsWith(QStringLiteral("1 item, ")))
        << Text(Code("Summ")).toStdString();

    // The format chosen in the drawer names the disc.
    fPrefs.SetVideoFormat(1);
    fDocument->controller->UpdateDiscTypeDisplay();
    EXPECT_EQ(Text(Code("Titl")), QStringLiteral("Video CD:"));
}

TEST_F(VideoWindow, DuplicatesGoRightAfterTheirAssetsAndStopAtTheLimit)
{
    fDocument->Show();
    AddMovies(5);
    Table().SelectCell(2, false, false);
    Table().SelectCell(3, true, false);
    fDocument->controller->DoDuplicate();
    EXPECT_EQ(Titles(),
              (std::vector<QString>{"Clip 1", "Clip 2", "Clip 2", "Clip 3", "Clip 3", "Clip 4", "Clip 5"}));

    // 97 assets take one more copy; 98 take none and say why.
    AddMovies(90);
    ASSERT_EQ(List().GetNumItems(), 97);
    Table().SelectCell(1, false, false);
    {
        AlertLog alerts;
        fDocument->controller->DoDuplicate();
        EXPECT_TRUE(alerts.messages.empty());
    }
    EXPECT_EQ(List().GetNumItems(), 98);
    EXPECT_EQ(List().GetNthAsset(2)->GetAssetDescription(1).Ref(), QStringLiteral("Clip 1"));
    AlertLog alerts;
    fDocument->controller->DoDuplicate();
    EXPECT_EQ(List().GetNumItems(), 98);
    ASSERT_EQ(alerts.messages.size(), 1u);
    EXPECT_TRUE(alerts.messages[0].contains(QStringLiteral("98"))) << alerts.messages[0].toStdString();
}

TEST_F(VideoWindow, DrawerChoicesMarkTheDiscChangedOnlyWhenTheyChangeSomething)
{
    fDocument->Show();
    CVUIControllerVideo& controller = *fDocument->controller;
    const auto choose = [&](uint32_t control, int32_t value) {
        fDocument->disc->SetChanged(false);
        controller.GetFormatsDrawerSubview(control, true).SetValue(value);
        EXPECT_EQ(controller.ProcessHICommand(control), 0);
        return fDocument->disc->WasChanged(false);
    };
    EXPECT_FALSE(choose(videocmd::kEncoderQuality, fPrefs.GetEncoderQuality())) << "the quality it had";
    EXPECT_TRUE(choose(videocmd::kEncoderQuality, 3));
    EXPECT_EQ(fPrefs.GetEncoderQuality(), 3);
    // The TV system is the project's: it is saved with it.
    EXPECT_TRUE(choose(videocmd::kTVFormat, 2));
    EXPECT_EQ(fPrefs.GetTVFormat(), 2);
    EXPECT_EQ(fDocument->disc->GetMediaAssetList(true)->GetProjectSettings().tvFormat, 2);
    EXPECT_FALSE(choose(videocmd::kTVFormat, 2)) << "the system it has";
    EXPECT_TRUE(choose(videocmd::kAutoPlay, 1));
    EXPECT_TRUE(fPrefs.GetVideoAutoPlay());

    // "No menu" in the theme popup turns the on-disc menu off, once.
    fPrefs.SetMakeOnDiscMenu(true);
    EXPECT_TRUE(choose(videocmd::kThemeMenu, 1));
    EXPECT_FALSE(fPrefs.GetMakeOnDiscMenu());
    EXPECT_FALSE(choose(videocmd::kThemeMenu, 1));
    // A control that is not in the drawer is a fault of the window, not a silent no.
    EXPECT_EQ(controller.ProcessHICommand(Code("Zzzz")), kEventNotHandledErr);
}

TEST_F(VideoWindow, RenamingTheDiscRenamesAListOfTheSameName)
{
    fDocument->Show();
    List().SetAssetListName(TCFString(QStringLiteral("Holiday")));
    TCFString name(QStringLiteral("Summer"));
    EXPECT_EQ(fDocument->controller->CommitInlineEditData(name, nullptr, true), 0);
    EXPECT_EQ(fDocument->disc->GetDiscName().Ref(), QStringLiteral("Summer"));
    EXPECT_EQ(List().GetAssetListName().Ref(), QStringLiteral("Summer"));
    // A list named otherwise keeps its name.
    List().SetAssetListName(TCFString(QStringLiteral("Menu title")));
    TCFString again(QStringLiteral("Autumn"));
    fDocument->controller->CommitInlineEditData(again, nullptr, true);
    EXPECT_EQ(List().GetAssetListName().Ref(), QStringLiteral("Menu title"));
}

// Both the key left of it and the one that deletes forward remove items on a PC keyboard; the forward
// delete did nothing.
TEST_F(VideoWindow, BackspaceAndDeleteRemoveTheSelectionUnlessCommandAndOptionAreHeld)
{
    fDocument->Show();
    AddMovies(3);
    Table().SelectCell(2, false, false);
    EventRecord event;
    event.modifiers = cmdKey | optionKey;
    fDocument->controller->DoKeyDown(8, 0x33, event);
    EXPECT_EQ(List().GetNumItems(), 3);
    event.modifiers = cmdKey;
    fDocument->controller->DoKeyDown(8, 0x33, event);
    EXPECT_EQ(Titles(), (std::vector<QString>{"Clip 1", "Clip 3"}));
    Table().SelectCell(1, false, false);
    event.modifiers = 0;
    fDocument->controller->DoKeyDown(char(kDeleteCharCode), 0x75, event);
    EXPECT_EQ(Titles(), (std::vector<QString>{"Clip 3"}));
}

TEST_F(VideoWindow, ADropWithoutAPlaceGoesAfterTheLastRow)
{
    fDocument->Show();
    AddMovies(5);
    const fs::path other = fs::path(fFolder.path().toStdString()) / "Harbour.mpg";
    MakeMovie(other, 2);
    CDropData drop;
    drop.kind = flavors::kFiles;
    drop.files.push_back(TFSSpec::FromPOSIXPath(other.string()));
    fDocument->controller->DoSimulateDrop(&drop, 0);
    EXPECT_EQ(drop.insertionIndex, 6);
    ASSERT_EQ(List().GetNumItems(), 6);
    ASSERT_NE(List().GetNthAsset(6)->GetFileInfo(), nullptr);
    EXPECT_EQ(List().GetNthAsset(6)->GetFileInfo()->GetFSSpec().GetPOSIXPath(), other.string());
    // A flavour the disc does not take only beeps.
    CDropData text;
    text.kind = flavors::kText;
    fDocument->controller->DoSimulateDrop(&text, 0);
    EXPECT_EQ(List().GetNumItems(), 6);
}

// Movies of the media browser's file browser, added at a row: they go in there in the browser's order; an
// entry whose source has gone since is skipped.
TEST_F(VideoWindow, ItemsOfTheMediaBrowserGoInAtTheDropRowAndComeOutSelected)
{
    UMediaBrowserDragData::InstallItemsProvider();
    fDocument->Show();
    AddMovies(2);
    const fs::path shelf = fs::path(fFolder.path().toStdString()) / "shelf";
    fs::create_directories(shelf);
    MakeMovie(shelf / "Harbour.mpg", 2);
    MakeMovie(shelf / "Market.mpg", 2);
    CMBFileBrowserSource files(TFSSpec::FromPOSIXPath(shelf.string()));
    ASSERT_EQ(files.GetNumItems(0), 2);
    std::vector<SMediaBrowserEntry> entries;
    for (long i = 0; i < 2; ++i) {
        entries.push_back(UMediaBrowserDragData::EntryFor(&files, files.GetItemID(0, STableIndex(i))));
        if (i == 0) {
            CMBFileBrowserSource gone(TFSSpec::FromPOSIXPath(shelf.string()));
            entries.push_back(UMediaBrowserDragData::EntryFor(&gone, gone.GetItemID(0, STableIndex(1))));
        }
    }
    CMediaBrowserDropData drop(entries);
    fDocument->controller->DoSimulateDrop(&drop, 2);
    UMediaBrowserItems::SetBrowser(nullptr);

    ASSERT_EQ(List().GetNumItems(), 4);
    std::vector<std::string> paths;
    for (int32_t i = 1; i <= 4; ++i)
        paths.push_back(List().GetNthAsset(i)->GetFileInfo()->GetFSSpec().GetPOSIXPath());
    EXPECT_EQ(paths[0], fMovie.string());
    EXPECT_EQ(paths[1], (shelf / "Harbour.mpg").string());
    EXPECT_EQ(paths[2], (shelf / "Market.mpg").string());
    std::vector<int32_t> selected;
    for (STableIndex row = 1; row <= 4; ++row)
        if (Table().CellIsSelected(row))
            selected.push_back(int32_t(row));
    EXPECT_EQ(selected, (std::vector<int32_t>{2, 3})) << "what came in is selected, and only that";
}

namespace {

// The browser as the drop sees it: each item stands for a movie file, item 3 cannot be made and a list
// stands for two movies; the token is the one drag it knows.
class FakeBrowser : public IMediaBrowserItems {
public:
    static constexpr platform::DragToken kToken = 77;
    std::vector<MediaBrowserItem> items;
    std::map<uint64_t, std::vector<TFSSpec>> files;
    std::vector<MediaBrowserItem> ItemsOfDrag(platform::DragToken token) override
    {
        return token == kToken ? items : std::vector<MediaBrowserItem>{};
    }
    int32_t GetSingleFileFromItem(const MediaBrowserItem& item, std::vector<TFSSpec>& out) override
    {
        const auto found = files.find(item.itemID);
        if (found == files.end())
            return kErrFileNotFound;
        out.insert(out.end(), found->second.begin(), found->second.end());
        return noErr;
    }
    // Drops a drag of the browser's at the end of the disc, as the browser's Add button does.
    void DropOn(CVUIControllerVideo& controller, platform::DragToken token = kToken)
    {
        IMediaBrowserItems* before = UMediaBrowserItems::SetBrowser(this);
        CDropData drop;
        drop.kind = flavors::kMediaBrowserItems;
        drop.tokens.push_back(token);
        controller.DoSimulateDrop(&drop, 0);
        UMediaBrowserItems::SetBrowser(before);
    }
};

}  // namespace

// A list of pictures becomes one slideshow named as the browser titles the list.
TEST_F(VideoWindow, AListOfPicturesBecomesASlideshowNamedAfterIt)
{
    fDocument->Show();
    AddMovies(1);
    const fs::path folder(fFolder.path().toStdString());
    FakeMediaSource photos;
    photos.kind = kMediaSourceIPhoto;
    FakeMediaSource::List& holiday = photos.AddList("Holiday 2026");
    FakeBrowser browser;
    for (const char* name : {"beach.jpg", "dunes.jpg", "pier.jpg"}) {
        ShellOutput("ffmpeg -v error -f lavfi -i testsrc2=size=640x480 -frames:v 1 -y " +
                    Quoted((folder / name).string()));
        browser.files[uint64_t(int64_t(holiday.id))].push_back(
            TFSSpec::FromPOSIXPath((folder / name).string()));
    }
    browser.items.push_back(MediaBrowserItem{mediasource::kPhotoLibrary, uint64_t(int64_t(holiday.id)), true,
                                             300, photos.GetSourceID()});
    browser.DropOn(*fDocument->controller);

    ASSERT_EQ(List().GetNumItems(), 2);
    const VeskoMediaAsset* slideshow = List().GetNthAsset(2);
    EXPECT_EQ(slideshow->GetAssetType(), kMediaAssetSlideshow);
    EXPECT_EQ(slideshow->GetAssetDescription(1).Ref(), QStringLiteral("Holiday 2026"));
    EXPECT_TRUE(Table().CellIsSelected(2));
    EXPECT_FALSE(Table().CellIsSelected(1));
}

TEST_F(VideoWindow, MediaBrowserItemsBecomeTheirFilesAndOnesThatCannotBeMadeAreLeftOut)
{
    fDocument->Show();
    AddMovies(1);
    FakeBrowser browser;
    const fs::path folder(fFolder.path().toStdString());
    for (const char* name : {"Title 1.mpg", "Title 2.mpg", "Trip A.mpg", "Trip B.mpg"})
        MakeMovie(folder / name, 2);
    const auto spec = [&](const char* name) { return TFSSpec::FromPOSIXPath((folder / name).string()); };
    browser.files[1] = {spec("Title 1.mpg")};
    browser.files[2] = {spec("Title 2.mpg")};
    browser.files[9] = {spec("Trip A.mpg"), spec("Trip B.mpg")};
    for (const uint64_t id : {1, 3, 2})
        browser.items.push_back(MediaBrowserItem{mediasource::kDVDVideo, id, false, 100, 5});
    browser.items.push_back(MediaBrowserItem{mediasource::kFileBrowser, 9, true, 200, 6});
    browser.DropOn(*fDocument->controller);

    ASSERT_EQ(List().GetNumItems(), 5);
    std::vector<std::string> names;
    for (int32_t n = 2; n <= 5; ++n) {
        ASSERT_NE(List().GetNthAsset(n)->GetFileInfo(), nullptr);
        names.push_back(
            fs::path(List().GetNthAsset(n)->GetFileInfo()->GetFSSpec().GetPOSIXPath()).filename());
    }
    // The list's movies go in first, together; the single titles follow in the drag's order.
    EXPECT_EQ(names, (std::vector<std::string>{"Trip A.mpg", "Trip B.mpg", "Title 1.mpg", "Title 2.mpg"}));

    // A token that is not the browser's adds nothing.
    browser.DropOn(*fDocument->controller, FakeBrowser::kToken + 1);
    EXPECT_EQ(List().GetNumItems(), 5);
}

TEST_F(VideoWindow, ASelectedMovieIsWrittenAsAnMP4FileWhereTheUserSaysAndACancelWritesNothing)
{
    // The progress window is a director of the application's.
    CApplication application;
    application.InitializeApp();
    // The movie export runs on the program's worker threads.
    StartThreadLayer();
    // The export panel opens with the format chosen last; nothing is handed to another program.
    fPrefs.SetExportFormat(uint32_t(platform::FourCharCode("mpg4")));
    fPrefs.SetOpenFileWhenDoneExporting(false);
    fDocument->Show();
    AddMovies(2);
    Table().SelectCell(2, false, false);
    const fs::path out = fs::path(fFolder.path().toStdString()) / "Clip out.mp4";
    {
        ChooserAnswerer chooser;  // cancels
        fDocument->controller->DoExtractVideo();
        EXPECT_EQ(chooser.kinds.size(), 1u);
    }
    EXPECT_FALSE(fs::exists(out));
    ChooserAnswerer chooser;
    chooser.path = QString::fromStdString(out.string());
    fDocument->controller->DoExtractVideo();
    ASSERT_TRUE(fs::exists(out));
    const double seconds = std::stod(
        ShellOutput("ffprobe -v error -show_entries format=duration -of csv=p=0 " + Quoted(out.string())));
    EXPECT_NEAR(seconds, 3.0, 0.1);
    EXPECT_EQ(
        ShellOutput("ffprobe -v error -show_entries stream=codec_name -of csv=p=0 " + Quoted(out.string())),
        "mpeg4\naac\n");
    EXPECT_EQ(fPrefs.GetExportFormat(), uint32_t(platform::FourCharCode("mpg4")));
    // Nothing is left beside the file.
    EXPECT_EQ(std::distance(fs::directory_iterator(out.parent_path()), fs::directory_iterator()), 2);
}

TEST_F(VideoWindow, SeveralSelectedMoviesGoIntoTheChosenFolderEachUnderItsOwnNameBesideOlderFiles)
{
    CApplication application;
    application.InitializeApp();
    StartThreadLayer();
    fPrefs.SetExportFormat(uint32_t(platform::FourCharCode("MooV")));
    fPrefs.SetOpenFileWhenDoneExporting(false);
    fDocument->Show();
    AddMovies(2);
    Table().SelectCells(1, 2, false, true);
    const fs::path folder = fs::path(fFolder.path().toStdString()) / "Exports";
    fs::create_directory(folder);
    // A file of an earlier export has the first item's name: it stays as it was.
    std::ofstream(folder / "Clip 1.mov") << "an older export";
    ChooserAnswerer chooser;
    chooser.path = QString::fromStdString(folder.string());
    fDocument->controller->DoExtractVideo();
    ASSERT_EQ(chooser.kinds, (std::vector<ModalKind>{ModalKind::kFolderChooser}));
    EXPECT_EQ(ReadText(folder / "Clip 1.mov"), "an older export");
    std::vector<fs::path> movies;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename() != "Clip 1.mov")
            movies.push_back(entry.path());
    ASSERT_EQ(movies.size(), 2u);
    for (const fs::path& movie : movies) {
        SCOPED_TRACE(movie.filename().string());
        EXPECT_EQ(movie.extension(), ".mov");
        EXPECT_EQ(ShellOutput("ffprobe -v error -show_entries stream=codec_type -of csv=p=0 " +
                              Quoted(movie.string())),
                  "video\naudio\n");
        EXPECT_NEAR(std::stod(ShellOutput("ffprobe -v error -show_entries format=duration -of csv=p=0 " +
                                          Quoted(movie.string()))),
                    3.0, 0.1);
    }
}

namespace {

// Stands for the user who is asked for a moved movie: answers the chosen file, or goes on without one.
class MovieFinder : public ISoundItemFileFinder {
public:
    MovieFinder() : fBefore(CSoundItem::SetFileFinder(this)) {}
    ~MovieFinder() override { CSoundItem::SetFileFinder(fBefore); }
    MovieFinder(const MovieFinder&) = delete;
    MovieFinder& operator=(const MovieFinder&) = delete;
    std::optional<TFSSpec> ResolveFileID(const MissingSoundFile&) override { return std::nullopt; }
    bool AskUserToLocate(const MissingSoundFile& missing, uint32_t fileType, TFSSpec& chosen) override
    {
        asked.push_back(missing.GetName().UTF8());
        types.push_back(fileType);
        if (!choice)
            return false;
        chosen = *choice;
        return true;
    }
    bool AskUserForFile(TFSSpec&, uint32_t) override { return false; }

    std::optional<TFSSpec> choice;
    std::vector<std::string> asked;
    std::vector<uint32_t> types;

private:
    ISoundItemFileFinder* fBefore = nullptr;
};

// What the disc tells the user, as the window would show it.
class DiscMessages : public IDiscMessages {
public:
    DiscMessages() : fBefore(UDisc::SetMessages(this)) {}
    ~DiscMessages() override { UDisc::SetMessages(fBefore); }
    DiscMessages(const DiscMessages&) = delete;
    DiscMessages& operator=(const DiscMessages&) = delete;
    void PostMessage(int16_t list, int16_t index, const std::array<TCFString, 4>& params) override
    {
        texts.push_back(TCFString(list, index).PlugParams(params[0], params[1], params[2], params[3]).UTF8());
    }
    std::vector<std::string> texts;

private:
    IDiscMessages* fBefore = nullptr;
};

}  // namespace

// A project saved with two movies, one of which is moved away before it is opened again. The user is
// asked for it; a movie located takes its place with the settings it had, and the project keeps the new
// place once saved. One not located stays in the list as a row that says it is missing, is written
// back with the project, keeps a write from starting by naming its file, and goes only when removed.
TEST_F(VideoWindow, AProjectWhoseMovieMovedAsksForItAndKeepsItAsAMissingRowOtherwise)
{
    const fs::path folder(fFolder.path().toStdString());
    const fs::path moved = folder / "Boat Trip.mpg";
    MakeMovie(moved, 2);
    CFileInfo movedInfo(TFSSpec::FromPOSIXPath(moved.string()));
    VeskoMediaAssetList saved;
    std::unique_ptr<VeskoMediaAsset> kept = UVeskoMediaAsset::CreateMediaAsset(*fInfo, false);
    std::unique_ptr<VeskoMediaAsset> gone = UVeskoMediaAsset::CreateMediaAsset(movedInfo, false);
    gone->SetAssetDescription(1, TCFString(QStringLiteral("Boat Trip, day two")));
    gone->SetStartTime90000(45000);
    saved.InsertAsset(kept.get(), 1);
    saved.InsertAsset(gone.get(), 2);
    CCFDictionary project;
    saved.Save(project.GetMutableDictionaryRef(true));
    saved.RemoveAsset(2);
    saved.RemoveAsset(1);
    const fs::path elsewhere = folder / "Elsewhere" / "Renamed trip.mpg";
    fs::create_directories(elsewhere.parent_path());
    ShellOutput("mv " + Quoted(moved.string()) + " " + Quoted(elsewhere.string()));
    const auto reread = [](const CCFDictionary& dictionary, VeskoMediaAssetList& list) {
        list.InitializeWithDictionary(dictionary.GetDictionaryRef());
    };

    // Not located: a row of its own, in its place, that says the file is missing.
    {
        MovieFinder finder;
        reread(project, List());
        EXPECT_EQ(finder.asked, std::vector<std::string>{"Boat Trip.mpg"});
        EXPECT_EQ(finder.types, std::vector<uint32_t>{kMissingMovieFileType});
    }
    EXPECT_FALSE(List().TakeFilesLocated());
    ASSERT_EQ(List().GetNumItems(), 2);
    EXPECT_EQ(List().GetNumberOfMissingAssets(), 0);
    const auto* missing = dynamic_cast<const VeskoMediaAssetMissingMovie*>(List().GetNthAsset(2));
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(List().FindMissingMovie(), missing);
    EXPECT_EQ(missing->GetAssetDescription(1).Ref(), QStringLiteral("Boat Trip, day two"));
    EXPECT_EQ(missing->GetLastPath(), moved.string());
    fDocument->Show();
    fDocument->controller->RefreshContentsPane();
    Table().UpdateTable();
    ASSERT_EQ(Table().GetNumRows(), 2);
    QWidget& window = *fDocument->window->GetMacWindow();
    QStringList shown;
    for (const QLabel* label : window.findChildren<QLabel*>())
        if (label->isVisibleTo(&window))
            shown << label->text();
    EXPECT_TRUE(shown.join('\n').contains(QStringLiteral("Missing file: “Boat Trip.mpg”")))
        << shown.join('\n').toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("Boat Trip, day two"))) << shown.join('\n').toStdString();
    gallery::Keep(gallery::Snapshot(window, 1.0), QStringLiteral("video-disc-missing-movie"), false, 1.0);

    // A write is refused before anything is made, naming the file.
    {
        DiscMessages messages;
        EXPECT_EQ(ErrorOf([&] { fDocument->disc->CheckLimits(); }), 1);
        ASSERT_EQ(messages.texts.size(), 1u);
        EXPECT_THAT(messages.texts.front(), testing::HasSubstr("“Boat Trip.mpg” is missing"));
        EXPECT_THAT(messages.texts.front(), testing::HasSubstr("“Boat Trip, day two”"));
    }

    // Saved again, the row is the movie as it was saved, and comes back missing.
    CCFDictionary again;
    List().Save(again.GetMutableDictionaryRef(true));
    {
        VeskoMediaAssetList read;
        reread(again, read);
        ASSERT_EQ(read.GetNumItems(), 2);
        EXPECT_NE(dynamic_cast<const VeskoMediaAssetMissingMovie*>(read.GetNthAsset(2)), nullptr);
        read.DisposeAllAssets();
    }

    // Located: the file found takes the row with its title and its range; saved and read again (with
    // nobody to ask), the project names the new place.
    VeskoMediaAssetList located;
    {
        MovieFinder finder;
        finder.choice = TFSSpec::FromPOSIXPath(elsewhere.string());
        reread(again, located);
        EXPECT_EQ(finder.asked.size(), 1u);
    }
    EXPECT_TRUE(located.TakeFilesLocated());
    ASSERT_EQ(located.GetNumItems(), 2);
    VeskoMediaAsset* found = located.GetNthAsset(2);
    ASSERT_TRUE(found->IsMovieAsset());
    ASSERT_NE(found->GetFileInfo(), nullptr);
    EXPECT_EQ(found->GetFileInfo()->GetFSSpec().GetPOSIXPath(), elsewhere.string());
    EXPECT_EQ(found->GetAssetDescription(1).Ref(), QStringLiteral("Boat Trip, day two"));
    EXPECT_EQ(found->GetStartTime90000(), 45000);
    CCFDictionary fixed;
    located.Save(fixed.GetMutableDictionaryRef(true));
    located.DisposeAllAssets();
    {
        VeskoMediaAssetList read;
        reread(fixed, read);
        ASSERT_EQ(read.GetNumItems(), 2);
        ASSERT_NE(read.GetNthAsset(2)->GetFileInfo(), nullptr);
        EXPECT_EQ(read.GetNthAsset(2)->GetFileInfo()->GetFSSpec().GetPOSIXPath(), elsewhere.string());
        EXPECT_EQ(read.GetNthAsset(2)->GetAssetDescription(1).Ref(), QStringLiteral("Boat Trip, day two"));
        read.DisposeAllAssets();
    }

    // Removed, it is gone from the next save.
    Table().SelectCell(2, false, false);
    fDocument->controller->DoRemove();
    EXPECT_EQ(List().FindMissingMovie(), nullptr);
    CCFDictionary removed;
    List().Save(removed.GetMutableDictionaryRef(true));
    VeskoMediaAssetList read;
    reread(removed, read);
    EXPECT_EQ(read.GetNumItems(), 1);
    read.DisposeAllAssets();
}

namespace {

// Sets the settings sheet's encoding to custom settings with an average rate of 5,000 kbit/s and
// confirms it.
int32_t ConfirmFiveMegabits(CVideoSettingsSheet& sheet)
{
    for (QRadioButton* custom : sheet.View("Enco")->findChildren<QRadioButton*>())
        custom->setChecked(custom->objectName() == QStringLiteral("encoOwn"));
    sheet.View("BitA").SetValue(TMediaSettings::VideoBitrateToSliderValue(5000000));
    return cmdOK;
}

int32_t Cancel(CVideoSettingsSheet&)
{
    return cmdCancel;
}

}  // namespace

TEST_F(VideoWindow, MoreOptionsChangeTheEncodingOnlyWhenConfirmed)
{
    CApplication app;
    fDocument->Show();
    const auto before = CVideoSettingsSheet::SetAnswererForTesting(Cancel);
    fDocument->disc->SetChanged(false);
    fDocument->controller->DoMoreOptions(CVideoSettingsSheet::kEncodingTab);
    EXPECT_FALSE(fDocument->disc->WasChanged(false));
    CVideoSettingsSheet::SetAnswererForTesting(ConfirmFiveMegabits);
    fDocument->controller->DoMoreOptions(CVideoSettingsSheet::kEncodingTab);
    CVideoSettingsSheet::SetAnswererForTesting(before);
    EXPECT_TRUE(fDocument->disc->WasChanged(false));
    TMediaSettingsPrefs settings;
    settings.LoadFromPrefs();
    EXPECT_FALSE(settings.mFitToDisc);
    EXPECT_EQ(settings.mBitRateAverage, 5000000);
    EXPECT_GE(settings.mBitRateMax, settings.mBitRateAverage);
    // The drawer's summary tells the new rate.
    const CHIView summary = fDocument->controller->GetFormatsDrawerSubview(videocmd::kEncodingSummary, true);
    fDocument->controller->UpdateFormatsDrawer();
    EXPECT_TRUE(summary.IsVisible());
}

namespace {

// Answers the DivX profile sheet once it is up: the profile, or a cancel for -1.
void AnswerProfileSheet(int profile)
{
    QTimer::singleShot(80, [profile] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* sheet = qobject_cast<QDialog*>(top);
            auto* profiles = sheet ? sheet->findChild<QComboBox*>() : nullptr;
            if (profiles == nullptr || !sheet->isVisible())
                continue;
            auto* buttons = sheet->findChild<QDialogButtonBox*>();
            if (profile < 0) {
                buttons->button(QDialogButtonBox::Cancel)->click();
            } else {
                profiles->setCurrentIndex(profile);
                buttons->button(QDialogButtonBox::Ok)->click();
            }
        }
    });
}

int32_t ProfileOf(const VeskoMediaAsset& asset)
{
    std::optional<DivXOutputSettings> settings;
    std::optional<double> aspect;
    if (!asset.GetDivXSettings() || !DivXUtils::ReadSettings(*asset.GetDivXSettings(), settings, aspect))
        return -1;
    return settings->profile;
}

}  // namespace

TEST_F(VideoWindow, DivXSettingsGoToTheSelectedItemsOnlyWhenAProfileIsChosen)
{
    if (!CDivXExporter::DivXAvailable())
        GTEST_SKIP() << "the codec library lacks the MPEG-4 or MP3 encoder";
    fDocument->Show();
    AddMovies(3);
    Table().SelectCell(1, false, false);
    Table().SelectCell(2, true, false);

    AnswerProfileSheet(-1);
    fDocument->controller->DoDivXSettings();
    for (int32_t position = 1; position <= 3; ++position)
        EXPECT_EQ(ProfileOf(*List().GetNthAsset(position)), -1) << position;

    AnswerProfileSheet(1);
    fDocument->controller->DoDivXSettings();
    EXPECT_EQ(ProfileOf(*List().GetNthAsset(1)), 1);
    EXPECT_EQ(ProfileOf(*List().GetNthAsset(2)), 1);
    EXPECT_EQ(ProfileOf(*List().GetNthAsset(3)), -1);
    // The chosen profile is what the sheet starts from the next time.
    const CDivXExporter exporter(*List().GetNthAsset(1), List().GetNthAsset(1)->GetDivXSettings());
    EXPECT_EQ(exporter.GetOutputSettings().width, 320);
    EXPECT_EQ(exporter.GetOutputSettings().height, 240);
}
