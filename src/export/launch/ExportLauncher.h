#pragma once

#include "core/types/TCFString.h"
#include "core/types/TFSSpec.h"
#include "export/ExportTexts.h"

#include <cstdint>
#include <string>
#include <vector>

// The texts of the export panels: the format menus, the output descriptions and the launchers' check
// boxes. Its entries keep the numbers that the format tables name.
constexpr int16_t kExportPanelStrings = exporttexts::kList;
constexpr int16_t kLaunchCheckBoxPlain = 63;  // without an application's name
constexpr int16_t kLaunchCheckBoxNamed = 64;  // ^0 the application
// The launchers' own texts in the same list: the kinds of application that take a file, and why a
// launcher cannot hand one over.
constexpr int16_t kLaunchVideoPlayer = 101;
constexpr int16_t kLaunchMusicLibrary = 102;
constexpr int16_t kLaunchMovieEditor = 103;
constexpr int16_t kLaunchDiscAuthoring = 104;
constexpr int16_t kLaunchWebBrowser = 105;
constexpr int16_t kLaunchMailClient = 106;
constexpr int16_t kLaunchNoOpener = 107;  // xdg-open is missing
constexpr int16_t kLaunchNoDiscAuthoring = 108;
constexpr int16_t kLaunchNoApplication = 109;  // ^0 the kind of application
constexpr int16_t kLaunchNotForFormat = 110;

// Hands a finished export file to the application that uses it. Every launcher is one process-wide
// object that lives as long as the process; callers never own one.
//
// The applications are the desktop's: the default application for the file's type through xdg-open,
// or the default web browser or mail client named by the desktop's settings. Files are handed over as
// separate arguments of a program started without a shell and not waited for; no script is run.
class ExportLauncher {
public:
    virtual ~ExportLauncher() = default;

    // The launcher of an export format; never null (formats without one get a launcher that cannot
    // launch). From any thread.
    static ExportLauncher* GetLauncherForFormat(uint32_t format);

    // Whether a file can be handed over at all on this computer.
    virtual bool CanLaunch() const = 0;
    // Why it cannot; empty when it can.
    virtual TCFString GetDisabledReason() const { return TCFString(); }
    // The title of the check box that offers to open the file once the export is done: it names the
    // application, or its kind when its name is not known.
    virtual TCFString GetLaunchCheckBoxTitle() const;
    // 0, or the error: -43 when the file is not there, -50 when the opener could not be started or an
    // argument would be longer than the opener takes. `title` is the name the user gave the export;
    // empty when none.
    virtual int32_t DoLaunch(const TFSSpec& file, const TCFString& title) = 0;
    // The four-character code of the kind of application that takes the file; 0 for none.
    virtual uint32_t GetLaunchAppCreator() const;
    // The name of the application that will take the file; empty when it is not known.
    virtual TCFString GetLaunchAppName() const { return TCFString(); }
    // What to call it when its name is not known.
    virtual TCFString GetDefaultLaunchAppName() const;

    // The longest path, and name, an opener is given, in bytes of UTF-8.
    static constexpr size_t kMaxPathBytes = 1023;
    static constexpr size_t kMaxNameBytes = 255;
    // Starts `program` with `arguments`, each one argument, without a shell; false when it cannot be
    // started.
    static bool StartDetached(const std::string& program, const std::vector<std::string>& arguments);
    // An application of the desktop as its entry in the applications folders names it: its display name
    // and its command line, split into arguments with the entry's field codes still in.
    struct DesktopApplication {
        std::string name;
        std::vector<std::string> exec;
        bool IsValid() const { return !exec.empty(); }
    };
    // The desktop's default application for a MIME type ("x-scheme-handler/mailto" for a kind of
    // address); invalid when none is set or its program is not installed.
    static DesktopApplication FindDefaultApplication(const std::string& mimeType);
    // Starts the application on the file (an absolute path), without a shell: 0, -50 when it cannot be
    // started or the path is longer than an opener takes.
    static int32_t OpenWithApplication(const DesktopApplication& application, const std::string& path);

    // A link to `file` under a name no other process can have taken, in the user's runtime folder
    // (the temporary folder when there is none), made with the file's extension; the link's path, or
    // empty when it cannot be made.
    static std::string MakeAliasFile(const TFSSpec& file);
};
