#pragma once

#include "core/types/CBigFile.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

// The version-1 encrypted image layout: 4,096-byte blocks, each AES-128-CBC under an initialisation
// vector made from its number, and a 1,276-byte header after the last block that holds the keys wrapped
// under a key derived from the passphrase.
namespace imagecrypt {

constexpr size_t kHeaderSize = 1276;
constexpr int64_t kBlockSize = 4096;
constexpr size_t kKeyFieldSize = 256;
constexpr size_t kIntegrityCoveredBytes = 1000;
constexpr uint32_t kVersion1 = 1;
constexpr uint32_t kVersion2 = 2;
// Passphrases longer than this are refused rather than cut.
constexpr size_t kMaxPassphrase = 1023;
// A file of the newer layout (header first), which is recognised but not read.
constexpr int32_t kErrNewerEncryptedLayout = -2053;

// The header as stored. Key lengths are bounded by their 256-byte fields when read.
struct CryptHdr {
    std::array<uint8_t, kHeaderSize> bytes{};

    std::span<const uint8_t, 16> Guid() const { return std::span<const uint8_t, 16>(bytes.data(), 16); }
    int64_t LogicalLength() const;
    void SetLogicalLength(int64_t length);
    bool IsVersion1() const;
    // The first 12 bytes of a file of the newer layout.
    static bool IsVersion2Start(std::span<const uint8_t> start);
};

// The keys and ciphers of one open encrypted file.
class CEncryptedEncoding {
public:
    ~CEncryptedEncoding();
    CEncryptedEncoding(const CEncryptedEncoding&) = delete;
    CEncryptedEncoding& operator=(const CEncryptedEncoding&) = delete;

    // New keys for a new file; null when the random source or a cipher fails.
    static std::unique_ptr<CEncryptedEncoding> Create(const std::string& passphrase);
    // The encoding of an existing file; null for another version, a damaged header or a wrong passphrase.
    static std::unique_ptr<CEncryptedEncoding> CreateFromHeader(const std::string& passphrase,
                                                                const CryptHdr& header);

    const CryptHdr& GetHeader() const { return fHeader; }
    void SetLogicalLength(int64_t length) { fHeader.SetLogicalLength(length); }
    // Whole blocks from `firstBlock`; plain and cipher may be the same memory.
    int32_t Encrypt(int64_t firstBlock, std::span<const uint8_t> plain, std::span<uint8_t> cipher) const;
    int32_t Decrypt(int64_t firstBlock, std::span<uint8_t> data) const;

private:
    CEncryptedEncoding() = default;
    int32_t Crypt(int64_t firstBlock, std::span<const uint8_t> in, std::span<uint8_t> out,
                  bool encrypt) const;

    CryptHdr fHeader;
    std::vector<uint8_t> fBlockKey;
    std::vector<uint8_t> fMacKey;
};

}  // namespace imagecrypt

// A file whose data fork may be stored encrypted. With a passphrase an empty file opened for writing
// becomes encrypted, and an encrypted file opens with its keys; a file given a passphrase that is neither
// is refused for writing, so it never receives clear data. Without a passphrase, or on the resource
// fork, access is plain.
class CEncryptedFile : public CBigFile {
public:
    explicit CEncryptedFile(const TFSSpec& file, const std::string& passphrase = std::string());
    ~CEncryptedFile() override;

    void OpenFork(int8_t permission, bool resourceFork) override;
    // Writes the header after the last block when the file was written, and cuts the file after it.
    void Close() override;
    int64_t GetLength() override;
    void SetLength(int64_t length) override;
    int64_t GetMark() const override;
    void SetMark(int64_t mark) override;
    void Read(void* buffer, int32_t count, int64_t offset) override;
    void Write(const void* buffer, int32_t count, int64_t offset) override;
    void ReadSome(void* buffer, int32_t count) override;
    void WriteSome(const void* buffer, int32_t count) override;
    void Allocate(int64_t length) override;

    bool IsOpenEncoded() const { return fEncoding != nullptr; }
    // The image's identifier; false (and zeros) without an encoding.
    bool GetGuid(std::array<uint8_t, 16>& identifier) const;

    // Whether the passphrase opens the file read-only with an encoding.
    static bool IsValidPassword(const TFSSpec& file, const std::string& passphrase);

protected:
    virtual void ReadEncrypted(uint8_t* buffer, int64_t count, int64_t position);
    virtual void WriteEncrypted(const uint8_t* buffer, int64_t count, int64_t position);
    bool IsReadOnly() const { return fPermission == kFileReadPermission; }
    bool HasPassphrase() const { return !fPassphrase.empty(); }
    // The fork's bytes as stored, beneath the encryption.
    void ReadStored(void* buffer, int32_t count, int64_t offset) { CBigFile::Read(buffer, count, offset); }

private:
    // Forgets the opening after a failure; the fork is closed without a header.
    void DropOpening();
    void ReadBlocks(int64_t firstBlock, std::span<uint8_t> into);
    void WriteBlocks(int64_t firstBlock, std::span<const uint8_t> plain);

    int16_t fOpenMode = 0;
    int8_t fPermission = 0;
    std::unique_ptr<imagecrypt::CEncryptedEncoding> fEncoding;
    std::string fPassphrase;
    std::vector<uint8_t> fBlock;
    int64_t fMark = 0;
    int64_t fLogicalLength = 0;
    bool fWrittenEncoded = false;
};
