#pragma once

#include "recording/CDemoRecorder.h"

#include <cstdint>
#include <memory>

// Makes the files of compressed and encrypted images for the image-file recorder, and reads them back
// for its verify.
class CImageFileFormats : public IImageFileFactory {
public:
    // zlib runs unless another codec is chosen.
    explicit CImageFileFormats(uint32_t format = 0x80000005) : fFormat(format) {}
    bool HandlesOptions(const DiskImageOptions& options) override;
    std::unique_ptr<CBigFile> CreateImageFile(const TFSSpec& file, const DiskImageOptions& options) override;
    std::unique_ptr<CBigFile> OpenImageFile(const TFSSpec& file, const DiskImageOptions& options) override;

    // Installs one for the life of the process.
    static void Install();
    // Installs one the first time it is called, unless a factory is installed already; the disc model
    // calls it so every writer of image files gets these kinds without doing anything itself.
    static void InstallDefault();

private:
    uint32_t fFormat = 0x80000005;
};
