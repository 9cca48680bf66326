// The questions for audio CDs that are in no drive, on a real display with real clicks and keys: the
// disc dialog waits without opening any drive, opens one only when Eject is clicked, ends by itself when
// the disc goes in, and while a disc is written asks before Cancel stops the write; the list of missing
// discs goes on with Return and stops the write with Escape. The OfflineDiscDisplay suite starts Xvfb and
// openbox and runs the OnOfflineDiscDisplay tests in a child of this program; run alone, without a
// display, those skip.
#include "audio/sources/UCDDriverPool.h"
#include "audio/sources/UGreatestHits.h"
#include "audio/sources/UTitlePool.h"
#include "audio/sources/ui/CGreatestHitsDLOG.h"
#include "core/LException.h"
#include "framework/app/CApplication.h"
#include "framework/app/Commands.h"
#include "framework/controls/CStaticTextControl.h"
#include "platform/scsi/SimulatedDrive.h"
#include "support/ErrorOf.h"
#include "support/TestFiles.h"
#include "support/ui/AlertLog.h"
#include "support/ui/XDisplay.h"

#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using namespace platform::scsi;

// Two drives: one with a data DVD in it, and one for the audio CD, which is out of it.
class Drives {
public:
    Drives()
    {
        ::setenv("XDG_DATA_HOME", fFolder.Path().c_str(), 1);
        EXPECT_EQ(CreateSimulatedMedium(Data().string(), MediumKind::kDvdRam, 4000), 0);
        SimulatedState cd = BlankState(MediumKind::kCdR, 359'849);
        cd.tracks = {{1, 0, 900, 900, SimulatedState::TrackState::kClosed, true},
                     {1, 900, 1200, 2100, SimulatedState::TrackState::kClosed, true}};
        cd.status = DiscStatus::kComplete;
        cd.written = 2100;
        EXPECT_EQ(WriteStateFile(CD().string(), cd), 0);
        WriteBytes(CD().string() + kMediumSuffix, std::vector<uint8_t>(2100 * 2352, 0));
        ::setenv(kSimulatedDrivesVariable, (Data().string() + "," + CD().string()).c_str(), 1);
        UCDDriverPool::DisposePool();
        UCDDriverPool::InitPool(true);
        fDiscID = UCDDriverPool::DiscIDFromDriver(UCDDriverPool::NthDriver(1)->GetDriver());
        Load(CD(), false);
    }
    ~Drives()
    {
        UTitlePool::Dispose();
        UCDDriverPool::DisposePool();
        ::unsetenv(kSimulatedDrivesVariable);
    }
    std::filesystem::path Data() const { return fFolder / "data.state"; }
    std::filesystem::path CD() const { return fFolder / "cd.state"; }
    static void Load(const std::filesystem::path& drive, bool loaded)
    {
        SimulatedState state;
        ASSERT_EQ(ReadStateFile(drive.string(), state), 0);
        state.loaded = loaded;
        ASSERT_EQ(WriteStateFile(drive.string(), state), 0);
    }
    static bool Loaded(const std::filesystem::path& drive)
    {
        SimulatedState state;
        return ReadStateFile(drive.string(), state) == 0 && state.loaded;
    }
    uint32_t fDiscID = 0;

private:
    TempFolder fFolder;
};

// A write on a real drive; Cancel is confirmed only when `confirm` says so.
class RealWrite : public IWriteInProgress {
public:
    RealWrite() { UGreatestHits::SetWriteInProgress(this); }
    ~RealWrite() override { UGreatestHits::SetWriteInProgress(nullptr); }
    bool MainIsWriting() override { return true; }
    bool ReallyWriting() override { return true; }
    TDriver GetRecorderDriver() override { return TDriver::Null; }
    bool ConfirmCancelWrite() override
    {
        ++fAsked;
        return fConfirm;
    }
    bool fConfirm = false;
    int fAsked = 0;
};

// Once the director's window is up and settled, `act` plays the user.
template <class Dialog>
void WhenUp(std::function<void(Dialog&)> act)
{
    auto* poll = new std::function<void()>;
    *poll = [act, poll] {
        Dialog* dialog = Dialog::GetCurrent();
        if (dialog == nullptr || dialog->GetDLOGDialog() == nullptr ||
            !xdisplay::WaitUntilSettled(dialog->GetDLOGDialog()->GetMacWindow())) {
            QTimer::singleShot(30, *poll);
            return;
        }
        dialog->GetDLOGDialog()->GetMacWindow()->activateWindow();
        RunEventsFor(300);
        act(*dialog);
        delete poll;
    };
    QTimer::singleShot(30, *poll);
}

QWidget* Widget(CDLOGDirector& dialog, int16_t item)
{
    return dialog.GetDLOGDialog()->FindViewByID(item)->GetWidget();
}

// The program on the child's display, with its drives and the questions' windows.
class OnOfflineDiscDisplay : public testing::Test {
protected:
    void SetUp() override
    {
        if (!OnX())
            GTEST_SKIP() << "needs an X display";
        UseChildDisplay("OFFLINE_DISC_DISPLAY");
        fApp = std::make_unique<CApplication>();
        fApp->InitializeApp();
        fDrives = std::make_unique<Drives>();
        CGreatestHitsDLOG::Install();
    }
    void TearDown() override { UGreatestHits::SetWindows(nullptr); }

