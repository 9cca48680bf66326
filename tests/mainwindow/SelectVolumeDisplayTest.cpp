// The volume dialog of a volume-copy track: why volumes cannot be copied, which files may start by
// themselves, and the dialog in a real window under Xvfb answered with real keys. The
// SelectVolumeDisplay suite starts Xvfb and openbox and runs the OnSelectVolumeDisplay test in a child
// of this program; run on its own, without a display, that skips. Pictures go into the folder that
// SHEETS_SHOTS names, when it is set.
#include "SheetDisplay.h"
#include "core/types/CArray.h"
#include "core/types/UHFS.h"
#include "disc/CDataHFSVolume.h"
#include "framework/app/CApplication.h"
#include "framework/views/CWindow.h"
#include "mainwindow/CSelectVolumeDLOG.h"
#include "support/Shell.h"
#include "support/TestFiles.h"
#include "support/ui/XDisplay.h"

#include <QCheckBox>
#include <QPushButton>
#include <gmock/gmock.h>

#include "support/ui/AlertLog.h"

namespace {

// Goes through the chain from facts to state flags to the one refusal shown, feeding the computed
// flags, not the expected ones, into the second step.
TEST(SelectVolume, EachReasonHasItsStateAndRefusal)
{
    struct Case {
        tVolumeFacts facts;
        bool optimize;
        uint32_t flags;
        // 0 means that the volume is not refused.
        int16_t refusal;
    };
    // Starts from default facts and lets the caller change a few, so each case names just what
    // sets it apart.
    const auto facts = [](auto change) {
        tVolumeFacts f;
        change(f);
        return f;
    };
    // The optimize option works both ways: it lifts the startup and application flags, but it is
    // also what makes a volume too large for HFS count. Where two flags are set one refusal wins,
    // so remote with shared gives 6 and not the 8 of shared alone.
    const Case cases[] = {
        {{}, false, 0, 0},
        {facts([](tVolumeFacts& f) { f.startup = true; }), false, kVolStartup, 4},
        {facts([](tVolumeFacts& f) { f.startup = f.application = true; }), true, 0, 0},
        {facts([](tVolumeFacts& f) { f.application = true; }), false, kVolApplication, 5},
        {facts([](tVolumeFacts& f) { f.remote = f.shared = true; }), false, kVolRemote | kVolShared, 6},
        {facts([](tVolumeFacts& f) { f.shared = true; }), false, kVolShared, 8},
        {facts([](tVolumeFacts& f) { f.fsID = kFSIDISO9660; }), false, kVolISO, 11},
        {facts([](tVolumeFacts& f) { f.signature = kFSIDHighSierra; }), false, kVolHighSierra, 12},
        {facts([](tVolumeFacts& f) { f.fsID = kFSIDAudioCD; }), false, kVolAudioCD, 13},
        {facts([](tVolumeFacts& f) {
             // The signature and the file system ID each raise a flag of their own, yet the pair
             // has a single refusal.
             f.signature = 0xD2D7;
             f.fsID = 0x55DF;
         }),
         false, kVolMFS | kVolFS55DF, 14},
        {facts([](tVolumeFacts& f) { f.fsID = kFSIDForeign; }), false, kVolForeign, 7},
        {facts([](tVolumeFacts& f) { f.tooLargeForHFS = true; }), true, kVolTooLargeForHFS, 18},
        {facts([](tVolumeFacts& f) { f.tooLargeForHFS = true; }), false, 0, 0},
    };
    for (const Case& c : cases) {
        const uint32_t flags = CVolList::StateFlags(c.facts, c.optimize);
        EXPECT_EQ(flags, c.flags);
        EXPECT_EQ(CVolList::RefusalIndex(flags), c.refusal) << std::hex << flags;
    }
    // Unlike the refusal index, the status index is not 0 for a volume without flags, because a
    // usable row shows a text too.
    EXPECT_EQ(CVolList::StatusIndex(0), 13);
    EXPECT_EQ(CVolList::StatusIndex(kVolShared | kVolForeign), 4);
}

TEST(SelectVolume, OnlyAShortNamedFileAtTheTopOfItsVolumeStartsByItself)
{
    TempFolder temp;
    WriteText(temp / "deeper" / "start.app", "x");
    // A folder is refused as such with 4, although it does not lie at the top of its volume
    // either.
    EXPECT_EQ(CSelectVolumeDLOG::AutoStartRefusal(TFSSpec::FromPOSIXPath((temp / "deeper").string())), 4);
    EXPECT_EQ(
        CSelectVolumeDLOG::AutoStartRefusal(TFSSpec::FromPOSIXPath((temp / "deeper" / "start.app").string())),
        3);
    // The process file system is a volume of its own, with files at its top.
    EXPECT_EQ(CSelectVolumeDLOG::AutoStartRefusal(TFSSpec::FromPOSIXPath("/proc/cpuinfo")), 0);
    // The name has 13 characters and the file lies at the top of its volume, so the length is what
    // refuses it.
    EXPECT_EQ(CSelectVolumeDLOG::AutoStartRefusal(TFSSpec::FromPOSIXPath("/proc/sysrq-trigger")), 2)
        << "12 characters and more";
}

// A list of made-up volumes: the rows are judged by their flags alone.
class VolumeRows : public testing::Test {
protected:
    void SetUp() override
    {
        // The application is set up before the window and the list are made. The bounds are top,
        // left, bottom, right, so 460 - 60 and 300 - 60 give the 400 by 240 passed to the list.
        fApp.InitializeApp();
        const Rect bounds{60, 60, 300, 460};
        fWindow = std::make_unique<CWindow>(&bounds, false, CWindow::kDocumentProc, false, false, nullptr);
        fList = new CVolList;
        fList->IVolList(fWindow.get(), fWindow.get(), 400, 240, 0, 0, kSizingStretch, kSizingStretch);
    }
    // Replaces the rows of the list. The element size has to be that of tVolumeEntry, since
    // entries are added by address, and release() ends this function's ownership when the array
    // goes to the list.
    void Show(const std::vector<tVolumeEntry>& entries)
    {
        auto array = std::make_unique<CArray>(int32_t(sizeof(tVolumeEntry)), 8);
        for (const tVolumeEntry& entry : entries)
            array->Add(&entry);
        fList->SetArray(array.release(), true);
    }
    // A cell is named with its row first; the list has its entries in column 0.
    void Select(int16_t row) { fList->SelectCell(Point{row, 0}, false, false); }

