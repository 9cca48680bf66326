#pragma once
// How sound of one channel count is made into another: fewer channels are mixed down, never dropped, so
// that 5.1 keeps its centre (dialogue) and surrounds in stereo.

#include <cstdint>
#include <vector>

// Where a file kind puts its channels. WAVE, FLAC and AIFF: left, right, centre, low frequency,
// surrounds (or back), sides. Ogg Vorbis: the centre between left and right, the low frequency last.
enum class ChannelOrder { kWave, kVorbis };

// Rows of output channels, columns of input channels.
using ChannelMatrix = std::vector<std::vector<float>>;

// The most channels whose places are known.
inline constexpr int32_t kMostMixedChannels = 8;

// How each output channel is made from the input channels, 1 to kMostMixedChannels of each (-50 for
// others). A mono input goes to both front channels, other inputs keep their places in more channels,
// and channels beyond the output's are folded into its front pair (into all of a mono output) by their
// places, the centre and surrounds 3 dB down; each row is scaled so that a full-scale input cannot clip.
// An output of more than two channels keeps a WAVE-ordered input's channels in their places; of an input
// in another order only its front pair is made.
ChannelMatrix ChannelMixMatrix(int32_t inputChannels, int32_t outputChannels,
                               ChannelOrder order = ChannelOrder::kWave);