    AlertLog alerts;
    std::unique_ptr<CApplication> fApp;
    std::unique_ptr<Drives> fDrives;
};

TEST_F(OnOfflineDiscDisplay, TheDiscDialogWaitsOpensADriveOnlyWhenAskedAndEndsWhenTheDiscIsIn)
{
    UTitlePool::SetDiscTitle(fDrives->fDiscID, TCFString("Low Tide"));
    UTitlePool::SetDiscArtist(fDrives->fDiscID, TCFString("The Harbour Band"));

    // Left alone for a while, nothing is ejected; Cancel gives up.
    WhenUp<CGreatestHitsDLOG>([&](CGreatestHitsDLOG& dialog) {
        const auto* message = dynamic_cast<CStaticTextControl*>(
            dialog.GetDLOGDialog()->FindViewByID(CGreatestHitsDLOG::kItemMessage));
        EXPECT_NE(message->ShownText().indexOf(QStringLiteral("The Harbour Band - Low Tide")), -1)
            << message->ShownText().toStdString();
        EXPECT_NE(message->ShownText().indexOf(QStringLiteral("Metallgeschaft")), -1);
        xdisplay::Screenshot(QStringLiteral("offline-disc-dialog.png"));
        RunEventsFor(1200);
        EXPECT_TRUE(Drives::Loaded(fDrives->Data())) << "a drive was opened that nobody asked to open";
        xdisplay::ClickMiddle(Widget(dialog, CGreatestHitsDLOG::kItemCancel));
    });
    EXPECT_EQ(ErrorOf([&] { UGreatestHits::AskForDisc(fDrives->fDiscID, TCFString("Metallgeschaft")); }), 1);
    EXPECT_TRUE(Drives::Loaded(fDrives->Data()));

    // Eject opens the drive the disc goes into; the disc put in ends the question.
    WhenUp<CGreatestHitsDLOG>([&](CGreatestHitsDLOG& dialog) {
        xdisplay::ClickMiddle(Widget(dialog, CGreatestHitsDLOG::kItemEject));
        EXPECT_TRUE(xdisplay::WaitUntil([&] { return !Drives::Loaded(fDrives->Data()); }));
        EXPECT_EQ(CGreatestHitsDLOG::GetCurrent(), &dialog);
        Drives::Load(fDrives->CD(), true);
    });
    UGreatestHits::AskForDisc(fDrives->fDiscID, TCFString("Metallgeschaft"));
    EXPECT_TRUE(UCDDriverPool::DiscIsOnline(fDrives->fDiscID));
    EXPECT_EQ(CGreatestHitsDLOG::GetCurrent(), nullptr);
}

TEST_F(OnOfflineDiscDisplay, WhileADiscIsWrittenCancelAsksFirst)
{
    RealWrite write;

    WhenUp<CGreatestHitsDLOG>([&](CGreatestHitsDLOG& dialog) {
        const auto* status = dynamic_cast<CStaticTextControl*>(
            dialog.GetDLOGDialog()->FindViewByID(CGreatestHitsDLOG::kItemStatus));
        EXPECT_EQ(status->GetTitle(),
                  TCFString(CGreatestHitsDLOG::kWritingStrings, CGreatestHitsDLOG::kStrWhileWriting));
        xdisplay::Screenshot(QStringLiteral("offline-disc-dialog-writing.png"));
        // Declined: the dialog stays.
        xdisplay::PressKey(QStringLiteral("Escape"));
        EXPECT_TRUE(xdisplay::WaitUntil([&] { return write.fAsked == 1; }));
        RunEventsFor(300);
        EXPECT_EQ(CGreatestHitsDLOG::GetCurrent(), &dialog);
        write.fConfirm = true;
        xdisplay::ClickMiddle(Widget(dialog, CGreatestHitsDLOG::kItemCancel));
    });
    EXPECT_EQ(ErrorOf([&] { UGreatestHits::AskForDisc(fDrives->fDiscID, TCFString("Metallgeschaft")); }), 1);
    EXPECT_EQ(write.fAsked, 2);
    EXPECT_TRUE(Drives::Loaded(fDrives->Data()));
}

TEST_F(OnOfflineDiscDisplay, TheListOfMissingDiscsGoesOnOrStopsTheWrite)
{
    const std::vector<uint32_t> ids{0x0A2F1005, 0x0C3B2207};
    UTitlePool::SetDiscTitle(ids[0], TCFString("Low Tide"));
    UTitlePool::SetDiscArtist(ids[0], TCFString("The Harbour Band"));
    UTitlePool::SetDiscTitle(ids[1], TCFString("Winter Rooms"));
    UTitlePool::SetDiscArtist(ids[1], TCFString("Ida Brenner"));

    WhenUp<COfflineItemsDLOG>([&](COfflineItemsDLOG& dialog) {
        EXPECT_EQ(dialog.GetList()->GetCellText(Point{0, 0}, 300).UTF8(), "The Harbour Band - Low Tide");
        EXPECT_EQ(dialog.GetList()->GetCellText(Point{1, 0}, 300).UTF8(), "Ida Brenner - Winter Rooms");
        xdisplay::Screenshot(QStringLiteral("offline-discs-list.png"));
        xdisplay::PressKey(QStringLiteral("Return"));
    });
    UGreatestHits::ReportOfflineItems(ids);
    EXPECT_TRUE(alerts.messages.empty());

    WhenUp<COfflineItemsDLOG>([&](COfflineItemsDLOG&) { xdisplay::PressKey(QStringLiteral("Escape")); });
    EXPECT_EQ(ErrorOf([&] { UGreatestHits::ReportOfflineItems(ids); }), 1);
    EXPECT_TRUE(Drives::Loaded(fDrives->Data()));
}

// One child each: a child reports its one test.
TEST(OfflineDiscDisplay, TheDiscDialogUnderXvfbWithAWindowManager)
{
    RunChildOnXvfb("OnOfflineDiscDisplay.TheDiscDialog*", "OFFLINE_DISC_DISPLAY", 3570,
                   {"Xvfb", "openbox", "xdotool"});
}

TEST(OfflineDiscDisplay, TheDiscDialogWhileWritingUnderXvfbWithAWindowManager)
{
    RunChildOnXvfb("OnOfflineDiscDisplay.WhileADisc*", "OFFLINE_DISC_DISPLAY", 3575,
                   {"Xvfb", "openbox", "xdotool"});
}

TEST(OfflineDiscDisplay, TheListOfMissingDiscsUnderXvfbWithAWindowManager)
{
    RunChildOnXvfb("OnOfflineDiscDisplay.TheList*", "OFFLINE_DISC_DISPLAY", 3580,
                   {"Xvfb", "openbox", "xdotool"});
}

}  // namespace
