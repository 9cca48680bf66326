/*
 * Stores a data fork as separately encrypted 4,096-byte blocks and keeps the keys, wrapped under a
 * passphrase-derived key, in a header behind the last block. CEncryptedFile turns byte positions
 * into block numbers, CEncryptedEncoding holds the unwrapped keys and transforms the blocks, and
 * CBigFile moves the stored bytes. OpenFork decides whether there is an encoding; without one,
 * calls fall through to CBigFile. Mark and logical length live in memory while the fork is open,
 * so a written file gets a current header at its end only through Close, which the destructor also
 * calls.
 */
#include "images/compressed/CEncryptedFile.h"

#include "core/Failure.h"
#include "core/LException.h"
#include "core/Log.h"
#include "core/types/Utilities.h"
#include "platform/ByteStream.h"
#include "platform/Errors.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace imagecrypt {

namespace {

// Field offsets of the version-1 header and the values of a new file.
enum HeaderField : size_t {
    kGuid = 0,
    kBlockSizeField = 16,
    kWrapAlgorithm = 20,
    kWrapPadding = 24,
    kWrapMode = 28,
    kDerivedKeyBits = 32,
    kWrapIVLength = 36,
    kDerivation = 40,
    kPseudoRandom = 44,
    kIterations = 48,
    kSaltLength = 52,
    // The field is 32 bytes long (56 to 87), of which a new file fills 20; kSaltLength tells how
    // many count.
    kSalt = 56,
    kBlockIVLength = 88,
    kBlockMode = 92,
    kBlockAlgorithm = 96,
    kBlockKeyBits = 100,
    // Each wrapped key takes three adjoining fields: 32 bytes for the vector (8 are used), a
    // 4-byte length and 256 bytes for the key. Here 104 + 32 = 136, 136 + 4 = 140 and 140 + 256 =
    // 396, where the next group starts. EncodeKey and DecodeKey rely on the key following its
    // length directly.
    kBlockKeyIV = 104,
    kBlockKeyLength = 136,
    kBlockKey = 140,
    kMacAlgorithm = 396,
    kMacKeyBits = 400,
    kMacKeyIV = 404,
    kMacKeyLength = 436,
    kMacKey = 440,
    kIntegrityAlgorithm = 696,
    kIntegrityKeyBits = 700,
    kIntegrityKeyIV = 704,
    kIntegrityKeyLength = 736,
    kIntegrityKey = 740,
    kIntegrityCodeLength = 996,
    // The code covers the bytes in front of it, 0 to 999. The logical length behind it is not
    // covered, so Close can store a new length without computing the code again.
    kIntegrityCode = 1000,
    kLogicalLength = 1256,
    kVersion = 1264,
    kSignature1 = 1268,
    kSignature2 = 1272,
};

constexpr uint32_t kCdsa = platform::FourCharCode("cdsa");
constexpr uint32_t kEncr = platform::FourCharCode("encr");
constexpr uint32_t kAlgorithm3DES = 17;
constexpr uint32_t kPaddingPKCS7 = 7;
constexpr uint32_t kModeCBCPadIV8 = 6;
constexpr uint32_t kAlgorithmPBKDF2 = 103;
constexpr uint32_t kPRFHmacSHA1 = 0;
constexpr uint32_t kModeCBCIV8 = 5;
constexpr uint32_t kAlgorithmAES = 0x80000001;
constexpr uint32_t kAlgorithmHmacSHA1 = 91;
// Applies to new files only; an existing file is opened with the count in its own header, up to
// kMostIterations.
constexpr uint32_t kNewIterations = 1000;
constexpr size_t kSaltField = 32;
constexpr size_t kNewSaltLength = 20;
constexpr size_t kWrapIV = 8;
// Three 8-byte DES keys, which is what the triple DES cipher in Wrap reads from its key pointer.
constexpr size_t kDerivedKeyBytes = 24;
constexpr size_t kBlockKeyBytes = 16;
constexpr size_t kBlockIVBytes = 16;
constexpr size_t kMacKeyBytes = 20;
constexpr size_t kDigestBytes = 20;
// The work a file may ask of key derivation: enough for any real image, not enough to hang on a bad one.
constexpr uint32_t kMostIterations = 1'000'000;

uint32_t Get32(const CryptHdr& header, size_t offset)
{
    return platform::BigEndianReader(std::span<const uint8_t>(header.bytes).subspan(offset, 4)).U32();
}

void Put32(CryptHdr& header, size_t offset, uint32_t value)
{
    platform::BigEndianWriter(std::span<uint8_t>(header.bytes).subspan(offset, 4)).U32(value);
}

// Wipes key material when it goes.
struct SecretBytes {
    std::vector<uint8_t> bytes;
    explicit SecretBytes(size_t size) : bytes(size) {}
    ~SecretBytes() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
    SecretBytes(const SecretBytes&) = delete;
    SecretBytes& operator=(const SecretBytes&) = delete;
};

bool HmacSHA1(std::span<const uint8_t> key, std::span<const uint8_t> data, uint8_t (&digest)[kDigestBytes])
{
    unsigned int length = 0;
    return HMAC(EVP_sha1(), key.data(), int(key.size()), data.data(), data.size(), digest, &length) &&
           length == kDigestBytes;
}

// Lets every early return release the context together with the key schedule inside it.
struct CipherFree {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using Cipher = std::unique_ptr<EVP_CIPHER_CTX, CipherFree>;

// Triple DES in CBC mode with PKCS#7 padding, the wrapping of the header's keys. False on any failure,
// a wrong key's bad padding among them.
bool Wrap(bool encrypt, std::span<const uint8_t> key, std::span<const uint8_t> iv,
          std::span<const uint8_t> in, std::vector<uint8_t>& out)
{
    const Cipher context(EVP_CIPHER_CTX_new());
    if (!context ||
        !EVP_CipherInit_ex(context.get(), EVP_des_ede3_cbc(), nullptr, key.data(), iv.data(), encrypt))
        return false;
    // Padding adds 1 to 8 bytes, so 16 spare bytes are enough: a 16-byte key and a 20-byte key
    // both wrap to 24 bytes. The true size is set after the final step.
    out.assign(in.size() + 2 * kWrapIV, 0);
    int produced = 0;
    int last = 0;
    if (!EVP_CipherUpdate(context.get(), out.data(), &produced, in.data(), int(in.size())) ||
        !EVP_CipherFinal_ex(context.get(), out.data() + produced, &last)) {
        // A failed unwrapping may already have put clear key bytes in the buffer, so they are
        // wiped before the caller sees the failure.
        OPENSSL_cleanse(out.data(), out.size());
        return false;
    }
    out.resize(size_t(produced + last));
    return true;
}

// The last key this thread derived, with what it was derived from: the passphrase only as its digest.
// Opening an image checks its passphrase and then opens it, and a compressed image opens its encrypted
// file more than once: each would otherwise pay for the whole derivation again.
struct LastDerivation {
    std::array<uint8_t, 32> passphraseDigest{};
    std::vector<uint8_t> salt;
    uint32_t iterations = 0;
    std::vector<uint8_t> key;
    ~LastDerivation() { Forget(); }
    // Clearing the key and the count also makes Holds fail for every later request, because
    // DeriveWrappingKey refuses a count of zero before it asks.
    void Forget()
    {
        OPENSSL_cleanse(passphraseDigest.data(), passphraseDigest.size());
        OPENSSL_cleanse(key.data(), key.size());
        key.clear();
        salt.clear();
        iterations = 0;
    }
    // Everything that shapes the derived key has to match: passphrase digest, salt, count and key
    // length. The digests are compared in constant time.
    bool Holds(std::span<const uint8_t> digest, std::span<const uint8_t> saltBytes, uint32_t count,
               size_t keyLength) const
    {
        return iterations == count && key.size() == keyLength && std::ranges::equal(salt, saltBytes) &&
               CRYPTO_memcmp(passphraseDigest.data(), digest.data(), passphraseDigest.size()) == 0;
    }
};

// Reads the salt, its length and the iteration count from the header, so Create must fill in those
// fields before calling. Both numbers may come from a file and are checked first: the salt length
// against its field, the count against zero and the limit.
bool DeriveWrappingKey(const std::string& passphrase, const CryptHdr& header, SecretBytes& key)
{
    const uint32_t saltLength = Get32(header, kSaltLength);
    const uint32_t iterations = Get32(header, kIterations);
    if (saltLength > kSaltField || iterations == 0 || iterations > kMostIterations)
        return false;
    const std::span<const uint8_t> salt(header.bytes.data() + kSalt, saltLength);
    std::array<uint8_t, 32> digest{};
    unsigned int digestLength = 0;
    if (EVP_Digest(passphrase.data(), passphrase.size(), digest.data(), &digestLength, EVP_sha256(),
                   nullptr) != 1 ||
        digestLength != digest.size())
        return false;
    // One entry per thread needs no lock, and its destructor wipes the key when the thread ends.
    thread_local LastDerivation last;
    const bool known = last.Holds(digest, salt, iterations, key.bytes.size());
    if (known) {
        std::copy(last.key.begin(), last.key.end(), key.bytes.begin());
    } else {
        // Forgetting comes before the derivation, so a failure leaves an empty entry and not a
        // half-replaced one.
        last.Forget();
        if (PKCS5_PBKDF2_HMAC_SHA1(passphrase.data(), int(passphrase.size()), salt.data(), int(salt.size()),
                                   int(iterations), int(key.bytes.size()), key.bytes.data()) != 1)
            return false;
        last.passphraseDigest = digest;
        last.salt.assign(salt.begin(), salt.end());
        last.iterations = iterations;
        last.key = key.bytes;
    }
    OPENSSL_cleanse(digest.data(), digest.size());
    return true;
}

bool RandomBytes(std::span<uint8_t> into)
{
    // RAND_bytes reports failure as 0 or -1, so only a result of exactly 1 counts as success.
    return RAND_bytes(into.data(), int(into.size())) == 1;
}

// Wraps `key` under the wrapping key with a new vector at `ivField`, stored at `lengthField`.
bool EncodeKey(CryptHdr& header, std::span<const uint8_t> wrapping, std::span<const uint8_t> key,
               size_t ivField, size_t lengthField)
{
    // The vector is written straight into the header, where DecodeKey later finds it. It must be
    // random before Wrap uses it.
    std::span<uint8_t> iv(header.bytes.data() + ivField, kWrapIV);
    std::vector<uint8_t> wrapped;
    if (!RandomBytes(iv) || !Wrap(true, wrapping, iv, key, wrapped) || wrapped.size() > kKeyFieldSize)
        return false;
    Put32(header, lengthField, uint32_t(wrapped.size()));
    std::copy(wrapped.begin(), wrapped.end(), header.bytes.begin() + ptrdiff_t(lengthField + 4));
    return true;
}

// The key at `lengthField`, which must unwrap to exactly `size` bytes. The stored length is bounded by
// its field.
bool DecodeKey(const CryptHdr& header, std::span<const uint8_t> wrapping, size_t ivField, size_t lengthField,
               size_t size, std::vector<uint8_t>& key)
{
    const uint32_t length = Get32(header, lengthField);
    // Padded triple DES output is a non-empty multiple of 8 bytes, so any other length is refused.
    // The upper limit keeps the read below inside the key's own field.
    if (length == 0 || length > kKeyFieldSize || length % kWrapIV != 0)
        return false;
    const std::span<const uint8_t> wrapped(header.bytes.data() + lengthField + 4, length);
    if (!Wrap(false, wrapping, std::span<const uint8_t>(header.bytes.data() + ivField, kWrapIV), wrapped,
              key))
        return false;
    // Padding alone does not prove the key right, since a wrong one can by chance leave valid
    // padding. The exact size is a second test, and the integrity code in CreateFromHeader is the
    // last.
    return key.size() == size;
}

// The code works with fixed key, vector and block sizes, so a header that declares others is
// refused here. Salt length and iteration count may differ from file to file and are bounded in
// DeriveWrappingKey.
bool ParametersAreOurs(const CryptHdr& header)
{
    return Get32(header, kBlockSizeField) == uint32_t(kBlockSize) &&
           Get32(header, kWrapAlgorithm) == kAlgorithm3DES && Get32(header, kWrapIVLength) == kWrapIV &&
           Get32(header, kDerivedKeyBits) == kDerivedKeyBytes * 8 &&
           Get32(header, kDerivation) == kAlgorithmPBKDF2 && Get32(header, kPseudoRandom) == kPRFHmacSHA1 &&
           Get32(header, kBlockIVLength) == kBlockIVBytes &&
           Get32(header, kBlockAlgorithm) == kAlgorithmAES &&
           Get32(header, kBlockKeyBits) == kBlockKeyBytes * 8 &&
           Get32(header, kMacKeyBits) == kMacKeyBytes * 8 &&
           Get32(header, kIntegrityKeyBits) == kMacKeyBytes * 8 &&
           Get32(header, kIntegrityCodeLength) == kDigestBytes;
}

}  // namespace

// The top bit is masked off, so the result is never negative whatever the file holds:
// 0x8000000000001000 reads as 4096.
int64_t CryptHdr::LogicalLength() const
{
    return int64_t(
        platform::BigEndianReader(std::span<const uint8_t>(bytes).subspan(kLogicalLength, 8)).U64() &
        0x7FFFFFFFFFFFFFFF);
}

void CryptHdr::SetLogicalLength(int64_t length)
{
    platform::BigEndianWriter(std::span<uint8_t>(bytes).subspan(kLogicalLength, 8)).U64(uint64_t(length));
}

bool CryptHdr::IsVersion1() const
{
    return Get32(*this, kSignature2) == kEncr && Get32(*this, kSignature1) == kCdsa &&
           Get32(*this, kVersion) == kVersion1;
}

// The newer layout opens with the signatures and version in the reverse order of the version-1
// ending: `encr`, `cdsa`, version. Each U32 call takes the next word, so the order of the
// comparisons matters.
bool CryptHdr::IsVersion2Start(std::span<const uint8_t> start)
{
    if (start.size() < 12)
        return false;
    platform::BigEndianReader in(start.first(12));
    return in.U32() == kEncr && in.U32() == kCdsa && in.U32() == kVersion2;
}

// Runs for half-built encodings too, so keys unwrapped before a failure in Create or
// CreateFromHeader are wiped.
CEncryptedEncoding::~CEncryptedEncoding()
{
    OPENSSL_cleanse(fBlockKey.data(), fBlockKey.size());
    OPENSSL_cleanse(fMacKey.data(), fMacKey.size());
}

std::unique_ptr<CEncryptedEncoding> CEncryptedEncoding::Create(const std::string& passphrase)
{
    if (passphrase.empty() || passphrase.size() > kMaxPassphrase)
        return nullptr;
    std::unique_ptr<CEncryptedEncoding> encoding(new CEncryptedEncoding);
    CryptHdr& header = encoding->fHeader;
    SmartCreateGuid(header.bytes.data() + kGuid);
    const std::pair<size_t, uint32_t> fields[] = {
        {kBlockSizeField, uint32_t(kBlockSize)},
        {kWrapAlgorithm, kAlgorithm3DES},
        {kWrapPadding, kPaddingPKCS7},
        {kWrapMode, kModeCBCPadIV8},
        {kDerivedKeyBits, kDerivedKeyBytes * 8},
        {kWrapIVLength, kWrapIV},
        {kDerivation, kAlgorithmPBKDF2},
        {kPseudoRandom, kPRFHmacSHA1},
        {kIterations, kNewIterations},
        {kSaltLength, kNewSaltLength},
        {kBlockIVLength, kBlockIVBytes},
        {kBlockMode, kModeCBCIV8},
        {kBlockAlgorithm, kAlgorithmAES},
        {kBlockKeyBits, kBlockKeyBytes * 8},
        {kMacAlgorithm, kAlgorithmHmacSHA1},
        {kMacKeyBits, kMacKeyBytes * 8},
        {kIntegrityAlgorithm, kAlgorithmHmacSHA1},
        {kIntegrityKeyBits, kMacKeyBytes * 8},
        {kIntegrityCodeLength, kDigestBytes},
        {kVersion, kVersion1},
        {kSignature1, kCdsa},
        {kSignature2, kEncr},
    };
    for (const auto& [offset, value] : fields)
        Put32(header, offset, value);

    encoding->fBlockKey.resize(kBlockKeyBytes);
    encoding->fMacKey.resize(kMacKeyBytes);
    SecretBytes integrity(kMacKeyBytes);
    SecretBytes wrapping(kDerivedKeyBytes);
    // The order is binding: the salt must be in the header before the wrapping key is derived from
    // it, and that key must exist before the three others are wrapped. The chain stops at the
    // first failure, and the unfinished encoding is discarded.
    if (!RandomBytes(encoding->fBlockKey) || !RandomBytes(encoding->fMacKey) ||
        !RandomBytes(integrity.bytes) ||
        !RandomBytes(std::span<uint8_t>(header.bytes.data() + kSalt, kNewSaltLength)) ||
        !DeriveWrappingKey(passphrase, header, wrapping) ||
        !EncodeKey(header, wrapping.bytes, encoding->fBlockKey, kBlockKeyIV, kBlockKeyLength) ||
        !EncodeKey(header, wrapping.bytes, encoding->fMacKey, kMacKeyIV, kMacKeyLength) ||
        !EncodeKey(header, wrapping.bytes, integrity.bytes, kIntegrityKeyIV, kIntegrityKeyLength))
        return nullptr;
    uint8_t code[kDigestBytes];
    // Comes after all fields below offset 1000 have their final values; changing one of them later
    // would make CreateFromHeader reject the file.
    if (!HmacSHA1(integrity.bytes, std::span<const uint8_t>(header.bytes.data(), kIntegrityCoveredBytes),
                  code))
        return nullptr;
    std::copy(std::begin(code), std::end(code), header.bytes.begin() + kIntegrityCode);
    return encoding;
}

// A wrong passphrase shows up either as a key that will not unwrap or as an integrity code that
// does not match. Both end in null, like an unsupported header, so the caller cannot tell them
// apart.
std::unique_ptr<CEncryptedEncoding> CEncryptedEncoding::CreateFromHeader(const std::string& passphrase,
                                                                         const CryptHdr& header)
{
    if (!header.IsVersion1() || !ParametersAreOurs(header) || passphrase.size() > kMaxPassphrase)
        return nullptr;
    std::unique_ptr<CEncryptedEncoding> encoding(new CEncryptedEncoding);
    encoding->fHeader = header;
    SecretBytes wrapping(kDerivedKeyBytes);
    std::vector<uint8_t> integrity;
    const bool unwrapped =
        DeriveWrappingKey(passphrase, header, wrapping) &&
        DecodeKey(header, wrapping.bytes, kBlockKeyIV, kBlockKeyLength, kBlockKeyBytes,
                  encoding->fBlockKey) &&
        DecodeKey(header, wrapping.bytes, kMacKeyIV, kMacKeyLength, kMacKeyBytes, encoding->fMacKey) &&
        DecodeKey(header, wrapping.bytes, kIntegrityKeyIV, kIntegrityKeyLength, kMacKeyBytes, integrity);
    uint8_t code[kDigestBytes];
    const bool intact =
        unwrapped &&
        HmacSHA1(integrity, std::span<const uint8_t>(header.bytes.data(), kIntegrityCoveredBytes), code) &&
        CRYPTO_memcmp(code, header.bytes.data() + kIntegrityCode, kDigestBytes) == 0;
    // `integrity` is a plain vector and not a SecretBytes, so it has to be wiped by hand on
    // success and failure alike.
    OPENSSL_cleanse(integrity.data(), integrity.size());
    return intact ? std::move(encoding) : nullptr;
}

// Each block is a complete CBC run of its own, which is what lets callers start at any block. A
// failure part of the way leaves the earlier blocks in `out` already transformed, so the buffer is
// not to be used after an error.
int32_t CEncryptedEncoding::Crypt(int64_t firstBlock, std::span<const uint8_t> in, std::span<uint8_t> out,
                                  bool encrypt) const
{
    if (in.size() % size_t(kBlockSize) != 0 || out.size() < in.size() || firstBlock < 0)
        return kErrParam;
    const Cipher context(EVP_CIPHER_CTX_new());
    if (!context)
        return kErrNotEnoughMemory;
    for (size_t done = 0; done < in.size(); done += size_t(kBlockSize), ++firstBlock) {
        // Each block's vector comes from its number, so equal blocks differ on disk.
        uint8_t number[4];
        platform::BigEndianWriter(std::span<uint8_t>(number)).U32(uint32_t(firstBlock));
        uint8_t vector[kDigestBytes];
        // The digest has 20 bytes, and AES takes the first 16 as its vector.
        if (!HmacSHA1(fMacKey, number, vector))
            return kErrParam;
        int produced = 0;
        int last = 0;
        // The context is set up again for each block to load the new vector. Padding must be off:
        // with it, encrypting 4,096 bytes would give 4,112 and blocks would no longer sit at their
        // number times 4,096.
        if (!EVP_CipherInit_ex(context.get(), EVP_aes_128_cbc(), nullptr, fBlockKey.data(), vector,
                               encrypt) ||
            !EVP_CIPHER_CTX_set_padding(context.get(), 0) ||
            !EVP_CipherUpdate(context.get(), out.data() + done, &produced, in.data() + done,
                              int(kBlockSize)) ||
            !EVP_CipherFinal_ex(context.get(), out.data() + done + produced, &last) ||
            produced + last != int(kBlockSize))
            return kErrParam;
    }
    return kNoErr;
}

int32_t CEncryptedEncoding::Encrypt(int64_t firstBlock, std::span<const uint8_t> plain,
                                    std::span<uint8_t> cipher) const
{
    return Crypt(firstBlock, plain, cipher, true);
}

int32_t CEncryptedEncoding::Decrypt(int64_t firstBlock, std::span<uint8_t> data) const
{
    return Crypt(firstBlock, data, data, false);
}

}  // namespace imagecrypt

