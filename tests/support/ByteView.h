#pragma once

#include "platform/ImageVolume.h"

#include <cstdint>
#include <cstring>
#include <span>

// Bytes held by the caller, read as an image: for the parsers' fuzz entries and tests.
class ByteView : public platform::ByteSource {
public:
    explicit ByteView(std::span<const uint8_t> bytes) : fBytes(bytes) {}
    int64_t Length() const override { return int64_t(fBytes.size()); }
    int32_t ReadAt(int64_t offset, std::span<uint8_t> into) override
    {
        if (offset < 0 || int64_t(into.size()) > Length() - offset)
            return -39;  // kErrEndOfFile
        if (!into.empty())
            std::memcpy(into.data(), fBytes.data() + offset, into.size());
        return 0;
    }

private:
    std::span<const uint8_t> fBytes;
};
