// The audio-disc controller and its track list in a real window under Xvfb, driven by real drags, clicks
// and keys: sound files made with sox are dropped on the list, get pauses, gains and fades, are played
// into the wave file that QUILVAR_SOUND_FILE names, extracted and removed; python with numpy judges the
// sound. The AudioDiscDisplay suite starts Xvfb and openbox and runs the OnAudioDiscDisplay test in a
// child of this program; run on its own, without a display, that skips. Screenshots of each step go into
// the folder that DISPLAY_SCREENSHOTS names, when it is set.
#include "AudioDiscFixture.h"
#include "audio/items/ui/CEffectsUIWindow.h"
#include "audio/items/ui/CGainSliderDir.h"
#include "disc/CDataSound.h"
#include "framework/app/CApplication.h"
#include "framework/tables/TableView.h"
#include "mainwindow/CFadeDialog.h"
#include "mainwindow/CTrackListSwitcher.h"
#include "support/Shell.h"
#include "support/TestFiles.h"
#include "support/ThreadLayer.h"
#include "support/ui/AlertLog.h"
#include "support/ui/ChooserAnswerer.h"
#include "support/ui/RealDrags.h"
#include "support/ui/XDisplay.h"

#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QMenu>
#include <QTimer>
#include <gmock/gmock.h>

#include <cmath>
#include <filesystem>
#include <functional>

namespace {

namespace fs = std::filesystem;
using audiodiscfixture::Document;
using audiodiscfixture::MakeSound;
using Layout = CXAudioTrackList::Layout;

// The middle of a column of a row, in the list's coordinates.
QPoint At(CXAudioTrackList& list, int row, int x)
{
    return QPoint(x, list.GetRowStart(int16_t(row)) + CXAudioTrackList::kRowHeight / 2);
}

// Once `open` holds, takes a picture and runs the tool with `then`: a popup runs its own loop inside the
// press that opened it, so what the user does next must come from within that loop.
void WhenOpen(const std::function<bool()>& open, const QString& shot, const QStringList& then)
{
    auto* timer = new QTimer;
    timer->setInterval(100);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, open, shot, then] {
        if (!open())
            return;
        timer->stop();
        timer->deleteLater();
        RunEventsFor(300);
        xdisplay::Screenshot(shot);
        if (!then.isEmpty())
            RunTool(QStringLiteral("xdotool"), then);
    });
    timer->start();
}

// Runs `keys` once a popup menu is open.
void AnswerMenuWith(const QStringList& keys, const QString& shot = QString())
{
    auto* timer = new QTimer;
    timer->setInterval(100);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, keys, shot] {
        if (qobject_cast<QMenu*>(QApplication::activePopupWidget()) == nullptr)
            return;
        timer->stop();
        timer->deleteLater();
        RunEventsFor(200);
        if (!shot.isEmpty())
            xdisplay::Screenshot(shot);
        for (const QString& key : keys)
            xdisplay::PressKey(key);
    });
    timer->start();
}

// How alike the wave file's sound is to the source's, as the peak of their normalised
// cross-correlation over the first channel (1 for the same sound at any delay).
double Likeness(const fs::path& heard, const fs::path& source)
{
    const std::string script =
        "import sys, wave, numpy as np\n"
        "def read(p):\n"
        "  w = wave.open(p)\n"
        "  a = np.frombuffer(w.readframes(w.getnframes()), dtype='<i2').reshape(-1, 2)\n"
        "  return a[:, 0].astype(float)\n"
        "h, s = read(sys.argv[1]), read(sys.argv[2])\n"
        "h = h[np.abs(h) > 0] if np.any(h) else h\n"
        "n = min(len(h), len(s), 44100)\n"
        "s = s[:n]\n"
        "if len(h) < n or n == 0: print(0); sys.exit()\n"
        "c = np.correlate(h[: n + 22050], s, 'valid') if len(h) > n else np.correlate(h, s, 'valid')\n"
        "e = np.sqrt(np.sum(s * s) * np.sum(h[:n] * h[:n]))\n"
        "print(np.max(np.abs(c)) / e if e > 0 else 0)\n";
    const fs::path file = heard.parent_path() / "likeness.py";
    WriteText(file, script);
    const std::string output = ShellOutput("/usr/bin/python3 " + Quoted(file.string()) + " " +
                                           Quoted(heard.string()) + " " + Quoted(source.string()));
    return std::atof(output.c_str());
}

