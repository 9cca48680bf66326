#pragma once

#include "core/types/TCFString.h"
#include "core/types/TFSSpec.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// The folder that receives the job's intermediate encoded streams, and its temporary names. A file
// is written under its name plus ".tmp" and renamed once whole, so that an interrupted encode is
// never taken for a finished one. The application points the folder at its converted-items folder,
// the one the user chose; until then it is "Converted Items" in the user's videos folder, where that
// folder lies by default.
struct UMediaConvertedItems {
    static constexpr char kTemporarySuffix[] = ".tmp";
    static constexpr char kDefaultFolderName[] = "Converted Items";

    // Whether the items outlive the job that wrote them: those kept are on the disk before they take
    // their names, those of a folder removed with the job need not be.
    enum class Items { kKept, kRemovedWithTheFolder };
    static void SetFolder(const std::string& folder, Items items = Items::kKept);
    // Asked each time the folder is wanted, from any thread, so that it follows the user's choice; an
    // empty answer or an empty function leaves the folder set last, else the default.
    static void SetFolderSource(std::function<std::string()> source);
    static std::string GetFolder();
    // Whether the items written now go to a folder that the job removes (set with SetFolder).
    static bool ItemsAreRemovedWithTheFolder();
    // While one lives, the thread that made it writes into `folder`, whatever the source says: a job
    // run on a worker gets the folder its caller chose there, and the preferences behind the source
    // are never read from the worker.
    class StThreadFolder {
    public:
        explicit StThreadFolder(std::string folder);
        ~StThreadFolder();
        StThreadFolder(const StThreadFolder&) = delete;
        StThreadFolder& operator=(const StThreadFolder&) = delete;

    private:
        std::string fBefore;
    };
    // "Converted Items" in the user's videos folder ($XDG_VIDEOS_DIR), not made.
    static std::string GetDefaultFolder();
    // The folders the program writes its items in: the default one, the one set, the one the
    // preferences choose. Nothing is made or stored; a listing of the user's media takes them once and
    // asks of every folder it meets whether it is one of them.
    class OwnFolders {
    public:
        OwnFolders();
        bool Holds(const std::string& path) const;

    private:
        std::vector<std::filesystem::path> fFolders;
    };
    // The item of that name in the folder (nothing is made; the folder is made when missing).
    static TFSSpec GetItemSpec(const TCFString& name, int16_t volume);
    // The name with ".tmp" appended, made unique in its folder; nothing is created.
    static TFSSpec MakeFileTemporary(const TFSSpec& file);
    // Renames a ".tmp" file to its name without it. False (and nothing renamed) for a name without
    // ".tmp" or when the rename fails; `permanent` then stays as it was.
    static bool MakeFilePermanent(const TFSSpec& temporary, TFSSpec& permanent);
};
