/*
 * Builds the menu VOB in one of three ways and sets the commands behind the menu buttons.
 * PlanMenuPages numbers the menu pages first: title pages, then item pages of assets, then the
 * artist, album and song lists, T in all, with the titles' dispatch chains starting at T + 1. The
 * Create methods then write one cell per page number in that same order, so a cell's position, its
 * page number and the program chain a button links to must agree. The plan, the sub-page targets
 * and the three first-page numbers are members filled by the planning step, and button commands
 * read them, so planning has to come first.
 */
#include "authoring/menus/UDVDMenuBuild.h"

#include "authoring/menus/CVTSBuilder.h"
#include "authoring/menus/UDVDMenuFrame.h"
#include "authoring/menus/UDVDMenuHighlights.h"
#include "authoring/menus/UDVDMenuPage.h"
#include "authoring/themes/CVeskoTheme.h"
#include "core/LException.h"
#include "core/types/CBigFile.h"
#include "core/types/CFile.h"
#include "platform/Errors.h"
#include "platform/Files.h"

#include <algorithm>
#include <memory>

namespace UDVDMenu {

namespace {

// A constant of the same name and value is defined again below for the button commands; the two
// must stay equal, since GoToPage and SetMainHiliteButtonCmds write the same register.
constexpr int kPageRegister = 2;
// Must match the three positions that ExtraPositions reserves, or the cell counts of rendered
// pages no longer fit their buttons.
constexpr int kCategoryButtons = 3;

}  // namespace

// The page number is used twice, as the value put in the page register and as the number of the
// program chain linked to, so the register tells which page was entered.
void GoToPage(_NV_CMD& cmd, int32_t page)
{
    UDVDCmd::SetLink(cmd, UDVDCmd::kAssignValue, kPageRegister, page, UDVDCmd::kLinkPGCN, page, 0);
}

// Rounds up: 14 titles at 6 a page give (14 + 5) / 6 = 3 pages. A perPage below 1 counts as 1,
// which avoids a division by zero.
int32_t TitlePagePlan::Pages() const
{
    return titles <= 0 ? 0 : (titles + std::max(perPage, 1) - 1) / std::max(perPage, 1);
}

// p is 0-based. With 14 titles at 6 a page, page 2 holds 14 - 12 = 2; the clamp gives 0 for a page
// past the end.
int32_t TitlePagePlan::TitlesOnPage(int32_t p) const
{
    const int32_t per = std::max(perPage, 1);
    return std::clamp(titles - p * per, 0, per);
}

// Title pages have no shuffle or upward button, so only the category buttons and the two page
// steps are added. With 14 titles at 6 a page and smart lists, the three pages have 10, 11 and 6
// buttons.
int32_t TitlePagePlan::ButtonsOnPage(int32_t p) const
{
    return TitlesOnPage(p) + (smart ? kCategoryButtons : 0) + (p > 0 ? 1 : 0) + (p + 1 < Pages() ? 1 : 0);
}

// The first cell after the last title page, less one, is the number of cells the title pages take:
// 3 or, when rendered, 27 in the example of 14 titles.
int32_t TitlePagePlan::Cells() const
{
    return FirstCellOfPage(Pages()) - 1;
}

// Answers a 1-based cell number for a 0-based page. Without rendering a page is one cell; with it
// a page takes one cell per button, so the button counts of the earlier pages are added up: 10, 11
// and 6 buttons put the pages at cells 1, 11 and 22.
int32_t TitlePagePlan::FirstCellOfPage(int32_t p) const
{
    if (!rendered)
        return p + 1;
    int32_t cell = 1;
    for (int32_t q = 0; q < p; ++q)
        cell += ButtonsOnPage(q);
    return cell;
}

// Finds the cell to which an asset's item pages return. When rendered, that is the cell showing
// the asset's own button selected: asset 13 at 6 a page is button 1 of page 2, so cell 22 + 1 =
// 23; otherwise it is simply page 3.
int32_t TitlePagePlan::ParentOfAsset(int32_t asset) const
{
    const int32_t per = std::max(perPage, 1);
    const int32_t page = asset / per;
    return rendered ? FirstCellOfPage(page) + asset % per : page + 1;
}

// The category buttons follow the titles of the first page, whose cells start at 1. With 6 titles
// there, category 1 has cell 6 + 1 + 1 = 8 when rendered. The lists return to the first title page
// even if they were opened from a later one.
int32_t TitlePagePlan::ParentOfCategory(int32_t category) const
{
    return rendered ? TitlesOnPage(0) + 1 + category : 1;
}

}  // namespace UDVDMenu

