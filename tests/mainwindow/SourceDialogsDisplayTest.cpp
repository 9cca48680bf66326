// The source dialogs on a real display, answered by real keys as a person using only the keyboard would.
// They run in a child of this program under Xvfb and openbox; run on their own, without a display, they
// skip.
#include "disc/CDataMPEG.h"
#include "disc/CTrack.h"
#include "framework/app/CApplication.h"
#include "framework/app/Globals.h"
#include "mainwindow/CBlocksizeDLOG.h"
#include "mainwindow/CImageFileFormatDLOG.h"
#include "mainwindow/CRawSCSIBlocksDLOG.h"
#include "mainwindow/CSelectMPEGTracksDLOG.h"
#include "mainwindow/CSelectXATracksDLOG.h"
#include "mainwindow/MultiSessionDLOG.h"
#include "support/Shell.h"
#include "support/TestFiles.h"
#include "support/ui/EventLoopTools.h"
#include "support/ui/XDisplay.h"

#include "support/ui/AlertLog.h"

#include <QApplication>
#include <QLineEdit>
#include <QTimer>
#include <QWidget>
#include <gmock/gmock.h>

namespace {

using namespace xdisplay;

// Once the next dialog is on screen and has the keyboard, `keys` plays the user; a dialog that is still
// open after a while is closed as its close box would, so that a failure cannot hang the run.
void WhenShown(const QString& picture, std::function<void()> keys)
{
    QTimer::singleShot(300, [picture, keys = std::move(keys)] {
        QWidget* window = nullptr;
        WaitUntil([&window] {
            window = QApplication::activeModalWidget();
            return window != nullptr && window->isVisible();
        });
        if (window == nullptr)
            return;
        QTimer::singleShot(20000, window, [window] { window->close(); });
        WaitUntilSettled(window);
        window->activateWindow();
        RunEventsFor(300);
        Screenshot(picture);
        keys();
    });
}

}  // namespace

TEST(OnSourceDialogsDisplay, EachDialogIsAnsweredByKeys)
{
    if (!OnX())
        GTEST_SKIP();
    UseChildDisplay("SOURCE_DIALOGS_DISPLAY");
    AlertLog alerts;
    CApplication app;
    app.InitializeApp();

    WhenShown("source-block-size.png", [] {
        PressKey("Down");
        PressKey("Return");
    });
    CBlocksizeDLOG sizes;
    sizes.IBlocksizeDLOG(&app);
    int16_t size = 2336;
    EXPECT_TRUE(sizes.DoBlocksizeDLOG(&size));
    EXPECT_EQ(size, 2352);

    WhenShown("source-block-range.png", [] {
        TypeText("1000");
        PressKey("Tab");
        TypeText("20");
        PressKey("Return");
    });
    CRawSCSIBlocksDLOG range;
    range.IRawSCSIBlocksDLOG(&app);
    const tRawDeviceInfo device{TCFString(QStringLiteral("Card Reader")), TCFString(QStringLiteral("usb:3")),
                                512, 1'000'000};
    uint32_t count = 0, start = 0;
    EXPECT_TRUE(range.DoRawSCSIBlocksDLOG(device, &count, &start));
    EXPECT_EQ(count, 1000u);
    EXPECT_EQ(start, 20u);

    WhenShown("source-image-layout.png", [] {
        TypeText("80");
        PressKey("Tab");
        TypeText("50");
        PressKey("Return");
    });
    CImageFileFormatDLOG layoutDialog;
    layoutDialog.IImageFileFormatDLOG();
    tRawImageLayout layout{100 * 2048, 2048, 0, 0, false};
    EXPECT_TRUE(layoutDialog.DoImageFileFormatDLOG(TCFString(QStringLiteral("session.img")), layout));
    EXPECT_EQ(layout.blocksBefore, 80);
    EXPECT_EQ(layout.blocksAfter, 20);

    WhenShown("source-multisession.png", [] {
        PressKey("Tab");
        PressKey("space");
        PressKey("Return");
    });
    int16_t choice = 0;
    EXPECT_TRUE(RunMultiSessionDLOG(TCFString(QStringLiteral("Photos 2019")), choice));
    EXPECT_EQ(choice, 1);

    WhenShown("source-xa-tracks.png", [] { PressKey("Escape"); });
    CSelectXATracksDLOG tracksDialog;
    tracksDialog.ISelectXATracksDLOG(&app);
    std::vector<CTrack*> tracks;
    EXPECT_FALSE(tracksDialog.DoSelectXATracksDLOG({}, &tracks));

    // The MPEG twin with two movies in it; the name field is reached by Tab and typed into.
    TempFolder folder;
    std::vector<CTrack*> movies;
    for (const char* name : {"Beach walk.mpg", "Birthday party, long version.mpg"}) {
        const std::string path = (folder / name).string();
        ShellOutput(
            "ffmpeg -v error -f lavfi -i testsrc=duration=1:size=352x240:rate=25 -c:v mpeg1video -f mpeg " +
            Quoted(path));
        auto* data = new CDataMPEG;
        movies.push_back(new CXATrack(data));
        const TFSSpec file = TFSSpec::FromPOSIXPath(path);
        data->UseFSSpec(&file, nullptr);
    }
    WhenShown("source-mpeg-tracks.png", [] {
        for (int field = 0; field < 8; ++field) {
            if (qobject_cast<QLineEdit*>(QApplication::focusWidget()) != nullptr)
                break;
            PressKey("Tab");
        }
        PressKey("ctrl+a");
        TypeText("Summer");
        PressKey("Return");
    });
    CSelectMPEGTracksDLOG mpegDialog;
    mpegDialog.ISelectMPEGTracksDLOG(&app);
    TCFString discName(QStringLiteral("Untitled"));
    EXPECT_TRUE(mpegDialog.DoSelectMPEGTracksDLOG(movies, &movies, discName));
    EXPECT_EQ(discName.Ref(), QStringLiteral("Summer"));
    EXPECT_EQ(movies.size(), 2u);
    for (CTrack* track : movies)
        delete track;
    EXPECT_TRUE(alerts.messages.empty());
}

TEST(SourceDialogsDisplay, UnderXvfbWithAWindowManager)
{
    RunChildOnXvfb("OnSourceDialogsDisplay.*", "SOURCE_DIALOGS_DISPLAY", 730, {"Xvfb", "openbox", "xdotool"});
}
