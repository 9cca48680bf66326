#pragma once

#include "app/CSetupAssistant.h"

// What the products' setup assistants share: the welcome panel and the licence panel, which must be
// accepted for the assistant to count as complete.
class ZivaCommonSetupAssistant : public CSetupAssistant {
public:
    static constexpr THIViewID kWelcomeTextID{0x45787031, 0};    // 'Exp1'
    static constexpr THIViewID kAgreementTextID{0x54657874, 0};  // 'Text'
    static constexpr THIViewID kAcceptID{0x41636370, 0};         // 'Accp'

    void IZivaCommonSetupAssistant(int32_t panelCount, bool required, int32_t welcomePanel,
                                   int32_t agreementPanel);
    bool IsAgreementAccepted() const;

protected:
    void FinalizePanel(int32_t index, Panel& panel) override;
    bool PanelCompleted(int32_t index, bool& canGoOn) override;

    int32_t fWelcomePanel = 0;
    int32_t fAgreementPanel = 0;
};
