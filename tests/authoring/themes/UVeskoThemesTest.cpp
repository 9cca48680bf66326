#include "authoring/themes/UVeskoThemes.h"
#include "authoring/themes/CPSFile.h"
#include "authoring/themes/CVeskoTheme.h"
#include "core/LException.h"
#include "core/prefs/CVeskoPrefs.h"
#include "core/types/Formatting.h"

#include "support/ErrorOf.h"
#include "support/Shell.h"
#include "support/TestFiles.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

fs::path SourceFolder()
{
    return ProgramFolder().parent_path() / fs::path(__FILE__).parent_path();
}

fs::path ProgramThemes()
{
    return SourceFolder() / "../../../resources/themes";
}

// Small themes drawn by our generator, whole or with a part taken out.
const fs::path& Variants()
{
    static TempFolder folder;
    static const bool made = [] {
        ShellOutput(Quoted((SourceFolder() / "make-theme-variants").string()) + " " +
                    Quoted(folder.Path().string()));
        return true;
    }();
    (void)made;
    return folder.Path();
}

CPSFile Open(const fs::path& file)
{
    return CPSFile(TFSSpec::FromPOSIXPath(file.string()));
}

bool Validate(const fs::path& file, CVeskoTheme& theme, std::vector<std::string>& diagnostics)
{
    return UVeskoThemes::ValidateThemePSFile(Open(file), theme, &diagnostics);
}

std::string Joined(const std::vector<std::string>& lines)
{
    std::string all;
    for (const std::string& line : lines)
        all += line + "\n";
    return all;
}

void ExpectWholeButton(const CPSFile& file, const tMenuButtonMeasurements& button)
{
    EXPECT_GT(button.buttonLayer, 0);
    EXPECT_GT(button.backgroundLayer, 0);
    EXPECT_GT(button.textLayers[0], 0);
    EXPECT_GT(button.numberLayer, 0);
    EXPECT_GT(button.imageLayer, 0);
    EXPECT_GT(button.frameLayer, 0);
    EXPECT_GT(button.selectedFrameLayer, 0);
    EXPECT_EQ(button.imageRect, file.GetLayerRect(button.imageLayer));
    EXPECT_LT(button.imageRect.left, button.imageRect.right);
    EXPECT_NE(button.texts[0].text[0], 0);
    EXPECT_NE(button.numberText.text[0], 0);
}

void ExpectSmallButton(const tMenuButtonMeasurements& button)
{
    EXPECT_GT(button.buttonLayer, 0);
    EXPECT_GT(button.backgroundLayer, 0);
    EXPECT_GT(button.textLayers[0], 0);
    EXPECT_GT(button.frameLayer, 0);
    EXPECT_GT(button.selectedFrameLayer, 0);
    EXPECT_EQ(button.imageLayer, 0);  // smart and shuffle buttons have no picture
}

void ExpectNavigation(const tMenuNavigationMeasurements& navigation, const Rect& page, const CPSFile& file)
{
    for (const tThemeLayerRect* place : {&navigation.backward, &navigation.upward, &navigation.forward})
        EXPECT_EQ(place->rect, file.GetLayerRect(place->layer)) << place->layer;
    const int16_t widening = int16_t((page.right - page.left) / 72);
    for (const tThemeLayerRect* selected :
         {&navigation.backwardSelected, &navigation.upwardSelected, &navigation.forwardSelected}) {
        ASSERT_GT(selected->layer, 0);
        EXPECT_EQ(selected->rect.right, file.GetLayerRect(selected->layer).right + widening);
    }
}

template <class Layout>
void ExpectLayouts(const CPSFile& file, const std::vector<Layout>& layouts)
{
    ASSERT_FALSE(layouts.empty());
    int32_t previous = 0;
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.buttonCount);
        EXPECT_GT(layout.buttonCount, previous);  // in layout-number order
        previous = layout.buttonCount;
        EXPECT_EQ(layout.imageRect, file.GetImageRect());
        EXPECT_GT(layout.backgroundLayer, 0);
        EXPECT_GT(layout.titleLayer, 0);
        for (int32_t b = 0; b < layout.buttonCount; ++b)
            ExpectWholeButton(file, layout.buttons[size_t(b)]);
        EXPECT_EQ(layout.buttons[size_t(layout.buttonCount)].buttonLayer, 0);
        if constexpr (requires { layout.smartButtons; }) {
            ExpectNavigation(layout.navigation, layout.imageRect, file);
            for (const tMenuButtonMeasurements& smart : layout.smartButtons)
                ExpectSmallButton(smart);
        } else if constexpr (requires { layout.shuffleButton; }) {
            ExpectNavigation(layout.navigation, layout.imageRect, file);
            ExpectSmallButton(layout.shuffleButton);
        }
    }
}

