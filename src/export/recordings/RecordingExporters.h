#pragma once

// Puts the recording copier where the video-disc project asks for one: a TV recording with MPEG-4 or
// H.264 video, and the index its recorder keeps, is copied into an MP4 (or AVI) file frame for frame
// before it is encoded, its marked ranges and sound kept in step.

#include <functional>

namespace RecordingExporters {

// `useAVIContainer` answers whether MPEG-4 Part 2 recordings become AVI files; by default the export
// settings answer. The rest of the copy's form follows the export settings.
void Install(std::function<bool()> useAVIContainer = {});

}  // namespace RecordingExporters