using imagecrypt::kBlockSize;
using imagecrypt::kHeaderSize;

namespace {

// Blocks are read, decrypted, encrypted and written in pieces of this many.
constexpr int64_t kBlocksPerPiece = 16;
// A file given a passphrase that is not an encrypted file cannot be written: it would receive clear data.
constexpr int32_t kErrNotEncrypted = platform::FourCharCode("nEnc");

// Rounds up: 0 gives 0, 1 and 4096 give 1, 4097 gives 2.
int64_t BlocksFor(int64_t length)
{
    return (length + kBlockSize - 1) / kBlockSize;
}

}  // namespace

CEncryptedFile::CEncryptedFile(const TFSSpec& file, const std::string& passphrase)
    : CBigFile(file, false), fPassphrase(passphrase), fBlock(size_t(kBlockSize))
{
}

CEncryptedFile::~CEncryptedFile()
{
    // An exception must not leave a destructor, so a failing Close is only logged. The passphrase
    // is wiped afterwards in either case.
    try {
        CEncryptedFile::Close();
    } catch (...) {
        LogCaught();
    }
    OPENSSL_cleanse(fPassphrase.data(), fPassphrase.size());
}

void CEncryptedFile::OpenFork(int8_t permission, bool resourceFork)
{
    CBigFile::OpenFork(permission, resourceFork);
    fOpenMode = resourceFork ? 2 : 1;
    fPermission = permission;
    // State from an earlier opening is cleared before the first early return, so a plain opening
    // cannot go on with old keys. The permission is set above because IsReadOnly depends on it.
    fEncoding.reset();
    fMark = 0;
    fLogicalLength = 0;
    fWrittenEncoded = false;
    if (fPassphrase.empty() || resourceFork)
        return;
    try {
        const int64_t physical = CBigFile::GetLength();
        // Too short to hold a header. Read-only it stays open as a plain file, so callers must ask
        // IsOpenEncoded. For writing, only a file of length zero may become encrypted.
        if (physical < int64_t(kHeaderSize)) {
            if (IsReadOnly())
                return;
            if (physical != 0)
                LException::Throw(kErrNotEncrypted);
            fEncoding = imagecrypt::CEncryptedEncoding::Create(fPassphrase);
            if (!fEncoding)
                LException::Throw(kErrNilPointer);
            fWrittenEncoded = true;
            return;
        }
        imagecrypt::CryptHdr header;
        // The header is the last 1,276 bytes of the file. With 5,000 bytes of data there are two
        // blocks, 8,192 bytes, so the file has 9,468 bytes and the header starts at 8,192.
        ReadStored(header.bytes.data(), int32_t(kHeaderSize), physical - int64_t(kHeaderSize));
        if (header.IsVersion1()) {
            // Checked before the keys are unwrapped, so a header that claims too much is told
            // apart from a wrong passphrase, which gives kErrNilPointer below.
            if (header.LogicalLength() > physical - int64_t(kHeaderSize))
                FailDamaged(GetFSSpec().GetPOSIXPath(), "its header claims more data than the file holds");
            fEncoding = imagecrypt::CEncryptedEncoding::CreateFromHeader(fPassphrase, header);
            if (!fEncoding)
                LException::Throw(kErrNilPointer);
            fLogicalLength = header.LogicalLength();
            return;
        }
        // The same buffer now takes the start of the file, where the newer layout has its
        // signatures.
        ReadStored(header.bytes.data(), int32_t(kHeaderSize), 0);
        if (imagecrypt::CryptHdr::IsVersion2Start(header.bytes))
            LException::Throw(imagecrypt::kErrNewerEncryptedLayout);
        if (!IsReadOnly())
            LException::Throw(kErrNotEncrypted);
    } catch (...) {
        // Leaves the object closed and without an encoding, so a later Close or the destructor
        // writes no header into a file that was refused.
        DropOpening();
        throw;
    }
}

