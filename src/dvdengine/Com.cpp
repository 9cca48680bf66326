/*
 * Backs the engine's COM-style calls with the C library and POSIX: counts use atomics, memory
 * comes from malloc, and file calls turn a zero status into a nonzero BOOL. Failure details stay
 * in errno until GetLastError reads them.
 */
#include "dvdengine/Com.h"

#include "dvdengine/Strings.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <sys/time.h>
#include <unistd.h>

namespace dvdengine {

namespace {

constexpr GUID OleId(uint32_t first)
{
    // OleId(0x0C) gives 0000000C-0000-0000-C000-000000000046; only the first field varies.
    return GUID{first, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
}

}  // namespace

const GUID IID_IUnknown = OleId(0x00000000);
const GUID IID_IStorage = OleId(0x0000000B);
const GUID IID_IStream = OleId(0x0000000C);
const GUID IID_IEnumSTATSTG = OleId(0x0000000D);
const GUID IID_ISequentialStream = OleId(0x0120000C);
const GUID GUID_NULL = {};

int32_t InterlockedIncrement(int32_t* count)
{
    return std::atomic_ref<int32_t>(*count).fetch_add(1, std::memory_order_acq_rel) + 1;
}

int32_t InterlockedDecrement(int32_t* count)
{
    // fetch_sub returns the old count, so 1 becomes 0 and Release deletes. The acquire-release
    // order lets the deleting thread see writes other threads made before their own releases.
    return std::atomic_ref<int32_t>(*count).fetch_sub(1, std::memory_order_acq_rel) - 1;
}

void* CoTaskMemAlloc(size_t size)
{
    return std::malloc(size);
}

void CoTaskMemFree(void* memory)
{
    std::free(memory);
}

HRESULT CoInitialize(void*)
{
    return S_OK;
}

void CoUninitialize() {}

BSTR SysAllocString(const wchar_t* text)
{
    if (text == nullptr)
        return nullptr;
    size_t length = std::wcslen(text);
    auto* copy = static_cast<wchar_t*>(std::malloc((length + 1) * sizeof(wchar_t)));
    // The extra element carries the terminator; no length prefix is stored, so text ends at its
    // first null.
    if (copy != nullptr)
        std::wmemcpy(copy, text, length + 1);
    return copy;
}

void SysFreeString(BSTR text)
{
    std::free(text);
}

BOOL DeleteFile(const wchar_t* path)
{
    return ::unlink(NarrowFromWide(path).c_str()) == 0;
}

BOOL RemoveDirectory(const wchar_t* path)
{
    return ::rmdir(NarrowFromWide(path).c_str()) == 0;
}

HRESULT CoFileTimeNow(tagFILETIME* time)
{
    timeval now{};
    ::gettimeofday(&now, nullptr);
    time->dwLowDateTime = static_cast<uint32_t>(now.tv_sec);
    time->dwHighDateTime = static_cast<uint32_t>(now.tv_usec);
    return S_OK;
}

HRESULT GetLastError()
{
    // Call this straight after a failure: later calls may overwrite errno, and success does not
    // reset it. ENOENT, 2, comes back as -2.
    return -errno;
}

void OutputDebugString(const wchar_t*) {}

void OutputDebugString(const char*) {}

}  // namespace dvdengine
