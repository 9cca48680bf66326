/*
 * Takes the clock at construction and gives the microseconds since then on request.
 */
#include "media/convert/CTimeMeasurer.h"

#include "core/types/Int64.h"

#include <cstring>

CTimeMeasurer::CTimeMeasurer(const char* label) : fStart(Int64::Microseconds())
{
    // The zeroed last byte is never written, so longer labels are cut but stay terminated.
    if (label)
        std::strncpy(fLabel.data(), label, fLabel.size() - 1);
}

CTimeMeasurer::~CTimeMeasurer() = default;

int64_t CTimeMeasurer::GetElapsedMicroseconds() const
{
    return Int64::Microseconds() - fStart;
}
