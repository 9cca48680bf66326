#pragma once

// The picture, pixel, naming, movie-information and generated-movie services under one name for the
// export code. Each family is its own class in the lowest folder its other callers reach; code below
// the export layer calls the family itself.

#include "core/graphics/UQTUtilsPictures.h"
#include "core/graphics/UQTUtilsPixels.h"
#include "export/UQTUtilsMPEGStill.h"
#include "media/convert/UQTUtilsMovieInfo.h"
#include "media/convert/UQTUtilsMovies.h"
#include "media/convert/probe/UQTUtilsNames.h"

// The atom, sound-description and audio-descriptor families join here as they come.
struct UQTUtils : UQTUtilsPictures,
                  UQTUtilsPixels,
                  UQTUtilsNames,
                  UQTUtilsMovieInfo,
                  UQTUtilsMovies,
                  UQTUtilsMPEGStill {};
