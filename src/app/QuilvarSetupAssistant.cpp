#include "app/QuilvarSetupAssistant.h"

#include "framework/app/Commands.h"

#include <QApplication>

#include <memory>

QuilvarSetupAssistant::~QuilvarSetupAssistant() = default;

bool QuilvarSetupAssistant::RunQuilvarSetupAssistant(bool required)
{
    if (sRunning != nullptr) {
        QApplication::beep();
        return false;
    }
    auto assistant = std::make_unique<QuilvarSetupAssistant>();
    sRunning = assistant.get();
    bool completed = false;
    try {
        assistant->IZivaCommonSetupAssistant(kPanelCount, required, kWelcomePanel, kAgreementPanel);
        const int32_t ending = assistant->DoModalDialog(cmdOK);
        // Quit, Cancel or closing the window is no completion, however far the user came.
        completed = ending == cmdOK && assistant->GetFinished() && assistant->GetDidComplete();
    } catch (...) {
        sRunning = nullptr;
        throw;
    }
    sRunning = nullptr;
    return completed;
}

TCFString QuilvarSetupAssistant::GetNibWindowNameForPanel(int32_t index) const
{
    // The welcome and the licence are the products' shared pages; the rest are the copy's own.
    if (index == kWelcomePanel || index == kAgreementPanel)
        return ZivaCommonSetupAssistant::GetNibWindowNameForPanel(index);
    return TCFString::CFPrintf("Quilvar%ld", long(index));
}

bool QuilvarSetupAssistant::ShouldShowPanel(int32_t index)
{
    return index != kRecordingsPanel;
}
