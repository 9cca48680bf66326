/*
 * Puts the converter's questions, progress and notes on screen, so that the conversion code
 * reaches the user through interfaces alone. Install hands one shared object to both the converter
 * and the movie-edit questions, and must run before either can reach these windows. The progress
 * window and the moving note are returned as owned objects: constructing one shows it, destroying
 * it takes it down, so the caller controls how long it stays by holding the pointer. The remaining
 * calls pass straight to the alert, save dialog, message or beep and keep no state.
 */
#include "audio/files/ui/CQTConverterWindows.h"

#include "core/Log.h"
#include "core/ui/UMessenger.h"
#include "framework/app/CApplication.h"
#include "framework/app/Globals.h"
#include "framework/dialogs/CDLOGDialog.h"
#include "framework/views/CWindow.h"
#include "mainwindow/CProgressDLOG.h"
#include "platform/windowing/Choosers.h"
#include "views/skins/UAlertSound.h"

#include <QApplication>
#include <QWidget>

#include <cstdio>
#include <thread>

namespace {

// How long the note sleeps between looks at its events while it stays up.
constexpr int kEventSliceMilliseconds = 10;
constexpr int16_t kBeepDuration = 7;

// The progress dialog of one export, hidden and gone with this object.
class ExportProgressWindow : public CProgressIndicator {
public:
    explicit ExportProgressWindow(const TCFString& displayName) : fDialog(std::make_unique<CProgressDLOG>())
    {
        fDialog->IProgressDLOG(UQTAudioConverter::kProgressDialog, true, true);
        fDialog->SetString(TCFString(UQTAudioConverter::kConverterStrings, UQTAudioConverter::kStrConverting)
                               .PlugParams(displayName),
                           false);
        // Sets the scale for SetProgress: the amounts reported later are measured against this
        // total, not against bytes or frames of the particular file.
        fDialog->SetTotalToDo(UQTAudioConverter::kProgressTotal);
        fDialog->ShowProgressDLOG(true);
    }
    ~ExportProgressWindow() override
    {
        // A destructor is noexcept by default, so an exception leaving it would end the program;
        // it is logged and dropped here.
        try {
            fDialog->HideProgressDLOG();
        } catch (...) {
            LogCaught();
            // The window goes with the dialog either way.
        }
    }

    void SetProgress(int64_t done) override { fDialog->SetProgress(done); }
    void CheckCancelCondition() override { fDialog->CheckCancelCondition(); }

private:
    std::unique_ptr<CProgressDLOG> fDialog;
};

// Dialog 1200 in front of every window, drawn before the move starts.
class MovingNote : public IQTConverterWindows::ShownWindow {
public:
    MovingNote() : fDirector(std::make_unique<CDLOGDirector>())
    {
        fDirector->IDLOGDirector(UQTAudioConverter::kMovingDialog, gApplication, false);
        CWindow* window = fDirector->GetWindow();
        window->Show();
        window->Select();
        // There may be no widget behind the window, hence the test. repaint() draws at once,
        // whereas update() would wait for an event loop that may not run during the move.
        if (QWidget* widget = window->GetMacWindow()) {
            widget->raise();
            widget->repaint();
        }
        // Qt keeps override cursors on a stack, so this push needs exactly the one
        // restoreOverrideCursor() in the destructor.
        QApplication::setOverrideCursor(Qt::BusyCursor);
        QApplication::processEvents();
    }
    void StayUntil(std::chrono::steady_clock::time_point deadline) override
    {
        // A deadline already past returns at once. Otherwise each pass handles events for up to
        // about 10 ms and then sleeps 10 ms, which keeps the note painted without a busy loop; the
        // return can therefore come slightly after the deadline.
        while (std::chrono::steady_clock::now() < deadline) {
            QApplication::processEvents(QEventLoop::AllEvents, kEventSliceMilliseconds);
            std::this_thread::sleep_for(std::chrono::milliseconds(kEventSliceMilliseconds));
        }
    }
    ~MovingNote() override
    {
        QApplication::restoreOverrideCursor();
        try {
            if (CWindow* window = fDirector->GetWindow())
                window->Hide();
        } catch (...) {
            LogCaught();
            // The window goes with its director either way.
        }
    }

private:
    std::unique_ptr<CDLOGDirector> fDirector;
};

}  // namespace

std::unique_ptr<CProgressIndicator> CQTConverterWindows::OpenExportProgress(const TCFString& displayName)
{
    return std::make_unique<ExportProgressWindow>(displayName);
}

std::unique_ptr<IQTConverterWindows::ShownWindow> CQTConverterWindows::ShowMovingNote()
{
    return std::make_unique<MovingNote>();
}

bool CQTConverterWindows::ConvertAtOwnSpeed(const TCFString& fileName, double rate)
{
    char speed[32];
    // Three decimals, so a rate of 1.5 is shown as "1.500" and 0.99951 as "1.000".
    std::snprintf(speed, sizeof speed, "%0.3f", rate);
    UMessenger::ParamText(fileName, TCFString(speed), TCFString(), TCFString());
    // Any answer other than the refusing item counts as consent.
    return UMessenger::PresentAlert(kOtherSpeedAlert, kItemRefuse) != kItemRefuse;
}

bool CQTConverterWindows::AskSaveConvertedFile(const TCFString& prompt, const TCFString& defaultName,
                                               TFSSpec& place)
{
    return UNavigation::AskSaveFile(prompt, defaultName, kConvertedFileType, place, nullptr,
                                    kSaveChooserCode);
}

void CQTConverterWindows::PostNote(int16_t list, int16_t index, const std::array<TCFString, 4>& params)
{
    UMessenger::PostMessage(list, index, params);
}

void CQTConverterWindows::Beep()
{
    SysBeep(kBeepDuration);
}

void CQTConverterWindows::Install()
{
    // A function-local static is built on the first call and lasts until the program exits, so the
    // two raw pointers stay valid; calling again registers the same object.
    static CQTConverterWindows windows;
    UQTAudioConverter::SetWindows(&windows);
    SetMovieEditQuestions(&windows);
}
