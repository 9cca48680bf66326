// The copy document in its window, with the copy modes of this version and its temporary items in a
// folder of the test's own, for the tests of the copy modes.
#pragma once

#include "AppFixture.h"

#include "app/CQuilvarDoc.h"
#include "app/MainModeControllers.h"

#include "core/prefs/CVeskoPrefs.h"
#include "dvdcopy/CQuilvarDisc.h"
#include "images/compressed/CImageFileFormats.h"
#include "platform/MainLoop.h"
#include "support/TestFiles.h"
#include "support/dvd/TestDisc.h"

#include <cstdlib>
#include <filesystem>

// A generated DVD of `titles` titles of `seconds` each; with `mainSeconds`, the first is that long.
inline std::filesystem::path GeneratedDisc(int titles, int seconds, int mainSeconds = 0)
{
    TestDiscOptions options;
    options.titles = titles;
    options.seconds = seconds;
    if (mainSeconds > 0)
        options.mainSeconds = mainSeconds;
    return TestDisc(options);
}

class CopyDocument {
public:
    CopyDocument()
    {
        static int argc = 1;
        static char name[] = "app_tests";
        static char* argv[] = {name, nullptr};
        platform::InitializeMainLoop(argc, argv);
        std::filesystem::create_directories(fTemporary);
        setenv("TMPDIR", fTemporary.c_str(), 1);
        InstallQuilvarDiscs();
        CImageFileFormats::InstallDefault();
        ResetModeControllers();
        InstallQuilvarModeControllers();
        // A new document shows the kind of disc the last one showed, which the settings keep: the case
        // starts from the kind a first start shows, whatever an earlier case's last document was, or a
        // folder it opens goes into that kind's list instead of the folder copy.
        if (gPrefs != nullptr)
            gPrefs->SetDiscType(kFallbackDiscType);
        fDocument = new CQuilvarDoc;
        fDocument->InitializeDoc(fApp.Get(), false);
    }
    ~CopyDocument()
    {
        // The preferences keep the last disc type for the next document: leave the one a start gets.
        fDocument->SetDiscType(kFallbackDiscType);
        delete fDocument;
        if (gPrefs != nullptr)
            gPrefs->SetDiscType(kFallbackDiscType);
        ResetModeControllers();
        unsetenv("TMPDIR");
    }
    CopyDocument(const CopyDocument&) = delete;
    CopyDocument& operator=(const CopyDocument&) = delete;

    template <class Controller>
    Controller* Current() const
    {
        return dynamic_cast<Controller*>(fDocument->GetCurrentUIController());
    }
    CQuilvarDisc* Disc() const { return dynamic_cast<CQuilvarDisc*>(fDocument->GetDisc()); }

    TempFolder fWork;
    std::filesystem::path fTemporary = fWork / "tmp";
    StartedApp<CZivaCommonApp> fApp;
    CQuilvarDoc* fDocument = nullptr;

private:
    static void ResetModeControllers()
    {
        for (int role = 0; role < kModeControllerCount; ++role)
            SetModeControllerMaker(EModeController(role), nullptr);
    }
};
