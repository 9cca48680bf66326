#pragma once

#include <cstdint>
#include <span>

class TFSSpec;

// Finishing the MPEG-4 audio file of a track export in place: the movie atom, with the tags added to
// its user data, goes in front of the media data (the media data moves back and every chunk offset
// follows), so that players can start at once. The file must hold one 'ftyp' of brand 'M4A ', its
// media data and then its movie atom, as the muxer writes them; anything else is refused with -43 and
// the file is not written to.
namespace UTrackM4AFile {

// `meta`, when not empty, is a 'meta' atom for the movie's user data. 0, -43, or the file's error.
int32_t MakeM4A(const TFSSpec& file, std::span<const uint8_t> meta);

}  // namespace UTrackM4AFile
