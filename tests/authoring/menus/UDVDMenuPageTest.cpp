// Menu pages drawn from the program's themes, judged against pictures made without our renderer:
// psd-tools composes the same layers, ImageMagick scales the item pictures into their frames, and the
// text layers show the sample texts that our captions repeat.
#include "authoring/menus/UDVDMenuPage.h"

#include "MenuFonts.h"
#include "authoring/menus/UDVDMenuSettings.h"
#include "authoring/themes/CPSFile.h"
#include "authoring/themes/UVeskoThemes.h"
#include "platform/Errors.h"
#include "support/ErrorOf.h"
#include "support/Shell.h"
#include "support/TestFiles.h"

#include <QPainter>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Joins the folder above the program's own with the folder of this source. Joining with an
// absolute path yields that path alone, so this works whether the build passes an absolute or a
// relative source name.
fs::path SourceFolder()
{
    return ProgramFolder().parent_path() / fs::path(__FILE__).parent_path();
}

// Climbs three levels, from tests/authoring/menus to the root, and then down into the resources.
// The ".." parts stay in the path; where the theme code gets this folder directly, the caller
// resolves them first.
fs::path ThemeFolder()
{
    return SourceFolder() / "../../../resources/themes";
}

std::vector<fs::path> ThemeFiles()
{
    std::vector<fs::path> files;
    for (const auto& item : fs::directory_iterator(ThemeFolder()))
        if (item.path().extension() == ".psd")
            files.push_back(item.path());
    // A directory iterator gives files in no particular order. Sorting keeps the theme taken by
    // front() or back() the same on every run over the same files.
    std::sort(files.begin(), files.end());
    return files;
}

// Page specs take a raw pointer to the file and point at layouts inside the record, so a Theme has
// to outlive each job or spec made from it.
struct Theme {
    std::shared_ptr<CPSFile> file;
    CVeskoTheme record;
};

// Reads and validates one theme. A rejected theme is reported with all its reasons joined, one per
// line, but is still returned, because EXPECT does not stop the test.
Theme Load(const fs::path& path)
{
    Theme theme;
    theme.file = std::make_shared<CPSFile>(ReadBytes(path), TCFString(path.filename().string().c_str()));
    std::vector<std::string> reasons;
    const bool valid = UVeskoThemes::ValidateThemePSFile(*theme.file, theme.record, &reasons);
    std::string all;
    for (const std::string& reason : reasons)
        all += reason + "\n";
    EXPECT_TRUE(valid) << path << ": " << all;
    return theme;
}

// Pictures of the items as a user's would be: grainy footage of odd sizes, one portrait.
const std::vector<fs::path>& ItemPictures()
{
    // Both statics are built on the first call and kept for the whole run, so ffmpeg runs once per
    // picture. The folder is declared first because the initialiser of the list writes into it.
    static TempFolder folder;
    static const std::vector<fs::path> pictures = [] {
        std::vector<fs::path> made;
        const char* sources[] = {"testsrc2=size=352x240", "mandelbrot=size=500x375",
                                 "smptehdbars=size=240x320", "cellauto=size=401x225:rule=110"};
        int n = 0;
        for (const char* source : sources) {
            const fs::path out = folder.Path() / ("item" + std::to_string(n++) + ".png");
            // Takes a single frame from each generated source, with noise added so that the
            // scaling of fine detail is tested too. With -nostdin ffmpeg cannot consume the test
            // program's input.
            ShellOutput("ffmpeg -nostdin -loglevel error -y -f lavfi -i " + std::string(source) +
                        " -vf noise=alls=24:allf=t+u,format=rgb24 -frames:v 1 " + Quoted(out.string()));
            made.push_back(out);
        }
        return made;
    }();
    return pictures;
}

fs::path PlaceholderFile()
{
    return SourceFolder() / "../../../resources/skins" / UDVDMenu::kPlaceholderPicture;
}

// Returns the likeness of two pictures in decibels, higher being closer. The tests ask for 35,
// which is a root mean square error of about 4.5 on the 0 to 255 scale, since 255 / 10^(35/20) is
// about 4.5.
double PSNR(const fs::path& a, const fs::path& b)
{
    // compare reports on standard error and exits 1 when the pictures differ at all.
    const ShellResult result =
        Shell("compare -metric PSNR " + Quoted(a.string()) + " " + Quoted(b.string()) + " null: 2>&1");
    std::istringstream in(result.output);
    std::string word;
    in >> word;
    // Identical pictures have no finite value, so they get a number far above any limit used here.
    if (word == "inf")
        return 1000;
    // Text that is not a number, such as an error message, turns into 0 and so fails the
    // comparison instead of passing unnoticed.
    return std::atof(word.c_str());
}

