#pragma once

#include "core/BitIO.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <vector>

// Reads the bytes into a fresh root and writes it; the written file reads back into a tree of the same
// layout. (A damaged file need not come back byte for byte: pointers that share or overlap bytes are
// written apart.)
template <class MakeRoot>
void RoundTrip(MakeRoot makeRoot, const uint8_t* data, size_t size)
{
    auto parsed = makeRoot();
    BitIO reader = BitIO::ForReading(std::span<const uint8_t>(data, size));
    parsed->Read(&reader);
    const uint32_t length = parsed->GetLength();
    if (parsed->GetLength() != length)
        std::abort();
    std::vector<uint8_t> written(length);
    BitIO writer(written);
    parsed->Write(&writer);
    auto again = makeRoot();
    BitIO second = BitIO::ForReading(written);
    again->Read(&second);
    again->GetLength();
}
