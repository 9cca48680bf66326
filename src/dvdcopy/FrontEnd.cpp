/*
 * Puts the CDvdTranscode interface in front of the disc engine: it finds the DVD folder, opens it
 * as a DvdHandle, caches titles from it and adds them to a compilation. A path goes from
 * OpenDVDPath through OpenDVD and VerifyDVDContent to the engine, and the handle that comes back
 * is what CacheDVDTitle and GetMainTitles need, until CloseDVD ends it. Calls run through Guarded
 * turn exceptions into result codes. The debug hook is one atomic pointer shared by every job in
 * the process. The stream at the end refuses all data.
 */
#include "dvdcopy/CDvdTranscode.h"

#include "core/Log.h"
#include "dvdengine/compiler/Compiler.h"
#include "platform/Log.h"

#include <algorithm>
#include <array>
#include <cwctype>
#include <new>
#include <string>

namespace dvdcopy {

// Written in the copy engine's terms: its results, strings and stream records.
using namespace dvdengine;

namespace {

// An exception that escapes an engine call is the engine's failure.
template <typename Call>
HRESULT Guarded(Call call)
{
    // The call's own result passes through unchanged; only an exception is translated, so callers
    // have a single kind of failure to test.
    try {
        return call();
    } catch (...) {
        return CaughtEngineFailure();
    }
}

// A name of the form V*.IFO: "V" or "v" first, and from its first "." on exactly ".IFO" in any case.
bool IsInformationFileName(const wchar_t* name)
{
    if (name == nullptr || (name[0] != L'V' && name[0] != L'v'))
        return false;
    const std::wstring text(name);
    // The first dot counts, not the last: VTS_01_0.IFO matches, while V.OLD.IFO does not, since
    // eight characters follow from its first dot on.
    const size_t dot = text.find(L'.');
    if (dot == std::wstring::npos || text.size() - dot != 4)
        return false;
    std::wstring extension = text.substr(dot);
    for (wchar_t& c : extension)
        c = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
    return extension == L".IFO";
}

}  // namespace

HRESULT CaughtEngineFailure() noexcept
{
    // Call this only from inside a catch block. The bare `throw` below raises the current
    // exception again to sort it by type, and with none in flight it would end the program.
    LogCaught();
    try {
        throw;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
}

std::atomic<DebugLogHook> DisplayInfoExt{nullptr};

void DebugLog(const char* text)
{
    // The program's log takes the engine's phases whatever the job asks; the hook is for a job's own.
    platform::Log(std::string("copy: ") + (text != nullptr ? text : ""));
    // Loaded once into a local, so the pointer tested is the pointer called even if ApplyGuidRule
    // stores another one meanwhile.
    if (const DebugLogHook hook = DisplayInfoExt.load())
        hook(text != nullptr ? text : "");
}

void CDvdTranscode::ApplyGuidRule(const GUID& guid, const void* hook)
{
    // Any other GUID changes nothing. With a match, a null `hook` removes the installed one, and a
    // third field of 0 also turns previews off; nothing here turns them on again.
    if (guid.Data1 != 1 || guid.Data2 != 2)
        return;
    // The hook comes through the engine's untyped argument; it is a function of one narrow text.
    DisplayInfoExt.store(reinterpret_cast<DebugLogHook>(const_cast<void*>(hook)));
    if (guid.Data3 == 0)
        previews = false;
}

HRESULT CDvdTranscode::VerifyDVDContentFile(IStorage* storage)
{
    if (storage == nullptr)
        return kCopyNotDvd;
    bool found = false;
    // The visitor never fails, so the listing runs to its end even after a match.
    const HRESULT listed = ForEachElement(storage, [&](const tagSTATSTG& element) {
        found = found || (element.type == STGTY_STREAM && IsInformationFileName(element.pwcsName));
        return S_OK;
    });
    // A match outranks a listing error that came after it. Without one, the error is returned, or
    // S_FALSE for a folder that was listed in full.
    if (found)
        return S_OK;
    return FAILED(listed) ? listed : S_FALSE;
}

HRESULT CDvdTranscode::VerifyDVDContent(TComPtr<IStorage>& storage)
{
    if (VerifyDVDContentFile(storage.Get()) == S_OK)
        return S_OK;
    // The check above answers a null storage with a code of its own, so null still has to be
    // stopped before OpenStorage is called on it.
    if (!storage)
        return kCopyNotDvd;
    TComPtr<IStorage> inner;
    const HRESULT opened = storage->OpenStorage(L"VIDEO_TS", nullptr, 0, nullptr, 0, inner.Out());
    if (FAILED(opened))
        return opened;
    if (!inner)
        return kCopyNotDvd;
    // The caller's pointer moves on to the VIDEO_TS folder, and stays there even when the check
    // below finds no information file.
    storage = inner;
    return VerifyDVDContentFile(storage.Get()) == S_OK ? S_OK : kCopyNotDvd;
}

HRESULT CDvdTranscode::OpenDVD(IStorage* storage, DvdHandle** handle)
{
    if (handle == nullptr)
        return E_POINTER;
    *handle = nullptr;
    if (storage == nullptr)
        return kCopyNotDvd;
    storage->AddRef();
    TComPtr<IStorage> held(storage);
    // `held` may come back as the inner VIDEO_TS folder, so the engine and the analysis below must
    // use it and not `storage`.
    HRESULT result = VerifyDVDContent(held);
    if (result != S_OK)
        return result;
    void* dvd = nullptr;
    result = Guarded([&] { return dvdengine::OpenDVD(held.Get(), &dvd); });
    if (result != S_OK) {
        // The compiler's import tells only that it failed; the analysis names an information file
        // that fails with its backup.
        DvdCheckDisc disc;
        // Only a damaged information file replaces the engine's result, with its name left in
        // `errorText`; for any other finding the engine's code stands. The analysis is released
        // either way.
        if (discChecker.ReadDvdDisc2(&disc, held.Get()) == kDvdInformationFileDamaged) {
            errorText = disc.damagedFile;
            result = kDvdInformationFileDamaged;
        }
        discChecker.RemoveStruct(&disc);
        return result;
    }
    // Success without a disc counts as a failure, so a handle never wraps null. The caller owns
    // the handle and gives it back through CloseDVD.
    if (dvd == nullptr)
        return E_FAIL;
    *handle = new DvdHandle{0, dvd};
    return S_OK;
}

HRESULT CDvdTranscode::OpenDVDPath(const wchar_t* path, DvdHandle** handle)
{
    if (handle == nullptr)
        return E_POINTER;
    *handle = nullptr;
    if (path == nullptr || *path == 0)
        return kCopyNotDvd;
    // A source is only read: a missing folder stays missing.
    _bstr_t folder = TrimSeparators(path);
    // Exactly one separator ends the path, however many were given: "/disc//" is trimmed to
    // "/disc" and becomes "/disc/".
    folder += _bstr_t("/");
    TComPtr<IStorage> storage;
    // The unchecked storage, so that the content check decides between the folder and its VIDEO_TS.
    fileServer.GetDVDStorage2(folder, storage.Out());
    if (!storage)
        return kCopyNotDvd;
    return OpenDVD(storage.Get(), handle);
}

HRESULT CDvdTranscode::CloseDVD(DvdHandle* handle)
{
    if (handle == nullptr)
        return E_POINTER;
    // Only a handle of kind 0 is closed by the engine. The handle itself is deleted whatever the
    // engine answers, so it must not be used again after a failure.
    const HRESULT result = handle->kind == 0 ? dvdengine::CloseDVD(handle->dvd) : S_OK;
    delete handle;
    return result;
}

HRESULT CDvdTranscode::CacheDVDTitle(DvdHandle* dvd, int32_t title, const wchar_t* folder,
                                     int32_t titleSetInNames, int32_t scan, void** cached)
{
    if (dvd == nullptr || cached == nullptr)
        return E_POINTER;
    *cached = nullptr;
    // Titles count from 1. Checked while still signed, since the cast below would turn -1 into
    // 4294967295.
    if (title < 1)
        return E_INVALIDARG;
    CProgress progress(progressCallback, progressUser);
    return Guarded([&] {
        return CacheTitle(dvd->dvd, static_cast<uint32_t>(title), folder,
                          static_cast<uint8_t>(titleSetInNames), scan != 0, cached, &progress);
    });
}

HRESULT CDvdTranscode::GetMainTitles(DvdHandle* dvd, int32_t* count, int32_t* titles)
{
    if (dvd == nullptr || count == nullptr)
        return E_POINTER;
    *count = 0;
    uint32_t found = 0;
    // The engine writes no more than its own candidates; the list it fills is kept at our bound.
    std::array<uint32_t, kMaxMainTitles> numbers{};
    // Asked twice: without an array the engine gives only the count, which is checked against the
    // bound before the second call fills the array.
    HRESULT result = Guarded([&] { return dvdengine::GetMainTitles(dvd->dvd, nullptr, &found); });
    if (result != S_OK)
        return result;
    if (found > numbers.size())
        return E_FAIL;
    result = Guarded([&] { return dvdengine::GetMainTitles(dvd->dvd, numbers.data(), &found); });
    if (result != S_OK)
        return result;
    found = std::min<uint32_t>(found, kMaxMainTitles);
    // `titles` may be null when just the count is wanted; otherwise it needs room for up to
    // kMaxMainTitles numbers. `count` stays 0 on every failure.
    if (titles != nullptr)
        std::transform(numbers.begin(), numbers.begin() + found, titles,
                       [](uint32_t number) { return static_cast<int32_t>(number); });
    *count = static_cast<int32_t>(found);
    return S_OK;
}

HRESULT CDvdTranscode::DeleteCachedTitle(void* cached)
{
    return dvdengine::DeleteCachedTitle(cached);
}

HRESULT CDvdTranscode::BeginCompilation(void** compilation)
{
    return dvdengine::BeginCompilation(compilation);
}

HRESULT CDvdTranscode::CancelCompilation(void* compilation)
{
    return dvdengine::CancelCompilation(compilation);
}

HRESULT CDvdTranscode::SetCompilationMenu(void*, const wchar_t*, int32_t)
{
    return S_OK;
}

HRESULT CDvdTranscode::AddCompilationMenuButton(void* compilation, int32_t x, int32_t y, int32_t width,
                                                int32_t height, uint32_t colour1, uint32_t colour2,
                                                int32_t value)
{
    return SetCompilationMenuButton(compilation, x, y, width, height, colour1, colour2,
                                    static_cast<uint8_t>(value));
}

HRESULT CDvdTranscode::AddCompilationTitle(void* compilation, void* cached, const DvdCheckDisc* disc,
                                           uint32_t angleMask, const int32_t* audioSelectors, int audioCount,
                                           const int32_t* subpictureSelectors, int subpictureCount,
                                           int64_t start, int64_t end)
{
    uint32_t titleSet = 0;
    uint32_t title = 0;
    HRESULT result = GetOriginalValues(cached, &titleSet, &title);
    if (result != S_OK)
        return result;
    int32_t audioMask = kAllAudio;
    int32_t subpictureMask = kAllSubPictures;
    // Both masks start as everything and are narrowed only when the title set is known, the disc's
    // analysis is given and there are selectors. A null list or a count of 0 therefore keeps all
    // streams instead of dropping them.
    if (titleSet != 0 && disc != nullptr) {
        if (audioSelectors != nullptr && audioCount != 0)
            audioMask = SelectAudio(*disc, static_cast<int>(titleSet), audioCount, audioSelectors, false,
                                    static_cast<int>(title));
        if (subpictureSelectors != nullptr && subpictureCount != 0)
            subpictureMask = SelectSubPic(*disc, static_cast<int>(titleSet), subpictureCount,
                                          subpictureSelectors, false, static_cast<int>(title));
    }
    // A mask of 0 means every angle, not none; otherwise the low 16 bits are passed on, so 5 stays
    // 5.
    const uint16_t angles = angleMask == 0 ? kAllAngles : static_cast<uint16_t>(angleMask);
    return Guarded([&] {
        return AddTitleToCompilation(compilation, cached, angles, static_cast<uint8_t>(audioMask),
                                     static_cast<uint32_t>(subpictureMask), static_cast<uint32_t>(start),
                                     static_cast<uint32_t>(end));
    });
}

HRESULT CDvdTranscode::SetCompilationMenuBMP(void* compilation, _fakeinfoheader* picture1,
                                             _fakeinfoheader* picture2, const uint32_t* palette,
                                             int32_t standard)
{
    return SetCompilationMenuBitmap(compilation, picture1, picture2, palette, standard);
}

HRESULT CDvdTranscode::GetGraphItems(void* cached, IStream** stream, uint32_t** table)
{
    return Guarded([&] { return dvdengine::GetGraphItems(cached, stream, table); });
}

HRESULT CDvdTranscode::AddCompilationVideo(void*, const wchar_t*, int32_t, int64_t, int64_t)
{
    return E_NOTIMPL;
}

HRESULT CDvdTranscode::CacheGetType(void* cached, int32_t* kind)
{
    return dvdengine::CacheGetType(cached, kind);
}

// The on-the-fly stream: it takes no data and offers nothing else.
HRESULT CTovaskStream::Read(void*, ULONG, ULONG* read)
{
    if (read != nullptr)
        *read = 0;
    return E_NOTIMPL;
}

HRESULT CTovaskStream::Write(const void*, ULONG, ULONG* written)
{
    // The count is cleared as well, so a caller that looks only at the count sees that nothing was
    // taken.
    if (written != nullptr)
        *written = 0;
    return kCopyOnTheFlyWrite;
}

HRESULT CTovaskStream::Seek(_LARGE_INTEGER, DWORD, _ULARGE_INTEGER*)
{
    return E_NOTIMPL;
}

HRESULT CTovaskStream::Stat(tagSTATSTG*, DWORD)
{
    return E_NOTIMPL;
}

HRESULT CTovaskStream::Commit(DWORD)
{
    // Succeeds because there is never anything to flush: Write accepts no bytes.
    return S_OK;
}

}  // namespace dvdcopy