struct MenuTargetRecord : UVeskoThemes::MenuTarget {
    int32_t itemCount = -1;
    std::vector<std::string> items;
    size_t failAt = SIZE_MAX;

    void SetItemCount(int32_t count) override { itemCount = count; }
    int32_t AppendLiteralItem(const TCFString& text) override
    {
        if (items.size() == failAt)
            return -108;
        items.push_back(text.UTF8());
        return 0;
    }
};

// Three theme folders of our own, found in place of the standard ones, and preferences of our own.
class ThemeFolders {
public:
    ThemeFolders() : fPrefs(false)
    {
        gPrefs = &fPrefs;
        for (const char* name : {"program", "beside", "user"})
            fs::create_directories(fRoot / name);
        UVeskoThemes::SetThemeDirsForTesting({Folder(0).string(), Folder(1).string(), Folder(2).string()});
    }
    ~ThemeFolders()
    {
        UVeskoThemes::SetThemeDirsForTesting({});
        gPrefs = nullptr;
    }
    ThemeFolders(const ThemeFolders&) = delete;
    ThemeFolders& operator=(const ThemeFolders&) = delete;

    fs::path Folder(int n) const { return fRoot / (n == 0 ? "program" : n == 1 ? "beside" : "user"); }
    fs::path Add(int n, const std::string& variant, const std::string& as = "") const
    {
        const fs::path to = Folder(n) / (as.empty() ? variant : as);
        fs::copy_file(Variants() / variant, to);
        return to;
    }
    CVeskoPrefs& Prefs() { return fPrefs; }

private:
    TempFolder fRoot;
    CVeskoPrefs fPrefs;
};

std::vector<std::string> ThemeNames()
{
    std::vector<std::string> names;
    for (int32_t n = 0; n < UVeskoThemes::GetThemeCount(); ++n)
        names.push_back(UVeskoThemes::GetIndThemeInfo(n)->name.UTF8());
    return names;
}

}  // namespace

// Every theme the program installs has what each kind of menu page needs.
TEST(MenuThemes, ProgramThemesAreWhole)
{
    std::vector<std::string> names;
    for (const std::string& name : SortedNames(ProgramThemes())) {
        SCOPED_TRACE(name);
        names.push_back(name);
        const CPSFile file = Open(ProgramThemes() / name);
        CVeskoTheme theme;
        std::vector<std::string> diagnostics;
        ASSERT_TRUE(UVeskoThemes::ValidateThemePSFile(file, theme, &diagnostics)) << Joined(diagnostics);
        EXPECT_EQ(theme.name, file.GetTitle());
        EXPECT_TRUE(theme.identifier.HasPrefix(TCFString(UVeskoThemes::kIdentifierPrefix)));
        EXPECT_EQ(theme.version, VersionStrToNum("1.0"));
        EXPECT_FALSE(theme.preview.isNull());
        ExpectLayouts(file, theme.videoLayouts);
        ExpectLayouts(file, theme.slideshowLayouts);
        ExpectLayouts(file, theme.audioMenuLayouts);
        ExpectLayouts(file, theme.audioTitleLayouts);
        const bool wide = name == "night-stage.psd";
        EXPECT_NEAR(file.GetDisplayAspectRatio(), wide ? 16.0 / 9 : 4.0 / 3, 0.01);
        if (name != UVeskoThemes::kNoMenuFileName) {
            EXPECT_GT(theme.videoLayouts.front().includeCount, 0);
        }
    }
    EXPECT_EQ(names, (std::vector<std::string>{"NoMenu.psd", "night-stage.psd", "picture-frames.psd",
                                               "plain-slate.psd"}));
    // The music pages list a song's title, artist and time.
    CVeskoTheme music;
    std::vector<std::string> diagnostics;
    ASSERT_TRUE(Validate(ProgramThemes() / "night-stage.psd", music, diagnostics));
    const tAudioMenuMeasurements* songs = music.GetAudioMenuMeasurements(12);
    ASSERT_NE(songs, nullptr);
    EXPECT_EQ(songs->buttonCount, 12);
    EXPECT_GT(songs->buttons[0].textLayers[2], 0);
}

