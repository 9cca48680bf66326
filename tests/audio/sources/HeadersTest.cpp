#include "audio/sources/CDriverTOC.h"
#include "audio/sources/CTOC.h"
#include "audio/sources/UCDDriverPool.h"