    // Declared before the window so that it is destroyed after it: members go in reverse order.
    CApplication fApp;
    std::unique_ptr<CWindow> fWindow;
    CVolList* fList = nullptr;
};

TEST_F(VolumeRows, EachRowIsUsableReadableAsHFSOrRefusedByItsFlags)
{
    // Volume 102 is there twice, first refused and then usable, so that a search by volume number
    // has to look at the flags as well.
    Show({{101, 1 << 20, 0},
          {102, 1 << 20, kVolStartup},
          {103, 1 << 20, kVolApplication | kVolShared},
          {104, 1 << 20, kVolRemote | kVolShared},
          {102, 1 << 20, 0},
          {105, 1 << 20, kVolTooLargeForHFS}});
    // Both numbers are 0 when the row does not qualify. A startup or application volume cannot be
    // used but can still be read as HFS, even when shared; a remote or too large one cannot.
    struct Row {
        int16_t usable;
        int16_t readableAsHFS;
        const char* status;
    };
    const Row rows[] = {{101, 101, "Ready"},      {0, 102, "Startup volume"}, {0, 103, "Holds this program"},
                        {0, 0, "Network volume"}, {102, 102, "Ready"},        {0, 0, "Too large for HFS"}};
    for (int16_t row = 0; row < 6; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(fList->CheckVolume(row, false), rows[row].usable);
        Select(row);
        EXPECT_EQ(fList->GetSelectedVolume(false), rows[row].usable);
        EXPECT_EQ(fList->GetSelectedHFSVolume(), rows[row].readableAsHFS);
        EXPECT_THAT(fList->GetCellText(Point{row, 0}, 300).Ref().toStdString(),
                    testing::EndsWith(rows[row].status));
    }

    // The first usable row of the volume, or of any volume; none when none qualifies.
    fList->SetInitialSelection(102);
    EXPECT_EQ(fList->GetSelectedRow(), 4) << "the refused row of the same volume is passed over";
    // 0 asks for any volume, so the first usable row is taken, here volume 101 in row 0.
    fList->SetInitialSelection(0);
    EXPECT_EQ(fList->GetSelectedRow(), 0);
    fList->SetInitialSelection(104);
    // Volume 104 has just a refused row. The earlier selection of row 0 must not remain, and
    // without a selection both getters answer 0.
    EXPECT_EQ(fList->GetSelectedRow(), -1);
    EXPECT_EQ(fList->GetSelectedVolume(true), 0);
    EXPECT_EQ(fList->GetSelectedHFSVolume(), 0);
}

TEST_F(VolumeRows, ARefusedVolumeIsExplainedWithItsName)
{
    // A really mounted volume is needed here, because the message takes its name from the system
    // by volume number.
    const std::vector<tVolumeEntry> mounted = CVolList::ListVolumes(true);
    ASSERT_FALSE(mounted.empty());
    const int16_t volume = mounted.front().vRefNum;
    Show({{volume, 1 << 20, kVolRemote | kVolShared}, {volume, 1 << 20, 0}});
    AlertLog alerts;
    EXPECT_EQ(fList->CheckVolume(1, true), volume);
    EXPECT_TRUE(alerts.messages.empty()) << "a usable volume needs no word";
    // The usable row is checked first, while the log is still empty, so the single message counted
    // next must come from this refused row.
    EXPECT_EQ(fList->CheckVolume(0, true), 0);
    ASSERT_EQ(alerts.messages.size(), 1u);
    const QString name = UHFS::GetVolName(volume).Ref();
    EXPECT_EQ(
        alerts.messages[0],
        QString(TCFString::Res(CVolList::kRefusalStrings, 6).Ref()).replace(QStringLiteral("^1"), name));
    // Needed besides the comparison above: if the text had no ^1 to replace, both sides could be
    // equal without the name in them.
    EXPECT_TRUE(alerts.messages[0].contains(name));
}

// Widths 200 and 380 give the same columns, so the name never gets less than 149. Going from 380
// to 580 adds 200 to the name and moves the size and the state by 200, which leaves the state the
// same 137 to the right edge.
TEST(VolumeRowsLayout, WidthBeyondRoomForTheStateGoesToTheName)
{
    struct Case {
        int width;
        int nameWidth;
        int sizeEnd;
        int status;
    };
    for (const Case& c : {Case{200, 149, 225, 243}, Case{380, 149, 225, 243}, Case{580, 349, 425, 443}}) {
        const CVolList::Columns at = CVolList::ColumnsFor(c.width);
        EXPECT_EQ(at.icon, 3) << c.width;
        EXPECT_EQ(at.name, 23) << c.width;
        EXPECT_EQ(at.nameWidth, c.nameWidth) << c.width;
        EXPECT_EQ(at.sizeEnd, c.sizeEnd) << c.width;
        EXPECT_EQ(at.status, c.status) << c.width;
    }
}

TEST(OnSelectVolumeDisplay, AUsableVolumeIsChosenByKeysWithTheTrackOptions)
{
    if (!OnX())
        GTEST_SKIP() << "needs an X display";
    sheetdisplay::SheetHost host("SELECT_VOLUME_DISPLAY", QStringLiteral("CD-ROM"));
    ASSERT_TRUE(host.Settled());
    CWindow* parent = host.parent.get();

    // Optimising makes the startup volume usable; the first usable one is selected.
    CDataHFSVolume track;
    track.SetCanBeBootable(1);
    track.SetOptimizeOption(1);
    // These are filled in while the dialog is up and judged after it has closed.
    int16_t volume = 0;
    int rows = 0;
    bool okEnabled = false;
    bool listFocused = false;
    int32_t rowAfterDown = -1;
    int32_t rowAfterUp = -1;
    // Registered before the dialog is run, since that call returns only once the dialog has been
    // answered.
    sheetdisplay::WhenUp([] { return CSelectVolumeDLOG::GetCurrent(); }, "select-volume",
                         [&](CNibDialog& window) {
                             CVolList* list = CSelectVolumeDLOG::GetCurrent()->GetList();
                             rows = list->GetRowCount();
                             okEnabled = window.FindHIView(CSelectVolumeDLOG::kOKID, true)->isEnabled();
                             // The caption's shortcut reaches the list, whose arrows walk it.
                             xdisplay::PressKey("alt+v");
                             // Keys arrive as X events, so events have to run before their effect
                             // can be read.
                             RunEventsFor(150);
                             listFocused = list->GetWidget()->hasFocus();
                             xdisplay::PressKey("Down");
                             RunEventsFor(100);
                             rowAfterDown = list->GetSelectedRow();
                             xdisplay::PressKey("Up");
                             RunEventsFor(100);
                             rowAfterUp = list->GetSelectedRow();
                             xdisplay::PressKey("alt+b");
                             RunEventsFor(150);
                             // Return comes last because it accepts and closes the dialog, which
                             // makes the run answer true.
                             xdisplay::PressKey("Return");
                         });
    ASSERT_TRUE(CSelectVolumeDLOG::RunSelectVolumeDialog(track, volume, parent));
    EXPECT_GT(rows, 0);
    EXPECT_TRUE(okEnabled);
    EXPECT_TRUE(listFocused);
    // With a single volume Down has nowhere to go and the row stays 0; with more it becomes 1.
    EXPECT_EQ(rowAfterDown, std::min(rows - 1, 1));
    EXPECT_EQ(rowAfterUp, 0);
    EXPECT_NE(volume, 0);
    EXPECT_EQ(track.GetBootable(), 1);
    EXPECT_EQ(track.GetOptimizeOption(), 1);
    const std::vector<tVolumeEntry> entries = CVolList::ListVolumes(true);
    const auto chosen = std::find_if(entries.begin(), entries.end(),
                                     [&](const tVolumeEntry& e) { return e.vRefNum == volume; });
    // Stops here if the chosen volume is not listed, because the next check dereferences the
    // iterator.
    ASSERT_NE(chosen, entries.end());
    EXPECT_EQ(chosen->flags, 0u);

    // Escape leaves the track as it was.
    sheetdisplay::WhenUp([] { return CSelectVolumeDLOG::GetCurrent(); }, "select-volume-cancel",
                         [](CNibDialog&) {
                             // An option key is pressed before Escape, so the check after the run
                             // shows that a cancelled dialog writes nothing back to the track.
                             xdisplay::PressKey("alt+o");
                             xdisplay::PressKey("Escape");
                         });
    EXPECT_FALSE(CSelectVolumeDLOG::RunSelectVolumeDialog(track, volume, parent));
    EXPECT_EQ(track.GetOptimizeOption(), 1);

    // Without optimising, the startup volume is refused: a double click on it says why and the dialog
    // stays open.
    track.SetOptimizeOption(0);
    AlertLog alerts;
    int32_t refusedRow = -1;
    bool openAfterDoubleClick = false;
    sheetdisplay::WhenUp([] { return CSelectVolumeDLOG::GetCurrent(); }, "select-volume-refused",
                         [&](CNibDialog& window) {
                             CVolList* list = CSelectVolumeDLOG::GetCurrent()->GetList();
                             // Finds the first row with any flag; the loop condition ends the
                             // search as soon as one is found.
                             for (int32_t row = 0; row < list->GetRowCount() && refusedRow < 0; ++row)
                                 if (list->GetEntry(row).flags != 0)
                                     refusedRow = row;
                             if (refusedRow >= 0) {
                                 QWidget* view = list->GetWidget();
                                 // ClickAt takes a position inside the widget, but xdotool moves
                                 // in screen coordinates, so the same spot is needed in both
                                 // forms. The added 10 keeps it inside the row and off its upper
                                 // edge.
                                 const QPoint at =
                                     view->mapToGlobal(QPoint(60, refusedRow * CVolList::kRowHeight + 10));
                                 xdisplay::ClickAt(view, 60, refusedRow * CVolList::kRowHeight + 10);
                                 RunEventsFor(100);
                                 // Both clicks come from one xdotool command, 60 ms apart, so that
                                 // starting a second process cannot stretch the gap beyond a
                                 // double click.
                                 Shell("xdotool mousemove --sync " + std::to_string(at.x()) + " " +
                                       std::to_string(at.y()) + " click --repeat 2 --delay 60 1");
                                 RunEventsFor(300);
                                 openAfterDoubleClick = window.GetMacWindow()->isVisible();
                             }
                             // Stays outside the condition: the dialog must be closed even when no
                             // refused row was found, or the run below would not return.
                             xdisplay::PressKey("Escape");
                         });
    EXPECT_FALSE(CSelectVolumeDLOG::RunSelectVolumeDialog(track, volume, parent));
    ASSERT_GE(refusedRow, 0) << "the startup volume is listed";
    EXPECT_TRUE(openAfterDoubleClick);
    ASSERT_FALSE(alerts.messages.empty());
    EXPECT_TRUE(alerts.messages.back().contains(QStringLiteral("startup volume")))
        << alerts.messages.back().toStdString();
}

TEST(SelectVolumeDisplay, UnderXvfbWithAWindowManager)
{
    // The variable is the one the child's SheetHost is given. The leading On in the filter keeps
    // this starter out of the child, which would otherwise start itself again.
    RunChildOnXvfb("OnSelectVolumeDisplay.*", "SELECT_VOLUME_DISPLAY", 800, {"Xvfb", "openbox", "xdotool"});
}

}  // namespace
