#pragma once

#include "core/UHDIChecksum.h"

#include <cstdint>
#include <span>

// A stand-alone running checksum.
class CChecksum {
public:
    virtual ~CChecksum() = default;
    virtual void ChecksumBytes(std::span<const uint8_t> data) = 0;
    virtual uint32_t GetChecksum() const = 0;
    // The checksum as the record that images store; this base has none and gives an empty record.
    virtual int32_t GetHDIChecksum(HDIChecksumStructBE& record) const;
};

// CRC-32 of ISO 3309 / IEEE 802.3, the same as zlib's.
class CCRC32Checksum : public CChecksum {
public:
    void ChecksumBytes(std::span<const uint8_t> data) override;
    uint32_t GetChecksum() const override { return ~fRunning; }
    int32_t GetHDIChecksum(HDIChecksumStructBE& record) const override;

private:
    uint32_t fRunning = 0xFFFFFFFF;
};
