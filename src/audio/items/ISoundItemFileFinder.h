#pragma once

#include "core/types/TFSSpec.h"

#include <cstdint>
#include <optional>

// How a file-based source finds its file again when it was moved or renamed while the project was
// closed: by the file id it kept, or by asking the user. The window layer installs it; without it a
// moved file is simply missing.
class ISoundItemFileFinder {
public:
    virtual ~ISoundItemFileFinder() = default;
    // The file that has that id on the volume, if it is still there.
    virtual std::optional<TFSSpec> ResolveFileID(int16_t volume, uint32_t fileID) = 0;
    // Tells the user that `missing` cannot be found (alert 604, ^0 its name); on the first button asks
    // for the file (a file of that type, prompt 4261), which is set into `chosen`. True when one was
    // chosen.
    virtual bool AskUserToLocate(const TFSSpec& missing, uint32_t fileType, TFSSpec& chosen) = 0;
    // Asks the user for a file of that type without the alert; true when one was chosen.
    virtual bool AskUserForFile(TFSSpec& chosen, uint32_t fileType) = 0;
};
