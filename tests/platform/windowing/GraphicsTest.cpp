/*
 * Checks drawing through a current port that is separate for each thread, the loading of icons and
 * pictures, region and font helpers, and printing to PDF. The drawing tests set the port through
 * SetPort, StGrafPortSaver or OffscreenPort, draw, and look at single pixels of the finished
 * image. The print test works in a temporary folder and has pdfinfo and pdftotext read the result.
 */
#include "platform/windowing/Graphics.h"
#include "platform/windowing/Printing.h"

#include "core/LException.h"
#include "support/Shell.h"
#include "support/TestFiles.h"

#include <gmock/gmock.h>

#include <thread>

TEST(Graphics, OffscreenDrawingWorksOnAWorkerWithItsOwnPort)
{
    QPainter* mainPort = GetPort();
    QImage drawn;
    bool workerStartedWithoutPort = false;
    std::thread worker([&] {
        workerStartedWithoutPort = GetPort() == nullptr;
        platform::OffscreenPort port(40, 20);
        EXPECT_EQ(&port.Painter(), GetPort());
        GetPort()->fillRect(QRect(0, 0, 10, 10), Qt::red);
        // Point takes the vertical coordinate first, so the icon's top left corner is at x 20, y
        // 2.
        DrawSICN(128, 2, Point{2, 20});  // the check mark
        drawn = port.Finish();
        // Finish already takes the port away, before the destructor of OffscreenPort runs.
        EXPECT_EQ(nullptr, GetPort());
    });
    // The worker writes to captured locals without a lock, so they may be read only after the
    // join.
    worker.join();
    EXPECT_TRUE(workerStartedWithoutPort);
    EXPECT_EQ(mainPort, GetPort());
    ASSERT_EQ(QSize(40, 20), drawn.size());
    EXPECT_EQ(QColor(Qt::red).rgb(), drawn.pixel(5, 5));
    EXPECT_EQ(QColor(Qt::white).rgb(), drawn.pixel(30, 15));
    // Row 7 of the check mark is 8060: its first and its tenth pixel are black.
    EXPECT_EQ(qRgb(0, 0, 0), drawn.pixel(20, 2 + 7));
    // Hex 8060 is 1000 0000 0110 0000 in binary: bits 0 and 9 from the left are set and bit 1 is
    // clear. In row 2 + 7 = 9 this makes x 20 and 29 black and x 21 white.
    EXPECT_EQ(qRgb(0, 0, 0), drawn.pixel(20 + 9, 2 + 7));
    EXPECT_EQ(qRgb(255, 255, 255), drawn.pixel(20 + 1, 2 + 7));
}

TEST(Graphics, SmallIconsAndPicturesThatAreMissingFail)
{
    platform::OffscreenPort port(16, 16);
    // The lambda turns the exception into its code so that it can be compared; 0 would mean that
    // nothing was thrown.
    EXPECT_EQ(-192, [] {
        try {
            DrawSICN(128, 3, Point{});
        } catch (const LException& failure) {
            return failure.GetErrorCode();
        }
        return 0;
    }());
    EXPECT_THROW(DrawSICN(9999, 1, Point{}), LException);
    // Icons count from one: 0 is refused here and 3 above, while 2 is drawn in the test before.
    EXPECT_THROW(DrawSICN(128, 0, Point{}), LException);
    EXPECT_THROW(platform::LoadPicture("none.png"), LException);
    const QImage disc = platform::LoadPicture("disc.svg");
    EXPECT_EQ(QSize(32, 32), disc.size());
    const QImage large = platform::LoadPicture("disc.svg", QSize(64, 64));
    EXPECT_EQ(QSize(64, 64), large.size());
    EXPECT_EQ(QColor("#c8ccd4").rgb(), large.pixel(10, 32));
    // The corner lies outside the disc and stays fully transparent.
    EXPECT_EQ(0u, qAlpha(large.pixel(1, 1)));
}

