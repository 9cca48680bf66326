/*
 * Serves folders of the host file system through the COM storage interfaces, for reading DVD
 * files. CFileServer creates the storages and streams. A DVDStorage keeps two paths, the root it
 * was given and the folder with the DVD files, and its methods differ in which one they start
 * from. Names from callers pass StaysInside before they are joined to a path, and new streams go
 * through Handed, which passes on only those that opened. Lookups ignore case by way of the file
 * layer.
 */
#include "dvdengine/DVDStorage.h"

#include "dvdengine/FileLayer.h"
#include "dvdengine/streams/FolderStreams.h"

#include <sys/stat.h>

namespace dvdengine {

namespace {

bool EndsWithSeparator(const std::wstring& path)
{
    return !path.empty() && (path.back() == L'/' || path.back() == L'\\');
}

// The path, with a separator added when it names a folder and has none at its end.
_bstr_t FolderPath(const wchar_t* path)
{
    std::wstring text = path != nullptr ? path : L"";
    struct stat status {};
    // The look-up ignores case, so a folder written in another case still gets its separator. A
    // path naming a file stays bare: HasFiles needs it that way, since stat fails on a file name
    // followed by a slash.
    if (!text.empty() && !EndsWithSeparator(text) &&
        ::stat(NormalizePathname(CString(text.c_str())).c_str(), &status) == 0 && S_ISDIR(status.st_mode))
        text += L'/';
    return _bstr_t(text.c_str());
}

bool HoldsIfoFile(const _bstr_t& folder)
{
    for (const CString& path : PartiallyInsensitiveGlob(CString(folder) + "v*.ifo", false)) {
        struct stat status {};
        // The pattern also matches a folder with such a name, so the type is checked.
        if (::stat(path.c_str(), &status) == 0 && !S_ISDIR(status.st_mode))
            return true;
    }
    return false;
}

// A name handed to a storage stays inside it: no empty, "." or ".." part, no leading separator, and a
// sub-folder only where `allowFolders`.
bool StaysInside(const wchar_t* name, bool allowFolders)
{
    if (name == nullptr || name[0] == 0)
        return false;
    std::wstring text(name);
    size_t start = 0;
    for (;;) {
        size_t end = text.find_first_of(L"/\\", start);
        std::wstring part = text.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
        // With folders allowed, "a/b" yields "a", then "b", and passes. "/a" and "a/" each yield
        // an empty part and are refused.
        if (part.empty() || part == L"." || part == L"..")
            return false;
        if (end == std::wstring::npos)
            return true;
        if (!allowFolders)
            return false;
        start = end + 1;
    }
}

// The stream when it opened; else it goes and the answer is S_FALSE.
HRESULT Handed(FileStream* stream, IStream** out)
{
    if (stream->valid()) {
        *out = stream;
        return S_OK;
    }
    // Nobody else holds the stream yet, so it is released here. S_FALSE counts as success for
    // SUCCEEDED, so callers must compare with S_OK or look at the pointer.
    stream->Release();
    *out = nullptr;
    return S_FALSE;
}

}  // namespace

// DVDStorage

DVDStorage::DVDStorage(const wchar_t* path, bool findVideoTS) : fFolder(FolderPath(path)), fRoot(fFolder)
{
    // fRoot was copied before this and keeps the path without VIDEO_TS. For "/disc" without IFO
    // files at its top, the root is "/disc/" and the folder "/disc/VIDEO_TS/". Whether that folder
    // exists is left to valid().
    if (findVideoTS && !HoldsIfoFile(fFolder))
        fFolder += _bstr_t("VIDEO_TS/");
}

bool DVDStorage::valid() const
{
    return HoldsIfoFile(fFolder);
}

bool DVDStorage::HasFiles() const
{
    // Asks about the root, because the folder may already have VIDEO_TS/ added.
    return FExists(CString(fRoot));
}

HRESULT DVDStorage::CreateStream(const wchar_t* name, DWORD mode, DWORD kind, DWORD titleSet, IStream** out)
{
    // STGM_READ is 0, so any bit here asks for writing. This refusal leaves the out pointer
    // untouched.
    if ((mode & STGM_ACCESS_MASK) != 0)
        return E_FAIL;
    if (out == nullptr)
        return E_POINTER;
    // The name is ignored for this kind, so it may be null.
    if (kind == kStreamOfTitleSet)
        return Handed(new VtsStream(fFolder.wide(), titleSet, true), out);
    if (!StaysInside(name, kind == kStreamBelowRoot)) {
        *out = nullptr;
        return E_INVALIDARG;
    }
    auto* stream = new FileStream();
    stream->open((CString(kind == kStreamBelowRoot ? fRoot : fFolder) + CString(name)).c_str(), true);
    return Handed(stream, out);
}

HRESULT DVDStorage::OpenStorage(const wchar_t* name, IStorage*, DWORD, wchar_t**, DWORD, IStorage** out)
{
    if (out == nullptr)
        return E_POINTER;
    *out = nullptr;
    if (!StaysInside(name, false))
        return E_INVALIDARG;
    // Starts from the root, not from the VIDEO_TS folder. The file layer turns the backslashes
    // into slashes, and a doubled one does no harm.
    _bstr_t path = fRoot;
    path += _bstr_t("\\");
    path += _bstr_t(name);
    path += _bstr_t("\\");
    *out = new DVDStorage(path.wide(), false);
    return S_OK;
}

HRESULT DVDStorage::EnumElements(DWORD, void*, DWORD, IEnumSTATSTG** out)
{
    if (out == nullptr)
        return E_POINTER;
    *out = new EnumFiles(fFolder.wide());
    return S_OK;
}

HRESULT DVDStorage::Stat(tagSTATSTG* record, DWORD)
{
    if (record == nullptr)
        return E_POINTER;
    // Unlike a name from EnumFiles::Next, this one must not be freed by the caller.
    record->pwcsName = const_cast<wchar_t*>(fFolder.wide());
    record->type = STGTY_STORAGE;
    record->cbSize = 0;
    record->grfMode = 0;
    record->grfStateBits = 0;
    return S_OK;
}

HRESULT DVDStorage::OpenStream(const wchar_t*, void*, DWORD, DWORD, IStream**)
{
    // Files are opened through CreateStream, whose extra words carry the kind and title set.
    return E_FAIL;
}

HRESULT DVDStorage::CreateStorage(const wchar_t*, DWORD, DWORD, DWORD, IStorage**)
{
    return E_FAIL;
}

HRESULT DVDStorage::CopyTo(DWORD, const IID*, wchar_t**, IStorage*)
{
    return E_FAIL;
}

HRESULT DVDStorage::MoveElementTo(const wchar_t*, IStorage*, const wchar_t*, DWORD)
{
    return E_FAIL;
}

HRESULT DVDStorage::Commit(DWORD)
{
    return E_FAIL;
}

HRESULT DVDStorage::Revert()
{
    return E_FAIL;
}

HRESULT DVDStorage::DestroyElement(const wchar_t*)
{
    return E_FAIL;
}

HRESULT DVDStorage::RenameElement(const wchar_t*, const wchar_t*)
{
    return E_FAIL;
}

HRESULT DVDStorage::SetElementTimes(const wchar_t*, const tagFILETIME*, const tagFILETIME*,
                                    const tagFILETIME*)
{
    return E_FAIL;
}

HRESULT DVDStorage::SetClass(REFIID)
{
    return E_FAIL;
}

HRESULT DVDStorage::SetStateBits(DWORD, DWORD)
{
    return E_FAIL;
}

// EnumFiles

EnumFiles::EnumFiles(const wchar_t* folder) : fFolder(FolderPath(folder))
{
    Reset();
}

HRESULT EnumFiles::Reset()
{
    fPosition = 0;
    fEntries = PartiallyInsensitiveGlob(CString(fFolder) + "*", false);
    // The value is negative as an HRESULT, so FAILED is true for an empty folder.
    return fEntries.empty() ? static_cast<HRESULT>(0xFFFFFFFFu) : S_OK;
}

HRESULT EnumFiles::Next(ULONG count, tagSTATSTG* record, ULONG* fetched)
{
    if (count != 1 || record == nullptr)
        return E_FAIL;
    while (fPosition < fEntries.size()) {
        // The position moves on before the look at the file, so an entry deleted since the
        // snapshot is skipped and does not end the listing.
        const CString& path = fEntries[fPosition++];
        struct stat status {};
        if (::stat(path.c_str(), &status) != 0)
            continue;
        bool folder = S_ISDIR(status.st_mode);
        record->type = folder ? STGTY_STORAGE : STGTY_STREAM;
        record->cbSize = folder ? 0 : static_cast<_ULARGE_INTEGER>(status.st_size);
        // Without a slash, rfind gives npos, and adding 1 wraps to 0, which keeps the whole name.
        record->pwcsName = SysAllocString(WideFromNarrow(path.substr(path.rfind('/') + 1).c_str()).c_str());
        if (fetched != nullptr)
            *fetched = 1;
        return S_OK;
    }
    if (fetched != nullptr)
        *fetched = 0;
    return S_FALSE;
}

HRESULT EnumFiles::Skip(ULONG)
{
    return E_FAIL;
}

HRESULT EnumFiles::Clone(IEnumSTATSTG**)
{
    return E_FAIL;
}

// CFileServer

HRESULT CFileServer::FileServerInit()
{
    return S_OK;
}

HRESULT CFileServer::GetFileStream(const wchar_t* path, IStream** out, int mode)
{
    if (out == nullptr || path == nullptr)
        return E_POINTER;
    auto* stream = new FileStream();
    stream->open(CString(path).c_str(), mode == 1);
    return Handed(stream, out);
}

HRESULT CFileServer::GetDVDStorage(const wchar_t* path, IStorage** out)
{
    if (out == nullptr)
        return E_POINTER;
    auto* storage = new DVDStorage(path, true);
    if (storage->valid()) {
        *out = storage;
        return S_OK;
    }
    // Asked before Release, which may destroy the storage.
    bool file = storage->HasFiles();
    storage->Release();
    *out = nullptr;
    return file ? S_OK : S_FALSE;
}

HRESULT CFileServer::CreateVtsStream(const wchar_t* folder, unsigned titleSet, IStream** out)
{
    if (out == nullptr)
        return E_POINTER;
    // The last argument selects writing; CreateStream passes true to read the same sequence.
    return Handed(new VtsStream(folder, titleSet, false), out);
}

HRESULT CFileServer::GetImageStorage(const wchar_t*, const wchar_t*, IStorage** out)
{
    if (out != nullptr)
        *out = nullptr;
    return S_FALSE;
}

HRESULT CFileServer::OpenDiscImage(const wchar_t*, void**)
{
    // Leaves the out pointer as it was, whereas GetImageStorage clears it.
    return S_FALSE;
}

HRESULT CFileServer::GetDVDStorage2(const wchar_t* path, IStorage** out)
{
    if (out == nullptr)
        return E_POINTER;
    *out = new DVDStorage(path, false);
    return S_OK;
}

HRESULT CFileServer::GetImageStorage2(const wchar_t* image, const wchar_t* inner, IStorage** out)
{
    return GetImageStorage(image, inner, out);
}

}  // namespace dvdengine
