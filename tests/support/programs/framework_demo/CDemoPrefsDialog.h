#pragma once

#include "core/prefs/ui/VeskoPrefsDialog.h"

// The application's preferences window as the demo shows it: it writes to the log where its controls
// are and what each of them did, so that a driver outside can click them and check the outcome.
class CDemoPrefsDialog : public VeskoPrefsDialog {
public:
    void IPrefsDialog();
    int32_t ProcessHICommand(uint32_t command) override;
    void PasswordChanged(const TCFString& password, void* tag, bool cancelled) override;

private:
    void LogPlaces();
    void WatchPasswordSheet();

    CSetPasswordDialog* fWatched = nullptr;
};
