// The bar of three pictures: its tiles at each width are judged against the same pictures put side by
// side by ImageMagick. The TilesDisplay suite shows the bar in a window under Xvfb; run on its own,
// without a display, that skips. Its picture goes into the folder DISPLAY_SCREENSHOTS names.
#include "core/LException.h"
#include "framework/app/CApplication.h"
#include "framework/views/CWindow.h"
#include "mainwindow/CV5HorizTilesPane.h"
#include "platform/Errors.h"
#include "platform/Resources.h"
#include "support/Shell.h"
#include "support/TestFiles.h"
#include "support/ui/XDisplay.h"

#include <QImage>
#include <QPainter>
#include <QWidget>
#include <gmock/gmock.h>

#include <algorithm>

namespace {

constexpr int kHeight = 24;

// ImageMagick runs as a separate program and can't read pictures compiled into this one, so the
// picture is written to a file first. A missing picture throws, which fails the test.
std::string SavePicture(const TempFolder& folder, int16_t id)
{
    const auto bytes = platform::GetCompiledFile("pictures/" + std::to_string(id) + ".png");
    if (!bytes)
        throw std::runtime_error("no picture " + std::to_string(id));
    const std::string path = (folder / (std::to_string(id) + ".png")).string();
    WriteBytes(path, *bytes);
    return path;
}

// ImageMagick's bar of `width`: the left cap up to where the right cap starts (never past its own
// width), the middle tiled in between, and the right cap's last columns.
QImage ExpectedBar(const TempFolder& folder, int width, int leftWidth, int rightWidth)
{
    // The right cap wins when space is short. With caps of 10 and 12 columns, a width of 13 gives
    // rightStart 1 and leftEnd 1, so one column of the left cap remains. A width of 8 gives 0 and
    // 0, which leaves the last 8 columns of the right cap.
    const int rightStart = std::max(0, width - rightWidth);
    const int leftEnd = std::min(leftWidth, rightStart);
    const std::string left = SavePicture(folder, CV5HorizTilesPane::kLeftPicture);
    const std::string middle = SavePicture(folder, CV5HorizTilesPane::kMiddlePicture);
    const std::string right = SavePicture(folder, CV5HorizTilesPane::kRightPicture);
    const std::string out = (folder / ("expected-" + std::to_string(width) + ".png")).string();
    const auto size = [](int w) { return std::to_string(w) + "x" + std::to_string(kHeight); };
    std::string command = "convert -background none";
    // A part without columns is left out altogether, because ImageMagick takes a crop width of 0
    // as the full width.
    if (leftEnd > 0)
        command += " \\( " + Quoted(left) + " -crop " + size(leftEnd) + "+0+0 +repage \\)";
    if (rightStart > leftEnd)
        command += " \\( -size " + size(rightStart - leftEnd) + " tile:" + Quoted(middle) + " \\)";
    // East gravity crops from the right edge, and +repage drops the offset that the crop leaves
    // behind. Colour type 6 makes the PNG keep an alpha channel even if the bar is fully opaque.
    command += " \\( " + Quoted(right) + " -gravity East -crop " + size(width - rightStart) +
               "+0+0 +repage \\) +append -depth 8 -define png:color-type=6 " + Quoted(out);
    ShellOutput(command);
    return QImage(QString::fromStdString(out)).convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// Gives the largest difference in any one channel, alpha included, from 0 to 255. Pictures of
// different sizes give 256, more than any channel can differ, so an expected picture that failed
// to load can't pass.
int Difference(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return 256;
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            for (const int shift : {0, 8, 16, 24})
                worst = std::max(worst, std::abs(int((p >> shift) & 0xFF) - int((q >> shift) & 0xFF)));
        }
    return worst;
}

}  // namespace