void CEncryptedFile::DropOpening()
{
    fEncoding.reset();
    fOpenMode = 0;
    try {
        // Calls the base directly, because this class's Close would try to write the header. A
        // second error is only logged, so the caller can still rethrow the first.
        CBigFile::Close();
    } catch (...) {
        LogCaught();
    }
}

void CEncryptedFile::Close()
{
    // Applies to every writable encoded opening. A new file closed without data has zero blocks,
    // so its header goes to offset 0 and the file is 1,276 bytes long, which OpenFork accepts
    // again.
    if (fEncoding && !IsReadOnly() && IsOpen()) {
        try {
            // The header follows the last block; anything behind it (from a longer earlier image) goes, or
            // the header would not be found at the end.
            const int64_t at = BlocksFor(fLogicalLength) * kBlockSize;
            // Must come before the write below, as the header in memory still has the length from
            // opening.
            fEncoding->SetLogicalLength(fLogicalLength);
            const imagecrypt::CryptHdr& header = fEncoding->GetHeader();
            CBigFile::Write(header.bytes.data(), int32_t(kHeaderSize), at);
            CBigFile::SetLength(at + int64_t(kHeaderSize));
        } catch (...) {
            DropOpening();
            throw;
        }
    }
    fEncoding.reset();
    fOpenMode = 0;
    CBigFile::Close();
}

