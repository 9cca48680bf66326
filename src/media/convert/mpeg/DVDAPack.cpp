/*
 * Rearranges 20-bit and 24-bit PCM between plain 3-byte samples and the DVD layout, which puts the
 * upper 16 bits of a two-frame group before its low bits. The four public functions choose the
 * depth and hand over to PackGroups or UnpackGroups, which work out the group sizes and walk the
 * whole groups from the front. Packing shares one buffer for input and output, while unpacking
 * reads and writes separate ones.
 */
#include "media/convert/mpeg/DVDAPack.h"

#include <array>
#include <cstring>

namespace {

constexpr int32_t kPlainSampleBytes = 3;
constexpr int32_t kFramesPerGroup = 2;
// Eight channels of two frames: the largest group any DVD layout makes.
constexpr int32_t kMaxGroupSamples = 2 * 8;

// Converts one group at a time through a copy of it, so a packed group written over the plain data
// never overwrites bytes of a later group before they are read.
template <class Convert>
void ForEachGroup(int32_t byteCount, int32_t groupBytes, Convert convert)
{
    const int32_t groups = byteCount / groupBytes;
    for (int32_t group = 0; group < groups; ++group)
        convert(group);
}

bool ValidChannels(int32_t channels)
{
    // Keeps a group within the fixed array in PackGroups: 8 channels make 16 samples, which just
    // fit.
    return channels >= 1 && channels * kFramesPerGroup <= kMaxGroupSamples;
}

void PackGroups(uint8_t* buffer, int32_t byteCount, int32_t channels, bool twenty)
{
    if (!ValidChannels(channels))
        return;
    const int32_t samples = channels * kFramesPerGroup;
    const int32_t plainBytes = samples * kPlainSampleBytes;
    // For stereo a group is 4 samples, 12 plain bytes; at 20 bits it packs to 8 + 2 = 10, at 24
    // bits it stays 12.
    const int32_t packedBytes = twenty ? samples * 2 + samples / 2 : plainBytes;
    ForEachGroup(byteCount, plainBytes, [&](int32_t group) {
        std::array<uint8_t, kMaxGroupSamples * kPlainSampleBytes> plain{};
        std::memcpy(plain.data(), buffer + group * plainBytes, size_t(plainBytes));
        // At 20 bits the output falls behind the input: stereo group 1 is read from byte 12 and
        // written from byte 10.
        uint8_t* out = buffer + group * packedBytes;
        for (int32_t s = 0; s < samples; ++s) {
            out[2 * s] = plain[size_t(s * 3)];
            out[2 * s + 1] = plain[size_t(s * 3 + 1)];
        }
        uint8_t* low = out + 2 * samples;
        if (twenty) {
            // Two samples share a low byte, the earlier one in the upper nibble: third bytes 0xA0
            // and 0xB0 give 0xAB. The lower nibble of a plain third byte is dropped.
            for (int32_t pair = 0; pair < samples / 2; ++pair)
                low[pair] =
                    uint8_t((plain[size_t(pair * 6 + 2)] & 0xF0) | (plain[size_t(pair * 6 + 5)] >> 4));
        } else {
            for (int32_t s = 0; s < samples; ++s)
                low[s] = plain[size_t(s * 3 + 2)];
        }
    });
}

void UnpackGroups(const uint8_t* packed, uint8_t* plain, int32_t byteCount, int32_t channels, bool twenty)
{
    if (!ValidChannels(channels))
        return;
    const int32_t samples = channels * kFramesPerGroup;
    const int32_t plainBytes = samples * kPlainSampleBytes;
    const int32_t packedBytes = twenty ? samples * 2 + samples / 2 : plainBytes;
    ForEachGroup(byteCount, packedBytes, [&](int32_t group) {
        const uint8_t* in = packed + group * packedBytes;
        const uint8_t* low = in + 2 * samples;
        uint8_t* out = plain + group * plainBytes;
        for (int32_t s = 0; s < samples; ++s) {
            out[3 * s] = in[2 * s];
            out[3 * s + 1] = in[2 * s + 1];
            // Even samples take the upper nibble and odd ones the lower, moved up; the cast cuts
            // off what the shift pushes past 8 bits. 0xAB gives back 0xA0 and 0xB0.
            if (twenty)
                out[3 * s + 2] = uint8_t(s % 2 == 0 ? low[s / 2] & 0xF0 : low[s / 2] << 4);
            else
                out[3 * s + 2] = low[s];
        }
    });
}

}  // namespace

void DVDAPack20(uint8_t* buffer, int32_t byteCount, int32_t channels)
{
    PackGroups(buffer, byteCount, channels, true);
}

void DVDAPack24(uint8_t* buffer, int32_t byteCount, int32_t channels)
{
    PackGroups(buffer, byteCount, channels, false);
}

void DVDAUnpack20(const uint8_t* packed, uint8_t* plain, int32_t byteCount, int32_t channels)
{
    UnpackGroups(packed, plain, byteCount, channels, true);
}

void DVDAUnpack24(const uint8_t* packed, uint8_t* plain, int32_t byteCount, int32_t channels)
{
    UnpackGroups(packed, plain, byteCount, channels, false);
}
