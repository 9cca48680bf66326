#pragma once

// What the media browser stored about a file when it catalogued it. The browser installs the loader;
// without one no file has a stored description.

#include "media/convert/probe/CFileInfo.h"

#include <functional>
#include <vector>

struct CMediaBrowserFileInfo {
    int64_t fileSize = 0;
    int64_t duration = 0;     // 90 kHz ticks
    int32_t aspectRatio = 0;  // 1 for 16:9
    std::vector<uint32_t> languages;
    std::vector<FileAudioInfo> audioStreams;
    TCFString title;                    // "Title"
    TCFString title2;                   // "Title2": an episode's or a part's title
    int64_t thumbnailTime = -1;         // 90 kHz ticks; negative when none was chosen
    std::vector<int64_t> chapterTimes;  // 90 kHz ticks

    // True when the file has a stored description, which then fills this one.
    bool LoadFromXMLFile(const TFSSpec& file);

    using Loader = std::function<bool(const TFSSpec& file, CMediaBrowserFileInfo& info)>;
    // Returns the loader installed before.
    static Loader InstallLoader(Loader loader);
};