namespace {

constexpr int kItemRegister = 1;
constexpr int kSongRegister = 4;
constexpr int kShuffleRegister = 5;
constexpr int kPageRegister = 2;

HLButton& Button(HLInfo& info, int index)
{
    return info.buttons[size_t(index)];
}

// The positions of the buttons after the items.
struct ExtraButtonPositions {
    int category = -1;
    int shuffle = -1;
    int backward = -1;
    int upward = -1;
    int forward = -1;
};

// Derives the positions from the flags in a fixed order: category, shuffle, backward, upward,
// forward; -1 means the button is absent. Six items with category, backward and forward give 6, 9
// and 10. TitlePageSpec and ButtonsOnPage count by the same order, so a change here must be made
// there too.
ExtraButtonPositions ExtraPositions(const HLInfo& info)
{
    ExtraButtonPositions at;
    int next = info.itemButtonCount;
    if (info.categoryFlag) {
        at.category = next;
        next += 3;
    }
    if (info.shuffleFlag)
        at.shuffle = next++;
    if (info.backwardFlag)
        at.backward = next++;
    if (info.upwardFlag)
        at.upward = next++;
    if (info.forwardFlag)
        at.forward = next++;
    return at;
}

// Item button k of a list page sets the register to first + 1 + k and runs the list's dispatch chain.
void SetItemCmds(HLInfo& info, int reg, int32_t first, int32_t dispatch)
{
    // `first` is 0-based and the register value 1-based: with first = 12, the third button stores
    // 15. Every item runs the same chain, so the register alone tells the items apart.
    for (int k = 0; k < info.itemButtonCount; ++k)
        UDVDCmd::SetLink(Button(info, k).command, UDVDCmd::kAssignValue, reg, first + 1 + k,
                         UDVDCmd::kLinkPGCN, dispatch, 0);
}

// The buttons after a list page's items: shuffle plays the list at random, backward and forward step
// through the pages, upward returns to the page that holds the list's button.
void SetListNavigationCmds(HLInfo& info, int32_t parent, int32_t page, int32_t dispatch)
{
    const ExtraButtonPositions at = ExtraPositions(info);
    // Shuffle links to the same chain as the items, but sets the shuffle register instead of an
    // item number.
    if (at.shuffle >= 0)
        UDVDCmd::SetLink(Button(info, at.shuffle).command, UDVDCmd::kAssignValue, kShuffleRegister, 1,
                         UDVDCmd::kLinkPGCN, dispatch, 0);
    if (at.backward >= 0)
        UDVDMenu::GoToPage(Button(info, at.backward).command, page - 1);
    if (at.upward >= 0)
        UDVDMenu::GoToPage(Button(info, at.upward).command, parent);
    if (at.forward >= 0)
        UDVDMenu::GoToPage(Button(info, at.forward).command, page + 1);
}

// The menu's VOB, opened for writing: `file` is the new, empty file the builder made aside for it.
std::unique_ptr<CBigFile> OpenNewVOB(const TFSSpec& file)
{
    auto vob = std::make_unique<CBigFile>(file, false);
    vob->Open(kFileReadWritePermission);
    return vob;
}

}  // namespace

void CVTSBuilder::SetSubHiliteButtonCmds(HLInfo& info, const int32_t* targets, int32_t page,
                                         int32_t firstTitleDispatch) const
{
    // `targets` must point at the entry of this page's first title. A target is the first item
    // page less one, so 1 is added back; 0 means the asset has no item pages and its button goes
    // straight to the title's dispatch chain.
    for (int k = 0; k < info.itemButtonCount; ++k) {
        if (targets[k] > 0)
            UDVDMenu::GoToPage(Button(info, k).command, targets[k] + 1);
        else
            UDVDCmd::Link(Button(info, k).command, UDVDCmd::kLinkPGCN, firstTitleDispatch + k, 0);
    }
    const ExtraButtonPositions at = ExtraPositions(info);
    if (at.category >= 0) {
        UDVDMenu::GoToPage(Button(info, at.category).command, fFirstArtistPage);
        UDVDMenu::GoToPage(Button(info, at.category + 1).command, fFirstAlbumPage);
        UDVDMenu::GoToPage(Button(info, at.category + 2).command, fFirstTitlePage);
    }
    // Here a title page is a single cell, so its neighbours are one number away.
    if (at.backward >= 0)
        UDVDMenu::GoToPage(Button(info, at.backward).command, page - 1);
    if (at.forward >= 0)
        UDVDMenu::GoToPage(Button(info, at.forward).command, page + 1);
}

