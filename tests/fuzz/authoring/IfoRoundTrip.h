#pragma once

#include "authoring/ifo/DVDUnit.h"
#include "core/BitIO.h"
#include "support/FuzzRequire.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <vector>

// The bytes a tree read from `bytes` writes.
template <class MakeRoot>
std::vector<uint8_t> Rewritten(MakeRoot makeRoot, std::span<const uint8_t> bytes)
{
    auto root = makeRoot();
    BitIO reader = BitIO::ForReading(bytes);
    root->Read(&reader);
    std::vector<uint8_t> written(root->GetLength());
    BitIO writer(written);
    root->Write(&writer);
    return written;
}

// Reads the bytes into a fresh root and writes it; what it wrote reads back into a tree that writes the
// same bytes. (A damaged file need not come back byte for byte: pointers that share or overlap bytes are
// written apart, and tables that disagree are cut to agree.) The written file is read back beyond the
// budget a read of an outside file keeps to: the first read has already held its tree to that, and the
// file it wrote must hold all of it.
template <class MakeRoot>
void RoundTrip(MakeRoot makeRoot, const uint8_t* data, size_t size)
{
    const std::vector<uint8_t> written = Rewritten(makeRoot, std::span<const uint8_t>(data, size));
    constexpr uint64_t kBeyondAnyFile = uint64_t(1) << 56;
    const DVDUnitNS::ReadBudget unbounded(kBeyondAnyFile);
    FuzzRequire(Rewritten(makeRoot, written) == written);
}
