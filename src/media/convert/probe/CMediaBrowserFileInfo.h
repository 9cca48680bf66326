#pragma once

// The description that the media browser writes beside a file it exported from a disc: a property list
// named after the file with ".xml" added, giving the item it came from, its titles, size, play time,
// picture shape, chapter starts, the time of its representative picture and its sound streams. Probing,
// the MPEG asset and the media readers read it back in place of (or on top of) what the file shows.
//
// Times are ticks of the 90 kHz clock.

#include "core/types/TCFString.h"
#include "core/types/TFSSpec.h"

#include <cstdint>
#include <vector>

struct FileAudioInfo;

// One sound stream of the description; the fields are those of the probe's FileAudioInfo.
struct MediaBrowserFileAudioInfo {
    int32_t format = 0;  // a four-character code: 'ac-3', 'lpcm', 'm1a '...
    int32_t channels = 0;
    int64_t duration = 0;
    int32_t sampleRate = 0;
    int32_t layer = 0;
    int32_t protection = 0;
    int32_t dataRate = 0;  // 0: not given
    int32_t codingMode = 0;
    int32_t sampleSize = 0;
    int32_t pid = 0;  // the stream's id inside the program stream
    int32_t languageCode = 0;

    static MediaBrowserFileAudioInfo FromFileAudioInfo(const FileAudioInfo& stream);
    FileAudioInfo ToFileAudioInfo() const;

    bool operator==(const MediaBrowserFileAudioInfo&) const = default;
};

class CMediaBrowserFileInfo {
public:
    static constexpr int32_t kAspect4x3 = 0;
    static constexpr int32_t kAspect16x9 = 1;

    CMediaBrowserFileInfo() = default;
    CMediaBrowserFileInfo(const CMediaBrowserFileInfo&) = default;
    CMediaBrowserFileInfo& operator=(const CMediaBrowserFileInfo&) = default;
    virtual ~CMediaBrowserFileInfo() = default;

    void Clear();

    // The description file of `mediaFile`: beside it, its whole name and ".xml".
    static TFSSpec SideCarSpec(const TFSSpec& mediaFile);

    // Reads the description of `mediaFile` wherever it lies. True when it was there and held the item
    // id, title, size and duration; otherwise false and this object as it was. Never throws.
    bool LoadFromXMLFile(const TFSSpec& mediaFile);
    // Writes the description aside and renames it over the old one when whole, so a reader never meets a
    // part of it. False, and any earlier description left as it was, when it cannot be written.
    bool SaveToXMLFile(const TFSSpec& mediaFile) const;

    // A description that may stand in for what the file itself shows. Only the browser's own exports
    // have one, and they lie in the converted-items folder: a file elsewhere, or one whose size is not
    // the size the description gives, keeps what probing found. Never throws.
    bool LoadTrustedFromXMLFile(const TFSSpec& mediaFile);
    // Whether `mediaFile`, links resolved, lies inside the converted-items folder.
    static bool IsInTrustedFolder(const TFSSpec& mediaFile);

    int64_t itemID = -1;
    TCFString title;
    TCFString title2;  // for a disc's title: which title, chapter and angle
    int64_t size = 0;  // bytes
    int64_t duration = 0;
    int64_t thumbnailTime = 0;
    int32_t aspectRatio = kAspect4x3;
    std::vector<int64_t> chapters;  // starts, the first 0
    std::vector<uint32_t> audioLanguageCodes;
    std::vector<MediaBrowserFileAudioInfo> audioStreams;

    bool operator==(const CMediaBrowserFileInfo&) const = default;
};
