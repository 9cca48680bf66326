#pragma once

#include <atomic>

namespace dvdcopy {

// The copy jobs' debug log: a function of one narrow text, or null (the log is then discarded). A job
// installs the hook it is given when its GUID asks for the log (`ApplyGuidRule`).
// Every line goes into the program's log as well, hook or none.
using DebugLogHook = void (*)(const char*);
extern std::atomic<DebugLogHook> DisplayInfoExt;
void DebugLog(const char* text);

}  // namespace dvdcopy
