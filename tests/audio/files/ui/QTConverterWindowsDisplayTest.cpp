// The windows of converting sound on a real display: Stop in the progress window ends an export with a
// real click and leaves no file, the note of a move stays up a second, and a sound edited to another
// speed is asked about. The display tests run in a child of this program under Xvfb and openbox of their
// own; run on their own, without a display, they skip.
#include "../SoxFiles.h"

#include "audio/files/ui/CQTConverterWindows.h"
#include "core/CProgressIndicator.h"
#include "framework/app/CApplication.h"
#include "support/ErrorOf.h"
#include "support/ui/AlertLog.h"
#include "support/ui/XDisplay.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <gmock/gmock.h>

#include <chrono>

namespace {

using namespace xdisplay;

// The shown top-level window of that title.
QWidget* ShownWindow(const QString& title)
{
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible() && window->windowTitle() == title)
            return window;
    return nullptr;
}

// Looks for the window every tenth of a second while the work runs, and plays the user once it is up.
void WhenShown(const QString& title, std::function<void(QWidget*)> act)
{
    auto* timer = new QTimer;
    timer->setInterval(100);
    QObject::connect(timer, &QTimer::timeout, [timer, title, act] {
        if (QWidget* window = ShownWindow(title)) {
            timer->stop();
            timer->deleteLater();
            act(window);
        }
    });
    timer->start();
}

// Answers an alert with its cancel button or its default one, and keeps what it said.
class SpeedAnswer : public IAlertAnswerer {
public:
    explicit SpeedAnswer(bool cancel) : fCancel(cancel) { fBefore = SetAlertAnswerer(this); }
    ~SpeedAnswer() override { SetAlertAnswerer(fBefore); }
    std::optional<int16_t> AnswerAlert(const AlertRequest& request) override
    {
        ids.push_back(request.alertID);
        texts.push_back((request.message.Ref() + " " + request.explanation.Ref()).toStdString());
        return fCancel ? request.cancelButton : request.defaultButton;
    }
    std::vector<int16_t> ids;
    std::vector<std::string> texts;

private:
    bool fCancel = false;
    IAlertAnswerer* fBefore = nullptr;
};

}  // namespace

TEST(OnConvertStopDisplay, StopInTheProgressWindowEndsTheExportAndLeavesNoFile)
{
    if (!OnX())
        GTEST_SKIP();
    UseChildDisplay("CONVERT_STOP_DISPLAY");
    AlertLog alerts;
    CApplication app;
    app.InitializeApp();
    CQTConverterWindows::Install();
    // Long enough that a user can reach Stop: a quarter of an hour at 48 kHz, which the export resamples.
    TempFolder folder;
    const std::filesystem::path source = folder / "Evening Concert.flac";
    ShellOutput("sox -n -r 48000 -c 2 -b 16 -C 0 " + Quoted(source.string()) +
                " synth 30 pinknoise sine 330 remix 1,2v0.5 1v0.3,2v0.6 vol 0.5 repeat 29");
    const std::vector<uint8_t> before = ReadBytes(source);

    bool clicked = false;
    QString text;
    WhenShown(QStringLiteral("Converting"), [&](QWidget* window) {
        // The export goes on meanwhile, and the bar with it.
        QTimer::singleShot(400, window, [&, window] {
            WaitUntilSettled(window);
            Screenshot("convert-progress.png");
            for (QLabel* label : window->findChildren<QLabel*>())
                text += label->text();
            for (QPushButton* button : window->findChildren<QPushButton*>())
                if (button->text() == QStringLiteral("Stop")) {
                    ClickMiddle(button);
                    clicked = true;
                }
        });
    });
    TFSSpec target;
    bool handled = false;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ErrorOf([&] { UQTAudioConverter::ConvertFileToFile(Spec(source), target, &handled); }),
              UQTAudioConverter::kErrExportStopped);
    EXPECT_TRUE(clicked);
    EXPECT_TRUE(handled);
    EXPECT_THAT(text.toStdString(), testing::HasSubstr("Evening Concert.flac"));
    // Nothing of the copy is left, not even its folder, and the source is as it was.
    EXPECT_FALSE(std::filesystem::exists(target.GetPOSIXPath()));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(target.GetPOSIXPath()).parent_path()));
    EXPECT_TRUE(ReadBytes(source) == before);
    EXPECT_EQ(ShownWindow(QStringLiteral("Converting")), nullptr);
    // A stop is no error to tell about.
    EXPECT_TRUE(alerts.messages.empty());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
}

TEST(OnMovingNoteDisplay, TheNoteOfAMoveStaysUpASecond)
{
    if (!OnX())
        GTEST_SKIP();
    UseChildDisplay("MOVING_NOTE_DISPLAY");
    CApplication app;
    app.InitializeApp();
    CQTConverterWindows::Install();
    TempFolder folder;
    WriteBytes(folder / "Song.aif", RandomBytes(100000));
    bool seen = false;
    WhenShown(QStringLiteral("Moving"), [&](QWidget* window) {
        WaitUntilSettled(window);
        Screenshot("moving-note.png");
        seen = true;
    });
    const auto start = std::chrono::steady_clock::now();
    UQTAudioConverter::MoveOrCopyFile(Spec(folder / "Song.aif"), Spec(folder / "Kept.aif"), true, false);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_TRUE(seen);
    EXPECT_EQ(ShownWindow(QStringLiteral("Moving")), nullptr);
    EXPECT_EQ(SortedNames(folder.Path()), std::vector<std::string>{"Kept.aif"});
}

TEST(ConvertStopDisplay, UnderXvfbWithAWindowManager)
{
    RunChildOnXvfb("OnConvertStopDisplay.*", "CONVERT_STOP_DISPLAY", 3410, {"Xvfb", "openbox", "xdotool"});
}

TEST(MovingNoteDisplay, UnderXvfbWithAWindowManager)
{
    RunChildOnXvfb("OnMovingNoteDisplay.*", "MOVING_NOTE_DISPLAY", 3440, {"Xvfb", "openbox", "xdotool"});
}

TEST(QTConverterWindows, ASoundEditedToAnotherSpeedIsAskedAboutWithItsNameAndSpeed)
{
    CApplication app;
    app.InitializeApp();
    CQTConverterWindows windows;
    {
        SpeedAnswer refuse(true);
        EXPECT_FALSE(windows.ConvertAtOwnSpeed(TCFString("Trailer.mov"), 1.0213));
        ASSERT_EQ(refuse.ids, std::vector<int16_t>{CQTConverterWindows::kOtherSpeedAlert});
        EXPECT_THAT(refuse.texts.front(), testing::HasSubstr("\"Trailer.mov\""));
        EXPECT_THAT(refuse.texts.front(), testing::HasSubstr("1.021 times"));
    }
    SpeedAnswer keep(false);
    EXPECT_TRUE(windows.ConvertAtOwnSpeed(TCFString("Slow.mov"), 0.5));
    EXPECT_THAT(keep.texts.front(), testing::HasSubstr("0.500 times"));
}
