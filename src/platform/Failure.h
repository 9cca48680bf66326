#pragma once

#include "platform/SourceLocation.h"
#include <cstdint>
#include <stdexcept>

// The platform layer sits below the program's exception type. It raises failures through this hook,
// which the core layer points at its own exception, so a caller above sees one kind of error.
namespace platform {

class Error : public std::runtime_error {
public:
    explicit Error(int32_t code);
    int32_t Code() const { return fCode; }

private:
    int32_t fCode = 0;
};

using FailureHandler = void (*)(int32_t code, const platform::SourceLocation& where);

// Never returns: calls the installed handler, which must throw, or throws platform::Error. The place is
// the caller's, for the failure to say where it came from.
[[noreturn]] void Fail(int32_t code,
                       const platform::SourceLocation& where = platform::SourceLocation::current());
// Returns the previous handler. Install once, before threads start.
FailureHandler SetFailureHandler(FailureHandler handler);

}  // namespace platform
