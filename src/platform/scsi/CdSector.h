#pragma once

#include "platform/scsi/Mmc.h"

#include <cstdint>
#include <span>

// The layout of a whole CD sector of 2,352 bytes: a 12-byte sync pattern, a 4-byte header (the
// sector's address as minutes, seconds and frames in BCD, then the mode), and for Mode 1 the 2,048 bytes
// of user data, a 4-byte error-detection code, 8 zero bytes and 276 bytes of Reed-Solomon parity (172 P
// and 104 Q). A drive reading a CD whole (READ CD) sends this; one writing Mode 1 data makes it.
namespace platform::scsi::cd {

constexpr size_t kSyncLength = 12;
constexpr size_t kHeaderLength = 4;
constexpr size_t kMode1DataOffset = mmc::kCdSyncHeaderLength;
constexpr size_t kMode2Form1DataOffset = 24;  // after the 8-byte subheader
static_assert(kSyncLength + kHeaderLength == kMode1DataOffset);
constexpr size_t kUserDataLength = mmc::kSectorSize;
constexpr size_t kSectorLength = mmc::kCdRawSectorSize;
constexpr uint32_t kPregapFrames = 150;  // logical sector 0 is at 00:02:00

// The 4-byte error-detection code of `bytes` (the sector from its sync on, up to the code's place).
uint32_t Edc(std::span<const uint8_t> bytes);
// The whole Mode 1 sector of logical address `lba` with `data` (2,048 bytes) as its user data.
void MakeMode1Sector(uint32_t lba, std::span<const uint8_t> data, std::span<uint8_t> sector);
// Whether `sector` begins with the sync pattern of a data sector.
bool HasSync(std::span<const uint8_t> sector);
// The mode byte of the header (0 when the sector carries no sync pattern: audio).
uint8_t ModeOf(std::span<const uint8_t> sector);
// The logical address the header names; false when the sector has no sync pattern.
bool AddressOf(std::span<const uint8_t> sector, uint32_t& lba);
// Whether the error-detection code and the parity of a Mode 1 sector match its header and data.
bool IsIntactMode1(std::span<const uint8_t> sector);

// The XA subheader of a Mode 2 sector (written twice): file number, channel, submode and coding.
struct Mode2Subheader {
    uint8_t file = 0;
    uint8_t channel = 0;
    uint8_t submode = 0;
    uint8_t coding = 0;
};
constexpr uint8_t kSubmodeForm2 = 0x20;
constexpr size_t kForm2DataLength = 2324;
// Fills the sync, the header (mode 2), the subheader and the error-detection code of a Mode 2 sector
// whose user data is already in place at offset 24, and for Form 1 the parity, which leaves the header
// out. The form follows the subheader's Form 2 bit.
void FinishMode2Sector(uint32_t lba, const Mode2Subheader& subheader, std::span<uint8_t> sector);

}  // namespace platform::scsi::cd
