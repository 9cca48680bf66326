/*
 * Checks the image, icon and picture helpers against inputs whose right answer can be worked out
 * beforehand. Coordinates and Filled build images in memory, so a crop or a region can be compared
 * with plain arithmetic. The PictureFiles tests work on real files made afresh for each test, and
 * need ffmpeg and cp to be available. Failure takes several forms that callers have to tell apart:
 * an empty image, icon or picture, a status code, or, for an empty image given to CGImageToGWorld,
 * an LException.
 */
#include "core/LException.h"
#include "core/graphics/UQTUtilsPictures.h"
#include "core/types/LongRect.h"
#include "support/Shell.h"
#include "support/TestFiles.h"
#include "views/images/UCGImage.h"
#include "views/images/UIconFactory.h"

#include <QPainter>
#include <gmock/gmock.h>

namespace {

// Each pixel tells where it is: red its column, green its row.
TCGImage Coordinates(int side)
{
    // A colour channel holds 0 to 255, so a side above 256 would give different pixels the same
    // colour.
    QImage image(side, side, QImage::Format_ARGB32);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            image.setPixel(x, y, qRgb(x, y, 0));
    return TCGImage(std::move(image));
}

TCGImage Filled(int width, int height, QColor colour)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(colour);
    return TCGImage(std::move(image));
}

int64_t Area(const QRegion& region)
{
    // The rectangles of a QRegion do not overlap, so their areas simply add up.
    int64_t area = 0;
    for (const QRect& rect : region)
        area += int64_t(rect.width()) * rect.height();
    return area;
}

TEST(UCGImage, ACropStartsAtItsCornerAndIsHeldToTheImage)
{
    const TCGImage source = Coordinates(100);
    // The rectangle is given as x, y, width and height. The crop's last pixel (29, 39) is
    // therefore the source's (10 + 29, 20 + 39), which is (39, 59).
    const TCGImage crop = UCGImage::CreateWithImageInRect(source, TRect(10, 20, 30, 40));
    ASSERT_TRUE(crop);
    EXPECT_EQ(crop.Get()->size(), QSize(30, 40));
    EXPECT_EQ(crop.Get()->pixelColor(0, 0), QColor(10, 20, 0));
    EXPECT_EQ(crop.Get()->pixelColor(29, 39), QColor(39, 59, 0));

    // Past the edges only what lies on the image is kept; nothing on it gives nothing.
    const TCGImage edge = UCGImage::CreateWithImageInRect(source, TRect(80, 90, 50, 50));
    ASSERT_TRUE(edge);
    // From 80 and 90 only 20 columns and 10 rows are left before the edge at 100, so the crop's
    // last pixel is the source's (99, 99).
    EXPECT_EQ(edge.Get()->size(), QSize(20, 10));
    EXPECT_EQ(edge.Get()->pixelColor(19, 9), QColor(99, 99, 0));
    EXPECT_FALSE(UCGImage::CreateWithImageInRect(source, TRect(120, 0, 10, 10)));
    // Half a pixel of width holds no whole pixel, so this gives no image either, like the
    // rectangle beside the source and the empty source.
    EXPECT_FALSE(UCGImage::CreateWithImageInRect(source, TRect(0, 0, 0.5f, 10)));
    EXPECT_FALSE(UCGImage::CreateWithImageInRect(TCGImage(), TRect(0, 0, 10, 10)));

    // A dense source gives a crop as dense.
    const TCGImage dense(Coordinates(100).Retain(), 2.0);
    // The rectangle counts pixels while Width counts units of the scale: 40 pixels at a scale of 2
    // are 20 wide.
    EXPECT_EQ(UCGImage::CreateWithImageInRect(dense, TRect(0, 0, 40, 20)).Width(), 20u);

    // The crop outlives the source's other holders.
    TCGImage alone = UCGImage::CreateWithImageInRect(Coordinates(16), TRect(4, 4, 4, 4));
    EXPECT_EQ(alone.Get()->pixelColor(1, 2), QColor(5, 6, 0));
}

TEST(UCGImage, ARegionHoldsTheDarkAndTransparentPixels)
{
    QRegion region;
    UCGImage::LoadRegionFromCGImage(Filled(20, 10, Qt::transparent), region);
    EXPECT_EQ(region.boundingRect(), QRect(0, 0, 20, 10));
    EXPECT_EQ(Area(region), 200);
    // The region still holds 200 pixels from the call before. It must come back empty, so loading
    // replaces what was there and does not add to it.
    UCGImage::LoadRegionFromCGImage(Filled(20, 10, Qt::white), region);
    EXPECT_TRUE(region.isEmpty());

    // A white image with a black disc: the disc, and not the corners.
    QImage disc(40, 40, QImage::Format_ARGB32);
    disc.fill(Qt::white);
    {
        // The block ends the painter before the image is handed on; an image should not be shared
        // while it is still being painted.
        QPainter painter(&disc);
        painter.setBrush(Qt::black);
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(0, 0, 40, 40);
    }
    UCGImage::LoadRegionFromCGImage(TCGImage(disc), region);
    EXPECT_TRUE(region.contains(QPoint(20, 20)));
    EXPECT_FALSE(region.contains(QPoint(1, 1)));
    // A disc of radius 20 covers about 1257 pixels. The margin of 60 allows for its stepped edge.
    EXPECT_NEAR(double(Area(region)), 3.14159 * 400, 60);
}

