#pragma once

// For the other readers of this folder: the container behind an opened MediaFile, so that they share
// its input and its probing instead of opening the bytes again.

struct AVFormatContext;

namespace platform::media {

class MediaFile;

struct MediaFileAccess {
    static AVFormatContext* Format(MediaFile& file);
};

}  // namespace platform::media
