#pragma once

#include "platform/media/MovieExportComponent.h"

#include <cstdio>

namespace bench {

// The output an exporter's preset chose, as "key=value" lines that a script turns into another tool's
// options.
inline void PrintExportSettings(const platform::media::ExportComponentSettings& s)
{
    std::printf("video=%s\nwidth=%d\nheight=%d\nrate=%d\nvideo_bit_rate=%d\nkey_interval=%d\nb_frames=%d\n"
                "profile=%d\naudio=%s\nsample_rate=%d\nchannels=%d\naudio_bit_rate=%d\n",
                platform::media::MovieExportComponent::EncoderName(s.video.codec).c_str(), s.video.width,
                s.video.height, s.video.frameRate, s.video.bitRate, s.video.keyInterval,
                s.video.bFrames ? 1 : 0, s.video.profile,
                platform::media::MovieExportComponent::EncoderName(s.audio.codec).c_str(), s.audio.sampleRate,
                s.audio.channels, s.audio.bitRate);
    std::fflush(stdout);
}

}  // namespace bench
