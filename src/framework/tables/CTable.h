#pragma once

#include "core/types/CRunArray.h"
#include "core/types/TCFString.h"
#include "framework/tables/TableView.h"
#include "framework/views/CPaneBorder.h"
#include "framework/views/CPanorama.h"

#include <QFont>
#include <QPointer>
#include <QRegion>

#include <cstdint>
#include <memory>
#include <vector>

class CPrinter;
class CTableDragger;

using tTblDrawOrder = int32_t;
constexpr tTblDrawOrder kTblDrawRows = 0;
constexpr tTblDrawOrder kTblDrawCols = 1;

// Selection flags.
constexpr int32_t kSelOnlyOne = 1;             // one cell at a time; no extending, no rectangles
constexpr int32_t kSelFirstClickReplaces = 2;  // the click that starts a drag never extends
constexpr int32_t kSelAlwaysExtend = 4;        // clicks add to the selection without a modifier
constexpr int32_t kSelDragRects = 8;           // a drag selects the rectangle it spans

// Broadcast after every selection or deselection that meets the table; no data.
constexpr int32_t kTableSelectionChanged = platform::FourCharCode("TAB0");

// A scrolling grid of cells. A cell is a Point whose v is the row and h the column, both from 0; a
// rectangle of cells excludes its bottom and right. Rows have their own heights and columns their own
// widths, kept as runs, so a long table of equal rows costs one record and finding the row under a
// pixel walks the runs. The selection is any set of cells, kept as a region in cell units.
//
// Pixel positions are frame coordinates. On screen the table is a real item view over a model of its
// cells; the view draws through Draw and hands its clicks to the framework.
class CTable : public CPanorama {
public:
    CTable();
    CTable(CView* enclosure, CBureaucrat* supervisor, int16_t width, int16_t height, int16_t hEncl,
           int16_t vEncl, SizingOption hSizing, SizingOption vSizing);
    ~CTable() override;

    void ITable(CView* enclosure, CBureaucrat* supervisor, int16_t width, int16_t height, int16_t hEncl,
                int16_t vEncl, SizingOption hSizing, SizingOption vSizing);
    // The panorama's template, then from byte 38: rows, row height, columns, column width, selection
    // flags (32), double-click command (32), active border, row border size, mode and pattern id,
    // column border size, mode and pattern id; 16 bits big-endian unless said. Fails with -50 when it
    // is shorter than 68 bytes and with -192 when a border pattern is missing.
    void IViewTemp(CView* enclosure, CBureaucrat* supervisor, const uint8_t* data, size_t length) override;

    // Rows, columns and sizes.
    virtual void SetDefaults(int16_t width, int16_t height);
    virtual void SetDrawOrder(tTblDrawOrder order) { fDrawOrder = order; }
    // `count` rows of row `after`'s height (the default in an empty table) directly below row `after`;
    // -1 inserts at the top. Selected cells below move down with their rows.
    virtual void AddRow(int16_t count, int16_t after);
    virtual void AddCol(int16_t count, int16_t after);
    // Deselects the rows and removes them; selected cells below move up with their rows. Fails with
    // -50 for a negative first row.
    virtual void DeleteRow(int16_t count, int16_t first);
    virtual void DeleteCol(int16_t count, int16_t first);
    virtual void SetRowHeight(int16_t row, int16_t height);
    virtual void SetColWidth(int16_t col, int16_t width);
    virtual void GetTableBounds(Rect* bounds) const { *bounds = fTableBounds; }
    virtual int16_t GetRowCount() const { return fTableBounds.bottom; }
    virtual int16_t GetColCount() const { return fTableBounds.right; }
    // -1 outside the table.
    virtual int16_t GetRowHeight(int16_t row) const;
    virtual int16_t GetColWidth(int16_t col) const;
    // The origin plus the sizes before it; the origin for 0 and below.
    virtual int32_t GetRowStart(int16_t row) const;
    virtual int32_t GetColStart(int16_t col) const;
    int16_t GetDefaultRowHeight() const { return fDefaultRowHeight; }
    int16_t GetDefaultColWidth() const { return fDefaultColWidth; }
    const CRunArray& GetRowHeights() const { return *fRowHeights; }
    const CRunArray& GetColWidths() const { return *fColWidths; }
    virtual void AdjustBounds();

