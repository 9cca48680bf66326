#pragma once

#include "core/graphics/UQTUtilsPictures.h"
#include "images/filters/FilterServices.h"

// The media engine as the picture views and the image filters reach it: frames of movies and MPEG
// files, and whether a file opens as a movie. Installed for the application's run.
class CMediaEngineMovieServices : public IMovieFrames, public images::filters::IMovieImporterProbe {
public:
    // `time` is in 90 kHz ticks.
    int32_t FrameAt(const TFSSpec& file, int64_t time, QImage& frame) override;
    int32_t CanOpenAsMovie(const TFSSpec& file, bool& canOpen) override;
};

class StMediaEngineServices {
public:
    StMediaEngineServices();
    ~StMediaEngineServices();
    StMediaEngineServices(const StMediaEngineServices&) = delete;
    StMediaEngineServices& operator=(const StMediaEngineServices&) = delete;

private:
    CMediaEngineMovieServices fServices;
    IMovieFrames* fPreviousFrames = nullptr;
    images::filters::IMovieImporterProbe* fPreviousProbe = nullptr;
};
