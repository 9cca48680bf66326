#pragma once

#include <array>
#include <cstdint>

// Measures a scope; reports nothing, but keeps the elapsed time for a debugger or a test.
class CTimeMeasurer {
public:
    explicit CTimeMeasurer(const char* label);
    ~CTimeMeasurer();
    CTimeMeasurer(const CTimeMeasurer&) = delete;
    CTimeMeasurer& operator=(const CTimeMeasurer&) = delete;

    const char* GetLabel() const { return fLabel.data(); }
    int64_t GetElapsedMicroseconds() const;

private:
    std::array<char, 256> fLabel{};
    int64_t fStart = 0;
};
