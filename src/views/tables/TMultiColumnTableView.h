#pragma once

#include "core/types/TCFString.h"
#include "views/tables/TTableView.h"

#include <memory>
#include <vector>

// One column of a multi-column table: its widths, outline and truncation options, title, id and
// content kind, its left edge (kept by the table) and the sort direction used while it sorts.
class CColumnDescriptor {
public:
    static constexpr int32_t kMaximumWidth = 100000;
    static constexpr uint32_t kTruncateMiddleNoSqueeze = 11;
    static constexpr uint32_t kKindText = uint32_t(platform::FourCharCode("text"));
    static constexpr uint32_t kKindIconAndText = uint32_t(platform::FourCharCode("ticn"));
    static constexpr uint32_t kKindIcon = uint32_t(platform::FourCharCode("icnr"));

    // A minimum of 0 or less is 1; a width below the minimum is raised to it. An id of 0 throws -1.
    CColumnDescriptor(uint32_t id, uint32_t kind, int32_t width, bool resizable, bool showsDisclosure,
                      TCFString title, int32_t minimumWidth);

    int32_t minimumWidth = 1;
    int32_t maximumWidth = kMaximumWidth;
    int32_t width = 0;
    bool showsDisclosure = false;
    bool resizable = false;
    uint16_t reserved = 0;
    uint32_t truncation = kTruncateMiddleNoSqueeze;
    TCFString title;
    uint32_t id = 0;
    uint32_t kind = kKindText;
    int32_t offset = 0;
    bool ascending = true;
};

class TMultiColumnTableView;
class CResizeOneShot;

// What the table asks of the header view above it; the header view class implements it.
class ITableHeader {
public:
    virtual ~ITableHeader() = default;
    virtual void SetTable(TMultiColumnTableView* table) = 0;
    virtual void RecreateMouseTrackingRegions() = 0;
    virtual void ColumnsChanged() = 0;
};

// What the table asks of the attachment ('TCWi') that gives one elastic column the width the others
// leave.
class ITableColumnResizer {
public:
    static constexpr uint32_t kSignature = uint32_t(platform::FourCharCode("TCWi"));
    virtual ~ITableColumnResizer() = default;
    virtual void RecalculateWidthOfEverythingElse() = 0;
};

// The table whose rows are laid out in columns: the ordered columns and their offsets, the sort column
// and its direction, the row height and the disclosure width of outline tables, the column the user
// drags in the header, and the header above the scroll view, found again by its id {'THdr', 0} in the
// host view (the view the table was created in).
class TMultiColumnTableView : public TTableView {
public:
    static constexpr THIViewID kHeaderID{uint32_t(platform::FourCharCode("THdr")), 0};
    static constexpr int32_t kDefaultRowHeight = 20;
    static constexpr int32_t kDefaultColumnMargin = 8;

    explicit TMultiColumnTableView(QWidget* view, bool dragAndDrop = true);
    ~TMultiColumnTableView() override;

    virtual void AddColumn(const CColumnDescriptor& column);
    virtual void CreateHeader();
    virtual void SetSupportsColumnDragging(bool supports) { fSupportsColumnDragging = supports; }
    virtual bool GetSupportsColumnDragging() const { return fSupportsColumnDragging; }
    virtual void SetColumnBeingDragged(uint32_t id) { fColumnBeingDragged = id; }
    virtual uint32_t GetColumnBeingDragged() const { return fColumnBeingDragged; }
    virtual bool ColumnDraggedTo(int32_t x);
    virtual bool GetColumnDescriptor(uint32_t id, CColumnDescriptor& out) const;
    virtual int32_t GetColumnMarginPixels() const { return fColumnMargin; }
    virtual bool GetNthColumn(int32_t n, CColumnDescriptor& out) const;
    virtual uint32_t GetNumColumns() const { return uint32_t(fColumns.size()); }
    virtual int32_t GetDisclosureWidth() const { return fDisclosureWidth; }
    virtual int32_t GetContentIndent(STableIndex row);
    virtual int32_t GetRowHeight() const { return fRowHeight; }
    virtual void SetRowHeight(int32_t height);
    virtual void ColumnsWereResized(bool immediate);
    virtual void InformHeaderOfResize();
    virtual void SetColumnMarginPixels(int32_t margin) { fColumnMargin = margin; }
    virtual void SetSortDirectionAscending(bool ascending);
    virtual void SetSortColumnNumber(int32_t n);
    virtual void SetSortColumnID(uint32_t id);
    virtual void SetColumnWidth(uint32_t id, int32_t width);
    virtual bool SortDirectionAscending() const;
    virtual int32_t SortColumnNumber() const;
    virtual uint32_t SortColumnID() const { return fSortColumn; }
    virtual void RebuildTable(bool) {}
    virtual void DumpColumnWidths() {}
    // The header view, a TTableHeaderView; subclasses may make a header of their own class, which
    // implements ITableHeader.
    virtual CHIView CreateHeader1();
    virtual bool IsTableCell(const CHIView& view);
    virtual void MoveDragColumnLeftOf(uint32_t id);
    virtual void MoveDragColumnRightOf(uint32_t id);
    virtual void RecalculateColumnOffsets() { SetColumnWidth(0, 0); }

    void DrawScrollContainerBackground(const QRegion& region, CGContext* context, const TRect& rect) override;
    void UpdateTable() override;
    void UpdateTableViewFrame() override;
    void ToggleDisclosureAtIndex(STableIndex row, uint32_t modifiers) override;
    bool ShouldAnimateDisclosure(STableIndex row) override;

    // The view the table was created in, three levels up; null outside the standard arrangement.
    CHIView GetHostView() const;
    bool HeaderRefreshPending() const;
    const std::vector<CColumnDescriptor>& Columns() const { return fColumns; }

private:
    void MoveDragColumnNextTo(uint32_t id, bool after);
    static int32_t ThemeDisclosureWidth();

    std::vector<CColumnDescriptor> fColumns;
    uint32_t fColumnBeingDragged = 0;
    uint32_t fSortColumn = 0;
    int32_t fColumnMargin = kDefaultColumnMargin;
    STableIndex fToggledRow = -1;
    int32_t fRowHeight = kDefaultRowHeight;
    int32_t fDisclosureWidth = 0;
    std::unique_ptr<CResizeOneShot> fPendingHeaderRefresh;
    bool fSupportsColumnDragging = false;
};
