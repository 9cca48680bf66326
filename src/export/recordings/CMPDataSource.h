#pragma once

// A transport-stream recording read in chunks of 2,048 packets into a fixed cache of 16 slots, shared
// by the providers of its video and audio streams so that both read one region of the file once.

#include "core/types/TFSSpec.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class CBigFile;

class CMPDataSource {
public:
    static constexpr int32_t kPacketSize = 188;
    static constexpr int64_t kChunkSize = 0x5E000;  // 2,048 packets
    static constexpr int32_t kSlots = 16;
    static constexpr int64_t kMinimumLength = 512;

    // Throws 'nilP' when the cache cannot be had.
    CMPDataSource();
    virtual ~CMPDataSource();
    CMPDataSource(const CMPDataSource&) = delete;
    CMPDataSource& operator=(const CMPDataSource&) = delete;

    // 0, or -50 for a file that is not a transport stream of at least 512 bytes.
    int32_t InitWithFile(const TFSSpec& file);
    // Whole packets only.
    int64_t GetLength() const { return fLength; }
    // Chunk n's bytes (the last one may be short), or null past the end or when the read fails. Each
    // answer counts one use until ReleaseChunk.
    const uint8_t* GetChunk(int64_t n);
    void ReleaseChunk(const uint8_t* chunk);
    // What a read failure was, so that a provider can tell a damaged disk from the end of the file.
    int32_t LastError() const { return fLastError; }

private:
    struct Slot {
        int64_t chunk = -1;
        int32_t uses = 0;
        uint64_t lastUse = 0;
    };

    int64_t fLength = 0;
    std::unique_ptr<CBigFile> fFile;
    std::array<Slot, kSlots> fSlots{};
    std::vector<uint8_t> fCache;
    uint64_t fClock = 0;
    int32_t fLastError = 0;
};
