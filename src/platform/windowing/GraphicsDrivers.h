#pragma once

namespace platform {

// The system's OpenGL drivers are unloaded when the display closes, while memory they never free is
// still counted by a leak check at exit. Called while the application object still stands, this keeps
// them loaded to the end, so that the leak checker can name them and their leaks are suppressed by that
// name instead of showing as frames of no library. Harmless in a build without the checker.
void KeepGraphicsDriversLoaded();

}  // namespace platform
