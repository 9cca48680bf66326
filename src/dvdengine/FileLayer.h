#pragma once

// The engine's file-system work, over the POSIX calls. Paths are UTF-8 and may use "/" or "\" as the
// separator; a component that does not exist as written is looked up without regard to letter case, so
// a path ending in video_ts.ifo opens VIDEO_TS.IFO. A path is never a pattern: "*" and "?" in it are
// plain characters.

#include "dvdengine/Strings.h"

#include <cstdint>
#include <string>
#include <vector>

namespace dvdengine {

// Told of every descriptor the layer opens and closes, so that the job driver can close what a
// cancelled or failed copy leaves open. The job driver installs one; without one nothing is told.
class IOpenFileRegistry {
public:
    virtual void Opened(int descriptor) = 0;
    virtual void Closed(int descriptor) = 0;

protected:
    ~IOpenFileRegistry() = default;
};
// Returns the registry that was installed before; null removes it.
IOpenFileRegistry* SetOpenFileRegistry(IOpenFileRegistry* registry);

// While one lives on a thread, the case-blind lookups of that thread list each folder once, for work that
// looks up many names in folders it does not change: the analysis of a source looks for every file a
// DVD-Video folder may hold, most of them missing. What the layer itself changes in a folder (a file
// created, a folder made, files deleted) drops the listings taken so far.
class StFolderListings {
public:
    StFolderListings();
    ~StFolderListings();
    StFolderListings(const StFolderListings&) = delete;
    StFolderListings& operator=(const StFolderListings&) = delete;
};

// An opaque handle over a descriptor; null is no file.
using FHANDLE = void*;

// The path with "\" turned into "/" and each component that is missing as written replaced by the
// first entry of its folder (in byte order) that equals it without regard to ASCII letter case.
// Components are never wildcards; the path itself when nothing matches.
CString NormalizePathname(const CString& path);

// The entries of the folder of `path` whose names match its last component by `LRMatch` (which may
// hold "*" and "?"), in byte order; the folder part is a plain path. A path ending with "/" lists the
// whole folder. With `keepPath`, a list that would be empty holds the path itself.
std::vector<CString> PartiallyInsensitiveGlob(const CString& path, bool keepPath);

// Wildcard match with "*" and "?", ASCII letters compared without case.
bool LRMatch(const char* pattern, const char* name);

// Whether the name is one of a DVD-Video folder's: VIDEO_TS.IFO, .BUP, .VOB, VTS_nn_0.IFO, .BUP and
// VTS_nn_k.VOB for k 0 to 9, letters without case.
bool IsDvdFileName(const char* name);

// Read only, or with `write` read and write, created when missing and emptied when present.
FHANDLE FOpen(const char* path, bool write);
// The caller's open flags (this system's O_ constants), permission bits 0755; the descriptor or -1.
int QlvOpen(const CString& path, int flags);
// A read or write that the system failed: which file, where in it, and the system's error number. The
// engine hands its callers a code; this is what a user needs to be told beside it.
struct TransferFailure {
    enum class Kind { None, Read, Write };
    Kind kind = Kind::None;
    std::string path{};   // as the system resolves the descriptor, empty when it cannot
    int64_t offset = -1;  // the byte of the file at which the transfer failed, -1 when not known
    int error = 0;        // errno
};

// The transfers that failed since the last call, the first on each file, in order, and forgets them;
// at most kMostNotedFailures. One job runs at a time, on whichever threads: it takes the record before it
// starts and again when it ends.
constexpr size_t kMostNotedFailures = 16;
std::vector<TransferFailure> TakeTransferFailures();
// Notes a failure of a transfer on `descriptor`, which stands at `offset` (-1: at its own position).
// The layer's own reads and writes note theirs; a reader that calls the system itself notes its own.
void NoteTransferFailure(TransferFailure::Kind kind, int descriptor, int64_t offset, int error);

// One read or write of size times count bytes (at most 2^32 - 1); the bytes moved or -1.
int64_t FRead(void* buffer, int64_t size, int64_t count, FHANDLE handle);
int64_t FWrite(const void* buffer, int64_t size, int64_t count, FHANDLE handle);
int64_t QlvRead(int descriptor, void* buffer, int64_t count);
int64_t QlvWrite(int descriptor, const void* buffer, int64_t count);
// The new position or -1.
int64_t FSeek(FHANDLE handle, int64_t offset, int origin);
// 0 when it cannot be told.
int64_t FSize(FHANDLE handle);
void FClose(FHANDLE handle);
int QlvClose(int descriptor);

// The descriptor behind a handle, -1 for none.
int DescriptorOf(FHANDLE handle);

// Whether both paths name the same file or folder (the same device and inode), however they are
// written: how a source and a destination are told apart.
bool SameItem(const CString& first, const CString& second);

// Permission bits 0755; true when made.
bool CreateDirectory(const CString& path, int ignored = 0);
// True when the path names something that is not a folder.
bool FExists(const CString& path);
bool FileExists(const _bstr_t& path);
// Blocks of 2,048 bytes available to unprivileged users on the volume of the path; 0 when unknown.
int32_t GetDiskFreeBlocks(const wchar_t* path);
// Deletes the files of the pattern's folder whose names match its last component (`LRMatch`) and are
// DVD-Video file names (`IsDvdFileName`): nothing else of the folder goes, whatever the pattern says.
void DeleteAllFiles(const wchar_t* pattern);

}  // namespace dvdengine
