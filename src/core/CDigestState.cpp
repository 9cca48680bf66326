/*
 * Computes message digests behind one interface, with OpenSSL for the algorithms it offers and
 * with code of its own for SHA-0. Make picks the implementation, MakeForRecord turns a record type
 * into an algorithm and goes through Make, and Of runs the whole sequence in one call. Data may
 * come in pieces of any length, and the digest depends only on their order. Clone copies a running
 * state, so a digest of the data so far can be taken while the original goes on.
 */
#include "core/CDigestState.h"

#include "core/LException.h"
#include "core/UHDIChecksum.h"
#include "platform/Errors.h"

#include <openssl/evp.h>

#include <array>
#include <cstring>

namespace {

void FailUnless(bool ok)
{
    if (!ok)
        LException::Throw(kErrDigestUnavailable);
}

// A digest that the crypto library computes.
class CLibraryDigest : public CDigestState {
public:
    explicit CLibraryDigest(const EVP_MD* algorithm) : fContext(EVP_MD_CTX_new())
    {
        // The && stops at the first false, so EVP_DigestInit_ex runs only with an algorithm and an
        // allocated context. An object that gets past its constructor has a context ready for
        // Update.
        FailUnless(algorithm && fContext && EVP_DigestInit_ex(fContext.get(), algorithm, nullptr) == 1);
    }

    void Update(std::span<const uint8_t> data) override
    {
        FailUnless(EVP_DigestUpdate(fContext.get(), data.data(), data.size()) == 1);
    }

    void Final(std::span<uint8_t> digest) override
    {
        // EVP_DigestFinal_ex is not told how much room the caller has, so it writes to a buffer
        // large enough for any digest. The caller's span is touched only after its size is
        // checked.
        std::array<uint8_t, EVP_MAX_MD_SIZE> out{};
        unsigned int length = 0;
        FailUnless(EVP_DigestFinal_ex(fContext.get(), out.data(), &length) == 1 && length == Size() &&
                   digest.size() >= length);
        std::memcpy(digest.data(), out.data(), length);
    }

    size_t Size() const override { return size_t(EVP_MD_CTX_get_size(fContext.get())); }

    std::unique_ptr<CDigestState> Clone() const override
    {
        // The private constructor leaves the context without an algorithm, because
        // EVP_MD_CTX_copy_ex brings that along with the running state. std::make_unique cannot
        // reach a private constructor, hence the plain new.
        auto copy = std::unique_ptr<CLibraryDigest>(new CLibraryDigest());
        FailUnless(copy->fContext && EVP_MD_CTX_copy_ex(copy->fContext.get(), fContext.get()) == 1);
        return copy;
    }

private:
    CLibraryDigest() : fContext(EVP_MD_CTX_new()) {}

    struct FreeContext {
        void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
    };
    std::unique_ptr<EVP_MD_CTX, FreeContext> fContext;
};

// The first Secure Hash Algorithm (FIPS 180, 1993), which the crypto library no longer offers. It is
// SHA-1 without the one-bit rotation in the message schedule.
class CSHA0Digest : public CDigestState {
public:
    void Update(std::span<const uint8_t> data) override
    {
        fTotalBytes += data.size();
        for (const uint8_t byte : data) {
            // fUsed stays below 64 between calls, since a full block is hashed at once. The
            // padding arithmetic in Final relies on this.
            fBlock[fUsed++] = byte;
            if (fUsed == fBlock.size()) {
                Transform();
                fUsed = 0;
            }
        }
    }

    void Final(std::span<uint8_t> digest) override
    {
        // Taken before the padding, because Update counts the padding bytes in fTotalBytes too.
        const uint64_t bits = fTotalBytes * 8;
        static constexpr uint8_t kPadding[64] = {0x80};
        // Fills the block up to byte 56, which leaves 8 for the length. With 3 bytes waiting it
        // adds 53; with 56 waiting the length no longer fits, so it adds 64 and runs into another
        // block. At least one byte is added, the 0x80 marker, and never more than kPadding holds.
        const size_t padding = fUsed < 56 ? 56 - fUsed : 120 - fUsed;
        Update({kPadding, padding});
        std::array<uint8_t, 8> length{};
        for (size_t i = 0; i < length.size(); ++i)
            length[i] = uint8_t(bits >> (56 - 8 * i));
        // These 8 bytes, most significant first, complete the block, so this call runs the last
        // Transform and fHash is ready to be read.
        Update(length);
        FailUnless(digest.size() >= kSize);
        for (size_t i = 0; i < kSize; ++i)
            digest[i] = uint8_t(fHash[i / 4] >> (24 - 8 * (i % 4)));
        *this = CSHA0Digest();
    }

