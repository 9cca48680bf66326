#pragma once

// Writes one picture as a movie of a single lossless frame, so that the conversion engine reads it as
// it reads any movie, with the picture's display shape carried by its pixel aspect ratio.

#include <QImage>

#include <cstdint>
#include <string>

namespace platform::media {

struct StillMovieFormat {
    int32_t timeScale = 600;
    int32_t duration = 20;  // in units of the time scale
    // The shape of one pixel, width to height.
    int32_t pixelAspectWidth = 1;
    int32_t pixelAspectHeight = 1;
};

// The picture in 32-bit RGB as it shows on a screen: what it leaves transparent is black, and what is
// half clear is half as bright. A clear pixel still holds a colour that nobody saw, so dropping the alpha
// alone would show it.
QImage OpaquePicture(const QImage& picture);

// Writes the picture (any format; laid over black as OpaquePicture lays it) to `path`, replacing what is
// there only once the movie is whole; 0, kErrParam for an empty picture or format, or the writer's failure as
// an OS code.
int32_t WriteStillMovie(const std::string& path, const QImage& picture, const StillMovieFormat& format);

}  // namespace platform::media
