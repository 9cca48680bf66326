#pragma once

#include "views/scroll/HIClipWatcherAttachment.h"

#include <QRegion>

#include <memory>

class CMouseTrackingTarget;

// Tells a target when the mouse enters and leaves its view's tracking region: the view's visible part
// in window coordinates, which the target may change. The region follows every move, scroll and
// re-clipping of the view that the clip watcher hears of; the mouse is followed through the events
// the view gets, and its place is checked again whenever the region changes under it.
class HIMouseTrackingAttachment : public HIClipWatcherAttachment {
public:
    static constexpr uint32_t kSignature = uint32_t(platform::FourCharCode("mTaT"));
    // A view in the window's content that covers it while it shows: entered notices stop then.
    static constexpr THIViewID kOverlayID{uint32_t(platform::FourCharCode("Belk")), 0};

    HIMouseTrackingAttachment(const CHIView& view, CMouseTrackingTarget* target, void* userData);
    ~HIMouseTrackingAttachment() override;

    void ControlPositionOrClipChanged() override;
    virtual void RecalculateMouseTrackingRegion();
    virtual void HandleMouseEntered(views::HICallRef call, TCarbonEvent& event);
    virtual void HandleMouseExited(views::HICallRef call, TCarbonEvent& event);
    // In window coordinates.
    virtual void GetMouseTrackingRgn(QRegion& region);

    // The region now (window coordinates) and how many were ever made for it.
    const QRegion& TrackingRegion() const { return fRegion; }
    bool HasTrackingRegion() const { return fRegionID != 0; }
    int32_t TrackingRegionID() const { return fRegionID; }
    bool MouseInside() const { return fInside; }
    void ForgetTarget() { fTarget = nullptr; }
    // Checks the mouse against the region and tells the target of a change.
    void CheckMouse();
    void MouseAt(QPoint inView);
    void SetInside(bool inside);

private:
    class MouseWatcher;

    CMouseTrackingTarget* fTarget = nullptr;
    void* fUserData = nullptr;
    QRegion fRegion;
    int32_t fRegionID = 0;
    bool fInside = false;
    std::unique_ptr<MouseWatcher> fMouse;
    static inline int32_t sNextMouseRegionID = 1;
};
