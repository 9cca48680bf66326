#pragma once

#include "app/CQuilvarDoc.h"
#include "app/MainModeControllers.h"
#include "dvdcopy/CQuilvarDisc.h"
#include "images/UImageMounter.h"
#include "images/compressed/CImageFileFormats.h"
#include "platform/MainLoop.h"
#include "support/TestFiles.h"

#include <cstdlib>
#include <filesystem>

// The world a copy document lives in: the main loop (the mounter announces volumes through its
// queue), the copy's discs, image formats and mode controllers of this version, and temporary items in
// `temporary`, a folder of the test's own.
class StCopyModes {
public:
    explicit StCopyModes(const std::filesystem::path& temporary)
    {
        static int argc = 1;
        static char name[] = "app_tests";
        static char* argv[] = {name, nullptr};
        platform::InitializeMainLoop(argc, argv);
        std::filesystem::create_directories(temporary);
        setenv("TMPDIR", temporary.c_str(), 1);
        UImageMounter::SetHelperPath((ProgramFolder() / "quilvar-mount").string());
        InstallQuilvarDiscs();
        CImageFileFormats::InstallDefault();
        ClearMakers();
        InstallQuilvarModeControllers();
    }
    ~StCopyModes()
    {
        ClearMakers();
        unsetenv("TMPDIR");
    }
    StCopyModes(const StCopyModes&) = delete;
    StCopyModes& operator=(const StCopyModes&) = delete;

private:
    static void ClearMakers()
    {
        for (int role = 0; role < kModeControllerCount; ++role)
            SetModeControllerMaker(EModeController(role), nullptr);
    }
};
