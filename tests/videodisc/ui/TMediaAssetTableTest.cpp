// The asset table over a project's list, with inputs a user would drop: grainy photographs made by
// ImageMagick, MPEG-2 clips and songs made by ffmpeg.
#include "videodisc/ui/TMediaAssetTable.h"

#include "core/LException.h"
#include "core/types/TCFString.h"
#include "media/convert/probe/CFileInfo.h"
#include "platform/Errors.h"
#include "support/ErrorOf.h"
#include "support/Shell.h"
#include "support/TestFiles.h"
#include "support/streams/RecordingWriter.h"
#include "support/ui/AlertLog.h"
#include "videodisc/UVeskoMediaAsset.h"
#include "videodisc/VeskoMediaAsset.h"
#include "videodisc/VeskoMediaAssetList.h"
#include "videodisc/VeskoMediaAssetMusicFolder.h"
#include "videodisc/VeskoMediaAssetSlideshow.h"
#include "videodisc/VeskoMediaAssetSoundFile.h"
#include "videodisc/dv/FWDV_TransportIcons.h"
#include "videodisc/dv/VeskoMediaAssetCamera.h"
#include "videodisc/ui/CThumbnailSlider.h"
#include "videodisc/ui/TMediaAssetCell.h"
#include "videodisc/ui/TMediaAssetTableStorage.h"
#include "videodisc/ui/V6CameraTransportButton.h"
#include "views/events/ViewEventTarget.h"
#include "views/hiview/TViewRegistrar.h"
#include "views/images/UCGImagePool.h"
#include "views/skins/USkinImages.h"
#include "views/skins/V6Button.h"
#include "views/skins/V6Picture.h"
#include "views/toolkit/UViews.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QTimer>

#include <filesystem>
#include <memory>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

TFSSpec Spec(const fs::path& file)
{
    return TFSSpec::FromPOSIXPath(file.string());
}

// Inputs, made once per test program: a photograph-like picture, a short clip and a song.
struct Inputs {
    // The three paths below are built from this folder, and members are initialised in declaration
    // order, so it has to stay the first member.
    TempFolder folder;
    fs::path picture = folder / "beach.jpg";
    fs::path movie = folder / "party.mpg";
    fs::path song = folder / "tune.mp3";
    Inputs()
    {
        // The fixed seed gives the same picture on each run, and the noise keeps it from
        // compressing to almost nothing as a flat test image would.
        ShellOutput("convert -size 360x270 -seed 11 plasma:fractal -attenuate 0.5 +noise Gaussian " +
                    Quoted(picture.string()));
        // Both lavfi sources are endless, so -t 2 is what ends the encoding. The container is
        // named with -f vob instead of being left to the .mpg extension.
        ShellOutput("ffmpeg -v error -y -f lavfi -i testsrc2=size=352x240:rate=30000/1001 -f lavfi -i "
                    "sine=frequency=440:sample_rate=48000 -vf noise=alls=20:allf=t -t 2 -c:v mpeg2video "
                    "-b:v 2M -c:a mp2 -f vob " +
                    Quoted(movie.string()));
        ShellOutput("ffmpeg -v error -y -f lavfi -i anoisesrc=color=pink:amplitude=0.2:sample_rate=44100 "
                    "-ac 2 -t 2 -metadata title=Tune -metadata artist=Band " +
                    Quoted(song.string()));
    }
};

// The function-local static runs ffmpeg and ImageMagick on the first call, and later calls share
// the result. The files live until the program exits, so a test must not change them: it copies
// them, or writes its own into its fixture's folder.
const Inputs& Made()
{
    static const Inputs inputs;
    return inputs;
}

// Copies of one input under new names: what a folder of holiday pictures looks like to the table.
std::vector<TFSSpec> Copies(const TempFolder& into, const fs::path& file, int count, const std::string& stem)
{
    // The table takes a list of separate files, so each copy needs its own path on disk. With stem
    // "holiday" and beach.jpg, i = 7 gives holiday007.jpg; the zero padding makes alphabetical
    // order the same as the order of making.
    std::vector<TFSSpec> files;
    for (int i = 1; i <= count; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "%s%03d%s", stem.c_str(), i, file.extension().c_str());
        // copy_file without options throws when the target exists, so two calls into the same
        // folder need different stems or extensions.
        fs::copy_file(file, into / name);
        files.push_back(Spec(into / name));
    }
    return files;
}

// The commands that reach the window.
class CommandLog {
public:
    explicit CommandLog(QWidget* window)
    {
        // Handle sees the command events that arrive at this window, so a command counts as sent
        // when it gets this far, whichever view it started from.
        fHandler.Install(window, {{ev::kClassCommand, kEventCommandProcess}});
    }
    OSStatus Handle(views::HICallRef, TCarbonEvent& event)
    {
        HICommandExtended command;
        event.GetParameter(ev::kParamDirectObject, command);
        codes.push_back(command.commandID);
        // The log listens without taking the command: this answer leaves it to whatever else
        // handles it, so adding a log does not change what the table's commands do.
        return eventNotHandledErr;
    }
    int Count(uint32_t code) const { return int(std::count(codes.begin(), codes.end(), code)); }
    std::vector<uint32_t> codes;

private:
    views::TViewEventHandler<CommandLog> fHandler{this, &CommandLog::Handle};
};

