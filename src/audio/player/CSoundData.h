#pragma once

#include <cstdint>

// A source of CD-audio sectors for a sound player: 588 stereo frames of big-endian 16-bit samples each.
class CSoundData {
public:
    virtual ~CSoundData() = default;
    virtual void SeekToSector(int32_t /*sector*/) {}
    // Reads `count` sectors at the current sector and moves past them; throws when it cannot.
    virtual void ReadSectors(char* buffer, uint32_t count) = 0;
    virtual int32_t GetNumSectors() { return 0; }
    virtual int32_t GetSectorSize() { return kCDAudioSectorSize; }
    virtual int32_t GetDataTypeHint() { return 0; }

    static constexpr int32_t kCDAudioSectorSize = 2352;
};
