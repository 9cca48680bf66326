/*
 * Finds theme documents in up to three folders, measures their named layer groups into layouts,
 * and keeps the selected theme open for the renderers. A search passes each candidate through
 * OpenAndValidate to ValidateThemePSFile, which measures group by group, layout by layout and
 * button by button; what fails is filed with a reason. One registry behind a mutex holds the
 * results and is filled by the first call that needs it. Listed themes carry measurements but no
 * open document, so selecting one reads its file again. Pointers handed out lead into the registry
 * and outlive neither a reset nor a change of what they show.
 */
#include "authoring/themes/UVeskoThemes.h"

#include "authoring/themes/CPSFile.h"
#include "core/LException.h"
#include "core/prefs/CVeskoPrefs.h"
#include "core/types/Formatting.h"
#include "core/types/UFSSpec.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/Resources.h"

#include <QFileInfo>
#include <QImageReader>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <new>
#include <optional>
#include <type_traits>

namespace {

// The groups and layers a theme document is read by.
constexpr char kPreviewLayer[] = "preview";
constexpr char kDefaultGroup[] = "default";
constexpr char kIncludeGroup[] = "include";
constexpr char kMainMenuGroup[] = "main menu";
constexpr char kSlideshowMenuGroup[] = "slideshow menu";
constexpr char kPlaylistMenuGroup[] = "playlist menu";
constexpr char kAudioTitleGroup[] = "audio title";
constexpr char kTitleLayer[] = "title";
constexpr char kBackgroundLayer[] = "background";
constexpr char kNumberLayer[] = "vcd number";
constexpr char kImageLayer[] = "image";
constexpr char kFrameLayer[] = "frame";
constexpr char kSelectedFrameLayer[] = "frame selected";
constexpr char kShuffleButton[] = "shuffle";
constexpr const char* kSmartButtonNames[kThemeSmartButtons] = {"artists", "albums", "songs"};
constexpr char kIdentifierKey[] = "identifier";
constexpr char kVersionKey[] = "version";
// Pictures beside a theme document that stand for its preview, in the order they are looked for.
constexpr const char* kPreviewSuffixes[] = {".jpg", ".jpeg", ".png"};
// A selected navigation button's rectangle reaches further right by this part of the page's width.
constexpr int32_t kSelectedWidening = 72;

enum class LayoutKind { kVideo, kShuffle, kAudioTitle };

// A layer inside `group` by a numbered name such as "button 3".
int16_t Numbered(const CPSFile& file, int16_t group, const char* base, int32_t number)
{
    char name[64];
    // The bases in use are "text", "button" and "layout" with numbers up to 33, so the name is
    // never cut.
    std::snprintf(name, sizeof name, "%s %d", base, number);
    return file.GetLayerPathIndex(group, name);
}

tThemeLayerRect LayerAndBounds(const CPSFile& file, int16_t layer)
{
    // An absent layer gets an empty rectangle, and the document is asked only about layers that
    // exist.
    return {layer, layer > 0 ? file.GetLayerRect(layer) : Rect{}};
}

// What every layout of a document falls back on or adds.
struct ThemeContext {
    // Copied into every layout as its page; its width also sets how far selected navigation
    // buttons are widened.
    Rect page{};
    // Index of the group "default", 0 or less when the document has none.
    int16_t defaults = 0;
    std::vector<int16_t> includes;
    // Borrowed from the caller; null drops the notes.
    std::vector<std::string>* diagnostics = nullptr;

