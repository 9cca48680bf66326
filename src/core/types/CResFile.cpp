/*
 * Keeps a process-wide table of open resource files, guarded by one mutex, and a current file for
 * each thread. UResFiles works on that table by reference number; a CResFile holds one such number
 * and turns failures into exceptions. Resources are read and changed in a parsed map in memory,
 * and changes reach the disk only through Update or Close. Most outcomes are also recorded as the
 * thread's last resource error.
 */
#include "core/types/CResFile.h"

#include "core/Failure.h"
#include "core/Log.h"
#include "core/types/FilesInternal.h"
#include "core/types/UFSSpec.h"
#include "platform/ResourceFiles.h"

#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

using namespace files_internal;

namespace {

// Store and Remove set the changed flag, and only a successful write clears it, so a failed Update
// can be tried again.
struct OpenResourceFile {
    std::string path;
    bool writable = false;
    platform::ResourceMap map;
    platform::ResourcePlace place = platform::ResourcePlace::kDataFork;
    bool changed = false;
    uint64_t order = 0;  // newer files are searched first
};

// The mutex covers the table, both counters and the contents of the files in it. A pointer to an
// entry may be used only while the mutex is held, because Close on another thread can take the
// entry away.
struct ResourceFiles {
    std::mutex mutex;
    std::map<int16_t, std::unique_ptr<OpenResourceFile>> files;
    int16_t next = 0;
    uint64_t opened = 0;
};

ResourceFiles& Files()
{
    static ResourceFiles files;
    return files;
}

// 0 means no current file; the numbers handed out start at 1.
thread_local int16_t tCurrentFile = 0;

// The stored form of a map; the encoder checks what it writes and may refuse.
template <class Map>
int32_t EncodeMap(const Map& map, std::vector<uint8_t>& bytes)
{
    // The test has to stand in a template: the branch that does not fit the map's Encode is then
    // dropped instead of failing to compile.
    if constexpr (requires { map.Encode(bytes); }) {
        return map.Encode(bytes);
    } else {
        bytes = map.Encode();
        return kNoErr;
    }
}

int32_t WriteMap(const std::string& path, const platform::ResourceMap& map, platform::ResourcePlace place)
{
    std::vector<uint8_t> bytes;
    // Encoding comes first, so a map that the encoder refuses never touches the file.
    const int32_t result = EncodeMap(map, bytes);
    return result != kNoErr ? result : platform::WriteResourceFile(path, bytes, place);
}

// Records the outcome as this thread's last resource error, and answers it.
int32_t Recorded(int32_t code)
{
    SetResError(code);
    return code;
}

// Recording comes before the check, so the code can still be read after the exception. Callers
// rely on this not returning for an error: they go on to use what they tested.
void CheckRecorded(int32_t code)
{
    Check(Recorded(code));
}

int32_t Write(OpenResourceFile& file)
{
    // Tested before the permission, so an unchanged read-only file closes without an error.
    if (!file.changed)
        return kNoErr;
    if (!file.writable)
        return kErrPermission;
    // The map is written aside and renamed into place, so a failed write leaves the old one whole.
    const int32_t result = WriteMap(file.path, file.map, file.place);
    if (result == kNoErr)
        file.changed = false;
    return result;
}

// The caller holds the mutex.
OpenResourceFile* CurrentLocked(ResourceFiles& files)
{
    const auto found = files.files.find(tCurrentFile);
    return found == files.files.end() ? nullptr : found->second.get();
}

std::optional<std::vector<uint8_t>> Load(const OpenResourceFile& file, platform::ResType type, int16_t id)
{
    // The bytes go into a vector of their own, so the result outlives the lock.
    std::vector<uint8_t> data;
    if (file.map.Load(type, id, data) != kNoErr)
        return std::nullopt;
    return data;
}

void CheckExists(const std::string& itemPath)
{
    platform::ItemInfo info;
    if (platform::GetItemInfo(itemPath, info) != 0)
        CheckRecorded(kErrFileNotFound);
}

// Makes the file of the stored map open and current.
int16_t OpenFrom(const std::string& itemPath, int8_t permission, StoredResourceMap stored)
{
    auto file = std::make_unique<OpenResourceFile>();
    file->path = itemPath;
    file->writable = permission != kFileReadPermission;
    file->place = stored.place;
    // A file without a map can be opened for writing and starts with an empty one; for reading
    // there is nothing to offer.
    if (stored.bytes.empty() && !file->writable)
        CheckRecorded(kErrResourceNotFound);
    // Parsing is done before the lock is taken, so a damaged map leaves the table as it was and
    // other threads do not wait for it.
    if (!stored.bytes.empty())
        CheckRecorded(platform::ResourceMap::Parse(stored.bytes, file->map));

    ResourceFiles& files = Files();
    std::lock_guard lock(files.mutex);
    int16_t refNum = 0;
    // Tries each number from 1 to 0x7FFF at most once, going on from the last one given. After
    // 0x7FFF comes 1; if 1 is still open, 2 is tried. 0 is never given out, which lets it mean
    // failure here and "no file" elsewhere.
    for (int tries = 0; tries < 0x7FFF && refNum == 0; ++tries) {
        files.next = files.next >= 0x7FFF ? 1 : int16_t(files.next + 1);
        if (!files.files.count(files.next))
            refNum = files.next;
    }
    if (refNum == 0)
        CheckRecorded(kErrTooManyFiles);
    // Reference numbers wrap and are reused, so they cannot tell which file is newer; this counter
    // can.
    file->order = ++files.opened;
    files.files.emplace(refNum, std::move(file));
    tCurrentFile = refNum;
    Recorded(kNoErr);
    return refNum;
}

}  // namespace

