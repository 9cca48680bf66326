#pragma once

#include <cstdint>
#include <optional>

class CDLOGDirector;

// Answers the source-selection dialogs in place of a user, as scripts and tests need: it may set the
// dialog's items and answers the command that ends it (100 OK, 101 Cancel), or nothing to let the
// dialog be shown and answered on screen. Main thread.
class IDialogAnswerer {
public:
    virtual ~IDialogAnswerer() = default;
    virtual std::optional<int32_t> AnswerDialog(int16_t dlogID, CDLOGDirector& dialog) = 0;
};

// Answers the one installed before; null uninstalls.
IDialogAnswerer* SetDialogAnswerer(IDialogAnswerer* answerer);
// Runs the director's dialog: through the answerer when it answers, else modally. Answers the ending
// command.
int32_t RunSourceDialog(int16_t dlogID, CDLOGDirector& dialog);
