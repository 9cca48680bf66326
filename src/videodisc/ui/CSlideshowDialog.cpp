/*
 * Runs the modal sheet that edits one slideshow: DoSlideshowDialog builds the dialog,
 * ISlideshowDialog ties it to the slideshow and its list, and commands then go through
 * ProcessHICommand until the sheet closes. Changes of the pictures go straight into the slideshow,
 * after which MenuSlideChanged renews the disc menu's picture. fSlideshow is used without a null
 * test, so ISlideshowDialog must run before the methods that reach for it. The remembered tab is
 * static and so shared by every slideshow edited in this run.
 */
#include "videodisc/ui/CSlideshowDialog.h"

#include "core/LException.h"
#include "core/prefs/CVeskoPrefs.h"
#include "framework/app/Commands.h"
#include "platform/windowing/Choosers.h"
#include "videodisc/VeskoMediaAssetList.h"
#include "videodisc/VeskoMediaAssetSlideshow.h"
#include "videodisc/ui/TMediaAssetTable.h"
#include "views/dnd/CDropArea.h"

#include <QComboBox>
#include <QListView>

#include <array>
#include <memory>

using namespace listeditor;
using namespace slideshoweditor;

namespace {

// The seconds of the duration menu's items; the fifth repeats the third and the last keeps the
// slideshow's own pace. Both are hidden: they only show a stored value.
constexpr std::array<int32_t, 6> kItemSeconds = {1, 3, 5, 10, 5, -1};
// Counted from 1 like the menu's items, while the popup's rows count from 0: hiding starts at row
// 4.
constexpr int kFirstHiddenItem = 5;

// The settings of this run; an editor opened before they are read keeps the defaults.
CVeskoPrefs& Prefs()
{
    static CVeskoPrefs defaults(false);
    return gPrefs != nullptr ? *gPrefs : defaults;
}

}  // namespace

CSlideshowDialog::CSlideshowDialog() = default;

CSlideshowDialog::~CSlideshowDialog() = default;

// Item 2 reads index 1 and gives 3 seconds. A number outside 1 to 6, such as 0, falls back to 5
// seconds instead of reading past the array.
int32_t CSlideshowDialog::SecondsForDurationItem(int32_t item)
{
    if (item < 1 || item > int32_t(kItemSeconds.size()))
        return kItemSeconds[2];
    return kItemSeconds[size_t(item - 1)];
}

// Picks a visible choice near the stored time: 0 to 2 seconds show item 1, 4 to 7 show item 3, 8
// and more show item 4; a negative value shows item 6. Item 5 is never returned. Nothing is
// written back, so a stored 7 stays 7 until the user chooses an item.
int32_t CSlideshowDialog::DurationItemForSeconds(int32_t seconds)
{
    if (seconds < 0)
        return 6;
    if (seconds <= 2)
        return 1;
    if (seconds == 3)
        return 2;
    if (seconds <= 7)
        return 3;
    return 4;
}

int32_t CSlideshowDialog::DoSlideshowDialog(VeskoMediaAssetSlideshow& slideshow, bool hasPrevious,
                                            bool hasNext)
{
    auto dialog = std::make_unique<CSlideshowDialog>();
    dialog->ISlideshowDialog(slideshow, hasPrevious, hasNext);
    dialog->SetCurrentForTesting(true);
    dialog->DoModalDialog(cmdOK);
    dialog->SetCurrentForTesting(false);
    return dialog->GetNavigationResult();
}

void CSlideshowDialog::ISlideshowDialog(VeskoMediaAssetSlideshow& slideshow, bool hasPrevious, bool hasNext)
{
    // Set first, because MenuSlideChanged, RefreshDescriptions and SlideDurationChanged all go
    // through this pointer.
    fSlideshow = &slideshow;
    Layout layout;
    layout.window = kWindow;
    layout.listTabTitle = kSlidesTabTitle;
    layout.hint = kHint;
    layout.minimum = QSize(500, 500);
    layout.maximum = QSize(800, 1200);
    layout.positionPref = kPositionPref;
    layout.sizePref = kSizePref;
    InitListEditor(hasPrevious, hasNext, slideshow, slideshow.GetSlideList(), sRememberedTab, layout);

    if (auto* const durations = qobject_cast<QComboBox*>(Find(kDurationID).Get())) {
        if (auto* const rows = qobject_cast<QListView*>(durations->view()))
            for (int row = kFirstHiddenItem - 1; row < durations->count(); ++row)
                rows->setRowHidden(row, true);
        // The activated signal comes from the user's choice alone, so SlideDurationChanged can set
        // the popup without sending a command.
        QObject::connect(durations, &QComboBox::activated, durations,
                         [this](int) { ProcessHICommand(kCmdDuration); });
    }
    SlideDurationChanged();
    MenuSlideChanged();
    TableSelectionChanged();
}