int16_t UResFiles::Open(const std::string& itemPath, int8_t permission)
{
    CheckExists(itemPath);
    StoredResourceMap stored;
    CheckRecorded(platform::ReadResourceFile(itemPath, stored.bytes, stored.place));
    return OpenFrom(itemPath, permission, std::move(stored));
}

int16_t UResFiles::OpenStored(const std::string& itemPath, int8_t permission, StoredResourceMap stored)
{
    CheckExists(itemPath);
    return OpenFrom(itemPath, permission, std::move(stored));
}

int32_t UResFiles::Close(int16_t refNum)
{
    // Declared outside the locked block so that the write below runs after the mutex is released.
    // The entry has left the table by then, so the number is no longer valid even if the write
    // fails.
    std::unique_ptr<OpenResourceFile> file;
    {
        ResourceFiles& files = Files();
        std::lock_guard lock(files.mutex);
        const auto found = files.files.find(refNum);
        if (found == files.files.end())
            return Recorded(kErrBadFileRef);
        file = std::move(found->second);
        files.files.erase(found);
    }
    // Only the calling thread's selection is reset.
    if (tCurrentFile == refNum)
        tCurrentFile = 0;
    return Recorded(file->changed ? Write(*file) : kNoErr);
}

int32_t UResFiles::Update(int16_t refNum)
{
    ResourceFiles& files = Files();
    // Held during the write, unlike in Close, because the entry stays in the table where other
    // threads can reach it.
    std::lock_guard lock(files.mutex);
    const auto found = files.files.find(refNum);
    if (found == files.files.end())
        return Recorded(kErrBadFileRef);
    return Recorded(Write(*found->second));
}

bool UResFiles::IsOpenRefNum(int16_t refNum)
{
    ResourceFiles& files = Files();
    std::lock_guard lock(files.mutex);
    return files.files.count(refNum) != 0;
}

int16_t UResFiles::CurResFile()
{
    return tCurrentFile;
}

int32_t UResFiles::UseResFile(int16_t refNum)
{
    // 0 is accepted and leaves the thread without a current file.
    if (refNum != 0 && !IsOpenRefNum(refNum))
        return Recorded(kErrBadFileRef);
    tCurrentFile = refNum;
    return Recorded(kNoErr);
}

std::optional<std::vector<uint8_t>> UResFiles::Get1Resource(platform::ResType type, int16_t id)
{
    ResourceFiles& files = Files();
    std::lock_guard lock(files.mutex);
    const OpenResourceFile* file = CurrentLocked(files);
    auto data = file ? Load(*file, type, id) : std::nullopt;
    Recorded(data ? kNoErr : kErrResourceNotFound);
    return data;
}

std::optional<std::vector<uint8_t>> UResFiles::Get1IndResource(platform::ResType type, int16_t index)
{
    ResourceFiles& files = Files();
    std::lock_guard lock(files.mutex);
    const OpenResourceFile* file = CurrentLocked(files);
    const platform::Resource* resource = file ? file->map.GetIndexed(type, index) : nullptr;
    // The index only serves to find the id; the data is then loaded by id as in Get1Resource.
    auto data = resource ? Load(*file, type, resource->id) : std::nullopt;
    Recorded(data ? kNoErr : kErrResourceNotFound);
    return data;
}

std::optional<std::vector<uint8_t>> UResFiles::GetResource(platform::ResType type, int16_t id)
{
    ResourceFiles& files = Files();
    std::lock_guard lock(files.mutex);
    const OpenResourceFile* current = CurrentLocked(files);
    std::vector<const OpenResourceFile*> chain;
    // Takes the current file and those opened before it, or all files when there is no current
    // one. With orders 1, 2 and 3 and the second file current, the search goes through 2, then 1,
    // and skips 3.
    for (const auto& [refNum, file] : files.files)
        if (!current || file->order <= current->order)
            chain.push_back(file.get());
    std::sort(chain.begin(), chain.end(), [](auto* a, auto* b) { return a->order > b->order; });
    for (const OpenResourceFile* file : chain)
        if (auto data = Load(*file, type, id)) {
            Recorded(kNoErr);
            return data;
        }
    Recorded(kErrResourceNotFound);
    return std::nullopt;
}

