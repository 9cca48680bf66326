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

// The code, the text and the place of the LException that `action` throws: {0, "", ""} when it throws
// none.
struct CaughtFailure {
    int32_t code = 0;
    std::string message;
    std::string place;  // "folder/File.cpp:12 (Function)", as an alert's details name it
};
template <class Action>
CaughtFailure FailureOf(Action&& action)
{
    try {
        action();
    } catch (const LException& failure) {
        return {failure.GetErrorCode(), failure.GetErrorString().UTF8(), failure.GetPlace()};
    }
    return {};
}
