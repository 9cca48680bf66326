/*
 * Checks the drawn level meter, the filter for disc images and the text shown for an empty job,
 * each by itself with no disc or player. The meter is rendered into an image and its pixels are
 * compared with the geometry it reports, while the filter is asked about real files of chosen
 * sizes in a temporary folder.
 */
#include "dvdcopy/ui/QuilvarCompressionMeter.h"

#include "dvdcopy/ui/CQuilvarSummaryController.h"
#include "dvdcopy/ui/CVUIControllerQuilvarImage.h"
#include "support/TestFiles.h"

#include <QImage>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

// The full meter is green, the empty one grey.
bool LooksFull(QRgb pixel)
{
    // Grey has equal channels, so a clear lead of green over blue marks the full picture.
    return qGreen(pixel) > qBlue(pixel) + 40;
}

}  // namespace

TEST(QuilvarCompressionMeter, TheFullPictureCoversItsShareOfTheInsideFromTheLeft)
{
    // A frame of one pixel leaves an inside from 1 to 201, so level 0.5 ends at 1 + 200 / 2 = 101.
    // Levels of 7 and -1 count as 1 and 0.
    QuilvarCompressionMeter meter;
    meter.resize(202, 16);
    const struct {
        double level;
        double right;  // where the full part ends
    } cases[] = {{0.0, 1}, {0.5, 101}, {1.0, 201}, {7.0, 201}, {-1.0, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        meter.SetLevel(c.level);
        EXPECT_DOUBLE_EQ(meter.FullPart().left(), 1);
        EXPECT_DOUBLE_EQ(meter.FullPart().right(), c.right);
        const QImage drawn = meter.grab().toImage();
        ASSERT_EQ(drawn.width(), 202);
        const int y = drawn.height() / 2;
        // Pixels two to either side of the edge are probed; the two conditions leave out a probe
        // that would fall on the frame or outside the picture.
        if (c.right > 3) {
            EXPECT_TRUE(LooksFull(drawn.pixel(int(c.right) - 2, y)));
        }
        if (c.right < 199) {
            EXPECT_FALSE(LooksFull(drawn.pixel(int(c.right) + 2, y)));
        }
        EXPECT_FALSE(LooksFull(drawn.pixel(0, y))) << "the frame is the empty picture's";
    }
}

TEST(CQuilvarImageFileFilter, ShowsImagesOfWholeSectorsAndNeroImagesOfAnySize)
{
    TempFolder folder;
    const struct {
        const char* name;
        size_t size;
        bool shown;
    } cases[] = {
        {"film.iso", 4096, true},   {"film2.iso", 4097, false}, {"BURN.NRG", 1001, true},
        {"notes.txt", 2048, false}, {"film.dmg", 2048, true},
    };
    CQuilvarImageFileFilter filter;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteText(folder / c.name, std::string(c.size, 'x'));
        EXPECT_EQ(filter.ShouldShow((folder / c.name).string()), c.shown);
    }
    fs::create_directories(folder / "Discs");
    EXPECT_TRUE(filter.ShouldShow((folder / "Discs").string())) << "folders can be walked";
}

TEST(CQuilvarSummaryController, TheEmptyJobExplainsHowToStartAndWhetherTitlesAreCompressed)
{
    // The argument says that compression is switched off, so false gives the text for compression
    // being on.
    const QString on = CQuilvarSummaryController::EmptyExplanation(false).Ref();
    const QString off = CQuilvarSummaryController::EmptyExplanation(true).Ref();
    EXPECT_EQ(on.count(QLatin1Char('\n')), 4) << "five lines, the last one joined by the compression note";
    EXPECT_TRUE(on.endsWith(QStringLiteral("compressed to fit where needed.")));
    EXPECT_TRUE(off.endsWith(QStringLiteral("switched off in the preferences.")));
    EXPECT_FALSE(on.contains(QStringLiteral("^")));
}
