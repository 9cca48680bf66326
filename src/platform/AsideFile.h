#pragma once

#include "platform/Files.h"

#include <cstdint>
#include <string>

// Every file that is written whole and then takes its name is made here, so that what a reader finds at
// the name is either the old file or the finished new one, and nothing a failure or stop leaves behind.
namespace platform {

// A new file beside its target, under a name made of random letters, renamed over the target once whole.
//
//   AsideFile out;
//   if (const int32_t error = out.Create(target)) ...   // kErrNotAFile when the target is a folder or device
//   ... write through out.Descriptor(), or open out.OpenablePath() ...
//   if (const int32_t error = out.Commit()) ...          // synced, then renamed over the target
//
// The file is made with O_CREAT|O_EXCL|O_NOFOLLOW in the target's folder, so a link or file planted
// under any name is never written through; until Commit() it is removed on every path out (a failure,
// a stop, an exception, the destructor). Commit() renames only the file made here: should something
// else have taken its name meanwhile, it is refused and the target is left as it was.
class AsideFile {
public:
    AsideFile() = default;
    ~AsideFile();
    AsideFile(const AsideFile&) = delete;
    AsideFile& operator=(const AsideFile&) = delete;

    // Makes the file aside for `target` with these permissions (less the umask). A target that exists
    // must be a file or a link; the link itself is what Commit() replaces.
    int32_t Create(const std::string& target, uint32_t permissions = 0666);
    // The open file; writers that take a descriptor write through it.
    int Descriptor() const { return fFile.Descriptor(); }
    File& Output() { return fFile; }
    // A name that opens this very file for writers that open by name (libraries, the 64-bit file
    // class): it goes through the open descriptor, never through the folder entry.
    std::string OpenablePath() const;
    // Whether `path` is such a name, of a file some caller already writes aside: a writer given one
    // writes into it as it is, the caller's Commit() names it.
    static bool IsOpenablePath(const std::string& path);
    // The file's name in the folder, for messages and for the tests of what a run leaves.
    const std::string& Path() const { return fPath; }
    const std::string& Target() const { return fTarget; }
    bool IsOpen() const { return fFile.IsOpen(); }

    // Syncs the data, renames the file over the target and syncs the folder. On a failure the file is
    // removed and the target is untouched.
    int32_t Commit();
    // As Commit(), but kErrDuplicateName (and the file removed) when the target exists by then.
    int32_t CommitWithoutReplacing();
    // Removes the file (nothing when it was committed or never made).
    void Discard();

private:
    int32_t Rename(unsigned flags);

    File fFile;
    File fFolder;
    std::string fTarget;
    std::string fName;  // within the folder
    std::string fPath;
    uint64_t fDevice = 0;
    uint64_t fInode = 0;
};

// A new folder only this user can enter, made by mkdtemp under `parent`, removed with all it holds by
// the destructor.
class TemporaryFolder {
public:
    TemporaryFolder() = default;
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    int32_t Create(const std::string& parent, const std::string& prefix);
    const std::string& Path() const { return fPath; }
    // Removes the folder now and answers how that went.
    int32_t Remove();

private:
    std::string fPath;
};

// kErrOutputIsInput when `output` names the same file as `input` (one device and inode, whatever the
// path, link or hard link); kNoErr when it does not or when `output` does not exist yet.
int32_t RefuseOutputThatIsInput(const std::string& input, const std::string& output);

}  // namespace platform
