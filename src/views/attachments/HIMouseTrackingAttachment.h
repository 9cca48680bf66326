#pragma once

#include "views/attachments/HIViewAttachment.h"

#include <QObject>

#include <memory>

class CMouseTrackingTarget;

// Tells a target when the mouse enters and leaves its view.
class HIMouseTrackingAttachment : public HIViewAttachment {
public:
    static constexpr uint32_t kSignature = uint32_t(platform::FourCharCode("mTaT"));
    HIMouseTrackingAttachment(const CHIView& view, CMouseTrackingTarget* target, void* userData);
    ~HIMouseTrackingAttachment() override;

    // The region follows the view; Qt keeps it, so there is nothing to recalculate.
    void Recalculate() {}

private:
    class Watcher;
    std::unique_ptr<Watcher> fWatcher;
};