// What the VIDEO_TS builder lists for a page, and the reference's job beside it.
struct PageJob {
    // The page under test for main menus. Tests of the other page kinds leave it alone and copy
    // the layer list into a spec of their own.
    std::unique_ptr<DVDMenuPageSpec> spec = std::make_unique<DVDMenuPageSpec>();
    std::vector<int16_t> listed;
    // Holds the same ids as `listed` as long as Add is the only writer. The background test
    // changes an entry here alone, to tell the reference what our renderer has to work out by
    // itself.
    std::vector<int> referenceLayers;
    // Keyed by the positive layer id, although the two lists carry the same layer negated. Rects
    // run top, left, bottom, right.
    std::map<int, std::pair<fs::path, Rect>> pictures;
    std::vector<std::pair<int, std::string>> texts;  // layer, caption
    std::vector<Rect> captionRects;

    // Appends a layer to both lists, so the order of the calls is the order in each. An id of 0
    // means the theme has no such layer and is dropped; a negative id marks a layer whose place a
    // picture takes.
    void Add(int16_t layer)
    {
        if (layer == 0)
            return;
        listed.push_back(layer);
        referenceLayers.push_back(layer);
    }
    // A picture fitted into a button's image layer, in the page and in the reference.
    void Place(const tMenuButtonMeasurements& button, const fs::path& picture)
    {
        const Rect area = button.imageRect;
        const QImage shown(QString::fromStdString(picture.string()));
        // The source rect starts at 0,0 and the result is relative to the frame, so the frame's
        // corner is added afterwards. A frame with its top at 100 and a fitted top of 10 puts the
        // picture's top at 110.
        const Rect fitted =
            UDVDMenu::GetCorrectedMediaRect(Rect{0, 0, int16_t(shown.height()), int16_t(shown.width())},
                                            area.right - area.left, area.bottom - area.top);
        pictures[button.imageLayer] = {
            picture, Rect{int16_t(area.top + fitted.top), int16_t(area.left + fitted.left),
                          int16_t(area.top + fitted.bottom), int16_t(area.left + fitted.right)}};
        // Layer 7 is listed as -7, while its picture is stored under 7.
        Add(int16_t(-button.imageLayer));
    }
    // A template because the video, slideshow and audio specs are separate types that share these
    // two members. It copies the list as it stands, so it must follow the last Add, and the list
    // must fit into the spec's array.
    template <class Spec>
    void Fill(Spec& page) const
    {
        page.layerCount = int16_t(listed.size());
        std::copy(listed.begin(), listed.end(), page.layers.begin());
    }
};

// Reads up to the terminating zero. A layer without sample text gives an empty string, which
// MainPage later leaves out of the reference's texts.
std::string Sample(const PSTextInfo& info)
{
    return info.text.data();
}

// The layers a page has beside its title buttons: the music buttons when asked, the arrows to the pages
// before and after, and the theme's extra layers.
void AddPageExtras(PageJob& job, const tVideoMenuMeasurements& layout, bool smart)
{
    if (smart) {
        for (const tMenuButtonMeasurements& button : layout.smartButtons) {
            job.Add(button.backgroundLayer);
            job.Add(button.frameLayer);
        }
    }
    job.Add(layout.navigation.backward.layer);
    job.Add(layout.navigation.forward.layer);
    // Only the first includeCount entries of the array are meaningful.
    for (int k = 0; k < layout.includeCount; ++k)
        job.Add(layout.includeLayers[size_t(k)]);
}

