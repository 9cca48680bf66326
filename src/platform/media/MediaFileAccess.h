#pragma once

// For the other readers of this folder: the container behind an opened MediaFile, so that they share
// its input and its probing instead of opening the bytes again.

struct AVCodec;
struct AVFormatContext;

namespace platform::media {

class MediaFile;

struct MediaFileAccess {
    static AVFormatContext* Format(MediaFile& file);
    // Whether a read of the bytes behind `format`, a MediaFile's container, has failed: what the library
    // made of the data since (an end, a packet from elsewhere) is not the data's.
    static bool ReadFailed(const AVFormatContext& format);
};

// A container of an animated picture (a GIF, or an animated PNG, as an animated WebP is read too): its frames
// each last their own time, and its header may leave its length unsaid.
bool IsAnimation(const AVFormatContext& format);

// The best stream of the AVMediaType `type`, taken from the container's first program when it has
// programs (a broadcast multiplex), so that a picture and a sound chosen apart still come from one
// program; a negative code without one. `codec`, when given, gets its decoder.
int BestStreamOfFirstProgram(AVFormatContext* format, int type, const AVCodec** codec);

}  // namespace platform::media
