#pragma once

#include "framework/tables/CArrayPane.h"
#include "views/dnd/CDropArea.h"

#include <QFont>
#include <QObject>
#include <QPointer>

#include <cstdint>
#include <memory>
#include <vector>

class CDragTask;
class CTrack;
class QPainter;
class QString;
class QWidget;

// The base of the one-column lists of tracks. A list is its own drop catcher: a drag of an accepted
// flavour over its rows shows where it would go, and the drop reaches DropData after the drag ended,
// with the 0-based row it goes before as its insertion index.
class CTrackList : public CArrayPane, public CDropArea {
public:
    // Sent to the list's dependents with the CDropData of a drop.
    static constexpr int32_t kMsgDrop = int32_t(platform::FourCharCode("DROP"));
    static constexpr int16_t kDefaultRowHeight = 16;

    CTrackList();
    ~CTrackList() override;

    void ITrackList(CView* enclosure, CBureaucrat* supervisor, int16_t hEncl, int16_t vEncl, int16_t width,
                    int16_t height, SizingOption hSizing, SizingOption vSizing);

    bool BecomeGopher(bool becoming) override;
    void Draw(Rect* area) override;

    // Whether the list marks the place of a drag itself (a line between rows).
    void SetDrawsDropHighlight(bool draws) { fDrawsDropHighlight = draws; }
    // The gap a drag over the list points at (0 before the first row), -1 while there is none.
    int32_t GetDropGap() const { return fDropGap; }
    // The selected rows, 0-based, from the top.
    std::vector<int16_t> SelectedRows() const;
    // The track of a 0-based row: the array's item below it; null without one.
    CTrack* TrackOfRow(int16_t row) const;

    // What a drag of the selected rows out of the list carries: a cell flavour per row, which only
    // this program reads.
    virtual void AddDragFlavors(CDragTask& task);
    // Drags the selected rows out of the list, with their picture, until they are dropped or the drag
    // is given up.
    Qt::DropAction DragRowsOut();
    // Whether the mouse has left the list sideways or left its window: a drag of rows there goes out.
    bool MouseIsOutside() const;

    // Where a row of a track dialog's list puts its four texts: the number right-aligned, the name in
    // bold from a left edge in a width that leaves a margin at the right, then two shorter texts at
    // places measured back from the row's right edge R.
    struct RowPlaces {
        int numberRight = 0;
        int nameLeft = 0;
        int nameWidthCut = 0;  // the name is R - cut wide
        int thirdFromRight = 0;
        int fourthFromRight = 0;
        int baseline = 0;  // from the row's top
    };
    // The texts go in the row `rect`, in order; a list's header draws its titles so too.
    static void DrawRowTexts(QPainter& painter, const LongRect& rect, const RowPlaces& places,
                             const std::vector<QString>& texts);

    // The drop catcher.
    int32_t FindInsertionPosition(const DragRef& drag) override;
    void TrackInsertionPoint(const DragRef& drag) override;
    void DropData(const std::shared_ptr<CDropData>& data) override;
    // A drag that was let go over the list; the standard reception makes the drop data of the first
    // accepted flavour.
    virtual void DoDragReceive(const DragRef& drag);

protected:
    // The font of the rows' texts: the system font a point smaller, bold when emphasized.
    static QFont SmallFont(bool emphasized);
    // Draws a text on `baseline` in the `width` from `left`, cut in the middle when it does not fit;
    // right-aligned it ends at the box's right.
    static void DrawFitted(QPainter& painter, const QString& text, int left, int baseline, int width,
                           Qt::Alignment align = Qt::AlignLeft);
    // Draws a text that ends at `right`.
    static void DrawRightAligned(QPainter& painter, const QString& text, int right, int baseline);

    QWidget* MakeWidget(QWidget* parent) override;
    void SetDropGap(int32_t gap);
    // What the list draws over its rows, in frame coordinates: the place a drag points at.
    virtual void DrawOverlay(QPainter& painter);
    // Redraws what lies over the rows.
    void RefreshOverlay();

private:
    class DragWatcher;
    class Overlay;
    friend class DragWatcher;
    friend class Overlay;

    bool fDrawsDropHighlight = false;
    int32_t fDropGap = -1;
    std::shared_ptr<CDropData> fLastDrop;
    QPointer<QObject> fWatcher;
    QPointer<QWidget> fOverlay;
};
