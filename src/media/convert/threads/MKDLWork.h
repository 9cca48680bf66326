#pragma once

#include "media/convert/codecs/MKDL.h"

#include <cstdint>

// One run of the codec adapter: initialise, work when that succeeded, and always finalise. Answers the
// first failure.
int32_t RunMKDLWork(MKDL::Params& params);
