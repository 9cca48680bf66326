#pragma once

#include "platform/ImageVolume.h"
#include "recording/CReader.h"

#include <cstdint>
#include <memory>
#include <string>

// The bytes of a disc image as the volume inside it sees them, whatever container holds them: the mount
// helper, the file-system tests and the image description read every kind through this one interface.
class CImageReader : public platform::ByteSource {
public:
    static constexpr int32_t kSectorSize = 2048;

    // The kind of container, for messages.
    virtual const char* Kind() const = 0;
    int64_t NumSectors() const { return Length() / kSectorSize; }
    // `count` whole 2,048-byte sectors; kErrEndOfFile past the end.
    int32_t ReadSectors(int64_t first, int32_t count, std::span<uint8_t> into);
};

// An image file that holds the volume's 2,048-byte sectors as they are: .iso, .img, .cdr, .toast and the
// like. The file is only read.
class CPlainImageReader : public CImageReader {
public:
    ~CPlainImageReader() override;
    // kErrFileNotFound, kErrNotAFile, or the error of opening it.
    static int32_t Open(const std::string& path, std::unique_ptr<CImageReader>& reader);

    const char* Kind() const override { return "plain"; }
    int64_t Length() const override { return fLength; }
    int32_t ReadAt(int64_t offset, std::span<uint8_t> into) override;

private:
    CPlainImageReader(int descriptor, int64_t length) : fDescriptor(descriptor), fLength(length) {}
    int fDescriptor = -1;
    int64_t fLength = 0;
};

// Opens an image of any kind that the program reads, by its contents. Containers that are recognised
// but whose readers are not part of this build answer kErrUnimplemented with `message` naming the
// container; a file that is none of them kErrNotADiscImage. An encrypted image takes `passphrase`, or
// when it is empty the one UImagePasswords finds.
int32_t OpenImageReader(const std::string& path, std::unique_ptr<CImageReader>& reader, std::string& message,
                        const std::string& passphrase = std::string());

// The sector reader that file-system tests and image descriptions read through, over an image reader;
// throws LException on failure as every CReader does. The image reader must outlive it.
class CImageSourceReader : public CReader {
public:
    explicit CImageSourceReader(platform::ByteSource& source) : fSource(source) {}

    int64_t GetNumBlocks() override;
    void ReadBlocks(int64_t first, int32_t count, void* buffer) override;

protected:
    void ReadBytes(int64_t offset, int64_t count, void* buffer) override;

private:
    platform::ByteSource& fSource;
};
