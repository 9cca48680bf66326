#pragma once

#include "sharing/CTindrelwaveRegistrar.h"
#include "sharing/TCFResolvedService.h"

#include <atomic>
#include <cstdint>
#include <memory>

// The program's one view of recorder sharing: the recorders that peers announce, which of them this
// run announced itself, and whether the remote medium dialog should close. This program only uses
// peers' recorders; it announces and serves none of its own. Main thread only, except the flag.
class CTindrelwaveHub : public TCFResolvedServiceList::Callback {
public:
    static CTindrelwaveHub& Get();

    // Starts browsing for peers' recorders once; later calls do nothing. A missing daemon leaves the list
    // empty (and reports it to SharingServices) instead of failing.
    void Init();
    // Stops browsing and empties the list (tests, and the end of the run).
    void Shutdown();

    // Null before Init, or when browsing could not start.
    const TCFResolvedServiceList* GetServiceList() const { return fList.get(); }
    int32_t CountServices() const;
    const TCFResolvedServiceCache& GetService(int32_t index) const;
    // Changes with every service found or lost, so that a menu built earlier can tell it is stale.
    uint32_t GetChangeCount() const;

    // The service was announced by this same run.
    static bool IsLocalService(const TCFResolvedServiceCache& cache);

    // Asked by the wait-for-recorder dialog of a remote burn on every idle step: true closes it.
    bool WaitInsideMediaDialog() const { return fMediaDialogEnds.load(); }
    void SetMediaDialogEnds(bool ends) { fMediaDialogEnds.store(ends); }

private:
    CTindrelwaveHub() = default;
    void RemoveService(const TCFResolvedServiceCache& cache, int32_t index) override;
    void ReportError(int32_t code) override;

    std::unique_ptr<TCFResolvedServiceList> fList;
    std::atomic<bool> fMediaDialogEnds{false};
};
