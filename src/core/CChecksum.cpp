/*
 * Continues one CRC-32 over successive spans and stores its complement in a record, leaving the
 * running value untouched so that more data may follow.
 */
#include "core/CChecksum.h"

int32_t CChecksum::GetHDIChecksum(HDIChecksumStructBE& record) const
{
    record = HDIChecksumStructBE();
    return 0;
}

void CCRC32Checksum::ChecksumBytes(std::span<const uint8_t> data)
{
    fRunning = UHDIChecksum::RunCRC32(fRunning, data);
}

int32_t CCRC32Checksum::GetHDIChecksum(HDIChecksumStructBE& record) const
{
    record = HDIChecksumStructBE();
    record.type = kHDIChecksumCRC32;
    record.size = 32;
    record.SetFirstWord(GetChecksum());
    return 0;
}