TEST(OnAudioDiscDisplay, TracksDroppedPausedPlayedExtractedAndRemovedByRealInput)
{
    if (!OnX())
        GTEST_SKIP() << "needs an X display";
    UseChildDisplay("AUDIO_DISC_DISPLAY");
    TempFolder temp;
    const fs::path heard = temp / "heard.wav";
    ::setenv("QUILVAR_SOUND_FILE", heard.c_str(), 1);
    StartThreadLayer();
    CApplication app;
    app.InitializeApp();
    AlertLog alerts;
    MakeSound(temp / "Morning.wav", 2.5, 330, 495);
    MakeSound(temp / "Evening.wav", 1.5, 262, 392);
    WriteText(temp / "Damaged.wav", "RIFF\x24\x00\x00\x00WAVEfmt cut short here");

    Document document;
    QWidget* content = document.window->GetWidget();
    QWidget* window = document.window->GetMacWindow();
    auto* source = new realdrag::FileSource(
        content,
        {(temp / "Morning.wav").string(), (temp / "Evening.wav").string(), (temp / "Damaged.wav").string()},
        QStringLiteral("Morning, Evening, Damaged"));
    source->setGeometry(Document::kWidth - 220, 300, 190, 34);
    // As the main document does: the pane that the controller answers gets the keys.
    document.controller->SwapIn()->BecomeGopher(true);
    window->show();
    window->activateWindow();
    ASSERT_TRUE(xdisplay::WaitUntilSettled(window));
    CXAudioTrackList& list = document.List();
    QWidget* table = list.GetWidget();
    ASSERT_NE(table, nullptr);
    xdisplay::Screenshot("audio-disc-1-empty.png");

    // The three files dropped on the empty list: the two sounds become tracks in name order, the
    // damaged file is reported and left out.
    realdrag::Xdo(realdrag::DragFrom(source, QPoint(90, 16), table, QPoint(300, 30), 8, 0.4), 800);
    ASSERT_TRUE(xdisplay::WaitUntil([&] { return document.disc.GetNumTracks() == 2; }));
    EXPECT_THAT(document.disc.NthTrack(1)->GetTrackData()->GetTitle().UTF8(), testing::HasSubstr("Evening"));
    EXPECT_THAT(document.disc.NthTrack(2)->GetTrackData()->GetTitle().UTF8(), testing::HasSubstr("Morning"));
    ASSERT_TRUE(xdisplay::WaitUntil([&] { return !alerts.messages.empty(); }));
    EXPECT_THAT(alerts.messages.back().toStdString(), testing::HasSubstr("Damaged.wav"));
    EXPECT_GT(document.changes, 0);
    xdisplay::Screenshot("audio-disc-2-dropped.png");

    // A click on its number selects track 2 alone; a click in its pause column pops the pause menu up, whose
    // fourth item is one and a half seconds.
    const QPoint second = At(list, 1, Layout::kNumberRight - 12);
    xdisplay::ClickAt(table, second.x(), second.y());
    ASSERT_TRUE(xdisplay::WaitUntil([&] { return list.SelectedRows() == std::vector<int16_t>{1}; }));
    RunEventsFor(600);
    AnswerMenuWith({"Down", "Down", "Down", "Down", "Return"}, QStringLiteral("audio-disc-3-pause-menu.png"));
    const QPoint pause = At(list, 1, Layout::kPauseLeft + 10);
    xdisplay::ClickAt(table, pause.x(), pause.y());
    ASSERT_TRUE(xdisplay::WaitUntil([&] { return document.disc.NthTrack(2)->GetTrackPause() == 112; }));
    xdisplay::Screenshot("audio-disc-3-pause.png");

    // A click in the player column of track 2 plays it into the wave file; Space pauses.
    const QPoint play = At(list, 1, Layout::kPlayerLeft + 7);
    xdisplay::ClickAt(table, play.x(), play.y());
    ASSERT_TRUE(xdisplay::WaitUntil([&] { return document.controller->IsPlaying(); }));
    EXPECT_EQ(list.GetPlayerIcon(), 2);
    xdisplay::Screenshot("audio-disc-6-playing.png");
    // The level meter moves with the sound.
    ASSERT_NE(document.meter, nullptr);
    EXPECT_TRUE(xdisplay::WaitUntil([&] { return document.meter->Level(0) > 0; }));
    RunEventsFor(1000);
    xdisplay::PressKey("space");
    ASSERT_TRUE(xdisplay::WaitUntil([&] { return !document.controller->IsPlaying(); }));
    EXPECT_EQ(list.GetPlayerIcon(), 0);
    document.controller->SwapOut(false);
    document.controller->SwapIn()->BecomeGopher(true);
    ASSERT_TRUE(fs::exists(heard));
    EXPECT_GT(Likeness(heard, temp / "Morning.wav"), 0.8);
    EXPECT_LT(Likeness(heard, temp / "Evening.wav"), 0.5);

    // Extract: the chooser names a file, which then holds the track's sound sample for sample.
    const fs::path extracted = temp / "Evening copy.wav";
    const QPoint first = At(list, 0, Layout::kNumberRight - 12);
    xdisplay::ClickAt(table, first.x(), first.y());
    RunEventsFor(600);
    {
        ChooserAnswerer chooser;
        chooser.path = QString::fromStdString(extracted.string());
        QWidget* extract = document.GetHIView(THIViewID{audiodiscfixture::Code("6Exp"), 0}, true).Get();
        xdisplay::ClickMiddle(extract);
        ASSERT_TRUE(xdisplay::WaitUntil([&] { return fs::exists(extracted); }, 10000));
    }
    const std::string compare =
        ShellOutput("/usr/bin/python3 -c \"import sys, wave, numpy as np\n"
                    "def read(p):\n"
                    "  w = wave.open(p); return np.frombuffer(w.readframes(w.getnframes()), dtype='<i2')\n"
                    "a, b = read(sys.argv[1]), read(sys.argv[2])\n"
                    "n = len(b)\n"
                    "print(len(a) >= n and bool(np.all(a[:n] == b)) and not np.any(a[n:]))\" " +
                    Quoted(extracted.string()) + " " + Quoted((temp / "Evening.wav").string()));
    EXPECT_THAT(compare, testing::HasSubstr("True")) << compare;

    // A click on the name of the selected track opens it for editing; Return keeps the new name.
    xdisplay::ClickAt(table, first.x(), first.y());
    RunEventsFor(800);
    const QPoint name = At(list, 0, Layout::kTitleLeft + 12);
    xdisplay::ClickAt(table, name.x(), name.y());
    ASSERT_TRUE(xdisplay::WaitUntil([&] { return list.IsEditing(); }));
    xdisplay::PressKey("ctrl+a");
    xdisplay::TypeText("Sunset");
    xdisplay::Screenshot("audio-disc-8-renaming.png");
    xdisplay::PressKey("Return");
    ASSERT_TRUE(xdisplay::WaitUntil([&] { return !list.IsEditing(); }));
    EXPECT_EQ(document.disc.NthTrack(1)->GetTrackData()->GetTitle().UTF8(), "Sunset");

    // A drag of the first row below the second puts it there.
    CTrack* sunset = document.disc.NthTrack(1);
    realdrag::Xdo(realdrag::DragFrom(table, first, table,
                                     At(list, 1, Layout::kNumberRight - 12) + QPoint(0, 8), 6, 0.3),
                  600);
    ASSERT_TRUE(xdisplay::WaitUntil([&] { return document.disc.NthTrack(2) == sunset; }));
    EXPECT_THAT(list.SelectedRows(), testing::ElementsAre(1));

    // Delete removes the selected track.
    xdisplay::PressKey("Delete");
    ASSERT_TRUE(xdisplay::WaitUntil([&] { return document.disc.GetNumTracks() == 1; }));
    EXPECT_THAT(document.disc.NthTrack(1)->GetTrackData()->GetTitle().UTF8(), testing::HasSubstr("Morning"));
    ASSERT_TRUE(xdisplay::WaitUntil(
        [&] { return document.pane->GetSummaryCaption()->text().startsWith(QStringLiteral("1 track ")); }));
    xdisplay::Screenshot("audio-disc-7-removed.png");

    // A press on the duration shows the trim popup beside it while the button is held.
    xdisplay::ClickAt(table, first.x(), first.y());
    RunEventsFor(600);
    bool popupShown = false;
    WhenOpen(
        [&] {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (top != window && top->isVisible() && top->geometry().width() < 300)
                    popupShown = true;
            return popupShown;
        },
        QStringLiteral("audio-disc-9-trim.png"), {});
    const QPoint duration(list.DurationLeft() + 20, list.GetRowStart(0) + 10);
    realdrag::Xdo(QStringList{"mousemove"} + realdrag::At(table, duration) +
                      QStringList{"sleep", "0.2", "mousedown", "1", "sleep", "1.5", "mouseup", "1"},
                  600);
    EXPECT_TRUE(popupShown);

    // The gain column: a press on the upper half opens the sliders, a drag down lowers the left gain,
    // and the release on the slider keeps it.
    auto* morning = dynamic_cast<CDataSound*>(document.disc.NthTrack(1)->GetTrackData());
    ASSERT_NE(morning, nullptr);
    const int gainX = list.RowRight() - Layout::kGainFromRight + 10;
    const QPoint gain(gainX, list.GetRowStart(0) + 4);
    WhenOpen([] { return CGainSliderDir::GetLeftSlider() != nullptr; },
             QStringLiteral("audio-disc-10-gain-popup.png"), {});
    realdrag::Xdo(QStringList{"mousemove"} + realdrag::At(table, gain) +
                      QStringList{"sleep", "0.2", "mousedown", "1", "sleep", "1.2", "mousemove_relative",
                                  "--", "0", "25", "sleep", "0.4", "mouseup", "1"},
                  600);
    ASSERT_TRUE(xdisplay::WaitUntil([&] { return morning->GetGains()[0] < 0.99; }));
    xdisplay::Screenshot("audio-disc-4-gain.png");

    // The fade-in button of the one track left pops its menu up; below its title (which the keys pass
    // over) and "No Fade In" comes the first standard fade-in. Like every fade edit it marks the project
    // changed.
    document.disc.SetChanged(false);
    AnswerMenuWith({"Down", "Down", "Return"}, QStringLiteral("audio-disc-11-fade-menu.png"));
    const QPoint fadeIn(list.RowRight() - 72 + 9, list.GetRowStart(0) + 3 + 7);
    xdisplay::ClickAt(table, fadeIn.x(), fadeIn.y());
    ASSERT_TRUE(xdisplay::WaitUntil([&] {
        bool in = false, next = false, out = false;
        morning->GetFadeInfo(in, next, out);
        return in;
    }));
    EXPECT_EQ(morning->GetFades().fadeInEnd, KRVFQuickFade::sStandardFadeins[0].length);
    EXPECT_EQ(morning->GetFades().fadeInCurve, KRVFQuickFade::sStandardFadeins[0].curve);
    EXPECT_TRUE(document.disc.WasChanged(true)) << "a standard fade is kept when the project is saved";

    // The fade-out button's last item opens the fade dialog; a length typed there and OK make the fade.
    const QPoint fadeOut(list.RowRight() - 48 + 9, list.GetRowStart(0) + 3 + 7);
    bool dialogShown = false;
    auto* dialogTimer = new QTimer;
    dialogTimer->setInterval(100);
    QObject::connect(dialogTimer, &QTimer::timeout, dialogTimer, [&, dialogTimer] {
        CFadeDialog* running = CFadeDialog::GetRunning();
        if (running == nullptr || !running->GetNibDialog()->GetMacWindow()->isVisible())
            return;
        dialogTimer->stop();
        dialogTimer->deleteLater();
        dialogShown = true;
        RunEventsFor(300);
        xdisplay::Screenshot("audio-disc-14-fade-dialog.png");
        CNibDialog& nib = *running->GetNibDialog();
        EXPECT_EQ(nib.GetMacWindow()->windowTitle().toStdString(), "Fade Out of Track 1");
        auto* length = qobject_cast<QDoubleSpinBox*>(nib.FindHIView(CFadeDialog::kLengthID, true).Get());
        xdisplay::ClickMiddle(length);
        xdisplay::PressKey("ctrl+a");
        xdisplay::TypeText("1.5");
        RunEventsFor(200);
        xdisplay::ClickMiddle(
            nib.FindHIView(THIViewID{uint32_t(platform::FourCharCode("okay")), 0}, true).Get());
    });
    dialogTimer->start();
    document.disc.SetChanged(false);
    AnswerMenuWith({"Down", "Down", "Down", "Down", "Down", "Return"},
                   QStringLiteral("audio-disc-15-fade-out-menu.png"));
    xdisplay::ClickAt(table, fadeOut.x(), fadeOut.y());
    ASSERT_TRUE(xdisplay::WaitUntil([&] {
        return dialogShown && CFadeDialog::GetRunning() == nullptr &&
               morning->GetFades().fadeOutStart.ticks < 0;
    }));
    EXPECT_EQ(morning->GetFades().fadeOutStart, KDuration{-1.5 * KDuration::kTicksPerSecond});
    EXPECT_TRUE(document.disc.WasChanged(true));
    // "No Fade Out" takes the fade away again.
    AnswerMenuWith({"Down", "Return"});
    xdisplay::ClickAt(table, fadeOut.x(), fadeOut.y());
    ASSERT_TRUE(xdisplay::WaitUntil([&] { return morning->GetFades().fadeOutStart.ticks >= 0; }));

    // Its effects button shows the effects window on that track's chain.
    const QPoint effects(list.RowRight() - 24 + 9, list.GetRowStart(0) + 3 + 7);
    xdisplay::ClickAt(table, effects.x(), effects.y());
    ASSERT_TRUE(xdisplay::WaitUntil([] {
        return CEffectsUIWindow::PeekGlobal() != nullptr && CEffectsUIWindow::PeekGlobal()->IsShown();
    }));
    EXPECT_EQ(list.GetTrackSwitcher()->GetCurrentTrack(), 1);
    // An effect picked there goes into the track's chain and marks the document changed.
    CEffectsUIWindow* effectsWindow = CEffectsUIWindow::PeekGlobal();
    ASSERT_TRUE(xdisplay::WaitUntilSettled(effectsWindow->GetNibDialog()->GetMacWindow()));
    auto* effect = qobject_cast<QComboBox*>(
        effectsWindow->GetNibDialog()->FindHIView(THIViewID{CEffectsUIWindow::kEffectID, 0}, true).Get());
    ASSERT_NE(effect, nullptr);
    document.SetChanged(false);
    xdisplay::ClickMiddle(effect);
    RunEventsFor(400);
    xdisplay::TypeText("Simple amplifier");
    xdisplay::PressKey("Return");
    ASSERT_TRUE(xdisplay::WaitUntil([&] { return morning->GetEffectsArray().CountSources(false) > 0; }));
    EXPECT_TRUE(document.GetChanged()) << "a change in the effects window is a change of the project";
    xdisplay::Screenshot("audio-disc-12-effects.png");
    effectsWindow->HideUIWindow();

    // A double click on the track opens its information on the track's page; Escape closes it.
    bool infoShown = false;
    WhenOpen(
        [&] {
            infoShown = QApplication::activeModalWidget() != nullptr;
            return infoShown;
        },
        QStringLiteral("audio-disc-13-info.png"), {"key", "Escape"});
    realdrag::Xdo(QStringList{"mousemove"} + realdrag::At(table, first) +
                      QStringList{"sleep", "0.2", "click", "--repeat", "2", "--delay", "80", "1"},
                  1500);
    ASSERT_TRUE(
        xdisplay::WaitUntil([&] { return infoShown && QApplication::activeModalWidget() == nullptr; }));
    ::unsetenv("QUILVAR_SOUND_FILE");
}

TEST(AudioDiscDisplay, UnderXvfbWithAWindowManager)
{
    RunChildOnXvfb("OnAudioDiscDisplay.*", "AUDIO_DISC_DISPLAY", 1820,
                   {"Xvfb", "openbox", "xdotool", "sox", "python3"});
}

}  // namespace
