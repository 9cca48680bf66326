#pragma once

#include "core/types/TFSSpec.h"

#include <cstdint>

// Permissions of an open file, as the callers pass them.
constexpr int8_t kFileReadPermission = 1;
constexpr int8_t kFileWritePermission = 2;
constexpr int8_t kFileReadWritePermission = 3;

// A file known by its reference, with creation, deletion, renaming and alias resolution. Opening belongs
// to the derived classes: this one cannot open anything.
class CFile {
public:
    explicit CFile(bool resolveAlias = false);
    virtual ~CFile();
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    virtual void Specify(const TCFString& name, int16_t vRefNum, uint32_t dirID);
    // Stores the reference; with alias resolution on, the target of the alias it names.
    virtual void Specify(const TFSSpec& spec);
    virtual void SetResolveAlias(bool resolve);
    virtual bool GetResolveAlias() const;
    // Replaces the reference by its alias target; -50 for a folder.
    virtual void ResolveFileAlias();
    // -50: the base class has nothing to open.
    virtual void Open(int8_t permission);
    virtual void Close();
    virtual bool IsOpen() const;
    virtual bool ExistsOnDisk() const;
    virtual TCFString GetName() const;
    virtual uint32_t GetFileType() const;
    virtual TFSSpec GetFSSpec() const;
    virtual void CreateNew(uint32_t creator, uint32_t type);
    // Closes the file when open, then deletes it from disk.
    virtual void ThrowOut();
    // Gives the file on disk the new name and keeps the reference to it.
    virtual void ChangeName(const TCFString& name);
    virtual void DoClose(bool checkErrors);

protected:
    TFSSpec fSpec;
    bool fResolveAlias = false;
};
