#pragma once

#include "audio/items/LeadingSilence.h"
#include "audio/pipeline/BlockCache.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

// Sixteen decoded packets of a compressed stream, each of a fixed number of frames: packet k holds frames
// k x packet frames onward. A packet that is not held is decoded into the first empty slot, else into
// the slot whose packet lies farthest from it; whatever cannot be decoded is silence, and frames before
// the first and past the last are silence too.
class CDecodedPacketCache {
public:
    static constexpr size_t kSlots = 16;

    // Room for packets of up to `packetBytes` bytes; 'nilP' when it cannot be had.
    explicit CDecodedPacketCache(size_t packetBytes);

    // Forgets every packet; from now on a packet is `packetFrames` frames of `frameBytes` bytes.
    void Reset(int32_t packetFrames, int32_t frameBytes);

    // The slot of packet `packet`, 0 or more. `decode(packet, slot)` fills a zeroed slot with the packet's
    // frames, leaving silence where it cannot.
    template <class Decode>
    const uint8_t* Load(int64_t packet, Decode&& decode)
    {
        bool held = false;
        uint8_t* into = BlockSlot(fTags, fBlock, fPacketBytes, packet, held);
        if (!held)
            decode(packet, into);
        return into;
    }

    // `frames` frames from `position`, packet by packet.
    template <class Decode>
    void Read(void* buffer, int32_t frames, int64_t position, Decode&& decode)
    {
        auto* out = static_cast<char*>(buffer);
        const int64_t silent = WriteLeadingSilence(position, frames, fFrameBytes, out);
        CopyFromBlocks(out, (frames - silent) * fFrameBytes, (position + silent) * fFrameBytes,
                       int64_t(fPacketFrames) * fFrameBytes,
                       [&](int64_t packet) { return Load(packet, decode); });
    }

private:
    std::array<int64_t, kSlots> fTags;
    std::vector<uint8_t> fBlock;
    size_t fCapacity = 0;
    size_t fPacketBytes = 0;
    int32_t fPacketFrames = 1;
    int32_t fFrameBytes = 0;
};
