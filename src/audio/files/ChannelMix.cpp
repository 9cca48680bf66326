/*
 * Builds a table of gains for changing one channel count into another. The outcome rests on the
 * arguments alone. ChannelMixMatrix checks both counts and takes one of three ways: equal counts
 * give an identity, a wider output copies channels across, and a narrower one looks up each
 * input's place in a role table and asks GainOf for its share of left and right. The mixed-down
 * rows are then scaled as a last step, because the sums are known only once each input has been
 * entered.
 */
#include "audio/files/ChannelMix.h"

#include "core/LException.h"
#include "platform/Errors.h"

#include <array>

namespace {

enum class Role { kLeft, kRight, kCentre, kLfe, kLeftRear, kRightRear, kBackCentre };

using Roles = std::array<std::array<Role, kMostMixedChannels>, kMostMixedChannels + 1>;

// The first index is the channel count itself, which is why row 0 is empty. Places past a row's
// count are filled with the enum's zero value, kLeft, so a reader must stop at the count.
constexpr Roles kWaveRoles = {{
    {},
    {{Role::kCentre}},
    {{Role::kLeft, Role::kRight}},
    {{Role::kLeft, Role::kRight, Role::kCentre}},
    {{Role::kLeft, Role::kRight, Role::kLeftRear, Role::kRightRear}},
    {{Role::kLeft, Role::kRight, Role::kCentre, Role::kLeftRear, Role::kRightRear}},
    {{Role::kLeft, Role::kRight, Role::kCentre, Role::kLfe, Role::kLeftRear, Role::kRightRear}},
    {{Role::kLeft, Role::kRight, Role::kCentre, Role::kLfe, Role::kBackCentre, Role::kLeftRear,
      Role::kRightRear}},
    {{Role::kLeft, Role::kRight, Role::kCentre, Role::kLfe, Role::kLeftRear, Role::kRightRear,
      Role::kLeftRear, Role::kRightRear}},
}};

// Indexed like kWaveRoles. With six channels the centre is at 1 and the low frequency at 5, where
// the WAVE order has them at 2 and 3.
constexpr Roles kVorbisRoles = {{
    {},
    {{Role::kCentre}},
    {{Role::kLeft, Role::kRight}},
    {{Role::kLeft, Role::kCentre, Role::kRight}},
    {{Role::kLeft, Role::kRight, Role::kLeftRear, Role::kRightRear}},
    {{Role::kLeft, Role::kCentre, Role::kRight, Role::kLeftRear, Role::kRightRear}},
    {{Role::kLeft, Role::kCentre, Role::kRight, Role::kLeftRear, Role::kRightRear, Role::kLfe}},
    {{Role::kLeft, Role::kCentre, Role::kRight, Role::kLeftRear, Role::kRightRear, Role::kBackCentre,
      Role::kLfe}},
    {{Role::kLeft, Role::kCentre, Role::kRight, Role::kLeftRear, Role::kRightRear, Role::kLeftRear,
      Role::kRightRear, Role::kLfe}},
}};

// The usual stereo downmix: centre and surrounds 3 dB down, the low-frequency channel left out (the
// main channels carry its content).
constexpr float kMinus3dB = 0.70710678f;

struct StereoGain {
    float left = 0;
    float right = 0;
};

// A back centre is 3 dB down as a surround and again for being split over two sides: 0.7071 times
// 0.7071 is 0.5.
constexpr StereoGain GainOf(Role role)
{
    switch (role) {
    case Role::kLeft: return {1, 0};
    case Role::kRight: return {0, 1};
    case Role::kCentre: return {kMinus3dB, kMinus3dB};
    case Role::kLfe: return {0, 0};
    case Role::kLeftRear: return {kMinus3dB, 0};
    case Role::kRightRear: return {0, kMinus3dB};
    case Role::kBackCentre: return {0.5f, 0.5f};
    }
    return {};
}

}  // namespace

ChannelMatrix ChannelMixMatrix(int32_t inputChannels, int32_t outputChannels, ChannelOrder order)
{
    // This must come before the role tables are indexed, as they end at kMostMixedChannels.
    if (inputChannels < 1 || inputChannels > kMostMixedChannels || outputChannels < 1 ||
        outputChannels > kMostMixedChannels)
        LException::Throw(kErrParam);
    ChannelMatrix matrix(size_t(outputChannels), std::vector<float>(size_t(inputChannels), 0.0f));
    // Equal counts pass straight through whatever the order, so a Vorbis input keeps its own
    // channel order here.
    if (inputChannels == outputChannels) {
        for (int32_t i = 0; i < outputChannels; ++i)
            matrix[size_t(i)][size_t(i)] = 1;
        return matrix;
    }
    if (inputChannels < outputChannels) {
        // The output is wider than one channel here, so row 1 exists. Rows without an entry stay
        // zero and their outputs silent.
        if (inputChannels == 1) {
            matrix[0][0] = 1;
            matrix[1][0] = 1;
        } else {
            for (int32_t i = 0; i < inputChannels; ++i)
                matrix[size_t(i)][size_t(i)] = 1;
        }
        return matrix;
    }
    const auto& roles = (order == ChannelOrder::kVorbis ? kVorbisRoles : kWaveRoles)[size_t(inputChannels)];
    for (int32_t j = 0; j < inputChannels; ++j) {
        const StereoGain gain = GainOf(roles[size_t(j)]);
        if (outputChannels == 1) {
            // A mono output takes the mean of both sides: a left channel gives 0.5, a centre
            // 0.7071.
            matrix[0][size_t(j)] = (gain.left + gain.right) / 2;
        } else if (order == ChannelOrder::kWave && j < outputChannels && outputChannels > 2) {
            // From six channels to four, inputs 0 to 3 stay in place, while the two surrounds at 4
            // and 5 go on to the front pair below.
            matrix[size_t(j)][size_t(j)] = 1;
        } else {
            matrix[0][size_t(j)] += gain.left;
            matrix[1][size_t(j)] += gain.right;
        }
    }
    for (auto& row : matrix) {
        float sum = 0;
        for (float g : row)
            sum += g;
        // No gain is negative, so the row's sum is the highest peak it can give. Six channels to
        // stereo sum to 1 + 0.7071 + 0.7071 = 2.414, and the gains become 0.414, 0.293 and 0.293.
        // A row of 1 or less keeps its level.
        if (sum > 1)
            for (float& g : row)
                g /= sum;
    }
    return matrix;
}