// A table in a window that is never shown, over an empty list that belongs to the fixture. Tests
// change the list or call the table directly, then compare the list, the rows and the logged
// alerts. Each test gets a fresh set.
class AssetTable : public testing::Test {
protected:
    AssetTable()
    {
        // EXPECT and not ASSERT, because gtest's ASSERT macros return from the function and so
        // cannot be used in a constructor.
        EXPECT_EQ(UViews::Initialize(), noErr);
        window->resize(640, 480);
        auto* const area = new QWidget(window.get());
        area->setGeometry(0, 0, 640, 480);
        table = UTableView::CreateTableView<TMediaAssetTable>(CHIView(area), THIViewID{'VTbL', 0}, false);
        // The storage is given the address of the fixture's list, so what a test inserts there and
        // what the table adds end up in the same place.
        table->SetTableStorage(new TMediaAssetTableStorage(table, &list), true);
    }
    ~AssetTable() override
    {
        // The window goes first and takes the table with it; the assets follow. In the other order
        // the rows would still be there while their assets were disposed of, a case that the cell
        // test below brings about on purpose.
        window.reset();
        list.DisposeAllAssets();
    }

    // An asset of the file, as the table's factory makes it.
    static VeskoMediaAsset* Asset(const fs::path& file)
    {
        CFileInfo info(Spec(file));
        return UVeskoMediaAsset::CreateMediaAsset(info, false).release();
    }
    // The files are taken by value because DoAddTFSSpecList wants a list it may change, and this
    // lets callers pass a temporary. Tests that check what becomes of the caller's list call the
    // table themselves. Position -1 appends.
    void Add(std::vector<TFSSpec> files, int32_t position = -1, int32_t limit = 98,
             TCFString* title = nullptr)
    {
        table->DoAddTFSSpecList(files, position, limit, nullptr, 0, title, false);
    }
    VeskoMediaAsset* Row(int32_t row) const { return list.GetNthAsset(row); }
    // Rows count from 1, as in the list. The cast gives null when the row has a cell of another
    // class, so the camcorder tests cast to their own class instead.
    TMediaAssetCell* Cell(int32_t row) const { return dynamic_cast<TMediaAssetCell*>(table->GetCell(row)); }
    // The point of a row at `fraction` of its height, in the table's coordinates.
    CGPoint PointIn(int32_t row, float fraction) const
    {
        // A row from y = 100 to y = 200 with fraction 0.6 gives y = 160. The frame is read at each
        // call, since rows move when the list changes.
        const TRect frame = Cell(row)->Frame();
        return CGPoint{frame.MinX() + 40, frame.MinY() + frame.Height() * fraction};
    }
    // The expected texts come from the same string resources that the table uses, so rewording a
    // string does not break a test. A missing string would equal itself, however, which is why
    // several tests also check that the text is not empty. The parameter hides the member of the
    // same name.
    QString Message(int16_t list, int16_t index) const { return TCFString::Res(list, index).Ref(); }

    // Declared before the window, so it is made before it and outlives it.
    AlertLog alerts;
    TempFolder folder;
    VeskoMediaAssetList list;
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    TMediaAssetTable* table = nullptr;
};

TEST_F(AssetTable, LoosePicturesBecomeASlideshowWhereTheyBeganAndMoviesFollow)
{
    // With four movies in place an appended addition begins at row 5. The two loose pictures share
    // one row and the movie takes the next: 4 + 1 + 1 = 6.
    for (int i = 0; i < 4; ++i)
        list.InsertAsset(Asset(Made().movie), i + 1);
    table->UpdateTable();
    std::vector<TFSSpec> files = Copies(folder, Made().picture, 2, "slide");
    files.push_back(Spec(Made().movie));
    Add(files);

    ASSERT_EQ(list.GetNumItems(), 6);
    ASSERT_EQ(table->GetNumRows(), 6);
    EXPECT_TRUE(Row(5)->IsSlideShowAsset());
    EXPECT_EQ(Row(5)->GetNumberOfItems(), 2);
    EXPECT_TRUE(Row(6)->IsMPEGAsset());
    // The slideshow is selected although the movie was added after it.
    EXPECT_TRUE(table->CellIsSelected(5));
    EXPECT_TRUE(alerts.messages.empty());
    // Every row shows its own asset.
    for (int32_t row = 1; row <= 6; ++row)
        EXPECT_EQ(Cell(row)->GetMediaAsset(), Row(row)) << row;
}

TEST_F(AssetTable, AHundredPicturesFillOneSlideshowAndStartANumberedOne)
{
    list.InsertAsset(Asset(Made().movie), 1);
    table->UpdateTable();
    // A slideshow takes 99 pictures, so the hundredth opens a second one: the movie, 99 pictures
    // and 1 picture make three rows.
    Add(Copies(folder, Made().picture, 100, "holiday"));

    ASSERT_EQ(list.GetNumItems(), 3);
    ASSERT_EQ(table->GetNumRows(), 3);
    EXPECT_EQ(Row(2)->GetNumberOfItems(), 99);
    EXPECT_EQ(Row(3)->GetNumberOfItems(), 1);
    const TCFString title = Row(2)->GetDefaultAssetDescription(1);
    EXPECT_EQ(Row(2)->GetAssetDescription(1), title);
    // Both slideshows would start with the same default title. The first keeps it and the second
    // gets " 1" after it.
    EXPECT_EQ(Row(3)->GetAssetDescription(1).Ref(), title.Ref() + " 1");
    // The selection ends on the slideshow made last, not on the one where the addition began.
    EXPECT_FALSE(table->CellIsSelected(2));
    EXPECT_TRUE(table->CellIsSelected(3));
    for (int32_t row = 1; row <= 3; ++row)
        EXPECT_EQ(Cell(row)->GetMediaAsset(), Row(row)) << row;
}

