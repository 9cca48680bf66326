#pragma once

namespace platform::media {

// How many threads a codec or scaler should start: the processors this process may run on, up to
// `most`, at least one. A job held to a few processors (by its caller's CPU mask or a container's)
// would otherwise start a thread for every processor of the machine, and those threads would only take
// turns, each holding its own pictures.
int CodecThreads(int most);

}  // namespace platform::media
