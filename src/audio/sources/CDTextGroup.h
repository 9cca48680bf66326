#pragma once

#include "core/types/TCFString.h"

class TDriver;

#include <array>
#include <cstdint>
#include <map>
#include <vector>

// The CD-Text of a disc: raw packs of 18 bytes (type, track, sequence, block and character position,
// 12 bytes of text, CRC), as READ TOC format 5 delivers them with or without its 4-byte header. Up to
// two blocks (languages) are kept.
class CDTextGroup {
public:
    static constexpr uint8_t kTitle = 0x80;
    static constexpr uint8_t kPerformer = 0x81;
    static constexpr int32_t kPackSize = 18;

    CDTextGroup() = default;
    CDTextGroup(const void* packs, int32_t length);
    // Replaces the parsed text; packs it cannot use are left out.
    void Parse(const void* packs, int32_t length);
    // The CD-Text of the medium in the drive; false when the drive gives none.
    bool ReadFrom(const TDriver& driver);

    // The text of that pack type for the track (0 = the disc) from the first block that has one.
    TCFString GetPackString(int16_t track, int16_t packType) const;
    TCFString GetTitle(int16_t track) const { return GetPackString(track, kTitle); }
    TCFString GetArtist(int16_t track) const { return GetPackString(track, kPerformer); }

    // The track count of the first block; 0 without one.
    int16_t fNumTracks = 0;

private:
    struct Block {
        // (pack type, track) to text.
        std::map<std::pair<uint8_t, uint8_t>, std::string> texts;
        int16_t numTracks = 0;
        bool present = false;
    };
    std::array<Block, 2> fBlocks;
};
