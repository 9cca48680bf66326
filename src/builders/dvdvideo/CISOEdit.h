#pragma once

#include "core/types/TFSSpec.h"
#include "platform/Files.h"

#include <cstdint>
#include <vector>

// The sector layout of an image: bytes per stored sector (2048, 2336, 2352 or 2448), where the user data
// starts in one (0, 8, 16 or 24) and how many user bytes one carries (2048, 2324 for Mode 2 Form 2
// files, 2352 for CD audio files).
struct SectorSpec {
    int32_t sectorSize = 0;
    int32_t dataOffset = 0;
    int32_t dataSize = 0;

    bool operator==(const SectorSpec&) const = default;
};

// An ISO 9660 directory record as stored; the big-endian halves of its both-endian fields are the
// ones this code reads.
struct ISODirectoryRecordBE {
    static constexpr size_t kMaxLength = 255;
    uint8_t bytes[kMaxLength + 1] = {};

    uint8_t Length() const { return bytes[0]; }
    uint32_t Extent() const;
    uint32_t DataLength() const;
    uint8_t IdentifierLength() const { return bytes[32]; }
    const uint8_t* Identifier() const { return bytes + 33; }
};

// Finds a file by its path inside an ISO 9660 volume stored in an image file, and reads or writes its
// user bytes in place. Images hold plain 2048-byte sectors or raw CD sectors, possibly behind a
// 150-sector gap; every transfer strips the sector headers and trailers. Paths separate components
// with '/' or ':', and names compare without regard to case and version number.
class CISOEdit {
public:
    static constexpr int32_t kTransferSectors = 64;
    static constexpr int32_t kMaxStoredSector = 2448;
    static constexpr int8_t kPermissionRead = 1;
    static constexpr int8_t kPermissionReadWrite = 3;

    CISOEdit();
    ~CISOEdit();
    CISOEdit(const CISOEdit&) = delete;
    CISOEdit& operator=(const CISOEdit&) = delete;

    void Specify(const TFSSpec& image);
    // Makes a file of the volume current; an empty path opens the whole volume. Throws on failure and
    // stays closed.
    void Open(const char* path, int8_t permission);
    // Opens the image with no file of it current yet; Select then makes one current. Throws on failure.
    void OpenImage(int8_t permission);
    // Makes current, in the image already open, the file whose user bytes start at stored byte `offset`
    // and run for `length` bytes in `spec`'s layout (as LocateISOFileInImage finds them).
    void Select(int64_t offset, int64_t length, const SectorSpec& spec);
    // The open image, for looking up files in it (LocateISOFileInImage).
    platform::File& GetImageFile() { return fFork; }
    // User bytes at `position` from the opened file's start; -50 outside the file or when closed.
    void Read(void* buffer, int32_t length, int64_t position);
    // Only files stored in 2048-byte sectors can be written; others fail with -50.
    void Write(const void* buffer, int32_t length, int64_t position);
    void Close();

    int64_t GetFileLength() const { return fFileLength; }
    const SectorSpec& GetSectorSpec() const { return fSpec; }

    // Copies `length` user bytes, from user byte `offset` mod data size of the first stored sector on.
    // `data` may equal `stored`.
    static void DeblockSectors(const char* stored, char* data, int32_t length, int32_t offset,
                               const SectorSpec& spec);
    static int32_t GetISOImageSectorSpec(platform::File& fork, SectorSpec& spec, uint32_t& startSector,
                                         uint32_t& sectorCount);
    static bool IsValidISOImage(const TFSSpec& image, uint32_t& sectorSize, uint32_t& sectorCount);
    static int32_t GetISOImageRootDirViaPathTable(platform::File& fork, uint32_t startSector,
                                                  uint32_t pathTableSector, const SectorSpec& spec,
                                                  ISODirectoryRecordBE* root);
    static int32_t LocateISOFileInImage(const TFSSpec& image, const char* path, int64_t& offset,
                                        int64_t& length, SectorSpec& spec);
    // The same search in an image already open, for callers that look up several files.
    static int32_t LocateISOFileInImage(platform::File& image, const char* path, int64_t& offset,
                                        int64_t& length, SectorSpec& spec);
    // The same search over bytes already in memory (the whole image).
    static int32_t LocateISOFileInBytes(const uint8_t* image, size_t size, const char* path, int64_t& offset,
                                        int64_t& length, SectorSpec& spec);

    // The same over an open device (or a plain image file) read by its descriptor, with the volume at
    // sector 0. The device's block size decides the layout: 512 and 1024 count as 2048, 2048 and 2352
    // stay; another is kErrNotISOImage. Sectors of 2352 bytes are read raw through the drive.
    static int32_t GetISODeviceSectorSpec(int descriptor, SectorSpec& spec, uint32_t& sectorCount);
    static int32_t ReadDeviceSectors(int descriptor, void* buffer, int32_t count, int32_t firstSector,
                                     int32_t sectorSize);
    static int32_t GetISODeviceRootDirViaPathTable(int descriptor, uint32_t pathTableSector,
                                                   const SectorSpec& spec, ISODirectoryRecordBE* root);
    static int32_t LocateISOFileInDevice(const char* devicePath, const char* path, int64_t& offset,
                                         int64_t& length, SectorSpec& spec);

private:
    TFSSpec fImage;
    platform::File fFork;
    int64_t fFileOffset = 0;
    int64_t fFileLength = 0;
    SectorSpec fSpec;
    std::vector<char> fTransfer;
};

// Splits a path into components; `starts` receives the index of each component's first character and
// 0xFFFFFFFF after the last. -50 for two separators in a row or more than capacity - 1 components.
int32_t GetDirArray(const char* path, uint32_t* starts, uint32_t capacity);
// Finds `name` (length-prefixed) among the records of a directory's data; -43 when absent.
int32_t GetISODirectoryRecord(const uint8_t* name, const char* directory, uint32_t directoryLength,
                              const uint8_t** record);
