#pragma once

// DVD subpicture units: two bits a pixel, run-length coded, the fields interleaved, then the display
// control sequence. The menus encode the highlight layers of their pages with it.

#include <QImage>

#include <array>
#include <cstdint>
#include <span>

// The display parameters of one unit. Colours and contrasts are 4-bit values in the order of the DVD
// set-colour command: emphasis 2, emphasis 1, pattern, background. The area is inclusive.
struct SubpictureInfo {
    std::array<uint8_t, 4> colors{};
    std::array<uint8_t, 4> contrasts{};
    uint16_t left = 0;
    uint16_t right = 719;
    uint16_t top = 2;
    uint16_t bottom = 479;
    uint16_t width = 720;
    uint16_t lines = 478;
    uint32_t startTime = 0;  // 90 kHz
    uint32_t endTime = 0;
    uint8_t alternateTimeFlag = 0;  // the container header then carries alternateTime
    uint32_t alternateTime = 0;
    uint8_t forced = 1;  // shown without the viewer switching subtitles on
};

class CSubpicture {
public:
    // The container header before each unit: "SPU ", the alternate-time flag, the unit's size (24 bits)
    // and its time.
    static constexpr size_t kHeaderSize = 12;
    // The largest unit a DVD decoder takes.
    static constexpr size_t kMaxUnitSize = 53220;
    // Coded bits one line may take.
    static constexpr int32_t kMaxLineBits = 1440;

    // Clears the record and sets the defaults for 576 (pal) or 480 lines.
    static void InitSubpictureInfo(SubpictureInfo& info, bool pal);
    // Encodes the display area of the picture into `out` (header, then the unit); returns the bytes
    // written. Pixel classes come from the alpha of 32-bit pictures, the darkness of 16-bit and indexed
    // ones; other depths, a picture smaller than the area, or an area that does not fit: -50. A unit
    // that would exceed kMaxUnitSize is coded with a coarser grain until it fits.
    static uint32_t GWorldToSubpicture(const QImage& picture, const SubpictureInfo& info,
                                       std::span<uint8_t> out);
    // A transparent full-screen unit with its header; returns its size including the header.
    static uint32_t CreateBlankSubpicture(std::span<uint8_t> out, bool pal);
};
