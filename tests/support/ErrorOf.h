#pragma once

#include "core/LException.h"

#include <string>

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

// The code and the text of the LException that `action` throws: {0, ""} when it throws none.
struct CaughtFailure {
    int32_t code = 0;
    std::string message;
};
template <class Action>
CaughtFailure FailureOf(Action&& action)
{
    try {
        action();
    } catch (const LException& failure) {
        return {failure.GetErrorCode(), failure.GetErrorString().UTF8()};
    }
    return {};
}