void CVTSBuilder::SetMainHiliteButtonCmds(HLInfo& info, const int32_t* targets, int32_t pageFirstCell,
                                          int32_t previousPageFirstCell, int32_t firstTitleDispatch,
                                          int32_t selected) const
{
    const ExtraButtonPositions at = ExtraPositions(info);
    for (int k = 0; k < info.buttonCount; ++k) {
        HLButton& button = Button(info, k);
        // A button that is not selected in this cell acts as soon as the player moves to it: it
        // jumps to the cell that shows it selected. That is how the highlight moves when it is
        // part of the picture.
        if (k != selected) {
            UDVDMenu::GoToPage(button.command, pageFirstCell + k);
            button.autoAction = 1;
            continue;
        }
        // The selected button must wait for a press; acting on selection would run its command as
        // soon as the cell is entered.
        button.autoAction = 0;
        if (k < info.itemButtonCount) {
            if (targets[k] > 0)
                UDVDMenu::GoToPage(button.command, targets[k] + 1);
            else
                UDVDCmd::SetLink(button.command, UDVDCmd::kAssignValue, kPageRegister, pageFirstCell + k,
                                 UDVDCmd::kLinkPGCN, firstTitleDispatch + k, 0);
        } else if (at.category >= 0 && k < at.category + 3) {
            const int32_t firstPages[3] = {fFirstArtistPage, fFirstAlbumPage, fFirstTitlePage};
            UDVDMenu::GoToPage(button.command, firstPages[k - at.category]);
        } else if (k == at.backward) {
            UDVDMenu::GoToPage(button.command, previousPageFirstCell);
        } else if (k == at.forward) {
            // One cell per button makes this the first cell of the next page: 11 + 11 = 22 in the
            // example. It holds only while buttonCount equals the plan's ButtonsOnPage.
            UDVDMenu::GoToPage(button.command, pageFirstCell + info.buttonCount);
        }
    }
    // The page's own cell shows this button selected: the player must find it so on entry.
    info.forcedSelect = uint8_t(selected + 1);
}

// Item commands use the item register and return to the title page of the asset, so the plan must
// be made before this is called.
void CVTSBuilder::SetSubMenuButtonCmds(HLInfo& info, int32_t asset, int32_t firstItem, int32_t page,
                                       int32_t dispatch) const
{
    SetItemCmds(info, kItemRegister, firstItem, dispatch);
    SetListNavigationCmds(info, fPlan.ParentOfAsset(asset), page, dispatch);
}

void CVTSBuilder::SetSmartMenuLeafButtonCmds(HLInfo& info, uint32_t parent, int32_t firstSong, int32_t page,
                                             int32_t dispatch) const
{
    SetItemCmds(info, kSongRegister, firstSong, dispatch);
    SetListNavigationCmds(info, int32_t(parent), page, dispatch);
}

void CVTSBuilder::SetSmartMenuPageButtonCmds(HLInfo& info, uint32_t parent,
                                             const std::vector<uint32_t>& targets, int32_t first,
                                             int32_t page, int32_t dispatch) const
{
    // The test for a negative `first` comes first because the cast to size_t would turn it into a
    // huge number.
    if (first < 0 || size_t(first) + info.itemButtonCount > targets.size())
        LException::Throw(kErrParam);
    for (int k = 0; k < info.itemButtonCount; ++k) {
        // These targets are page numbers as they stand, unlike the sub-page targets, which are
        // stored one lower.
        const uint32_t target = targets[size_t(first + k)];
        // Player registers hold 16 bits, and the page number is stored in one. A throw here leaves
        // the buttons before this one already set.
        if (target > 0xFFFF)
            LException::Throw(kErrParam);
        UDVDMenu::GoToPage(Button(info, k).command, int32_t(target));
    }
    SetListNavigationCmds(info, int32_t(parent), page, dispatch);
}

