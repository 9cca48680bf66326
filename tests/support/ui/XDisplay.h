#pragma once

#include <initializer_list>

// Tests with a real X server and window manager. A suite in the parent program starts Xvfb and openbox
// and runs the display tests in a child of the same program on the X platform; run on their own,
// without a display, those skip.

// Whether this program draws on an X display.
bool OnX();
// Runs the event loop for `ms` milliseconds.
void RunEventsFor(int ms);
// In the parent: starts the server and the window manager and runs the tests that match `filter` in a
// child on them; `variable` tells the child the display for the tools it runs. Expects the child to pass
// exactly one test. Skips when already on a display or when one of `tools` is missing.
void RunChildOnXvfb(const char* filter, const char* variable, int displayBase,
                    std::initializer_list<const char*> tools);
// In the child: the test main keeps tests off the caller's display; the tools get the one this program
// was given.
void UseChildDisplay(const char* variable);
