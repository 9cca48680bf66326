/*
 * Renders the menu pages of an asset list as still movies, a normal and a dimmed one per item.
 * GenerateMenus settles the layout and theme file, then walks the items; GenerateAMenu finds the
 * page that holds an item, and BuildPicture draws that page with a fresh CVideoMenuPicture and
 * writes it. These steps share the folder, layout and theme file as members, so those must be set
 * before a single menu is asked for.
 */
#include "authoring/vcd/CVideoMenuGenerator.h"

#include "authoring/menus/UDVDMenuSettings.h"
#include "authoring/themes/CVeskoTheme.h"
#include "authoring/themes/UVeskoThemes.h"
#include "authoring/vcd/CVideoMenuPicture.h"
#include "authoring/vcd/IVCDPictureAssets.h"
#include "core/LException.h"
#include "platform/Errors.h"

#include <algorithm>
#include <vector>

namespace {

constexpr int32_t kMostTitleButtons = 33;

int32_t CountOfItems(const IVCDPictureAssets* list, bool lastExcluded)
{
    // An empty list with its last item excluded gives 0 rather than -1.
    return std::max(list->GetNumItems() - (lastExcluded ? 1 : 0), 0);
}

}  // namespace

void CVideoMenuPicture::AddAssetList(IVCDPictureAssets* list, int32_t selected, bool dim, int32_t first,
                                     int32_t last, bool backward, bool forward, const TCFString& title)
{
    if (!list)
        LException::Throw(kErrNilPointer);
    RequireThemeAndLayout();
    // Three limits apply: the caller's, the layout's button count and the end of the list. With
    // first 7, six buttons and ten items, a last of 20 becomes 10.
    last = std::min({last, first + fLayout->buttonCount - 1, list->GetNumItems()});
    std::vector<VideoMenuItem> items;
    for (int32_t i = first; i <= last; ++i) {
        VideoMenuItem item;
        item.preview = list->GetPreview(i);
        for (int32_t line = 0; line < 3; ++line)
            item.lines[line] = list->GetAssetDescription(i, line + 1);
        items.push_back(std::move(item));
    }
    // When nothing fits, last is raised to first - 1, which AddItems counts as zero items.
    AddItems(items.data(), selected, dim, first, std::max(last, first - 1), backward, forward, title);
}

CVideoMenuGenerator::CVideoMenuGenerator(UVideoStills::EStillSettings s) : fStillSetting(s) {}

CVideoMenuGenerator::~CVideoMenuGenerator() = default;

// Only the pointers are kept, so both objects must outlive their use here. GenerateMenus replaces
// the pair if either one is null.
void CVideoMenuGenerator::SetTheme(const tVideoMenuMeasurements* layout, const CPSFile* file)
{
    fLayout = layout;
    fThemeFile = file;
}

void CVideoMenuGenerator::GenerateMenus(IVCDPictureAssets* list, const TFSSpec& folder,
                                        IVCDPictureAssets& out, bool lastExcluded)
{
    if (!list)
        LException::Throw(kErrNilPointer);
    const int32_t count = CountOfItems(list, lastExcluded);
    fFolder = folder;
    if (!fLayout || !fThemeFile) {
        const CVeskoTheme* theme = UVeskoThemes::GetCurrentTheme();
        if (!theme || !theme->GetFile())
            LException::Throw(kErrNilPointer);
        const int32_t buttons = UDVDMenu::GetDVDNumberOfTitleButtons();
        // With a setting outside 1 to 33 the layout is asked for by the number of items instead.
        const int32_t n = buttons >= 1 && buttons <= kMostTitleButtons ? buttons : count;
        fLayout = theme->GetVideoMeasurements(n);
        fThemeFile = theme->GetFile();
        if (!fLayout)
            LException::Throw(kErrNilPointer);
    }
    for (int32_t item = 1; item <= count; ++item) {
        for (const bool dim : {false, true}) {
            // A page the disc cannot take would leave its menu without it.
            if (!out.AppendMovieFile(GenerateAMenu(list, item, dim, lastExcluded)))
                LException::Throw(kErrParam);
        }
    }
}

TFSSpec CVideoMenuGenerator::GenerateAMenu(IVCDPictureAssets* list, int32_t item, bool dim, bool lastExcluded)
{
    if (!list || !fLayout)
        LException::Throw(kErrNilPointer);
    // The excluded item has to be left out of the count here, because AddAssetList limits a page
    // only by the whole list.
    const VideoMenuPage page =
        VideoMenuPageOfItem(item, fLayout->buttonCount, CountOfItems(list, lastExcluded));
    return BuildPicture(list, item, dim, page.first, page.last, page.backward, page.forward);
}

TFSSpec CVideoMenuGenerator::BuildPicture(IVCDPictureAssets* list, int32_t selected, bool dim, int32_t first,
                                          int32_t last, bool backward, bool forward)
{
    CVideoMenuPicture picture(fStillSetting, fLayout, fThemeFile);
    picture.StartPicture();
    // This also sets the picture number that names the file, so it must come before DumpToFolder.
    picture.AddAssetList(list, selected, dim, first, last, backward, forward, list->GetAssetListName());
    picture.StopPicture();
    return picture.DumpToFolder(fFolder, kVideoMenuMovieType);
}