// With captions, the page's title and the item captions repeat the sample texts of their layers, and
// the smart buttons carry their labels.
PageJob MainPage(const Theme& theme, const tVideoMenuMeasurements& layout, int items, bool captions)
{
    // Builds the spec for our renderer and the matching job for the reference side by side. The
    // spec keeps pointers to the theme's file and to the layout, so both must stay alive until the
    // page is drawn.
    PageJob job;
    DVDMenuPageSpec& spec = *job.spec;
    spec.themeFile = theme.file.get();
    spec.layout = &layout;
    spec.buttonCount = uint32_t(items);
    // This switches the labels only. The layers of the smart buttons are listed below in either
    // case, so a page with captions and one without differ in nothing but text.
    spec.smartButtons = captions;
    if (captions)
        spec.title = TCFString(Sample(layout.titleText).c_str());
    job.Add(layout.backgroundLayer);
    // Within a button the order is background, picture, frame, which lets the frame lie over the
    // picture's edges.
    for (int i = 0; i < items; ++i) {
        const tMenuButtonMeasurements& button = layout.buttons[size_t(i)];
        job.Add(button.backgroundLayer);
        if (button.imageLayer > 0) {
            // The last item has no picture of its own and shows the placeholder.
            const bool own = i + 1 < items;
            // With four items, the first three show pictures 0, 1 and 2, and the fourth shows the
            // placeholder. Only the reference is told of the placeholder file; the spec's picture
            // stays unset, so our renderer must supply it unasked.
            const fs::path picture =
                own ? ItemPictures()[size_t(i) % ItemPictures().size()] : PlaceholderFile();
            if (own)
                spec.buttonPictures[size_t(i)] = QImage(QString::fromStdString(picture.string()));
            job.Place(button, picture);
        }
        job.Add(button.frameLayer);
        // Each item owns three consecutive texts, so the second text of the third item (i = 2, j =
        // 1) is at index 7.
        for (int j = 0; j < 3 && captions; ++j)
            spec.buttonTexts[size_t(3 * i + j)] = TCFString(Sample(button.texts[size_t(j)]).c_str());
    }
    AddPageExtras(job, layout, true);

    // Must come after the last Add, since layers added later would reach the reference but not the
    // spec.
    job.Fill(spec);

    // The captions, in the order the page sets them.
    if (!captions)
        return job;
    // Adds a text and its box together, so that entry k of one list belongs to entry k of the
    // other. Captions without a layer or without words are left out, as they leave no ink to
    // compare.
    auto caption = [&job](int16_t layer, const PSTextInfo& info, const std::string& text) {
        if (layer > 0 && !text.empty()) {
            job.texts.emplace_back(layer, text);
            job.captionRects.push_back(Rect{info.top, info.left, info.bottom, info.right});
        }
    };
    // The words are read back from the spec rather than from the layout, so the reference sets
    // what our page was really given after the string conversion.
    caption(layout.titleLayer, layout.titleText, spec.title.UTF8());
    for (int i = 0; i < items; ++i)
        for (int j = 0; j < 3; ++j)
            caption(layout.buttons[size_t(i)].textLayers[size_t(j)],
                    layout.buttons[size_t(i)].texts[size_t(j)], spec.buttonTexts[size_t(3 * i + j)].UTF8());
    // The order must match layout.smartButtons: artists, albums, songs. The words come from the
    // program's string list, so the reference follows any change of wording.
    const int16_t labels[] = {UDVDMenu::kArtistsLabel, UDVDMenu::kAlbumsLabel, UDVDMenu::kSongsLabel};
    for (size_t k = 0; k < 3; ++k)
        caption(layout.smartButtons[k].textLayers[0], layout.smartButtons[k].texts[0],
                TCFString::Res(UDVDMenu::kLabelList, labels[k]).UTF8());
    return job;
}

// Writes the job for the reference script as JSON by hand. Paths and captions go in without
// escaping, so they must not contain quotes or backslashes.
std::string JobText(const fs::path& document, const PageJob& job, int width, int height,
                    const fs::path& output)
{
    std::string layers;
    // Negative ids are written as they are: layers 2, -5 and 6 become "2,-5,6", and the entry for
    // -5 is looked up in the pictures under "5".
    for (int layer : job.referenceLayers)
        if (layer != 0)
            layers += (layers.empty() ? "" : ",") + std::to_string(layer);
    std::string pictures;
    for (const auto& [layer, placed] : job.pictures) {
        const Rect r = placed.second;
        pictures += std::string(pictures.empty() ? "" : ",") + "\"" + std::to_string(layer) +
                    "\": {\"file\": \"" + placed.first.string() + "\", \"rect\": [" + std::to_string(r.top) +
                    "," + std::to_string(r.left) + "," + std::to_string(r.bottom) + "," +
                    std::to_string(r.right) + "]}";
    }
    std::string texts;
    for (const auto& [layer, text] : job.texts)
        texts += std::string(texts.empty() ? "" : ",") + "{\"layer\": " + std::to_string(layer) +
                 ", \"text\": \"" + text + "\"}";
    return "{\"document\": \"" + document.string() + "\", \"layers\": [" + layers + "], \"pictures\": {" +
           pictures + "}, \"texts\": [" + texts + "], \"frame\": [" + std::to_string(width) + "," +
           std::to_string(height) + "], \"output\": \"" + output.string() + "\"}";
}

// The page as the builder hands it to the still encoder: scaled to the frame, without alpha.
void SaveFrame(const QImage& page, int width, int height, const fs::path& out)
{
    // A failed ASSERT leaves only this function, not the test that called it, and needs a function
    // returning void. Render therefore goes on, and the later comparison fails as well.
    ASSERT_FALSE(page.isNull());
    // Alpha goes before scaling, so it cannot weigh in the smoothing. The aspect ratio is ignored
    // on purpose: the same page is stretched to 480 or 576 lines.
    const QImage frame = page.convertToFormat(QImage::Format_RGB32)
                             .scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    ASSERT_TRUE(frame.save(QString::fromStdString(out.string())));
}

// Ours and the reference of one page, at the frame's size.
struct Rendered {
    fs::path ours, theirs;
};