TEST_F(AssetTable, SongsMakeAMusicFolderThatTheListTitleNames)
{
    TCFString title(QStringLiteral("Road Trip"));
    // Position and limit repeat Add's defaults, as they have to be spelled out to reach the title.
    // The three songs share one row, and the title goes to that row and not to the songs.
    Add(Copies(folder, Made().song, 3, "track"), -1, 98, &title);
    ASSERT_EQ(list.GetNumItems(), 1);
    EXPECT_TRUE(Row(1)->IsMusicFolderAsset());
    EXPECT_EQ(Row(1)->GetNumberOfItems(), 3);
    EXPECT_EQ(Row(1)->GetAssetDescription(1), title);
}

TEST_F(AssetTable, AFileThatCannotBeReadIsReportedEvenWhenOthersAreAdded)
{
    // A broadcast recording cut off in its first packets, beside a song.
    const fs::path radio = folder / "Evening concert.ts";
    // Transport stream packets are 188 bytes long, so 500 bytes hold two whole packets (376 bytes)
    // and 124 bytes of a third: the start looks like a recording, but there is hardly anything to
    // play.
    ShellOutput(
        "ffmpeg -v error -y -f lavfi -i anoisesrc=color=pink:amplitude=0.2:sample_rate=48000 -ac 2 -t 3 "
        "-c:a mp2 -b:a 192k -f mpegts - | head -c 500 > " +
        Quoted(radio.string()));
    Add({Spec(radio), Spec(Made().song)});
    ASSERT_EQ(list.GetNumItems(), 1);
    EXPECT_TRUE(Row(1)->IsMusicFolderAsset());
    EXPECT_EQ(Row(1)->GetNumberOfItems(), 1);
    // One alert for the one bad file. Each entry of params holds the values for one alert's
    // placeholders, and the first of them is the file's name.
    ASSERT_EQ(alerts.params.size(), 1u);
    EXPECT_EQ(alerts.params.front()[0].Ref(), QStringLiteral("Evening concert.ts"));
}

TEST_F(AssetTable, AFolderOfARecordingAddsTheRecordingAndPassesOverItsIndex)
{
    const fs::path recordings = folder / "Recordings";
    fs::create_directory(recordings);
    RecordingSpec spec;
    spec.seconds = 2;
    const Recording recording = WriteRecording(recordings, "Match", spec);
    // Without an index on disk the test would pass and prove nothing about passing over it.
    ASSERT_TRUE(fs::exists(recording.index));
    // The folder is dropped, not the file in it, so the table has to look inside and judge each
    // file there.
    Add({Spec(recordings)});
    ASSERT_EQ(list.GetNumItems(), 1);
    // gtest evaluates the streamed text only when the check fails, and then there is a message;
    // front() is never called on an empty list.
    EXPECT_TRUE(alerts.messages.empty()) << alerts.messages.front().toStdString();
}

TEST_F(AssetTable, AtItsLimitTheTableStopsSaysWhyAndEmptiesTheCallersList)
{
    const struct {
        const char* kind;
        bool slideshow;
        bool musicFolder;
        int16_t message;
    } cases[] = {{"disc", false, false, assettable::kTooManyAssets},
                 {"slideshow", true, false, assettable::kTooManySlides},
                 {"music folder", false, true, assettable::kTooManySongs}};
    // Goes into the stem of the copies, as the rounds share one folder: the names are
    // more0001.mpg, more1001.jpg and more2001.mp3, so no copy meets an existing file.
    int copies = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        list.DisposeAllAssets();
        alerts.messages.clear();
        // Both marks are set in each round, which also clears the one left from the round before.
        table->SetIsSlideshowTable(c.slideshow);
        table->SetIsMusicFolderTable(c.musicFolder);
        const fs::path& kept = c.slideshow ? Made().picture : c.musicFolder ? Made().song : Made().movie;
        list.InsertAsset(Asset(kept), 1);
        list.InsertAsset(Asset(kept), 2);
        table->UpdateTable();
        // Made anew in each round, so the count below covers one addition and not the sum of them.
        CommandLog commands(window.get());

        std::vector<TFSSpec> files = Copies(folder, kept, 2, "more" + std::to_string(copies++));
        // The limit is 2 and the list already holds two items, so not one of the files fits.
        // Called without Add, whose copy would hide what happens to the caller's list.
        table->DoAddTFSSpecList(files, -1, 2, nullptr, 0, nullptr, false);

        EXPECT_EQ(list.GetNumItems(), 2);
        EXPECT_TRUE(files.empty());
        // The end of the addition is announced once even when nothing was added, so whoever waits
        // for the command is not left waiting.
        EXPECT_EQ(commands.Count(assettable::kCmdAdditionEnded), 1);
        ASSERT_EQ(alerts.messages.size(), 1u);
        EXPECT_EQ(alerts.messages.front(), Message(assettable::kLimitStrings, c.message));
        EXPECT_FALSE(alerts.messages.front().isEmpty());
    }
}

