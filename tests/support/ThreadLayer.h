#pragma once

#include <cstdint>

// Starts the main loop and the thread layer, once per test program, on its main thread; a test that
// calls it fails when they cannot start.
void StartThreadLayer();

// Waits, taking the main thread's turns, until the thread of that id has ended and is joined: a
// loop that makes a thread per round would otherwise race its threads' last steps.
void AwaitThreadEnd(int32_t id);
