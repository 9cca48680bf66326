/*
 * Runs the dialogs that describe a disc's sources with a scripted user in place of a real one, and
 * checks the block arithmetic and file checks behind them. A test gives the answerer a script and
 * an ending command, then calls the dialog's Do or Run function; the answerer is handed the open
 * dialog, sets its items and returns the command. What the script saw and what the call wrote back
 * are compared afterwards. Script and command stay in force until they are changed, so a test with
 * several runs resets them in between. The MPEG list test makes its movies with ffmpeg.
 */
#include "core/LException.h"
#include "disc/CDataHFSVolume.h"
#include "disc/CDataMPEG.h"
#include "disc/CTrack.h"
#include "framework/app/CApplication.h"
#include "framework/app/Commands.h"
#include "framework/controls/CButton.h"
#include "framework/controls/CCheckBox.h"
#include "framework/controls/CRadioGroupPane.h"
#include "framework/controls/CStaticTextControl.h"
#include "framework/controls/CStdPopupControl.h"
#include "framework/dialogs/CDialogText.h"
#include "framework/dialogs/CIntegerText.h"
#include "mainwindow/CBlocksizeDLOG.h"
#include "mainwindow/CImageFileFormatDLOG.h"
#include "mainwindow/CRawSCSIBlocksDLOG.h"
#include "mainwindow/CSelectMPEGTracksDLOG.h"
#include "mainwindow/CSelectXATracksDLOG.h"
#include "mainwindow/IDialogAnswerer.h"
#include "mainwindow/MultiSessionDLOG.h"
#include "mainwindow/UControlState.h"
#include "platform/Errors.h"
#include "support/Shell.h"
#include "support/TestFiles.h"
#include "views/dnd/CDropArea.h"

#include <gmock/gmock.h>

#include <algorithm>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

namespace {

// Finds an item by its ID and casts it to the class the caller expects. The two must belong
// together, because a wrong ID or class gives null and the scripts use the result directly.
template <class T>
T* Item(CDLOGDirector& dialog, int32_t id)
{
    return dynamic_cast<T*>(dialog.GetDLOGDialog()->FindViewByID(id));
}

// Plays the user: `act` sets the dialog's items, then the dialog ends with `answer`.
class Answerer : public IDialogAnswerer {
public:
    // Registering hands back the answerer that was there before, and the destructor restores it.
    // Answerers can therefore be nested, provided that they are destroyed in the reverse order.
    Answerer() { fBefore = SetDialogAnswerer(this); }
    ~Answerer() override { SetDialogAnswerer(fBefore); }
    std::optional<int32_t> AnswerDialog(int16_t dlogID, CDLOGDirector& dialog) override
    {
        // The ID is noted first and the answer read last, so a script may still change the answer
        // while it runs. Without a script the dialog ends just as it opened.
        asked = dlogID;
        if (act)
            act(dialog);
        return answer;
    }
    // Scripts capture a test's locals by reference, so these must live until the last dialog run
    // with that script.
    std::function<void(CDLOGDirector&)> act;
    int32_t answer = cmdOK;
    int16_t asked = 0;

private:
    IDialogAnswerer* fBefore = nullptr;
};

// The answerer is a member, registered before SetUp makes the application and still registered
// while TearDown destroys it. A dialog run at any point of a test body therefore finds both.
class SourceDialogs : public testing::Test {
protected:
    void SetUp() override
    {
        fApp = std::make_unique<CApplication>();
        fApp->InitializeApp();
    }
    void TearDown() override { fApp.reset(); }

    std::unique_ptr<CApplication> fApp;
    Answerer fUser;
};

}  // namespace