    // The hidden this pointer counts as argument 1, so the format is argument 2 and its values
    // start at 3.
    __attribute__((format(printf, 2, 3))) void Note(const char* format, ...) const
    {
        if (!diagnostics)
            return;
        char line[256] = {};
        va_list values;
        va_start(values, format);
        // A note longer than 255 characters is cut, never written past the buffer.
        std::vsnprintf(line, sizeof line, format, values);
        va_end(values);
        diagnostics->emplace_back(line);
    }
};

// The plain layers of an include group, nested ones too, top to bottom.
std::vector<int16_t> IncludeLayers(const CPSFile& file, int16_t group)
{
    if (group <= 0)
        return {};
    int16_t found[kThemeMaxIncludes] = {};
    const int32_t count =
        file.GetFolderItems(group, CPSFile::kFolderLayers | CPSFile::kFolderNested, kThemeMaxIncludes, found);
    // The count is held to the array's size before it becomes an end pointer, so a negative answer
    // gives an empty list.
    return std::vector<int16_t>(found, found + std::clamp<int32_t>(count, 0, kThemeMaxIncludes));
}

// A layer of the layout, else of the group "default".
int16_t WithDefault(const CPSFile& file, int16_t layout, const ThemeContext& context, const char* name)
{
    // Only the background and the navigation buttons come through here; titles, item buttons and
    // smart or shuffle buttons must be in the layout itself.
    if (const int16_t own = file.GetLayerPathIndex(layout, name); own > 0)
        return own;
    return context.defaults > 0 ? file.GetLayerPathIndex(context.defaults, name) : int16_t(0);
}

// The parts of a button group. `full` adds the second and third texts, the number and the image, which
// smart and shuffle buttons do without.
tMenuButtonMeasurements MeasureButton(const CPSFile& file, int16_t group, bool full)
{
    tMenuButtonMeasurements button;
    button.buttonLayer = group;
    button.backgroundLayer = file.GetLayerPathIndex(group, kBackgroundLayer);
    const int32_t texts = full ? kThemeButtonTexts : 1;
    for (int32_t t = 0; t < texts; ++t) {
        const int16_t layer = Numbered(file, group, "text", t + 1);
        // Texts are numbered without gaps: a group with "text 1" and "text 3" gives only the
        // first, and the other entries keep layer 0.
        if (layer <= 0)
            break;
        button.textLayers[size_t(t)] = layer;
        GetTextLayerInfoWithAdjustment(file, layer, button.texts[size_t(t)]);
    }
    if (full) {
        button.numberLayer = file.GetLayerPathIndex(group, kNumberLayer);
        // The number keeps its rectangle as measured, without the slack the other texts get.
        if (button.numberLayer > 0)
            file.GetTextLayerInfo(button.numberLayer, button.numberText);
        const tThemeLayerRect image = LayerAndBounds(file, file.GetLayerPathIndex(group, kImageLayer));
        button.imageLayer = image.layer;
        button.imageRect = image.rect;
    }
    const tThemeLayerRect frame = LayerAndBounds(file, file.GetLayerPathIndex(group, kFrameLayer));
    button.frameLayer = frame.layer;
    button.frameRect = frame.rect;
    const tThemeLayerRect selected = LayerAndBounds(file, file.GetLayerPathIndex(group, kSelectedFrameLayer));
    button.selectedFrameLayer = selected.layer;
    button.selectedFrameRect = selected.rect;
    return button;
}

// Title, background and item buttons; false without a first button.
bool MeasureCommon(const CPSFile& file, int16_t layout, const ThemeContext& context,
                   tMenuLayoutMeasurements& measured)
{
    measured.layoutLayer = layout;
    measured.imageRect = context.page;
    measured.titleLayer = file.GetLayerPathIndex(layout, kTitleLayer);
    if (measured.titleLayer > 0)
        GetTextLayerInfoWithAdjustment(file, measured.titleLayer, measured.titleText);
    measured.backgroundLayer = WithDefault(file, layout, context, kBackgroundLayer);
    measured.buttonCount = 0;
    for (int32_t n = 1; n <= kThemeMaxButtons; ++n) {
        const int16_t group = Numbered(file, layout, "button", n);
        // The first missing number ends the list, so buttons 1, 2 and 4 give a count of 2.
        // Renderers can therefore take entries 0 to buttonCount - 1 as filled.
        if (group <= 0)
            break;
        measured.buttons[size_t(n - 1)] = MeasureButton(file, group, true);
        measured.buttonCount = n;
    }
    return measured.buttonCount > 0;
}

tMenuNavigationMeasurements MeasureNavigation(const CPSFile& file, int16_t layout,
                                              const ThemeContext& context)
{
    // Each look falls back on the group "default" by itself, so a layout may bring its own
    // "forward" and borrow "forward selected".
    auto place = [&](const char* name) {
        return LayerAndBounds(file, WithDefault(file, layout, context, name));
    };
    tMenuNavigationMeasurements navigation;
    navigation.backward = place("backward");
    navigation.backwardSelected = place("backward selected");
    navigation.upward = place("upward");
    navigation.upwardSelected = place("upward selected");
    navigation.forward = place("forward");
    navigation.forwardSelected = place("forward selected");
    // A page 720 pixels wide gives 10 pixels, one of 640 gives 8, as the division drops the
    // remainder.
    const int32_t widening = (context.page.right - context.page.left) / kSelectedWidening;
    // An absent layer is widened too: its rectangle then runs from 0 to the widening and is no
    // longer empty. Tell absence by the layer index, not by the rectangle.
    for (tThemeLayerRect* selected :
         {&navigation.backwardSelected, &navigation.upwardSelected, &navigation.forwardSelected})
        selected->rect.right =
            int16_t(std::clamp<int32_t>(selected->rect.right + widening, INT16_MIN, INT16_MAX));
    return navigation;
}

// The layout's own always-drawn layers, then the document's, 32 at most in all.
void AddIncludes(const CPSFile& file, int16_t layout, const ThemeContext& context,
                 tMenuLayoutMeasurements& measured)
{
    // The layout's own layers come first and so win the places: with 20 of its own and 20 of the
    // document's, the last 8 of the document's are left out.
    std::vector<int16_t> all = IncludeLayers(file, file.GetLayerPathIndex(layout, kIncludeGroup));
    all.insert(all.end(), context.includes.begin(), context.includes.end());
    measured.includeCount = int32_t(std::min<size_t>(all.size(), kThemeMaxIncludes));
    std::copy_n(all.begin(), measured.includeCount, measured.includeLayers.begin());
}

// Measures one layout of a kind; nothing when it lacks what its pages need.
template <class Layout>
std::optional<Layout> MeasureLayout(const CPSFile& file, const char* groupName, int16_t layout,
                                    const char* layoutName, const ThemeContext& context)
{
    Layout measured;
    const bool hasButtons = MeasureCommon(file, layout, context, measured);
    // An audio title has no navigation member, so this must be decided at compile time; a plain if
    // would not compile for that type.
    if constexpr (!std::is_same_v<Layout, tAudioTitleMeasurements>)
        measured.navigation = MeasureNavigation(file, layout, context);
    if (!hasButtons) {
        context.Note("%s -> layer %s has no valid buttons", groupName, layoutName);
        return std::nullopt;
    }
    // A video layout needs all three smart buttons: a single missing one drops the whole layout,
    // not just the button.
    if constexpr (std::is_same_v<Layout, tVideoMenuMeasurements>) {
        for (int32_t s = 0; s < kThemeSmartButtons; ++s) {
            const int16_t smart = file.GetLayerPathIndex(layout, kSmartButtonNames[s]);
            if (smart <= 0) {
                context.Note("%s -> smart button %s is missing", groupName, kSmartButtonNames[s]);
                return std::nullopt;
            }
            measured.smartButtons[size_t(s)] = MeasureButton(file, smart, false);
        }
    } else if constexpr (!std::is_same_v<Layout, tAudioTitleMeasurements>) {
        // Slideshow and playlist layouts arrive here, and both need a shuffle button of their own.
        const int16_t shuffle = file.GetLayerPathIndex(layout, kShuffleButton);
        if (shuffle <= 0) {
            context.Note("%s -> button %s is missing", groupName, kShuffleButton);
            return std::nullopt;
        }
        measured.shuffleButton = MeasureButton(file, shuffle, false);
    }
    AddIncludes(file, layout, context, measured);
    return measured;
}

// Layouts 1 to 33 of a top-level group (a missing number is skipped); false without any usable one.
template <class Layout>
bool MeasureGroup(const CPSFile& file, const char* groupName, const ThemeContext& context,
                  std::vector<Layout>& out)
{
    // Cleared first, so that a missing group leaves no layouts from an earlier measurement.
    out.clear();
    const int16_t group = file.GetLayerPathIndex(0, groupName);
    if (group <= 0) {
        context.Note("layer %s is missing", groupName);
        return false;
    }
    for (int32_t n = 1; n <= kThemeMaxLayouts; ++n) {
        const int16_t layout = Numbered(file, group, "layout", n);
        // Unlike buttons, layouts may have gaps: "layout 1" and "layout 3" become entries 0 and 1.
        // An entry's place in the vector is therefore not its number less one.
        if (layout <= 0)
            continue;
        char layoutName[32];
        std::snprintf(layoutName, sizeof layoutName, "layout %d", n);
        if (auto measured = MeasureLayout<Layout>(file, groupName, layout, layoutName, context))
            out.push_back(*measured);
    }
    if (out.empty()) {
        // Noted after the notes on single layouts, so the last note names the group that failed.
        context.Note("there are no valid layouts in %s", groupName);
        return false;
    }
    return true;
}

QImage ReadPicture(const std::string& path, const char* format)
{
    QImageReader reader(QString::fromStdString(path), format);
    // Turns the picture as its stored orientation asks, as photographs saved as JPEG often need.
    reader.setAutoTransform(true);
    QImage picture;
    // A picture that cannot be read becomes a null image, which the validation takes as no preview
    // and goes on to its next source.
    if (!reader.read(&picture))
        return QImage();
    return picture;
}

bool SameNameBlind(const TCFString& a, const char* b)
{
    return a.Lowercase() == TCFString(b).Lowercase();
}

bool IsDocumentCandidate(const TFSSpec& item)
{
    // The folder test comes first, so only files reach the two document tests.
    return !item.IsFolder() && CPSFile::HasPSFileInfo(item) && CPSFile::IsPSFile(item);
}

// "org.quilvar.themes." and the name without extension, in lower case and without blanks.
TCFString ResourceIdentifier(const TFSSpec& item)
{
    // "Blue Sky.psd" becomes the prefix followed by "bluesky". Only the plain space character is
    // taken out; other white space stays.
    QString base = item.GetName().RemoveSuffix().Lowercase().Ref();
    base.remove(u' ');
    return TCFString(QString(UVeskoThemes::kIdentifierPrefix) + base);
}

// The registry's state: one per program run.
struct Registry {
    // Recursive because locked functions call one another: a search calls GetThemeDir,
    // GetThemeIndexByName calls GetIndThemeInfo, and SetThemeDirsForTesting calls ResetThemes.
    // With a plain mutex these would lock themselves out.
    std::recursive_mutex mutex;
    bool inited = false;
    // Filled by FindThemes and not resized until a reset, which keeps pointers to its entries good
    // in between.
    std::vector<CVeskoTheme> themes;
    int32_t index = 0;
    CVeskoTheme current;  // a copy of the selected entry that owns the open document
    // Says that `current` was filled once. It stays true after ReleaseCurrentTheme has dropped the
    // document, so a user of the document must test `file` as well.
    bool currentLoaded = false;
    // The plain theme of folder 0, kept open, which stands in when the preferences ask for no
    // on-disc menu.
    std::optional<CVeskoTheme> noMenu;
    // Holds a file once at most, with the reason of its first failure.
    std::vector<UVeskoThemes::InvalidTheme> invalid;
    // When set, these replace all the standard folders; ResetThemes leaves them in place.
    std::optional<std::vector<std::string>> testFolders;
};

Registry& State()
{
    // Built on the first call, which the language makes safe between threads, so no other global
    // has to exist before it.
    static Registry registry;
    return registry;
}

// A document opened and measured; nothing, with the reason filed, when it cannot be read or is no
// usable theme.
std::optional<CVeskoTheme> OpenAndValidate(Registry& registry, const TFSSpec& item,
                                           std::shared_ptr<const CPSFile>* keep)
{
    std::string reason;
    try {
        auto file = std::make_shared<const CPSFile>(item);
        CVeskoTheme theme;
        std::vector<std::string> diagnostics;
        if (UVeskoThemes::ValidateThemePSFile(*file, theme, &diagnostics)) {
            // Without a taker the document is let go on return, so a search through many themes
            // does not leave them all open.
            if (keep)
                *keep = std::move(file);
            return theme;
        }
        // Validation stops at the first group that fails, so the last note is the one that
        // decided, such as "layer audio title is missing".
        reason = diagnostics.empty() ? "not a menu theme" : diagnostics.back();
    } catch (const LException& failure) {
        reason = "unreadable (" + std::to_string(failure.GetErrorCode()) + ")";
    } catch (const std::bad_alloc&) {
        reason = "too large to read";
    }
    // A file that fails again on a later load is not filed twice.
    const bool known =
        std::any_of(registry.invalid.begin(), registry.invalid.end(),
                    [&](const UVeskoThemes::InvalidTheme& other) { return other.file == item; });
    if (!known)
        registry.invalid.push_back({item, reason});
    return std::nullopt;
}

// A listed theme whose document no longer reads as one (it changed since it was found): -208 with the
// document's name and the reason it was filed under.
[[noreturn]] void ThrowUnusable(const Registry& registry, const TFSSpec& item)
{
    std::string reason = "not a menu theme";
    for (const UVeskoThemes::InvalidTheme& left : registry.invalid)
        if (left.file == item)
            reason = left.reason;
    LException::Throw(kErrBadFileFormat, TCFString("The menu theme \"") + item.GetName() +
                                             TCFString("\" cannot be used: ") + TCFString(reason.c_str()) +
                                             TCFString("."));
}

// The entry n validated and opened, for making it the current theme. The list entry keeps what was
// measured but no document; an entry that turns out invalid stays listed, no longer counted as
// measured, and -208 is thrown.
CVeskoTheme LoadTheme(Registry& registry, int32_t n)
{
    // The caller has checked that n is inside the list.
    CVeskoTheme& entry = registry.themes[size_t(n)];
    std::shared_ptr<const CPSFile> file;
    std::optional<CVeskoTheme> measured = OpenAndValidate(registry, entry.fileSpec, &file);
    if (!measured) {
        // Measured whole when it was found; it is read again before it is trusted again.
        entry.validated = false;
        ThrowUnusable(registry, entry.fileSpec);
    }
    measured->validated = true;
    // Order matters: the entry is copied while `measured` has no document, and only then is the
    // document added for the caller. Swapped, every theme once selected would stay open through
    // the list.
    entry = *measured;
    measured->file = std::move(file);
    return *measured;
}

void StoreThemePreference(const CVeskoTheme& theme)
{
    // Without preferences, or for a theme that has no valid file, the stored choice stays as it
    // was.
    if (gPrefs && theme.fileSpec.IsValid())
        gPrefs->SetThemeSpec(theme.fileSpec);
}

// Makes entry n the current theme; the index changes only once it has loaded.
void SelectTheme(Registry& registry, int32_t n)
{
    if (n < 0 || n >= int32_t(registry.themes.size()))
        return;
    // Loading throws when the document is unusable. With the result held in a local until then,
    // the earlier current theme and its index remain whole.
    CVeskoTheme loaded = LoadTheme(registry, n);
    registry.current = std::move(loaded);
    registry.currentLoaded = true;
    registry.index = n;
}

std::vector<TFSSpec> FolderItems(int32_t n)
{
    std::vector<TFSSpec> items;
    TFSSpec folder;
    if (UVeskoThemes::GetThemeDir(n, folder) && UFSSpec::GetFolderContents(folder, items, true) == kNoErr)
        // In the order a file manager shows them, so that the themes menu does not depend on the disk.
        UFSSpec::SortTFSSpecs(items);
    return items;
}

void FindThemes(Registry& registry)
{
    std::vector<CVeskoTheme> found;
    std::vector<std::string> searched;
    // Folders are taken in the order resources, program, user data, and this order decides the
    // places in the themes menu.
    for (int32_t n = 0; n < UVeskoThemes::kThemeDirCount; ++n) {
        TFSSpec folder;
        if (!UVeskoThemes::GetThemeDir(n, folder))
            continue;
        // One folder reached by two routes is searched once.
        const std::string path = folder.GetPOSIXPath();
        if (std::find(searched.begin(), searched.end(), path) != searched.end())
            continue;
        searched.push_back(path);
        for (const TFSSpec& item : FolderItems(n)) {
            if (!IsDocumentCandidate(item))
                continue;
            const bool isNoMenu = SameNameBlind(item.GetName(), UVeskoThemes::kNoMenuFileName);
            // The plain theme counts only in folder 0. A file of that name elsewhere matches none
            // of the branches and is left out, so it never shows up as a theme to choose.
            if (n == 0 && isNoMenu) {
                std::shared_ptr<const CPSFile> file;
                if (auto plain = OpenAndValidate(registry, item, &file)) {
                    plain->validated = true;
                    plain->file = std::move(file);
                    registry.noMenu = std::move(plain);
                }
            } else if (n == 0) {
                // A document in the program's folder is no more trusted than one of the user's: one that
                // is not a theme is left out here rather than failing the first disc built with it. The
                // program's themes merge with the user's copies by the name of their resource.
                if (auto theme = OpenAndValidate(registry, item, nullptr)) {
                    theme->validated = true;
                    theme->identifier = ResourceIdentifier(item);
                    found.push_back(std::move(*theme));
                }
            } else if (!isNoMenu) {
                // These keep the identifier that validation gave them, so one replaces a program
                // theme only when that identifier matches the resource's, letter case aside.
                if (auto theme = OpenAndValidate(registry, item, nullptr)) {
                    theme->validated = true;
                    found.push_back(std::move(*theme));
                }
            }
        }
    }
    // Copies of one theme keep the first one's place and the newest one's content.
    std::vector<bool> taken(found.size(), false);
    for (size_t i = 0; i < found.size(); ++i) {
        if (taken[i])
            continue;
        size_t best = i;
        const TCFString identity = found[i].identifier.Lowercase();
        // Starting at i marks the entry itself as taken too. For A version 1, B, A version 2 the
        // first round picks the newer A, the second B, and the third entry is passed over: the
        // list reads newer A, B.
        for (size_t j = i; j < found.size(); ++j) {
            if (taken[j] || found[j].identifier.Lowercase() != identity)
                continue;
            taken[j] = true;
            // Strictly greater, so equal versions keep the copy found first, the one in the
            // earlier folder.
            if (found[j].version > found[best].version)
                best = j;
        }
        registry.themes.push_back(found[best]);
    }
}

// The caller holds the mutex.
void InitLocked(Registry& registry)
{
    if (registry.inited)
        return;
    // The search is made once even when it finds nothing; only ResetThemes allows another.
    registry.inited = true;
    FindThemes(registry);
    if (registry.themes.empty())
        return;
    registry.index = 0;
    TFSSpec stored;
    // The stored choice counts only if its file still exists and was listed; otherwise the first
    // theme is taken. When copies were merged, only the file of the kept copy matches.
    if (gPrefs && gPrefs->GetThemeSpec(stored) && stored.IsValid() && stored.Exists()) {
        const auto match = std::find_if(registry.themes.begin(), registry.themes.end(),
                                        [&](const CVeskoTheme& theme) { return theme.fileSpec == stored; });
        if (match != registry.themes.end())
            registry.index = int32_t(match - registry.themes.begin());
    }
    // After a failure currentLoaded stays false, so GetCurrentTheme tries the load again and there
    // lets the exception through to its caller.
    try {
        SelectTheme(registry, registry.index);
    } catch (const LException&) {
        // A damaged stored theme is reported when it is rendered with, not at start.
    }
}

}  // namespace

