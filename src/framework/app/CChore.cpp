/*
 * Gives chores a default Perform that leaves the sleep time unchanged.
 */
#include "framework/app/CChore.h"

void CChore::Perform(int32_t*) {}
