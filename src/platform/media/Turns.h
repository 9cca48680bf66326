#pragma once

// For the readers of this folder: how far a picture is turned clockwise when shown, 0, 90, 180 or 270
// degrees.

#include <QImageIOHandler>

#include <cstdint>

struct AVStream;

namespace platform::media {

// The turn of a stream's display matrix (a camera's upright movie); 0 without one.
int32_t DisplayTurn(const AVStream& stream);

// The turn a photo's header (its Exif orientation, as `QImageReader::transformation` gives it) asks for;
// a mirrored orientation is turned the nearest way and not mirrored.
int32_t PhotoTurn(QImageIOHandler::Transformations transformation);

}  // namespace platform::media
