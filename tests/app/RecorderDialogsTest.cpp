// The recorder settings sheet and the wait-for-medium sheet against two simulated drives: switching the
// recorder, speeds that follow the medium, a medium inserted while a sheet is open, an unsuitable medium
// ejected, and Cancel. The sheets are answered by clicks and keys; their pictures, light and dark, at 1x
// and 2x, go to the gallery folder when one is set.
#include "AppFixture.h"

#include "app/CRecorderInfoTable.h"
#include "app/CRecorderMenu.h"
#include "app/CRecorderSettingsDialog.h"
#include "app/WaitForRecorderDirector.h"
#include "core/LException.h"
#include "core/threads/LXSocketAddress.h"
#include "core/ui/UMessenger.h"
#include "platform/Errors.h"
#include "platform/scsi/SimulatedDrive.h"
#include "recording/CRecorder.h"
#include "recording/DriveRecorders.h"
#include "recording/URecorder.h"
#include "recording/devices/UDevices.h"
#include "recording/devices/UMMC.h"
#include "sharing/CTindrelwaveRecorder.h"
#include "sharing/CTindrelwaveRegistrar.h"
#include "support/TestFiles.h"

#include "support/ui/GallerySupport.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <gmock/gmock.h>

#include <functional>

namespace {

using platform::scsi::MediumKind;

class RecorderDialogs : public testing::Test {
protected:
    void SetUp() override
    {
        fSavedWait = UMMC::GetBusyWait();
        UMMC::SetBusyWait({5000, 1});
        fPrevious = URecorder::SetDriveRecorders(&MMCDriveRecorders());
        Insert(0, MediumKind::kDvdPlusR);
        Insert(1, MediumKind::kCdR);
        const std::string list = fStates[0].string() + "," + fStates[1].string();
        ::setenv(platform::scsi::kSimulatedDrivesVariable, list.c_str(), 1);
        URecorder::Init();
        URecorder::FindDefaultRecorder();
        ASSERT_NE(gRecorder, nullptr);
        ASSERT_EQ(URecorder::GetRecorderDevices().size(), 2u);
    }
    void TearDown() override
    {
        URecorder::SetCurrentRecorder(nullptr);
        URecorder::SetDriveRecorders(fPrevious);
        UMMC::SetBusyWait(fSavedWait);
        ForgetSimulatedDrives();
    }

    // A new medium in drive n, as if the user put one in and closed the tray.
    void Insert(int n, MediumKind kind)
    {
        ASSERT_EQ(platform::scsi::CreateSimulatedMedium(fStates[n].string(), kind), kNoErr);
    }
    // The disc in drive n written and closed: neither blank nor writable.
    void Finish(int n)
    {
        platform::scsi::SimulatedState s;
        ASSERT_EQ(platform::scsi::ReadStateFile(fStates[n].string(), s), kNoErr);
        s.status = platform::scsi::DiscStatus::kComplete;
        s.written = 1000;
        platform::scsi::SimulatedState::Track t;
        t.size = 1000;
        t.next = 1000;
        t.state = platform::scsi::SimulatedState::TrackState::kClosed;
        s.tracks = {t};
        ASSERT_EQ(platform::scsi::WriteStateFile(fStates[n].string(), s), kNoErr);
    }
    bool Loaded(int n)
    {
        platform::scsi::SimulatedState s;
        EXPECT_EQ(platform::scsi::ReadStateFile(fStates[n].string(), s), kNoErr);
        return s.loaded;
    }
    static std::vector<QString> Items(QComboBox* box)
    {
        std::vector<QString> items;
        for (int i = 0; i < box->count(); ++i)
            items.push_back(box->itemText(i));
        return items;
    }
    static bool Offers(QComboBox* box, const QString& text) { return box->findText(text) >= 0; }
    static void Pictures(QWidget& window, const QString& topic)
    {
        for (const bool dark : {false, true}) {
            window.setPalette(gallery::Palette(dark));
            QTest::qWait(30);
            for (const qreal ratio : {1.0, 2.0}) {
                const QImage picture = gallery::Snapshot(window, ratio);
                EXPECT_FALSE(picture.isNull());
                gallery::Keep(picture, topic, dark, ratio);
            }
        }
        window.setPalette(QPalette());
    }

