/*
 * Keeps one process-wide answerer and asks it before a dialog runs modally. Its answer is returned
 * as the ending command without DoModalDialog being called; an empty answer falls through to the
 * screen.
 */
#include "mainwindow/IDialogAnswerer.h"

#include "framework/app/Commands.h"
#include "framework/dialogs/CDLOGDialog.h"

#include <utility>

namespace {

IDialogAnswerer* sAnswerer = nullptr;

}  // namespace

IDialogAnswerer* SetDialogAnswerer(IDialogAnswerer* answerer)
{
    return std::exchange(sAnswerer, answerer);
}

int32_t RunSourceDialog(int16_t dlogID, CDLOGDirector& dialog)
{
    if (sAnswerer != nullptr) {
        if (const auto answer = sAnswerer->AnswerDialog(dlogID, dialog))
            return *answer;
    }
    return dialog.DoModalDialog(cmdOK);
}
