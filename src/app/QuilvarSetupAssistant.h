#pragma once

#include "app/ZivaCommonSetupAssistant.h"

// The DVD copy's assistant: welcome, licence, how a copy is made, where sources come from, the
// recordings helper and the last page. This system has nothing to install: the pages that offered
// installs say so, and nothing runs with raised rights. The recordings helper belongs to the
// media-browser subsystem, which this version lacks, so its page is never shown.
class QuilvarSetupAssistant : public ZivaCommonSetupAssistant {
public:
    static constexpr int32_t kWelcomePanel = 1;
    static constexpr int32_t kAgreementPanel = 2;
    static constexpr int32_t kCopyingPanel = 3;
    static constexpr int32_t kSourcesPanel = 4;
    static constexpr int32_t kRecordingsPanel = 5;
    static constexpr int32_t kLastPanel = 6;
    static constexpr int32_t kPanelCount = 6;

    // Runs the assistant modally; true when the user completed every page and finished. A second
    // assistant while one runs beeps and answers false.
    static bool RunQuilvarSetupAssistant(bool required);
    static QuilvarSetupAssistant* GetRunning() { return sRunning; }

    ~QuilvarSetupAssistant() override;

protected:
    TCFString GetNibWindowNameForPanel(int32_t index) const override;
    bool ShouldShowPanel(int32_t index) override;

private:
    static inline QuilvarSetupAssistant* sRunning = nullptr;
};
