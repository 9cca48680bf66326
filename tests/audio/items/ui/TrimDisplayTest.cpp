// The trim popup and the trim dialog on a real display with real input: a press on a track's length
// shows the popup, a release off its bottom line changes nothing, a release on it opens the dialog, and
// the times typed there trim the track, as a file written from it shows; on a window the dialog is its
// sheet. The TrimDisplay and TrimSheetDisplay suites start Xvfb and openbox and run the OnTrimDisplay and
// OnTrimSheetDisplay tests in a child of this program; run alone, without a display, those skip.
#include "TrackListStandIn.h"

#include "audio/items/ui/CTimeDialogTextAttachment.h"
#include "audio/items/ui/CTrimDialogDir.h"
#include "audio/items/ui/CTrimInfoDir.h"
#include "core/LException.h"
#include "framework/app/Commands.h"
#include "support/Shell.h"
#include "support/TestFiles.h"
#include "support/ui/AlertLog.h"
#include "support/ui/XDisplay.h"

#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

namespace {

// A whole gesture of the pointer, played while this program goes on: the press starts a tracking loop
// that only the release ends.
void Gesture(QWidget* widget, QPoint from, QPoint to)
{
    const qreal ratio = widget->devicePixelRatioF();
    const QPoint a = widget->mapToGlobal(from) * ratio;
    const QPoint b = widget->mapToGlobal(to) * ratio;
    RunTool("xdotool", {"mousemove", QString::number(a.x()), QString::number(a.y())});
    xdisplay::WaitUntil([widget] { return widget->underMouse(); }, 1500);
    QProcess::startDetached("xdotool", {"mousedown", "1", "sleep", "0.7", "mousemove", QString::number(b.x()),
                                        QString::number(b.y()), "sleep", "0.7", "mouseup", "1"});
}

// The frames of the item's track, as sox counts them in a file written from it.
int64_t WrittenFrames(CSoundItem& item, const std::string& path)
{
    WriteTrack(item, path);
    return std::stoll(ShellOutput("sox --i -s " + Quoted(path)));
}

// `act` plays the user once the dialog is up and settled; a dialog left open is cancelled.
void WhenTheDialogIsUp(std::function<void(CTrimDialogDir&)> act)
{
    auto* poll = new std::function<void()>;
    *poll = [act, poll] {
        CTrimDialogDir* dialog = CTrimDialogDir::GetCurrent();
        if (dialog == nullptr || !xdisplay::WaitUntilSettled(dialog->GetNibDialog()->GetMacWindow())) {
            QTimer::singleShot(30, *poll);
            return;
        }
        dialog->GetNibDialog()->GetMacWindow()->activateWindow();
        RunEventsFor(300);
        act(*dialog);
        // The modal run ends once this returns; the key that ends it sets the command it ends with.
        if (!xdisplay::WaitUntil([dialog] { return dialog->GetDismissCommand() != 0; })) {
            ADD_FAILURE() << "the dialog was still open after the last key";
            dialog->EndDialog(cmdCancel, false);
        }
        delete poll;
    };
    QTimer::singleShot(30, *poll);
}

QLineEdit* Field(CTrimDialogDir& dialog, uint32_t id)
{
    return qobject_cast<QLineEdit*>(dialog.GetNibDialog()->FindHIView(THIViewID{id, 0}, true).Get());
}

QWidget* View(CTrimDialogDir& dialog, uint32_t id)
{
    return dialog.GetNibDialog()->FindHIView(THIViewID{id, 0}, true).Get();
}

QString Text(CTrimDialogDir& dialog, uint32_t id)
{
    return dialog.GetNibDialog()->FindHIView(THIViewID{id, 0}, true).GetDescriptor().Ref();
}

void TypeKeys(std::initializer_list<const char*> keys)
{
    for (const char* key : keys)
        xdisplay::PressKey(QString::fromLatin1(key));
}

TEST(OnTrimDisplay, TheDialogTrimsTheTrackThatTheItemWrites)
{
    if (!OnX())
        GTEST_SKIP() << "needs an X display";
    UseChildDisplay("TRIM_DISPLAY");
    TempFolder folder;
    TRackPtr<CSoundItem> item =
        ItemOfSoxFile((folder / "track.wav").string(), "synth 10 pinknoise synth 10 sine mix 440 vol 0.4");
    ASSERT_EQ(WrittenFrames(*item, (folder / "untrimmed.aif").string()), 441000);

    AlertLog alerts;
    CApplication app;
    app.InitializeApp();
    auto* document = new Project(app);
    TrackListStandIn list("00:10:00");
    ASSERT_TRUE(list.settled);
    PressCell* cell = list.cell;

    int presses = 0;
    bool trimmed = false;
    bool done = false;
    KDuration startTrim;
    KDuration endTrim;
    cell->pressed = [&](QPoint at) {
        ++presses;
        const KDuration length = item->GetDuration();
        startTrim = item->GetTrimStart();
        endTrim = item->GetTrimEnd();
        CTrimInfoDir popup(document);
        trimmed = popup.ItemSelected(TCFString("Rain"), int16_t(at.x()), int16_t(at.y()), 75, length,
                                     startTrim, endTrim, cell);
        if (trimmed)
            item->SetTrimOffsets(startTrim, endTrim);
        done = true;
    };
    const QPoint middle = cell->rect().center();

    // Released above the popup's bottom line: nothing opens, nothing changes.
    Gesture(cell, middle, middle + QPoint(0, -30));
    QTimer::singleShot(450, [] { xdisplay::Screenshot("trim-popup.png"); });
    ASSERT_TRUE(xdisplay::WaitUntil([&] { return done; }, 8000));
    EXPECT_EQ(presses, 1);
    EXPECT_FALSE(trimmed);
    EXPECT_EQ(CTrimDialogDir::GetCurrent(), nullptr);

    // Released on it: the dialog, where the user types a start after the stop first.
    WhenTheDialogIsUp([&](CTrimDialogDir& dialog) {
        EXPECT_EQ(Text(dialog, CTrimDialogDir::kTitleID).toStdString(), "Play only part of the track Rain");
        EXPECT_EQ(Text(dialog, CTrimDialogDir::kEndID).toStdString(), "00:10:00");
        EXPECT_EQ(Text(dialog, CTrimDialogDir::kLengthID).toStdString(), "00:10:00");
        EXPECT_FALSE(
            dialog.GetNibDialog()->FindHIView(THIViewID{CTrimDialogDir::kRevertID, 0}, true).IsEnabled());
        QLineEdit* stop = Field(dialog, CTrimDialogDir::kStopID);
        QLineEdit* start = Field(dialog, CTrimDialogDir::kStartID);
        EXPECT_TRUE(stop->hasFocus());
        // Opened from the popup, which has no window of its own, the dialog blocks every window.
        EXPECT_FALSE(dialog.GetNibDialog()->IsSheet());
        EXPECT_EQ(dialog.GetNibDialog()->GetMacWindow()->windowModality(), Qt::ApplicationModal);
        xdisplay::Screenshot("trim-dialog.png");

        // The stop's seconds: 7.
        TypeKeys({"Right", "0", "7"});
        EXPECT_TRUE(xdisplay::WaitUntil([&] { return stop->text() == "00:07:00"; }))
            << stop->text().toStdString();
        EXPECT_TRUE(
            dialog.GetNibDialog()->FindHIView(THIViewID{CTrimDialogDir::kRevertID, 0}, true).IsEnabled());
        // A click on the start's first colon picks its seconds: 9 lies after the stop.
        const int colon = (start->width() - start->fontMetrics().horizontalAdvance("00:00:00")) / 2 +
                          start->fontMetrics().horizontalAdvance("00:");
        xdisplay::ClickAt(start, colon - 1, start->height() / 2);
        EXPECT_TRUE(xdisplay::WaitUntil([&] { return start->hasFocus() && start->selectedText() == "00"; }));
        EXPECT_EQ(start->selectionStart(), 3);
        TypeKeys({"0", "9"});
        EXPECT_TRUE(xdisplay::WaitUntil([&] {
            return Text(dialog, CTrimDialogDir::kLengthID) == "-0:02:00";
        })) << Text(dialog, CTrimDialogDir::kLengthID).toStdString();
        xdisplay::PressKey("Return");
        EXPECT_TRUE(xdisplay::WaitUntil([&] { return alerts.messages.size() == 1; }));
        EXPECT_NE(CTrimDialogDir::GetCurrent(), nullptr);

        // The buttons: the start back at the beginning, then both times as the dialog opened.
        xdisplay::ClickMiddle(View(dialog, CTrimDialogDir::kResetStartID));
        EXPECT_TRUE(xdisplay::WaitUntil([&] {
            return start->text() == "00:00:00" && Text(dialog, CTrimDialogDir::kLengthID) == "00:07:00";
        }));
        xdisplay::ClickMiddle(View(dialog, CTrimDialogDir::kRevertID));
        EXPECT_TRUE(
            xdisplay::WaitUntil([&] { return stop->text() == "00:10:00" && start->text() == "00:00:00"; }));

        // Typed again: the stop's seconds, then 2 seconds in for the start, which is accepted.
        xdisplay::ClickAt(stop, colon - 1, stop->height() / 2);
        TypeKeys({"0", "7"});
        EXPECT_TRUE(xdisplay::WaitUntil([&] { return stop->text() == "00:07:00"; }))
            << stop->text().toStdString();
        xdisplay::ClickAt(start, colon - 1, start->height() / 2);
        TypeKeys({"0", "2"});
        EXPECT_TRUE(
            xdisplay::WaitUntil([&] { return Text(dialog, CTrimDialogDir::kLengthID) == "00:05:00"; }));
        xdisplay::Screenshot("trim-dialog-typed.png");
        xdisplay::PressKey("Return");
    });
    done = false;
    Gesture(cell, middle, middle + QPoint(0, 16));
    QTimer::singleShot(1100, [] { xdisplay::Screenshot("trim-popup-band.png"); });
    ASSERT_TRUE(xdisplay::WaitUntil([&] { return done; }, 20000));
    ASSERT_TRUE(trimmed);
    ASSERT_EQ(alerts.messages.size(), 1u);
    EXPECT_EQ(alerts.messages[0],
              TCFString(CTrimDialogDir::kMessagesList, CTrimDialogDir::kMessageBadTimes).Ref());
    EXPECT_EQ(startTrim, KDuration{2 * KDuration::kTicksPerSecond});
    EXPECT_EQ(endTrim, KDuration{3 * KDuration::kTicksPerSecond});
    EXPECT_EQ(WrittenFrames(*item, (folder / "trimmed.aif").string()), 5 * 44100);
}

// On a window the dialog is that window's sheet, window-modal and attached to it. Over a window in the
// corner of the screen, narrower than the dialog, it still lies wholly on the screen, and the user's
// clicks and keys run it as they run the dialog of its own.
TEST(OnTrimSheetDisplay, OnAWindowTheDialogIsItsSheetAndStaysOnTheScreen)
{
    if (!OnX())
        GTEST_SKIP() << "needs an X display";
    UseChildDisplay("TRIM_SHEET_DISPLAY");
    CApplication app;
    app.InitializeApp();
    const Rect bounds{560, 760, 740, 1010};
    CWindow parent(&bounds, false, CWindow::kDocumentProc, true, true, nullptr);
    parent.SetTitle(TCFString(QStringLiteral("Tracks")));
    parent.Select();
    ASSERT_TRUE(xdisplay::WaitUntilSettled(parent.GetMacWindow()));

    constexpr double kSecond = KDuration::kTicksPerSecond;
    const KDuration total{12 * kSecond};
    KDuration start{1 * kSecond};
    KDuration stop{10 * kSecond};
    CTrimDialogDir dialog;
    dialog.ITrimDialogDir(&parent);
    ASSERT_TRUE(dialog.GetNibDialog()->IsSheet());
    EXPECT_EQ(dialog.GetNibDialog()->GetSheetWindowParent(), &parent);

    WhenTheDialogIsUp([&](CTrimDialogDir& up) {
        QWidget* sheet = up.GetNibDialog()->GetMacWindow();
        EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
        EXPECT_EQ(sheet->parentWidget(), parent.GetMacWindow());
        const QRect screen(0, 0, 1024, 768);
        EXPECT_TRUE(xdisplay::WaitUntil([&] {
            return sheet->frameGeometry() != sheet->geometry() && screen.contains(sheet->frameGeometry());
        })) << sheet->frameGeometry().x()
            << "," << sheet->frameGeometry().y() << " " << sheet->frameGeometry().width() << "x"
            << sheet->frameGeometry().height();
        xdisplay::Screenshot("trim-sheet.png");
        EXPECT_EQ(Text(up, CTrimDialogDir::kLengthID).toStdString(), "00:09:00");

        // The stop at the end by its button, the start's seconds typed: 3.
        QLineEdit* startField = Field(up, CTrimDialogDir::kStartID);
        QLineEdit* stopField = Field(up, CTrimDialogDir::kStopID);
        xdisplay::ClickMiddle(View(up, CTrimDialogDir::kResetStopID));
        EXPECT_TRUE(xdisplay::WaitUntil([&] { return stopField->text() == "00:12:00"; }))
            << stopField->text().toStdString();
        const int colon =
            (startField->width() - startField->fontMetrics().horizontalAdvance("00:00:00")) / 2 +
            startField->fontMetrics().horizontalAdvance("00:");
        xdisplay::ClickAt(startField, colon - 1, startField->height() / 2);
        EXPECT_TRUE(xdisplay::WaitUntil(
            [&] { return startField->hasFocus() && startField->selectedText() == "01"; }));
        TypeKeys({"0", "3"});
        EXPECT_TRUE(xdisplay::WaitUntil([&] {
            return Text(up, CTrimDialogDir::kLengthID) == "00:09:00" && startField->text() == "00:03:00";
        })) << Text(up, CTrimDialogDir::kLengthID).toStdString();
        xdisplay::Screenshot("trim-sheet-typed.png");
        xdisplay::PressKey("Return");
    });
    ASSERT_TRUE(dialog.DoTrimDialogDir(TCFString("Rain"), 75, KDuration{0}, total, start, stop));
    EXPECT_EQ(start, KDuration{3 * kSecond});
    EXPECT_EQ(stop, total);
    EXPECT_FALSE(dialog.GetNibDialog()->GetMacWindow()->isVisible());
}

// The popup belongs to a document; without one nothing shows.
TEST(TrimPopup, NeedsADocument)
{
    // A director without a window goes with its last sub-director.
    CTrimInfoDir popup(new CDirector(nullptr));
    KDuration start;
    KDuration end;
    EXPECT_THROW(popup.ItemSelected(TCFString("x"), 0, 0, 75, KDuration{1e6}, start, end), LException);
    EXPECT_EQ(popup.GetPane(), nullptr);
}

TEST(TrimDisplay, UnderXvfbWithAWindowManager)
{
    RunChildOnXvfb("OnTrimDisplay.*", "TRIM_DISPLAY", 3750, {"Xvfb", "openbox", "xdotool", "sox"});
}

TEST(TrimSheetDisplay, UnderXvfbWithAWindowManager)
{
    RunChildOnXvfb("OnTrimSheetDisplay.*", "TRIM_SHEET_DISPLAY", 3755, {"Xvfb", "openbox", "xdotool"});
}

}  // namespace
