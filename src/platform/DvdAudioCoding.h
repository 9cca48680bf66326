#pragma once

#include <array>
#include <cstdint>
#include <optional>

// The sound coding modes an IFO's audio attributes name (the top three bits of their first byte), and
// the stream numbers their packs carry: the one table that every reader of IFOs and every writer of
// packs takes them from, so that a title's sound is found where its IFO says it is.
namespace dvdaudio {

enum class Coding : uint8_t { AC3, MPEG1, MPEG2, LPCM, DTS, SDDS };

struct CodingMode {
    Coding coding;
    // The first stream number of this coding; the stream with physical number N carries base + N, in
    // private stream 1 for all but MPEG audio, whose base is an MPEG audio stream id.
    uint8_t streamBase;
};

// Modes 1 and 5 are reserved: a disc that names them says nothing of where its sound is.
inline constexpr std::array<std::optional<CodingMode>, 8> kCodingModes = {{
    CodingMode{Coding::AC3, 0x80},
    std::nullopt,
    CodingMode{Coding::MPEG1, 0xC0},
    CodingMode{Coding::MPEG2, 0xC0},
    CodingMode{Coding::LPCM, 0xA0},
    std::nullopt,
    CodingMode{Coding::DTS, 0x88},
    CodingMode{Coding::SDDS, 0x90},
}};

constexpr std::optional<CodingMode> FromIfo(uint32_t mode)
{
    return mode < kCodingModes.size() ? kCodingModes[mode] : std::nullopt;
}

// The stream number of physical stream `physical` of mode `mode`, or 0 where the mode is reserved.
constexpr uint8_t StreamNumber(uint32_t mode, uint32_t physical)
{
    const std::optional<CodingMode> coding = FromIfo(mode);
    return coding && physical < 8 ? uint8_t(coding->streamBase + physical) : uint8_t{0};
}

// The sampling rates that the two bits of an LPCM packet's header name. DVD-Video uses the first two;
// the others are read as they are defined, not taken for 48 kHz.
inline constexpr std::array<int32_t, 4> kLpcmPacketRates = {48000, 96000, 44100, 32000};

constexpr bool IsMPEG(Coding coding)
{
    return coding == Coding::MPEG1 || coding == Coding::MPEG2;
}

}  // namespace dvdaudio