void CVTSBuilder::CreateBlankMenu(const TFSSpec& file, ChapterList& cells, bool pal)
{
    cells.Clear(ChapterList::kBlankMenu);
    std::unique_ptr<CBigFile> vob = OpenNewVOB(file);
    QImage black(720, pal ? 576 : 480, QImage::Format_ARGB32);
    if (black.isNull())
        LException::Throw(kErrNilPointer);
    // A new QImage has undefined pixels, so both pictures are filled: this one opaque black, the
    // overlay fully transparent.
    black.fill(0xFF000000);
    QImage nothing(black.size(), QImage::Format_ARGB32);
    nothing.fill(0);
    HLInfo info;
    UDVDMenu::CreateDummyHLInfo(info, 0, 0, 0);
    WriteMenuCell(*vob, cells, pal, black, &nothing, info, 1);
    vob->Close();
}

int32_t CVTSBuilder::TitleButtonsPerPage(const CVeskoTheme& theme, int32_t titles, bool smart)
{
    // The layout is chosen by the wanted number of buttons, then limited to what fits beside the
    // other buttons. The lower bound of 1 keeps the page arithmetic valid.
    const tVideoMenuMeasurements* layout = theme.GetVideoMeasurements(TitleButtonsWanted(titles));
    if (!layout)
        LException::Throw(kErrNilPointer);
    return std::max(1, std::min<int32_t>(layout->buttonCount,
                                         UDVDMenu::ItemButtonsThatFit(smart, false, true, false, true)));
}

int32_t CVTSBuilder::TitleButtonsPerPage() const
{
    // PlanMenuPages runs this check before TitlePageSpec and ToOverlaySpec dereference the
    // measurements without one.
    if (!fMenuMeasurements)
        LException::Throw(kErrNilPointer);
    return TitleButtonsPerPage(*fTheme, fTitleSetCount, (fOptions & kSmartMusicMenus) != 0);
}

// Plans the title pages and the pages after them; answers T, the number of all menu pages.
int32_t CVTSBuilder::PlanMenuPages(bool rendered)
{
    // The plan has to be set before anything else here, since the numbers of all later pages start
    // after its cells.
    fPlan = UDVDMenu::TitlePagePlan{fTitleSetCount, TitleButtonsPerPage(), (fOptions & kSmartMusicMenus) != 0,
                                    rendered};
    int32_t page = fPlan.Cells() + 1;
    fSubPageTargets.assign(size_t(fTitleSetCount), 0);
    for (int32_t i = 0; i < fTitleSetCount; ++i) {
        if (!HasItemPages(i))
            continue;
        // Stored one lower than the page. At least one title cell comes before, so a real target
        // is never 0 and 0 can mean none. With 3 title cells, an asset with 2 item pages gets
        // target 3 for pages 4 and 5, and the next one gets 5.
        fSubPageTargets[size_t(i)] = page - 1;
        page += ItemPagesOf(i);
    }
    if (fPlan.smart) {
        // The three lists follow one another, each starting where the pages of the one before end.
        fFirstArtistPage = page;
        fFirstAlbumPage = fFirstArtistPage + GetNumArtistPages();
        fFirstTitlePage = fFirstAlbumPage + GetNumAlbumPages();
        page = fFirstTitlePage + GetNumTitlePages();
    }
    return page - 1;
}

