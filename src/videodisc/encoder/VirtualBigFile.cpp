/*
 * Serves an existing file as one run of bytes, front to back. Opening sets the position to zero
 * and each read moves it on, so a second pass has to open again.
 */
#include "videodisc/encoder/VirtualBigFile.h"

#include "core/LException.h"
#include "core/types/CBigFile.h"
#include "core/types/CFile.h"

#include <algorithm>
#include <cstring>
#include <limits>

VirtualBigFile::VirtualBigFile(const TFSSpec& file) : fSpec(file) {}

VirtualBigFile::~VirtualBigFile() = default;

void VirtualBigFile::Open()
{
    auto file = std::make_unique<CBigFile>(fSpec, false);
    file->Open(kFileReadPermission);
    fFile = std::move(file);
    fPosition = 0;
}

void VirtualBigFile::Read(void* buffer, int64_t length)
{
    if (!fFile)
        LException::Throw(kErrFileNotOpen);
    auto* out = static_cast<uint8_t*>(buffer);
    while (length > 0) {
        const int32_t chunk = int32_t(std::min<int64_t>(length, std::numeric_limits<int32_t>::max() / 2));
        try {
            fFile->Read(out, chunk, fPosition);
        } catch (...) {
            // Clears from the failed chunk to the end of the request; chunks already read stay.
            std::memset(out, 0, size_t(length));
            throw;
        }
        out += chunk;
        fPosition += chunk;
        length -= chunk;
    }
}

void VirtualBigFile::Close()
{
    if (fFile) {
        // Moved out first, so the object counts as closed even if closing throws.
        std::unique_ptr<CBigFile> file = std::move(fFile);
        file->Close();
    }
}