int64_t CEncryptedFile::GetLength()
{
    // The logical length leaves out the fill of the last block and the header, both of which
    // CBigFile counts.
    return fEncoding ? fLogicalLength : CBigFile::GetLength();
}

// Growing writes encrypted zeros; shrinking only changes the number, and Close cuts off the
// surplus blocks. New blocks may overwrite the stored header, which stays in memory until Close
// writes it behind them.
void CEncryptedFile::SetLength(int64_t length)
{
    if (!fEncoding) {
        CBigFile::SetLength(length);
        return;
    }
    if (IsReadOnly() || length < 0)
        LException::Throw(kErrParam);
    const int64_t oldBlocks = BlocksFor(fLogicalLength);
    // The tail of a partial last block must read as zeros when the file grows again.
    if (length > fLogicalLength && fLogicalLength % kBlockSize != 0) {
        // Growing from 5,000 to 20,000 bytes clears bytes 904 to 4,095 of block 1 here, then the
        // loop below writes blocks 2, 3 and 4.
        const int64_t block = fLogicalLength / kBlockSize;
        ReadBlocks(block, fBlock);
        std::fill(fBlock.begin() + ptrdiff_t(fLogicalLength % kBlockSize), fBlock.end(), uint8_t(0));
        WriteBlocks(block, fBlock);
    }
    const std::vector<uint8_t> zeros(size_t(kBlockSize * kBlocksPerPiece), 0);
    // The zeros have to go through encryption: raw zeros on disk would decrypt to noise.
    for (int64_t block = oldBlocks; block < BlocksFor(length);) {
        const int64_t count = std::min(kBlocksPerPiece, BlocksFor(length) - block);
        WriteBlocks(block, std::span<const uint8_t>(zeros).first(size_t(count * kBlockSize)));
        block += count;
    }
    // Set only after the blocks are written, so a failed write leaves the old length in force.
    fLogicalLength = length;
    fMark = std::min(fMark, length);
    fWrittenEncoded = true;
}

