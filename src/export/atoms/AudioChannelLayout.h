#pragma once

#include <cstdint>
#include <vector>

// A channel layout: a layout tag (tag number in the high 16 bits, channel count in the low 16), a
// channel bitmap for the bitmap tag, or a list of channel descriptions.
struct AudioChannelDescription {
    uint32_t label = 0;
    uint32_t flags = 0;
    float coordinates[3] = {0, 0, 0};
};

struct AudioChannelLayout {
    uint32_t tag = 0;
    uint32_t bitmap = 0;
    std::vector<AudioChannelDescription> descriptions;
};

namespace channel_layout {
constexpr uint32_t kUseDescriptions = 0;
constexpr uint32_t kUseBitmap = 0x10000;
constexpr uint32_t kMono = 0x640001;
constexpr uint32_t kStereo = 0x650002;
constexpr uint32_t kAAC30 = 0x720003;
constexpr uint32_t kAAC40 = 0x740004;
constexpr uint32_t kAAC50 = 0x780005;
constexpr uint32_t kAAC51 = 0x7C0006;
constexpr uint32_t kAAC61 = 0x8E0007;
constexpr uint32_t kAAC71 = 0x7F0008;
constexpr uint32_t kDiscreteInOrder = 0x930000;
constexpr uint32_t kMPEG51A = 0x790006;
}  // namespace channel_layout
