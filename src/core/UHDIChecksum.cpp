/*
 * Computes the checksum records through one life cycle: Init picks the type and start value,
 * Update feeds data in pieces, Finalize leaves the result in the record. The CRC and Disk Copy
 * types keep their running value in the record's first word, while digests keep theirs in a
 * CDigestState that the record owns or borrows from a client. Every use of a borrowed state is
 * checked with that client first, so the same client must be passed from Init to Finalize.
 */
#include "core/UHDIChecksum.h"

#include "core/CDigestState.h"
#include "core/LException.h"
#include "platform/Errors.h"

#include <zlib.h>

#include <algorithm>

namespace {

// What Init and Finalize need to know of a type: the size of its result, whether it runs on a
// CDigestState, and who owns that state.
struct TypeInfo {
    uint32_t bits = 0;
    bool digest = false;
    bool ownedByClient = false;
};

// The position is the type's number, so the rows must stay in the order of HDIChecksumType.
constexpr TypeInfo kTypes[] = {
    {0, false, false},  {32, false, false}, {32, false, false}, {32, false, false}, {128, true, false},
    {160, true, false}, {160, true, false}, {256, true, true},  {384, true, true},  {512, true, true},
};

const TypeInfo& InfoOf(uint32_t type)
{
    // A number beyond the table, such as 10, gets the row of type 0, whose zero bits mark it as
    // unknown to Init.
    return type < std::size(kTypes) ? kTypes[type] : kTypes[kHDIChecksumNone];
}

// The reflected table of the unreflected CRC-32 polynomial, which the CRC-28 records use.
constexpr std::array<uint32_t, 256> MakeCRC28Table()
{
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t entry = i;
        // Eight shifts, one per bit, with the polynomial mixed in when a 1 drops out. Entry 128
        // becomes 1 after seven shifts, and the eighth makes it 0x04C11DB7.
        for (int round = 0; round < 8; ++round)
            entry = entry & 1 ? (entry >> 1) ^ 0x04C11DB7u : entry >> 1;
        table[i] = entry;
    }
    return table;
}

constexpr std::array<uint32_t, 256> sCRC28Table = MakeCRC28Table();

uint32_t UpdateCRC28(uint32_t value, std::span<const uint8_t> data)
{
    // The whole state is the returned value, so data fed in pieces gives the same result as in one
    // run.
    for (const uint8_t byte : data)
        value = (value >> 8) ^ sCRC28Table[(value ^ byte) & 0xFF];
    return value;
}

CDigestState& StateOf(HDIChecksumStructBE& record, CHDIChecksumClient* client)
{
    // An owned state is used directly. A borrowed one may have been freed by its client, so it
    // must be found in the client's list before it is touched; without a client it counts as lost.
    CDigestState* state = record.running.Get();
    if (state && !record.running.IsOwned())
        state = client ? client->CSValidate(state) : nullptr;
    if (!state)
        LException::Throw(kErrParam);
    return *state;
}

void UpdateDC42Record(HDIChecksumStructBE& record, std::span<const uint8_t> data)
{
    // Leaves a waiting byte waiting; the code below reads data[0] and needs at least one byte.
    if (data.empty())
        return;
    uint32_t value = record.FirstWord();
    // Fed 01 and then 02 03, the first call keeps 01; the second adds the word 0102 and keeps 03.
    if (record.pendingByte >= 0) {
        const std::array<uint8_t, 2> word = {uint8_t(record.pendingByte), data[0]};
        CDC42Checksum::UpdateDC42(value, word);
        data = data.subspan(1);
        record.pendingByte = -1;
    }
    CDC42Checksum::UpdateDC42(value, data);
    // UpdateDC42 has skipped this last byte, so it is kept here as the high half of the next word.
    if (data.size() % 2)
        record.pendingByte = data.back();
    record.SetFirstWord(value);
}

}  // namespace

// ---- TRunningDigest --------------------------------------------------------------------------------

