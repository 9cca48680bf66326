#include "core/ui/UVeskoGUI.h"

#include <algorithm>

namespace {

UVeskoGUI::MainDocumentLookup sLookup = nullptr;
uint64_t sLastSerial = 0;

}  // namespace

std::vector<UVeskoGUI::Registration>& UVeskoGUI::Targets()
{
    static std::vector<Registration> targets;
    return targets;
}

UVeskoGUI::MainDocumentLookup UVeskoGUI::SetMainDocumentLookup(MainDocumentLookup lookup)
{
    return std::exchange(sLookup, lookup);
}

UVeskoGUI::MainDocument* UVeskoGUI::GetMainDocument()
{
    return sLookup != nullptr ? sLookup() : nullptr;
}

UVeskoGUI::NotificationTarget::NotificationTarget()
{
    Targets().push_back(Registration{this, ++sLastSerial});
}

UVeskoGUI::NotificationTarget::~NotificationTarget()
{
    std::vector<Registration>& targets = Targets();
    const auto at = std::find_if(targets.begin(), targets.end(),
                                 [this](const Registration& each) { return each.target == this; });
    if (at != targets.end())
        targets.erase(at);
}

void UVeskoGUI::UpdateGUI(int32_t flags)
{
    if (MainDocument* document = GetMainDocument()) {
        if ((flags & kGUIFormatsDrawer) != 0)
            document->UpdateFormatsDrawer();
        if ((flags & kGUIContentsPane) != 0)
            document->RefreshContentsPane(false, true);
        if ((flags & kGUIFillIndicator) != 0)
            document->SetFillIndicatorPending();
        if ((flags & kGUIRecorderPane) != 0)
            document->UpdateRecorderPane();
    }
    // A handler may make or destroy targets: the walk goes over the list as it was, and skips those
    // that are gone since.
    const std::vector<Registration> snapshot = Targets();
    for (const Registration& registered : snapshot) {
        const std::vector<Registration>& now = Targets();
        const bool alive = std::any_of(now.begin(), now.end(), [&registered](const Registration& each) {
            return each.target == registered.target && each.serial == registered.serial;
        });
        if (alive)
            registered.target->HandleVeskoGUINotification(flags);
    }
}

void UVeskoGUI::DeactivateCancelZivaButton()
{
    if (MainDocument* document = GetMainDocument())
        document->DeactivateCancelZivaButton();
}

void UVeskoGUI::DeactivatePauseEncodeButton()
{
    if (MainDocument* document = GetMainDocument())
        document->DeactivatePauseEncodeButton();
}

size_t UVeskoGUI::CountTargets()
{
    return Targets().size();
}
