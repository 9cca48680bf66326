/*
 * Builds, finishes and checks raw 2,352-byte data sectors in memory. The two builders lay down
 * sync, address and mode, then store the error-detection code, then add the parity where the
 * sector has one; the order matters because the parity also covers the stored code. The check
 * repeats the last two steps on a copy and compares the result with what the sector holds. The
 * arithmetic draws on one set of tables worked out at compile time, so nothing changes between
 * calls.
 */
#include "platform/scsi/CdSector.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace platform::scsi::cd {
namespace {

constexpr std::array<uint8_t, kSyncLength> kSync = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
constexpr size_t kEdcOffset = kMode1DataOffset + kUserDataLength;  // 2,064
constexpr size_t kZeroLength = 8;
constexpr size_t kParityStart = kSyncLength;               // the parity covers the header on
constexpr size_t kPOffset = kEdcOffset + 4 + kZeroLength;  // 2,076
constexpr size_t kPLength = 172;
constexpr size_t kQOffset = kPOffset + kPLength;  // 2,248
constexpr size_t kQLength = 104;
static_assert(kQOffset + kQLength == kSectorLength);

// The error-detection code is a CRC of 32 bits, least significant bit first, with the polynomial
// x^32 + x^31 + x^16 + x^15 + x^4 + x^3 + x + 1.
constexpr uint32_t kEdcPolynomial = 0xD8018001;

struct Tables {
    std::array<uint32_t, 256> edc{};
    std::array<uint8_t, 256> forward{};   // multiplication by the field's generator, x^8+x^4+x^3+x^2+1
    std::array<uint8_t, 256> backward{};  // division of a + a*alpha by (1 + alpha)
};

constexpr Tables MakeTables()
{
    Tables tables;
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t crc = i;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ ((crc & 1) ? kEdcPolynomial : 0);
        tables.edc[i] = crc;
        // Doubling in the field: when bit 7 is set, 0x11D cancels the carry into bit 8, so the
        // result fits a byte again (0x80 gives 0x1D).
        const uint32_t doubled = (i << 1) ^ ((i & 0x80) ? 0x11D : 0);
        tables.forward[i] = uint8_t(doubled);
        // i ^ doubled is i times (1 + alpha), which differs for every i, so the loop fills all 256
        // entries. For i = 1 doubled is 2, so backward[3] = 1.
        tables.backward[i ^ doubled] = uint8_t(i);
    }
    return tables;
}

constexpr Tables kTables = MakeTables();

uint8_t Bcd(uint32_t value)
{
    return uint8_t(((value / 10) << 4) | (value % 10));
}

uint32_t FromBcd(uint8_t value)
{
    return uint32_t(value >> 4) * 10 + (value & 0x0F);
}

// One of the two Reed-Solomon product codes over the bytes from the header on, taken as 1,032 words
// whose two byte planes are coded apart: `majors` codewords of `minors` symbols each, the symbols of a
// codeword `minorStep` bytes apart (wrapping round), the codewords starting `majorStep` words apart.
void ComputeParity(const uint8_t* source, size_t majors, size_t minors, size_t majorStep, size_t minorStep,
                   uint8_t* parity)
{
    const size_t size = majors * minors;
    for (size_t major = 0; major < majors; ++major) {
        // Neighbouring codewords take the even and the odd byte of the same word: for Q, major 2
        // starts at byte 86 and major 3 at byte 87.
        size_t index = (major >> 1) * majorStep + (major & 1);
        uint8_t a = 0, b = 0;
        for (size_t minor = 0; minor < minors; ++minor) {
            const uint8_t symbol = source[index];
            index += minorStep;
            // One subtraction is enough because minorStep is smaller than size. Q codeword 50
            // starts at 2,150, and its next symbol, at 2,238, wraps to 2.
            if (index >= size)
                index -= size;
            a ^= symbol;
            b ^= symbol;
            a = kTables.forward[a];
        }
        // Solves for the two check symbols that make both the plain sum and the alpha-weighted sum
        // of the codeword zero. If the last symbol is 1 and the others are 0, the loop leaves a =
        // 2 and b = 1; forward[2] ^ 1 = 5 and backward[5] = 3, so the symbols are 3 and 3 ^ 1 = 2.
        a = kTables.backward[kTables.forward[a] ^ b];
        parity[major] = a;
        parity[major + majors] = uint8_t(a ^ b);
    }
}

void ComputeEcc(uint8_t* sector)
{
    // P: 86 codewords of 24 symbols down the columns; Q: 52 of 43 along the diagonals, over P too.
    ComputeParity(sector + kParityStart, 86, 24, 2, 86, sector + kPOffset);
    // Must run after P: its 52 * 43 = 2,236 bytes are the 2,064 that P covers plus the 172 bytes
    // of P itself.
    ComputeParity(sector + kParityStart, 52, 43, 86, 88, sector + kQOffset);
}

}  // namespace