int64_t CEncryptedFile::GetMark() const
{
    return fEncoding ? fMark : CBigFile::GetMark();
}

void CEncryptedFile::SetMark(int64_t mark)
{
    if (!fEncoding) {
        CBigFile::SetMark(mark);
        return;
    }
    // The mark may stand at the end itself, where WriteSome appends, but not behind it.
    if (mark < 0 || mark > fLogicalLength)
        LException::Throw(kErrParam);
    fMark = mark;
}

void CEncryptedFile::Read(void* buffer, int32_t count, int64_t offset)
{
    if (fEncoding)
        ReadEncrypted(static_cast<uint8_t*>(buffer), count, offset);
    else
        CBigFile::Read(buffer, count, offset);
}

void CEncryptedFile::Write(const void* buffer, int32_t count, int64_t offset)
{
    if (!fEncoding) {
        CBigFile::Write(buffer, count, offset);
        return;
    }
    if (IsReadOnly())
        LException::Throw(kErrParam);
    WriteEncrypted(static_cast<const uint8_t*>(buffer), count, offset);
}

void CEncryptedFile::ReadSome(void* buffer, int32_t count)
{
    // Reading and writing leave the mark behind the last byte they handled, so repeated calls move
    // on through the file.
    Read(buffer, count, GetMark());
}