    TempFolder fFolder;
    std::filesystem::path fStates[2] = {fFolder / "first.state", fFolder / "second.state"};
    IDriveRecorders* fPrevious = nullptr;
    UMMC::tBusyWait fSavedWait{};
};

TEST_F(RecorderDialogs, TheRecorderListHoldsTheLocalDrivesThenTheAddressItem)
{
    int selected = 0;
    CRecorderMenu menu(true, &selected);
    // Header, separator, two drives, separator, the address item; with no recorder shared on the
    // network, no separator of the network part is left.
    ASSERT_EQ(menu.CountItems(), 6);
    EXPECT_EQ(selected, 3);
    EXPECT_TRUE(menu.IsThisTheCurrentRecorder(3));
    EXPECT_FALSE(menu.IsThisTheCurrentRecorder(4));
    EXPECT_EQ(menu.Items()[5].role, CRecorderMenu::Role::kAddress);
    EXPECT_TRUE(menu.Items()[5].enabled);
    EXPECT_FALSE(menu.IsThisTheCurrentRecorder(menu.AddressItem()));
    auto other = menu.CreateRecorderForItem(4);
    ASSERT_NE(other, nullptr);
    EXPECT_FALSE(other->IsVirtual());
    EXPECT_EQ(menu.CreateRecorderForItem(2), nullptr);  // a separator
}

TEST_F(RecorderDialogs, SwitchingRecorderAndInsertingAMediumMakeTheSpeedsFollow)
{
    CRecorderSettingsDialog dialog(true);
    dialog.SetRecorderSettings(CRecorderSettings(false, nullptr));
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    dialog.SpendTime();
    QComboBox* recorders = dialog.RecorderPopup();
    QComboBox* speeds = dialog.SpeedPopup();
    ASSERT_EQ(recorders->count(), 4);  // two drives, separator, network item
    EXPECT_EQ(recorders->currentIndex(), 0);
    EXPECT_TRUE(Offers(speeds, "4x DVD"));
    EXPECT_FALSE(Offers(speeds, "4x"));
    EXPECT_THAT(dialog.MediumDescription()->text().toStdString(), testing::HasSubstr("DVD+R"));
    Pictures(dialog, "recorder-settings");

    // The second drive, chosen by keyboard: its CD takes over the speeds.
    const DeviceRef first = gRecorder->GetDeviceRef();
    recorders->setFocus();
    QTest::keyClick(recorders, Qt::Key_Down);
    dialog.SpendTime();
    EXPECT_EQ(recorders->currentIndex(), 1);
    ASSERT_NE(gRecorder, nullptr);
    EXPECT_NE(UDevices::RefNumber(gRecorder->GetDeviceRef()), UDevices::RefNumber(first));
    EXPECT_FALSE(Offers(speeds, "4x DVD"));
    EXPECT_TRUE(Offers(speeds, "Maximum"));
    EXPECT_THAT(dialog.MediumDescription()->text().toStdString(), testing::HasSubstr("CD-R"));

    // Eject by a click: the tray opens, Close Tray replaces Eject.
    ASSERT_TRUE(dialog.EjectButton()->isVisible());
    QTest::mouseClick(dialog.EjectButton(), Qt::LeftButton);
    dialog.SpendTime();
    EXPECT_FALSE(Loaded(1));
    EXPECT_TRUE(dialog.CloseTrayButton()->isVisible());
    EXPECT_FALSE(dialog.EjectButton()->isVisible());

    // A DVD put into the open sheet's drive: the DVD speeds come back, for the DVD only.
    Insert(1, MediumKind::kDvdMinusR);
    // Found at a poll of the sheet's own timer, which a loaded machine delays; the bound is against a hang.
    EXPECT_TRUE(QTest::qWaitFor([&] { return Offers(speeds, "4x DVD") && dialog.EjectButton()->isVisible(); },
                                60000));
    EXPECT_TRUE(Offers(speeds, "4x DVD"));
    EXPECT_FALSE(Offers(speeds, "4x"));
    EXPECT_TRUE(dialog.EjectButton()->isVisible());

    // A chosen speed is what the sheet hands back; the other families keep theirs.
    speeds->setFocus();
    speeds->setCurrentIndex(0);
    QTest::keyClick(speeds, Qt::Key_Down);  // skips the separator onto the slowest DVD speed
    const CRecorderSettings chosen = dialog.GetRecorderSettings();
    EXPECT_EQ(chosen.fSpeedDVD, WriteSpeedMenu::MenuItem2Speed(1, dialog.SpeedMaps().dvd));
    EXPECT_EQ(chosen.fSpeedCD, 0);  // as loaded

    // The information tab names the drive and lists what it reports.
    dialog.Tabs()->setCurrentIndex(2);
    dialog.SpendTime();
    EXPECT_EQ(dialog.Tabs()->tabText(2), gRecorder->GetName().Ref());
    EXPECT_GT(dialog.InfoTable()->GetNumRows(), 1);
    Pictures(dialog, "recorder-information");
}

TEST_F(RecorderDialogs, TheSettingsSheetStoresOnlyWhenConfirmed)
{
    struct Copies : IDiscCopies {
        int32_t n = 3;
        int32_t GetNumCopies() override { return n; }
        void SetNumCopies(int32_t copies) override { n = copies; }
    } disc;
    bool cancelled = true;
    QTimer::singleShot(300, [] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        QTest::mouseClick(dialog->findChild<QPushButton*>("not!"), Qt::LeftButton);
    });
    cancelled = !CRecorderSettingsDialog::RunRecorderSettingsDialog(&disc, true);
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(disc.n, 3);

