// The source dialogs on a real display, answered by real keys as a person using only the keyboard would,
// and the track lists by real clicks; the rows are judged in a picture of the screen that ImageMagick
// takes. They run in a child of this program under Xvfb and openbox; run on their own, without a display,
// they skip.
#include "disc/CDataHFSVolume.h"
#include "disc/CDataMPEG.h"
#include "disc/CTrack.h"
#include "framework/app/CApplication.h"
#include "framework/app/Globals.h"
#include "framework/controls/CButton.h"
#include "framework/tables/TableView.h"
#include "mainwindow/CBlocksizeDLOG.h"
#include "mainwindow/CImageFileFormatDLOG.h"
#include "mainwindow/CRawSCSIBlocksDLOG.h"
#include "mainwindow/CSelectMPEGTracksDLOG.h"
#include "mainwindow/CSelectXATracksDLOG.h"
#include "mainwindow/MultiSessionDLOG.h"
#include "mainwindow/UControlState.h"
#include "support/Shell.h"
#include "support/TestFiles.h"
#include "support/ui/EventLoopTools.h"
#include "support/ui/RealDrags.h"
#include "support/ui/XDisplay.h"

#include "support/ui/AlertLog.h"

#include <QApplication>
#include <QImage>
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

// The list's rows as the screen shows them, taken by an outside tool.
QImage ListOnScreen(CTrackList& list, const TempFolder& folder)
{
    const QString file = QString::fromStdString((folder / "screen.png").string());
    RunTool(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), file});
    QWidget* view = list.GetWidget();
    const qreal ratio = view->devicePixelRatioF();
    const QRect global(view->mapToGlobal(QPoint(0, 0)), view->size());
    return QImage(file).copy(QRect((global.topLeft() * ratio), global.size() * ratio)).scaled(view->size());
}

// Whether a band of a row holds text: pixels far from the row's background colour, taken at its left end.
bool InkIn(const QImage& picture, const QRect& band)
{
    const QColor background = picture.pixelColor(1, band.center().y());
    int ink = 0;
    for (int y = band.top(); y <= band.bottom(); ++y)
        for (int x = band.left(); x <= band.right(); ++x) {
            const QColor pixel = picture.pixelColor(x, y);
            const int distance = std::abs(pixel.red() - background.red()) +
                                 std::abs(pixel.green() - background.green()) +
                                 std::abs(pixel.blue() - background.blue());
            ink += distance > 200 ? 1 : 0;
        }
    return ink >= 3;
}

// The places of a dialog's row texts, from the left edge or (negative) back from the right edge R.
struct Column {
    const char* what;
    int from;
    int to;
};

// Each row holds ink in each of its columns and none in the gaps before the name and after the
// number; the selected row shows the selection's colour.
void ExpectRowsDrawn(CTrackList& list, const QImage& picture, std::initializer_list<Column> columns,
                     int selectedRow)
{
    const int right = list.GetWidget()->width();
    const QColor highlight = list.GetView()->palette().color(QPalette::Active, QPalette::Highlight);
    for (int16_t row = 0; row < list.GetRowCount(); ++row) {
        SCOPED_TRACE(row);
        const int top = list.GetRowStart(row);
        for (const Column& column : columns) {
            const int from = column.from < 0 ? right + column.from : column.from;
            const int to = column.to <= 0 ? right + column.to : column.to;
            EXPECT_TRUE(InkIn(picture, QRect(QPoint(from, top + 2), QPoint(to - 1, top + 13))))
                << column.what;
        }
        EXPECT_FALSE(InkIn(picture, QRect(QPoint(17, top + 2), QPoint(24, top + 13)))) << "the gap";
        const QColor background = picture.pixelColor(2, top + 8);
        EXPECT_EQ(background == highlight, row == selectedRow) << background.name().toStdString();
    }
}