TRunningDigest::TRunningDigest() = default;
// Defined here and not in the header, where CDigestState is incomplete and the unique_ptr could
// not delete it.
TRunningDigest::~TRunningDigest() = default;
TRunningDigest::TRunningDigest(TRunningDigest&&) noexcept = default;
TRunningDigest& TRunningDigest::operator=(TRunningDigest&&) noexcept = default;

// A borrowed state is shared, not cloned: two copies of a SHA-2 record feed the same state, and
// once one is finalized the other fails with kErrParam.
TRunningDigest::TRunningDigest(const TRunningDigest& other)
    : fOwned(other.fOwned ? other.fOwned->Clone() : nullptr), fBorrowed(other.fBorrowed)
{
}

TRunningDigest& TRunningDigest::operator=(const TRunningDigest& other)
{
    if (this != &other) {
        fOwned = other.fOwned ? other.fOwned->Clone() : nullptr;
        fBorrowed = other.fBorrowed;
    }
    return *this;
}

void TRunningDigest::Own(std::unique_ptr<CDigestState> state)
{
    // Own and Borrow both drop the other kind, so at most one of the two pointers is set after
    // them.
    fOwned = std::move(state);
    fBorrowed = nullptr;
}

void TRunningDigest::Borrow(CDigestState* state)
{
    fOwned.reset();
    fBorrowed = state;
}

void TRunningDigest::Clear()
{
    fOwned.reset();
    fBorrowed = nullptr;
}

// ---- HDIChecksumStructBE ---------------------------------------------------------------------------

uint32_t HDIChecksumStructBE::FirstWord() const
{
    return uint32_t(data[0]) << 24 | uint32_t(data[1]) << 16 | uint32_t(data[2]) << 8 | data[3];
}

void HDIChecksumStructBE::SetFirstWord(uint32_t value)
{
    // The shifts are 24, 16, 8 and 0, so 0x12345678 is stored as 12 34 56 78 on a host of any byte
    // order.
    for (int i = 0; i < 4; ++i)
        data[i] = uint8_t(value >> (24 - 8 * i));
}

std::span<const uint8_t> HDIChecksumStructBE::Value() const
{
    // The size may come unchecked from a stored record, so it is capped: 4096 bits would mean 512
    // bytes, and 128 are given.
    return std::span(data).first(std::min<size_t>(size / 8, data.size()));
}

void HDIChecksumStructBE::Write(platform::BigEndianWriter& out) const
{
    if (computing)
        LException::Throw(kErrParam);
    out.U32(type);
    out.U32(size);
    out.Bytes(data);
}

HDIChecksumStructBE HDIChecksumStructBE::Read(platform::BigEndianReader& in)
{
    // The fresh record is not computing, so a record read back can be compared or written, but
    // Update refuses it.
    HDIChecksumStructBE record;
    record.type = in.U32();
    record.size = in.U32();
    const auto bytes = in.Bytes(record.data.size());
    std::copy(bytes.begin(), bytes.end(), record.data.begin());
    return record;
}

bool SameChecksum(const HDIChecksumStructBE& a, const HDIChecksumStructBE& b)
{
    return a.type == b.type && a.size == b.size && a.data == b.data;
}

// ---- CHDIChecksumClient ----------------------------------------------------------------------------

CHDIChecksumClient::CHDIChecksumClient() = default;
CHDIChecksumClient::~CHDIChecksumClient() = default;

CDigestState* CHDIChecksumClient::CSAllocate(uint32_t type)
{
    // The vector holds pointers, so its growth moves those and not the states, and the addresses
    // handed out stay good.
    fBlocks.push_back(CDigestState::MakeForRecord(type));
    return fBlocks.back().get();
}

void CHDIChecksumClient::CSDeallocate(CDigestState* state)
{
    std::erase_if(fBlocks, [state](const auto& block) { return block.get() == state; });
}

CDigestState* CHDIChecksumClient::CSValidate(CDigestState* state) const
{
    // Addresses are compared without looking behind them, so even a pointer to a freed state may
    // be asked about.
    const bool known = state && std::any_of(fBlocks.begin(), fBlocks.end(),
                                            [state](const auto& b) { return b.get() == state; });
    return known ? state : nullptr;
}

