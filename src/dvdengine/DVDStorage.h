#pragma once

#include "dvdengine/Strings.h"

#include <vector>

namespace dvdengine {

// The kinds `DVDStorage::CreateStream` takes in its first reserved word.
constexpr DWORD kStreamOfTitleSet = 1;
constexpr DWORD kStreamBelowRoot = 2;

// A folder of the host file system as a storage: a DVD volume's root (the VIDEO_TS folder is found by
// itself) or a folder of DVD files. Read only.
class DVDStorage : public TComObject<IStorage, IID_IStorage> {
public:
    // `path` ends with a separator. With `findVideoTS`, VIDEO_TS/ is appended when the folder holds
    // no IFO file.
    DVDStorage(const wchar_t* path, bool findVideoTS);

    // Whether the folder holds an IFO file (v*.ifo, without case).
    bool valid() const;
    // Whether the root names a file that is not a folder.
    bool HasFiles() const;
    const _bstr_t& Folder() const { return fFolder; }

    // Kind 1: the whole VOB sequence of title set `titleSet`; kind 2: `name` below the root; any other:
    // `name` in the folder. `name` is one file name (kind 2 also takes a sub-folder, with "/" or "\");
    // a name that would leave the folder is refused with E_INVALIDARG.
    HRESULT CreateStream(const wchar_t* name, DWORD mode, DWORD kind, DWORD titleSet, IStream** out) override;
    HRESULT OpenStream(const wchar_t* name, void* reserved1, DWORD mode, DWORD reserved2,
                       IStream** out) override;
    HRESULT CreateStorage(const wchar_t* name, DWORD mode, DWORD reserved1, DWORD reserved2,
                          IStorage** out) override;
    // A storage of the sub-folder `name` of the root; it is not checked that it exists.
    HRESULT OpenStorage(const wchar_t* name, IStorage* priority, DWORD mode, wchar_t** exclusions,
                        DWORD reserved, IStorage** out) override;
    HRESULT CopyTo(DWORD excludedCount, const IID* excludedIds, wchar_t** excludedNames,
                   IStorage* target) override;
    HRESULT MoveElementTo(const wchar_t* name, IStorage* target, const wchar_t* newName,
                          DWORD flags) override;
    HRESULT Commit(DWORD flags) override;
    HRESULT Revert() override;
    HRESULT EnumElements(DWORD reserved1, void* reserved2, DWORD reserved3, IEnumSTATSTG** out) override;
    HRESULT DestroyElement(const wchar_t* name) override;
    HRESULT RenameElement(const wchar_t* oldName, const wchar_t* newName) override;
    HRESULT SetElementTimes(const wchar_t* name, const tagFILETIME* creation, const tagFILETIME* access,
                            const tagFILETIME* modification) override;
    HRESULT SetClass(REFIID classId) override;
    HRESULT SetStateBits(DWORD bits, DWORD mask) override;
    // The name is the storage's own folder string, valid while it lives.
    HRESULT Stat(tagSTATSTG* record, DWORD flags) override;

protected:
    ~DVDStorage() override = default;

private:
    _bstr_t fFolder;
    _bstr_t fRoot;
};

// The entries of a folder, as a snapshot taken at construction and at each `Reset`.
class EnumFiles : public TComObject<IEnumSTATSTG, IID_IEnumSTATSTG> {
public:
    explicit EnumFiles(const wchar_t* folder);

    // Only a count of 1. The name is new; the caller frees it with `SysFreeString`.
    HRESULT Next(ULONG count, tagSTATSTG* record, ULONG* fetched) override;
    HRESULT Skip(ULONG count) override;
    // -1 when the folder has no entries or cannot be listed.
    HRESULT Reset() override;
    HRESULT Clone(IEnumSTATSTG** out) override;

protected:
    ~EnumFiles() override = default;

private:
    _bstr_t fFolder;
    std::vector<CString> fEntries;
    size_t fPosition = 0;
};

class IFileServer {
public:
    virtual HRESULT FileServerInit() = 0;
    // Mode 1 reads, any other writes (created or emptied).
    virtual HRESULT GetFileStream(const wchar_t* path, IStream** out, int mode) = 0;
    // S_OK with a storage for a DVD-Video folder, S_OK without one for a path naming a file, S_FALSE
    // for anything else.
    virtual HRESULT GetDVDStorage(const wchar_t* path, IStorage** out) = 0;
    // Writes VTS_nn_1.VOB and following into `folder`.
    virtual HRESULT CreateVtsStream(const wchar_t* folder, unsigned titleSet, IStream** out) = 0;
    virtual HRESULT GetImageStorage(const wchar_t* image, const wchar_t* inner, IStorage** out) = 0;
    virtual HRESULT OpenDiscImage(const wchar_t* path, void** out) = 0;
    // Over the path as given, not validated.
    virtual HRESULT GetDVDStorage2(const wchar_t* path, IStorage** out) = 0;
    virtual HRESULT GetImageStorage2(const wchar_t* image, const wchar_t* inner, IStorage** out) = 0;
    virtual ~IFileServer() = default;
};

// Folders of the host file system. Disc images are not opened here: their entry points answer S_FALSE.
class CFileServer : public IFileServer {
public:
    HRESULT FileServerInit() override;
    HRESULT GetFileStream(const wchar_t* path, IStream** out, int mode) override;
    HRESULT GetDVDStorage(const wchar_t* path, IStorage** out) override;
    HRESULT CreateVtsStream(const wchar_t* folder, unsigned titleSet, IStream** out) override;
    HRESULT GetImageStorage(const wchar_t* image, const wchar_t* inner, IStorage** out) override;
    HRESULT OpenDiscImage(const wchar_t* path, void** out) override;
    HRESULT GetDVDStorage2(const wchar_t* path, IStorage** out) override;
    HRESULT GetImageStorage2(const wchar_t* image, const wchar_t* inner, IStorage** out) override;
};

}  // namespace dvdengine