void UVeskoThemes::InitThemes()
{
    Registry& registry = State();
    std::lock_guard lock(registry.mutex);
    InitLocked(registry);
}

const CVeskoTheme* UVeskoThemes::GetCurrentTheme()
{
    Registry& registry = State();
    std::lock_guard lock(registry.mutex);
    InitLocked(registry);
    // Tested before the list, so the plain theme is answered even when there is no other. Without
    // one, the selected theme serves instead.
    if (gPrefs && !gPrefs->GetMakeOnDiscMenu() && registry.noMenu)
        return &*registry.noMenu;
    if (registry.themes.empty())
        return nullptr;
    // The old document is dropped before the fallback loads, so a failure cannot leave it passing
    // for the current one. The preference follows only after a successful load.
    if (registry.index < 0 || registry.index >= int32_t(registry.themes.size())) {
        registry.current.file.reset();
        registry.currentLoaded = false;
        SelectTheme(registry, 0);
        StoreThemePreference(registry.current);
    }
    if (!registry.currentLoaded || !registry.current.file) {
        // Opened again, and measured again: the document may have changed since it was closed.
        SelectTheme(registry, registry.index);
    }
    // This is the registry's own copy: selecting another theme overwrites it, and
    // ReleaseCurrentTheme takes its document away.
    return &registry.current;
}

