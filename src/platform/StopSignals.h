#pragma once

// A command-line tool turns SIGINT, SIGTERM and SIGHUP into its job's stop: the handler only notes the
// signal, the job's stages see it where they check their stop, remove what they wrote and end, and the
// tool exits with the status a shell gives for that signal.
namespace platform {

// Installs the handlers; a later signal of the three is only noted, never ends the process outright.
void CatchStopSignals();
// Notes a stop signal that another's handler caught (the FUSE session's), as CatchStopSignals' would.
void NoteStopSignal(int signal);
// The signal that asked to stop, or 0 while none has.
int StopSignal();
// 128 plus the signal: 130 for SIGINT, 143 for SIGTERM, 129 for SIGHUP.
int ExitStatusForSignal(int signal);

}  // namespace platform
