#include "platform/Failure.h"

#include <atomic>
#include <string>

namespace platform {
namespace {

std::atomic<FailureHandler> sHandler{nullptr};

}  // namespace

Error::Error(int32_t code) : std::runtime_error("platform error " + std::to_string(code)), fCode(code) {}

void Fail(int32_t code, const platform::SourceLocation& where)
{
    if (const FailureHandler handler = sHandler.load())
        handler(code, where);
    // A handler that returns would leave the caller running on after a failure.
    throw Error(code);
}

FailureHandler SetFailureHandler(FailureHandler handler)
{
    return sHandler.exchange(handler);
}

}  // namespace platform
