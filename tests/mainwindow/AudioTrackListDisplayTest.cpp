// The audio track list of a two-track disc in a real window under Xvfb: the crossfade button of the
// first track and its menu answered by real clicks, and rows dragged out of the list by a real drag into a
// text editor in another window. The AudioTrackListDisplay suite starts Xvfb and openbox and runs the
// OnAudioTrackListDisplay test in a child of this program; run on its own, without a display, that
// skips. Screenshots of each step go into the folder that DISPLAY_SCREENSHOTS names, when it is set.
#include "AudioDiscFixture.h"
#include "audio/items/KRVFQuickFade.h"
#include "disc/CDataSound.h"
#include "framework/app/CApplication.h"
#include "framework/tables/TableView.h"
#include "support/TestFiles.h"
#include "support/ThreadLayer.h"
#include "support/ui/AlertLog.h"
#include "support/ui/RealDrags.h"
#include "support/ui/XDisplay.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTimer>
#include <gmock/gmock.h>

#include <functional>

namespace {

using audiodiscfixture::Document;
using audiodiscfixture::MakeSound;
using Factory = CXAudioTrackList::ButtonFactory;

constexpr int kButtonTop = 3;
constexpr int kCrossfadeFromRight = 48;

// Once a popup menu is open, a picture, then a real click in the middle of its item titled `item`. The
// item's title is remembered, so that a menu that was not the one expected shows in the failure.
void ClickMenuItemWhenOpen(const QString& item, const QString& shot, QStringList* titles)
{
    auto* timer = new QTimer;
    timer->setInterval(100);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, item, shot, titles] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu == nullptr || !menu->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        RunEventsFor(300);
        xdisplay::Screenshot(shot);
        titles->clear();
        for (QAction* action : menu->actions()) {
            titles->append(action->text());
            if (action->text() == item) {
                const QRect place = menu->actionGeometry(action);
                xdisplay::ClickAt(menu, place.center().x(), place.center().y());
                return;
            }
        }
        menu->close();
    });
    timer->start();
}

// Whether track 1's sound crosses into the next one.
bool FadesToNext(CDataSound& sound)
{
    bool in = false, next = false, out = false;
    sound.GetFadeInfo(in, next, out);
    return next;
}

