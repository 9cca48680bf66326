/*
 * Takes one DVB UTC time from the section body and keeps it as seconds.
 */
#include "media/streams/ts/TSSectionTDT.h"

TSSectionTDT::TSSectionTDT(const void* bytes, int64_t count) : TSSection(bytes, count, false, false)
{
    UTC_time = DVBTime2Secs(DVBUTCTime::Read(fReader));
}

TSSectionTDT::~TSSectionTDT() = default;

bool TSSectionTDT::IsSameVersion(const TSSection*) const
{
    return false;
}