// Texts are widened away from their alignment; navigation and includes fall back on the document's.
TEST(MenuThemes, MeasurementsOfAWholeTheme)
{
    const CPSFile file = Open(Variants() / "whole.psd");
    CVeskoTheme theme;
    std::vector<std::string> diagnostics;
    ASSERT_TRUE(UVeskoThemes::ValidateThemePSFile(file, theme, &diagnostics)) << Joined(diagnostics);
    EXPECT_EQ(theme.name.UTF8(), "Variant whole");
    EXPECT_EQ(theme.identifier.UTF8(), "test.whole");
    ASSERT_EQ(theme.videoLayouts.size(), 2u);
    const tVideoMenuMeasurements& layout = theme.videoLayouts[1];
    EXPECT_EQ(layout.buttonCount, 2);
    const int16_t menu = file.GetLayerPathIndex(0, "main menu");
    EXPECT_EQ(layout.layoutLayer, file.GetLayerPathIndex(menu, "layout 2"));

    PSTextInfo plain;
    ASSERT_TRUE(file.GetTextLayerInfo(layout.titleLayer, plain));
    ASSERT_EQ(plain.justification, 2);  // centred
    EXPECT_EQ(layout.titleText.left, plain.left - 5);
    EXPECT_EQ(layout.titleText.right, plain.right + 5);
    const tMenuButtonMeasurements& button = layout.buttons[0];
    ASSERT_TRUE(file.GetTextLayerInfo(button.textLayers[0], plain));
    ASSERT_EQ(plain.justification, 0);  // left
    EXPECT_EQ(button.texts[0].left, plain.left);
    EXPECT_EQ(button.texts[0].right, plain.right + 10);
    EXPECT_STREQ(button.texts[0].text.data(), "Movie 1");
    EXPECT_GT(button.textLayers[1], 0);
    EXPECT_EQ(button.textLayers[2], 0);  // text 3 is not there

    // The navigation comes from "default", the include list ends with the document's own.
    const int16_t defaults = file.GetLayerPathIndex(0, "default");
    EXPECT_EQ(layout.navigation.forward.layer, file.GetLayerPathIndex(defaults, "forward"));
    EXPECT_EQ(layout.backgroundLayer, file.GetLayerPathIndex(defaults, "background"));
    const int16_t vignette = file.GetLayerPathIndex(file.GetLayerPathIndex(0, "include"), "vignette");
    ASSERT_EQ(layout.includeCount, 1);
    EXPECT_EQ(layout.includeLayers[0], vignette);

    // A right-justified text grows to the left.
    const CPSFile wide = Open(ProgramThemes() / "night-stage.psd");
    ASSERT_TRUE(wide.GetTextLayerInfo(
        wide.GetLayerPathIndex(
            wide.GetLayerPathIndex(
                wide.GetLayerPathIndex(wide.GetLayerPathIndex(0, "playlist menu"), "layout 4"), "button 1"),
            "text 2"),
        plain));
    ASSERT_EQ(plain.justification, 1);
    PSTextInfo widened;
    ASSERT_TRUE(GetTextLayerInfoWithAdjustment(
        wide,
        wide.GetLayerPathIndex(
            wide.GetLayerPathIndex(
                wide.GetLayerPathIndex(wide.GetLayerPathIndex(0, "playlist menu"), "layout 4"), "button 1"),
            "text 2"),
        widened));
    EXPECT_EQ(widened.left, plain.left - 10);
    EXPECT_EQ(widened.right, plain.right);
}

