#pragma once

#include "platform/ByteStream.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

// The checksum record that disk images and sound files store: 136 bytes, big-endian.
enum HDIChecksumType : uint32_t {
    kHDIChecksumNone = 0,
    kHDIChecksumCRC28 = 1,  // the CRC-32 procedure over a table of the unreflected polynomial
    kHDIChecksumCRC32 = 2,  // ISO 3309 / IEEE 802.3, as zlib computes it
    kHDIChecksumDC42 = 3,   // Disk Copy 4.2
    kHDIChecksumMD5 = 4,
    kHDIChecksumSHA = 5,  // the first SHA, often called SHA-0
    kHDIChecksumSHA1 = 6,
    kHDIChecksumSHA256 = 7,
    kHDIChecksumSHA384 = 8,
    kHDIChecksumSHA512 = 9,
};

constexpr size_t kHDIChecksumRecordSize = 136;
constexpr size_t kHDIChecksumDataSize = 128;

// The running state of a digest; made by UHDIChecksum.
class CDigestState;

// Holds a digest's running state between Init and Finalize. For MD5, SHA and SHA-1 the record owns it
// (a copy of the record continues on a copy of the state); for the SHA-2 types the client that made it
// owns it and the record only names it.
class TRunningDigest {
public:
    TRunningDigest();
    ~TRunningDigest();
    TRunningDigest(const TRunningDigest& other);
    TRunningDigest& operator=(const TRunningDigest& other);
    TRunningDigest(TRunningDigest&&) noexcept;
    TRunningDigest& operator=(TRunningDigest&&) noexcept;

    void Own(std::unique_ptr<CDigestState> state);
    void Borrow(CDigestState* state);
    void Clear();
    CDigestState* Get() const { return fOwned ? fOwned.get() : fBorrowed; }
    bool IsOwned() const { return fOwned != nullptr; }

private:
    std::unique_ptr<CDigestState> fOwned;
    CDigestState* fBorrowed = nullptr;
};

struct HDIChecksumStructBE {
    uint32_t type = kHDIChecksumNone;
    uint32_t size = 0;  // in bits
    // For the CRC and Disk Copy types the first big-endian word holds the value; a digest's bytes start
    // at the beginning in their standard order. The rest is zero.
    std::array<uint8_t, kHDIChecksumDataSize> data{};

    // Not stored: set from Init to Finalize, and the digest's state meanwhile.
    bool computing = false;
    TRunningDigest running;
    // A Disk Copy byte that waits for the next data to make up its word, so that data fed in pieces of
    // any size gives the checksum of the whole; -1 when none.
    int16_t pendingByte = -1;

    uint32_t FirstWord() const;
    void SetFirstWord(uint32_t value);
    // The checksum's own bytes: size / 8 of them.
    std::span<const uint8_t> Value() const;

    // A record is written only when finished; an unfinished one fails with kErrParam.
    void Write(platform::BigEndianWriter& out) const;
    static HDIChecksumStructBE Read(platform::BigEndianReader& in);
};

// Whether two records hold the same checksum: type, size and data.
bool SameChecksum(const HDIChecksumStructBE& a, const HDIChecksumStructBE& b);

// Owns the large digest states (the SHA-2 types), so that an image file can let go of them all at once.
// The compressed image file derives from it. Use one client from one thread at a time.
class CHDIChecksumClient {
public:
    CHDIChecksumClient();
    virtual ~CHDIChecksumClient();
    CHDIChecksumClient(const CHDIChecksumClient&) = delete;
    CHDIChecksumClient& operator=(const CHDIChecksumClient&) = delete;

    // A new state for a digest of `type` (the SHA-2 types), remembered until it is deallocated or the
    // client goes. Fails with kErrDigestUnavailable when the digest cannot be had.
    virtual CDigestState* CSAllocate(uint32_t type);
    // Frees `state` if it is one of this client's; otherwise nothing.
    virtual void CSDeallocate(CDigestState* state);
    // `state` when it is one of this client's, else null.
    virtual CDigestState* CSValidate(CDigestState* state) const;

private:
    std::vector<std::unique_ptr<CDigestState>> fBlocks;
};

// Computes the record. A digest that cannot be computed is an error (kErrDigestUnavailable, or kErrParam
// for a SHA-2 record without its client), never a zero digest.
class UHDIChecksum {
public:
    // Clears the record and starts a checksum of `type`; a type not in the table gives type 0, size 0.
    // The SHA-2 types need a client.
    static void Init(HDIChecksumStructBE& record, CHDIChecksumClient* client, uint32_t type);
    static void Update(HDIChecksumStructBE& record, CHDIChecksumClient* client,
                       std::span<const uint8_t> data);
    // Feeds `count` bytes that all hold `value`, without a buffer of them.
    static void UpdateWithConstant(HDIChecksumStructBE& record, CHDIChecksumClient* client, uint8_t value,
                                   uint64_t count);
    // Finishes the checksum in place and releases the digest's state.
    static void Finalize(HDIChecksumStructBE& record, CHDIChecksumClient* client);

    // The running CRC-32 value (before its final complement) after `data`.
    static uint32_t RunCRC32(uint32_t running, std::span<const uint8_t> data);
};

// The Disk Copy 4.2 checksum: big-endian 16-bit words added, then rotated right one bit each. A
// trailing odd byte is ignored.
class CDC42Checksum {
public:
    static void UpdateDC42(uint32_t& value, std::span<const uint8_t> data);
};
