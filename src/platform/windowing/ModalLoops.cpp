#include "platform/windowing/ModalLoops.h"

#include "platform/StopSignals.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <vector>

namespace platform {

bool ModalLoopsEnd()
{
    return StopSignal() != 0;
}

void EndModalWindows()
{
    // A menu's loop holds the keyboard and the pointer above every dialog: it goes first.
    while (QWidget* popup = QApplication::activePopupWidget())
        if (!popup->close())
            break;
    // Ending one dialog may close or delete others (its children, a dialog that waited for it).
    std::vector<QPointer<QDialog>> dialogs;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QDialog*>(window); dialog != nullptr && dialog->isVisible())
            dialogs.emplace_back(dialog);
    for (const QPointer<QDialog>& dialog : dialogs) {
        if (dialog == nullptr || !dialog->isVisible())
            continue;
        dialog->reject();
        if (dialog != nullptr && dialog->isVisible())
            dialog->done(QDialog::Rejected);
    }
}

}  // namespace platform