// ---- UHDIChecksum ----------------------------------------------------------------------------------

void UHDIChecksum::Init(HDIChecksumStructBE& record, CHDIChecksumClient* client, uint32_t type)
{
    record = HDIChecksumStructBE();
    const TypeInfo& info = InfoOf(type);
    record.type = info.bits ? type : kHDIChecksumNone;
    record.size = info.bits;
    // Both CRCs start from all ones; Disk Copy starts from the zero of the cleared record.
    if (record.type == kHDIChecksumCRC28 || record.type == kHDIChecksumCRC32)
        record.SetFirstWord(0xFFFFFFFF);
    if (info.ownedByClient) {
        if (!client)
            LException::Throw(kErrParam);
        record.running.Borrow(client->CSAllocate(type));
    } else if (info.digest) {
        record.running.Own(CDigestState::MakeForRecord(type));
    }
    // Set last, so that a record whose digest could not be made is refused by Update.
    record.computing = true;
}

void UHDIChecksum::Update(HDIChecksumStructBE& record, CHDIChecksumClient* client,
                          std::span<const uint8_t> data)
{
    if (!record.computing)
        LException::Throw(kErrParam);
    switch (record.type) {
    case kHDIChecksumNone: break;
    case kHDIChecksumCRC28: record.SetFirstWord(UpdateCRC28(record.FirstWord(), data)); break;
    case kHDIChecksumCRC32: record.SetFirstWord(RunCRC32(record.FirstWord(), data)); break;
    case kHDIChecksumDC42: UpdateDC42Record(record, data); break;
    // Init has turned unknown types into type 0, so what arrives here is a digest.
    default: StateOf(record, client).Update(data); break;
    }
}

void UHDIChecksum::UpdateWithConstant(HDIChecksumStructBE& record, CHDIChecksumClient* client, uint8_t value,
                                      uint64_t count)
{
    // Chunks of an even size, so that the Disk Copy words line up as in one long run.
    std::array<uint8_t, 4096> chunk;
    chunk.fill(value);
    while (count > 0) {
        // The smaller value is taken in 64 bits before the cast: 10000 bytes go as 4096, 4096 and
        // 1808.
        const size_t part = size_t(std::min<uint64_t>(count, chunk.size()));
        Update(record, client, std::span(chunk).first(part));
        count -= part;
    }
}

void UHDIChecksum::Finalize(HDIChecksumStructBE& record, CHDIChecksumClient* client)
{
    // A second call does nothing; otherwise the CRC-32 would be complemented back.
    if (!record.computing)
        return;
    const TypeInfo& info = InfoOf(record.type);
    if (record.type == kHDIChecksumCRC32)
        record.SetFirstWord(~record.FirstWord());
    if (info.digest) {
        CDigestState& state = StateOf(record, client);
        std::fill(record.data.begin(), record.data.end(), uint8_t(0));
        // Final gets exactly the digest's length, 20 bytes for 160 bits; the fill above makes the
        // rest zero.
        state.Final(std::span(record.data).first(info.bits / 8));
        // The client is not null here: StateOf would have thrown for a borrowed state without one.
        if (!record.running.IsOwned())
            client->CSDeallocate(&state);
    }
    record.running.Clear();
    record.computing = false;
}

uint32_t UHDIChecksum::RunCRC32(uint32_t running, std::span<const uint8_t> data)
{
    // zlib keeps the complement of the running value between its calls.
    return ~uint32_t(crc32_z(~running & 0xFFFFFFFFu, data.data(), data.size()));
}

// ---- CDC42Checksum ---------------------------------------------------------------------------------

void CDC42Checksum::UpdateDC42(uint32_t& value, std::span<const uint8_t> data)
{
    // Comparing i + 1 leaves out a lone last byte and avoids subtracting from an unsigned size of
    // 0.
    for (size_t i = 0; i + 1 < data.size(); i += 2) {
        value += uint32_t(data[i]) << 8 | data[i + 1];
        // From 0, the bytes 00 03 give 3, and the rotation carries its low bit to the top:
        // 0x80000001.
        value = (value >> 1) | (value << 31);
    }
}