TEST(Graphics, PortsRegionsAndFonts)
{
    QImage image(4, 4, QImage::Format_RGB32);
    QPainter first(&image);
    SetPort(&first);
    {
        const StGrafPortSaver saver(nullptr);
        EXPECT_EQ(nullptr, GetPort());
    }
    EXPECT_EQ(&first, GetPort());
    SetPort(nullptr);
    {
        const StGrafPortSaver saver;  // nothing recorded: nothing restored
        SetPort(&first);
    }
    EXPECT_EQ(&first, GetPort());
    // The painter is a local, so the port must be cleared before it goes out of scope.
    SetPort(nullptr);

    EXPECT_TRUE(StRgn().IsEmpty());
    // The order is top, left, bottom, right; a bottom of 5 above a top of 10 encloses nothing.
    EXPECT_TRUE(StRgn(Rect{10, 10, 5, 20}).IsEmpty());
    const StRgn box(Rect{0, 0, 10, 20});
    EXPECT_EQ(QRect(0, 0, 20, 10), (*box).boundingRect());
    const StRgn copy(&*box);
    EXPECT_EQ(*box, *copy);
    EXPECT_TRUE(StRgn(nullptr).IsEmpty());

    const int16_t dejavu = GetFontNumber(QString("DejaVu Sans"));
    EXPECT_GT(dejavu, 0);
    EXPECT_EQ(dejavu, GetFontNumber(QString("dejavu sans")));
    EXPECT_EQ(QString("DejaVu Sans"), GetFontName(dejavu));
    // A Pascal string: the first byte, hex 0b, is the length of the 11 characters after it.
    const unsigned char unknown[] = "\x0bNo Such One";
    // Starts at 5 so that the -1 below must have been written by the call.
    int16_t number = 5;
    GetFontNumber(unknown, &number);
    EXPECT_EQ(-1, number);
    EXPECT_EQ(0, GetFontNumber(GetFontName(0)));
}

TEST(Printing, PagesPrintToAPdfThatReplacesTheTargetOnlyWhenFinished)
{
    TempFolder folder;
    const std::string path = (folder / "out.pdf").string();
    WriteText(path, "older");
    {
        platform::PdfPrintJob job(path,
                                  platform::PageSetup{QPageSize::A4, QPageLayout::Portrait, {}, 72, "Cover"});
        job.Painter().drawText(QPointF(20, 40), "Track list of page one");
        EXPECT_EQ("older", ReadText(path));
        // Abandoned: the old file stays and nothing is left beside it.
    }
    EXPECT_EQ("older", ReadText(path));
    // One directory entry means that only out.pdf is there.
    EXPECT_EQ(1, std::distance(std::filesystem::directory_iterator(folder.Path()), {}));

    platform::PdfPrintJob job(
        path, platform::PageSetup{QPageSize::Letter, QPageLayout::Landscape, {}, 72, "Cover"});
    EXPECT_GT(job.PageRect().width(), job.PageRect().height());
    job.Painter().drawText(QPointF(20, 40), "Track list of page one");
    job.NewPage();
    job.Painter().drawText(QPointF(20, 40), "Second page");
    job.Finish();
    // A job begins with its first page open, so one NewPage makes two.
    EXPECT_EQ(2, job.PageCount());
    const std::string info = ShellOutput("pdfinfo " + Quoted(path));
    EXPECT_THAT(info, testing::ContainsRegex("Pages: +2"));
    // Letter is 8.5 by 11 inches; at 72 points to the inch, landscape gives 792 x 612.
    EXPECT_THAT(info, testing::ContainsRegex("Page size: +792 x 612"));
    const std::string text = ShellOutput("pdftotext " + Quoted(path) + " -");
    EXPECT_THAT(text, testing::HasSubstr("Track list of page one"));
    EXPECT_THAT(text, testing::HasSubstr("Second page"));
    EXPECT_EQ(1, std::distance(std::filesystem::directory_iterator(folder.Path()), {}));

    EXPECT_THROW(platform::PdfPrintJob("", platform::PageSetup{}), LException);
    // A folder that does not exist is reported on construction, before anything is drawn.
    EXPECT_THROW(platform::PdfPrintJob((folder / "missing" / "x.pdf").string(), platform::PageSetup{}),
                 LException);
}
