#pragma once

// The media libraries' own messages (a damaged frame, a container element past its end) never reach
// standard error: they go, a line at a time, to the program's log when one is installed, and are dropped
// when none is. Safe from any thread.

namespace platform::media {

// Takes one line of a library's message, without its newline.
using LibraryLogHook = void (*)(const char* line);

// Installs the hook (null for none) and answers the one installed before.
LibraryLogHook SetLibraryLog(LibraryLogHook hook);

// Routes the libraries' messages through the hook; every way into the libraries calls it before their
// first use. The second and later calls do nothing.
void RouteLibraryLog();

}  // namespace platform::media
