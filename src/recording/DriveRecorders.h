#pragma once

#include "recording/URecorder.h"

// The recorders of the machine's optical drives (and the simulated ones), as the drive code finds and
// makes them. The application installs it with URecorder::SetDriveRecorders before URecorder::Init.
IDriveRecorders& MMCDriveRecorders();