int32_t UResFiles::Count1Resources(platform::ResType type)
{
    ResourceFiles& files = Files();
    std::lock_guard lock(files.mutex);
    const OpenResourceFile* file = CurrentLocked(files);
    // Unlike the lookups, this leaves the last resource error untouched.
    return file ? file->map.Count(type) : 0;
}

namespace {

// The current file, for a change: it must be open for writing.
OpenResourceFile& WritableCurrentLocked(ResourceFiles& files)
{
    OpenResourceFile* file = CurrentLocked(files);
    if (!file)
        CheckRecorded(kErrBadFileRef);
    if (!file->writable)
        CheckRecorded(kErrPermission);
    return *file;
}

}  // namespace

void UResFiles::Store(platform::ResType type, int16_t id, std::span<const uint8_t> hostOrder,
                      const std::optional<std::string>& name)
{
    ResourceFiles& files = Files();
    std::lock_guard lock(files.mutex);
    OpenResourceFile& file = WritableCurrentLocked(files);
    CheckRecorded(file.map.Store(type, id, hostOrder, name));
    // Reached only when the map took the change, so a refused one does not cause a rewrite.
    file.changed = true;
}

void UResFiles::Remove(platform::ResType type, int16_t id)
{
    ResourceFiles& files = Files();
    std::lock_guard lock(files.mutex);
    OpenResourceFile& file = WritableCurrentLocked(files);
    CheckRecorded(file.map.Remove(type, id));
    file.changed = true;
}

StCurResFile::StCurResFile(int16_t refNum) : fSaved(UResFiles::CurResFile())
{
    // If the number is not open, the selection stays as it was and the failure shows only in the
    // last resource error.
    UResFiles::UseResFile(refNum);
}

StCurResFile::~StCurResFile()
{
    // This records an outcome too, so read the last resource error before this object goes.
    UResFiles::UseResFile(fSaved);
}

CResFile::CResFile() : CFile(true) {}

CResFile::~CResFile()
{
    // No exception may leave a destructor. The virtual call resolves to this class here, so a
    // further derived class's DoClose does not run.
    try {
        DoClose(false);
    } catch (...) {
        LogCaught();
        std::fprintf(stderr, "closing the resource file %s failed\n", fSpec.GetPOSIXPath().c_str());
    }
}

void CResFile::Open(int8_t permission)
{
    // The earlier file is closed with errors checked, so a failed write of its changes stops the
    // new one from being opened.
    if (IsOpen())
        DoClose(true);
    try {
        fRefNum = UResFiles::Open(fSpec.GetPOSIXPath(), permission);
    } catch (...) {
        fRefNum = 0;
        throw;
    }
}

void CResFile::OpenStored(int8_t permission, StoredResourceMap stored)
{
    if (IsOpen())
        DoClose(true);
    try {
        fRefNum = UResFiles::OpenStored(fSpec.GetPOSIXPath(), permission, std::move(stored));
    } catch (...) {
        fRefNum = 0;
        throw;
    }
}

bool CResFile::IsOpen() const
{
    return fRefNum != 0;
}

void CResFile::CreateNew(uint32_t, uint32_t)
{
    // The type and creator are not kept: the file holds its resources itself and needs no side file.
    if (!fSpec.Exists())
        UFSSpec::CreateFile(fSpec, 0, 0);
    const std::string path = fSpec.GetPOSIXPath();
    std::vector<uint8_t> fork;
    platform::ResourcePlace place = platform::ResourcePlace::kDataFork;
    CheckRecorded(platform::ReadResourceFile(path, fork, place));
    // Only a file without a map gets an empty one; calling this on a file that has resources keeps
    // them.
    if (fork.empty())
        CheckRecorded(WriteMap(path, platform::ResourceMap(), place));
}

void CResFile::DoClose(bool checkErrors)
{
    if (!IsOpen())
        return;
    const int16_t refNum = fRefNum;
    // Cleared before closing, so the object counts as closed even when the check below throws, and
    // a second call returns at once.
    fRefNum = 0;
    const int32_t result = UResFiles::Close(refNum);
    if (result != kNoErr && !checkErrors)
        std::fprintf(stderr, "writing the resource file %s failed: error %d\n", fSpec.GetPOSIXPath().c_str(),
                     int(result));
    if (checkErrors)
        Check(result);
}

void CResFile::MakeCurrent()
{
    // With no file open this passes 0 and so clears the thread's selection.
    CheckRecorded(UResFiles::UseResFile(fRefNum));
}

bool CResFile::HasResFork() const
{
    StoredResourceMap stored;
    return ReadStoredMap(stored) && !stored.bytes.empty();
}

bool CResFile::ReadStoredMap(StoredResourceMap& stored) const
{
    // Reads from disk, so changes still waiting in an open map do not appear.
    return platform::ReadResourceFile(fSpec.GetPOSIXPath(), stored.bytes, stored.place) == kNoErr;
}

void CResFile::Update()
{
    if (!IsOpen())
        CheckRecorded(kErrFileNotOpen);
    CheckRecorded(UResFiles::Update(fRefNum));
}
