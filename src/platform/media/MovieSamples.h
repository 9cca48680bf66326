#pragma once

// The coded bytes of a movie's samples, for the readers that look inside a codec's own data (the
// packs of a DV frame) rather than at decoded pictures.

#include "platform/media/MediaFile.h"

#include <cstdint>
#include <string>
#include <vector>

namespace platform::media {

// The first sample of the first video stream whose decoder is `codec` ("dvvideo"...): 0, or
// kErrNoVideoStream when the movie has no such stream, kErrNoPicture when no sample can be read.
// The movie is read from its start again afterwards.
int32_t ReadFirstVideoSample(MediaFile& movie, const std::string& codec, std::vector<uint8_t>& sample);

}  // namespace platform::media
