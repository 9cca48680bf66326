#pragma once

#include "core/types/TFSSpec.h"
#include "videodisc/dv/FWDV_TapeImport.h"

#include <vector>

// A captured DV file whose sound switches between 12-bit sound at 32 kHz and 16-bit sound at 48 kHz is
// rewritten as a movie in which each run of one sound format (the capture's segments, contiguous from
// the file's start) has its own video and sound track with the right rate, each starting where the
// run before ended. The file is replaced only once the new movie is whole; on failure it stays as it
// was. Throws LException: -50 for no segments, a sample size other than 12 or 16, or segments that do
// not fit the file.
void SplitDV(TFSSpec& file, std::vector<SVideoSegment>& segments);
