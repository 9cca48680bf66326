#pragma once

#include "app/CZivaCommonApp.h"
#include "app/CZivaCommonDoc.h"

#include "core/prefs/CVeskoPrefs.h"
#include "core/ui/UMessenger.h"
#include "framework/app/Globals.h"
#include "platform/scsi/SimulatedDrive.h"
#include "recording/CRecorder.h"
#include "recording/URecorder.h"
#include "recording/devices/UDeviceList.h"

#include "support/SmallFileSystem.h"
#include "support/TestFiles.h"

#include <QString>
#include <QWidget>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// A case's simulated drives go with it: the variable that names them, and the lists that the last scan
// made of them, which would show a later case in the same process a drive that is no longer there.
inline void ForgetSimulatedDrives()
{
    ::unsetenv(platform::scsi::kSimulatedDrivesVariable);
    URecorder::SetCurrentRecorder(nullptr);
    UDeviceList::Scan(nullptr, kScanAll);
    URecorder::FindRecorder();
}

// The application of a test: started as the program starts it, with its menus and the copy's disc
// kinds, and deleted at the end.
template <class App>
class StartedApp {
public:
    // The user of a test has been through the first start: no setup assistant stands in the way.
    StartedApp() : fApp(new App)
    {
        fApp->InitializeApp();
        if (gPrefs != nullptr && gPrefs->GetLastSetupAssistantRunVersion() == 0)
            gPrefs->SetLastSetupAssistantRunVersion(1);
    }
    ~StartedApp() { delete fApp; }
    StartedApp(const StartedApp&) = delete;
    StartedApp& operator=(const StartedApp&) = delete;

    App* operator->() const { return fApp; }
    App* Get() const { return fApp; }

private:
    App* fApp = nullptr;
};

// The program as a user starts it, in a home of its own, with its main document and window made.
template <class App, class Document>
class StartedMainDocument {
public:
    StartedMainDocument()
    {
        fApp->CreateDocument();
        fDocument = CZivaCommonDoc::GetMain<Document>(true);
    }
    // The document's window, on show; null without a document or window.
    QWidget* ShownWindow() const
    {
        QWidget* window = fDocument != nullptr ? fDocument->GetWindowWidget() : nullptr;
        if (window != nullptr)
            window->show();
        return window;
    }

    SavedHome fSavedHome;
    PrivateHome fHome;
    StartedApp<App> fApp;
    Document* fDocument = nullptr;
};

// Answers every alert with its default button, or the button of the text asked for, and keeps what
// they said.
class AlertsSeen : public IAlertAnswerer {
public:
    AlertsSeen() { fPrevious = SetAlertAnswerer(this); }
    ~AlertsSeen() override { SetAlertAnswerer(fPrevious); }
    AlertsSeen(const AlertsSeen&) = delete;
    AlertsSeen& operator=(const AlertsSeen&) = delete;
    std::optional<int16_t> AnswerAlert(const AlertRequest& request) override
    {
        fTexts.push_back(request.message.Ref());
        fExplanations.push_back(request.explanation.Ref());
        fDetails.push_back(request.details.Ref());
        fTypes.push_back(request.alertType);
        for (size_t i = 0; i < request.buttons.size(); ++i)
            if (!fAnswer.isEmpty() && request.buttons[i].Ref() == fAnswer)
                return int16_t(i + 1);
        return request.defaultButton;
    }
    std::vector<QString> fTexts;
    std::vector<QString> fExplanations;
    std::vector<QString> fDetails;  // under the disclosure: where a failure was raised
    std::vector<int16_t> fTypes;    // the icon: stop for an error, note for a notice
    QString fAnswer;

private:
    IAlertAnswerer* fPrevious = nullptr;
};
