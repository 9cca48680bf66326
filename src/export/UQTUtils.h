#pragma once

// The picture, pixel, naming, movie-information, generated-movie, atom, sound-description and MPEG-4
// audio services under one name for the export code. Each family is its own class in the lowest folder
// its other callers reach; code below the export layer calls the family itself.

#include "authoring/menus/UQTUtilsMPEGStill.h"
#include "core/graphics/UQTUtilsPictures.h"
#include "core/graphics/UQTUtilsPixels.h"
#include "export/UQTUtilsCodecSettings.h"
#include "export/atoms/UQTUtilsAtoms.h"
#include "export/atoms/UQTUtilsMPEG4Audio.h"
#include "export/atoms/UQTUtilsMovieFile.h"
#include "export/atoms/UQTUtilsSound.h"
#include "export/atoms/UQTUtilsTracks.h"
#include "media/convert/UQTUtilsMovieInfo.h"
#include "media/convert/UQTUtilsMovies.h"
#include "media/convert/probe/UQTUtilsNames.h"

struct UQTUtils : UQTUtilsPictures,
                  UQTUtilsPixels,
                  UQTUtilsNames,
                  UQTUtilsMovieInfo,
                  UQTUtilsMovies,
                  UQTUtilsMPEGStill,
                  UQTUtilsCodecSettings,
                  UQTUtilsAtoms,
                  UQTUtilsSound,
                  UQTUtilsMPEG4Audio,
                  UQTUtilsMovieFile,
                  UQTUtilsTracks {};
