#pragma once

#include <cstdint>

// DVD linear PCM of 20 and 24 bits is stored two sample frames at a time: the upper 16 bits of every
// sample of the pair of frames first, then their low bits (a byte each at 24 bits, a nibble each at 20).
// The plain form is big-endian 3-byte samples interleaved by channel, a 20-bit sample in the upper 20 bits.
//
// Packing works in place, a group at a time from the front, since a packed group is never longer than
// its plain one; only whole groups are converted and the rest is left as it is. A channel count outside
// 1 to 8, more than any DVD layout has, converts nothing. Counts are bytes of the form read.

// Packs `byteCount` plain bytes in place; the packed data is byteCount / (6 x channels) x 5 x channels
// bytes long.
void DVDAPack20(uint8_t* buffer, int32_t byteCount, int32_t channels);
void DVDAPack24(uint8_t* buffer, int32_t byteCount, int32_t channels);
// Expands whole groups of 5 x channels packed bytes into 6 x channels plain bytes each.
void DVDAUnpack20(const uint8_t* packed, uint8_t* plain, int32_t byteCount, int32_t channels);
// Whole groups of 6 x channels bytes; `packed` and `plain` may not overlap.
void DVDAUnpack24(const uint8_t* packed, uint8_t* plain, int32_t byteCount, int32_t channels);
