#pragma once

#include "images/CImageReader.h"
#include "images/cd/CImageFileInfo.h"

#include <cstdint>
#include <memory>
#include <string>

// The 2,048-byte user data of the first data track of a cue/bin or Nero image, whatever the stored
// sector layout (2048, 2336, 2352 or 2448 bytes, Mode 1 or Mode 2 Form 1), read from the data file.
class CTrackImageReader : public CImageReader {
public:
    ~CTrackImageReader() override;

    // Whether `path` is a file this reader is for: a cue sheet by its name, a data file beside its cue
    // sheet, or a Nero image of the second version.
    static bool IsMultitrackImage(const std::string& path);
    // As Open, with `message` telling the user what went wrong.
    static int32_t Open(const std::string& path, std::unique_ptr<CImageReader>& reader, std::string& message);
    // kErrNotADiscImage when the image has no data track; else the error of reading its description.
    static int32_t Open(const std::string& path, std::unique_ptr<CImageReader>& reader);
    // The same over a description already read.
    static int32_t Open(const CImageFileInfo& info, std::unique_ptr<CImageReader>& reader);

    const char* Kind() const override { return "CD track"; }
    int64_t Length() const override { return fSectors * kSectorSize; }
    int32_t ReadAt(int64_t offset, std::span<uint8_t> into) override;

    // Where the user data sits in a stored sector of that size and mode; -1 for a layout without one.
    static int32_t UserDataOffset(uint32_t sectorSize, uint8_t mode);

private:
    CTrackImageReader(int descriptor, int64_t trackOffset, int64_t sectors, uint32_t sectorSize,
                      int32_t userOffset)
        : fDescriptor(descriptor), fTrackOffset(trackOffset), fSectors(sectors), fSectorSize(sectorSize),
          fUserOffset(userOffset)
    {
    }
    int32_t ReadStored(int64_t offset, uint8_t* into, size_t count);

    int fDescriptor = -1;
    int64_t fTrackOffset = 0;
    int64_t fSectors = 0;
    uint32_t fSectorSize = 0;
    int32_t fUserOffset = 0;
};
