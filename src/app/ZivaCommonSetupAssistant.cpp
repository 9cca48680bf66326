/*
 * Adds a licence panel to the setup assistant: FinalizePanel loads the text and wires the accept
 * box, and PanelCompleted holds the user back until IsAgreementAccepted says yes. Toggling the box
 * calls UpdateButtons, so the buttons follow the tick.
 */
#include "app/ZivaCommonSetupAssistant.h"

#include "platform/Resources.h"

#include <QAbstractButton>
#include <QTextEdit>

namespace {

constexpr const char* kAgreementFile = "texts/EULA.txt";

}  // namespace

void ZivaCommonSetupAssistant::IZivaCommonSetupAssistant(int32_t panelCount, bool required,
                                                         int32_t welcomePanel, int32_t agreementPanel)
{
    // Both indexes are stored before the base class is set up, since FinalizePanel and
    // PanelCompleted compare with fAgreementPanel and would otherwise see 0.
    fWelcomePanel = welcomePanel;
    fAgreementPanel = agreementPanel;
    ISetupAssistant(panelCount, required);
}

void ZivaCommonSetupAssistant::FinalizePanel(int32_t index, Panel& panel)
{
    CSetupAssistant::FinalizePanel(index, panel);
    if (index != fAgreementPanel)
        return;
    if (auto* text = qobject_cast<QTextEdit*>(panel.fView.FindSubview(kAgreementTextID, true).Get())) {
        const auto agreement = platform::GetCompiledFile(kAgreementFile);
        if (agreement)
            text->setPlainText(QString::fromUtf8(reinterpret_cast<const char*>(agreement->data()),
                                                 qsizetype(agreement->size())));
    }
    // Ticking the box is what allows going on.
    if (auto* accept = qobject_cast<QAbstractButton*>(panel.fView.FindSubview(kAcceptID, true).Get()))
        QObject::connect(accept, &QAbstractButton::toggled, accept, [this](bool) { UpdateButtons(0); });
}

bool ZivaCommonSetupAssistant::IsAgreementAccepted() const
{
    // An index outside 1 to the panel count means there is no licence panel, which counts as
    // accepted.
    if (fAgreementPanel < 1 || fAgreementPanel > GetPanelCount())
        return true;
    return GetPanelView(fAgreementPanel, kAcceptID, true).GetValue() != 0;
}

bool ZivaCommonSetupAssistant::PanelCompleted(int32_t index, bool& canGoOn)
{
    const bool completed = CSetupAssistant::PanelCompleted(index, canGoOn);
    if (index != fAgreementPanel)
        return completed;
    // The base class answers first; the tick can only withhold its consent, never replace it.
    canGoOn = canGoOn && IsAgreementAccepted();
    return completed && IsAgreementAccepted();
}