int32_t UVeskoThemes::GetThemeIndex()
{
    Registry& registry = State();
    std::lock_guard lock(registry.mutex);
    InitLocked(registry);
    // Also 0 when there are no themes; GetThemeCount tells the two cases apart.
    return registry.index;
}

int32_t UVeskoThemes::GetThemeCount()
{
    Registry& registry = State();
    std::lock_guard lock(registry.mutex);
    InitLocked(registry);
    return int32_t(registry.themes.size());
}

int32_t UVeskoThemes::SetThemeIndex(int32_t n)
{
    Registry& registry = State();
    std::lock_guard lock(registry.mutex);
    InitLocked(registry);
    if (n < 0 || n >= int32_t(registry.themes.size()))
        return kErrFileNotFound;
    // Choosing the selected theme again reads nothing, even when its document has been released;
    // GetCurrentTheme opens it when it is needed.
    if (n == registry.index && registry.currentLoaded)
        return kNoErr;
    // Throws for an unusable document, in which case neither the index nor the preference changes.
    SelectTheme(registry, n);
    StoreThemePreference(registry.current);
    return kNoErr;
}

const CVeskoTheme* UVeskoThemes::GetIndThemeInfo(int32_t n)
{
    Registry& registry = State();
    std::lock_guard lock(registry.mutex);
    InitLocked(registry);
    if (n < 0 || n >= int32_t(registry.themes.size()))
        return nullptr;
    CVeskoTheme& entry = registry.themes[size_t(n)];
    // Entries come out of the search validated. Only one that LoadTheme failed to read again has
    // the flag cleared, and it gets a new chance here, with an exception if it fails once more.
    if (!entry.validated) {
        std::optional<CVeskoTheme> measured = OpenAndValidate(registry, entry.fileSpec, nullptr);
        if (!measured)
            ThrowUnusable(registry, entry.fileSpec);
        measured->validated = true;
        entry = std::move(*measured);
    }
    // A listed theme has measurements but no document: its GetFile() is null, so drawing needs
    // GetCurrentTheme.
    return &entry;
}

