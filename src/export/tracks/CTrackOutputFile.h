#pragma once

#include "core/types/CBigFile.h"
#include "core/types/TFSSpec.h"

#include <cstdint>
#include <memory>

// The file an export writes: it is made under a hidden temporary name in the target's folder and takes
// the target's name only when Commit is called, so that a failed or cancelled export leaves no new file
// and an old file of that name untouched. Dropped without Commit, it removes what was written.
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
    const TFSSpec& GetAside() const { return fAside; }

private:
    void Discard() noexcept;

    TFSSpec fTarget;
    TFSSpec fAside;
    std::unique_ptr<CBigFile> fFile;
    bool fCreated = false;
    bool fCommitted = false;
};