TEST_F(AssetTable, NothingTakenIsReportedByNameOrByCount)
{
    const fs::path empty = folder / "Empty Folder";
    fs::create_directory(empty);
    // A folder with nothing in it counts as one file not added and is named itself, there being no
    // file inside to name.
    Add({Spec(empty)});
    EXPECT_EQ(list.GetNumItems(), 0);
    ASSERT_EQ(alerts.messages.size(), 1u);
    EXPECT_EQ(alerts.messages.front(), Message(assettable::kAddStrings, assettable::kOneFileNotAdded)
                                           .replace(QStringLiteral("^0"), QStringLiteral("Empty Folder")));
    EXPECT_EQ(alerts.params.front()[0].Ref(), QStringLiteral("Empty Folder"));

    // Files no kind takes: a text file, a damaged movie and a photograph cut short, of which ffmpeg
    // finds no picture left. Each is named, for the user to find.
    const fs::path notes = folder / "notes.txt";
    const fs::path damaged = folder / "damaged.mpg";
    const fs::path cut = folder / "Cut Photo.jpg";
    ShellOutput("echo 'shopping list' > " + Quoted(notes.string()));
    ShellOutput("head -c 3000 /dev/urandom > " + Quoted(damaged.string()));
    // The size and the noise make the whole JPEG far larger than 3000 bytes, so the cut leaves its
    // start and loses most of the image data.
    ShellOutput("convert -size 1021x767 -seed 3 plasma:fractal +noise Gaussian " +
                Quoted((folder / "whole.jpg").string()) + " && head -c 3000 " +
                Quoted((folder / "whole.jpg").string()) + " > " + Quoted(cut.string()));
    // Checks the input before the table sees it. framecrc writes one line per frame, beginning
    // with the stream number, so no line starting with "0," means that no picture was decoded.
    // grep exits with 1 when it counts zero, and "|| true" keeps that from looking like a failed
    // command.
    ASSERT_EQ(
        ShellOutput("ffmpeg -v quiet -i " + Quoted(cut.string()) + " -f framecrc - | grep -c '^0,' || true"),
        "0\n");
    alerts.messages.clear();
    alerts.params.clear();
    Add({Spec(notes), Spec(damaged), Spec(cut)});
    EXPECT_EQ(list.GetNumItems(), 0);
    ASSERT_EQ(alerts.params.size(), 1u);
    const QString names = QStringLiteral("“notes.txt”, “damaged.mpg”, “Cut Photo.jpg”");
    // Here ^0 stands for the number of files and ^1 for their names, while in the message for one
    // file ^0 is the name. Three refused files give one alert, not three.
    EXPECT_EQ(alerts.messages.front(), Message(assettable::kAddStrings, assettable::kSomeFilesNotAdded)
                                           .replace(QStringLiteral("^0"), "3")
                                           .replace(QStringLiteral("^1"), names));
    EXPECT_EQ(alerts.params.front()[0].Ref(), QStringLiteral("3"));
    EXPECT_EQ(alerts.params.front()[1].Ref(), names);
    // If a string lost its placeholder, replace() would change nothing and the comparisons above
    // would still hold, though the user would no longer see the name or the count.
    for (int16_t index : {assettable::kOneFileNotAdded, assettable::kSomeFilesNotAdded})
        EXPECT_TRUE(Message(assettable::kAddStrings, index).contains(QStringLiteral("^0"))) << index;
    EXPECT_TRUE(
        Message(assettable::kAddStrings, assettable::kSomeFilesNotAdded).contains(QStringLiteral("^1")));
}

