/*
 * Passes the bytes to the base with a short header and CRC_32.
 */
#include "media/streams/ts/TSSectionATSC_PIM.h"

TSSectionATSC_PIM::TSSectionATSC_PIM(const void* bytes, int64_t count) : TSSection(bytes, count, false, true)
{
}

TSSectionATSC_PIM::~TSSectionATSC_PIM() = default;
