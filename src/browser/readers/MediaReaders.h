#pragma once

#include "media/convert/probe/CMediaReader.h"

#include <memory>
#include <vector>

// The readers of this library behind CMediaReader::CreateMediaReader. Decision order: a Video CD track
// on its disc gives the user data of the track's raw sectors; a RIFF/CDXA file
// gives the user data of its sectors; a TiVo recording its program stream and description; a VOB set read
// from the start on is read navigation unit by navigation unit; other files are read whole or by their
// ranges, a segment name as its whole set. The media library's own reader keeps the CDXA files of other
// layouts.
namespace MediaReaders {

// The factory tells the reader it made whether it is read from the start on.
std::unique_ptr<CMediaReader> Create(const TFSSpec& file, bool sequentialOnly,
                                     const std::vector<OffsetSizePair>& ranges);
// Puts Create behind the media library's factory; called once at start-up.
void Install();

}  // namespace MediaReaders
