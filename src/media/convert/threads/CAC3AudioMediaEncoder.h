#pragma once

#include "media/convert/threads/CMPEGAudioMediaEncoder.h"

#include <cstdint>

// AC-3 through the audio pipeline's encoder socket; writes buffer type 8.
class CAC3AudioMediaEncoder : public CMPEGAudioMediaEncoder {
public:
    explicit CAC3AudioMediaEncoder(const TMediaSettingsAudio& settings);
    int32_t EncodeSelf() override;

    // The coding mode for the settings: dual mono or stereo for two channels, else the channel count.
    static int32_t ChannelMode(const TMediaSettingsAudio& settings);
};
