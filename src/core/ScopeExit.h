#pragma once

#include <utility>

// Runs a step when the scope ends, by return or by exception, unless released first: the undoing of
// what a function set up, written beside the setting up. The step runs in a destructor, so it must
// not throw; one that may catches and logs inside itself.
template <class Step>
class ScopeExit {
public:
    explicit ScopeExit(Step step) : fStep(std::move(step)) {}
    ~ScopeExit()
    {
        if (fArmed)
            fStep();
    }
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;

    // The scope ended as it should: the step is not wanted.
    void Release() { fArmed = false; }

private:
    Step fStep;
    bool fArmed = true;
};
