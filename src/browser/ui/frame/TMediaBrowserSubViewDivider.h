#pragma once

#include "browser/ui/frame/TMediaBrowserSubView.h"
#include "views/controls/TDividerViews.h"

#include <QComboBox>
#include <QPointer>

#include <memory>

class CMediaBrowserSource;
class TMediaBrowserTable;

// The subview of a source organised in lists: a splitter whose upper pane shows the source's lists
// (a table, or a compact pop-up with an eject button when the user drags the splitter nearly shut) and
// whose lower pane shows the items of the chosen list (or, for a list of lists, its lists). It owns the
// source and keeps the split position per source kind. A subclass supplies three hooks and registers
// as a view class:
//
//   class MoviesMediaBrowserSubView : public TMediaBrowserSubViewDivider {
//   public:
//       static constexpr const char* kClassID = "...";
//       static constexpr ControlKind kControlKind{...};
//       using TMediaBrowserSubViewDivider::TMediaBrowserSubViewDivider;
//       bool NeedListTable() override;
//       CMediaBrowserSource* CreateMediaSource() override;
//       void AddColumnsToTable(TMediaBrowserTable* table, tTableType type) override;
//   };
class TMediaBrowserSubViewDivider : public THorizontalDividerView, public TMediaBrowserSubView {
public:
    enum tTableType : int32_t { kListTable = 0, kItemTable = 1, kListOfListsTable = 2 };

    static constexpr float kPopupHeight = 27;
    static constexpr float kTableThreshold = 47;
    static constexpr float kSnapBelow = 37;
    static constexpr float kMinLowerHeight = 80;
    static constexpr float kMaxPaneHeight = 99999;
    static constexpr float kFocusRingRoom = 5;
    static constexpr THIViewID kSelectionContainerID{uint32_t(platform::FourCharCode("SelL")), 0};
    static constexpr THIViewID kListPopupID{uint32_t(platform::FourCharCode("MBsl")), 0};
    static constexpr THIViewID kEjectButtonID{uint32_t(platform::FourCharCode("MBej")), 0};
    static constexpr THIViewID kListTableContainerID{uint32_t(platform::FourCharCode("Mbpt")), 0};
    static constexpr THIViewID kListOfListsContainerID{uint32_t(platform::FourCharCode("Mblt")), 0};
    static constexpr THIViewID kItemContainerID{uint32_t(platform::FourCharCode("Mbet")), 0};
    static constexpr THIViewID kListTableID{uint32_t(platform::FourCharCode("MBpt")), 0};
    static constexpr THIViewID kListOfListsTableID{uint32_t(platform::FourCharCode("MBlt")), 0};
    static constexpr THIViewID kItemTableID{uint32_t(platform::FourCharCode("MBet")), 0};

    explicit TMediaBrowserSubViewDivider(QWidget* view);
    // Stores the split position, then lets the tables go before the source they read.
    ~TMediaBrowserSubViewDivider() override;

    // The hooks.
    virtual bool NeedListTable() = 0;
    virtual CMediaBrowserSource* CreateMediaSource() = 0;
    virtual void AddColumnsToTable(TMediaBrowserTable* table, tTableType type) = 0;

    virtual TMediaBrowserTable* CreateContentTable(bool listsOfLists);
    virtual void BuildPlaylistMenu(bool selectFirst);
    virtual void SwitchUpperView(bool popup);
    virtual void PlaylistChanged(bool notify);
    // Outputs stay as they are where nothing is selected (callers preset -3 and false).
    virtual void GetSelectedPlaylist(Int64* list, bool* listOfLists, bool firstOfSeveral);
    virtual void SelectedPlaylist(Int64 list, bool notify);
    virtual void DoDoubleClickInListTable(STableIndex row);
    virtual void DoDoubleClickInItemTable(STableIndex row);
    virtual void OpenPlaylistItem(Int64 item);
    virtual void DoEject();

    // The change callback of the source and of the lower storages.
    static void SourceChangedCB(Int64 id, void* divider);

    // TMediaBrowserSubView.
    void FinishCreate() override;
    void DoFilter(const TCFString& text) override;
    void DoCheckForUpdates() override;
    void DoShowHide(bool show) override;
    std::unique_ptr<CMediaBrowserDropData> CreateDropDataFromSelection() override;
    std::unique_ptr<CMediaBrowserDropData> CreateDropDataFromPlaylistSelection() override;
    bool CanPlaySelection() override;
    bool HasSelection() override;
    QMenu* CopyContextualMenuForView(CGPoint where, TViewPlus* view, bool lists) override;
    STableIndex GetFirstSelectedIndex() override;
    CMediaBrowserStorage* GetItemStorage() override;
    void GetPreviewStartRect(QRect* rect) override;

    // The view.
    void Draw(const QRegion& region, CGContext* context) override;
    OSStatus GetRegion(int16_t part, QRegion& region) override;
    // The first real size keeps the stored split.
    void BoundsChanged(uint32_t attributes, const TRect& before, const TRect& after) override;
    // While the splitter is dragged the upper pane is the pop-up strip or at least the table's height.
    bool Restrict(float& size1, float& size2) override;
    bool ValidateHICommand(const HICommandExtended& command) override;
    OSStatus ProcessHICommand(HICommandExtended& command, views::HICallRef call,
                              TCarbonEvent& event) override;

    CMediaBrowserSource* GetSource() const { return fSource.get(); }
    bool IsPopupMode() const { return fPopupMode; }
    float GetSplitPosition() const { return fSplit; }
    Int64 GetCurrentList() const { return fCurrentList; }
    TMediaBrowserTable* GetListTable() const { return fListTable; }
    TMediaBrowserTable* GetItemTable() const { return fItemTable; }
    TMediaBrowserTable* GetListOfListsTable() const { return fListOfListsTable; }
    QComboBox* GetListPopup() const { return fPopup.data(); }
    QWidget* GetEjectButton() const { return fEject.data(); }
    // The split position of a source kind, as stored.
    static float StoredSplitPosition(uint32_t key);
    static void StoreSplitPosition(uint32_t key, float position);
    // The height the upper pane snaps to while the splitter is dragged to `height`.
    static float SnappedHeight(float height);

protected:
    void CreateSubviews() override;
    OSStatus HandleSubview1BoundsChanged(views::HICallRef call, TCarbonEvent& event) override;

private:
    void ReadPopupIntoCurrentList();
    bool TableIsVisible(TMediaBrowserTable* table) const;
    QWidget* ContainerOf(TMediaBrowserTable* table) const;
    CMediaBrowserStorage* StorageOf(TMediaBrowserTable* table) const;

    bool fPopupMode = true;
    std::unique_ptr<CMediaBrowserSource> fSource;
    QPointer<QComboBox> fPopup;
    QPointer<QWidget> fEject;
    QPointer<QWidget> fSelectionContainer;
    QPointer<QWidget> fListContainer;
    TMediaBrowserTable* fListTable = nullptr;
    TMediaBrowserTable* fItemTable = nullptr;
    TMediaBrowserTable* fListOfListsTable = nullptr;
    QPointer<QWidget> fListTableView;
    QPointer<QWidget> fItemTableView;
    QPointer<QWidget> fListOfListsTableView;
    Int64 fCurrentList = -3;
    float fSplit = kPopupHeight;
    bool fSplitPending = false;
};