// What a layout or a document lacks decides whether it is used, and is told.
TEST(MenuThemes, IncompleteThemes)
{
    const struct {
        const char* variant;
        bool valid;
        const char* diagnostic;
    } cases[] = {
        {"layout-2-only.psd", true, ""},
        {"buttons-1-2-4.psd", true, ""},
        {"no-songs.psd", false, "main menu -> smart button songs is missing"},
        {"no-songs.psd", false, "there are no valid layouts in main menu"},
        {"no-shuffle.psd", false, "slideshow menu -> button shuffle is missing"},
        {"no-audio-title.psd", false, "layer audio title is missing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.variant);
        CVeskoTheme theme;
        std::vector<std::string> diagnostics;
        EXPECT_EQ(Validate(Variants() / c.variant, theme, diagnostics), c.valid) << Joined(diagnostics);
        if (*c.diagnostic) {
            EXPECT_NE(std::find(diagnostics.begin(), diagnostics.end(), c.diagnostic), diagnostics.end())
                << Joined(diagnostics);
        }
    }
    CVeskoTheme theme;
    std::vector<std::string> diagnostics;
    ASSERT_TRUE(Validate(Variants() / "layout-2-only.psd", theme, diagnostics));
    ASSERT_EQ(theme.videoLayouts.size(), 1u);  // valid through layout 2
    EXPECT_EQ(theme.videoLayouts[0].buttonCount, 2);
    ASSERT_TRUE(Validate(Variants() / "buttons-1-2-4.psd", theme, diagnostics));
    ASSERT_EQ(theme.videoLayouts.size(), 1u);
    EXPECT_EQ(theme.videoLayouts[0].buttonCount, 2);  // the search stops at the missing button 3
    EXPECT_EQ(theme.videoLayouts[0].buttons[2].buttonLayer, 0);
}

// The layout for n buttons has the fewest that still hold n, else the most; ties keep the first.
TEST(MenuThemes, LayoutChoiceByButtonCount)
{
    CVeskoTheme theme;
    std::vector<std::string> diagnostics;
    ASSERT_TRUE(Validate(Variants() / "counted.psd", theme, diagnostics)) << Joined(diagnostics);
    const struct {
        int32_t n;
        int32_t chosen;
    } cases[] = {{5, 6}, {12, 12}, {20, 12}, {0, 4}, {4, 4}, {7, 12}, {-3, 4}};
    for (const auto& c : cases) {
        ASSERT_NE(theme.GetVideoMeasurements(c.n), nullptr);
        EXPECT_EQ(theme.GetVideoMeasurements(c.n)->buttonCount, c.chosen) << c.n;
    }
    CVeskoTheme ties;
    for (int32_t count : {3, 8, 8, 2}) {
        tSlideshowMenuMeasurements layout;
        layout.buttonCount = count;
        layout.layoutLayer = int16_t(ties.slideshowLayouts.size() + 1);
        ties.slideshowLayouts.push_back(layout);
    }
    EXPECT_EQ(ties.GetSlideshowMenuMeasurements(6)->layoutLayer, 2);
    EXPECT_EQ(ties.GetSlideshowMenuMeasurements(9)->layoutLayer, 2);
    EXPECT_EQ(ties.GetSlideshowMenuMeasurements(1)->layoutLayer, 4);
    EXPECT_EQ(ties.GetAudioMenuMeasurements(1), nullptr);
    EXPECT_EQ(ties.GetAudioTitleMeasurements(1), nullptr);
}

// The folders are searched in order; copies of one theme merge into the newest, at the first one's
// place; damaged and incomplete documents are left out and listed, never fatal.
TEST(MenuThemeRegistry, FindsMergesAndSkipsDamagedThemes)
{
    const ThemeFolders folders;
    folders.Add(0, "Shared Look.psd");
    folders.Add(0, "whole.psd");
    folders.Add(0, "NoMenu.psd");
    WriteText(folders.Folder(0) / "notes.psd.txt", "not a theme");
    const fs::path newer = folders.Add(2, "shared-newer.psd");
    folders.Add(1, "no-preview.psd");
    folders.Add(1, "no-preview.jpg");
    folders.Add(1, "no-preview.png");
    folders.Add(1, "NoMenu.psd");  // only the program's own plain theme counts
    const fs::path incomplete = folders.Add(1, "no-songs.psd");
    const std::vector<uint8_t> whole = ReadBytes(Variants() / "whole.psd");
    const fs::path cut = folders.Folder(1) / "cut.psd";
    WriteBytes(cut, std::span(whole).first(30000));  // inside the layer records
    std::vector<uint8_t> mutated = whole;
    for (size_t at = 200; at < 40000; at += 61)  // over the layer records
        mutated[at] ^= 0x5A;
    const fs::path damaged = folders.Folder(2) / "mutated.psd";
    WriteBytes(damaged, mutated);
    WriteBytes(folders.Folder(2) / "random.psd", RandomBytes(4096));

    // The user's newer copy of the shared theme stands at the program's copy's place.
    EXPECT_EQ(ThemeNames(),
              (std::vector<std::string>{"Variant shared-newer", "Variant whole", "Variant no-preview"}));
    const CVeskoTheme* shared = UVeskoThemes::GetIndThemeInfo(0);
    EXPECT_EQ(shared->fileSpec.GetPOSIXPath(), newer.string());
    EXPECT_EQ(shared->version, VersionStrToNum("1.0.1"));
    EXPECT_EQ(UVeskoThemes::GetThemeIndexByName(TCFString("Variant no-preview")), 2);
    EXPECT_EQ(UVeskoThemes::GetThemeIndexByName(TCFString("variant no-preview")), -1);
    EXPECT_EQ(UVeskoThemes::GetIndThemeInfo(3), nullptr);

    // A theme without a preview layer takes the JPEG beside it before the PNG.
    EXPECT_EQ(UVeskoThemes::GetIndThemeInfo(2)->preview.size(), QSize(40, 30));

    std::vector<std::string> invalid;
    for (const UVeskoThemes::InvalidTheme& left : UVeskoThemes::GetInvalidThemes()) {
        invalid.push_back(left.file.GetPOSIXPath());
        EXPECT_FALSE(left.reason.empty());
    }
    std::sort(invalid.begin(), invalid.end());
    std::vector<std::string> expected{cut.string(), incomplete.string()};
    // Should the mutations leave the document readable and whole, it is one more copy of "whole".
    bool mutatedIsTheme = false;
    try {
        CVeskoTheme mutatedTheme;
        std::vector<std::string> diagnostics;
        mutatedIsTheme = Validate(damaged, mutatedTheme, diagnostics);
    } catch (const LException&) {
    }
    if (!mutatedIsTheme)
        expected.push_back(damaged.string());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(invalid, expected);
}

// With on-disc menus off the plain theme is rendered with, when the program has one.
TEST(MenuThemeRegistry, PlainThemeWhenMenusAreOff)
{
    ThemeFolders folders;
    folders.Add(0, "whole.psd");
    folders.Add(0, "NoMenu.psd");
    folders.Prefs().SetMakeOnDiscMenu(false);
    const CVeskoTheme* plain = UVeskoThemes::GetCurrentTheme();
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->name.UTF8(), "Variant NoMenu");
    EXPECT_NE(plain->GetFile(), nullptr);
    folders.Prefs().SetMakeOnDiscMenu(true);
    EXPECT_EQ(UVeskoThemes::GetCurrentTheme()->name.UTF8(), "Variant whole");

    fs::remove(folders.Folder(0) / "NoMenu.psd");
    UVeskoThemes::ResetThemes();
    folders.Prefs().SetMakeOnDiscMenu(false);
    EXPECT_EQ(UVeskoThemes::GetCurrentTheme()->name.UTF8(), "Variant whole");
}

