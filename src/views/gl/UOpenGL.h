#pragma once

// Whether this process can make OpenGL contexts. Every GL class of the toolkit works without them: it
// then draws with QPainter into images. The answer is found once, on the main thread, by making a
// context on an off-screen surface; a missing display, driver or library answers false, and nothing is
// thrown. Asked on another thread before the main thread has probed, it answers false. QUILVAR_NO_OPENGL=1 in
// the environment answers false without trying.
class UOpenGL {
public:
    static bool IsAvailable();
    // For tests: forces the answer (true: no OpenGL whatever the system has), or with false lets the
    // next question probe again.
    static void ForceUnavailable(bool unavailable);
    // How many times the system has been probed.
    static int ProbeCount();
};
