#pragma once

#include "core/LException.h"

// The code of the LException that `action` throws, or 0.
template <class Action>
int32_t ErrorOf(Action&& action)
{
    try {
        action();
    } catch (const LException& failure) {
        return failure.GetErrorCode();
    }
    return 0;
}
