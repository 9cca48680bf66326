#pragma once

// Lets a thread waiting on a queue notice that the user stopped the work. The exporters, which live
// above the engine, implement it; CheckCancel throws -128 once the work is cancelled.
class CMediaCancelCheck {
public:
    virtual ~CMediaCancelCheck() = default;
    virtual void CheckCancel() = 0;
};
