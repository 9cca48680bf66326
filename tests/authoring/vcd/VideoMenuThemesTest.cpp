// Video CD menu pictures drawn from every installed theme, written as one-frame movies that ffprobe reads
// and encoded into menu stills and segment items that ffmpeg decodes back to our drawing.
#include "PictureList.h"
#include "StillChecks.h"

#include "authoring/themes/CPSFile.h"
#include "authoring/themes/CVeskoTheme.h"
#include "authoring/themes/UVeskoThemes.h"
#include "authoring/vcd/CCachingConsumer.h"
#include "authoring/vcd/CVideoMenuGenerator.h"
#include "authoring/vcd/CVideoMenuPicture.h"
#include "authoring/vcd/UVCDStills.h"
#include "media/convert/UMediaConvertedItems.h"

#include "support/GuiApplication.h"
#include "support/Shell.h"
#include "support/TestFiles.h"
#include "support/ThreadLayer.h"

#include <gmock/gmock.h>

#include <QGuiApplication>
#include <QImage>

#include <filesystem>
#include <regex>
#include <tuple>

namespace fs = std::filesystem;
using ::testing::HasSubstr;

namespace {

// Text needs the font machinery of the one graphical application object, made before any case runs.
[[maybe_unused]] testing::Environment* const kGuiApplication =
    testing::AddGlobalTestEnvironment(new GuiApplicationEnvironment);

}  // namespace

using S = UVideoStills;

using S = UVideoStills;

namespace {

fs::path SourceFolder()
{
    return ProgramFolder().parent_path() / fs::path(__FILE__).parent_path();
}

TFSSpec Spec(const fs::path& path)
{
    return TFSSpec::FromPOSIXPath(path.string());
}

// Photographs of the shapes people take them in: landscape, wide and portrait, with grain.
QImage Photo(const fs::path& folder, int width, int height, const std::string& scene)
{
    const fs::path file = folder / (scene + std::to_string(width) + "x" + std::to_string(height) + ".png");
    ShellOutput("ffmpeg -v error -y -f lavfi -i " +
                Quoted(scene + "=size=" + std::to_string(width) + "x" + std::to_string(height) +
                       ",format=rgb24,noise=alls=6:allf=u") +
                " -frames:v 1 " + Quoted(file.string()));
    return QImage(QString::fromStdString(file.string()));
}

// The mean brightness of a part of a picture.
double MeanLuma(const QImage& picture, const QRect& area)
{
    double sum = 0;
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb p = picture.pixel(x, y);
            sum += 0.299 * qRed(p) + 0.587 * qGreen(p) + 0.114 * qBlue(p);
            ++count;
        }
    return count ? sum / count : 0;
}

int DifferingPixels(const QImage& a, const QImage& b, const QRect& area)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            count += (a.pixel(x, y) & 0xFFFFFF) != (b.pixel(x, y) & 0xFFFFFF);
    return count;
}

QRect AreaOf(const Rect& r)
{
    return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

class ThemePictures : public testing::Test {
protected:
    void SetUp() override
    {
        StartThreadLayer();
        UMediaConvertedItems::SetFolder((fFolder / "items").string());
        fs::create_directories(fFolder / "items");
        UVeskoThemes::SetThemeDirsForTesting({(SourceFolder() / "../../../resources/themes").string()});
        UVeskoThemes::ResetThemes();
        fItems[0].preview = Photo(fFolder.Path(), 640, 480, "mandelbrot");
        fItems[0].lines[0] = TCFString("Harbour at dawn");
        fItems[0].lines[1] = TCFString("00:04:12");
        fItems[1].preview = Photo(fFolder.Path(), 1280, 720, "testsrc2");
        fItems[1].lines[0] = TCFString("Birthday");
        fItems[2].preview = Photo(fFolder.Path(), 480, 640, "cellauto");
        fItems[2].lines[0] = TCFString("Portrait, 2019");
    }
    void TearDown() override
    {
        UVeskoThemes::SetThemeDirsForTesting({});
        UVeskoThemes::ResetThemes();
        UMediaConvertedItems::SetFolder({});
    }

    QImage Draw(const CVeskoTheme& theme, const tVideoMenuMeasurements& layout, int32_t selected, bool dim,
                const VideoMenuItem* items, const char* title)
    {
        CVideoMenuPicture picture(S::kVCDMixedResNTSC, &layout, theme.GetFile());
        picture.StartPicture();
        picture.AddItems(items, selected, dim, 1, 3, false, true, TCFString(title));
        picture.StopPicture();
        return picture.GetWorld().copy();
    }

    PrivateHome fHome;
    TempFolder fFolder;
    VideoMenuItem fItems[3];
};

}  // namespace

