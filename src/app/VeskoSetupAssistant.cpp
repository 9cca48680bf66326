#include "app/VeskoSetupAssistant.h"

#include "core/prefs/CPreferences.h"
#include "core/prefs/CVeskoPrefs.h"
#include "core/ui/UCarbon.h"
#include "framework/app/Commands.h"

#include <QApplication>

#include <memory>

namespace {

// The assistant's own version: raising it shows the assistant again to everyone at their next start.
constexpr uint32_t kAssistantVersion = 1;

// Clears the running mark however the assistant ends.
class StRunning {
public:
    explicit StRunning(VeskoSetupAssistant*& running, VeskoSetupAssistant* assistant) : fRunning(running)
    {
        fRunning = assistant;
    }
    ~StRunning() { fRunning = nullptr; }
    StRunning(const StRunning&) = delete;
    StRunning& operator=(const StRunning&) = delete;

private:
    VeskoSetupAssistant*& fRunning;
};

}  // namespace

VeskoSetupAssistant::~VeskoSetupAssistant() = default;

bool VeskoSetupAssistant::FirstStartDone()
{
    return gPrefs != nullptr && gPrefs->GetLastSetupAssistantRunVersion() >= kAssistantVersion;
}

bool VeskoSetupAssistant::RunVeskoSetupAssistant(bool required)
{
    if (sRunning != nullptr) {
        QApplication::beep();
        return false;
    }
    auto assistant = std::make_unique<VeskoSetupAssistant>();
    const StRunning running(sRunning, assistant.get());
    assistant->IZivaCommonSetupAssistant(kPanelCount, required, kWelcomePanel, kAgreementPanel);
    const int32_t ending = assistant->DoModalDialog(cmdOK);
    // Only Finish completes it. Cancel, Quit or closing the window leave the first start to come
    // again, even when every page was already complete.
    const bool completed = ending == cmdOK && assistant->GetFinished() && assistant->GetDidComplete();
    if (completed)
        RecordFirstStartDone();
    return completed;
}

void VeskoSetupAssistant::RecordFirstStartDone()
{
    if (gPrefs == nullptr)
        return;
    gPrefs->SetLastSetupAssistantRunVersion(kAssistantVersion);
    // Written now, not only at quit: a first start that ends in a crash or a kill does not greet the
    // user with the assistant again.
    CPreferences::Flush();
}