std::unique_ptr<DVDMenuPageSpec> CVTSBuilder::TitlePageSpec(int32_t page, const std::vector<QImage>& previews,
                                                            int32_t selected) const
{
    const tVideoMenuMeasurements& layout = *fMenuMeasurements;
    const int32_t n = fPlan.TitlesOnPage(page);
    // Index of the page's first title on the whole disc; previews and assets are indexed by it,
    // while layout buttons and spec entries start at 0 on each page.
    const int32_t t0 = page * fPlan.perPage;
    const bool backward = page > 0;
    const bool forward = page + 1 < fPlan.Pages();
    auto spec = std::make_unique<DVDMenuPageSpec>();
    spec->themeFile = fThemeFile;
    spec->layout = &layout;
    spec->smartButtons = fPlan.smart;
    spec->buttonCount = uint32_t(n);
    spec->title = fDiscTitle;
    UDVDMenu::AddPageLayer(*spec, layout.backgroundLayer);
    for (int32_t i = 0; i < n; ++i) {
        const tMenuButtonMeasurements& button = layout.buttons[size_t(i)];
        DVDMenuAsset& asset = *fAssets[size_t(t0 + i)];
        spec->buttonPictures[size_t(i)] = previews[size_t(t0 + i)];
        for (int j = 0; j < UDVDMenu::kCaptionLinesPerButton; ++j)
            spec->buttonTexts[size_t(3 * i + j)] = asset.GetAssetDescription(j + 1);
        UDVDMenu::AddPageLayer(*spec, button.backgroundLayer);
        UDVDMenu::AddPageLayer(*spec, button.imageLayer, true);
        UDVDMenu::AddPageLayer(*spec, button.frameLayer);
        if (i == selected)
            UDVDMenu::AddPageLayer(*spec, button.selectedFrameLayer);
    }
    // Counts on through the buttons after the titles in the order of ExtraPositions, so `selected`
    // means the same button here as in the commands. With 6 titles and smart lists, backward is 9
    // and forward 10; -1 matches nothing.
    int32_t k = n;
    if (fPlan.smart) {
        for (const tMenuButtonMeasurements& button : layout.smartButtons) {
            UDVDMenu::AddPageLayer(*spec, button.backgroundLayer);
            UDVDMenu::AddPageLayer(*spec, button.frameLayer);
            if (k++ == selected)
                UDVDMenu::AddPageLayer(*spec, button.selectedFrameLayer);
        }
    }
    // The step buttons swap one layer for another, whereas title and category buttons get their
    // selected frame on top of the plain one.
    if (backward)
        UDVDMenu::AddPageLayer(*spec, k++ == selected ? layout.navigation.backwardSelected.layer
                                                      : layout.navigation.backward.layer);
    if (forward)
        UDVDMenu::AddPageLayer(*spec, k == selected ? layout.navigation.forwardSelected.layer
                                                    : layout.navigation.forward.layer);
    UDVDMenu::AddIncludeLayers(*spec, layout);
    return spec;
}

// The same page as the highlight overlay sees it: only the selected looks, no pictures.
void CVTSBuilder::ToOverlaySpec(DVDMenuPageSpec& spec, int32_t page) const
{
    const tVideoMenuMeasurements& layout = *fMenuMeasurements;
    // Drops the page's own layers, so the page picture must be made from the spec before this
    // call. The title, texts and button count stay.
    spec.layerCount = 0;
    for (QImage& picture : spec.buttonPictures)
        picture = QImage();
    for (uint32_t i = 0; i < spec.buttonCount; ++i)
        UDVDMenu::AddPageLayer(spec, layout.buttons[i].selectedFrameLayer);
    if (fPlan.smart)
        for (const tMenuButtonMeasurements& button : layout.smartButtons)
            UDVDMenu::AddPageLayer(spec, button.selectedFrameLayer);
    if (page > 0)
        UDVDMenu::AddPageLayer(spec, layout.navigation.backwardSelected.layer);
    if (page + 1 < fPlan.Pages())
        UDVDMenu::AddPageLayer(spec, layout.navigation.forwardSelected.layer);
}

std::vector<QImage> CVTSBuilder::TitlePreviews(bool required) const
{
    std::vector<QImage> previews;
    for (int32_t i = 0; i < fTitleSetCount; ++i) {
        // Null pictures are kept when they are allowed, so that the index stays the asset's
        // number.
        previews.push_back(fAssets[size_t(i)]->GetPreview());
        if (required && previews.back().isNull())
            LException::Throw(kErrParam);
    }
    return previews;
}

void CVTSBuilder::WriteItemAndSmartPages(CBigFile& vob, ChapterList& cells, bool pal, int32_t T)
{
    // Repeats the walk of PlanMenuPages. Order, skipped assets and page counts must be the same in
    // both, as the buttons already written link to the planned numbers.
    int32_t page = fPlan.Cells() + 1;
    for (int32_t i = 0; i < fTitleSetCount; ++i) {
        if (!HasItemPages(i))
            continue;
        if (fAssets[size_t(i)]->GetMenuKind() == DVDMenuAsset::Kind::kMusicFolder)
            WriteAudioMenuPages(vob, cells, pal, i, T, page);
        else
            WriteSlideshowMenuPages(vob, cells, pal, i, T, page);
    }
    if (fPlan.smart) {
        WriteArtistPages(vob, cells, pal, T, page);
        WriteAlbumPages(vob, cells, pal, T, page);
        WriteSongPages(vob, cells, pal, T, page);
    }
    // Each writer moves `page` on, so a mismatch with the plan shows here, and the menu fails
    // rather than keep links to wrong pages.
    if (page != T + 1)
        LException::Throw(kErrParam);
}

