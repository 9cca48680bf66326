#pragma once
// A fuzz entry's check of a property: a broken one stops the run where the fuzzer keeps the input.
#include <cstdlib>

inline void FuzzRequire(bool holds)
{
    if (!holds)
        std::abort();
}
