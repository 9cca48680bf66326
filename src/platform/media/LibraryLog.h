#pragma once

// The media libraries' own messages (a damaged frame, a container element past its end) never reach
// standard error: they go, a line at a time, to the program's log when one is installed, and are dropped
// when none is. Safe from any thread.

#include <cstddef>
#include <cstdint>

namespace platform::media {

// Takes one line of a library's message, without its newline.
using LibraryLogHook = void (*)(const char* line);

// Installs the hook (null for none) and answers the one installed before.
LibraryLogHook SetLibraryLog(LibraryLogHook hook);

// How many times the libraries have said that memory ran out, since the program started. A decoder that
// cannot get a picture's memory says so, and then refuses the packet as if it were damaged: a reader
// that passes damaged packets over looks here to tell the two apart.
uint64_t LibraryMemoryFailures();

// Whether `bytes` of memory cannot be had now. A library that fails without saying why (an encoder fed
// only what the program made, an encoder's set-up whose settings were each taken) failed for want of
// memory when this much cannot be had right after.
bool MemoryRunsShort(size_t bytes);

// Routes the libraries' messages through the hook; every way into the libraries calls it before their
// first use. The second and later calls do nothing.
void RouteLibraryLog();

}  // namespace platform::media
