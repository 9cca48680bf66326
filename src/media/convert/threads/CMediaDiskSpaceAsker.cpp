/*
 * Carries the disk-space question from any thread to the one installed asker, kept in a
 * process-wide atomic pointer.
 */
#include "media/convert/threads/CMediaDiskSpaceAsker.h"

#include "core/threads/LXMainThreadSwitcher.h"

#include <atomic>

namespace {

std::atomic<CMediaDiskSpaceAsker*> sAsker{nullptr};

class AskRequest : public LXMainThreadSwitcher {
public:
    int Run() override
    {
        // Loaded again here, since the asker may have been removed before the main thread got to
        // run.
        CMediaDiskSpaceAsker* asker = sAsker.load();
        return asker && asker->AskTheUserForFreeingSomeDiskSpace() ? 1 : 0;
    }
};

}  // namespace

void CMediaDiskSpaceAsker::Install(CMediaDiskSpaceAsker* asker)
{
    sAsker.store(asker);
}

bool CMediaDiskSpaceAsker::AskOnMainThread()
{
    if (!sAsker.load())
        return false;
    AskRequest request;
    return request.RunAsMain(false) == 1;
}
