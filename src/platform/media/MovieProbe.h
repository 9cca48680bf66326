#pragma once

// What a movie file holds, as its container and codecs say: the container, its duration, each video
// stream's codec, size, frame rate (a fraction), field order, pixel shape and rotation, each sound
// stream's codec, rate, channels and sample width, the container's texts, and a thumbnail.

#include "platform/media/MediaFile.h"

#include <QImage>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace platform::media {

enum class FieldOrder : int32_t { kUnknown, kProgressive, kTopFirst, kBottomFirst };

struct MovieVideoTrack {
    int32_t index = 0;
    std::string codec;      // the decoder's short name, such as "h264"
    uint32_t codecTag = 0;  // a four-character code as movie files know it ('avc1', 'mp4v', 'dvc '...)
    uint32_t fileTag = 0;  // the code the file itself names the codec by, first character highest; 0 for none
    int32_t width = 0;
    int32_t height = 0;
    // Frames per second as a fraction; 0/1 when not known.
    int32_t frameRateNumerator = 0;
    int32_t frameRateDenominator = 1;
    FieldOrder fieldOrder = FieldOrder::kUnknown;
    // Pixel width over height (1 for square pixels).
    double pixelAspect = 1;
    // Clockwise degrees the picture is turned when shown: 0, 90, 180 or 270.
    int32_t rotation = 0;
    int64_t bitRate = 0;
    double durationSeconds = 0;
    bool stillPicture = false;  // a picture format rather than a moving one
    // False for a track of a multiplex's program other than the first: the pictures shown are the first's.
    bool inFirstProgram = true;
};

struct MovieSoundTrack {
    int32_t index = 0;
    std::string codec;
    uint32_t codecTag = 0;  // 'mp4a', '.mp3', 'ac-3', 'lpcm', 'sowt', 'twos'...
    int32_t sampleRate = 0;
    int32_t channels = 0;
    int32_t bitsPerSample = 0;  // of the coded samples; 16 for compressed formats
    bool floatingPoint = false;
    int64_t bitRate = 0;
    double durationSeconds = 0;
    std::string language;  // ISO 639-2, as the container gives it
    // False for a track of a multiplex's program other than the first, whose pictures are shown.
    bool inFirstProgram = true;
    // The stream's number in its container: a transport stream's PID.
    int32_t containerId = 0;
};

// A track of subtitles (text or pictures) of a movie.
struct MovieSubtitleTrack {
    int32_t index = 0;
    std::string codec;
    std::string language;  // ISO 639-2, as the container gives it
};

struct MovieDescription {
    std::string format;  // the container's short name, such as "mov,mp4,m4a,3gp,3g2,mj2"
    double durationSeconds = 0;
    int64_t bitRate = 0;
    std::vector<MovieVideoTrack> video;
    std::vector<MovieSoundTrack> sound;
    std::vector<MovieSubtitleTrack> subtitles;
    int32_t otherTracks = 0;                   // subtitles among them
    std::map<std::string, std::string> texts;  // title, artist, comment...
};

struct PictureDescription {
    uint32_t codecTag = 0;  // 'png ', 'jpeg', 'gif ', 'tiff', 'BMPf'...
    int32_t width = 0;
    int32_t height = 0;
    bool animated = false;  // several pictures shown in turn (an animated GIF, PNG or WebP)
    int32_t pages = 1;      // pictures in the file: an animation's frames, or a document's pages (a TIFF)
};

// A still picture's format and size, read from its content without decoding it; kErrNotAMovie when
// the file is no picture.
int32_t ProbePicture(const std::string& path, PictureDescription& picture);

// kErrFileNotFound, kErrNotAFile, kErrIO when a read of the file failed (TakeReadFailure tells where), or
// kErrNotAMovie when no container or codec is understood.
int32_t ProbeMovie(const std::string& path, MovieDescription& description);
// The first whole picture at or after `seconds` of the first video stream, scaled to fit `box` with its
// display aspect; kErrNoVideoStream, kErrNoPicture or kErrIO.
int32_t MovieThumbnail(const std::string& path, double seconds, QSize box, QImage& picture);

}  // namespace platform::media