int32_t UVeskoThemes::GetThemeIndexByName(const TCFString& name)
{
    Registry& registry = State();
    std::lock_guard lock(registry.mutex);
    InitLocked(registry);
    for (int32_t n = 0; n < int32_t(registry.themes.size()); ++n)
        if (GetIndThemeInfo(n)->name == name)
            return n;
    return -1;
}

int32_t UVeskoThemes::BuildThemesMenu(MenuTarget* menu, uint16_t firstItem)
{
    if (!menu)
        return kErrFileNotFound;
    Registry& registry = State();
    std::lock_guard lock(registry.mutex);
    InitLocked(registry);
    // Item numbers start at 1: firstItem 3 keeps two items and puts theme n at item 3 + n. The old
    // themes are cut off even when there are none to add, and firstItem 0 empties the menu like 1.
    menu->SetItemCount(std::max<int32_t>(int32_t(firstItem) - 1, 0));
    if (registry.themes.empty())
        return kErrFileNotFound;
    int32_t result = kNoErr;
    // The first failure ends the loop and is answered; names already added stay in the menu.
    for (const CVeskoTheme& theme : registry.themes)
        if ((result = menu->AppendLiteralItem(theme.name)) != kNoErr)
            break;
    return result;
}

void UVeskoThemes::ReleaseCurrentTheme()
{
    Registry& registry = State();
    std::lock_guard lock(registry.mutex);
    // Drops only this share of the document; copies of the theme still hold theirs. The
    // measurements stay, and no search is started, since an unfilled registry has nothing to
    // release.
    registry.current.file.reset();
}

