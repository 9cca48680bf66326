#pragma once

#include "core/types/CFile.h"
#include "platform/ResourceFiles.h"
#include "platform/Resources.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// A file's stored resource map as read, and the place it was read from, which is where it is written back.
struct StoredResourceMap {
    std::vector<uint8_t> bytes;
    platform::ResourcePlace place = platform::ResourcePlace::kDataFork;
};

// A file's resources, opened as a resource file: they live in memory while it is open and are written
// back, aside and renamed into place, by Update and Close. The program's own files keep the resource map
// in the file itself; one found only in the AppleDouble side file (a foreign file, or one of ours from
// before) is read from there, and written back there only when the file's data is something else.
class CResFile : public CFile {
public:
    CResFile();
    // Closes without reporting: writers call Close() or Update() and see the failure there.
    ~CResFile() override;

    // Opens the resource fork and makes it the current resource file; throws the resource error.
    void Open(int8_t permission) override;
    // Opens from the map that ReadStoredMap gave, for a caller that looked at it first: the file is not
    // read again.
    void OpenStored(int8_t permission, StoredResourceMap stored);
    bool IsOpen() const override;
    // Creates the file when it is missing, with an empty resource map (one already there is kept).
    void CreateNew(uint32_t creator, uint32_t type) override;
    void DoClose(bool checkErrors) override;

    virtual void MakeCurrent();
    virtual bool HasResFork() const;
    // The stored map, read without opening the file; false when it cannot be read.
    bool ReadStoredMap(StoredResourceMap& stored) const;
    // Writes the changed resources to disk; throws when that fails.
    virtual void Update();

    int16_t GetRefNum() const { return fRefNum; }

protected:
    int16_t fRefNum = 0;
};

// The open resource files of the program. Each thread has its own current file, so one thread's work on
// a file does not redirect another thread's lookups.
struct UResFiles {
    // kFileReadPermission or kFileReadWritePermission; answers the file's reference number or throws.
    // A missing fork opens as empty for writing and fails with kErrResourceNotFound for reading.
    static int16_t Open(const std::string& itemPath, int8_t permission);
    // The same from a map already read from the file.
    static int16_t OpenStored(const std::string& itemPath, int8_t permission, StoredResourceMap stored);
    // Writes a changed file first, and closes it even when that fails; answers the result code.
    static int32_t Close(int16_t refNum);
    static int32_t Update(int16_t refNum);
    static bool IsOpenRefNum(int16_t refNum);

    static int16_t CurResFile();
    // kErrBadFileRef (and no change) for a reference number that is not open.
    static int32_t UseResFile(int16_t refNum);

    // In host byte order; nothing when missing.
    static std::optional<std::vector<uint8_t>> Get1Resource(platform::ResType type, int16_t id);
    static std::optional<std::vector<uint8_t>> Get1IndResource(platform::ResType type, int16_t index);
    // The current file, then the files opened before it, newest first.
    static std::optional<std::vector<uint8_t>> GetResource(platform::ResType type, int16_t id);
    static int32_t Count1Resources(platform::ResType type);
    // Into the current file, which must be open for writing (kErrPermission otherwise).
    static void Store(platform::ResType type, int16_t id, std::span<const uint8_t> hostOrder,
                      const std::optional<std::string>& name = std::nullopt);
    static void Remove(platform::ResType type, int16_t id);
};

// Makes a resource file current for its lifetime and restores the previous one.
class StCurResFile {
public:
    explicit StCurResFile(int16_t refNum);
    ~StCurResFile();
    StCurResFile(const StCurResFile&) = delete;
    StCurResFile& operator=(const StCurResFile&) = delete;

private:
    int16_t fSaved = 0;
};
