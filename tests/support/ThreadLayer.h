#pragma once

#include <cstdint>
#include <functional>

// Starts the main loop and the thread layer, once per test program, on its main thread; a test that
// calls it fails when they cannot start.
void StartThreadLayer();

// Waits, taking the main thread's turns, until the thread of that id has ended and is joined: a
// loop that makes a thread per round would otherwise race its threads' last steps.
void AwaitThreadEnd(int32_t id);

// Takes the main thread's turns until `done` answers true, and answers it; false after a minute without
// it. What is posted to the main loop comes in its own time on a loaded machine, later than any one turn.
bool TurnsUntil(const std::function<bool()>& done);
