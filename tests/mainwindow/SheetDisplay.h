// What the display tests of nib sheets share: pictures into the folder SHEETS_SHOTS names, real clicks
// into a sheet's views, and answering a sheet that runs modally once it is on screen.
#pragma once

#include "framework/app/CApplication.h"
#include "framework/views/CWindow.h"
#include "support/ui/XDisplay.h"
#include "views/dialogs/CNibDialog.h"

#include <QDir>
#include <QTimer>

#include <functional>
#include <memory>

namespace sheetdisplay {

inline void Shot(QWidget* widget, const QString& name)
{
    const QString folder = qEnvironmentVariable("SHEETS_SHOTS");
    if (!folder.isEmpty())
        widget->grab().save(QDir(folder).filePath(name + ".png"));
}

// A real click into the middle of a view of the sheet.
inline void Click(CNibDialog& window, const THIViewID& id)
{
    QWidget* view = window.FindHIView(id, true).Get();
    xdisplay::ClickAt(view, view->width() / 2, view->height() / 2);
    RunEventsFor(150);
}

// Once `current` answers a sheet that is on screen and settled: its picture (`shot`, and the whole
// screen), then `answer` with real input. The sheet runs modally, so this runs from the event loop in it.
inline void WhenUp(std::function<CNibDialogDirector*()> current, const QString& shot,
                   std::function<void(CNibDialog&)> answer)
{
    auto* poll = new std::function<void()>;
    *poll = [current, shot, answer, poll] {
        CNibDialogDirector* sheet = current();
        if (sheet == nullptr || sheet->GetNibDialog() == nullptr ||
            !xdisplay::WaitUntilSettled(sheet->GetNibDialog()->GetMacWindow())) {
            QTimer::singleShot(30, *poll);
            return;
        }
        CNibDialog& window = *sheet->GetNibDialog();
        Shot(window.GetMacWindow(), shot);
        xdisplay::Screenshot(shot + "-screen.png");
        answer(window);
        delete poll;
    };
    QTimer::singleShot(30, *poll);
}

// The application and a document window on the child's display for a sheet to hang on.
struct SheetHost {
    SheetHost(const char* displayVariable, const QString& title)
    {
        UseChildDisplay(displayVariable);
        app.InitializeApp();
        const Rect bounds{60, 60, 460, 700};
        parent = std::make_unique<CWindow>(&bounds, false, CWindow::kDocumentProc, false, false, nullptr);
        parent->GetMacWindow()->setWindowTitle(title);
        parent->GetMacWindow()->show();
    }
    bool Settled() { return xdisplay::WaitUntilSettled(parent->GetMacWindow()); }

    CApplication app;
    std::unique_ptr<CWindow> parent;
};

}  // namespace sheetdisplay
