#pragma once

#include "views/attachments/HIViewAttachment.h"
#include "views/skins/V6Picture.h"
#include "views/tables/TMultiColumnTableView.h"

#include <QPointer>

#include <memory>

class TTableHeaderView;

// The row of column titles above a multi-column table: a click on a title sorts (again: reverses), a
// drag on a column's edge resizes it against its resizable neighbour, and, where the table allows it, a
// drag inside a title moves the column, with a translucent picture of it following the mouse.
class TTableHeaderView : public TContainerView, public ITableHeader {
public:
    static constexpr const char* kClassID = "com.marvok.TTableHeaderView";
    static constexpr ControlKind kControlKind{uint32_t(platform::FourCharCode("MaRv")),
                                              uint32_t(platform::FourCharCode("THdr"))};
    static constexpr uint32_t kTrackingSignature = uint32_t(platform::FourCharCode("Thmt"));
    static constexpr float kResizeStripWidth = 8;
    static constexpr float kDragInset = 4;
    static constexpr int32_t kDragImageOverhang = 24;
    static constexpr float kDragImageAlpha = 0.65f;
    static constexpr float kSortArrowWidth = 7;
    static constexpr float kSortArrowHeight = 4;

    explicit TTableHeaderView(QWidget* view);
    ~TTableHeaderView() override;

    virtual void DrawHeaderBackground(CGContext* context);
    void SetTable(TMultiColumnTableView* table) override { fTable = table; }
    void ColumnsChanged() override { RecreateMouseTrackingRegions(); }
    void RecreateMouseTrackingRegions() override;
    // Column n's 8-point strip over its right edge (the last column's: over its left edge).
    virtual TRect GetResizingArea(int32_t n, const CColumnDescriptor& column, bool isLast);
    virtual TRect GetColumnDraggingArea(int32_t n, const CColumnDescriptor& column);
    virtual OSStatus CreateOneMouseTrackingRegion(const TRect& rect, int32_t k);
    virtual void DisposeMouseTrackingRegions() { fRegions.clear(); }
    // A floating picture of the host view's strip from left to right; null when none can be made.
    virtual QWidget* MakeDragImageWindow(const CHIView& view, int32_t left, int32_t right);
    virtual int32_t ClipColumnDragWindowXPosition(int32_t x, int32_t width);

    int16_t HitTest(const CGPoint& where) override;
    OSStatus ControlHit(int16_t part, uint32_t modifiers) override;
    void Draw(const QRegion& region, CGContext* context) override;
    OSStatus Track(TCarbonEvent& event, int16_t* outPart) override;
    void InitializeSelf(TCarbonEvent& event) override;

    TMultiColumnTableView* GetTable() const { return fTable; }
    // The resize strips that show the resize cursor, in the header's coordinates.
    const std::vector<TRect>& TrackingRegions() const { return fRegions; }
    bool IsTracking() const { return fGesture != Gesture::kNone; }

private:
    enum class Gesture { kNone, kResize, kMaybeDrag, kDrag };

    TRect ColumnRect(const CColumnDescriptor& column) const;
    TRect ButtonRect(int32_t n, const CColumnDescriptor& column) const;
    void DrawTitle(CGContext* context, const CColumnDescriptor& column, const TRect& button);
    void DrawButton(CGContext* context, int32_t n, const CColumnDescriptor& column, const TRect& button);
    void DrawEmptySpace(CGContext* context);
    void DrawSortArrow(QPainter& painter, const TRect& button, bool ascending) const;
    bool BeginResize(int32_t n, int32_t count, CGPoint start, const CColumnDescriptor& column);
    void FollowResize(CGPoint where);
    void BeginDrag(CGPoint where);
    void FollowDrag(CGPoint where);
    void EndGesture();
    CHIView HostView() const;

    struct Resize {
        uint32_t column = 0;
        uint32_t neighbour = 0;
        int32_t startX = 0;
        int32_t width = 0;
        int32_t neighbourWidth = 0;
        CColumnDescriptor columnLimits{1, CColumnDescriptor::kKindText, 1, false, false, TCFString(), 1};
        CColumnDescriptor neighbourLimits{1, CColumnDescriptor::kKindText, 1, false, false, TCFString(), 1};
        bool last = false;
    };
    struct Drag {
        uint32_t column = 0;
        int16_t hit = 0;
        CGPoint start{};
        int32_t left = 0;
        int32_t right = 0;
        int32_t grabOffset = 0;
        int32_t top = 0;
    };

    TMultiColumnTableView* fTable = nullptr;
    std::vector<TRect> fRegions;
    Gesture fGesture = Gesture::kNone;
    Resize fResize;
    Drag fDrag;
    std::unique_ptr<QWidget> fDragWindow;
    std::unique_ptr<class StDraggingColumn> fDragging;
};

// Marks a column as dragged for as long as it lives, redrawing the view at both ends.
class StDraggingColumn {
public:
    StDraggingColumn(TMultiColumnTableView* table, const CHIView& view, uint32_t id);
    ~StDraggingColumn();
    StDraggingColumn(const StDraggingColumn&) = delete;
    StDraggingColumn& operator=(const StDraggingColumn&) = delete;

private:
    TMultiColumnTableView* fTable = nullptr;
    QPointer<QWidget> fTableView;
    CHIView fView;
};

// Shows the left-right resize cursor while the mouse is over a resize strip of the header.
class TableHeaderMouseTrackingAttachment : public HIViewAttachment {
public:
    TableHeaderMouseTrackingAttachment(const CHIView& view, uint32_t signature);
    ~TableHeaderMouseTrackingAttachment() override;

    OSStatus ProcessOtherEvent(views::HICallRef call, TCarbonEvent& event) override;
    virtual OSStatus HandleMouseEntered();
    virtual OSStatus HandleMouseExited();
    bool CursorIsResize() const { return fInside; }

private:
    class Watcher;
    void Moved(CGPoint where);

    std::unique_ptr<Watcher> fWatcher;
    bool fInside = false;
};

// The picture of a dragged column: the snapshot, faded, framed left, right and below.
class TTableColumnDragImage : public V6Picture {
public:
    static constexpr const char* kClassID = "com.marvok.TTableColumnDragImage";
    static constexpr ControlKind kControlKind{uint32_t(platform::FourCharCode("MaRv")),
                                              uint32_t(platform::FourCharCode("TCDi"))};
    static constexpr bool kDragFlag = false;
    TTableColumnDragImage(QWidget* view, bool dragAndDrop) : V6Picture(view, dragAndDrop) {}
    void Draw(const QRegion& region, CGContext* context) override;
};
