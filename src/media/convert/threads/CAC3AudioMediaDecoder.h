#pragma once

#include "media/convert/threads/CMediaEncoder.h"

#include <cstdint>

// Decodes an AC-3 stream from its source queue into big-endian 16-bit PCM, mixed down by the codec to
// mono for one output channel and to stereo otherwise.
class CAC3AudioMediaDecoder : public CMediaEncoder {
public:
    CAC3AudioMediaDecoder(int32_t sampleRate, int32_t channels);
    int32_t EncodeSelf() override;

    // The decoder's output channel mode for a channel count.
    static int32_t OutputChannelMode(int32_t channels) { return channels == 1 ? 1 : 2; }

private:
    int32_t fSampleRate = 0;
    int32_t fChannels = 0;
};
