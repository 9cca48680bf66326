#pragma once

#include "framework/app/CApplication.h"

#include "core/prefs/CVeskoPrefs.h"
#include "core/prefs/ui/CVeskoPrefsDLOG.h"

#include <memory>

// The framework's test application: documents of one kind, the framework's menus with the demo's two
// commands, and a log of what reached which object.
class CDemoApplication : public CApplication {
public:
    CDemoApplication() = default;

    void InitializeApp() override;
    void SetUpMenus() override;
    // A clipboard that can show what it holds.
    void MakeClipboard() override;
    void CreateDocument() override;
    void DoCommand(int32_t command) override;
    void UpdateMenus() override;
    // The show-preferences event opens the preferences window, as its menu item does.
    void DoShowPreferencesEvent() override;
    void Exit() override;

private:
    // Each menu writes the state of its items to the log once the command chain has enabled them.
    void LogMenusWhenShown();
    // A worker thread whose body fails: its failure is shown in one alert and the worker ends.
    void StartFailingWorker();
    // The settings dialog, modal: its number field refuses what is out of its range.
    void RunSettingsDialog();

    int32_t fDocuments = 0;
    int32_t fCopies = 1;
    std::unique_ptr<CVeskoPrefs> fPrefs;
    CPrefsUIServices fPrefsServices;
};