// Draws the page with `draw`, or from the job's own spec when none is given, then has the
// reference script make its version. The job is not const because drawing may change the spec's
// layer list. Names must differ within a folder, or a later page overwrites the files of an
// earlier one.
Rendered Render(const fs::path& document, PageJob& job, int width, int height, const fs::path& folder,
                const std::string& name, const std::function<QImage()>& draw = {})
{
    Rendered out{folder / (name + ".ours.png"), folder / (name + ".theirs.png")};
    QImage page;
    // An error during drawing is reported here and leaves the page null, which SaveFrame then
    // reports too.
    EXPECT_EQ(0, ErrorOf([&] { page = draw ? draw() : UDVDMenu::CreateMenuGWorld(*job.spec); }));
    SaveFrame(page, width, height, out.ours);
    const std::string text = JobText(document, job, width, height, out.theirs);
    const fs::path jobFile = folder / (name + ".json");
    WriteBytes(jobFile, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    // The script learns everything from the job file, including the path of the picture it has to
    // write, which is the one returned as `theirs`.
    ShellOutput(Quoted((SourceFolder() / "menu-reference").string()) + " " + Quoted(jobFile.string()));
    return out;
}

QImage Read(const fs::path& file)
{
    return QImage(QString::fromStdString(file.string())).convertToFormat(QImage::Format_RGB32);
}

// The box of the pixels where two pictures differ, within `r`.
std::optional<Rect> Changed(const QImage& a, const QImage& b, Rect r)
{
    // The box starts inside out, so the first differing pixel sets all four sides. Bottom and
    // right are exclusive: a single pixel at x 10, y 20 gives top 20, left 10, bottom 21, right
    // 11.
    int top = r.bottom, left = r.right, bottom = -1, right = -1;
    // Clipping to the first picture lets callers pass a box that reaches past the edges. The
    // second picture must be at least as large as the first.
    for (int y = std::max<int>(r.top, 0); y < std::min<int>(r.bottom, a.height()); ++y)
        for (int x = std::max<int>(r.left, 0); x < std::min<int>(r.right, a.width()); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            // A pixel counts when one of its channels differs by more than 48, so a change of 48
            // is ignored and one of 49 is seen. Faint edge pixels, which two text renderers smooth
            // differently, thus do not widen the box.
            if (std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                          std::abs(qBlue(p) - qBlue(q))}) > 48) {
                top = std::min(top, y), bottom = std::max(bottom, y + 1);
                left = std::min(left, x), right = std::max(right, x + 1);
            }
        }
    // A differing pixel makes bottom at least 1, so a negative value means that none was found.
    if (bottom < 0)
        return std::nullopt;
    return Rect{int16_t(top), int16_t(left), int16_t(bottom), int16_t(right)};
}

// The artwork, the menu's pictures in their frames, the page's layers and its captions, at both frame
// sizes.
TEST(UDVDMenuPage, MainMenuPagesOfEveryThemeMatchAnOutsideComposition)
{
    NeedFonts();
    const std::vector<fs::path> themes = ThemeFiles();
    // Without this, an empty or wrong theme folder would let the loop pass with nothing checked.
    ASSERT_GE(themes.size(), 3u);
    const TempFolder folder;
    for (const fs::path& path : themes) {
        const Theme theme = Load(path);
        ASSERT_FALSE(theme.record.videoLayouts.empty()) << path;
        // A page that fills a mid-sized layout, with pictures in every frame.
        const tVideoMenuMeasurements& layout = *theme.record.GetVideoMeasurements(4);
        // The layout found for four items may have fewer buttons, and items beyond them would have
        // no place.
        const int items = std::min(layout.buttonCount, 4);
        for (const auto& [width, height] : {std::pair{720, 480}, std::pair{720, 576}}) {
            SCOPED_TRACE(path.filename().string() + " at " + std::to_string(height));
            // The job is built anew for each frame size, because drawing may alter the layer list
            // of its spec.
            PageJob job = MainPage(theme, layout, items, true);
            const Rendered page = Render(path, job, width, height, folder.Path(),
                                         path.stem().string() + "-" + std::to_string(height));
            EXPECT_GE(PSNR(page.ours, page.theirs), 35.0);
        }
    }
}

// The captions against the same words set by another renderer after the same rules: where each
// caption's ink lies, and the page as a whole.
TEST(UDVDMenuPage, CaptionsStandWhereAnOutsideRendererPutsThem)
{
    NeedFonts();
    const TempFolder folder;
    for (const fs::path& path : ThemeFiles()) {
        const Theme theme = Load(path);
        const tVideoMenuMeasurements& layout = *theme.record.GetVideoMeasurements(4);
        const int items = std::min(layout.buttonCount, 4);
        // At the document's own size, the caption boxes of the layout can be used as pixel
        // positions without scaling.
        const int width = theme.file->GetWidth(), height = theme.file->GetHeight();
        PageJob bare = MainPage(theme, layout, items, false);
        PageJob job = MainPage(theme, layout, items, true);
        const Rendered without =
            Render(path, bare, width, height, folder.Path(), path.stem().string() + "-bare");
        const Rendered with =
            Render(path, job, width, height, folder.Path(), path.stem().string() + "-captions");
        EXPECT_GE(PSNR(with.ours, with.theirs), 35.0) << path;
        // Each renderer's page with captions is compared with its own page without them.
        // Differences in artwork between the two renderers cancel out, and only the ink of the
        // captions remains.
        const QImage oursBare = Read(without.ours), oursText = Read(with.ours);
        const QImage theirsBare = Read(without.theirs), theirsText = Read(with.theirs);
        ASSERT_EQ(job.captionRects.size(), job.texts.size());
        for (size_t k = 0; k < job.texts.size(); ++k) {
            SCOPED_TRACE(path.filename().string() + ": " + job.texts[k].second);
            Rect around = job.captionRects[k];
            // Eight pixels of margin let ink that runs out of its box show up in the measurement.
            // A box starting at 4 then starts at -4, which Changed clips to 0.
            around.top = int16_t(around.top - 8), around.left = int16_t(around.left - 8);
            around.bottom = int16_t(around.bottom + 8), around.right = int16_t(around.right + 8);
            const auto ours = Changed(oursBare, oursText, around);
            const auto theirs = Changed(theirsBare, theirsText, around);
            // A caption that left no visible ink on either side ends the test here, before the
            // boxes are dereferenced.
            ASSERT_TRUE(ours && theirs);
            EXPECT_NEAR(theirs->top, ours->top, 1);
            EXPECT_NEAR(theirs->bottom, ours->bottom, 1);
            EXPECT_NEAR(theirs->left, ours->left, 1);
            EXPECT_NEAR(theirs->right, ours->right, 1);
        }
    }
}

