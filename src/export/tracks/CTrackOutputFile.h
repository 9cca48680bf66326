#pragma once

#include "core/types/CBigFile.h"
#include "core/types/TFSSpec.h"
#include "platform/AsideFile.h"

#include <cstdint>
#include <memory>

// The file an export writes: it is made aside in the target's folder through the one aside file and takes
// the target's name only when Commit is called, so that a failed or cancelled export leaves no new file
// and an old file of that name untouched. Dropped without Commit, it removes what was written. A target
// that is itself a file a caller writes aside (the extraction of a video disc's items) is written into
// as it is: its caller names it, or drops it.
class CTrackOutputFile {
public:
    // Fails with -43 when the target's folder is missing.
    explicit CTrackOutputFile(const TFSSpec& target);
    ~CTrackOutputFile();
    CTrackOutputFile(const CTrackOutputFile&) = delete;
    CTrackOutputFile& operator=(const CTrackOutputFile&) = delete;

    // Creates the file aside and opens it for writing.
    CBigFile& Open(uint32_t creator, uint32_t type);
    // The open file; -38 before Open.
    CBigFile& File();
    // Closes the file (reporting a failure of the last writes) and leaves it aside.
    void Close();
    // Closes, then moves the finished file onto the target, replacing a file of that name.
    void Commit();

    const TFSSpec& GetTarget() const { return fTarget; }
    // The file being written, named through its open descriptor, for the fix-ups made before Commit;
    // nothing before Open.
    TFSSpec GetAside() const;

private:
    void Discard() noexcept;

    TFSSpec fTarget;
    bool fDirect = false;  // the target is a caller's aside file
    platform::AsideFile fAside;
    std::unique_ptr<CBigFile> fFile;
    uint32_t fCreator = 0;
    uint32_t fType = 0;
};
