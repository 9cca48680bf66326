#pragma once

// The framework's 32-bit geometry is the core's; panes include it from here.
#include "core/types/LongRect.h"
