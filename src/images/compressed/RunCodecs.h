#pragma once

#include "images/compressed/UDIFFormat.h"

#include <cstdint>
#include <span>

// The codecs of one run of a compressed image. Each run is stored and expanded on its own.
namespace udif {

// Result of the ADC and KC decoders for input that does not decode to exactly the asked length: an
// overrun, a distance before the start of the output, or input that ends early (ADC).
constexpr int32_t kErrRunDamaged = 1000;
constexpr int32_t kErrNoRoom = -41;

// Stores `data` (run.sectorCount × 512 bytes) with the codec of run.type into `stored`, which has room for
// as many bytes. All-zero data becomes a zero run; data that does not shrink below 99 % is stored raw.
// Sets the run's type, stored length and stored offset (0 when nothing is stored).
int32_t Compress(Run& run, std::span<const uint8_t> data, std::span<uint8_t> stored);
// Expands a run into `data` (run.sectorCount × 512 bytes). Zero, ignored and unused runs fill zeros.
// kErrParam for a comment, an end entry or an unknown type, and for a run whose stored bytes do not give
// exactly its length.
int32_t Decompress(const Run& run, std::span<const uint8_t> stored, std::span<uint8_t> data);

// ADC: `room` is the room on entry and the bytes produced on return; kNoErr or kErrNoRoom.
int32_t MLZCompressData(std::span<const uint8_t> data, std::span<uint8_t> out, int64_t& room);
// Produces exactly out.size() bytes, or kErrRunDamaged.
int32_t MLZDecompressData(std::span<const uint8_t> in, std::span<uint8_t> out);
// The older KC codec (decoder only): exactly out.size() bytes, or kErrRunDamaged.
int32_t KCDecompressData(std::span<const uint8_t> in, std::span<uint8_t> out, uint32_t window);

}  // namespace udif
