#pragma once

// The copy feature is written in the copy engine's terms (its results, strings, storages and stream
// records), so the feature's namespace sees the engine's names as its own; what the feature adds stays
// in its own namespace.
namespace dvdengine {
}

namespace dvdcopy {
using namespace dvdengine;
}  // namespace dvdcopy
