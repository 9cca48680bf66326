#pragma once

#include "core/types/TFSSpec.h"

#include <cstdint>
#include <vector>

class CDropData;

namespace videodrop {

using platform::FourCharCode;
// The flavours a video disc takes.
constexpr uint32_t kTVRecordings = uint32_t(FourCharCode("KvRi"));
constexpr uint32_t kITunesPlaylists = uint32_t(FourCharCode("itun"));

// The files of a TV-recorder drag: each item is a property list of a dictionary whose "recordings"
// array holds dictionaries with the recording under "file". A folder is taken as it is; for a file,
// the MPEG file of the same name (".mpg") beside it, when there is one. Items that are not such
// dictionaries, and recordings that cannot be found, add nothing.
std::vector<TFSSpec> FilesOfTVRecordingDrop(const CDropData& drop);

// The file a recording stands for: the folder itself, or the ".mpg" file beside it; an empty
// reference when there is none.
TFSSpec RecordingFile(const TFSSpec& recording);

}  // namespace videodrop