    // Confirmed: the copies typed in reach the disc.
    QTimer::singleShot(300, [] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        auto* copies = dialog->findChild<QSpinBox*>("Rcps");
        ASSERT_NE(copies, nullptr);
        EXPECT_EQ(copies->value(), 3);
        copies->setFocus();
        QTest::keyClick(copies, Qt::Key_Down);
        QTest::mouseClick(dialog->findChild<QPushButton*>("R_ok"), Qt::LeftButton);
    });
    EXPECT_TRUE(CRecorderSettingsDialog::RunRecorderSettingsDialog(&disc, true));
    EXPECT_EQ(disc.n, 2);
}

TEST_F(RecorderDialogs, TheWaitEjectsAnUnsuitableDiscAndEndsWhenASuitableOneIsIn)
{
    Finish(0);  // a written DVD where a blank one is wanted
    CWaitForRecorderSheet sheet(WaitForRecorderDirector::kBlank, nullptr, WaitForRecorderDirector::kOrdinary,
                                TCFString("Writing \u201cHoliday\u201d"), TCFString("Insert a blank DVD."),
                                TCFString(), TCFString(), TCFString());
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    EXPECT_FALSE(Loaded(0));
    EXPECT_FALSE(sheet.Accepted());
    sheet.SpendTime();
    EXPECT_TRUE(sheet.CloseTrayButton()->isVisible());
    EXPECT_EQ(sheet.WaitText()->text(), WaitForRecorderDirector::MessageText(5).Ref());
    Pictures(sheet, "wait-for-recorder");

    Insert(0, MediumKind::kDvdPlusR);
    EXPECT_TRUE(QTest::qWaitFor([&] { return sheet.Accepted(); }, 10000));
    EXPECT_EQ(sheet.result(), QDialog::Accepted);
}

