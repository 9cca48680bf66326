#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

enum class DigestAlgorithm { kMD5, kSHA0, kSHA1, kSHA224, kSHA256, kSHA384, kSHA512 };

// The running state of one message digest. A digest that this system cannot compute fails with
// kErrDigestUnavailable, never with a digest of zeros.
class CDigestState {
public:
    virtual ~CDigestState() = default;
    virtual void Update(std::span<const uint8_t> data) = 0;
    // Writes the digest into the first Size() bytes of `digest` and leaves the state spent.
    virtual void Final(std::span<uint8_t> digest) = 0;
    virtual std::unique_ptr<CDigestState> Clone() const = 0;
    virtual size_t Size() const = 0;

    static std::unique_ptr<CDigestState> Make(DigestAlgorithm algorithm);
    // The digest of a record type (MD5 to SHA-512); kErrParam for a type that is not a digest.
    static std::unique_ptr<CDigestState> MakeForRecord(uint32_t type);
    // The digest of `data` in one call.
    static std::vector<uint8_t> Of(DigestAlgorithm algorithm, std::span<const uint8_t> data);
};
