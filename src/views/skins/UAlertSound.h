#pragma once

#include <cstdint>

// The alert sound the skinned views and wells play for a refused action.
void SysBeep(int16_t duration);
// How often it has sounded in this process.
int AlertSoundCount();
