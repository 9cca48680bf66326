#pragma once

#include "core/types/TFSSpec.h"
#include "framework/app/CChore.h"
#include "platform/windowing/DragDrop.h"
#include "views/dnd/DragContext.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <vector>

// Drop flavours.
namespace flavors {
constexpr uint32_t kFiles = uint32_t(platform::FourCharCode("SPEC"));
constexpr uint32_t kMediaBrowserItems = uint32_t(platform::FourCharCode("MBro"));
constexpr uint32_t kText = uint32_t(platform::FourCharCode("utxt"));
}  // namespace flavors

// A received drop: its kind, where it goes, and its items in order. Items of the program's own come as
// the drag's token, which only this process can read; there is never an address in a drop.
class CDropData {
public:
    uint32_t kind = 0;
    int32_t insertionIndex = -1;  // negative: none
    std::vector<TFSSpec> files;
    std::vector<platform::DragToken> tokens;
    std::vector<QByteArray> items;  // other flavours' data
    // Bit 1: the media browser's drop chosen from its destination menu.
    uint32_t flags = 0;
    static constexpr uint32_t kFromDestinationMenu = 1;
    int32_t GetNumItems() const;
};

// The receiving side of drag and drop.
class CDropArea {
public:
    CDropArea() = default;
    virtual ~CDropArea();
    CDropArea(const CDropArea&) = delete;
    CDropArea& operator=(const CDropArea&) = delete;

    void IDropArea(QWidget* window, bool registerArea);
    void SetDragWindow(QWidget* window) { fDragWindow = window; }
    QWidget* GetDragWindow() const { return fDragWindow.data(); }
    // The accepted flavours, in order of preference.
    void AcceptFlavors(const std::vector<uint32_t>& flavours) { fFlavors = flavours; }
    const std::vector<uint32_t>& AcceptedFlavors() const { return fFlavors; }

    virtual bool DragIsAcceptable(const DragRef& drag);
    bool InsideDropArea(const DragRef& drag);
    virtual void TrackInsertionPoint(const DragRef&) {}
    virtual int32_t FindInsertionPosition(const DragRef&) { return 0; }
    // Null when the drag has no item of an accepted flavour that the area takes from this drag.
    std::unique_ptr<CDropData> CreateDropData(const DragRef& drag);
    // Whether an accepted flavour is this area's to take from the drag's data: a flavour meant only for
    // the view that sent it is not, when another view sent it, and the next accepted flavour decides.
    virtual bool TakesFlavor(uint32_t, const QMimeData&) const { return true; }
    // With accepted flavours, makes the drop data and hands it to DropData from the event loop, after
    // the drag has ended.
    void DoDragReceive(const DragRef& drag);
    virtual void DropData(const std::shared_ptr<CDropData>& data) = 0;

    // The areas that registered, for the framework's search.
    static const std::vector<CDropArea*>& RegisteredAreas();

private:
    QPointer<QWidget> fDragWindow;
    std::vector<uint32_t> fFlavors;
    bool fRegistered = false;
    std::shared_ptr<bool> fAlive = std::make_shared<bool>(true);
};

// Performs a drop when its turn comes: waits for the drag-leave notices, then hands the data over.
class CDropChore : public CChore {
public:
    CDropChore(CDropArea* area, std::shared_ptr<bool> areaAlive, std::shared_ptr<CDropData> data);
    void Perform(int32_t* maxSleep) override;

private:
    CDropArea* fArea = nullptr;
    std::shared_ptr<bool> fAreaAlive;
    std::shared_ptr<CDropData> fData;
};

// Scrolls while the mouse is held near an edge. It never waits in a loop: from the first
// AutoScrollMouseDragged until AutoScrollEnd a timer of the event loop calls TimedAutoscroll with the
// latest point and the time since its last call (at most half a second).
class CAutoScrollArea {
public:
    CAutoScrollArea();
    virtual ~CAutoScrollArea();
    CAutoScrollArea(const CAutoScrollArea&) = delete;
    CAutoScrollArea& operator=(const CAutoScrollArea&) = delete;

    void AutoScrollBegin();
    void AutoScrollMouseDragged(CGPoint point);
    void AutoScrollEnd();
    bool IsAutoScrolling() const;
    virtual bool InsideAutoScrollArea(const DragRef& drag, CGPoint globalPoint);
    virtual void TimedAutoscroll(CGPoint, double) {}

private:
    void Tick();

    std::unique_ptr<QTimer> fTimer;
    QElapsedTimer fSince;
    CGPoint fPoint;
};