// Each installed theme gives a menu picture of its page with the items' pictures, captions and remote
// numbers; the selected and dimmed looks differ where the theme says, and the picture written as a
// movie comes back through the Video CD still encoder as what we drew.
TEST_F(ThemePictures, MenuStillsOfEveryTheme)
{
    const int32_t count = UVeskoThemes::GetThemeCount();
    ASSERT_GE(count, 3);
    int32_t drawn = 0;
    for (int32_t i = 0; i < count; ++i) {
        ASSERT_EQ(UVeskoThemes::SetThemeIndex(i), 0);
        const CVeskoTheme* theme = UVeskoThemes::GetCurrentTheme();
        ASSERT_TRUE(theme && theme->GetFile());
        SCOPED_TRACE(theme->name.UTF8());
        const tVideoMenuMeasurements* layout = theme->GetVideoMeasurements(3);
        if (!layout || layout->buttonCount < 3)
            continue;
        ++drawn;
        const QImage normal = Draw(*theme, *layout, 2, false, fItems, "Summer of Sails");
        const Rect page = layout->imageRect;
        ASSERT_EQ(normal.width(), page.right - page.left);
        ASSERT_EQ(normal.height(), page.bottom - page.top);
        const CPSFile& file = *theme->GetFile();

        // The title is drawn in the title layer's place.
        if (layout->titleLayer > 0 && layout->titleText.fontName[0]) {
            const QImage untitled = Draw(*theme, *layout, 2, false, fItems, "");
            EXPECT_GT(DifferingPixels(normal, untitled, AreaOf(file.GetLayerRect(layout->titleLayer))), 20);
        }
        // The selected button wears its selected frame.
        const tMenuButtonMeasurements& second = layout->buttons[1];
        if (second.selectedFrameLayer > 0) {
            const QImage first = Draw(*theme, *layout, 1, false, fItems, "Summer of Sails");
            EXPECT_GT(DifferingPixels(normal, first, AreaOf(file.GetLayerRect(second.selectedFrameLayer))),
                      20);
        }
        // The dimmed picture darkens the selected item's picture only.
        if (second.imageLayer > 0) {
            const QImage dimmed = Draw(*theme, *layout, 2, true, fItems, "Summer of Sails");
            const QRect image = AreaOf(file.GetLayerRect(second.imageLayer));
            EXPECT_LT(MeanLuma(dimmed, image), MeanLuma(normal, image) * 0.75);
            const QRect other = AreaOf(file.GetLayerRect(layout->buttons[0].imageLayer));
            EXPECT_EQ(DifferingPixels(dimmed, normal, other), 0);
        }
        // An item without a picture leaves its frame empty; the buttons after it are still drawn.
        VideoMenuItem missing[3] = {fItems[0], fItems[1], fItems[2]};
        missing[0].preview = QImage();
        const QImage gap = Draw(*theme, *layout, 2, false, missing, "Summer of Sails");
        if (layout->buttons[2].imageLayer > 0) {
            EXPECT_EQ(DifferingPixels(gap, normal, AreaOf(file.GetLayerRect(layout->buttons[2].imageLayer))),
                      0);
        }

        // Written as a one-frame movie of the page, shown at 4:3, named after the selected item.
        const fs::path folder = fFolder / ("theme" + std::to_string(i));
        fs::create_directories(folder);
        CVideoMenuPicture picture(S::kVCDMixedResNTSC, layout, &file);
        picture.StartPicture();
        picture.AddItems(fItems, 2, false, 1, 3, false, true, TCFString("Summer of Sails"));
        picture.StopPicture();
        const TFSSpec movie = picture.DumpToFolder(Spec(folder), kVideoMenuMovieType);
        EXPECT_EQ(movie.GetPOSIXPath(), (folder / "1002.mov").string());
        EXPECT_FALSE(picture.DumpToFolder(Spec(folder), 0x54455854).IsValid());
        const std::string probe =
            ShellOutput("ffprobe -v error -select_streams v:0 -count_frames -show_entries "
                        "stream=codec_name,width,height,display_aspect_ratio,nb_read_frames,duration -of "
                        "default=noprint_wrappers=1 " +
                        Quoted(movie.GetPOSIXPath()));
        EXPECT_THAT(probe, HasSubstr("codec_name=png"));
        EXPECT_THAT(probe, HasSubstr("width=" + std::to_string(normal.width())));
        const bool wide = file.GetDisplayAspectRatio() > 1.5;
        EXPECT_THAT(probe, HasSubstr(wide ? "display_aspect_ratio=16:9" : "display_aspect_ratio=4:3"));
        EXPECT_THAT(probe, HasSubstr("nb_read_frames=1"));
        EXPECT_THAT(probe, HasSubstr("duration=0.033333"));

        // The menu still of the Video CD (normal and high resolution) and of the Super Video CD.
        const fs::path drawnFile = folder / "drawn.png";
        normal.save(QString::fromStdString(drawnFile.string()));
        for (const S::EStillSettings s : {S::kVCDMixedResNTSC, S::kSVCDHighResNTSC}) {
            CCachingConsumer consumer;
            int32_t first = 0;
            int32_t second = 0;
            UVCDStills::EncodePicture(movie, s, consumer, first, second);
            const fs::path still = folder / "still.mpg";
            WriteBytes(still, std::span<const uint8_t>(consumer.Get(), size_t(consumer.Bytes())));
            const fs::path decoded = folder / "decoded.png";
            ShellOutput("ffmpeg -v error -y -i " + Quoted(still.string()) + " -map 0:v:0 -frames:v 1 " +
                        Quoted(decoded.string()));
            const QImage back(QString::fromStdString(decoded.string()));
            EXPECT_GE(Psnr(decoded, drawnFile, back.width(), back.height(), wide), 35.0) << int(s);
        }
    }
    EXPECT_GE(drawn, 3);
}

