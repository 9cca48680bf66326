/*
 * Passes the copy's messages and questions to the one installed IQuilvarAlerts, held in an atomic
 * pointer that any thread may read.
 */
#include "dvdcopy/QuilvarAlerts.h"

#include <atomic>

namespace {

std::atomic<IQuilvarAlerts*> sAlerts{nullptr};

}  // namespace

IQuilvarAlerts* SetQuilvarAlerts(IQuilvarAlerts* alerts)
{
    return sAlerts.exchange(alerts);
}

IQuilvarAlerts* GetQuilvarAlerts()
{
    return sAlerts.load();
}

void PostQuilvarMessage(int16_t index, const QuilvarParams& params, const std::string& place)
{
    // Read once, so the pointer tested is the one called. The atomic guards only the pointer:
    // whoever uninstalls the object must keep it alive until running calls have returned.
    IQuilvarAlerts* alerts = GetQuilvarAlerts();
    if (alerts == nullptr)
        return;
    if (place.empty())
        alerts->PostMessage(kQuilvarMessagesList, index, params);
    else
        alerts->PostFailureAt(kQuilvarMessagesList, index, params, 0, place);
}

void PostQuilvarFailure(int16_t index, int32_t code, const std::string& place)
{
    IQuilvarAlerts* alerts = GetQuilvarAlerts();
    if (alerts == nullptr)
        return;
    if (place.empty())
        alerts->PostFailure(kQuilvarMessagesList, index, {}, code);
    else
        alerts->PostFailureAt(kQuilvarMessagesList, index, {}, code, place);
}

int16_t PresentQuilvarAlert(int16_t alertID, int16_t cancelItem, const QuilvarParams& params)
{
    if (IQuilvarAlerts* alerts = GetQuilvarAlerts())
        return alerts->PresentAlert(alertID, cancelItem, params);
    return cancelItem;
}