// Slideshow pages with pictures and playlist pages without, with their shuffle buttons.
TEST(UDVDMenuPage, SlideshowAndPlaylistPagesMatchAnOutsideComposition)
{
    NeedFonts();
    const TempFolder folder;
    for (const fs::path& path : ThemeFiles()) {
        const Theme theme = Load(path);
        SCOPED_TRACE(path.filename().string());
        // Generic over the layout type, so slideshow and audio pages share one order of layers.
        // Unlike MainPage, it gives each item a picture of its own, with no placeholder at the
        // end.
        auto lay = [](PageJob& job, const auto& layout, int items, bool pictures) {
            job.Add(layout.backgroundLayer);
            for (int i = 0; i < items; ++i) {
                const tMenuButtonMeasurements& button = layout.buttons[size_t(i)];
                job.Add(button.backgroundLayer);
                // Without pictures the image layer is not listed at all, so neither renderer draws
                // anything there.
                if (pictures && button.imageLayer > 0)
                    job.Place(button, ItemPictures()[size_t(i) % ItemPictures().size()]);
                job.Add(button.frameLayer);
            }
            job.Add(layout.shuffleButton.backgroundLayer);
            job.Add(layout.shuffleButton.frameLayer);
            job.Add(layout.navigation.upward.layer);
            job.Add(layout.navigation.forward.layer);
            for (int k = 0; k < layout.includeCount; ++k)
                job.Add(layout.includeLayers[size_t(k)]);
        };

        const tSlideshowMenuMeasurements& slides = *theme.record.GetSlideshowMenuMeasurements(3);
        const int slideItems = std::min(slides.buttonCount, 3);
        PageJob slideJob;
        lay(slideJob, slides, slideItems, true);
        auto slideSpec = std::make_unique<DVDSlideshowMenuPageSpec>();
        slideSpec->themeFile = theme.file.get();
        slideSpec->layout = &slides;
        slideSpec->buttonCount = uint32_t(slideItems);
        // The choice of picture must repeat the one made in `lay`, or the two renderers would show
        // different pictures in the same frame.
        for (int i = 0; i < slideItems; ++i)
            slideSpec->buttonPictures[size_t(i)] =
                QImage(QString::fromStdString(ItemPictures()[size_t(i) % ItemPictures().size()].string()));
        slideJob.Fill(*slideSpec);
        // Only the layer list of the job goes into slideSpec; the lambda draws that spec, and the
        // job's own spec is not used. The slides are checked at 480 lines and the songs below at
        // 576.
        const Rendered slidePage =
            Render(path, slideJob, 720, 480, folder.Path(), path.stem().string() + "-slides",
                   [&] { return UDVDMenu::CreateSlideshowMenuGWorld(*slideSpec); });
        EXPECT_GE(PSNR(slidePage.ours, slidePage.theirs), 35.0);

        const tAudioMenuMeasurements& songs = *theme.record.GetAudioMenuMeasurements(5);
        const int songItems = std::min(songs.buttonCount, 5);
        PageJob songJob;
        lay(songJob, songs, songItems, false);
        auto songSpec = std::make_unique<DVDAudioMenuPageSpec>();
        songSpec->themeFile = theme.file.get();
        songSpec->layout = &songs;
        songSpec->buttonCount = uint32_t(songItems);
        songJob.Fill(*songSpec);
        const Rendered songPage =
            Render(path, songJob, 720, 576, folder.Path(), path.stem().string() + "-songs",
                   [&] { return UDVDMenu::CreateAudioMenuGWorld(*songSpec); });
        EXPECT_GE(PSNR(songPage.ours, songPage.theirs), 35.0);
    }
}