    std::unique_ptr<CDigestState> Clone() const override { return std::make_unique<CSHA0Digest>(*this); }
    size_t Size() const override { return kSize; }

private:
    static constexpr size_t kSize = 20;

    // `bits` must be 1 to 31, as a shift by 32 is undefined.
    static uint32_t Rotate(uint32_t value, int bits) { return (value << bits) | (value >> (32 - bits)); }

    void Transform()
    {
        std::array<uint32_t, 80> w{};
        for (size_t t = 0; t < 16; ++t)
            w[t] = uint32_t(fBlock[4 * t]) << 24 | uint32_t(fBlock[4 * t + 1]) << 16 |
                   uint32_t(fBlock[4 * t + 2]) << 8 | fBlock[4 * t + 3];
        for (size_t t = 16; t < 80; ++t)
            w[t] = w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16];
        uint32_t a = fHash[0], b = fHash[1], c = fHash[2], d = fHash[3], e = fHash[4];
        // Four groups of 20 rounds, each with its own constant: b chooses between c and d, then
        // parity, majority and parity again. The sums must wrap modulo 2^32, which uint32_t gives.
        for (size_t t = 0; t < 80; ++t) {
            uint32_t f = 0, k = 0;
            if (t < 20) {
                f = (b & c) | (~b & d);
                k = 0x5A827999;
            } else if (t < 40) {
                f = b ^ c ^ d;
                k = 0x6ED9EBA1;
            } else if (t < 60) {
                f = (b & c) | (b & d) | (c & d);
                k = 0x8F1BBCDC;
            } else {
                f = b ^ c ^ d;
                k = 0xCA62C1D6;
            }
            const uint32_t next = Rotate(a, 5) + f + e + k + w[t];
            e = d;
            d = c;
            c = Rotate(b, 30);
            b = a;
            a = next;
        }
        // Added to the earlier hash rather than replacing it, so that each block's result depends
        // on those before it.
        fHash[0] += a;
        fHash[1] += b;
        fHash[2] += c;
        fHash[3] += d;
        fHash[4] += e;
    }

    std::array<uint32_t, 5> fHash = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
    std::array<uint8_t, 64> fBlock{};
    size_t fUsed = 0;
    uint64_t fTotalBytes = 0;
};

}  // namespace

std::unique_ptr<CDigestState> CDigestState::Make(DigestAlgorithm algorithm)
{
    switch (algorithm) {
    case DigestAlgorithm::kMD5: return std::make_unique<CLibraryDigest>(EVP_md5());
    case DigestAlgorithm::kSHA0: return std::make_unique<CSHA0Digest>();
    case DigestAlgorithm::kSHA1: return std::make_unique<CLibraryDigest>(EVP_sha1());
    case DigestAlgorithm::kSHA224: return std::make_unique<CLibraryDigest>(EVP_sha224());
    case DigestAlgorithm::kSHA256: return std::make_unique<CLibraryDigest>(EVP_sha256());
    case DigestAlgorithm::kSHA384: return std::make_unique<CLibraryDigest>(EVP_sha384());
    case DigestAlgorithm::kSHA512: return std::make_unique<CLibraryDigest>(EVP_sha512());
    }
    // Reached only by a value outside the enumeration, as each enumerator returns above.
    LException::Throw(kErrParam);
}

std::unique_ptr<CDigestState> CDigestState::MakeForRecord(uint32_t type)
{
    switch (type) {
    case kHDIChecksumMD5: return Make(DigestAlgorithm::kMD5);
    // This type means SHA-0; SHA-1 has a type of its own.
    case kHDIChecksumSHA: return Make(DigestAlgorithm::kSHA0);
    case kHDIChecksumSHA1: return Make(DigestAlgorithm::kSHA1);
    case kHDIChecksumSHA256: return Make(DigestAlgorithm::kSHA256);
    case kHDIChecksumSHA384: return Make(DigestAlgorithm::kSHA384);
    case kHDIChecksumSHA512: return Make(DigestAlgorithm::kSHA512);
    default: LException::Throw(kErrParam);
    }
}

std::vector<uint8_t> CDigestState::Of(DigestAlgorithm algorithm, std::span<const uint8_t> data)
{
    const auto state = Make(algorithm);
    state->Update(data);
    std::vector<uint8_t> digest(state->Size());
    state->Final(digest);
    return digest;
}
