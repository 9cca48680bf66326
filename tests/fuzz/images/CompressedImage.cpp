// A compressed disk image from outside: its trailer, resource data, block tables and runs.
#include "images/compressed/CCompressedImageReader.h"

#include "support/InputFiles.h"
#include "support/TestFiles.h"

#include <cstddef>
#include <cstdint>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const InputFolder folder;
    const auto path = folder / "input.dmg";
    WriteBytes(path, {data, size});
    std::unique_ptr<CImageReader> reader;
    if (CCompressedImageReader::Open(path.string(), reader, "passphrase") != 0)
        return 0;
    // Every sector of an accepted image reads, or fails with a code.
    std::vector<uint8_t> sector(CImageReader::kSectorSize);
    const int64_t sectors = std::min<int64_t>(reader->NumSectors(), 4096);
    for (int64_t s = 0; s < sectors; ++s)
        reader->ReadSectors(s, 1, sector);
    return 0;
}
