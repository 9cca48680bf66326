#pragma once

#include "core/types/TCFString.h"

#include "platform/SourceLocation.h"
#include <cstdint>
#include <optional>

// What a catch that gave up on an LException (and logged it) kept of it: a job that hands on only a
// code, across a thread or out of a library that answers codes, still has the message and the place
// that raised it. Only the values are kept: a live exception would count as one being unwound.
struct GivenUpFailure {
    int32_t code = 0;
    TCFString message;
    platform::SourceLocation where;
};

// The last such failure of the calling thread, taken away; nothing when none came since the last take.
std::optional<GivenUpFailure> TakeGivenUpFailure();
// For code that fails with a bare code and no exception: keeps the code with the caller's place as this
// thread's failure, unless one is kept already (what was given up on first is nearer the cause).
void KeepFailedCode(int32_t code,
                    const platform::SourceLocation& where = platform::SourceLocation::current());
// The same for a code with words of its own for the user (the file and the place a read failed).
void KeepFailure(int32_t code, const TCFString& message,
                 const platform::SourceLocation& where = platform::SourceLocation::current());
// Raises again, on the side that waited for a job, the failure its thread handed on with the code: with
// the words and the place that raised it there when the thread kept them, else the bare code from here.
[[noreturn]] void
RaiseGivenUpFailure(int32_t code, const std::optional<GivenUpFailure>& failure,
                    const platform::SourceLocation& here = platform::SourceLocation::current());
