#pragma once

#include "core/types/AliasRecord.h"
#include "core/types/TCFString.h"
#include "core/types/TFSSpec.h"
#include "platform/Errors.h"

#include <cstdint>
#include <optional>
#include <string>

// A file that is no longer where a source last read it. Its folder may be gone as well, so it is told
// by its path rather than by a reference.
struct MissingSoundFile {
    std::string lastPath;  // absolute
    int16_t volume = 0;    // the volume it was on; 0 when unknown
    uint32_t fileID = 0;   // its id on that volume; 0 when none was kept
    // Its size and date when last seen: the file that holds its id is taken only when it kept them.
    std::optional<FileStamp> stamp;

    TCFString GetName() const
    {
        const size_t slash = lastPath.rfind('/');
        return TCFString(slash == std::string::npos ? lastPath : lastPath.substr(slash + 1),
                         kCFStringEncodingUTF8);
    }
};

// The file type that asks for a movie rather than a sound: a video disc's movie is told of and chosen
// as a movie, among the files the program opens as movies.
constexpr uint32_t kMissingMovieFileType = uint32_t(platform::FourCharCode("MooV"));

// How a file-based source finds its file again when it was moved or renamed while the project was
// closed: by the file id it kept, or by asking the user. The window layer installs it; without it a
// moved file is simply missing.
class ISoundItemFileFinder {
public:
    virtual ~ISoundItemFileFinder() = default;
    // The file that has the missing file's id on its volume, if it is still there and is the same file:
    // one that kept its name or kind, and its size and date when they were kept.
    virtual std::optional<TFSSpec> ResolveFileID(const MissingSoundFile& missing) = 0;
    // Tells the user that `missing` cannot be found (alert 604, ^0 its name; 605 for a movie); on the
    // first button asks for the file (a file of that type, prompt 4262; 4264 for a movie), which is set
    // into `chosen`. True when one was chosen.
    virtual bool AskUserToLocate(const MissingSoundFile& missing, uint32_t fileType, TFSSpec& chosen) = 0;
    // Asks the user for a file of that type without the alert; true when one was chosen.
    virtual bool AskUserForFile(TFSSpec& chosen, uint32_t fileType) = 0;
};

// Whether a finder is installed: without one nobody is asked, and a moved file is only reported.
bool IsSoundItemFileFinderInstalled();