TEST_F(SourceDialogs, TheMultisessionChoiceGoesInAndComesBack)
{
    QString message;
    fUser.act = [&](CDLOGDirector& dialog) {
        message = Item<CStaticTextControl>(dialog, multisession::kItemMessage)->GetTitle().Ref();
        auto* group = Item<CRadioGroupPane>(dialog, multisession::kItemRadios);
        // Stations and choices are numbered apart: choice 1 shows as station 5, and station 6
        // comes back as choice 2.
        EXPECT_EQ(group->GetStationID(), 5);
        group->SetStationID(6);
    };
    int16_t choice = 1;
    EXPECT_TRUE(RunMultiSessionDLOG(TCFString(), choice));
    EXPECT_EQ(fUser.asked, multisession::kDLOG);
    EXPECT_EQ(choice, 2);
    // A name made as TCFString() appears in the message as two question marks, not as a gap
    // between the quotes.
    EXPECT_THAT(message.toStdString(), testing::HasSubstr("“??”"));

    // The script has to go, because it expects station 5 and this run starts from choice 0.
    fUser.act = nullptr;
    fUser.answer = cmdCancel;
    choice = 0;
    EXPECT_FALSE(RunMultiSessionDLOG(TCFString(QStringLiteral("Backup 3")), choice));
    EXPECT_EQ(choice, 0);
    choice = 3;
    // The answerer still says Cancel, so a dialog that merely opened would return false and reach
    // ADD_FAILURE. The choice has to be refused by an exception.
    try {
        RunMultiSessionDLOG(TCFString(QStringLiteral("Backup 3")), choice);
        ADD_FAILURE() << "a choice out of range was taken";
    } catch (const LException& failure) {
        EXPECT_EQ(failure.GetErrorCode(), -50);
    }
}

TEST_F(SourceDialogs, TheBlockSizeIsOneOfTheSupportedSizes)
{
    // Menu items count from 1. A size that is not in the menu, such as 512 or 0, falls back to the
    // first item, 2048.
    const std::pair<int32_t, int16_t> items[] = {{2048, 1}, {2336, 4}, {2448, 6}, {512, 1}, {0, 1}};
    for (const auto& [size, item] : items)
        EXPECT_EQ(BlockSizeItem(size), item) << size;
    int16_t shownFirst = 0;
    fUser.act = [&](CDLOGDirector& dialog) {
        auto* popup = Item<CStdPopupControl>(dialog, CBlocksizeDLOG::kItemPopup);
        shownFirst = popup->GetValue();
        // Item 5 is 2352, the size after 2336 in the menu, and that is what OK writes back.
        popup->SetValue(5);
    };
    CBlocksizeDLOG dialog;
    dialog.IBlocksizeDLOG(fApp.get());
    int16_t size = 2336;
    EXPECT_TRUE(dialog.DoBlocksizeDLOG(&size));
    EXPECT_EQ(shownFirst, 4);
    EXPECT_EQ(size, 2352);
    fUser.answer = cmdCancel;
    EXPECT_FALSE(dialog.DoBlocksizeDLOG(&size));
    EXPECT_EQ(size, 2352);
}