uint32_t Edc(std::span<const uint8_t> bytes)
{
    uint32_t crc = 0;
    for (const uint8_t byte : bytes)
        crc = (crc >> 8) ^ kTables.edc[(crc ^ byte) & 0xFF];
    return crc;
}

// The caller provides at least 2,048 bytes of data and 2,352 of sector, and the two must not
// overlap, since the sector is cleared before the data is copied.
void MakeMode1Sector(uint32_t lba, std::span<const uint8_t> data, std::span<uint8_t> sector)
{
    uint8_t* out = sector.data();
    // Clearing first also supplies the 8 zero bytes between the code and P, which the parity
    // covers.
    std::fill_n(out, kSectorLength, uint8_t(0));
    std::copy(kSync.begin(), kSync.end(), out);
    const uint32_t frames = lba + kPregapFrames;
    // Logical address 16 is frame 166, stored as 00:02:16.
    out[12] = Bcd(frames / (75 * 60) % 100);
    out[13] = Bcd(frames / 75 % 60);
    out[14] = Bcd(frames % 75);
    out[15] = 1;
    std::copy_n(data.data(), kUserDataLength, out + kMode1DataOffset);
    const uint32_t edc = Edc(std::span<const uint8_t>(out, kEdcOffset));
    for (int i = 0; i < 4; ++i)
        out[kEdcOffset + size_t(i)] = uint8_t(edc >> (8 * i));  // stored least significant byte first
    ComputeEcc(out);
}

void FinishMode2Sector(uint32_t lba, const Mode2Subheader& subheader, std::span<uint8_t> sector)
{
    uint8_t* out = sector.data();
    std::copy(kSync.begin(), kSync.end(), out);
    const uint32_t frames = lba + kPregapFrames;
    out[12] = Bcd(frames / (75 * 60) % 100);
    out[13] = Bcd(frames / 75 % 60);
    out[14] = Bcd(frames % 75);
    out[15] = 2;
    const uint8_t fields[4] = {subheader.file, subheader.channel, subheader.submode, subheader.coding};
    std::copy_n(fields, 4, out + kMode1DataOffset);
    std::copy_n(fields, 4, out + kMode1DataOffset + 4);
    const bool form2 = (subheader.submode & kSubmodeForm2) != 0;
    // The code follows the data directly: at 2,072 for Form 1 and at 2,348 for Form 2, where it
    // fills the sector's last four bytes and leaves no room for parity.
    const size_t edcOffset = kMode2Form1DataOffset + (form2 ? kForm2DataLength : kUserDataLength);
    // Unlike Mode 1, the code starts at the subheader and leaves out sync and header.
    const uint32_t edc = Edc(std::span<const uint8_t>(out + kMode1DataOffset, edcOffset - kMode1DataOffset));
    for (int i = 0; i < 4; ++i)
        out[edcOffset + size_t(i)] = uint8_t(edc >> (8 * i));
    if (form2)
        return;
    // The parity is computed with the header as zeros, so the real header is set aside and put
    // back afterwards.
    uint8_t header[kHeaderLength];
    std::copy_n(out + kSyncLength, kHeaderLength, header);
    std::fill_n(out + kSyncLength, kHeaderLength, uint8_t(0));
    ComputeEcc(out);
    std::copy_n(header, kHeaderLength, out + kSyncLength);
}

bool HasSync(std::span<const uint8_t> sector)
{
    return sector.size() >= kSyncLength && std::equal(kSync.begin(), kSync.end(), sector.begin());
}

uint8_t ModeOf(std::span<const uint8_t> sector)
{
    return HasSync(sector) && sector.size() > 15 ? sector[15] : 0;
}

// Also fails for an address before 00:02:00, which has no logical sector number; lba is left
// unchanged on failure.
bool AddressOf(std::span<const uint8_t> sector, uint32_t& lba)
{
    if (!HasSync(sector) || sector.size() < kMode1DataOffset)
        return false;
    const uint32_t frames = (FromBcd(sector[12]) * 60 + FromBcd(sector[13])) * 75 + FromBcd(sector[14]);
    if (frames < kPregapFrames)
        return false;
    lba = frames - kPregapFrames;
    return true;
}

bool IsIntactMode1(std::span<const uint8_t> sector)
{
    if (sector.size() < kSectorLength || ModeOf(sector) != 1)
        return false;
    std::array<uint8_t, kSectorLength> copy{};
    std::copy_n(sector.begin(), kSectorLength, copy.begin());
    const uint32_t edc = Edc(std::span<const uint8_t>(copy.data(), kEdcOffset));
    for (int i = 0; i < 4; ++i)
        if (copy[kEdcOffset + size_t(i)] != uint8_t(edc >> (8 * i)))
            return false;
    // Rebuilds P and Q in the copy from the header, data and code as read, so damage to the parity
    // itself shows in the comparison too.
    ComputeEcc(copy.data());
    return std::equal(copy.begin() + kEdcOffset, copy.end(), sector.begin() + kEdcOffset);
}

}  // namespace platform::scsi::cd
