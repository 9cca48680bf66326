#pragma once

#include <functional>

// Takes the main thread's turns until `done` answers true, and answers it; false after a minute without
// it. What is posted to the main loop comes in its own time on a loaded machine, later than any one turn.
// Needs nothing but the platform layer, so that the platform's own tests can wait with it.
bool TurnsUntil(const std::function<bool()>& done);