void CEncryptedFile::WriteSome(const void* buffer, int32_t count)
{
    Write(buffer, count, GetMark());
}

// Reserves nothing when there is an encoding; blocks come into being when SetLength or Write fills
// them.
void CEncryptedFile::Allocate(int64_t length)
{
    if (!fEncoding) {
        CBigFile::Allocate(length);
        return;
    }
    if (IsReadOnly())
        LException::Throw(kErrParam);
}

bool CEncryptedFile::GetGuid(std::array<uint8_t, 16>& identifier) const
{
    identifier.fill(0);
    if (!fEncoding)
        return false;
    const auto guid = fEncoding->GetHeader().Guid();
    std::copy(guid.begin(), guid.end(), identifier.begin());
    return true;
}

// A wrong passphrase makes OpenFork throw, while a plain file or an empty passphrase opens without
// an encoding; all of them give false. After success the derived key stays cached on this thread,
// so opening the file next skips the derivation.
bool CEncryptedFile::IsValidPassword(const TFSSpec& file, const std::string& passphrase)
{
    try {
        CEncryptedFile encrypted(file, passphrase);
        encrypted.OpenFork(kFileReadPermission, false);
        const bool valid = encrypted.IsOpenEncoded();
        encrypted.Close();
        return valid;
    } catch (...) {
        LogCaught();
        return false;
    }
}

