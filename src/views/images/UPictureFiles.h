#pragma once

#include "core/types/TFSSpec.h"
#include "platform/windowing/Choosers.h"

#include <QImage>

#include <cstdint>

// Frames of movie and MPEG files, which the media conversion engine gives; it registers itself here.
class IMovieFrames {
public:
    // The picture of the file at `time` (in the file's time scale), or an error code.
    virtual int32_t FrameAt(const TFSSpec& file, int64_t time, QImage& frame) = 0;

protected:
    ~IMovieFrames() = default;
};

// The answer for a movie frame while no engine is registered.
constexpr int32_t kErrMovieFramesNotAvailable = int32_t(0x80000002u);

// What a file holds as a picture. The kind of a file is told by its contents, never by its name.
class UPictureFiles {
public:
    // The file is a still picture that our image readers decode.
    static bool IsStillPicture(const TFSSpec& file);
    // The still picture of the file; null when it holds none.
    static QImage ReadStillPicture(const TFSSpec& file);
    // Installs the engine (null removes it); answers the one installed before.
    static IMovieFrames* SetMovieFrames(IMovieFrames* frames);
    // Through the registered engine; kErrMovieFramesNotAvailable without one.
    static int32_t MovieFrameAt(const TFSSpec& file, int64_t time, QImage& frame);
    // The picture files a chooser lists.
    static const LFileTypeList& PictureFileTypes();
};