TEST(HorizTilesPane, TheBarIsItsCapsWithTheMiddleRepeatedBetweenAtEveryWidth)
{
    CApplication app;
    app.InitializeApp();
    CV5HorizTilesPane pane;
    // No window is needed here: DrawTiles paints with whatever painter it is handed.
    pane.IV5HorizTilesPane(nullptr, nullptr, 300, kHeight, 0, 0, kSizingStretch, kSizingKeepTop);
    const int leftWidth = pane.GetLeft().Picture().width();
    const int rightWidth = pane.GetRight().Picture().width();
    ASSERT_GT(leftWidth, 0);
    ASSERT_GT(pane.GetMiddle().Picture().width(), 0);
    ASSERT_EQ(pane.GetLeft().Picture().height(), kHeight);

    TempFolder folder;
    // Whole tiles, a part tile, just the caps, and narrower than the caps.
    for (const int width : {leftWidth + rightWidth + 60, leftWidth + rightWidth + 7, leftWidth + rightWidth,
                            leftWidth + 3, rightWidth - 4}) {
        SCOPED_TRACE(width);
        QImage drawn(width, kHeight, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels, and columns that were left undrawn must compare as
        // transparent.
        drawn.fill(Qt::transparent);
        {
            // The painter must be finished before the image is read, hence the inner scope.
            QPainter painter(&drawn);
            pane.DrawTiles(painter, width);
        }
        // One step per channel is allowed for rounding, as both pictures are held with
        // premultiplied alpha.
        EXPECT_LE(Difference(drawn, ExpectedBar(folder, width, leftWidth, rightWidth)), 1);
    }
}

TEST(HorizTilesPane, AMissingPictureIsRefused)
{
    CApplication app;
    app.InitializeApp();
    CV5HorizTilesPane pane;
    try {
        // The outer two pictures are valid, so the refusal can only come from the middle one,
        // 32000.
        pane.IV5HorizTilesPane(nullptr, nullptr, 300, kHeight, 0, 0, kSizingStretch, kSizingKeepTop,
                               CV5HorizTilesPane::kLeftPicture, 32000, CV5HorizTilesPane::kRightPicture);
        ADD_FAILURE() << "a missing picture was taken";
    } catch (const LException& failure) {
        EXPECT_EQ(failure.GetErrorCode(), kErrResourceNotFound);
    }
}

TEST(OnTilesDisplay, TheBarFollowsItsWindowsWidth)
{
    // Meant to run in the child process that the TilesDisplay test starts on its own X server;
    // elsewhere it skips.
    if (!OnX())
        GTEST_SKIP() << "needs an X display";
    UseChildDisplay("TILES_DISPLAY");
    CApplication app;
    app.InitializeApp();
    const Rect bounds{80, 80, 200, 520};
    CWindow window(&bounds, false, CWindow::kDocumentProc, true, false, nullptr);
    window.SetTitle(TCFString(QStringLiteral("Tiles")));
    auto* pane = new CV5HorizTilesPane;
    pane->IV5HorizTilesPane(&window, &window, 400, kHeight, 20, 40, kSizingStretch, kSizingKeepTop);
    window.Select();
    QWidget* shown = window.GetMacWindow();
    ASSERT_TRUE(xdisplay::WaitUntilSettled(shown));
    RunEventsFor(300);
    xdisplay::Screenshot("tiles-pane.png");
    // The right cap ends where the pane does, in the window's own picture.
    const QImage picture = pane->GetWidget()->grab().toImage();
    // The pixel positions below count on a width of exactly 400, so another width stops the test.
    ASSERT_EQ(picture.width(), 400);
    const QImage rightCap = pane->GetRight().Picture().toImage().convertToFormat(QImage::Format_ARGB32);
    const int rightWidth = rightCap.width();
    const QRgb inside = rightCap.pixel(rightWidth / 2, kHeight / 2);
    // A see-through pixel would mix with the window behind it, and the comparison below would no
    // longer be exact.
    EXPECT_EQ(qAlpha(inside), 255) << "the middle of the cap is opaque";
    // Maps the cap's middle column to its place in the pane: a cap 12 columns wide starts at 388,
    // so its column 6 is column 394 of the picture.
    EXPECT_EQ(picture.pixel(400 - rightWidth + rightWidth / 2, kHeight / 2), inside);
}

TEST(TilesDisplay, UnderXvfbWithAWindowManager)
{
    RunChildOnXvfb("OnTilesDisplay.*", "TILES_DISPLAY", 3310, {"Xvfb", "openbox", "xdotool"});
}
