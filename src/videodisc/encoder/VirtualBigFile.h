#pragma once

#include "core/types/TFSSpec.h"
#include "media/convert/VirtualFileContents.h"

#include <cstdint>
#include <memory>

class CBigFile;

// A disc file whose bytes are those of an existing file, from its start: an MPEG file that goes onto a
// Video CD as it is.
class VirtualBigFile : public VirtualFileContents {
public:
    explicit VirtualBigFile(const TFSSpec& file);
    ~VirtualBigFile() override;

    void Open() override;
    // Consecutive blocks from the start; -39 past the file's end (nothing stale is left in the buffer).
    void Read(void* buffer, int64_t length) override;
    void Close() override;

    const TFSSpec& GetFile() const { return fSpec; }

private:
    TFSSpec fSpec;
    std::unique_ptr<CBigFile> fFile;
    int64_t fPosition = 0;
};
