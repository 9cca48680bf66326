/*
 * Reduces a movie stream's display matrix, or a photo's transformation flags, to one clockwise
 * quarter turn.
 */
#include "platform/media/Turns.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/display.h>
}

#include <cmath>

namespace platform::media {

int32_t DisplayTurn(const AVStream& stream)
{
    size_t size = 0;
    const uint8_t* matrix = av_stream_get_side_data(&stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
    if (matrix == nullptr || size < 9 * sizeof(int32_t))
        return 0;
    const double angle = av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
    if (std::isnan(angle))
        return 0;
    // The matrix turns counter-clockwise; shown pictures are turned the other way, in quarter turns.
    const int quarter = int(std::lround(-angle / 90.0));
    // The second remainder lifts negative turns: a matrix angle of 90 gives -1, then 3, so 270.
    return ((quarter % 4) + 4) % 4 * 90;
}

int32_t PhotoTurn(QImageIOHandler::Transformations transformation)
{
    // Qt's 270-degree value is Rotate90 with the mirror and flip bits added, so the flip bit tells
    // it from 90.
    if (transformation & QImageIOHandler::TransformationRotate90)
        return (transformation & QImageIOHandler::TransformationFlip) ? 270 : 90;
    return transformation == QImageIOHandler::TransformationRotate180 ? 180 : 0;
}

}  // namespace platform::media
