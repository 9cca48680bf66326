#include "core/types/Int64.h"

#include <chrono>

Int64 Int64::Microseconds()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}
