#pragma once

#include "framework/tables/CArrayPane.h"
#include "views/dnd/CDropArea.h"

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <memory>

class QPainter;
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

    // The drop catcher.
    int32_t FindInsertionPosition(const DragRef& drag) override;
    void TrackInsertionPoint(const DragRef& drag) override;
    void DropData(const std::shared_ptr<CDropData>& data) override;
    // A drag that was let go over the list; the standard reception makes the drop data of the first
    // accepted flavour.
    virtual void DoDragReceive(const DragRef& drag);

protected:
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