TEST(OnAudioTrackListDisplay, TheCrossfadeMenuAndRowsDraggedIntoATextEditorAnswerRealInput)
{
    if (!OnX())
        GTEST_SKIP() << "needs an X display";
    UseChildDisplay("AUDIO_TRACK_LIST_DISPLAY");
    TempFolder temp;
    StartThreadLayer();
    CApplication app;
    app.InitializeApp();
    AlertLog alerts;
    MakeSound(temp / "Dawn.wav", 3.0, 330, 495);
    MakeSound(temp / "Dusk.wav", 3.0, 262, 392);

    Document document;
    QWidget* window = document.window->GetMacWindow();
    document.controller->SwapIn()->BecomeGopher(true);
    CAddAudioTrackResult result;
    document.controller->DoAddTFSSpecList({TFSSpec::FromPOSIXPath((temp / "Dawn.wav").string()),
                                           TFSSpec::FromPOSIXPath((temp / "Dusk.wav").string())},
                                          0, result, true);
    ASSERT_EQ(document.disc.GetNumTracks(), 2);
    window->show();
    window->activateWindow();
    ASSERT_TRUE(xdisplay::WaitUntilSettled(window));
    CXAudioTrackList& list = document.List();
    QWidget* table = list.GetWidget();
    ASSERT_NE(table, nullptr);
    auto* dawn = dynamic_cast<CDataSound*>(document.disc.NthTrack(1)->GetTrackData());
    ASSERT_NE(dawn, nullptr);
    ASSERT_TRUE(Factory::Exists(Factory::kCrossfade, 1, 2));
    EXPECT_FALSE(FadesToNext(*dawn));

    // A click on the number selects track 1; its buttons answer once it is selected.
    const int firstMiddle = list.GetRowStart(0) + CXAudioTrackList::kRowHeight / 2;
    xdisplay::ClickAt(table, CXAudioTrackList::Layout::kNumberRight - 12, firstMiddle);
    ASSERT_TRUE(xdisplay::WaitUntil([&] { return list.SelectedRows() == std::vector<int16_t>{0}; }));
    RunEventsFor(600);
    xdisplay::Screenshot("audio-list-1-two-tracks.png");

    // The crossfade button of track 1 opens its menu; a click on a standard crossfade makes it.
    const QPoint crossfade(list.RowRight() - kCrossfadeFromRight + Factory::kWidth / 2,
                           list.GetRowStart(0) + kButtonTop + Factory::kHeight / 2);
    QStringList titles;
    document.disc.SetChanged(false);
    ClickMenuItemWhenOpen(QStringLiteral("Crossfade over 1 Second"), QStringLiteral("audio-list-2-menu.png"),
                          &titles);
    xdisplay::ClickAt(table, crossfade.x(), crossfade.y());
    ASSERT_TRUE(xdisplay::WaitUntil([&] { return FadesToNext(*dawn); })) << titles.join('|').toStdString();
    EXPECT_THAT(titles, testing::Contains(QStringLiteral("No Crossfade")));
    EXPECT_EQ(document.disc.GetFadeAt(1).length, KRVFQuickFade::sStandardCrossfades[1].length);
    EXPECT_TRUE(document.disc.WasChanged(true));
    RunEventsFor(300);
    xdisplay::Screenshot("audio-list-3-crossfaded.png");

    // Its clear item takes the crossfade away again.
    ClickMenuItemWhenOpen(QStringLiteral("No Crossfade"), QStringLiteral("audio-list-4-menu-again.png"),
                          &titles);
    xdisplay::ClickAt(table, crossfade.x(), crossfade.y());
    ASSERT_TRUE(xdisplay::WaitUntil([&] { return !FadesToNext(*dawn); })) << titles.join('|').toStdString();

    // Both rows dragged out of the window into a text editor arrive there as their text, one line each.
    QPlainTextEdit editor;
    editor.setWindowTitle(QStringLiteral("Notes"));
    editor.setGeometry(80, window->frameGeometry().bottom() + 40, 600, 150);
    editor.show();
    ASSERT_TRUE(xdisplay::WaitUntilSettled(&editor));
    window->activateWindow();
    RunEventsFor(300);
    xdisplay::ClickAt(table, CXAudioTrackList::Layout::kNumberRight - 12, firstMiddle);
    RunEventsFor(600);
    xdisplay::PressKey("shift+Down");
    ASSERT_TRUE(xdisplay::WaitUntil([&] { return list.SelectedRows() == std::vector<int16_t>({0, 1}); }));
    RunEventsFor(300);
    realdrag::Xdo(realdrag::DragFrom(table, QPoint(CXAudioTrackList::Layout::kTitleLeft + 10, firstMiddle),
                                     editor.viewport(), QPoint(40, 30), 10, 0.6),
                  800);
    ASSERT_TRUE(xdisplay::WaitUntil([&] { return editor.toPlainText().count('\n') >= 2; }))
        << editor.toPlainText().toStdString();
    xdisplay::Screenshot("audio-list-5-dragged-into-editor.png");
    EXPECT_THAT(editor.toPlainText().toStdString(),
                testing::MatchesRegex("1\tDawn[^\n]*\t00:03\n2\tDusk[^\n]*\t00:03\n"));
    // The rows stay where they were.
    EXPECT_EQ(document.disc.GetNumTracks(), 2);
    EXPECT_THAT(document.disc.NthTrack(1)->GetTrackData()->GetTitle().UTF8(), testing::HasSubstr("Dawn"));
    EXPECT_TRUE(alerts.messages.empty());
}

TEST(AudioTrackListDisplay, UnderXvfbWithAWindowManager)
{
    RunChildOnXvfb("OnAudioTrackListDisplay.*", "AUDIO_TRACK_LIST_DISPLAY", 1870,
                   {"Xvfb", "openbox", "xdotool", "sox"});
}

}  // namespace