void CEncryptedFile::ReadBlocks(int64_t firstBlock, std::span<uint8_t> into)
{
    // Offsets need no correction for the header, since it lies behind the blocks. `into` must be
    // whole blocks, or Decrypt refuses it.
    ReadStored(into.data(), int32_t(into.size()), firstBlock * kBlockSize);
    if (const int32_t result = fEncoding->Decrypt(firstBlock, into))
        LException::Throw(result);
}

void CEncryptedFile::WriteBlocks(int64_t firstBlock, std::span<const uint8_t> plain)
{
    // Encrypts into a buffer of its own, because `plain` belongs to the caller and must stay
    // clear.
    std::vector<uint8_t> cipher(plain.size());
    if (const int32_t result = fEncoding->Encrypt(firstBlock, plain, cipher))
        LException::Throw(result);
    CBigFile::Write(cipher.data(), int32_t(cipher.size()), firstBlock * kBlockSize);
}

void CEncryptedFile::ReadEncrypted(uint8_t* buffer, int64_t count, int64_t position)
{
    // There are no short reads: a range that passes the end throws. The remaining length is found
    // by subtraction because position + count could overflow.
    if (count < 0 || position < 0 || position > fLogicalLength || count > fLogicalLength - position)
        LException::Throw(kErrParam);
    fMark = position;
    std::vector<uint8_t> piece;
    while (count > 0) {
        const int64_t block = fMark / kBlockSize;
        const int64_t within = fMark % kBlockSize;
        // Reading 100,000 bytes from offset 1,000 touches 25 blocks, so the first pass is held to
        // 16 and yields 65,536 - 1,000 = 64,536 bytes. Later passes start on a block boundary.
        const int64_t blocks = std::min(kBlocksPerPiece, BlocksFor(within + count));
        piece.resize(size_t(blocks * kBlockSize));
        ReadBlocks(block, piece);
        const int64_t take = std::min(count, blocks * kBlockSize - within);
        std::memcpy(buffer, piece.data() + within, size_t(take));
        buffer += take;
        count -= take;
        fMark += take;
    }
}

