#pragma once

#include "core/types/TCFString.h"
#include "core/types/TFSSpec.h"

#include <cstdint>

class CVeskoExporter;
class TMediaSettingsAudio;
class TMediaSettingsSystem;
class TMediaSettingsVideo;

// Names of the intermediate files the conversion engine writes into the converted-items folder: an
// encoded audio stream, an encoded video stream and a file exported for a DivX disc. A name is made
// only from the source file's identity (file number and modification date), the encoding settings and
// the time range, so the same source, settings and range always give the same name and an earlier
// run's result is found again. Times are 90 kHz ticks; an end that is not after the start is the whole
// file. The names are single file-name components of at most 255 UTF-16 units.
namespace UVeskoMediaAsset {

// What a video name is formed for.
enum Encoding : int32_t {
    kEncodingAssetVideo = 0,   // an asset's video stream
    kEncodingMixedStills = 1,  // Video CD stills of the still settings below 6: "mixed" sizes
    kEncodingSizedStills = 2,  // Video CD stills of the other still settings
};

// Any encoding other than the three above gives an empty name.
TCFString GetEncodedVideoName(const TFSSpec& source, const TMediaSettingsVideo& settings, int32_t encoding,
                              int64_t start, int64_t end);
TCFString GetEncodedAudioName(const TFSSpec& source, const TMediaSettingsAudio& settings, int32_t streamIndex,
                              int64_t start, int64_t end);
// Empty unless the settings are a DivX disc's (system type 4) and an exporter is given.
TCFString GetEncodedExportName(const TFSSpec& source, const TMediaSettingsSystem& settings,
                               const CVeskoExporter* exporter, int64_t start, int64_t end);

// The source name without its extension followed by `suffix` (`suffixLength` plain 7-bit characters),
// within 255 UTF-16 units: a name too long loses a piece from just after its middle, marked by one
// "_", and never splits a character.
TCFString AppendGeneratedName(const TCFString& sourceName, const char* suffix, int32_t suffixLength);

// A CRC-16 over the file's number (the inode, stable across runs) and its modification date; the parts
// that cannot be read count as 0. The same file renamed keeps its hash; touched, it gets a new one.
uint16_t HashFileID(const TFSSpec& file);

}  // namespace UVeskoMediaAsset