std::vector<UVeskoThemes::InvalidTheme> UVeskoThemes::GetInvalidThemes()
{
    Registry& registry = State();
    std::lock_guard lock(registry.mutex);
    InitLocked(registry);
    // Answers a copy, which the caller can read without the lock.
    return registry.invalid;
}

bool UVeskoThemes::ValidateThemePSFile(const CPSFile& file, CVeskoTheme& theme,
                                       std::vector<std::string>* diagnostics)
{
    // The validated flag is neither cleared nor set here: callers set it after a true answer.
    // After a false one the theme is filled only in part.
    theme.Reset();
    theme.fileSpec = file.GetFileSpec();
    theme.name = file.GetTitle();

    if (const int16_t preview = file.GetLayerPathIndex(0, kPreviewLayer); preview > 0)
        theme.preview = file.GetLayerAsCGImage(preview, true);
    // Three sources in turn: the layer "preview", a picture beside the document, then what the
    // document itself offers. Each is tried only while the image is still null.
    if (theme.preview.isNull() && theme.fileSpec.IsValid())
        theme.preview = GetOverridePreview(theme.fileSpec);
    if (theme.preview.isNull())
        theme.preview = file.GetPreview();

    // The fallback on the file name means that two documents without an identifier count as copies
    // when they are named alike.
    if (!file.GetStringForKey(kIdentifierKey, theme.identifier) || theme.identifier.IsEmpty())
        theme.identifier = theme.fileSpec.IsValid() ? theme.fileSpec.GetName() : file.GetTitle();
    TCFString version;
    // No version counts as 0, so any numbered copy of the same theme wins over it.
    theme.version = file.GetStringForKey(kVersionKey, version) ? VersionStrToNum(version.UTF8().c_str()) : 0;

    ThemeContext context;
    context.page = file.GetImageRect();
    context.defaults = file.GetLayerPathIndex(0, kDefaultGroup);
    context.includes = IncludeLayers(file, file.GetLayerPathIndex(0, kIncludeGroup));
    context.diagnostics = diagnostics;

    // The four kinds are all required. The first that fails ends the chain, and the layouts of the
    // later ones stay empty.
    return MeasureGroup(file, kMainMenuGroup, context, theme.videoLayouts) &&
           MeasureGroup(file, kSlideshowMenuGroup, context, theme.slideshowLayouts) &&
           MeasureGroup(file, kPlaylistMenuGroup, context, theme.audioMenuLayouts) &&
           MeasureGroup(file, kAudioTitleGroup, context, theme.audioTitleLayouts);
}

