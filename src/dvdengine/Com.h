#pragma once

// The small Windows and COM surface the DVD engine is written against: result codes, interface
// identifiers, the stream and storage interfaces and the few system calls they stand for. Nothing of a
// real COM runtime is involved: no registry, no marshalling, no apartments.

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace dvdengine {

using HRESULT = int32_t;
using ULONG = uint32_t;
using DWORD = uint32_t;
using BOOL = int32_t;
using _LARGE_INTEGER = int64_t;
using _ULARGE_INTEGER = uint64_t;
using LARGE_INTEGER = _LARGE_INTEGER;
using ULARGE_INTEGER = _ULARGE_INTEGER;
using BSTR = wchar_t*;

// Results. Callers test for success by comparing with S_OK, so S_FALSE ("nothing more") counts as a
// failure there, and as the end of the data for readers and enumerators.
constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80000001u);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x80000002u);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80000003u);
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80000004u);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80000005u);
constexpr HRESULT E_ABORT = static_cast<HRESULT>(0x80000007u);
// The engine's general failure.
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80000008u);
constexpr HRESULT E_ACCESSDENIED = static_cast<HRESULT>(0x80000009u);
constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFFu);
constexpr HRESULT STG_E_INVALIDFUNCTION = static_cast<HRESULT>(0x80030001u);
constexpr HRESULT STG_E_INVALIDPOINTER = static_cast<HRESULT>(0x80030009u);
constexpr HRESULT STG_E_MEDIUMFULL = static_cast<HRESULT>(0x80030070u);
// A title stream's source failed a read.
constexpr HRESULT kTitleSourceReadFailed = -12093;

constexpr bool SUCCEEDED(HRESULT result)
{
    return result >= 0;
}
constexpr bool FAILED(HRESULT result)
{
    return result < 0;
}

struct GUID {
    uint32_t Data1 = 0;
    uint16_t Data2 = 0;
    uint16_t Data3 = 0;
    uint8_t Data4[8] = {};

    friend bool operator==(const GUID&, const GUID&) = default;
};
using IID = GUID;
using CLSID = GUID;
using REFIID = const GUID&;

extern const GUID IID_IUnknown;
extern const GUID IID_IStorage;
extern const GUID IID_IStream;
extern const GUID IID_IEnumSTATSTG;
// Declared only: no engine class answers to it.
extern const GUID IID_ISequentialStream;
extern const GUID GUID_NULL;

struct tagFILETIME {
    uint32_t dwLowDateTime = 0;
    uint32_t dwHighDateTime = 0;
};
using FILETIME = tagFILETIME;

// Seek origins.
constexpr DWORD STREAM_SEEK_SET = 0;
constexpr DWORD STREAM_SEEK_CUR = 1;
constexpr DWORD STREAM_SEEK_END = 2;

// Element types of a statistics record.
constexpr DWORD STGTY_STORAGE = 1;
constexpr DWORD STGTY_STREAM = 2;

// `Stat` flags.
constexpr DWORD STATFLAG_DEFAULT = 0;
constexpr DWORD STATFLAG_NONAME = 1;

// Stream and storage modes.
constexpr DWORD STGM_READ = 0;
constexpr DWORD STGM_WRITE = 1;
constexpr DWORD STGM_READWRITE = 2;
constexpr DWORD STGM_ACCESS_MASK = 3;
constexpr DWORD STGM_SHARE_DENY_NONE = 0x40;
constexpr DWORD STGM_CREATE = 0x1000;
constexpr DWORD STGM_DELETEONRELEASE = 0x4000000;

constexpr DWORD LOCK_EXCLUSIVE = 2;

struct tagSTATSTG {
    // Who owns the name is stated by each `Stat`.
    wchar_t* pwcsName = nullptr;
    DWORD type = 0;
    _ULARGE_INTEGER cbSize = 0;
    tagFILETIME mtime;
    tagFILETIME ctime;
    tagFILETIME atime;
    // The folder streams report counters in these three.
    DWORD grfMode = 0;
    DWORD grfLocksSupported = 0;
    CLSID clsid;
    DWORD grfStateBits = 0;
    DWORD reserved = 0;
};
using STATSTG = tagSTATSTG;

