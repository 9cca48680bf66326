#pragma once

#include "app/ZivaCommonSetupAssistant.h"

// The product's first-start assistant: welcome and licence. The page on optional components is
// skipped: this system installs none, every part of it is in place once the program is, and nothing
// ever runs with raised rights, so the page would only say that there is nothing to do.
class VeskoSetupAssistant : public ZivaCommonSetupAssistant {
public:
    static constexpr int32_t kWelcomePanel = 1;
    static constexpr int32_t kAgreementPanel = 2;
    static constexpr int32_t kComponentsPanel = 3;
    static constexpr int32_t kPanelCount = 3;

    // Runs the assistant modally and answers whether the user completed it. Only completing it
    // records that this version's first start is done; quitting or cancelling leaves that unset, so
    // the next start asks again. A second assistant while one runs beeps and answers false.
    static bool RunVeskoSetupAssistant(bool required);
    // The assistant on screen now, else null.
    static VeskoSetupAssistant* GetRunning() { return sRunning; }
    // Whether this version's first-start assistant has been completed.
    static bool FirstStartDone();
    // Notes that the first start's assistant was finished, at once, as the product's own assistant
    // does when it finishes.
    static void RecordFirstStartDone();

    ~VeskoSetupAssistant() override;

protected:
    bool ShouldShowPanel(int32_t index) override { return index != kComponentsPanel; }

private:
    static inline VeskoSetupAssistant* sRunning = nullptr;
};
