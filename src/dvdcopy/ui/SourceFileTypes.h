#pragma once

#include "platform/windowing/Choosers.h"

// What a copy opens, as the choosers offer it: disc images of the kinds that are read, and DVD-Video
// folders; the chooser adds "All Files".
LFileTypeList SourceFileTypes();
// The disc images alone.
LFileTypeList DiscImageFileTypes();
