#pragma once

#include "recording/URecorder.h"

// The recorders of the machine's optical drives (and the simulated ones), as the drive code finds and
// makes them. URecorder::Init uses it unless other drive recorders are installed.
IDriveRecorders& MMCDriveRecorders();
