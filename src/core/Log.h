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

// For the catch of a probe, a question whose "no" is an ordinary answer (is this a FLAC file, an image
// of one track): a failure that only says the file is not of that kind (its format, its length, a
// resource it lacks) is the answer and is not logged; anything else (a read that failed, memory) is, as
// LogCaught logs it. Only inside a catch block.
void LogCaughtUnlessNotOfTheKind(
    const platform::SourceLocation& where = platform::SourceLocation::current()) noexcept;
