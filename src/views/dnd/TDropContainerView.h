#pragma once

#include "core/threads/LPeriodical.h"
#include "views/hiview/TViewPlus.h"
#include "views/hiview/TViewRegistrar.h"

class CDropData;

// A container that comes in front of its siblings while something is dragged over it, so that a
// drop always lands on it, and goes behind them again at the next idle moment after the drag left
// or dropped. A filter may turn away drops it cannot use.
class TDropContainerView : public TContainerView, public LPeriodical {
public:
    static constexpr const char* kClassID = "com.belka.fwk.TDropContainerView";
    static constexpr ControlKind kControlKind{uint32_t(platform::FourCharCode("Belk")),
                                              uint32_t(platform::FourCharCode("T0Cd"))};
    static constexpr bool kDragFlag = true;

    class AcceptFilterClass {
    public:
        virtual ~AcceptFilterClass() = default;
        virtual bool DropContainerDropFilter(CDropData* data) = 0;
    };

    TDropContainerView(QWidget* view, bool dragAndDrop);

    virtual void SetAcceptFilterClass(AcceptFilterClass* filter) { fFilter = filter; }
    bool IsRaised() const { return fRaised; }

    bool DragEnter(const DragRef& drag) override;
    bool DragWithin(const DragRef& drag) override;
    bool DragLeave(const DragRef& drag) override;
    OSStatus DragReceive(const DragRef& drag) override;
    bool DragIsAcceptable(const DragRef& drag) override;
    void SpendTime(const EventRecord& event) override;

    // Registers the class, once, for nibs that name it.
    static OSStatus Register();

private:
    bool fRaised = false;
    AcceptFilterClass* fFilter = nullptr;  // borrowed
};
