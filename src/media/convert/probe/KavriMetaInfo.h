#pragma once

// What a TV recorder keeps about one of its recordings in the property list beside it (the media
// file's name with ".kavrir" for its last extension): titles, description, station, the start date,
// the cut marks and where the viewer stopped. A loader may be installed in its place.

#include "core/types/TCFString.h"
#include "core/types/TFSSpec.h"
#include "media/convert/probe/KavriMarkers.h"

#include <cstdint>
#include <functional>
#include <vector>

struct KavriMetaInfo {
    TCFString recordingTitle;
    TCFString episodeTitle;
    TCFString displayTitle;  // the recording title when the recorder gives none
    TCFString description;
    TCFString stationName;
    TCFString startDateText;
    KavriMarkers cutMarkers;       // the "markers" of the recording's property list
    double playbackPosition = -1;  // seconds; negative when absent
    double previewPosition = -1;   // seconds; negative when absent
    bool hasVideo = true;          // false for a radio recording
    // The recorder's picture of the recording ("preview"), as image data; empty when it keeps none.
    std::vector<uint8_t> previewPicture;

    // The property list beside a media file.
    static TFSSpec PropertyListOf(const TFSSpec& media);

    static bool HasMetaInfo(const TFSSpec& file);
    // True when the file's metadata was found and read into this one. Never throws.
    bool InitWithFile(const TFSSpec& file);
    // Reads a property list of a recording; false when it is no dictionary.
    bool GetInformationFromKavriRecording(const TFSSpec& propertyList);

    using Loader = std::function<bool(const TFSSpec& file, KavriMetaInfo* info)>;
    // Returns the loader installed before. A loader given a null record answers only whether the file
    // has metadata.
    static Loader InstallLoader(Loader loader);
};