TEST(BlockRanges, MegabytesAreCountedIn64Bits)
{
    // Megabytes are 1,048,576 bytes and are rounded down: 1,000,000 blocks of 512 bytes make
    // 488.28, so 488. The second and third cases have the largest 32-bit block count, whose size
    // in bytes needs more than 32 bits, and both end one short of a power of two.
    const std::tuple<uint64_t, uint64_t, uint64_t> cases[] = {
        {1'000'000, 512, 488},
        {4'294'967'295, 2048, 8'388'607},
        {4'294'967'295, 65536, 268'435'455},
        {0, 2048, 0},
    };
    for (const auto& [blocks, size, megabytes] : cases)
        EXPECT_EQ(BlocksToMB(blocks, size), megabytes) << blocks << " of " << size;
    // The way back loses what was rounded off: 488 MB are 999,424 blocks, 576 fewer than the
    // 1,000,000 that gave 488. A block size of 0 gives 0 and is not divided by.
    EXPECT_EQ(MBToBlocks(488, 512), 999'424u);
    EXPECT_EQ(MBToBlocks(8'388'607, 2048), 4'294'966'784u);
    EXPECT_EQ(MBToBlocks(5, 0), 0u);
}

TEST_F(SourceDialogs, ABlockRangeInMegabytesGivesBackTheExactBlocksAndStopsAtTheEnd)
{
    const tRawDeviceInfo device{TCFString(QStringLiteral("Card Reader")), TCFString(QStringLiteral("usb:3")),
                                512, 1'000'000};
    QString title;
    int32_t shownMB = 0;
    fUser.act = [&](CDLOGDirector& director) {
        auto& dialog = dynamic_cast<CRawSCSIBlocksDLOG&>(director);
        title = dialog.GetDLOGDialog()->GetTitle().Ref();
        // Changing the unit recalculates the count field at once, so the field is read after it,
        // in megabytes.
        Item<CStdPopupControl>(dialog, CRawSCSIBlocksDLOG::kItemUnit)
            ->SetValue(CRawSCSIBlocksDLOG::kUnitMegabytes);
        shownMB = Item<CIntegerText>(dialog, CRawSCSIBlocksDLOG::kItemCount)->GetIntValue();
    };
    CRawSCSIBlocksDLOG dialog;
    dialog.IRawSCSIBlocksDLOG(fApp.get());
    // A count of 0 going in stands for the whole device, as the result of 1,000,000 blocks shows.
    uint32_t count = 0, start = 0;
    ASSERT_TRUE(dialog.DoRawSCSIBlocksDLOG(device, &count, &start));
    EXPECT_EQ(title, QStringLiteral("Blocks to Read from Card Reader (usb:3)"));
    EXPECT_EQ(shownMB, 488);
    // The 488 shown would convert to only 999,424 blocks. The field was not edited, so the exact
    // count is given back instead.
    EXPECT_EQ(count, 1'000'000u);
    EXPECT_EQ(start, 0u);

    // A changed megabyte count becomes blocks; a start near the end limits the count.
    fUser.act = [&](CDLOGDirector& director) {
        Item<CIntegerText>(director, CRawSCSIBlocksDLOG::kItemStart)->SetIntValue(999'990);
    };
    CRawSCSIBlocksDLOG again;
    again.IRawSCSIBlocksDLOG(fApp.get());
    count = 0;
    ASSERT_TRUE(again.DoRawSCSIBlocksDLOG(device, &count, &start));
    EXPECT_EQ(start, 999'990u);
    // From block 999,990 of 1,000,000 there are 10 left, and the count is cut to that.
    EXPECT_EQ(count, 10u);
}

TEST_F(SourceDialogs, AnImageLayoutThatDoesNotFitIsHeldToTheFile)
{
    const std::tuple<int64_t, int64_t, int64_t, int64_t, int64_t, bool> fits[] = {
        // blocks in the file, before, after -> before, after, changed
        {100, 80, 50, 80, 20, true},
        {100, 120, 5, 100, 0, true},
        {100, 30, 70, 30, 70, false},
        {0, 1, 1, 0, 0, true},
    };
    for (const auto& [blocks, before, after, fitBefore, fitAfter, changed] : fits) {
        tRawImageLayout layout{blocks * 2048, 2048, before, after, false};
        // The blocks in front are held to the file first, and those behind get what remains: 80 of
        // 100 leaves 20 of the 50 asked for, while 120 becomes 100 and leaves none. 30 and 70 fill
        // the file exactly and count as fitting.
        EXPECT_EQ(FitRawImageLayout(layout), changed) << blocks << " " << before << " " << after;
        EXPECT_EQ(layout.blocksBefore, fitBefore);
        EXPECT_EQ(layout.blocksAfter, fitAfter);
    }

    // Both start as the opposite of what is expected, so a script that never ran would fail the
    // test.
    bool scrambledWasEnabled = true, scrambledEnabledAfter = false;
    fUser.act = [&](CDLOGDirector& director) {
        auto* scrambled = Item<CCheckBox>(director, CImageFileFormatDLOG::kItemScrambled);
        scrambledWasEnabled = IsControlEnabled(scrambled);
        // Item 5 is 2352 bytes. The scrambled box is disabled at 2048 and becomes available with
        // this choice, so the block size is set before the box.
        Item<CStdPopupControl>(director, CImageFileFormatDLOG::kItemBlockSize)->SetValue(5);
        scrambledEnabledAfter = IsControlEnabled(scrambled);
        scrambled->SetValue(1);
        Item<CIntegerText>(director, CImageFileFormatDLOG::kItemStart)->SetIntValue(80);
        Item<CIntegerText>(director, CImageFileFormatDLOG::kItemEnd)->SetIntValue(50);
    };
    CImageFileFormatDLOG dialog;
    dialog.IImageFileFormatDLOG();
    // The file holds 100 blocks of 2352 bytes but 114 whole ones of 2048. Getting 20 blocks after
    // the 80 in front, and not 34, shows that the fit uses the block size chosen in the dialog.
    tRawImageLayout layout{100 * 2352, 2048, 0, 0, false};
    ASSERT_TRUE(dialog.DoImageFileFormatDLOG(TCFString(QStringLiteral("session.img")), layout));
    EXPECT_EQ(dialog.GetDLOGDialog()->GetTitle().Ref(), QStringLiteral("session.img"));
    EXPECT_FALSE(scrambledWasEnabled);
    EXPECT_TRUE(scrambledEnabledAfter);
    EXPECT_EQ(layout.blockSize, 2352);
    EXPECT_TRUE(layout.scrambled);
    EXPECT_EQ(layout.blocksBefore, 80);
    EXPECT_EQ(layout.blocksAfter, 20);
}

TEST_F(SourceDialogs, TheXATrackListAddsUpTo99AndRemovesOnlyItsOwnTracks)
{
    TempFolder folder;
    WriteBytes(folder / "mode2.bin", std::vector<uint8_t>(2336 * 4, 0));
    const TFSSpec file = TFSSpec::FromPOSIXPath((folder / "mode2.bin").string());

    std::vector<CTrack*> tracks;
    // This track belongs to the test and is freed by the unique_ptr, so the dialog may drop it
    // from the list but must not delete it.
    auto keep = std::make_unique<CXATrack>(new CDataXAImage);
    tracks.push_back(keep.get());
    // The dialog gets this copy to start from and works on the other vector while it is open,
    // which is why the script can watch tracks change.
    const std::vector<CTrack*> callers = tracks;
    fUser.act = [&](CDLOGDirector& director) {
        auto& dialog = dynamic_cast<CSelectXATracksDLOG&>(director);
        CDropData drop;
        drop.kind = flavors::kFiles;
        drop.files.assign(97, file);
        // Inserting at 0 puts the 97 files in front of the caller's track, which moves to row 97.
        // The new rows are then the selected ones.
        drop.insertionIndex = 0;
        dialog.DoAcceptDropData(&drop);
        EXPECT_EQ(tracks.size(), 98u);
        EXPECT_EQ(dialog.SelectedRows().size(), 97u);
        // Four blocks of 2336 bytes and the two-second pregap.
        EXPECT_THAT(CXATrackList::RowTexts(*tracks[0], 0),
                    testing::ElementsAre("1", "mode2.bin", "00:02:04", "2336"));
        EXPECT_TRUE(IsControlEnabled(Item<CButton>(dialog, CSelectXATracksDLOG::kItemRemove)));
        // Dropped on the list itself.
        auto onList = std::make_shared<CDropData>(drop);
        // Three files are dropped with 98 tracks in the list, so one is taken and the other two
        // are left out. It goes in front as well and moves the caller's track to row 98.
        onList->files.assign(3, file);
        dialog.GetList()->DropData(onList);
        EXPECT_EQ(tracks.size(), 99u);  // the list is full after one more
        dialog.SelectRow(0, false);
        // True adds to the selection instead of replacing it. One dropped track and the caller's
        // are removed together, 99 to 97, and with nothing selected the Remove button is disabled
        // again.
        dialog.SelectRow(98, true);
        dialog.DoRemoveTrack();
        EXPECT_EQ(tracks.size(), 97u);
        EXPECT_FALSE(IsControlEnabled(Item<CButton>(dialog, CSelectXATracksDLOG::kItemRemove)));
    };
    CSelectXATracksDLOG dialog;
    dialog.ISelectXATracksDLOG(fApp.get());
    EXPECT_TRUE(dialog.DoSelectXATracksDLOG(callers, &tracks));
    // The caller's track was at the end after the drops; it was removed from the list but not deleted.
    EXPECT_THAT(tracks, testing::Not(testing::Contains(keep.get())));
    // Reads through the caller's pointer, which would be dangling if the dialog had deleted the
    // track.
    EXPECT_EQ(keep->GetTrackKind(), CTrack::kKindXA);
    // After OK the remaining tracks are the test's to delete. The caller's must not be among them,
    // or it would be freed twice.
    for (CTrack* track : tracks)
        delete track;
}

TEST_F(SourceDialogs, TheMPEGTrackListTakesMoviesRefusesFoldersAndGivesTheNameBack)
{
    TempFolder folder;
    // Makes a one-second movie from ffmpeg's generated test picture; the codec and container
    // options decide what kind of row it should become.
    const auto movie = [&](const char* name, const char* codecAndFormat) {
        const std::filesystem::path path = folder / name;
        ShellOutput("ffmpeg -v error -f lavfi -i testsrc=duration=1:size=352x240:rate=25 " +
                    std::string(codecAndFormat) + " " + Quoted(path.string()));
        return TFSSpec::FromPOSIXPath(path.string());
    };
    const TFSSpec mpeg1 = movie("one.mpg", "-c:v mpeg1video -f mpeg");
    const TFSSpec mpeg2 = movie("two.vob", "-c:v mpeg2video -f vob");
    const TFSSpec video = movie("three.m2v", "-c:v mpeg2video -f mpeg2video");
    // This file and the folder below both have a movie's extension, so the name alone cannot get
    // them into the list.
    WriteText(folder / "notes.mpg", "not a movie at all");
    const TFSSpec notMPEG = TFSSpec::FromPOSIXPath((folder / "notes.mpg").string());
    std::filesystem::create_directory(folder / "clips.mpg");
    const TFSSpec aFolder = TFSSpec::FromPOSIXPath((folder / "clips.mpg").string());

    std::vector<CTrack*> tracks;
    std::vector<std::vector<QString>> rows;
    fUser.act = [&](CDLOGDirector& director) {
        auto& dialog = dynamic_cast<CSelectMPEGTracksDLOG&>(director);
        EXPECT_EQ(dialog.GetNameField()->GetTextString().Ref(), QStringLiteral("Holiday"));
        // Stands in for the file chooser, so the Add command runs without a second dialog.
        // Returning true means that files were chosen; the two unsuitable ones are skipped and do
        // not stop the others.
        dialog.SetFilesChooser([&](std::vector<TFSSpec>& files) {
            files = {aFolder, mpeg1, notMPEG, mpeg2};
            return true;
        });
        dialog.DoCommand(CSelectMPEGTracksDLOG::cmdAddTrack);
        // A drop in front of the first row goes there; the folder in it is refused again.
        CDropData drop;
        drop.kind = flavors::kFiles;
        drop.files = {video, aFolder};
        drop.insertionIndex = 0;
        dialog.DoAcceptDropData(&drop);
        EXPECT_THAT(dialog.SelectedRows(), testing::ElementsAre(0));
        // The row texts are collected while the dialog is open, and each list row must lead to the
        // track at the same place in the vector.
        for (size_t row = 0; row < tracks.size(); ++row) {
            EXPECT_EQ(dialog.GetList()->TrackOfRow(int16_t(row)), tracks[row]);
            rows.push_back(CMPEGTrackList::RowTexts(*tracks[row], int32_t(row)));
        }
        dialog.GetNameField()->SetTextString(TCFString(QStringLiteral("Holiday 2026")));
    };
    CSelectMPEGTracksDLOG dialog;
    dialog.ISelectMPEGTracksDLOG(fApp.get());
    TCFString name(QStringLiteral("Holiday"));
    ASSERT_TRUE(dialog.DoSelectMPEGTracksDLOG({}, &tracks, name));
    EXPECT_EQ(fUser.asked, CSelectMPEGTracksDLOG::kDLOG);
    EXPECT_EQ(name.Ref(), QStringLiteral("Holiday 2026"));

    ASSERT_EQ(tracks.size(), 3u);
    struct Expected {
        const TFSSpec& file;
        const char* kind;
    };
    // The dropped video went in front of the two chosen movies, which keep the order in which they
    // were chosen.
    const Expected expected[] = {{video, "MPEG video"}, {mpeg1, "MPEG-1 movie"}, {mpeg2, "MPEG-2 movie"}};
    for (size_t row = 0; row < 3; ++row) {
        SCOPED_TRACE(expected[row].file.GetPOSIXPath());
        auto* data = dynamic_cast<CDataMPEG*>(tracks[row]->GetTrackData());
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(tracks[row]->GetTrackKind(), CTrack::kKindXA);
        TFSSpec file;
        ASSERT_TRUE(data->GetFSSpec(file));
        EXPECT_EQ(file, expected[row].file);
        // Whole Form 2 sectors of the file between the player's margins, at least the shortest track a CD
        // holds, handed to the recorder as raw sectors.
        const auto bytes = int64_t(std::filesystem::file_size(file.GetPOSIXPath()));
        // Adding 2323 before dividing rounds a partly filled sector up. With the margins of 30 and
        // 45, up to 225 sectors of stream, or 522,900 bytes, give the minimum of 300; one byte
        // more gives 301.
        EXPECT_EQ(data->GetNumSectors(), std::max<int64_t>(300, 30 + (bytes + 2323) / 2324 + 45));
        EXPECT_EQ(data->GetSectorSize(), 2352);
        ASSERT_EQ(rows[row].size(), 4u);
        EXPECT_EQ(rows[row][0], QString::number(row + 1));
        EXPECT_EQ(rows[row][1], file.GetName().Ref());
        EXPECT_EQ(rows[row][2].toStdString(), expected[row].kind);
        EXPECT_FALSE(rows[row][3].isEmpty());
    }
    // The track was laid out for the file's size: a file that has grown since is refused.
    EXPECT_NO_THROW(tracks[0]->GetTrackData()->PrepareToWrite(nullptr));
    // A single byte more is enough for the refusal, even where it would not change the number of
    // sectors.
    std::ofstream(video.GetPOSIXPath(), std::ios::app) << 'x';
    EXPECT_THROW(tracks[0]->GetTrackData()->PrepareToWrite(nullptr), LException);

    // Cancel keeps the name the caller had.
    fUser.act = nullptr;
    fUser.answer = cmdCancel;
    CSelectMPEGTracksDLOG again;
    again.ISelectMPEGTracksDLOG(fApp.get());
    TCFString kept(QStringLiteral("Kept"));
    EXPECT_FALSE(again.DoSelectMPEGTracksDLOG(tracks, &tracks, kept));
    EXPECT_EQ(kept.Ref(), QStringLiteral("Kept"));
    for (CTrack* track : tracks)
        delete track;
}

TEST(MPEGTrackData, OnlyAnExistingMPEGFileIsTaken)
{
    TempFolder folder;
    WriteBytes(folder / "pack.mpg", std::vector<uint8_t>{0, 0, 1, 0xBA, 0x44, 0, 0, 0});
    // These are the first three bytes of pack.mpg, so a matching but cut-off beginning is refused
    // too.
    WriteBytes(folder / "short.mpg", std::vector<uint8_t>{0, 0, 1});
    WriteBytes(folder / "transport.ts", std::vector<uint8_t>{0x47, 0x40, 0, 0x10, 0});
    std::filesystem::create_directory(folder / "folder");
    struct Case {
        const char* name;
        int32_t error;
    };
    // Each reason for a refusal has its own code: a file with the wrong content, a folder and a
    // missing file can be told apart.
    for (const Case& c :
         {Case{"pack.mpg", 0}, Case{"short.mpg", kErrBadFileFormat}, Case{"transport.ts", kErrBadFileFormat},
          Case{"folder", kErrNotAFile}, Case{"missing.mpg", kErrFileNotFound}}) {
        SCOPED_TRACE(c.name);
        // A new object for each case, so that a file taken earlier cannot show up in the checks
        // after a refusal.
        CDataMPEG data;
        const TFSSpec file = TFSSpec::FromPOSIXPath((folder / c.name).string());
        // Stays 0 when nothing is thrown, which is how the table marks a file that is taken.
        int32_t error = 0;
        try {
            data.UseFSSpec(&file, nullptr);
        } catch (const LException& failure) {
            error = failure.GetErrorCode();
        }
        EXPECT_EQ(error, c.error);
        TFSSpec taken;
        // A refused file leaves nothing behind: no file to ask for and a length of 0 sectors. The
        // 8 bytes of pack.mpg need 30 + 1 + 45 = 76 sectors, which are raised to 300.
        EXPECT_EQ(data.GetFSSpec(taken), c.error == 0);
        // One sector of stream between the margins, filled out to the shortest track.
        EXPECT_EQ(data.GetNumSectors(), c.error == 0 ? 300 : 0);
    }
}
