/*
 * Keeps the program's single list of recorders announced by peers and reports when the one in use
 * disappears. Init creates the list with the hub as its callback, and Shutdown drops it. Without a
 * list the counts read as 0, while asking for a service throws.
 */
#include "sharing/CTindrelwaveHub.h"

#include "core/LException.h"
#include "core/threads/CDNSSDParser.h"
#include "platform/Errors.h"
#include "recording/CRecorder.h"
#include "sharing/CTindrelwaveRecorder.h"
#include "sharing/SharingServices.h"

namespace {

const TCFResolvedServiceCache sNoService;

}  // namespace

CTindrelwaveHub& CTindrelwaveHub::Get()
{
    static CTindrelwaveHub hub;
    return hub;
}

void CTindrelwaveHub::Init()
{
    // Only a successful start blocks later calls; after a failure the list is null and another
    // Init tries again.
    if (fList)
        return;
    try {
        fList =
            std::make_unique<TCFResolvedServiceList>(TCFString(CTindrelwaveRegistrar::kServiceType), this);
    } catch (const LException& failure) {
        // Without a daemon there are no network recorders; everything else goes on.
        fList.reset();
        ReportError(failure.GetErrorCode());
    }
}

void CTindrelwaveHub::Shutdown()
{
    fList.reset();
}

int32_t CTindrelwaveHub::CountServices() const
{
    return fList ? fList->GetCount() : 0;
}

const TCFResolvedServiceCache& CTindrelwaveHub::GetService(int32_t index) const
{
    // There is no entry to refer to without a list, so callers should go by CountServices first.
    if (!fList)
        LException::Throw(kErrParam);
    return fList->GetService(index);
}

uint32_t CTindrelwaveHub::GetChangeCount() const
{
    return fList ? fList->GetChangeCount() : 0;
}

bool CTindrelwaveHub::IsLocalService(const TCFResolvedServiceCache& cache)
{
    try {
        const CDNSSDParser record(cache.GetProtocolInfo());
        return record.FindValue(TCFString(CTindrelwaveRegistrar::kAppIDKey), TCFString()) ==
               CTindrelwaveSupervisor::GetAppID();
    } catch (const LException&) {
        return false;  // a damaged record is nobody's, least of all ours
    }
}

void CTindrelwaveHub::RemoveService(const TCFResolvedServiceCache& cache, int32_t /*index*/)
{
    // The cast gives null when no recorder is current or it is not a network one, and then a lost
    // service needs no notice. Names play no part in the match.
    auto* current = dynamic_cast<CTindrelwaveRecorder*>(gRecorder);
    if (current && current->GetAddress().SameRecorder(CTindrelwaveRegistrar::CacheToAddress(cache)))
        SharingServices::Get().RecordersChanged();
}

void CTindrelwaveHub::ReportError(int32_t /*code*/)
{
    // A service that could not be resolved stays unlisted; browsing goes on.
}
