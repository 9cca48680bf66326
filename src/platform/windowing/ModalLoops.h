#pragma once

// A program told to end by a signal (platform/StopSignals.h) has nobody to answer its questions: every
// loop that waits for an answer (an alert, a question, a sheet, a dialog, a chooser, a menu) ends
// unanswered, as its cancel would end it, and one that starts after the signal ends at once. The jobs
// below those loops can then go back to their own checks, stop and remove what they wrote.
namespace platform {

// Whether the loops that wait for an answer are to end now. Each loop of the program's own checks it at
// every turn and ends as by its cancel.
bool ModalLoopsEnd();

// Ends the modal windows on show whose loops are Qt's own (a dialog's exec, a chooser's, a message
// box's, a menu's): a dialog is rejected as by its close box, and one whose reject() keeps it open (an
// alert without a cancel button) is ended all the same; only a dialog that refuses to end at all, as one
// that waits for a drive to finish, stays until it may. Main thread, once ModalLoopsEnd().
void EndModalWindows();

}  // namespace platform