// The chosen theme is remembered; a theme that fails to load leaves the current one in place.
TEST(MenuThemeRegistry, SelectionIsRememberedAndSurvivesAFailedLoad)
{
    ThemeFolders folders;
    folders.Add(0, "Shared Look.psd");
    folders.Add(0, "whole.psd");
    folders.Add(0, "whole.psd", "x-broken.psd");
    ASSERT_EQ(UVeskoThemes::GetThemeCount(), 3);
    EXPECT_EQ(UVeskoThemes::GetThemeIndex(), 0);
    // Whole when the themes were found, cut short inside its layer records since.
    const std::vector<uint8_t> whole = ReadBytes(Variants() / "whole.psd");
    WriteBytes(folders.Folder(0) / "x-broken.psd", std::span(whole).first(30000));

    EXPECT_EQ(UVeskoThemes::SetThemeIndex(3), -43);
    EXPECT_EQ(UVeskoThemes::SetThemeIndex(-1), -43);
    EXPECT_EQ(UVeskoThemes::SetThemeIndex(1), 0);
    const CVeskoTheme* current = UVeskoThemes::GetCurrentTheme();
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current->name.UTF8(), "Variant whole");
    ASSERT_NE(current->GetFile(), nullptr);
    EXPECT_FALSE(current->videoLayouts.empty());

    try {
        UVeskoThemes::SetThemeIndex(2);
        ADD_FAILURE() << "a theme cut short was made current";
    } catch (const LException& failure) {
        EXPECT_EQ(failure.GetErrorCode(), -208);
        EXPECT_THAT(failure.GetErrorString().UTF8(), ::testing::HasSubstr("x-broken.psd"));
    }
    EXPECT_EQ(UVeskoThemes::GetThemeIndex(), 1);
    EXPECT_EQ(UVeskoThemes::GetCurrentTheme()->name.UTF8(), "Variant whole");
    EXPECT_EQ(ErrorOf([] { UVeskoThemes::GetIndThemeInfo(2); }), -208);
    EXPECT_EQ(UVeskoThemes::GetThemeCount(), 3);  // it stays listed

    UVeskoThemes::ReleaseCurrentTheme();
    EXPECT_EQ(UVeskoThemes::GetCurrentTheme()->name.UTF8(), "Variant whole");
    EXPECT_NE(UVeskoThemes::GetCurrentTheme()->GetFile(), nullptr);

    // The next run starts with the stored theme, or with the first when that is gone.
    UVeskoThemes::ResetThemes();
    EXPECT_EQ(UVeskoThemes::GetThemeIndex(), 1);
    fs::remove(folders.Folder(0) / "whole.psd");
    folders.Add(0, "layout-2-only.psd", "whole 2.psd");
    UVeskoThemes::ResetThemes();
    EXPECT_EQ(UVeskoThemes::GetThemeIndex(), 0);
    EXPECT_EQ(UVeskoThemes::GetCurrentTheme()->name.UTF8(), "Variant Shared Look");
}

