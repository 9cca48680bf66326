#pragma once

#include "platform/Log.h"

#include "platform/SourceLocation.h"

// Logs the exception being handled, with the place of the catch: its code, message and the place that
// raised it for an LException, what() for another exception, else "unknown". Every catch (...) that gives
// up (swallows the failure, turns it into a code, ends a job) calls it first. Only inside a catch block.
inline void LogCaught(const platform::SourceLocation& where = platform::SourceLocation::current()) noexcept
{
    platform::LogCaught(where);
}