TEST_F(AssetTable, EscapeCancelsAnAdditionAndLeavesNoHalfMadeSlideshow)
{
    CommandLog commands(window.get());
    // The user keeps pressing Escape while the pictures are looked at.
    QTimer escape;
    // A zero interval fires on each pass of the event loop, so the key arrives as soon as the
    // addition lets events through. An addition that never did so would run to its end, and the
    // test would fail.
    QObject::connect(&escape, &QTimer::timeout, [this] {
        // postEvent takes ownership of the event, so it is made with new and not deleted here.
        QCoreApplication::postEvent(window.get(),
                                    new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    });
    escape.start(0);
    std::vector<TFSSpec> files = Copies(folder, Made().picture, 5, "cancelled");
    int32_t code = 0;
    // Cancelling comes out of the call as an exception. If nothing is thrown the code stays 0 and
    // the comparison below fails.
    try {
        table->DoAddTFSSpecList(files, -1, 98, nullptr, 0, nullptr, false);
    } catch (const LException& failure) {
        code = failure.GetErrorCode();
    }
    escape.stop();
    EXPECT_EQ(code, kErrUserCanceled);
    EXPECT_EQ(list.GetNumItems(), 0);
    EXPECT_EQ(table->GetNumRows(), 0);
    // A cancelled addition also announces its end, exactly once, although the call is left by an
    // exception.
    EXPECT_EQ(commands.Count(assettable::kCmdAdditionEnded), 1);
    EXPECT_TRUE(alerts.messages.empty());
}

TEST_F(AssetTable, PositionsBelowOneAddAtTheTopAndBeyondTheEndAppend)
{
    list.InsertAsset(Asset(Made().song), 1);
    list.InsertAsset(Asset(Made().song), 2);
    table->UpdateTable();
    // The list holds two songs, so its end is position 3. Of the numbers below one, -1 is the
    // exception: it means the end, while 0 and -5 mean the top. 99 is cut back to 3, and 2 goes
    // between the songs.
    const struct {
        int32_t position;
        int32_t row;
    } cases[] = {{0, 1}, {-5, 1}, {-1, 3}, {99, 3}, {2, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.position);
        Add({Spec(Made().movie)}, c.position);
        ASSERT_TRUE(Row(c.row)->IsMPEGAsset());
        // Takes the movie out again, so each case starts from the same two songs.
        list.DisposeAsset(c.row);
        table->UpdateTable();
    }
}

TEST_F(AssetTable, DragsLandBetweenRowsOrIntoSlideshowAndMusicFolderRows)
{
    // Row 1 becomes a slideshow, which can take files into itself. The movie inserted as row 2
    // cannot, so the same heights give different answers there.
    Add(Copies(folder, Made().picture, 2, "show"));
    list.InsertAsset(Asset(Made().movie), 2);
    table->UpdateTable();
    ASSERT_TRUE(Row(1)->IsSlideShowAsset());

    // The slideshow row has three zones: before it near the top (1), into it in the middle, after
    // it near the bottom (2). The movie row is split in half, and exactly 0.5 belongs to the lower
    // half, giving 3.
    const struct {
        int32_t row;
        float at;
        int32_t position;
        bool into;
    } cases[] = {{1, 0.1f, 1, false}, {1, 0.5f, 1, true},  {1, 0.9f, 2, false},
                 {2, 0.3f, 2, false}, {2, 0.6f, 3, false}, {2, 0.5f, 3, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "row " << c.row << " at " << c.at);
        EXPECT_EQ(table->InsertionPositionAt(PointIn(c.row, c.at)), c.position);
        // Position 1 is returned both for "before row 1" and for "into row 1", so the target cell
        // is what tells them apart. InsertionPositionAt sets it or clears it at each call: the
        // third case finds it cleared after the second set it.
        EXPECT_EQ(table->GetDropTargetCell() != nullptr, c.into);
    }
    const TRect last = Cell(2)->Frame();
    // Below the last row the answer is one past the end, the same as for appending.
    EXPECT_EQ(table->InsertionPositionAt(CGPoint{40, last.MaxY() + 20}), 3);

    // A drop into the middle of the slideshow row appends its pictures to the slideshow.
    table->InsertionPositionAt(PointIn(1, 0.5f));
    // Position 1 alone would put a new slideshow before the row. With the target set the pictures
    // join it: 2 + 3 = 5, and no row is added.
    Add(Copies(folder, Made().picture, 3, "more"), 1);
    EXPECT_EQ(list.GetNumItems(), 2);
    EXPECT_EQ(Row(1)->GetNumberOfItems(), 5);
    EXPECT_EQ(table->GetNumRows(), 2);
    // The target is used up by one addition. If it stayed, the next files added by any other way
    // would end up in this slideshow.
    EXPECT_EQ(table->GetDropTargetCell(), nullptr);

    // A drag that left without dropping leaves no target for the next addition.
    table->InsertionPositionAt(PointIn(1, 0.5f));
    ASSERT_NE(table->GetDropTargetCell(), nullptr);
    table->ScrollingViewDragLeave(std::make_shared<DragContext>());
    EXPECT_EQ(table->GetDropTargetCell(), nullptr);
    // The same position as in the drop above, but now without a target: a new slideshow of one
    // picture takes row 1 and the old one, still with 5, moves to row 2.
    Add(Copies(folder, Made().picture, 1, "later"), 1);
    EXPECT_EQ(list.GetNumItems(), 3);
    EXPECT_EQ(Row(1)->GetNumberOfItems(), 1);
    EXPECT_EQ(Row(2)->GetNumberOfItems(), 5);
}

TEST_F(AssetTable, InTheMusicFolderEditorOneFileGivesThePictureAndTwoAddSongs)
{
    // The list takes over the folder asset on the next line, and the folder owns its songs, so
    // disposing of the list's assets frees both.
    auto* const folderAsset = new VeskoMediaAssetMusicFolder();
    list.InsertAsset(folderAsset, 1);
    // The static_cast is not checked at run time. It relies on the factory making a sound file
    // asset from an mp3.
    folderAsset->AddSong(std::unique_ptr<VeskoMediaAssetSoundFile>(
        static_cast<VeskoMediaAssetSoundFile*>(Asset(Made().song))));
    VeskoMediaAssetList& songs = *folderAsset->GetSongList();
    // A second table in the same window, over the folder's songs instead of the project's list. It
    // goes with the window, before the songs do.
    TMediaAssetTable* const editor =
        UTableView::CreateTableView<TMediaAssetTable>(CHIView(window.get()), THIViewID{'ATbL', 0}, false);
    // The kind and the owner are set before the storage is, so they are known when the rows are
    // first made.
    editor->SetIsMusicFolderTable(true);
    editor->SetOwnerAsset(folderAsset);
    editor->SetTableStorage(new TMediaAssetTableStorage(editor, &songs), true);

    std::vector<TFSSpec> two = Copies(folder, Made().song, 2, "song");
    editor->DoAddTFSSpecList(two, -1, 99, nullptr, 0, nullptr, false);
    EXPECT_EQ(songs.GetNumItems(), 3);
    EXPECT_EQ(editor->GetNumRows(), 3);

    // A picture is no song, so the number of rows stays at 3. It becomes the artwork of all the
    // songs in the folder, not of one row.
    std::vector<TFSSpec> picture{Spec(Made().picture)};
    editor->DoAddTFSSpecList(picture, -1, 99, nullptr, 0, nullptr, false);
    EXPECT_EQ(songs.GetNumItems(), 3);
    for (int32_t row = 1; row <= 3; ++row)
        EXPECT_TRUE(songs.GetNthAsset(row)->HasNonGenericPreview()) << row;
    EXPECT_TRUE(alerts.messages.empty());

    std::vector<TFSSpec> movie{Spec(Made().movie)};
    // A single file that is neither song nor picture changes nothing and is reported by name.
    editor->DoAddTFSSpecList(movie, -1, 99, nullptr, 0, nullptr, false);
    EXPECT_EQ(songs.GetNumItems(), 3);
    ASSERT_EQ(alerts.params.size(), 1u);
    EXPECT_EQ(alerts.params.front()[0].Ref(), QStringLiteral("party.mpg"));

    // A damaged picture keeps the songs' artwork and is reported.
    const fs::path damaged = folder / "cover.jpg";
    ShellOutput("head -c 2000 /dev/urandom > " + Quoted(damaged.string()));
    std::vector<TFSSpec> bad{Spec(damaged)};
    editor->DoAddTFSSpecList(bad, -1, 99, nullptr, 0, nullptr, false);
    for (int32_t row = 1; row <= 3; ++row)
        EXPECT_TRUE(songs.GetNthAsset(row)->HasNonGenericPreview()) << row;
    // The log was not cleared after the movie, so the second entry belongs to the damaged picture.
    ASSERT_EQ(alerts.params.size(), 2u);
    EXPECT_EQ(alerts.params.back()[0].Ref(), QStringLiteral("cover.jpg"));
}

TEST_F(AssetTable, ASlideshowEditorRefusesMoviesUnlessAFolderComesFirst)
{
    // What decides is the first file of the drag. The folder here is empty, so it is accepted for
    // being a folder and not for what it holds.
    table->SetIsSlideshowTable(true);
    const fs::path pictures = folder / "Pictures";
    fs::create_directory(pictures);
    const auto drag = [](const std::vector<fs::path>& files) {
        auto context = std::make_shared<DragContext>();
        std::vector<std::string> paths;
        for (const fs::path& file : files)
            paths.push_back(file.string());
        // The context gets a bare pointer, so something has to keep the drag data alive after the
        // lambda returns. When the vector grows it moves the unique_ptrs, not the data, and
        // earlier pointers stay good.
        static std::vector<std::unique_ptr<QMimeData>> kept;
        kept.push_back(platform::MakeDragData(0, paths));
        context->data = kept.back().get();
        return context;
    };
    EXPECT_TRUE(table->DragIsAcceptable(drag({pictures, Made().movie})));
    // The same movie and folder as before, but a picture leads: a folder further back does not
    // make the movie acceptable.
    EXPECT_FALSE(table->DragIsAcceptable(drag({Made().picture, Made().movie, pictures})));
    EXPECT_TRUE(table->DragIsAcceptable(drag({Made().picture})));
}

TEST_F(AssetTable, NewContainersGetNumberedNamesButEditedNamesStay)
{
    auto* const first = new VeskoMediaAssetSlideshow();
    list.InsertAsset(first, 1);
    auto* const second = new VeskoMediaAssetSlideshow();
    list.InsertAsset(second, 2);
    auto* const third = new VeskoMediaAssetSlideshow();
    list.InsertAsset(third, 3);
    // The order of the calls gives the numbers. The second slideshow finds the plain name taken
    // and gets " 1"; the third finds both taken and gets " 2". The first is not passed in and
    // keeps the plain name.
    table->NameNumberedListAsset(second);
    table->NameNumberedListAsset(third);
    const QString base = first->GetAssetDescription(1).Ref();
    EXPECT_EQ(second->GetAssetDescription(1).Ref(), base + " 1");
    EXPECT_EQ(third->GetAssetDescription(1).Ref(), base + " 2");

    // The user's own name stays, also when another row has it.
    const TCFString summer(QStringLiteral("Summer"));
    first->SetAssetDescription(1, summer);
    auto* const edited = new VeskoMediaAssetSlideshow();
    edited->SetAssetDescription(1, summer);
    list.InsertAsset(edited, 4);
    // "Summer" is taken by row 1, just as the default name was above, yet no number is added,
    // because this name is not the default one.
    table->NameNumberedListAsset(edited);
    EXPECT_EQ(edited->GetAssetDescription(1), summer);
}

TEST_F(AssetTable, CellsShowTheirTextsAndRenamesReachTheAsset)
{
    list.InsertAsset(Asset(Made().movie), 1);
    table->UpdateTable();
    TMediaAssetCell* const cell = Cell(1);
    const auto label = [cell](uint32_t signature) {
        return qobject_cast<QLabel*>(cell->GetCHIView().FindSubview(THIViewID{signature, 0}, true).Get());
    };
    EXPECT_EQ(label(assetcell::kTitle)->text(), Row(1)->GetAssetDescription(1).Ref());
    // The window is never shown, so isVisible() would be false for all of these. isHidden() tells
    // whether the label itself was hidden, and isVisibleTo() further down whether it would show
    // along with its cell.
    EXPECT_FALSE(label(assetcell::kDescription2)->isHidden());
    EXPECT_FALSE(label(assetcell::kDescription3)->isHidden());
    // The link goes both ways: the cell knows its asset and the asset knows the cell that shows
    // it.
    EXPECT_EQ(Row(1)->GetMediaAssetCell(), cell);

    // An inline edit is tied to its row by a token and to a text of the row by a tag, not by a
    // pointer to the cell. The table can thus tell when the row is gone before the edit is
    // committed.
    SInlineRefCon refCon;
    refCon.item = cell->GetInlineEditToken();
    refCon.tag = assetcell::kDescription2Field;
    TCFString text(QStringLiteral("Grandma's birthday"));
    EXPECT_EQ(table->CommitInlineEditData(text, &refCon, true), noErr);
    EXPECT_EQ(Row(1)->GetAssetDescription(2), text);
    // An edit that outlived its row changes nothing.
    table->UpdateTable();
    TCFString late(QStringLiteral("too late"));
    // UpdateTable replaced the rows, so the old token matches none of them. The late text is
    // dropped without an error, since the user did nothing wrong.
    EXPECT_EQ(table->CommitInlineEditData(late, &refCon, true), noErr);
    EXPECT_EQ(Row(1)->GetAssetDescription(2), text);

    // In the device-files table a row with a summary shows it instead of the two lines.
    table->SetIsQuilvar2DevicesTable(true);
    // Fetched again because the rows have been made anew since the first lookup; the earlier cell
    // and its label lambda are not to be used from here on.
    TMediaAssetCell* const deviceCell = Cell(1);
    const auto deviceLabel = [deviceCell](uint32_t signature) {
        return qobject_cast<QLabel*>(
            deviceCell->GetCHIView().FindSubview(THIViewID{signature, 0}, true).Get());
    };
    EXPECT_FALSE(deviceLabel(assetcell::kSummary)->text().isEmpty());
    EXPECT_TRUE(deviceLabel(assetcell::kSummary)->isVisibleTo(deviceCell->GetView()));
    EXPECT_FALSE(deviceLabel(assetcell::kDescription2)->isVisibleTo(deviceCell->GetView()));
    EXPECT_FALSE(deviceLabel(assetcell::kDescription3)->isVisibleTo(deviceCell->GetView()));
    // The asset must point to the new cell, or its later changes would go to one that no longer
    // exists.
    EXPECT_EQ(Row(1)->GetMediaAssetCell(), deviceCell);

    // A project closed before its table: the rows forget their assets instead of reaching them.
    list.DisposeAllAssets();
    // The opposite order to the fixture's teardown: here the assets go while the rows remain. The
    // cell's pointer has to be cleared, and updating a cell without an asset has to do nothing
    // harmful.
    EXPECT_EQ(deviceCell->GetMediaAsset(), nullptr);
    deviceCell->UpdateCell();
}

TEST_F(AssetTable, ASongWithoutArtworkAsksForItOnlyInTheMusicFolderEditor)
{
    const fs::path bare = folder / "bare.wav";
    ShellOutput("ffmpeg -v error -y -f lavfi -i anoisesrc=color=brown:amplitude=0.1:sample_rate=44100 -t 1 " +
                Quoted(bare.string()));
    list.InsertAsset(Asset(bare), 1);
    // The wav is plain noise with no picture in it. If it had one, the row would show that and the
    // comparison below would say nothing about the hint.
    ASSERT_FALSE(Row(1)->HasNonGenericPreview());
    const TCGImage artwork = UCGImagePool::GetImage(TCFString(assetcell::kDragArtworkImage));
    ASSERT_TRUE(artwork);
    // Looks the cell up at each call, as UpdateTable between the calls may replace it.
    const auto shown = [this] {
        const CHIView view = Cell(1)->GetCHIView().FindSubview(THIViewID{assetcell::kPicture, 0}, true);
        return GetTViewFromControl<V6Picture>(view, true)->GetImage();
    };
    table->SetIsMusicFolderTable(true);
    // The same song in the same table: the mark alone decides, and the rows take it up when they
    // are rebuilt.
    table->UpdateTable();
    EXPECT_TRUE(shown().SameAs(artwork));
    table->SetIsMusicFolderTable(false);
    table->UpdateTable();
    EXPECT_FALSE(shown().SameAs(artwork));
}

TEST_F(AssetTable, ACamcorderRowShowsTheConsolesTransportIcons)
{
    // Made without a device, the asset still has its console of buttons with their icons, and that
    // is all the row needs for drawing itself.
    auto* const camera = new VeskoMediaAssetCamera(nullptr);
    list.InsertAsset(camera, 1);
    table->UpdateTable();
    // The table picks the class of the cell by its asset, so a camera gives a camcorder cell. A
    // null here means that the row was made as an ordinary one.
    auto* const cell = dynamic_cast<TCamcorderAssetCell*>(table->GetCell(1));
    ASSERT_NE(cell, nullptr);
    struct Case {
        uint32_t command;
        FWDV_TransportConsole::ButtonCode code;
    };
    // Each command code is also the signature of its button in the row, which is how the loop
    // finds the button's view.
    const Case cases[] = {{TCamcorderAssetCell::kCmdFastRewind, FWDV_TransportConsole::kButtonRewind},
                          {TCamcorderAssetCell::kCmdStop, FWDV_TransportConsole::kButtonStop},
                          {TCamcorderAssetCell::kCmdPlay, FWDV_TransportConsole::kButtonPlayPause},
                          {TCamcorderAssetCell::kCmdFastForward, FWDV_TransportConsole::kButtonFastForward}};
    // Each skinned button wears the skin, the state and the look its console code names.
    for (const Case& c : cases) {
        const CHIView button = cell->GetCHIView().FindSubview(THIViewID{c.command, 0}, true);
        ASSERT_NE(GetTViewFromControl<V6Button>(button, false), nullptr) << c.command;
        const FWDV_TransportIconLook look = LookOfTransportIcon(camera->GetButton(c.code).GetIcon());
        EXPECT_EQ(button.GetDescriptor().Ref(), QString::fromLatin1(look.image)) << c.command;
        // Two things have to agree before a button can be pressed: the look of its icon and the
        // console's own state for that button.
        EXPECT_EQ(button.IsEnabled(), look.enabled && camera->GetButton(c.code).IsActive()) << c.command;
    }
}

TEST_F(AssetTable, ACamcorderRowAnswersItsCommandsAndOneWithoutACameraSaysSo)
{
    auto* const camera = new VeskoMediaAssetCamera(nullptr);
    list.InsertAsset(camera, 1);
    table->UpdateTable();
    auto* const cell = dynamic_cast<TCamcorderAssetCell*>(table->GetCell(1));
    ASSERT_NE(cell, nullptr);
    // In this row even the unknown command 'zzzz' is answered with noErr, whereas an ordinary
    // picture row answers it with eventNotHandledErr.
    const auto answer = [cell](uint32_t command) {
        HICommandExtended hi{};
        hi.commandID = command;
        return cell->ProcessCommand(hi);
    };
    // No camera is on the bus: the presses do nothing, and say nothing went wrong.
    for (const uint32_t command :
         {TCamcorderAssetCell::kCmdPlay, TCamcorderAssetCell::kCmdStop, TCamcorderAssetCell::kCmdFastForward,
          TCamcorderAssetCell::kCmdFastRewind, TCamcorderAssetCell::kCmdFastForwardHeld,
          TCamcorderAssetCell::kCmdFastRewindHeld, uint32_t(platform::FourCharCode("zzzz"))})
        EXPECT_EQ(answer(command), noErr) << command;
    // A row whose item is no camera answers the transport with 'nilP'.
    cell->SetMediaAsset(nullptr);
    for (const uint32_t command :
         {TCamcorderAssetCell::kCmdPlay, TCamcorderAssetCell::kCmdStop, TCamcorderAssetCell::kCmdFastForward,
          TCamcorderAssetCell::kCmdFastRewindHeld})
        EXPECT_EQ(answer(command), kErrNilPointer) << command;
    // ProcessCommand returns the code, but GetCameraAsset throws it, and ErrorOf turns the
    // exception back into a number to compare.
    EXPECT_EQ(ErrorOf([cell] { cell->GetCameraAsset(); }), kErrNilPointer);
    // The list has owned the camera all along and the cell only lost sight of it. Putting it back
    // lets the row and the list agree again before teardown.
    cell->SetMediaAsset(camera);
}

TEST(CameraTransportButton, TheIconCodeGivesTheSkinTheStateAndThePressedLook)
{
    UViews::Initialize();
    QWidget window;
    const TRect frame(0, 0, 32, 32);
    auto* button = CreateTViewPlus<V6Button>(&frame, &window);
    const CHIView view = button->GetCHIView();
    // The constructor applies its icon at once, so the button has skin and state before any
    // SetIcon. The object is declared after the window and is therefore destroyed before the
    // button it works on.
    V6CameraTransportButton transport(FWDV_TransportConsole::kIconPlay, view);
    EXPECT_EQ(view.GetDescriptor().Ref(), QStringLiteral("V6Play"));
    EXPECT_TRUE(view.IsEnabled());
    transport.SetIcon(FWDV_TransportConsole::kIconPauseLit);
    EXPECT_EQ(view.GetDescriptor().Ref(), QStringLiteral("V6Pause"));
    // A lit icon is shown as a button held down: the skin is the ordinary pause one and the hilite
    // makes the difference.
    EXPECT_EQ(view.GetHilite(), V6CameraTransportButton::kPressedPart);
    transport.SetIcon(FWDV_TransportConsole::kIconFastForwardDimmed);
    EXPECT_FALSE(view.IsEnabled());
    // Each icon sets the whole look. The pressed part left by the lit pause is cleared, and the
    // disabled state set here is cleared in turn by the next icon.
    EXPECT_EQ(view.GetHilite(), 0);
    // A code that names no skin leaves the descriptor empty and the button enabled.
    transport.SetIcon(FWDV_TransportConsole::IconCode(0));
    EXPECT_TRUE(view.GetDescriptor().IsEmpty());
    EXPECT_TRUE(view.IsEnabled());
    // Every skin the codes name is drawn.
    for (const char* skin : {"V6FR", "V6Stop", "V6Play", "V6Pause", "V6FF"})
        for (const char* state : {".active.png", ".mousedown.png", ".disabled.png"})
            EXPECT_TRUE(USkinImages::GetImage(TCFString(QString::fromLatin1(skin) + QLatin1String(state))))
                << skin << state;
}

TEST_F(AssetTable, TheEmptyTableHintFollowsTheTableKind)
{
    const auto hint = [this] { return table->GetEmptyTableHint().Ref(); };
    EXPECT_EQ(hint(), Message(assettable::kEmptyTableStrings, assettable::kEmptyVideoHint));
    table->SetIsMusicDiscTable(true);
    EXPECT_EQ(hint(), Message(assettable::kEmptyTableStrings, assettable::kEmptyMusicHint));
    // The music mark was not taken back first, and the DivX hint still shows.
    table->SetIsDivXDiscTable(true);
    EXPECT_EQ(hint(), Message(assettable::kEmptyTableStrings, assettable::kEmptyDivXHint));
    for (int16_t index :
         {assettable::kEmptyVideoHint, assettable::kEmptyMusicHint, assettable::kEmptyDivXHint})
        EXPECT_FALSE(Message(assettable::kEmptyTableStrings, index).isEmpty()) << index;
    EXPECT_FALSE(table->GetEraseBackground());
}

TEST_F(AssetTable, TheSliderPicksTheFrameOnlyOnIconCellsOfTheDiscTable)
{
    list.InsertAsset(Asset(Made().movie), 1);
    table->UpdateTable();
    // Asks for the slider directly, without the click and the wait for the double-click time that
    // bring it in a real window.
    table->BuildThumbnailSlider(Cell(1));
    ASSERT_NE(table->GetThumbnailSlider(), nullptr);
    CThumbnailSlider& slider = *table->GetThumbnailSlider();
    ASSERT_TRUE(slider.Exists());
    const int64_t duration = Row(1)->GetFileInfo()->GetDuration();
    // With a duration of 0 the comparison below would be 0 against 0 and pass without the slider
    // doing anything.
    ASSERT_GT(duration, 0);
    // The slider's steps are spread over the whole movie, so step kSteps / 2 of kSteps picks the
    // frame at half the duration.
    slider.GetSlider()->setValue(CThumbnailSlider::kSteps / 2);
    EXPECT_EQ(Row(1)->GetPreviewTime(), duration / 2);

    // A change of selection takes it away; list rows never get one.
    table->SelectCell(1, false, true);
    // The slider is gone from here on, so the reference taken above must not be used again.
    EXPECT_EQ(table->GetThumbnailSlider(), nullptr);
    table->SetTableMode(assettable::kListMode);
    table->BuildThumbnailSlider(Cell(1));
    EXPECT_EQ(table->GetThumbnailSlider(), nullptr);
    // Back to icon rows, so that in the last check the slideshow mark is the one thing that can
    // keep the slider away.
    table->SetTableMode(assettable::kIconMode);
    table->SetIsSlideshowTable(true);
    table->BuildThumbnailSlider(Cell(1));
    EXPECT_EQ(table->GetThumbnailSlider(), nullptr);
}

}  // namespace
