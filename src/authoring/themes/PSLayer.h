#pragma once

#include <array>
#include <cstdint>

// One layer record of a layered image document, as the reader keeps it. Offsets are absolute in the
// document's bytes and were checked against its size when it was read.
struct PSLayer {
    struct Channel {
        int16_t id = 0;            // -1 transparency, -2 user mask, 0 and up colour channels
        uint16_t compression = 0;  // the first two bytes of the data, when there are two
        uint32_t offset = 0;
        uint32_t length = 0;  // the two bytes of the compression code included
    };

    uint32_t recordOffset = 0;
    uint32_t layerID = 0;
    int32_t top = 0;
    int32_t left = 0;
    int32_t bottom = 0;
    int32_t right = 0;
    uint32_t blendMode = 0;
    uint8_t opacity = 255;
    uint8_t clipping = 0;
    uint8_t flags = 0;
    uint8_t fillOpacity = 255;
    int32_t maskTop = 0;
    int32_t maskLeft = 0;
    int32_t maskBottom = 0;
    int32_t maskRight = 0;
    uint8_t maskDefaultColor = 0;
    uint8_t maskFlags = 0;
    bool hasMask = false;
    int32_t sectionType = 0;
    uint32_t textKind = 0;
    float shadowBlur = 0;
    float shadowIntensity = 0;
    float shadowAngle = 0;
    float shadowDistance = 0;
    uint32_t shadowColor = 0;
    uint32_t shadowBlendMode = 0;
    uint8_t shadowEnabled = 0;
    uint8_t shadowUseGlobalAngle = 0;
    uint8_t shadowOpacity = 0;
    bool hasShadow = false;
    std::array<char, 256> name{};
    uint16_t channelCount = 0;
    std::array<Channel, 64> channels{};

    int32_t Width() const { return right - left; }
    int32_t Height() const { return bottom - top; }
};
