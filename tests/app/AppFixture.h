#pragma once

#include "app/CZivaCommonApp.h"

#include "framework/app/Globals.h"

// The application of a test: started as the program starts it, with its menus and the copy's disc
// kinds, and deleted at the end.
template <class App>
class StartedApp {
public:
    StartedApp() : fApp(new App) { fApp->InitializeApp(); }
    ~StartedApp() { delete fApp; }
    StartedApp(const StartedApp&) = delete;
    StartedApp& operator=(const StartedApp&) = delete;

    App* operator->() const { return fApp; }
    App* Get() const { return fApp; }

private:
    App* fApp = nullptr;
};