bool CSlideshowDialog::SelectAllEnabled() const
{
    return GetTable()->GetNumRows() > 0;
}

int32_t CSlideshowDialog::StoredTableMode() const
{
    return Prefs().GetSlideshowTableMode();
}

void CSlideshowDialog::StoreTableMode(int32_t mode)
{
    Prefs().SetSlideshowTableMode(mode);
}

void CSlideshowDialog::RefreshDescriptions()
{
    fSlideshow->UpdateSlideshowDescriptionsIfApplicable();
    ShowDerivedDescriptions();
}

void CSlideshowDialog::SlideDurationChanged()
{
    Find(kDurationID).SetValue(DurationItemForSeconds(fSlideshow->GetSecondsBetweenSlides()));
}

void CSlideshowDialog::MenuSlideChanged()
{
    // The picture must be remade before it is read, or the sheet would show the former key slide.
    fSlideshow->UpdatePreview();
    ShowPreview(fSlideshow->GetPreview());
}

void CSlideshowDialog::TableSelectionChanged()
{
    EnableListButtons();
}

void CSlideshowDialog::DoThumbNailClick()
{
    TMediaAssetTable* const table = GetTable();
    const int32_t key = fSlideshow->KeySlide();
    // An empty slideshow or a key slide beyond the rows leaves the selection alone.
    if (key < 1 || key > table->GetNumRows())
        return;
    table->SelectCell(key, false, true);
    table->ScrollToSelection();
}

void CSlideshowDialog::DoRemove()
{
    TMediaAssetTable* const table = GetTable();
    VeskoMediaAssetList* const slides = GetItemList();
    if (!slides)
        return;
    // From the bottom up, so that the indexes still to go stay valid; the rows follow the list.
    for (STableIndex row = table->GetLastSelectedIndex(); row > 0; row = table->GetLastSelectedIndex())
        slides->DisposeAsset(row);
    // The key slide may have been among those removed, so the picture is renewed.
    MenuSlideChanged();
    table->ScrollToSelection();
    TableSelectionChanged();
}

void CSlideshowDialog::DoAddFiles()
{
    std::vector<TFSSpec> files;
    if (!UNavigation::AskChooseObjects(files, kChooserFlags, nullptr, nullptr, 0))
        return;
    GetTable()->DoAddTFSSpecList(files, -1, kMostItems, nullptr, true, nullptr, false);
    MenuSlideChanged();
}

void CSlideshowDialog::DoAcceptDropData(CDropData* drop, int32_t index)
{
    if (!drop)
        return;
    std::vector<TFSSpec> files;
    if (drop->kind == flavors::kFiles)
        files = drop->files;
    else if (drop->kind == flavors::kMediaBrowserItems)
        files = FilesOfMediaBrowserDrop(*drop);
    else {
        Beep();
        return;
    }
    // A media browser drop can yield no files; that ends quietly, while an unknown kind of drop
    // beeps.
    if (files.empty())
        return;
    GetTable()->DoAddTFSSpecList(files, index, kMostItems, nullptr, true, nullptr, false);
    MenuSlideChanged();
}

void CSlideshowDialog::Dawdle(int32_t* maxSleep)
{
    // Asks to be called again after kBusyIdleTicks when a preview was built, else after
    // kRestingIdleTicks.
    const bool built = BuildNextMissingPreview();
    if (maxSleep)
        *maxSleep = built ? kBusyIdleTicks : kRestingIdleTicks;
}

void CSlideshowDialog::SetMenuItem(STableIndex row)
{
    fSlideshow->SetKeySlide(row);
}

void CSlideshowDialog::DurationChosen(int32_t menuItem)
{
    fSlideshow->SetSecondsBetweenSlides(SecondsForDurationItem(menuItem));
}

int32_t CSlideshowDialog::ProcessHICommand(uint32_t command)
{
    VeskoMediaAsset* const item = GetCurrentAsset();
    if (ProcessListCommand(command, item))
        return noErr;
    switch (command) {
    case kCmdTabs:
        UpdateAssetInfo(item);
        if (CurrentTab() == kInfoTab)
            RefreshDescriptions();
        return noErr;
    case kHICommandOK:
    case assetinfo::kCmdNext:
    case assetinfo::kCmdPrevious:
        // Closing in another way takes the default branch and leaves the remembered tab as it was.
        sRememberedTab = CurrentTab();
        UpdateAssetInfo(item);
        return VeskoAssetListEditor::ProcessHICommand(command);
    default: return VeskoAssetListEditor::ProcessHICommand(command);
    }
}