// Where a text's ink lies on a page: ImageMagick trims the difference from the page drawn without it.
struct Ink {
    // Right and bottom are exclusive, so one text may end at the very row where the next begins.
    int left = 0, top = 0, right = 0, bottom = 0;
};
std::optional<Ink> InkBetween(const QImage& without, const QImage& with, const fs::path& folder)
{
    const fs::path a = folder / "without.png", b = folder / "with.png";
    without.save(QString::fromStdString(a.string()));
    with.save(QString::fromStdString(b.string()));
    // Any channel that differs at all becomes white, and %@ prints the box around what is left as
    // width, height and offset. "200x18+40+100" becomes left 40, top 100, right 240, bottom 118.
    const std::string box = ShellOutput("convert " + Quoted(a.string()) + " " + Quoted(b.string()) +
                                        " -compose difference -composite -threshold 0 -format %@ info:");
    int width = 0, height = 0, x = 0, y = 0;
    // Output in another form, or a box no more than one pixel wide or high, counts as no ink.
    if (std::sscanf(box.c_str(), "%dx%d+%d+%d", &width, &height, &x, &y) != 4 || width <= 1 || height <= 1)
        return std::nullopt;
    return Ink{x, y, x + width, y + height};
}

// On a music page, a song's long artist and album stand one under the other in the artist's column,
// each cut to that width, on the song list and on the song's own page.
TEST(UDVDMenuPage, ASongsArtistAndAlbumStandOneUnderTheOtherEachCutToItsWidth)
{
    NeedFonts();
    const TempFolder folder;
    const TCFString artist("The Extraordinarily Long-Named Harbour Street Chamber Orchestra");
    const TCFString album("Songs From the Far Valley, Remastered Deluxe Anniversary Edition");
    // Themes may be skipped in the loop, so the pages that were really checked are counted and
    // must not come to zero.
    int pages = 0;
    for (const fs::path& path : ThemeFiles()) {
        const Theme theme = Load(path);
        for (const int count : {4, 8}) {
            SCOPED_TRACE(path.filename().string() + " " + std::to_string(count));
            const tAudioMenuMeasurements* songs = theme.record.GetAudioMenuMeasurements(count);
            if (songs == nullptr || songs->buttonCount < 1)
                continue;
            const tMenuButtonMeasurements& button = songs->buttons[0];
            // Both texts are measured against this one column, the artist's. The album's own box
            // is only required to exist.
            const PSTextInfo& column = button.texts[1];
            if (column.fontName[0] == 0 || button.texts[2].fontName[0] == 0)
                continue;  // a theme without the two boxes shows neither
            // Draws one song with no layers listed. Indexes 1 and 2 are the first button's second
            // and third texts.
            const auto draw = [&](const TCFString& second, const TCFString& third) {
                auto spec = std::make_unique<DVDAudioMenuPageSpec>();
                spec->themeFile = theme.file.get();
                spec->layout = songs;
                spec->buttonCount = 1;
                spec->buttonTexts[1] = second;
                spec->buttonTexts[2] = third;
                return UDVDMenu::CreateAudioMenuGWorld(*spec);
            };
            const QImage bare = draw({}, {});
            // Artist and album are drawn on separate pages, so each box holds the ink of one text
            // only and an overlap can be noticed.
            const std::optional<Ink> artistInk = InkBetween(bare, draw(artist, {}), folder.Path());
            const std::optional<Ink> albumInk = InkBetween(bare, draw({}, album), folder.Path());
            ASSERT_TRUE(artistInk && albumInk);
            // Text boxes are in document coordinates, while the page begins at the layout's image
            // rect. With a column at 120 and a page starting at 20, the ink is expected from 100
            // on.
            const int left = column.left - songs->imageRect.left,
                      right = column.right - songs->imageRect.left;
            for (const Ink& ink : {*artistInk, *albumInk}) {
                EXPECT_GE(ink.left, left - 1);
                EXPECT_LE(ink.right, right + 1) << "cut to the column's width";
            }
            EXPECT_GE(albumInk->top, artistInk->bottom) << "the album stands under the artist";
            ++pages;
        }
    }
    EXPECT_GT(pages, 0) << "some theme lays out an artist and an album";
}