class IUnknown {
public:
    virtual HRESULT QueryInterface(REFIID iid, void** out) = 0;
    // Both return the count after the change; `Release` destroys the object when it reaches 0.
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    virtual ~IUnknown() = default;
};

class IStream : public IUnknown {
public:
    virtual HRESULT Read(void* buffer, ULONG count, ULONG* read) = 0;
    virtual HRESULT Write(const void* buffer, ULONG count, ULONG* written) = 0;
    virtual HRESULT Seek(_LARGE_INTEGER offset, DWORD origin, _ULARGE_INTEGER* position) = 0;
    virtual HRESULT SetSize(_ULARGE_INTEGER size) = 0;
    virtual HRESULT CopyTo(IStream* target, _ULARGE_INTEGER count, _ULARGE_INTEGER* read,
                           _ULARGE_INTEGER* written) = 0;
    virtual HRESULT Commit(DWORD flags) = 0;
    virtual HRESULT Revert() = 0;
    virtual HRESULT LockRegion(_ULARGE_INTEGER offset, _ULARGE_INTEGER length, DWORD lockType) = 0;
    virtual HRESULT UnlockRegion(_ULARGE_INTEGER offset, _ULARGE_INTEGER length, DWORD lockType) = 0;
    virtual HRESULT Stat(tagSTATSTG* record, DWORD flags) = 0;
    virtual HRESULT Clone(IStream** out) = 0;
};

// The declarations of the eleven operations of `IStream` in a class that implements them all.
#define DVDENGINE_ISTREAM_OPERATIONS                                                                         \
    HRESULT Read(void* buffer, ULONG count, ULONG* read) override;                                           \
    HRESULT Write(const void* buffer, ULONG count, ULONG* written) override;                                 \
    HRESULT Seek(_LARGE_INTEGER offset, DWORD origin, _ULARGE_INTEGER* position) override;                   \
    HRESULT SetSize(_ULARGE_INTEGER size) override;                                                          \
    HRESULT CopyTo(IStream* target, _ULARGE_INTEGER count, _ULARGE_INTEGER* read, _ULARGE_INTEGER* written)  \
        override;                                                                                            \
    HRESULT Commit(DWORD flags) override;                                                                    \
    HRESULT Revert() override;                                                                               \
    HRESULT LockRegion(_ULARGE_INTEGER offset, _ULARGE_INTEGER length, DWORD lockType) override;             \
    HRESULT UnlockRegion(_ULARGE_INTEGER offset, _ULARGE_INTEGER length, DWORD lockType) override;           \
    HRESULT Stat(tagSTATSTG* record, DWORD flags) override;                                                  \
    HRESULT Clone(IStream** out) override

class IEnumSTATSTG : public IUnknown {
public:
    virtual HRESULT Next(ULONG count, tagSTATSTG* record, ULONG* fetched) = 0;
    virtual HRESULT Skip(ULONG count) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumSTATSTG** out) = 0;
};