// The keyboard's eject key closes an empty tray and puts a medium out; a wait on behalf of a shared
// recorder leaves the medium alone.
TEST_F(RecorderDialogs, TheEjectKeyOpensOrClosesTheTrayUnlessTheWaitIsForASharedRecorder)
{
    const auto pressEject = [](QWidget& sheet) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Eject, Qt::NoModifier);
        QApplication::sendEvent(&sheet, &press);
    };
    Finish(0);  // a written DVD where a blank one is wanted: the sheet puts it out at once
    CWaitForRecorderSheet sheet(WaitForRecorderDirector::kBlank, nullptr, WaitForRecorderDirector::kOrdinary,
                                TCFString(), TCFString(), TCFString(), TCFString(), TCFString());
    EXPECT_FALSE(Loaded(0));
    pressEject(sheet);
    EXPECT_TRUE(Loaded(0)) << "the tray closed";
    pressEject(sheet);
    EXPECT_FALSE(Loaded(0)) << "the medium is out again";

    Insert(0, MediumKind::kDvdPlusR);
    CWaitForRecorderSheet shared(WaitForRecorderDirector::kBlank, nullptr, WaitForRecorderDirector::kSharing,
                                 TCFString(), TCFString(), TCFString(), TCFString(), TCFString());
    pressEject(shared);
    EXPECT_TRUE(Loaded(0));
}

TEST_F(RecorderDialogs, ABlankDiscAlreadyInEndsTheWaitAndCancelThrowsTheCancelCode)
{
    {
        // The case's own timer, gone with the wait: one left running rejected the sheet of a later case.
        QTimer giveUp;
        giveUp.setSingleShot(true);
        QObject::connect(&giveUp, &QTimer::timeout, [] {
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                dialog->reject();  // the wait did not end by itself
        });
        giveUp.start(3000);
        EXPECT_EQ(WaitForRecorderDirector::RunWaitForRecorderDialog(WaitForRecorderDirector::kBlank, nullptr,
                                                                    0, TCFString(), TCFString(), TCFString(),
                                                                    TCFString(), TCFString()),
                  0);
    }

    Finish(0);
    ASSERT_EQ(gRecorder->Eject(), kNoErr);  // an empty tray: the wait goes on until Cancel
    QTimer::singleShot(1500, [] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        QTest::mouseClick(dialog->findChild<QPushButton*>("not!"), Qt::LeftButton);
    });
    try {
        WaitForRecorderDirector::RunWaitForRecorderDialog(WaitForRecorderDirector::kAnyMedium, nullptr, 0,
                                                          TCFString(), TCFString(), TCFString(), TCFString(),
                                                          TCFString());
        ADD_FAILURE() << "the cancelled wait returned";
    } catch (const LException& e) {
        EXPECT_EQ(e.GetErrorCode(), 1);
    }
}