// A list whose last item has no menu entry (the disc's own last track): two pictures for each other item,
// normal and dimmed, named after the item, each handed back as an item of its movie.
TEST_F(ThemePictures, GeneratorMakesTwoPicturesPerItem)
{
    PictureList list(TCFString("Holidays"));
    for (int i = 0; i < 7; ++i) {
        const fs::path png = fFolder / ("slide" + std::to_string(i) + ".png");
        fItems[i % 3].preview.save(QString::fromStdString(png.string()));
        list.Add(png.string());
    }
    const fs::path folder = fFolder / "menus";
    fs::create_directories(folder);
    PictureList out;
    CVideoMenuGenerator generator(S::kVCDMixedResPAL);
    generator.GenerateMenus(&list, Spec(folder), out, true);
    std::vector<std::string> expected;
    for (int n = 1000; n < 1012; ++n)
        expected.push_back(std::to_string(n) + ".mov");
    EXPECT_EQ(SortedNames(folder), expected);
    ASSERT_EQ(out.GetNumItems(), 12);
    for (int32_t i = 1; i <= out.GetNumItems(); ++i)
        EXPECT_EQ(out.GetSourceFile(i).GetName().UTF8(), std::to_string(998 + i + 1) + ".mov");

    // The menu pictures become the disc's still segments; the first, decoded, is the picture drawn.
    UVCDStills::EncodeAssetList(&out, S::kVCDMixedResPAL, Spec(fFolder / "items" / "menus"), nullptr, false);
    ASSERT_TRUE(out.items[0].encoded.Exists());
    const std::vector<uint8_t> item = ReadBytes(out.items[0].encoded.GetPOSIXPath());
    WriteBytes(fFolder / "menu.mpg", SegmentPayload(item));
    const fs::path drawn = fFolder / "drawn.png";
    ShellOutput("ffmpeg -v error -y -i " + Quoted((folder / "1000.mov").string()) + " " +
                Quoted(drawn.string()));
    const bool wide = UVeskoThemes::GetCurrentTheme()->GetFile()->GetDisplayAspectRatio() > 1.5;
    for (const auto& [map, width, height] : {std::tuple{"0:v:0", 352, 288}, std::tuple{"0:v:1", 704, 576}}) {
        const fs::path decoded = fFolder / "decoded.png";
        ShellOutput("ffmpeg -v error -y -i " + Quoted((fFolder / "menu.mpg").string()) + " -map " + map +
                    " -frames:v 1 " + Quoted(decoded.string()));
        EXPECT_GE(Psnr(decoded, drawn, width, height, wide), 35.0) << map;
    }
}