void CEncryptedFile::WriteEncrypted(const uint8_t* buffer, int64_t count, int64_t position)
{
    // A write may start at the end but not beyond it, so it never leaves a gap of blocks that were
    // not written.
    if (count < 0 || position < 0 || position > fLogicalLength)
        LException::Throw(kErrParam);
    fMark = position;
    fWrittenEncoded = true;
    std::vector<uint8_t> piece;
    while (count > 0) {
        const int64_t block = fMark / kBlockSize;
        const int64_t within = fMark % kBlockSize;
        const int64_t blocks = std::min(kBlocksPerPiece, BlocksFor(within + count));
        const int64_t take = std::min(count, blocks * kBlockSize - within);
        piece.assign(size_t(blocks * kBlockSize), 0);
        // Blocks only partly covered keep the rest of what they hold; new ones are zeros behind the data.
        const auto keep = [&](int64_t index) {
            // A block that starts at or after the logical end has no data to keep; reading there
            // could meet the header or the end of the file.
            if ((block + index) * kBlockSize < fLogicalLength)
                ReadBlocks(block + index,
                           std::span<uint8_t>(piece).subspan(size_t(index * kBlockSize), size_t(kBlockSize)));
        };
        // Both calls must come before the copy below, since they replace the whole block in
        // `piece`.
        if (within != 0)
            keep(0);
        // The last block is read unless it is also the first and was read above. Writing 5,000
        // bytes at offset 1,000 covers two blocks and ends at 1,904 in the second, so both are
        // read.
        if ((within + take) % kBlockSize != 0 && (blocks > 1 || within == 0))
            keep(blocks - 1);
        std::memcpy(piece.data() + within, buffer, size_t(take));
        WriteBlocks(block, piece);
        buffer += take;
        count -= take;
        fMark += take;
        // Raised after each piece, so if a later piece fails the length still covers what has been
        // written.
        fLogicalLength = std::max(fLogicalLength, fMark);
    }
}
