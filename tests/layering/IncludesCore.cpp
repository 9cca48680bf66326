// Compiled twice by the layering tests: as part of a library that uses core, where it must compile,
// and as part of one that sees only platform, where it must not.
#include "core/LException.h"