// A real click in the middle of a row's name.
void ClickRow(CTrackList& list, int16_t row)
{
    xdisplay::ClickAt(list.GetWidget(), 60, list.GetRowStart(row) + CTrackList::kDefaultRowHeight / 2);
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

    // The Mode 2 tracks: three image files in rows of number, name, length and sector size. A click on
    // the second row selects it, one on Remove takes it away, and Return keeps the two left.
    TempFolder folder;
    std::vector<CTrack*> tracks;
    for (const char* name : {"Holiday photos.bin", "Concert.bin", "Backup 2019.bin"}) {
        WriteBytes(folder / name, std::vector<uint8_t>(2336 * 40, 0));
        auto* data = new CDataXAImage;
        tracks.push_back(new CXATrack(data));
        const TFSSpec file = TFSSpec::FromPOSIXPath((folder / name).string());
        data->UseFSSpec(&file, nullptr);
    }
    CTrack* concert = tracks[1];
    CTrack* backup = tracks[2];
    CSelectXATracksDLOG tracksDialog;
    WhenShown("source-xa-tracks.png", [&] {
        CTrackList& list = *tracksDialog.GetList();
        ExpectRowsDrawn(list, ListOnScreen(list, folder),
                        {{"number", 4, 17}, {"name", 25, -126}, {"length", -96, -35}, {"size", -35, 0}}, -1);
        ClickRow(list, 1);
        WaitUntil([&] { return tracksDialog.SelectedRows() == std::vector<int32_t>{1}; });
        auto* remove = dynamic_cast<CButton*>(
            tracksDialog.GetDLOGDialog()->FindViewByID(CSelectXATracksDLOG::kItemRemove));
        WaitUntil([&] { return IsControlEnabled(remove); });
        RunEventsFor(200);
        Screenshot("source-xa-tracks-selected.png");
        ExpectRowsDrawn(list, ListOnScreen(list, folder), {{"name", 25, -126}}, 1);
        ClickMiddle(remove->GetWidget());
        WaitUntil([&] { return list.GetRowCount() == 2; });
        RunEventsFor(200);
        Screenshot("source-xa-tracks-removed.png");
        // A double click on a row opens its block size; the next size down the list is kept.
        QWidget* tracksWindow = QApplication::activeModalWidget();
        auto* answer = new QTimer;
        answer->setInterval(100);
        QObject::connect(answer, &QTimer::timeout, answer, [answer, tracksWindow] {
            QWidget* sizes = QApplication::activeModalWidget();
            if (sizes == nullptr || sizes == tracksWindow || !sizes->isVisible())
                return;
            answer->stop();
            answer->deleteLater();
            WaitUntilSettled(sizes);
            RunEventsFor(300);
            Screenshot("source-xa-tracks-options.png");
            PressKey("Down");
            PressKey("Return");
        });
        answer->start();
        RunTool(QStringLiteral("xdotool"),
                QStringList{"mousemove"} +
                    realdrag::At(list.GetWidget(), QPoint(60, list.GetRowStart(1) + 8)) +
                    QStringList{"sleep", "0.2", "click", "--repeat", "2", "--delay", "80", "1"});
        WaitUntil([&] { return backup->GetSectorSize() == 2352; }, 10000);
        RunEventsFor(300);
        Screenshot("source-xa-tracks-resized.png");
        PressKey("Return");
    });
    tracksDialog.ISelectXATracksDLOG(&app);
    EXPECT_TRUE(tracksDialog.DoSelectXATracksDLOG(tracks, &tracks));
    ASSERT_EQ(tracks.size(), 2u);
    EXPECT_NE(tracks[0], concert);
    EXPECT_NE(tracks[1], concert);
    EXPECT_EQ(tracks[0]->GetSectorSize(), 2336);
    EXPECT_EQ(tracks[1], backup);
    EXPECT_EQ(backup->GetSectorSize(), 2352);
    // A caller's track taken out of the list is still the caller's to delete.
    delete concert;
    for (CTrack* track : tracks)
        delete track;

    // The MPEG twin with two movies in it; the name field is reached by Tab and typed into.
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
    CSelectMPEGTracksDLOG mpegDialog;
    WhenShown("source-mpeg-tracks.png", [&] {
        CTrackList& list = *mpegDialog.GetList();
        ExpectRowsDrawn(list, ListOnScreen(list, folder),
                        {{"number", 4, 17}, {"name", 25, -136}, {"kind", -106, -40}, {"size", -40, 0}}, -1);
        for (int field = 0; field < 8; ++field) {
            if (qobject_cast<QLineEdit*>(QApplication::focusWidget()) != nullptr)
                break;
            PressKey("Tab");
        }
        PressKey("ctrl+a");
        TypeText("Summer");
        PressKey("Return");
    });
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
