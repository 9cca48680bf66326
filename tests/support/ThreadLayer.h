#pragma once

// Starts the main loop and the thread layer, once per test program, on its main thread; a test that
// calls it fails when they cannot start.
void StartThreadLayer();
