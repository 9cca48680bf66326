#pragma once

// Raises a flag for a scope and lowers it however the scope ends, by return or by exception. The flag
// is a plain bool, or an atomic one that other threads read.
template <class Flag>
class StFlag {
public:
    explicit StFlag(Flag& flag) : fFlag(flag) { fFlag = true; }
    ~StFlag() { fFlag = false; }
    StFlag(const StFlag&) = delete;
    StFlag& operator=(const StFlag&) = delete;

private:
    Flag& fFlag;
};
