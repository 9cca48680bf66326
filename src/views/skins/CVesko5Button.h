#pragma once

#include "core/threads/LPeriodical.h"
#include "views/skins/V6Button.h"

#include <QPoint>

#include <functional>

// A skinned roll-over button that keeps its face right when the pointer leaves without the button
// hearing of it: a window that goes away under the pointer, a fast move into another program or a
// grab by a menu sends no leave. While the rollover face shows, a periodical looks where the pointer
// is and takes the face away once it is off the clickable shape.
class CVesko5Button : public V6Button {
public:
    static constexpr const char* kClassID = "com.belka.fwk.CVesko5Button";
    static constexpr ControlKind kControlKind{uint32_t(platform::FourCharCode("Belk")),
                                              uint32_t(platform::FourCharCode("V5Bu"))};
    // How often the pointer is looked at while the rollover face shows.
    static constexpr double kCheckSeconds = 0.25;

    class CRollOverFixer : public LPeriodical {
    public:
        explicit CRollOverFixer(CVesko5Button& button) : fButton(button) {}
        void SpendTime(const EventRecord& event) override;

    private:
        CVesko5Button& fButton;
    };

    // Where the pointer is on the screen; tests give their own.
    using PointerSource = std::function<QPoint()>;
    static void SetPointerSource(PointerSource source);

    explicit CVesko5Button(QWidget* view);
    ~CVesko5Button() override;

    // Takes the rollover face away when the pointer is no longer over the clickable shape of a visible
    // button in an active window.
    void FixRollOver();
    bool IsFixing() const { return fFixer.IsIdling(); }
    CRollOverFixer& GetFixer() { return fFixer; }

protected:
    void RolloverChanged(bool inside) override;

private:
    CRollOverFixer fFixer{*this};
};