void CVTSBuilder::CreateSubHiliteMenu(const TFSSpec& file, ChapterList& cells, bool pal)
{
    if (fTitleSetCount < 1 || fTitleSetCount > kMaxTitleSets)
        LException::Throw(kErrParam);
    const std::vector<QImage> previews = TitlePreviews(false);
    cells.Clear(ChapterList::kHighlightMenus);
    // Fills the sub-page targets and gives T, both needed for the first page's buttons although
    // the pages they lead to are written later.
    const int32_t T = PlanMenuPages(false);
    std::unique_ptr<CBigFile> vob = OpenNewVOB(file);
    for (int32_t p = 0; p < fPlan.Pages(); ++p) {
        const int32_t t0 = p * fPlan.perPage;
        HLInfo info;
        UDVDMenu::CreateHLInfo(info, fPlan.TitlesOnPage(p), fPlan.smart, p > 0, 0, p + 1 < fPlan.Pages(), pal,
                               *fMenuMeasurements);
        // The dispatch chains follow all menu pages, one per title: with T = 20 and 6 titles a
        // page, the second page starts at 20 + 1 + 6 = 27.
        SetSubHiliteButtonCmds(info, fSubPageTargets.data() + t0, p + 1, T + 1 + t0);
        std::unique_ptr<DVDMenuPageSpec> spec = TitlePageSpec(p, previews, -1);
        const QImage picture = UDVDMenu::CreateMenuGWorld(*spec);
        // Reuses the spec, which is why the picture is made first.
        ToOverlaySpec(*spec, p);
        const QImage overlay = UDVDMenu::CreateMenuSubpictureGWorld(*spec);
        WriteMenuCell(*vob, cells, pal, picture, &overlay, info, 1);
    }
    WriteItemAndSmartPages(*vob, cells, pal, T);
    vob->Close();
}

void CVTSBuilder::CreateMainHiliteMenu(const TFSSpec& file, ChapterList& cells, bool pal)
{
    if (fTitleSetCount < 1 || fTitleSetCount > kMaxTitleSets)
        LException::Throw(kErrParam);
    // Previews are required here, and a missing one throws before the VOB is opened.
    const std::vector<QImage> previews = TitlePreviews(true);
    cells.Clear(ChapterList::kHighlightMenus);
    const int32_t T = PlanMenuPages(true);
    std::unique_ptr<CBigFile> vob = OpenNewVOB(file);
    // Stays 0 during the first page, which has no backward button to use it.
    int32_t previousFirst = 0;
    for (int32_t p = 0; p < fPlan.Pages(); ++p) {
        const int32_t t0 = p * fPlan.perPage;
        const int32_t first = fPlan.FirstCellOfPage(p);
        // Renders the whole page once per button, each time with another one selected. The
        // commands differ too, so the highlight information is built anew for each cell; no
        // overlay is passed because the picture itself shows the selection.
        for (int32_t k = 0; k < fPlan.ButtonsOnPage(p); ++k) {
            HLInfo info;
            UDVDMenu::CreateHLInfo(info, fPlan.TitlesOnPage(p), fPlan.smart, p > 0, 0, p + 1 < fPlan.Pages(),
                                   pal, *fMenuMeasurements);
            SetMainHiliteButtonCmds(info, fSubPageTargets.data() + t0, first, previousFirst, T + 1 + t0, k);
            std::unique_ptr<DVDMenuPageSpec> spec = TitlePageSpec(p, previews, k);
            WriteMenuCell(*vob, cells, pal, UDVDMenu::CreateMenuGWorld(*spec), nullptr, info, 1);
        }
        previousFirst = first;
    }
    WriteItemAndSmartPages(*vob, cells, pal, T);
    vob->Close();
}
