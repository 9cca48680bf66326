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

void PostQuilvarMessage(int16_t index, const QuilvarParams& params)
{
    if (IQuilvarAlerts* alerts = GetQuilvarAlerts())
        alerts->PostMessage(kQuilvarMessagesList, index, params);
}

void PostQuilvarFailure(int16_t index, int32_t code)
{
    if (IQuilvarAlerts* alerts = GetQuilvarAlerts())
        alerts->PostFailure(kQuilvarMessagesList, index, {}, code);
}

int16_t PresentQuilvarAlert(int16_t alertID, int16_t cancelItem, const QuilvarParams& params)
{
    if (IQuilvarAlerts* alerts = GetQuilvarAlerts())
        return alerts->PresentAlert(alertID, cancelItem, params);
    return cancelItem;
}