// A picture saved as a layered document in the program's own folder is no theme: it is left out and
// listed as the user's would be, and the disc is made with the theme that is one, not failed with -208.
TEST(MenuThemeRegistry, APictureInTheProgramsFolderIsLeftOut)
{
    ThemeFolders folders;
    const fs::path picture = folders.Folder(0) / "A Holiday Photo.psd";
    ShellOutput("convert -seed 7 -size 96x72 plasma:fractal -attenuate 0.4 +noise Gaussian " +
                Quoted(picture.string()));
    ASSERT_TRUE(CPSFile::IsPSFile(TFSSpec::FromPOSIXPath(picture.string())));
    folders.Add(0, "whole.psd");
    EXPECT_EQ(ThemeNames(), std::vector<std::string>{"Variant whole"});
    const CVeskoTheme* current = UVeskoThemes::GetCurrentTheme();
    ASSERT_NE(current, nullptr);
    EXPECT_NE(current->GetFile(), nullptr);
    const std::vector<UVeskoThemes::InvalidTheme> invalid = UVeskoThemes::GetInvalidThemes();
    ASSERT_EQ(invalid.size(), 1u);
    EXPECT_EQ(invalid[0].file.GetPOSIXPath(), picture.string());
}

// The themes menu holds one item per theme, after the items before `firstItem`.
TEST(MenuThemeRegistry, ThemesMenu)
{
    ThemeFolders folders;
    MenuTargetRecord menu;
    EXPECT_EQ(UVeskoThemes::BuildThemesMenu(nullptr, 1), -43);
    EXPECT_EQ(UVeskoThemes::BuildThemesMenu(&menu, 3), -43);  // no themes
    EXPECT_EQ(menu.itemCount, 2);

    folders.Add(0, "Shared Look.psd");
    folders.Add(0, "whole.psd");
    UVeskoThemes::ResetThemes();
    menu = MenuTargetRecord();
    EXPECT_EQ(UVeskoThemes::BuildThemesMenu(&menu, 3), 0);
    EXPECT_EQ(menu.itemCount, 2);
    // Every listed theme has been read, so each is named by its document's title.
    EXPECT_EQ(menu.items, (std::vector<std::string>{"Variant Shared Look", "Variant whole"}));
    MenuTargetRecord failing;
    failing.failAt = 1;
    EXPECT_EQ(UVeskoThemes::BuildThemesMenu(&failing, 1), -108);
    EXPECT_EQ(failing.items.size(), 1u);
}

// The standard folders: the program's own themes beside it, and the user's folder, made when missing.
TEST(MenuThemeRegistry, StandardFolders)
{
    UVeskoThemes::SetThemeDirsForTesting({});
    const char* data = std::getenv("XDG_DATA_HOME");
    ASSERT_NE(data, nullptr);  // the tests' own home
    const fs::path user = fs::path(data) / "quilvar" / "Menu Themes";
    fs::remove_all(user);
    TFSSpec folder;
    ASSERT_TRUE(UVeskoThemes::GetThemeDir(2, folder));
    EXPECT_EQ(folder.GetPOSIXPath(), user.string());
    EXPECT_TRUE(fs::is_directory(user));
    // The build keeps the program's themes where an installed program has them.
    ASSERT_TRUE(UVeskoThemes::GetThemeDir(0, folder));
    EXPECT_TRUE(fs::exists(fs::path(folder.GetPOSIXPath()) / "plain-slate.psd"));
    EXPECT_FALSE(UVeskoThemes::GetThemeDir(3, folder));
    EXPECT_FALSE(UVeskoThemes::GetThemeDir(-1, folder));
}
