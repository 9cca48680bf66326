// Menu settings kept in the preferences, the background picture's cut, and pictures taken from VOBs
// that dvdauthor made and from movies that ffmpeg made, judged against ffmpeg's own decode.
#include "authoring/menus/UDVDMenuFrame.h"
#include "authoring/menus/UDVDMenuSettings.h"

#include "core/prefs/CVeskoPrefs.h"
#include "support/Shell.h"
#include "support/TestFiles.h"
#include "support/ThreadLayer.h"

#include <gmock/gmock.h>

#include <cmath>

namespace fs = std::filesystem;

namespace {

constexpr size_t kSector = 2048;

// Reads a big-endian field of a navigation pack. The bytes are widened before shifting, so a top
// bit that is set does not make the value negative.
uint32_t U32(const uint8_t* at)
{
    return uint32_t(at[0]) << 24 | uint32_t(at[1]) << 16 | uint32_t(at[2]) << 8 | at[3];
}

// Mean squared error over the three colour channels, turned into decibels. The threshold of 35
// used below allows an error of about 20.6 on the 0 to 255 scale.
double PSNR(const QImage& a, const QImage& b)
{
    EXPECT_EQ(a.size(), b.size());
    // Returning here keeps the loops inside both images, as the expectation above does not end the
    // function.
    if (a.size() != b.size())
        return 0;
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            for (const int d : {qRed(p) - qRed(q), qGreen(p) - qGreen(q), qBlue(p) - qBlue(q)})
                sum += d * d;
        }
    const double mse = sum / (3.0 * a.width() * a.height());
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

QImage Load(const fs::path& file)
{
    QImage image(QString::fromStdString(file.string()));
    EXPECT_FALSE(image.isNull()) << file;
    return image.convertToFormat(QImage::Format_RGB32);
}

// Gives each test preferences of its own. UDVDMenu keeps its settings outside the fixture, so they
// are reloaded whenever `gPrefs` changes.
class MenuSettings : public testing::Test {
protected:
    void SetUp() override
    {
        gPrefs = &fPrefs;
        UDVDMenu::ReloadFromPrefs();
    }
    void TearDown() override
    {
        // The global pointer must be cleared before `fPrefs` goes with the fixture. The reload
        // that follows runs without preferences and drops this test's values, so that later tests
        // do not inherit them.
        gPrefs = nullptr;
        UDVDMenu::ReloadFromPrefs();
    }
    CVeskoPrefs fPrefs{false};
};

TEST_F(MenuSettings, StoredValuesOutOfRangeAreIgnored)
{
    struct Case {
        int32_t buttons;
        int32_t expectedButtons;
        uint32_t color;
        bool colorTaken;
    };
    // The button count is accepted from 0 to 33 and otherwise becomes 0. A colour counts from 1 to
    // 0xFFFFFF; 0 and 0x1000000 lie just outside and leave the default 0xD29210.
    for (const Case& c : {Case{34, 0, 0, false}, Case{-1, 0, 0x1000000, false}, Case{33, 33, 0x51F05A, true},
                          Case{12, 12, 0xFFFFFF, true}, Case{0, 0, 1, true}}) {
        // Written straight into the preferences, past the setters, because the checks made on
        // loading are what is tested.
        CPreferences::SaveNamedSInt32(c.buttons, kDVDNumberOfTitleButtonsKey);
        CPreferences::SaveNamedUInt32(c.color, kDVDHighlightColorKey);
        UDVDMenu::ReloadFromPrefs();
        EXPECT_EQ(UDVDMenu::GetDVDNumberOfTitleButtons(), c.expectedButtons) << c.buttons;
        EXPECT_EQ(UDVDMenu::GetDVDHighlightColor(), c.colorTaken ? c.color : 0xD29210u)
            << std::hex << c.color;
        // A colour of the user's own sits in palette entry 0, so the selection points there in all
        // four places. Without one the selection uses entry 11.
        EXPECT_EQ(UDVDMenu::GetDVDSelectionColors(), c.colorTaken ? (std::array<int32_t, 4>{0, 0, 0, 0})
                                                                  : (std::array<int32_t, 4>{11, 11, 11, 0}));
    }
}

TEST_F(MenuSettings, SettersKeepTheirValuesAndStoreThem)
{
    // One above the limit: the setter refuses it and the count stays 0.
    UDVDMenu::SetDVDNumberOfTitleButtons(34);
    EXPECT_EQ(UDVDMenu::GetDVDNumberOfTitleButtons(), 0);
    UDVDMenu::SetDVDNumberOfTitleButtons(20);
    EXPECT_EQ(UDVDMenu::GetDVDNumberOfTitleButtons(), 20);
    EXPECT_EQ(fPrefs.GetDVDNumberOfTitleButtons(), 20);

    UDVDMenu::SetDVDHighlightColor(0x6ADDCA);
    EXPECT_EQ(UDVDMenu::GetDVDHighlightColor(), 0x6ADDCAu);
    EXPECT_EQ(UDVDMenu::GetDVDSelectionColors(), (std::array<int32_t, 4>{0, 0, 0, 0}));
    // With one highlight colour for all classes, the falling contrasts are what sets them apart.
    EXPECT_EQ(UDVDMenu::GetDVDSelectionContrasts(), (std::array<int32_t, 4>{15, 10, 5, 0}));
    EXPECT_EQ(fPrefs.GetDVDHighlightColor(), 0x6ADDCAu);
    // The colours handed to the navigation packs must agree with the separate getters: the
    // highlight colour in palette entry 0, and selection indices pointing at it.
    const NavColours colours = UDVDMenu::GetDVDNavColours();
    EXPECT_EQ(colours.palette[0], 0x6ADDCAu);
    EXPECT_EQ(colours.selectionColours, (std::array<uint8_t, 4>{0, 0, 0, 0}));
    UDVDMenu::ResetDVDHighlightColor();
    EXPECT_EQ(UDVDMenu::GetDVDHighlightColor(), 0xD29210u);
    // Resetting has to restore the palette entry too, not just the stored colour.
    EXPECT_EQ(UDVDMenu::GetDVDSubpicturePalette()[0], 0xD29210u);
    EXPECT_EQ(UDVDMenu::GetDVDSubpicturePalette()[15], 0xEA8080u);

    UDVDMenu::SetDVDBackgroundCrop(false);
    EXPECT_FALSE(fPrefs.GetDVDBackgroundCrop());
    // Reloading drops the value in memory, so the following check proves that the stored one is
    // read back.
    UDVDMenu::ReloadFromPrefs();
    EXPECT_FALSE(UDVDMenu::GetDVDBackgroundCrop());
}

TEST_F(MenuSettings, BackgroundIsCutToThePageShape)
{
    struct Case {
        int w, h, e, d;
        QRect keep;
    };
    // The longer side is cut and the rest centred, with fractions dropped. 1000 x 500 at 4:3 keeps
    // 500 * 4 / 3 = 666 columns from (1000 - 666) / 2 = 167; 500 x 1000 keeps 375 rows from 312. A
    // picture that already has the shape stays whole.
    for (const Case& c :
         {Case{1000, 500, 4, 3, QRect(167, 0, 666, 500)}, Case{1000, 500, 16, 9, QRect(56, 0, 888, 500)},
          Case{640, 480, 4, 3, QRect(0, 0, 640, 480)}, Case{500, 1000, 4, 3, QRect(0, 312, 500, 375)},
          Case{720, 405, 16, 9, QRect(0, 0, 720, 405)}})
        EXPECT_EQ(UDVDMenu::CropToAspect(c.w, c.h, c.e, c.d), c.keep) << c.w << "x" << c.h;

    TempFolder folder;
    const fs::path photo = folder / "beach.jpg";
    ShellOutput("ffmpeg -nostdin -loglevel error -y -f lavfi -i gradients=s=1000x500:seed=2 -vf noise=alls=8 "
                "-frames:v 1 -q:v 2 " +
                Quoted(photo.string()));
    UDVDMenu::SetDVDBackgroundCrop(true);
    // The empty image leaves the file as the source of the picture.
    UDVDMenu::SetDVDBackground(TFSSpec::FromPOSIXPath(photo.string()), QImage());
    TFSSpec spec;
    QImage whole, cut, wide;
    // The first flag asks for the cut and the second picks 16:9 over 4:3. Without the first the
    // whole picture comes back, although the crop setting is on.
    UDVDMenu::GetDVDBackground(spec, whole, false, false);
    UDVDMenu::GetDVDBackground(spec, cut, true, false);
    UDVDMenu::GetDVDBackground(spec, wide, true, true);
    EXPECT_EQ(spec.GetPOSIXPath(), photo.string());
    ASSERT_EQ(whole.size(), QSize(1000, 500));
    // Exact equality is possible because both images come from the same JPEG; the noise in it
    // would reveal a cut that is off by one pixel.
    EXPECT_EQ(cut, whole.copy(167, 0, 666, 500));
    EXPECT_EQ(wide, whole.copy(56, 0, 888, 500));
    UDVDMenu::SetDVDBackgroundCrop(false);
    // With the setting off the request for a cut has no effect.
    UDVDMenu::GetDVDBackground(spec, cut, true, false);
    EXPECT_EQ(cut, whole);

    // A picture that cannot be read leaves no background.
    const fs::path broken = folder / "broken.jpg";
    WriteBytes(broken, RandomBytes(3000));
    UDVDMenu::SetDVDBackground(TFSSpec::FromPOSIXPath(broken.string()), QImage());
    // `cut` still holds the last picture at this point, so a null result shows that the failed
    // read replaced it.
    UDVDMenu::GetDVDBackground(spec, cut, true, false);
    EXPECT_TRUE(cut.isNull());
}

// A title of grainy footage authored by dvdauthor, whose navigation packs are its own.
class VOBPictures : public testing::Test {
protected:
    // Encoding and authoring are slow, so the tests of this suite share one VOB. They read it and
    // write changed copies under other names.
    static void SetUpTestSuite()
    {
        StartThreadLayer();
        sFolder = new TempFolder;
        const fs::path mpg = *sFolder / "title.mpg";
        // A fixed GOP of 15 pictures, closed, with scene cuts kept from adding key frames, puts a
        // GOP start every 15 * 3003 = 45045 ticks. The tests choose their times by that.
        ShellOutput("ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc2=s=720x480:r=30000/1001 -vf "
                    "noise=alls=12:allf=t+u -t 3 -target ntsc-dvd -an -g 15 -bf 2 -flags +cgop -sc_threshold "
                    "1000000000 " +
                    Quoted(mpg.string()));
        const fs::path dvd = *sFolder / "dvd";
        ShellOutput("VIDEO_FORMAT=NTSC dvdauthor -o " + Quoted(dvd.string()) + " -t " + Quoted(mpg.string()) +
                    " 2>&1");
        sVob = dvd / "VIDEO_TS" / "VTS_01_1.VOB";
    }
    static void TearDownTestSuite() { delete sFolder; }