// The menu background picture takes the place of the layout's background layer, in its shape, cut to
// the page's 4:3 shape; drawing the same page twice keeps it so.
TEST(UDVDMenuPage, BackgroundPictureReplacesTheThemesBackground)
{
    NeedFonts();
    const TempFolder folder;
    const fs::path wide = folder.Path() / "wide.png", cut = folder.Path() / "cut.png";
    ShellOutput("ffmpeg -nostdin -loglevel error -y -f lavfi -i 'gradients=size=1000x500:seed=7' -vf "
                "noise=alls=18:allf=t,format=rgb24 -frames:v 1 " +
                Quoted(wide.string()));
    // The middle 666 columns: the 4:3 part of a 1000 x 500 picture.
    ShellOutput("convert " + Quoted(wide.string()) + " -crop 666x500+167+0 +repage " + Quoted(cut.string()));
    // The background is not part of the page spec but state kept by UDVDMenu, so it reaches the
    // pages drawn after this call. The empty picture set at the end takes it away again for later
    // tests.
    UDVDMenu::SetDVDBackground(TFSSpec(), QImage(QString::fromStdString(wide.string())));
    UDVDMenu::SetDVDBackgroundCrop(true);

    const Theme theme = Load(ThemeFiles().front());
    const tVideoMenuMeasurements& layout = *theme.record.GetVideoMeasurements(2);
    const int items = std::min(layout.buttonCount, 2);
    PageJob job = MainPage(theme, layout, items, false);
    // The background was added first, so it is entry 0. It must be positive before drawing for the
    // change of sign checked below to mean anything.
    ASSERT_GT(job.spec->layers[0], 0);
    const Rect page = layout.imageRect;
    // Only the reference's list is negated by hand. The spec keeps the positive id, since finding
    // the background layer and replacing it is the renderer's task.
    job.referenceLayers[0] = -job.referenceLayers[0];
    job.pictures[layout.backgroundLayer] = {cut, page};
    const Rendered first = Render(ThemeFiles().front(), job, 720, 480, folder.Path(), "background");
    // Drawing writes the replacement back into the spec by negating the background's id.
    EXPECT_EQ(-layout.backgroundLayer, job.spec->layers[0]);
    EXPECT_GE(PSNR(first.ours, first.theirs), 35.0);
    // The second drawing starts from an id that is already negative. Negating it again would bring
    // back the theme's own background, so both the sign and the picture are checked.
    const Rendered again = Render(ThemeFiles().front(), job, 720, 480, folder.Path(), "again");
    EXPECT_EQ(-layout.backgroundLayer, job.spec->layers[0]);
    EXPECT_GE(PSNR(again.ours, first.theirs), 35.0);
    UDVDMenu::SetDVDBackground(TFSSpec(), QImage());
}

// A song's title picture from the current theme: with the song's picture in the button's image
// layer, and without one, when the button's frame and the include layers still show.
TEST(UDVDMenuPage, SongTitlePicturesOfTheCurrentTheme)
{
    NeedFonts();
    const TempFolder empty;
    // An empty folder leaves no current theme, which is what the nil pointer error below depends
    // on. ResetThemes follows each change of folder in this test so that the new folder takes
    // effect.
    UVeskoThemes::SetThemeDirsForTesting({empty.Path().string()});
    UVeskoThemes::ResetThemes();
    EXPECT_EQ(int32_t(kErrNilPointer),
              ErrorOf([] { UDVDMenu::CreateAudioTitleGWorld(QImage(), {}, {}, {}, {}, 0, 1); }));

    UVeskoThemes::SetThemeDirsForTesting({fs::canonical(ThemeFolder()).string()});
    UVeskoThemes::ResetThemes();
    const CVeskoTheme* current = UVeskoThemes::GetCurrentTheme();
    ASSERT_NE(nullptr, current);
    // The reference opens the very file the current theme came from, whichever theme that is.
    const fs::path document = current->fileSpec.GetPOSIXPath();
    const tAudioTitleMeasurements& layout = *current->GetAudioTitleMeasurements(4);
    // The song index wraps around the number of buttons: index 5 in a layout of four lands on
    // button 1. It must agree with the 5 and the 4 passed to CreateAudioTitleGWorld below.
    const int index = 5 % layout.buttonCount;
    const tMenuButtonMeasurements& button = layout.buttons[size_t(index)];
    const TempFolder folder;
    for (const bool withPicture : {true, false}) {
        SCOPED_TRACE(withPicture ? "with a picture" : "without");
        PageJob job;
        job.Add(layout.backgroundLayer);
        job.Add(button.backgroundLayer);
        if (withPicture && button.imageLayer > 0)
            job.Place(button, ItemPictures()[1]);
        job.Add(button.frameLayer);
        for (int k = 0; k < layout.includeCount; ++k)
            job.Add(layout.includeLayers[size_t(k)]);
        // A null image stands for a song without a picture, and the job then leaves out the image
        // layer.
        const QImage picture =
            withPicture ? QImage(QString::fromStdString(ItemPictures()[1].string())) : QImage();
        const Rendered page =
            Render(document, job, 720, 480, folder.Path(), withPicture ? "song" : "bare-song",
                   [&] { return UDVDMenu::CreateAudioTitleGWorld(picture, {}, {}, {}, {}, 5, 4); });
        EXPECT_GE(PSNR(page.ours, page.theirs), 35.0);
    }
    // The theme folders are shared by the whole process, so the ones set here are cleared for the
    // tests that follow.
    UVeskoThemes::SetThemeDirsForTesting({});
    UVeskoThemes::ResetThemes();
}

