#pragma once

// Tells a benchmark when what a person waits for reaches the screen. With the environment variable
// QUILVAR_BENCH_LOG naming a file, each such moment appends a line "SECONDS EVENT DETAIL" to it, SECONDS
// being the wall clock's, so that a script can set it against its own clock. Without the variable
// nothing is watched and nothing is written.

#include <QString>

#include <functional>

class QWidget;

namespace shownsignal {

constexpr char kEnvironmentVariable[] = "QUILVAR_BENCH_LOG";

// Whether a benchmark asked for the log.
bool Enabled();
// Appends one line to the log, when there is one.
void Note(const char* event, const QString& detail);
// Notes `event` once `widget` has been painted while `detail` answers a text; a new text is noted
// again, the same one not. `detail` answers an empty text while there is nothing to tell.
void NoteWhenPainted(QWidget* widget, const char* event, std::function<QString()> detail);

}  // namespace shownsignal
