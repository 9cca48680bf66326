#pragma once

#include "core/UHDIChecksum.h"
#include "images/compressed/CEncryptedFile.h"
#include "images/compressed/UDIFFormat.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

class CMemResource;
namespace platform {
class AsideFile;
}

// A compressed disk image seen as its uncompressed bytes. Format 0 (or the resource fork) gives the plain
// or encrypted file beneath. With a nonzero format, opening the data fork read-only makes the whole image
// readable at any offset; opening it for writing turns sequential writes into a new image, written beside
// the target and put in its place only when Close has finished it.
class CCompressedFile : public CEncryptedFile, public CHDIChecksumClient {
public:
    static constexpr uint32_t kFormatRead = 1;
    static constexpr uint32_t kFormatADC = udif::kRunADC;
    static constexpr uint32_t kFormatZlib = udif::kRunZlib;
    static constexpr uint32_t kFormatBZip2 = udif::kRunBZip2;
    static constexpr uint32_t kFormatRaw = udif::kRunKC;  // every run stored as it is

    CCompressedFile(const TFSSpec& file, uint32_t format, const std::string& passphrase = std::string());
    ~CCompressedFile() override;

    // The file named is a new, empty one already made for this image (a recorder's aside file): the
    // image is written into it rather than beside it, and whoever made it puts it in place.
    void WriteWhereItIs() { fInPlace = true; }
    void OpenFork(int8_t permission, bool resourceFork) override;
    // Writing: finishes the image once (a failure is thrown, and the target is left as it was), then
    // closes. Reading: frees the tables.
    void Close() override;
    // Drops an image being written: nothing reaches the target.
    void Abandon();
    int64_t GetLength() override;
    void SetLength(int64_t length) override;
    int64_t GetMark() const override;
    void SetMark(int64_t mark) override;
    void Read(void* buffer, int32_t count, int64_t offset) override;
    void Write(const void* buffer, int32_t count, int64_t offset) override;
    void ReadSome(void* buffer, int32_t count) override;
    void WriteSome(const void* buffer, int32_t count) override;
    // Space for the uncompressed length is not reserved: the image takes less.
    void Allocate(int64_t length) override;

    bool IsCompressedOpen() const { return fCompressedOpen != 0; }
    // Writes the last run, the resources and the trailer. Only the first call finishes the image; it is
    // also what Close calls.
    int32_t Flush();

    // Whether the file opens as a compressed image or as an encrypted file; its length when asked.
    static bool IsValidCompressedFile(const TFSSpec& file, int64_t* length,
                                      const std::string& passphrase = std::string());
    static bool IsValidMacBinaryHeader(std::span<const uint8_t> header, int64_t fileLength);
    static bool IsValidAppleSingleHeader(std::span<const uint8_t> header, int64_t fileLength);

    // For tests and the description of an image: the tables as read or being written.
    const std::optional<udif::BlockTable>& GlobalTable() const { return fGlobal; }
    const std::vector<uint8_t>& PartitionList() const { return fPartitionList; }

protected:
    // Reading.
    void OpenForReading();
    void ReadCompressed(uint8_t* buffer, int64_t count, int64_t position);
    int32_t ReadUDIFResources(const CMemResource& resources);
    int32_t GenerateGlobalBlkx();
    int32_t LoadChunkForOffset(int64_t offset);
    void ReadOldBlockMap();

    // Writing.
    void OpenForWriting();
    void WriteCompressed(const uint8_t* data, int64_t count, int64_t position);
    virtual int32_t EmptyBuffer();
    int32_t FinishImage();
    int32_t MakeUDIFResourceData(std::vector<uint8_t>& data);
    void DeallocateCompressionBuffers();

    // The partition list.
    virtual int32_t MakeUDIFPartitionList(std::span<const uint8_t> start);
    virtual int32_t GetMaxRequestInPartition(int64_t sector, int64_t& count) const;

private:
    void SetTableMarks(udif::BlockTable& table, int32_t id, std::span<const uint8_t> pending);
    int64_t CutAtLandmarks(udif::BlockTable& table, int64_t cur, int64_t n);
    void RemoveTemporary();

    uint32_t fFormat = 0;
    uint32_t fCompressedOpen = 0;
    int16_t fOpenMode = 0;
    int8_t fPermission = 0;
    std::vector<uint8_t> fTransfer;
    int64_t fBufferCount = 0;
    std::vector<uint8_t> fCompression;
    std::vector<uint8_t> fPartitionList;
    std::optional<udif::BlockTable> fGlobal;
    std::array<std::optional<udif::BlockTable>, udif::kMaxTables> fTables;
    int64_t fDataForkOffset = 0;
    int64_t fMark = 0;
    int64_t fChunkStart = 0;
    // The run whose stored data last failed to decode (its first sector, or -1) and why: reading on
    // through a damaged run fails at once instead of decoding it again for every sector.
    int64_t fDamagedRunStart = -1;
    int32_t fDamagedRunResult = 0;
    int64_t fLogicalLength = 0;
    int64_t fDataLength = 0;
    HDIChecksumStructBE fDataChecksum;
    HDIChecksumStructBE fMasterChecksum;
    // Writing: the image is finished once, and only a finished image replaces the target.
    bool fFinished = false;
    int32_t fFinishResult = 0;
    TFSSpec fTarget;
    // The file the image is written into until Close renames it over the target; none while reading
    // or when the image is written where it is.
    std::unique_ptr<platform::AsideFile> fAside;
    bool fWriting = false;
    bool fInPlace = false;
};