    // Geometry.
    // Empty for a cell outside the table.
    virtual void GetCellRect(Point cell, LongRect* r) const;
    // False, and an empty rectangle, when the cells miss the table.
    virtual bool CellsToPixels(const Rect* cells, LongRect* px) const;
    virtual bool PixelsToCells(const LongRect* px, Rect* cells) const;
    // -1 outside the panorama bounds.
    virtual int16_t FindRow(int32_t v) const;
    virtual int16_t FindCol(int32_t h) const;
    virtual void FindHitCell(const LongPt* p, Point* cell) const;

    // Selection.
    const QRegion& GetSelection() const { return fSelection; }
    virtual int32_t GetSelectionFlags() const { return fSelectionFlags; }
    virtual void SetSelectionFlags(int32_t flags) { fSelectionFlags = flags; }
    virtual bool IsSelected(Point cell) const;
    // With next false: whether *cell is selected. With next true: the first selected cell at or after
    // *cell in row order. False for an empty selection or a cell outside the table.
    virtual bool GetSelect(bool next, Point* cell) const;
    // Moves *cell along its row (wrapping to the next row when vNext is also set) or down its column.
    virtual bool NextCell(bool hNext, bool vNext, Point* cell) const;
    // extend adds to the selection instead of replacing it; redraw shows the change now.
    virtual void SelectCell(Point cell, bool extend, bool redraw);
    virtual void SelectRect(const Rect* cells, bool extend, bool redraw);
    virtual void DeselectCell(Point cell, bool redraw);
    virtual void DeselectRect(const Rect* cells, bool redraw);
    virtual void DeselectAll(bool redraw);
    void ScrollToSelection() override;

    // Redrawing.
    virtual void RefreshCell(Point cell);
    virtual void RefreshCellRect(const Rect* cells);
    // Refreshes and updates the window at once.
    virtual void RedrawCellRect(const Rect* cells);
    virtual void Hilite(const Rect* cells, bool on);
    virtual void HiliteCellRegion(const QRegion& cells, bool on);

    // Looks.
    virtual void SetDrawActiveBorder(bool draw) { fDrawActiveBorder = draw; }
    bool GetDrawActiveBorder() const { return fDrawActiveBorder; }
    virtual void SetRowBorders(int16_t size, int16_t mode, const Pattern* pattern);
    virtual void SetColBorders(int16_t size, int16_t mode, const Pattern* pattern);
    virtual void SetTableHeader(CPane* header) { fTableHeader = header; }
    virtual CPane* GetTableHeader() const { return fTableHeader; }
    virtual void CreateTextEnvironment();
    const QFont& GetTextFont() const { return fFont; }
    Point GetIndent() const { return fIndent; }
    void SetClipCells(bool clip) { fClipCells = clip; }

    // Drawing hooks. Rectangles of cells handed to them include their bottom and right.
    virtual void DrawCells(const Rect* cells);
    virtual void DrawRow(int16_t row, int16_t firstCol, int16_t lastCol, bool active);
    virtual void DrawCol(int16_t col, int16_t firstRow, int16_t lastRow, bool active);
    // rect is the cell's rectangle in frame coordinates; the base draws GetCellText.
    virtual void DrawCell(Point cell, const LongRect& rect);
    virtual void DrawBorders(const Rect* cells);
    virtual void DrawCellHilites(const Rect* cells);
    // The text of a cell drawn `width` pixels wide; the base gives "row,column".
    virtual TCFString GetCellText(Point cell, int16_t width) const;

    // Mouse.
    virtual void SetDblClickCmd(int32_t command) { fDblClickCmd = command; }
    int32_t GetDblClickCmd() const { return fDblClickCmd; }
    virtual void DoDblClick(Point cell, int16_t modifiers, int32_t when);
    // Null for a table that takes no drags.
    virtual std::unique_ptr<CTableDragger> MakeMouseTask(int16_t modifiers);
    virtual void ClickOutsideBounds(Point where, int16_t modifiers, int32_t when);
    // The mouse moved, with the button down, to `where` (window coordinates) after a click that
    // started tracking; then the button went up. Without a drag in progress both do nothing.
    void TrackTo(Point where);
    void EndTracking();
    bool IsTracking() const { return fDragger != nullptr; }

