#pragma once

#include "core/types/TFSSpec.h"

#include <cstdint>

// The class of a sound item's source, as stored with the item. 2 and 7 are not used.
enum SoundItemType : int32_t {
    kSd2FileItemType = 0,       // a whole Sound Designer II file
    kSd2RegionType = 1,         // a region of one
    kAiffFileType = 3,          // a whole AIFF or AIFF-C file
    kSd2SplitFileType = 4,      // two mono Sound Designer II files as one stereo item
    kWaveFileType = 5,          // a whole WAVE file
    kSd2SplitRegionType = 6,    // a region of a split Sound Designer II pair
    kMP3ItemType = 8,           // an MP3 file
    kAC3ItemType = 9,           // an AC-3 file
    kAiffSplitFileType = 10,    // two mono AIFF files
    kWaveSplitFileType = 11,    // two mono WAVE files
    kQTSoundItemType = 12,      // any sound the media libraries open
    kAiffRegionType = 13,       // a region (a pair of markers) of an AIFF file
    kAiffSplitRegionType = 14,  // a region of a split AIFF pair
    kMP2ItemType = 15,          // an MPEG-1 Layer I or II file
    kWaveRegionType = 16,       // a region of a WAVE file
    kWaveSplitRegionType = 17,  // a region of a split WAVE pair
    kDiscSegmentItemType = 18,  // a track of an audio CD
    kOggVorbisItemType = 19,    // an Ogg Vorbis file, through its sound-file reader
    kFlacItemType = 20,         // a FLAC file, through its sound-file reader
    kImageTrackItemType = 21,   // one track of a multitrack CD image, through its sound-file reader
};

// What a sound item is made from: a file, and 0 for the whole of it or the number of a region of the
// file or a track of a multitrack image.
class CSoundItemSpec {
public:
    CSoundItemSpec(const TFSSpec& file, int32_t index) : fFile(file), fIndex(index) {}
    CSoundItemSpec(const CSoundItemSpec&) = default;
    CSoundItemSpec& operator=(const CSoundItemSpec&) = default;

    const TFSSpec& GetFile() const { return fFile; }
    int32_t GetIndex() const { return fIndex; }

    bool operator==(const CSoundItemSpec& other) const
    {
        return fFile == other.fFile && fIndex == other.fIndex;
    }

private:
    TFSSpec fFile;
    int32_t fIndex = 0;
};
