// A checksum record from an image file: it reads back exactly as it was stored, or fails cleanly.
#include "core/LException.h"
#include "core/UHDIChecksum.h"

#include <algorithm>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::span<const uint8_t> bytes(data, size);
    platform::BigEndianReader in(bytes);
    HDIChecksumStructBE record;
    try {
        record = HDIChecksumStructBE::Read(in);
    } catch (const LException&) {
        if (size >= kHDIChecksumRecordSize)
            std::abort();
        return 0;
    }
    std::vector<uint8_t> stored;
    platform::BigEndianWriter out(stored);
    record.Write(out);
    if (stored.size() != kHDIChecksumRecordSize || !std::equal(stored.begin(), stored.end(), bytes.begin()))
        std::abort();
    if (record.Value().size() > record.data.size())
        std::abort();
    return 0;
}