TEST_F(RecorderDialogs, CancellingTheNextDiscOfASetAsksFirstAndTheDoneNoticeShows)
{
    ASSERT_EQ(gRecorder->Eject(), kNoErr);
    // First cancel: the question is answered "Continue Writing", so the sheet comes back; the second
    // cancel is confirmed with "Stop".
    struct StopOnTheSecondQuestion : IAlertAnswerer {
        StopOnTheSecondQuestion() { previous = SetAlertAnswerer(this); }
        ~StopOnTheSecondQuestion() override { SetAlertAnswerer(previous); }
        std::optional<int16_t> AnswerAlert(const AlertRequest& request) override
        {
            ++questions;
            const QString wanted = questions == 1 ? "Continue Writing" : "Stop";
            for (size_t i = 0; i < request.buttons.size(); ++i)
                if (request.buttons[i].Ref() == wanted)
                    return int16_t(i + 1);
            return std::nullopt;
        }
        IAlertAnswerer* previous = nullptr;
        int questions = 0;
    } answerer;
    const int& questions = answerer.questions;
    std::function<void()> answer = [&] {
        QWidget* modal = QApplication::activeModalWidget();
        QPushButton* cancel = modal != nullptr ? modal->findChild<QPushButton*>("not!") : nullptr;
        if (cancel != nullptr) {
            if (questions == 0)
                Pictures(*modal, "wait-for-next-disc");
            QTest::mouseClick(cancel, Qt::LeftButton);
        }
        if (questions < 2)
            QTimer::singleShot(400, answer);
    };
    QTimer::singleShot(400, answer);
    try {
        WaitForRecorderDirector::RunWaitForRecorderDialogWarnCancel(
            WaitForRecorderDirector::kBlank, nullptr, WaitForRecorderDirector::kSpanning,
            TCFString("Disc 2 of 3"), TCFString("Insert the next blank disc."), TCFString(), TCFString(),
            TCFString());
        ADD_FAILURE() << "the cancelled set went on";
    } catch (const LException& e) {
        EXPECT_EQ(e.GetErrorCode(), 1);
    }
    EXPECT_EQ(questions, 2);

    QTimer::singleShot(300, [] {
        auto* notice = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(notice, nullptr);
        EXPECT_EQ(notice->objectName(), "DoneSpanning");
        Pictures(*notice, "done-spanning");
        QTest::keyClick(notice, Qt::Key_Return);
    });
    WaitForRecorderDirector::RunDoneSpanningDialog(
        TCFString("All 3 discs of the set are written."),
        TCFString("Label them in order so they can be read back."));

    // The same notice reminds of the label of a disc whose catalog was handed over.
    QString title;
    QTimer::singleShot(300, [&title] {
        auto* notice = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(notice, nullptr);
        title = notice->windowTitle();
        Pictures(*notice, "label-reminder");
        QTest::keyClick(notice, Qt::Key_Return);
    });
    WaitForRecorderDirector::RunLabelReminderDialog(TCFString("Holiday"), TCFString("12/29/26\n10:15 AM"));
    EXPECT_EQ(title, "Label Your Disc");
}

TEST(RecorderSettingsWithoutDrives, EveryFamilyIsOfferedAndNothingCanBeEjected)
{
    ::unsetenv(platform::scsi::kSimulatedDrivesVariable);
    IDriveRecorders* previous = URecorder::SetDriveRecorders(&MMCDriveRecorders());
    URecorder::Init();
    URecorder::SetCurrentRecorder(nullptr);
    {
        CRecorderSettingsDialog dialog(false);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        dialog.SpendTime();
        EXPECT_EQ(gRecorder, nullptr);
        EXPECT_EQ(dialog.RecorderPopup()->itemText(0), "No recorder");
        // Maximum, separator, 14 CD, separator, 6 DVD, separator, 4 BD.
        EXPECT_EQ(dialog.SpeedPopup()->count(), 2 + 14 + 1 + 6 + 1 + 4);
        EXPECT_FALSE(dialog.EjectButton()->isVisible());
        EXPECT_FALSE(dialog.CloseTrayButton()->isVisible());
        EXPECT_TRUE(dialog.MediumDescription()->text().isEmpty());
        EXPECT_EQ(dialog.findChild<QPushButton*>("R_ok")->text(), "OK");
    }
    URecorder::SetDriveRecorders(previous);
}

