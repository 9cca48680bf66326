/*
 * Reads the single body byte that follows a short header; no CRC_32 ends this section.
 */
#include "media/streams/ts/TSSectionDIT.h"

TSSectionDIT::TSSectionDIT(const void* bytes, int64_t count) : TSSection(bytes, count, false, false)
{
    transition_flag = uint8_t(fReader.GetBits(1));
    reserved_future_use = uint8_t(fReader.GetBits(7));
}

TSSectionDIT::~TSSectionDIT() = default;