// The theme preview at 320 x 240: a button for each of the disc's titles in the layout for that many
// (every button of the largest without titles), each with its title or the caption.
TEST(UDVDMenuPage, ThemePreviewShowsTheDiscsTitlesAndMusicButtonsOnlyForSongs)
{
    NeedFonts();
    const fs::path path = ThemeFiles().back();
    Theme theme = Load(path);
    // The preview receives only the record, so the record itself has to lead to the artwork.
    theme.record.file = theme.file;
    int most = 0;
    for (const tVideoMenuMeasurements& layout : theme.record.videoLayouts)
        most = std::max(most, layout.buttonCount);
    const tVideoMenuMeasurements& layout = *theme.record.GetVideoMeasurements(most);
    // Makes sure that asking for the largest count returns the layout with exactly that many
    // buttons, as the case without titles relies on it.
    ASSERT_EQ(most, layout.buttonCount);

    const std::string caption = TCFString::Res(UDVDMenu::kLabelList, UDVDMenu::kPreviewCaptionLabel).UTF8();
    ASSERT_FALSE(caption.empty());
    // A disc with songs and no titles yet, and a disc of three movies alone: their own titles on the
    // buttons (an untitled one keeps the caption) and no artists, albums or songs buttons.
    struct Case {
        const char* name;
        std::vector<std::string> titles;
        bool songs;
    };
    const Case cases[] = {{"placeholders-and-songs", {}, true},
                          {"three-movies", {"Harbour at Dawn", "", "Night Train to Ostrava"}, false}};
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // As many buttons as titles, in the shown made for that many; without titles, the largest.
        const int buttons = row.titles.empty() ? most : int(row.titles.size());
        const tVideoMenuMeasurements& shown = *theme.record.GetVideoMeasurements(buttons);
        ASSERT_EQ(buttons, shown.buttonCount);
        PageJob job;
        job.Add(shown.backgroundLayer);
        for (int i = 0; i < buttons; ++i) {
            const tMenuButtonMeasurements& button = shown.buttons[size_t(i)];
            job.Add(button.backgroundLayer);
            // The image layer is added with its positive id, so the preview is expected to show
            // the theme's own sample picture in each frame.
            job.Add(button.imageLayer);
            job.Add(button.frameLayer);
        }
        AddPageExtras(job, shown, row.songs);
        job.texts.emplace_back(shown.titleLayer, "Preview");
        UDVDMenu::PreviewContent content{TCFString("Preview"), {}, row.songs};
        for (int i = 0; i < buttons; ++i) {
            // The range check comes first because the case without titles has more buttons than
            // titles. Among the three movies, button 1 has an empty title and falls back to the
            // caption.
            const bool titled = size_t(i) < row.titles.size() && !row.titles[size_t(i)].empty();
            job.texts.emplace_back(shown.buttons[size_t(i)].textLayers[0],
                                   titled ? row.titles[size_t(i)] : caption);
        }
        for (const std::string& title : row.titles)
            content.buttonTitles.emplace_back(QString::fromStdString(title));
        if (row.songs) {
            const std::pair<int16_t, const char*> labels[] = {{UDVDMenu::kArtistsLabel, "artists"},
                                                              {UDVDMenu::kAlbumsLabel, "albums"},
                                                              {UDVDMenu::kSongsLabel, "songs"}};
            for (size_t k = 0; k < 3; ++k)
                job.texts.emplace_back(shown.smartButtons[k].textLayers[0],
                                       TCFString::Res(UDVDMenu::kLabelList, labels[k].first).UTF8());
        }

        const TempFolder folder;
        QImage preview;
        // Render hands back only file paths, so the lambda keeps the image for the checks of size
        // and format. They look at the preview before any scaling or conversion.
        const Rendered page = Render(path, job, 320, 240, folder.Path(), row.name, [&] {
            preview = UDVDMenu::CreateDynamicPreview(&theme.record, content);
            return preview;
        });
        EXPECT_EQ(QSize(320, 240), preview.size());
        EXPECT_EQ(QImage::Format_RGB32, preview.format());
        EXPECT_GE(PSNR(page.ours, page.theirs), 35.0);
    }

    EXPECT_EQ(int32_t(kErrNilPointer), ErrorOf([] { UDVDMenu::CreateDynamicPreview(nullptr, {}); }));
    // A button without an image layer has nowhere to show its picture: it is drawn without one.
    tVideoMenuMeasurements frameless = layout;
    // The change is made to a copy of the layout, so the theme's record stays as it was loaded.
    frameless.buttons[0].imageLayer = 0;
    DVDMenuPageSpec plain;
    plain.themeFile = theme.file.get();
    plain.layout = &frameless;
    plain.buttonCount = 1;
    EXPECT_FALSE(UDVDMenu::CreateMenuGWorld(plain).isNull());
    DVDMenuPageSpec noLayout;
    noLayout.themeFile = theme.file.get();
    // The spec has a file but no layout; the next check turns this round, with a layout but no
    // file. Either gap must raise the same error.
    EXPECT_EQ(int32_t(kErrNilPointer), ErrorOf([&] { UDVDMenu::CreateMenuGWorld(noLayout); }));
    DVDAudioTitlePageSpec noFile;
    noFile.layout = theme.record.GetAudioTitleMeasurements(1);
    EXPECT_EQ(int32_t(kErrNilPointer), ErrorOf([&] { UDVDMenu::CreateAudioTitleGWorld(noFile); }));
}

}  // namespace