class IStorage : public IUnknown {
public:
    virtual HRESULT CreateStream(const wchar_t* name, DWORD mode, DWORD reserved1, DWORD reserved2,
                                 IStream** out) = 0;
    virtual HRESULT OpenStream(const wchar_t* name, void* reserved1, DWORD mode, DWORD reserved2,
                               IStream** out) = 0;
    virtual HRESULT CreateStorage(const wchar_t* name, DWORD mode, DWORD reserved1, DWORD reserved2,
                                  IStorage** out) = 0;
    virtual HRESULT OpenStorage(const wchar_t* name, IStorage* priority, DWORD mode, wchar_t** exclusions,
                                DWORD reserved, IStorage** out) = 0;
    virtual HRESULT CopyTo(DWORD excludedCount, const IID* excludedIds, wchar_t** excludedNames,
                           IStorage* target) = 0;
    virtual HRESULT MoveElementTo(const wchar_t* name, IStorage* target, const wchar_t* newName,
                                  DWORD flags) = 0;
    virtual HRESULT Commit(DWORD flags) = 0;
    virtual HRESULT Revert() = 0;
    virtual HRESULT EnumElements(DWORD reserved1, void* reserved2, DWORD reserved3, IEnumSTATSTG** out) = 0;
    virtual HRESULT DestroyElement(const wchar_t* name) = 0;
    virtual HRESULT RenameElement(const wchar_t* oldName, const wchar_t* newName) = 0;
    virtual HRESULT SetElementTimes(const wchar_t* name, const tagFILETIME* creation,
                                    const tagFILETIME* access, const tagFILETIME* modification) = 0;
    virtual HRESULT SetClass(REFIID classId) = 0;
    virtual HRESULT SetStateBits(DWORD bits, DWORD mask) = 0;
    virtual HRESULT Stat(tagSTATSTG* record, DWORD flags) = 0;
};

// Atomic; each returns the count after the change.
int32_t InterlockedIncrement(int32_t* count);
int32_t InterlockedDecrement(int32_t* count);

// The reference counting every engine object shares: the count starts at 1 and the last `Release`
// deletes the object. `Interface` is one of the interfaces above; `QueryInterface` answers
// `IID_IUnknown` and `ownId`.
template <class Interface, const GUID& ownId>
class TComObject : public Interface {
public:
    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        if (out == nullptr)
            return E_POINTER;
        *out = nullptr;
        if (!(iid == IID_IUnknown || iid == ownId))
            return E_NOINTERFACE;
        AddRef();
        *out = static_cast<Interface*>(this);
        return S_OK;
    }
    ULONG AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&fReferences)); }
    ULONG Release() override
    {
        int32_t left = InterlockedDecrement(&fReferences);
        if (left == 0)
            delete this;
        return static_cast<ULONG>(left);
    }

protected:
    TComObject() = default;
    ~TComObject() override = default;
    TComObject(const TComObject&) = delete;
    TComObject& operator=(const TComObject&) = delete;

private:
    int32_t fReferences = 1;
};

// Holds one reference to an interface and gives it back when it goes.
template <class Interface>
class TComPtr {
public:
    TComPtr() = default;
    // Takes over the reference the caller holds.
    explicit TComPtr(Interface* adopted) : fObject(adopted) {}
    TComPtr(const TComPtr& other) : fObject(other.fObject)
    {
        if (fObject != nullptr)
            fObject->AddRef();
    }
    TComPtr(TComPtr&& other) noexcept : fObject(other.fObject) { other.fObject = nullptr; }
    TComPtr& operator=(TComPtr other) noexcept
    {
        std::swap(fObject, other.fObject);
        return *this;
    }
    ~TComPtr() { Reset(); }

    void Reset()
    {
        if (fObject != nullptr)
            fObject->Release();
        fObject = nullptr;
    }
    // Where an out pointer lands; what was held is released first.
    Interface** Out()
    {
        Reset();
        return &fObject;
    }
    Interface* Get() const { return fObject; }
    Interface* operator->() const { return fObject; }
    explicit operator bool() const { return fObject != nullptr; }

private:
    Interface* fObject = nullptr;
};

void* CoTaskMemAlloc(size_t size);
void CoTaskMemFree(void* memory);
HRESULT CoInitialize(void* reserved = nullptr);
void CoUninitialize();

// A `malloc`ed copy of a wide text (null for null), freed with `SysFreeString`.
BSTR SysAllocString(const wchar_t* text);
void SysFreeString(BSTR text);

// Nonzero on success.
BOOL DeleteFile(const wchar_t* path);
BOOL RemoveDirectory(const wchar_t* path);

// Seconds in the first word, microseconds in the second.
HRESULT CoFileTimeNow(tagFILETIME* time);

// The last failed system call as a negative result: minus errno.
HRESULT GetLastError();

// The engine's debug output is silent.
void OutputDebugString(const wchar_t* text);
void OutputDebugString(const char* text);

}  // namespace dvdengine
