#pragma once

#include "core/types/TFSSpec.h"
#include "videodisc/ui/VeskoMediaAssetInfoDialog.h"
#include "views/events/ViewEventTarget.h"
#include "views/tables/STableIndex.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <cstdint>
#include <memory>
#include <unordered_set>
#include <vector>

class CDropData;
class TMediaAssetTable;
class VeskoMediaAssetList;

namespace listeditor {
using assetinfo::Command;
using assetinfo::View;

constexpr THIViewID kTabsID = View("Tabs");
constexpr THIViewID kHintID = View("DTit");
constexpr THIViewID kPaneID = View("UsPa");
constexpr THIViewID kTableID = View("Tabl");
constexpr THIViewID kAddID = View("Add ");
constexpr THIViewID kRemoveID = View("Remv");
constexpr THIViewID kViewModeID = View("ViwM");
constexpr THIViewID kDurationID = View("SDur");
constexpr THIViewID kMenuItemID = View("MSld");
constexpr THIViewID kPreviewID = View("Thmb");
constexpr THIViewID kPreview2ID = View("Thm2");

constexpr uint32_t kCmdTabs = Command("Tabs");
constexpr uint32_t kCmdAdd = Command("Add ");
constexpr uint32_t kCmdRemove = Command("Remv");
constexpr uint32_t kCmdViewMode = Command("ViwM");
constexpr uint32_t kCmdDuration = Command("SDur");
constexpr uint32_t kCmdMenuItem = Command("MSld");
constexpr uint32_t kCmdPreview = Command("Thmb");
constexpr uint32_t kCmdDrop = Command("V+Dp");

// The tabs: the item's information, and its list of pictures or songs.
constexpr int32_t kInfoTab = 1;
constexpr int32_t kListTab = 2;
// The most items a slideshow or music folder holds.
constexpr int32_t kMostItems = 99;
// Idle intervals, in ticks: while previews are still to be made, and once all are.
constexpr int32_t kBusyIdleTicks = 1;
constexpr int32_t kRestingIdleTicks = 60;
// The chooser's options: several items, no type pop-up.
constexpr uint32_t kChooserFlags = 0xA5;
// The view mode icons.
inline constexpr char kIconModeImage[] = "IconListView.png";
inline constexpr char kListModeImage[] = "ListView.png";
// String list 8117: the tab titles and the hint above the list.
constexpr int16_t kTexts = 8117;
constexpr int16_t kInfoTabTitle = 11;
}  // namespace listeditor

// What the slideshow and music-folder editors share on top of the item information sheet: the tab of
// the item's list, its table and view mode, the previews made while idle, the keys and menu commands of
// the list, and the files a drop brings. The list belongs to the item; the editor changes it at once.
class VeskoAssetListEditor : public VeskoMediaAssetInfoDialog {
public:
    // What a subclass tells the shared set-up.
    struct Layout {
        const char* window = "";
        int16_t listTabTitle = 0;
        int16_t hint = 0;
        QSize minimum;
        QSize maximum;
        const char* positionPref = "";
        const char* sizePref = "";
        bool musicFolder = false;
    };

    VeskoAssetListEditor();
    ~VeskoAssetListEditor() override;

    // The table of the list; throws when the layout has none.
    TMediaAssetTable* GetTable() const;
    VeskoMediaAssetList* GetItemList() const { return fList; }

    // Makes the preview of the first item that has none and was not tried yet: true when one was tried,
    // so that the idle time can come back soon. An item whose preview cannot be made is not tried again
    // until the list changes, and the next one's turn comes.
    bool BuildNextMissingPreview();

    void DoKeyDown(char character, uint8_t keyCode, const EventRecord& event) override;
    void DoAutoKey(char character, uint8_t keyCode, const EventRecord& event) override;
    void DoCommand(int32_t command) override;
    void UpdateMenus() override;
    bool IsListTabShown() const;

protected:
    void InitListEditor(bool hasPrevious, bool hasNext, VeskoMediaAsset& item, VeskoMediaAssetList* list,
                        int32_t rememberedTab, const Layout& layout);
    // The keys of the list's tab; false for a key it leaves to the standard handling.
    virtual bool HandleListKey(char character, const EventRecord& event);
    virtual void DoRemove() = 0;
    virtual void DoAddFiles() = 0;
    // The preview picture was clicked: it shows the chosen item.
    virtual void DoThumbNailClick() = 0;
    // The item the list's menu page shows became the one selected, or another.
    virtual void MenuSlideChanged() = 0;
    // Row `row` (from 1) of the list is the one the menu page shows.
    virtual void SetMenuItem(STableIndex row) = 0;
    // The duration pop-up chose the item's time between entries.
    virtual void DurationChosen(int32_t menuItem) = 0;
    // The list's commands that both editors answer alike: adding, removing, the duration pop-up, the
    // menu's item, the preview and the view mode. False for another command.
    bool ProcessListCommand(uint32_t command, VeskoMediaAsset* item);
    virtual void TableSelectionChanged() = 0;
    virtual void TableModeChanged();
    virtual void TableDoubleClicked() {}
    virtual void TableContentsChanged() {}
    virtual void DoAcceptDropData(CDropData* drop, int32_t index) = 0;
    // Where a drop's items go: the drop's own place between rows.
    virtual int32_t DropIndex(const CDropData& drop, QWidget* target);
    // The item brings its descriptions up to date with its list, and the fields show them.
    virtual void RefreshDescriptions() = 0;
    virtual bool SelectAllEnabled() const = 0;
    // Whether a command that a view of the window sends as an event (not a push button's) goes to
    // ProcessHICommand: the preview picture's here.
    virtual bool TakesViewCommand(uint32_t command) const { return command == listeditor::kCmdPreview; }
    // The stored view mode of this editor's table.
    virtual int32_t StoredTableMode() const = 0;
    virtual void StoreTableMode(int32_t mode) = 0;

    int32_t CurrentTab() const;
    // The files of a media-browser drop, from the sources that hold files; empty otherwise.
    static std::vector<TFSSpec> FilesOfMediaBrowserDrop(const CDropData& drop);
    void ShowPreview(const QImage& preview);
    // Descriptions 2 and 3, which the item derives from its list, into their fields.
    void ShowDerivedDescriptions();
    void EnableListButtons();
    // Beeps, for a drop that brings nothing the list takes.
    static void Beep();

private:
    class ListKeys;
    OSStatus HandleWindowCommand(views::HICallRef call, TCarbonEvent& event);
    OSStatus HandleViewModeChange(views::HICallRef call, TCarbonEvent& event);
    // Idle time while the sheet runs: the application's idle walk does not reach a sheet's director.
    void IdleTurn();

    TMediaAssetTable* fTable = nullptr;
    VeskoMediaAssetList* fList = nullptr;
    // The items whose preview was tried, and the change count of the list when they were.
    std::unordered_set<const VeskoMediaAsset*> fPreviewTried;
    int32_t fPreviewTriedAt = -1;
    std::unique_ptr<ListKeys> fKeys;
    views::TViewEventHandler<VeskoAssetListEditor> fWindowCommands{
        this, &VeskoAssetListEditor::HandleWindowCommand};
    views::TViewEventHandler<VeskoAssetListEditor> fViewModeChanges{
        this, &VeskoAssetListEditor::HandleViewModeChange};
    QPointer<QTimer> fIdle;
};
