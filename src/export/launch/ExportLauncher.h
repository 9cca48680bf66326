#pragma once

#include "core/types/TCFString.h"
#include "core/types/TFSSpec.h"
#include "export/ExportTexts.h"

#include <cstdint>

// The texts of the export panels: the format menus, the output descriptions and the launchers' check
// boxes. Its entries keep the numbers that the format tables name.
constexpr int16_t kExportPanelStrings = exporttexts::kList;
constexpr int16_t kLaunchCheckBoxPlain = 63;  // without an application's name
constexpr int16_t kLaunchCheckBoxNamed = 64;  // ^0 the application

// Hands a finished export file to the application that uses it. Every launcher is one process-wide
// object that lives as long as the process; callers never own one.
//
// Here every application a format names is the desktop's default application for the file's type:
// the file is given to xdg-open as its one argument, started without a shell and not waited for.
class ExportLauncher {
public:
    virtual ~ExportLauncher() = default;

    // The launcher of an export format; never null (formats without one get a launcher that cannot
    // launch).
    static ExportLauncher* GetLauncherForFormat(uint32_t format);

    // Whether a file can be handed over at all on this computer.
    virtual bool CanLaunch() const = 0;
    // The title of the check box that offers to open the file once the export is done.
    TCFString GetLaunchCheckBoxTitle() const;
    // 0, or the error: -43 when the file is not there, -50 when the opener could not be started.
    // `title` is the name the user gave the export; empty when none.
    virtual int32_t DoLaunch(const TFSSpec& file, const TCFString& title) = 0;
    // The name of the application that will take the file; empty when it is not known.
    virtual TCFString GetLaunchAppName() const { return TCFString(); }
};
