#pragma once

#include "views/hiview/TViewRegistrar.h"
#include "views/tables/STableIndex.h"

class CDragTask;
class TTableView;

// The base of a row's view: its selection, its background with the selection and alternating colours,
// and the forwarding of drags and contextual clicks to its table. A cell lives while its row is shown;
// its selection lives only in the cell.
class TTableViewCell : public TContainerView {
public:
    // The flavour of a dragged row: the drag's token and the row, read back only by this process.
    static constexpr uint32_t kCellFlavor = uint32_t(platform::FourCharCode("C3LL"));

    explicit TTableViewCell(QWidget* view);

    virtual void BindSubviews() {}
    virtual void UpdateCell() {}
    virtual void UpdateCellNumber() {}
    virtual STableIndex GetCellIndex();
    virtual void SetIsSelected(bool selected);
    virtual bool GetIsSelected() { return fSelected; }
    virtual void SelectStateChanged(bool selected);
    virtual void DrawCellBackground(CGContext* context);
    virtual bool GetUseAlternateBackgroundShading();
    virtual void SetUseAlternateBackgroundShading(bool shade);
    virtual bool CellIsVisible();
    // The cell's bounds in the window's content coordinates.
    virtual void GetCellDragRegion(QRegion& region);
    virtual void AddCellDragFlavors(CDragTask& task);
    virtual void DoDragReceiveCell(const DragRef& drag);
    virtual OSStatus CellDoubleClicked(TCarbonEvent& event);

    void Draw(const QRegion& region, CGContext* context) override;
    void InitializeSelf(TCarbonEvent& event) override;
    bool DragEnter(const DragRef& drag) override;
    bool DragWithin(const DragRef& drag) override;
    bool DragLeave(const DragRef& drag) override;
    OSStatus DragReceive(const DragRef& drag) override;
    OSStatus InterceptContextualMenuClick(views::HICallRef call, TCarbonEvent& event) override;

    // The table of the cell's superview; throws when the cell is not in a table.
    TTableView* GetTableView();

private:
    int32_t fAlternateShading = -1;  // -1 follows the table, 0 never, 1 always
    bool fSelected = false;
};
