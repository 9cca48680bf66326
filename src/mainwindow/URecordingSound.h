#pragma once

// Recordings added to a project bring their sound as plain sound files: an audio project takes the sound
// of every recording, a video disc that of radio recordings only (TV recordings stay pictures there).
// The extraction shows its progress in a window of its own and can be stopped there.

#include "core/types/TFSSpec.h"

#include <vector>

namespace URecordingSound {

// Replaces each recording of `files` with the file of its sound once that is written; a stop or a
// failure (told to the user) leaves the rest as they were.
void ExtractFromRecordings(std::vector<TFSSpec>& files, bool onlyWithoutVideo);

}  // namespace URecordingSound
