/*
 * Calls both functions, so linking it needs Lower and Sub defined.
 */
#include "lower/Lower.h"
#include "lower/sub/Sub.h"

int Upper()
{
    return Lower() + Sub();
}