QImage UVeskoThemes::GetOverridePreview(const TFSSpec& themeFile)
{
    const std::string path = themeFile.GetPOSIXPath();
    if (path.empty())
        return QImage();
    const QFileInfo document(QString::fromStdString(path));
    // Only the last extension is taken off: "Blue.v2.psd" looks for "Blue.v2.jpg", then
    // "Blue.v2.jpeg", then "Blue.v2.png".
    const QString base = document.absolutePath() + u'/' + document.completeBaseName();
    for (const char* suffix : kPreviewSuffixes) {
        const QFileInfo candidate(base + QString::fromLatin1(suffix));
        if (!candidate.exists() || candidate.isDir())
            continue;
        const bool png = std::string_view(suffix) == ".png";
        // The first file that exists decides: if it cannot be read the answer is null, and the
        // remaining suffixes are not tried.
        return ReadPicture(candidate.filePath().toStdString(), png ? "png" : "jpeg");
    }
    return QImage();
}

bool UVeskoThemes::GetThemeDir(int32_t n, TFSSpec& folder)
{
    Registry& registry = State();
    std::string path;
    bool standard = true;
    {
        // The lock covers only the look at the test folders; the disk is asked after this block.
        std::lock_guard lock(registry.mutex);
        if (registry.testFolders) {
            // Test folders are never mixed with the standard ones: an n past their end leaves the
            // path empty, and the answer is false.
            standard = false;
            if (n >= 0 && size_t(n) < registry.testFolders->size())
                path = (*registry.testFolders)[size_t(n)];
        }
    }
    if (standard) {
        switch (n) {
        case 0:
            // The first resource folder that contains a themes folder is used; later ones are not
            // searched.
            for (const std::string& resources : platform::InstalledResourceFolders()) {
                const std::string themes = resources + "/" + kResourceThemesFolder;
                if (QFileInfo(QString::fromStdString(themes)).isDir()) {
                    path = themes;
                    break;
                }
            }
            break;
        case 1:
            if (const std::string program = platform::ProgramFolder(); !program.empty())
                path = program + "/" + kThemesFolder;
            break;
        case 2: {
            std::string data;
            if (platform::GetStandardFolder(platform::StandardFolder::kData, data) != kNoErr)
                return false;
            path = data + "/" + kApplicationDataFolder + "/" + kThemesFolder;
            // Only the user's folder is made when it is missing; the other two must already be
            // there.
            platform::MakeFolders(path);
            break;
        }
        default: return false;
        }
    }
    // Catches whatever left no path or a path that is no folder, so `folder` is written only when
    // the answer is true.
    if (path.empty() || !QFileInfo(QString::fromStdString(path)).isDir())
        return false;
    folder = TFSSpec::FromPOSIXPath(path);
    return true;
}

void UVeskoThemes::SetThemeDirsForTesting(std::vector<std::string> folders)
{
    Registry& registry = State();
    std::lock_guard lock(registry.mutex);
    // An empty list brings the standard folders back; it does not mean a search without folders.
    if (folders.empty())
        registry.testFolders.reset();
    else
        registry.testFolders = std::move(folders);
    // What was found in the old folders is forgotten, so the next call that needs themes searches
    // the new ones.
    ResetThemes();
}

void UVeskoThemes::ResetThemes()
{
    Registry& registry = State();
    std::lock_guard lock(registry.mutex);
    // The next call that needs the registry searches again and reads the stored preference anew.
    // Theme pointers handed out earlier must not be used after this.
    registry.inited = false;
    registry.themes.clear();
    registry.index = 0;
    registry.current = CVeskoTheme();
    registry.currentLoaded = false;
    registry.noMenu.reset();
    registry.invalid.clear();
}
