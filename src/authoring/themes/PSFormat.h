#pragma once

#include "platform/Errors.h"

#include <cstdint>

// The numbers of the layered image document format that more than one reader needs.
namespace psformat {

using platform::FourCharCode;

constexpr int32_t kSignature = FourCharCode("8BPS");
constexpr int32_t kBlockSignature = FourCharCode("8BIM");
constexpr int32_t kLargeBlockSignature = FourCharCode("8B64");

constexpr int32_t kHeaderSize = 26;
constexpr int64_t kMaxFileSize = 0x7FFFF000;
// The largest image side each version allows; larger ones are damage, not pictures.
constexpr int32_t kMaxSideVersion1 = 30000;
constexpr int32_t kMaxSideVersion2 = 300000;

constexpr int16_t kMaxLayers = 1024;
constexpr int16_t kMaxLayerChannels = 64;
constexpr int32_t kLayerNameSize = 256;

enum ColorMode : uint16_t {
    kModeBitmap = 0,
    kModeGrayscale = 1,
    kModeIndexed = 2,
    kModeRGB = 3,
    kModeCMYK = 4,
    kModeMultichannel = 7,
    kModeDuotone = 8,
    kModeLab = 9,
};

enum Compression : uint16_t {
    kCompressionRaw = 0,
    kCompressionPackBits = 1,
    kCompressionZip = 2,
    kCompressionZipPredicted = 3,
};

// Channel IDs of a layer record.
constexpr int16_t kTransparencyChannel = -1;
constexpr int16_t kUserMaskChannel = -2;

// Image resources kept by the reader.
constexpr uint16_t kResourceThumbnail = 1036;
constexpr uint16_t kResourceXMP = 1060;
constexpr uint16_t kResourcePixelAspect = 1064;

// Section types of "lsct".
constexpr int32_t kSectionLayer = 0;
constexpr int32_t kSectionOpenFolder = 1;
constexpr int32_t kSectionClosedFolder = 2;
constexpr int32_t kSectionDivider = 3;

// Layer flags and mask flags.
constexpr uint8_t kLayerHidden = 0x02;
constexpr uint8_t kMaskDisabled = 0x02;
constexpr uint8_t kMaskInvert = 0x04;

// Position values of the descriptor and text-engine readers that stand for "nothing there".
constexpr int32_t kInvalidPosition = 0x3F3F3F3F;

}  // namespace psformat