TEST(UCGImage, IconsRenderAtTheSizeAskedAndNothingBelowOnePixel)
{
    const TIconRef icon(TCFString("128.svg"), TCFString("icons"));
    ASSERT_FALSE(icon.IsNull());
    // Sizes are cut down, not rounded: 48.9 becomes 48. By the same rule 0.9 becomes 0, which
    // gives no image, and so does a negative width.
    const TCGImage image = UCGImage::CreateWithIcon(icon, TRect(0, 0, 48.9f, 32));
    ASSERT_TRUE(image);
    EXPECT_EQ(image.Get()->size(), QSize(48, 32));
    // A pixel in the middle that is not transparent shows that the icon was really drawn and not
    // just given an empty canvas.
    EXPECT_GT(image.Get()->pixelColor(24, 16).alpha(), 0);
    EXPECT_FALSE(UCGImage::CreateWithIcon(icon, TRect(0, 0, 0.9f, 32)));
    EXPECT_FALSE(UCGImage::CreateWithIcon(icon, TRect(0, 0, -5, 32)));
}

std::span<const uint8_t> Bytes(const QByteArray& bytes)
{
    // Only a view of the bytes: the array must outlive the span. A temporary array lasts until the
    // end of the full expression it is passed in.
    return std::span(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()));
}

TEST(UIconFactory, FamiliesGoThroughBuffersWholeOrNotAtAll)
{
    const TIconRef icon(TCFString("128.svg"), TCFString("icons"));
    const int32_t size = UIconFactory::GetIconSizeOnDisk(icon);
    // Eight bytes are the family's header alone, so a real icon has to take more.
    ASSERT_GT(size, 8);
    // The filler makes any write visible, which is how the refused dump below is shown to have
    // left the buffer alone.
    std::vector<uint8_t> buffer(size_t(size), 0xAA);
    // One byte short: refused, and nothing written.
    EXPECT_EQ(UIconFactory::Dump(icon, std::span(buffer).first(size_t(size - 1))), -108);
    EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](uint8_t b) { return b == 0xAA; }));
    ASSERT_EQ(UIconFactory::Dump(icon, buffer), 0);
    EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + 4), "icns");
    // Bytes 4 to 7 hold the length of the whole family, header included, with the highest byte
    // first.
    EXPECT_EQ(uint32_t(buffer[4] << 24 | buffer[5] << 16 | buffer[6] << 8 | buffer[7]), uint32_t(size));

    const TIconRef back = UIconFactory::IconFromBuffer(buffer);
    ASSERT_FALSE(back.IsNull());
    EXPECT_EQ(back.Label(), 0);
    EXPECT_EQ(UIconFactory::GetIconSizeOnDisk(TIconRef()), 0);

    // Damaged families make no icon.
    std::vector<uint8_t> cut(buffer.begin(), buffer.end() - 3);
    std::vector<uint8_t> longer = buffer;
    // Byte 7 is the lowest byte of the total length, so the header no longer agrees with the size
    // of the buffer.
    longer[7] += 1;
    std::vector<uint8_t> element = buffer;
    // Byte 15 is the last byte of the first element's length, which follows the eight-byte header
    // and the element's four-byte type.
    element[15] = 0xFF;  // the first element claims more than there is
    for (const auto& damaged : {cut, longer, element, std::vector<uint8_t>{}})
        EXPECT_TRUE(UIconFactory::IconFromBuffer(damaged).IsNull());
    EXPECT_TRUE(UIconFactory::IconFromBuffer(Bytes(QByteArray("not a family at all"))).IsNull());
}

class PictureFiles : public testing::Test {
protected:
    // An outside tool makes the inputs: a still picture, the same under a misleading name, and a movie.
    void SetUp() override
    {
        ShellOutput("ffmpeg -v error -f lavfi -i testsrc=size=64x48 -frames:v 1 " + Quoted(Still()));
        ShellOutput("cp " + Quoted(Still()) + " " + Quoted(Misnamed()));
        ShellOutput("ffmpeg -v error -f lavfi -i testsrc=size=64x48:duration=1 -c:v mpeg2video " +
                    Quoted(Movie()));
        // Text under a picture's name, the opposite case to the picture named as text.
        WriteText(folder / "notes.png", "plain text");
    }
    std::string Still() const { return (folder / "still.png").string(); }
    std::string Misnamed() const { return (folder / "still.txt").string(); }
    std::string Movie() const { return (folder / "movie.mpg").string(); }
    TFSSpec Spec(const std::string& path) const { return TFSSpec::FromPOSIXPath(path); }

    // Constructed with the fixture and so ready when SetUp runs. Each test has a fixture of its
    // own and thus its own folder.
    TempFolder folder;
};

