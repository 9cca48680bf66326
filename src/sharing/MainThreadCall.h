#pragma once

#include "core/threads/LXMainThreadSwitcher.h"

#include <functional>
#include <utility>

// Runs `work` on the main thread and waits for it (at once when called there).
inline int RunOnMainThread(std::function<int()> work)
{
    class Call : public LXMainThreadSwitcher {
    public:
        explicit Call(std::function<int()> work) : fWork(std::move(work)) {}
        int Run() override { return fWork(); }

    private:
        std::function<int()> fWork;
    };
    Call call(std::move(work));
    return call.RunAsMain(false);
}
