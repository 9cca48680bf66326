#pragma once

#include "core/types/CNavigationFilter.h"
#include "core/types/TCFString.h"
#include "core/types/TFSSpec.h"

#include <QWidget>

#include <cstdint>
#include <string>
#include <vector>

// The file choosers: non-native file dialogs (so that a custom area fits in and a test can answer
// them through IModalAnswerer). Drops into the program's windows are refused while one runs.

// File types of a chooser: four-character types, each shown as the extensions given for it.
struct FileTypeFilter {
    uint32_t type = 0;
    QString description;
    QStringList extensions;  // "iso", "dmg"; empty (and no names): any file
    QStringList names;       // whole names, such as "VIDEO_TS": folders of that name are what is chosen
};
using LFileTypeList = std::vector<FileTypeFilter>;

// A chooser asks its filter (ShouldShow) about files only; folders are always shown, so that it can be
// walked. A chooser given types offers "All Files" after them. A chooser given no place starts in the
// folder the last one ended in (kept from run to run), else in the home folder.

// The custom area of a chooser: a widget of the handler's, added below the file list, and a last
// word before the chooser closes with a choice.
class CNavEventHandler {
public:
    virtual ~CNavEventHandler() = default;
    virtual QWidget* MakeCustomArea(QWidget* parent) = 0;
    // Answers false to keep the chooser open.
    virtual bool AcceptChoice(const std::vector<std::string>& paths)
    {
        (void)paths;
        return true;
    }
    // Whether a save makes a folder under the typed name: an existing folder of that name is then
    // replaced (once the user confirms) rather than gone into.
    virtual bool SavesFolder() const { return false; }
};

constexpr uint32_t kNavAllowMultipleFiles = 128;
// A chooser of objects whose typed folder is opened, as a chooser of files opens it, rather than
// chosen: a folder is chosen by picking it in the list, or, with nothing typed or picked, by taking the
// folder on show.
constexpr uint32_t kNavTypedFolderOpens = 0x10000;
// A chooser of movies: until the user has ended a chooser somewhere, it starts in the Videos folder.
constexpr uint32_t kNavStartInVideos = 0x20000;

// Were drops refused because a chooser runs.
bool DropsSuppressed();

// A path as a user types it, with a leading "~" or "~/" standing for the home folder.
QString WithHomeExpanded(const QString& typed);

class UNavigation {
public:
    // One file of the given types (null or empty: any file).
    static bool AskOpenOneFile(TFSSpec& spec, const LFileTypeList* fileTypes, uint32_t flags);
    static bool AskChooseAnyFile(TFSSpec& chosen, const LFileTypeList* types, uint32_t flags,
                                 const TCFString* title, CNavigationFilter* filter,
                                 const TFSSpec* defaultLocation, bool);
    static bool AskChooseAnyFiles(std::vector<TFSSpec>& chosen, const LFileTypeList* types, uint32_t flags,
                                  const TCFString* title, CNavigationFilter* filter, int32_t maxCount);
    // One file or folder.
    static bool AskChooseObject(TFSSpec& chosen, uint32_t flags, const TCFString* title,
                                CNavigationFilter* filter, const TFSSpec* defaultLocation, bool,
                                const LFileTypeList* types = nullptr);
    // Files and folders; they come back sorted by path.
    static bool AskChooseObjects(std::vector<TFSSpec>& chosen, uint32_t flags, const TCFString* title,
                                 CNavigationFilter* filter, int32_t maxCount,
                                 const LFileTypeList* types = nullptr);
    static bool SingleCheckAskChooseObjects(std::vector<TFSSpec>& chosen, bool& check,
                                            const TCFString& prompt, const TCFString& checkTitle,
                                            const TCFString* title, CNavigationFilter* filter,
                                            int32_t maxCount);
    // The folder starts at `folder` when it is valid; `folderID` gets the chosen folder's node id.
    static bool AskChooseFolder(TFSSpec& folder, int32_t& folderID, uint32_t flags, const TCFString* prompt);
    // `replacing` tells whether the chosen file exists (the chooser has asked the user to confirm).
    static bool AskSaveFile(const TCFString& prompt, const TCFString& name, uint32_t fileType, TFSSpec& spec,
                            bool* replacing, uint32_t flags);
    // A file of one kind: the chooser offers that kind's filter (and All Files), and a typed name
    // without the kind's first extension gets it before the chooser asks about replacing.
    static bool AskSaveFileOfType(const TCFString& prompt, const TCFString& name, const FileTypeFilter& type,
                                  TFSSpec& spec, bool* replacing);
    static bool NavCustomAskSaveFile(const TCFString& prompt, const TCFString& name, uint32_t fileType,
                                     TFSSpec& spec, CNavEventHandler& handler, bool* replacing,
                                     uint32_t flags);
    static bool NavCustomAskChooseFolder(TFSSpec& folder, int32_t& folderID, CNavEventHandler& handler,
                                         const TCFString* prompt, CNavigationFilter* filter, uint32_t flags);
};