// With no drive at all, a recorder typed as a network address stays the recorder: the sheet before a
// write, the sheet opened again, a scan of the buses and a hot plug all leave it chosen and show it. Its
// medium line says that the other computer tells of its disc once the write begins.
TEST(RecorderSettingsWithoutDrives, ATypedNetworkRecorderStaysChosen)
{
    ::unsetenv(platform::scsi::kSimulatedDrivesVariable);
    IDriveRecorders* previous = URecorder::SetDriveRecorders(&MMCDriveRecorders());
    URecorder::Init();
    ASSERT_TRUE(URecorder::GetRecorderDevices().empty());
    const CTindrelwaveAddress typed = CTindrelwaveRegistrar::LiteralToAddress(
        LXSocketAddress::IPv4(0x7F000001, 9385), TCFString("127.0.0.1:9385"));
    URecorder::SetCurrentRecorder(std::make_unique<CTindrelwaveRecorder>(&typed));
    CRecorder* const chosen = gRecorder;
    for (const bool beforeWriting : {true, false, true}) {
        CRecorderSettingsDialog dialog(beforeWriting);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        dialog.SpendTime();
        EXPECT_EQ(gRecorder, chosen);
        const int shown = dialog.RecorderPopup()->currentIndex() + 1;
        EXPECT_EQ(dialog.RecorderPopup()->currentText(), QStringLiteral("127.0.0.1:9385"))
            << "the pop-up names the recorder by its typed address";
        EXPECT_NE(shown, CRecorderMenu(false).AddressItem());
        EXPECT_EQ(dialog.RecorderPopup()->itemText(dialog.RecorderPopup()->count() - 1),
                  QStringLiteral("Network Recorder\u2026"))
            << "another address can still be typed";
        EXPECT_TRUE(CRecorderMenu(false).IsThisTheCurrentRecorder(shown));
        const QString medium = dialog.MediumDescription()->text();
        EXPECT_TRUE(medium.contains(QStringLiteral("other computer"))) << medium.toStdString();
        EXPECT_FALSE(medium.contains(QStringLiteral("127.0.0.1")))
            << "the other computer has told of no medium yet, and the recorder's name is no medium";
        if (const QString shots = qEnvironmentVariable("QUILVAR_GALLERY_DIR"); !shots.isEmpty())
            dialog.grab().save(shots + QStringLiteral("/recorder-settings-typed-%1.png").arg(beforeWriting));
        if (!beforeWriting)
            dialog.DoRescan(true, true);
        EXPECT_EQ(gRecorder, chosen);
    }
    URecorder::FindRecorder();
    EXPECT_EQ(gRecorder, chosen);
    URecorder::SetCurrentRecorder(nullptr);
    URecorder::SetDriveRecorders(previous);
}

// The status machine alone: not ready for two seconds, then the medium is ejected once; a sharing wait
// never ejects.
TEST(WaitForRecorderStatus, NotReadyPastItsGraceEjectsAndASharingWaitNeverDoes)
{
    struct Case {
        long kind;
        WaitForRecorderDirector::Action expected;
    };
    for (const Case c : {Case{WaitForRecorderDirector::kOrdinary, WaitForRecorderDirector::kEjectRecorder},
                         Case{WaitForRecorderDirector::kSharing, WaitForRecorderDirector::kNone}}) {
        SCOPED_TRACE(c.kind);
        CRecorder recorder;
        WaitForRecorderDirector director(0, nullptr, c.kind, false, false);
        WaitForRecorderDirector::Action action;
        EXPECT_FALSE(director.UpdateStatus(&recorder, kUnitNotReady, 1000, action));
        EXPECT_EQ(director.Message(), 1);
        EXPECT_TRUE(director.Busy());
        EXPECT_EQ(action, WaitForRecorderDirector::kNone);
        EXPECT_FALSE(director.UpdateStatus(&recorder, kUnitNotReady, 1060, action));
        EXPECT_EQ(action, WaitForRecorderDirector::kNone);
        EXPECT_FALSE(director.UpdateStatus(&recorder, kUnitNotReady, 1121, action));
        EXPECT_EQ(director.Message(), 3);
        EXPECT_FALSE(director.Busy());
        EXPECT_EQ(action, c.expected);
        EXPECT_FALSE(director.UpdateStatus(&recorder, kUnitNotReady, 1200, action));
        EXPECT_EQ(action, WaitForRecorderDirector::kNone);  // once
        EXPECT_EQ(director.ShowsEject() || director.ShowsCloseTray(),
                  c.kind != WaitForRecorderDirector::kSharing);
    }
}

}  // namespace
