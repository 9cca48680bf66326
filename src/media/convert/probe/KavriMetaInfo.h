#pragma once

// What a TV recorder's archive keeps about one of its recordings: titles, description, station, the
// start date, the cut marks and where the viewer stopped. The archive reader of the media browser
// installs the loader; without one no file has such metadata.

#include "core/types/TCFString.h"
#include "core/types/TFSSpec.h"
#include "media/convert/probe/KavriMarkers.h"

#include <functional>

struct KavriMetaInfo {
    TCFString recordingTitle;
    TCFString episodeTitle;
    TCFString description;
    TCFString stationName;
    TCFString startDateText;
    KavriMarkers cutMarkers;       // the "markers" of the recording's property list
    double playbackPosition = -1;  // seconds; negative when absent
    double previewPosition = -1;   // seconds; negative when absent

    static bool HasMetaInfo(const TFSSpec& file);
    // True when the file's metadata was found and read into this one.
    bool InitWithFile(const TFSSpec& file);

    using Loader = std::function<bool(const TFSSpec& file, KavriMetaInfo* info)>;
    // Returns the loader installed before. A loader given a null record answers only whether the file
    // has metadata.
    static Loader InstallLoader(Loader loader);
};