    // ffmpeg's picture `n` of the VOB, counted in display order from its start.
    static QImage FfmpegFrame(int n)
    {
        const fs::path png = *sFolder / ("frame" + std::to_string(n) + ".png");
        // The comma is escaped because ffmpeg would otherwise take it as the start of the next
        // filter.
        ShellOutput("ffmpeg -nostdin -loglevel error -y -i " + Quoted(sVob.string()) +
                    " -vf select='eq(n\\," + std::to_string(n) + ")' -frames:v 1 " + Quoted(png.string()));
        return Load(png);
    }

    static TempFolder* sFolder;
    static fs::path sVob;
};

TempFolder* VOBPictures::sFolder = nullptr;
fs::path VOBPictures::sVob;

TEST_F(VOBPictures, PictureAtATimeIsTheThirdOfItsUnit)
{
    const std::vector<uint8_t> vob = ReadBytes(sVob);
    // The packs hold absolute times while the tested call counts from the start of the VOB, so
    // this start, read from the first navigation pack, is added to the time asked for.
    const int64_t vobStart = U32(vob.data() + 1075);
    // The very start, the border between the first two GOPs, a time inside a later one, and ten
    // seconds, well past the end of a three-second title.
    for (const int64_t time : {int64_t(0), int64_t(45045), int64_t(150000), int64_t(10 * 90000)}) {
        const QImage ours = UDVDMenu::VOBFileToGWorld(TFSSpec::FromPOSIXPath(sVob.string()), time);
        ASSERT_FALSE(ours.isNull()) << time;
        EXPECT_EQ(ours.size(), QSize(720, 480));
        // The unit that holds the time, found by walking its packs here.
        int64_t t = time + vobStart;
        const int64_t vobEnd = U32(vob.data() + 1079);
        // A time past the end falls back to half a frame before it, which lies in the last unit.
        if (t >= vobEnd)
            t = vobEnd - 1500;
        int64_t unitStart = -1;
        for (size_t s = 0; s < vob.size() / kSector; ++s) {
            const uint8_t* pack = vob.data() + s * kSector;
            // A navigation pack is known by the private stream 2 start code at byte 38, behind the
            // pack and system headers. Other sectors are skipped.
            if (U32(pack + 38) != 0x000001BF)
                continue;
            // The start belongs to a unit and the end does not, so a time on the border falls to
            // the later unit alone.
            if (t >= U32(pack + 57) && t < U32(pack + 61))
                unitStart = U32(pack + 57);
        }
        ASSERT_GE(unitStart, 0);
        // The unit's first picture, counted in frames of 3003 ticks, plus two for the third. A
        // unit that starts 45045 ticks in gives 15 + 2 = 17.
        const int frame = int((unitStart - vobStart) / 3003) + 2;
        EXPECT_GE(PSNR(ours, FfmpegFrame(frame)), 35.0) << "time " << time << " frame " << frame;
    }
}

TEST_F(VOBPictures, OpenGopsGiveRealPicturesNotTheirWithheldLeaders)
{
    const fs::path mpg = *sFolder / "open.mpg";
    // The same footage settings as the shared title but without closed GOPs, so that later GOPs
    // may open with pictures that need the one before.
    ShellOutput("ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc2=s=720x480:r=30000/1001 -vf "
                "noise=alls=12:allf=t+u -t 2 -target ntsc-dvd -an -g 15 -bf 2 -sc_threshold 1000000000 " +
                Quoted(mpg.string()));
    const fs::path dvd = *sFolder / "open";
    ShellOutput("VIDEO_FORMAT=NTSC dvdauthor -o " + Quoted(dvd.string()) + " -t " + Quoted(mpg.string()) +
                " 2>&1");
    const fs::path vob = dvd / "VIDEO_TS" / "VTS_01_1.VOB";
    // 45045 + 3003 = 48048 ticks is the time of picture 16, one past the second GOP's first full
    // picture.
    const QImage ours = UDVDMenu::VOBFileToGWorld(TFSSpec::FromPOSIXPath(vob.string()), 45045 + 3003);
    ASSERT_FALSE(ours.isNull());
    // Picture 16 lies in the second GOP's unit, which opens with two pictures leaning on the first GOP
    // (13 and 14): the third real picture of the unit is 17.
    const fs::path png = *sFolder / "open17.png";
    ShellOutput("ffmpeg -nostdin -loglevel error -y -i " + Quoted(vob.string()) +
                " -vf select='eq(n\\,17)' -frames:v 1 " + Quoted(png.string()));
    EXPECT_GE(PSNR(ours, Load(png)), 35.0);
}

TEST_F(VOBPictures, DamagedOrForeignFilesGiveNoPicture)
{
    const std::vector<uint8_t> vob = ReadBytes(sVob);
    struct Case {
        const char* name;
        // Counted from the start of the file. 1039 holds the unit's end address in sectors, from
        // which the next unit is found.
        size_t offset;  // a 32-bit field of the first navigation pack
        uint32_t value;
    };
    // End addresses that would wrap, point past the file, or leave a unit without its pack.
    for (const Case& c : {Case{"wrapping end", 1039, 0xFFFFFFFF}, Case{"end past the file", 1039, 0x00FFFFFF},
                          Case{"end inside the next unit", 1039, 3}}) {
        // A fresh copy for each case, so the damage does not add up.
        std::vector<uint8_t> damaged = vob;
        // Stores the value high byte first, as the pack keeps it: 3 becomes 00 00 00 03.
        for (int i = 0; i < 4; ++i)
            damaged[c.offset + size_t(i)] = uint8_t(c.value >> (24 - 8 * i));
        // Times past the first unit, so that the walk must follow the damaged address.
        const fs::path file = *sFolder / "damaged.vob";
        WriteBytes(file, damaged);
        EXPECT_TRUE(UDVDMenu::VOBFileToGWorld(TFSSpec::FromPOSIXPath(file.string()), 90000).isNull())
            << c.name;
    }
    const fs::path cut = *sFolder / "cut.vob";
    // The last sector is left with 1948 of its 2048 bytes. The file is refused as a whole, even
    // though the picture asked for lies in the first unit.
    WriteBytes(cut, std::span(vob).first(vob.size() - 100));
    EXPECT_TRUE(UDVDMenu::VOBFileToGWorld(TFSSpec::FromPOSIXPath(cut.string()), 0).isNull());
    // The same footage before dvdauthor has worked on it: a program stream, but not an authored
    // VOB.
    const fs::path mpg = *sFolder / "title.mpg";
    EXPECT_TRUE(UDVDMenu::VOBFileToGWorld(TFSSpec::FromPOSIXPath(mpg.string()), 0).isNull());
    EXPECT_TRUE(
        UDVDMenu::VOBFileToGWorld(TFSSpec::FromPOSIXPath((*sFolder / "none.vob").string()), 0).isNull());
}

TEST_F(VOBPictures, MoviePictureAtATimeMatchesFfmpeg)
{
    const fs::path movie = *sFolder / "holiday.mp4";
    ShellOutput(
        "ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc2=s=320x240:r=25 -vf noise=alls=12:allf=t+u "
        "-t 2 -c:v mpeg4 -q:v 2 " +
        Quoted(movie.string()));
    // At 25 frames a second a frame lasts 90000 / 25 = 3600 ticks, so picture 30 is asked for at
    // 108000, or 1.2 seconds.
    const int frame = 30;
    const QImage ours =
        UDVDMenu::MPEGFileToGWorld(TFSSpec::FromPOSIXPath(movie.string()), frame * 3600, nullptr);
    ASSERT_FALSE(ours.isNull());
    const fs::path png = *sFolder / "movie30.png";
    ShellOutput("ffmpeg -nostdin -loglevel error -y -i " + Quoted(movie.string()) + " -vf select='eq(n\\," +
                std::to_string(frame) + ")' -frames:v 1 " + Quoted(png.string()));
    EXPECT_GE(PSNR(ours.convertToFormat(QImage::Format_RGB32), Load(png)), 35.0);
    const QByteArray picture =
        UDVDMenu::MPEGFileToPicture(TFSSpec::FromPOSIXPath(movie.string()), frame * 3600, nullptr);
    // PNG loses nothing, so the two calls must agree exactly. Both sides are converted because the
    // decoded PNG may come in another pixel format.
    EXPECT_EQ(QImage::fromData(picture, "PNG").convertToFormat(QImage::Format_RGB32),
              ours.convertToFormat(QImage::Format_RGB32));
    // A VOB goes through its navigation packs.
    EXPECT_FALSE(UDVDMenu::MPEGFileToGWorld(TFSSpec::FromPOSIXPath(sVob.string()), 0, nullptr).isNull());
    // A missing file gives a null image, not an error.
    EXPECT_TRUE(
        UDVDMenu::MPEGFileToGWorld(TFSSpec::FromPOSIXPath((*sFolder / "none.mp4").string()), 0, nullptr)
            .isNull());
}

}  // namespace