TEST_F(PictureFiles, AFileIsAPictureByItsContents)
{
    EXPECT_TRUE(UQTUtilsPictures::IsStillPicture(Spec(Still())));
    EXPECT_TRUE(UQTUtilsPictures::IsStillPicture(Spec(Misnamed())));
    EXPECT_FALSE(UQTUtilsPictures::IsStillPicture(Spec(Movie())));
    EXPECT_FALSE(UQTUtilsPictures::IsStillPicture(Spec((folder / "notes.png").string())));
    // A file that does not exist is simply not a picture; the question does not throw.
    EXPECT_FALSE(UQTUtilsPictures::IsStillPicture(Spec((folder / "gone.png").string())));

    const TCGImage image = UQTUtilsPictures::FileToCGImage(Spec(Misnamed()), 0, false);
    ASSERT_TRUE(image);
    EXPECT_EQ(image.Get()->size(), QSize(64, 48));
    // A movie's frame waits for the media engine: without one the file yields no picture.
    QImage frame;
    // The status gives the reason, while the two calls after it only return an empty image and an
    // empty picture.
    EXPECT_EQ(UQTUtilsPictures::MovieFrameAt(Spec(Movie()), 0, frame), kErrMovieFramesNotAvailable);
    EXPECT_FALSE(UQTUtilsPictures::FileToCGImage(Spec(Movie()), 0, false));
    EXPECT_TRUE(UQTUtilsPictures::FileToPicture(Spec(Movie()), 0).isEmpty());
}

TEST_F(PictureFiles, AFileBecomesAnIconOfItsPictureOrElseItsDesktopIcon)
{
    const TIconRef picture = UIconFactory::IconFromFileOrContents(Spec(Still()));
    ASSERT_FALSE(picture.IsNull());
    // The icon shows the test pattern's first bar, not a generic file icon.
    const QImage drawn = picture.Icon().pixmap(QSize(64, 48)).toImage();
    EXPECT_EQ(drawn.size(), QSize(64, 48));
    const QImage decoded(QString::fromStdString(Still()));
    EXPECT_EQ(drawn.pixelColor(2, 2).rgb(), decoded.pixelColor(2, 2).rgb());
    // Text has no picture: the desktop's icon for it, whatever the theme gives, or none.
    const TIconRef text = UIconFactory::IconFromFileOrContents(Spec((folder / "notes.png").string()));
    const TIconRef desktop(Spec((folder / "notes.png").string()));
    EXPECT_EQ(text.IsNull(), desktop.IsNull());
}

TEST(UQTUtilsPictures, PicturesAndOffscreensKeepTheirPixels)
{
    QImage source(12, 8, QImage::Format_ARGB32);
    source.fill(QColor(200, 40, 10, 128));
    // One opaque blue pixel in a half-transparent image marks a position that can be followed
    // through each conversion.
    source.setPixelColor(3, 2, QColor(0, 0, 255));
    const std::unique_ptr<QImage> world = UQTUtilsPictures::CGImageToGWorld(TCGImage(source), nullptr);
    ASSERT_EQ(world->size(), QSize(12, 8));
    // A null rectangle takes the whole image; the part further down is cut out by passing one.
    const PicHandle picture = UQTUtilsPictures::GWorldToPicture(*world, nullptr);
    // A picture here is PNG data, known by the signature it starts with.
    ASSERT_TRUE(picture.startsWith("\x89PNG"));

    // A picture with alpha keeps it; one without stays opaque when transparency is looked for.
    const TCGImage back = UQTUtilsPictures::PicToCGImage(picture, true);
    ASSERT_TRUE(back);
    EXPECT_EQ(back.Get()->pixelColor(3, 2), QColor(0, 0, 255));
    // The alpha may move by one through rounding on the way.
    EXPECT_NEAR(back.Get()->pixelColor(0, 0).alpha(), 128, 1);
    QImage opaque(5, 5, QImage::Format_RGB32);
    opaque.fill(Qt::white);
    const TCGImage white =
        UQTUtilsPictures::PicToCGImage(UQTUtilsPictures::GWorldToPicture(opaque, nullptr), true);
    EXPECT_EQ(white.Get()->pixelColor(4, 4), QColor(Qt::white));

    // Width is 9 - 3 = 6 and height 6 - 2 = 4. The corner at left 3, top 2 is the blue pixel, so
    // it becomes (0, 0) of the cut.
    Rect part{2, 3, 6, 9};  // top, left, bottom, right
    const QImage cut = QImage::fromData(UQTUtilsPictures::GWorldToPicture(*world, &part));
    EXPECT_EQ(cut.size(), QSize(6, 4));
    EXPECT_EQ(cut.pixelColor(0, 0), QColor(0, 0, 255));
    // Bytes that cannot be decoded and no bytes at all both give an empty image, whereas
    // converting an empty image throws.
    EXPECT_FALSE(UQTUtilsPictures::PicToCGImage(PicHandle("garbage"), true));
    EXPECT_FALSE(UQTUtilsPictures::PicToCGImage(PicHandle(), false));
    EXPECT_THROW(UQTUtilsPictures::CGImageToGWorld(TCGImage(), nullptr), LException);
}

}  // namespace