    // Printing: page breaks fall on cell edges. A cell larger than a page is cut at the page's edge.
    virtual void Paginate(CPrinter* printer, int16_t pageWidth, int16_t pageHeight);
    // The breaks, in pixels from 0, of the pages across and down.
    void CalcPageBreaks(int32_t pageWidth, int32_t pageHeight, std::vector<int32_t>* across,
                        std::vector<int32_t>* down) const;

    void SetScrollPane(CScrollPane* scrollPane) override;
    void Draw(Rect* area) override;
    // Draw for an area of frame coordinates of any size: a long table's lower rows lie beyond 16 bits.
    void DrawArea(const LongRect& area);
    void Refresh() override;
    void RefreshRect(Rect* area) override;
    void Paginate(int32_t pageWidth, int32_t pageHeight, int16_t* pages) override;
    void PrintPage(int16_t pageNum, int16_t pageWidth, int16_t pageHeight, QPainter* painter) override;
    void DoClick(Point hitPt, int16_t modifiers, int32_t when) override;
    bool HitSamePart(Point a, Point b) const override;
    void DoMouseUp(EventRecord* event) override;
    void DoKeyDown(char character, uint8_t keyCode, const EventRecord& event) override;
    void DoAutoKey(char character, uint8_t keyCode, const EventRecord& event) override;
    void DoCommand(int32_t command) override;
    void UpdateMenus() override;
    bool BecomeGopher(bool become) override;

    // The item view behind the table, once it has a window.
    TableView* GetView() const { return fView; }

    // Key codes and characters of the arrows.
    static constexpr uint8_t kLeftArrowKey = 123;
    static constexpr uint8_t kRightArrowKey = 124;
    static constexpr uint8_t kDownArrowKey = 125;
    static constexpr uint8_t kUpArrowKey = 126;

protected:
    QWidget* MakeWidget(QWidget* parent) override;
    // The selected cells of row (column) `from` go to `to`, those between move by one towards `from`.
    void MoveLineSelection(bool rows, int16_t from, int16_t to);

    Rect fTableBounds;
    LongPt fOrigin;
    QRegion fSelection;
    std::unique_ptr<CRunArray> fRowHeights;
    std::unique_ptr<CRunArray> fColWidths;
    tTblDrawOrder fDrawOrder = kTblDrawRows;
    int16_t fDefaultRowHeight = 0;
    int16_t fDefaultColWidth = 0;
    int32_t fSelectionFlags = 0;
    QFont fFont;
    int16_t fAscent = 0;
    Point fIndent;
    int32_t fDblClickCmd = 0;
    bool fDrawActiveBorder = false;
    bool fClipCells = false;
    LongRect fApertureSaved;
    std::unique_ptr<CPaneBorder> fSavedBorder;
    int16_t fRowBorderSize = 0;
    int16_t fRowBorderMode = 0;
    Pattern fRowBorderPattern;
    int16_t fColBorderSize = 0;
    int16_t fColBorderMode = 0;
    Pattern fColBorderPattern;
    CPane* fTableHeader = nullptr;

private:
    friend class CTableDragger;

    void ITableX();
    void ApplyTemplate(const uint8_t* data, size_t length);
    void AddLines(bool rows, int16_t count, int16_t after);
    void DeleteLines(bool rows, int16_t count, int16_t first);
    void SetLineSize(bool rows, int16_t index, int16_t size);
    void ShiftSelection(bool rows, int16_t from, int16_t by);
    void DrawOneCell(Point cell, bool active);
    void ApplyStepsToScrollPane();
    void SelectionChanged();
    void StructureChanged();
    void PinToBounds(LongPt* point) const;
    void CalcBreaks(bool across, int32_t pageSize, std::vector<int32_t>* breaks) const;

    QPointer<TableView> fView;
    std::unique_ptr<CTableDragger> fDragger;
    LongPt fLastTrack;
    LongPt fTrackStart;
    std::vector<int32_t> fBreaksAcross;
    std::vector<int32_t> fBreaksDown;
};
