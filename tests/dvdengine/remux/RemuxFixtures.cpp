#include "RemuxFixtures.h"

#include "support/Shell.h"
#include "support/TestFiles.h"

#include <string>

std::vector<uint8_t> MakeDvdStream(const std::filesystem::path& folder, double seconds,
                                   const std::string& videoOptions, const std::string& picture)
{
    const std::filesystem::path vob = folder / "source.vob";
    ShellOutput("ffmpeg -v error -y -f lavfi -i " + Quoted(picture) +
                " -f lavfi -i "
                "sine=frequency=440:sample_rate=48000 -t " +
                std::to_string(seconds) + " -c:v mpeg2video -b:v 4M -g 12 " + videoOptions +
                " -c:a ac3 -f dvd " + Quoted(vob.string()));
    return ReadBytes(vob);
}

#include <algorithm>
#include <cstring>

namespace dvdengine::remux_test {

HRESULT MemoryStream::Read(void* buffer, ULONG count, ULONG* read)
{
    *read = 0;
    if (fPosition >= fFailAt)
        return E_FAIL;
    const size_t n = std::min<size_t>(count, fBytes.size() - fPosition);
    std::memcpy(buffer, fBytes.data() + fPosition, n);
    fPosition += n;
    *read = ULONG(n);
    return n < count ? S_FALSE : S_OK;
}
HRESULT MemoryStream::Write(const void*, ULONG, ULONG*)
{
    return E_NOTIMPL;
}
HRESULT MemoryStream::Seek(_LARGE_INTEGER, DWORD, _ULARGE_INTEGER*)
{
    return E_NOTIMPL;
}
HRESULT MemoryStream::SetSize(_ULARGE_INTEGER)
{
    return E_NOTIMPL;
}
HRESULT MemoryStream::CopyTo(IStream*, _ULARGE_INTEGER, _ULARGE_INTEGER*, _ULARGE_INTEGER*)
{
    return E_NOTIMPL;
}
HRESULT MemoryStream::Commit(DWORD)
{
    return S_OK;
}
HRESULT MemoryStream::Revert()
{
    return E_NOTIMPL;
}
HRESULT MemoryStream::LockRegion(_ULARGE_INTEGER, _ULARGE_INTEGER, DWORD)
{
    return E_NOTIMPL;
}
HRESULT MemoryStream::UnlockRegion(_ULARGE_INTEGER, _ULARGE_INTEGER, DWORD)
{
    return E_NOTIMPL;
}
HRESULT MemoryStream::Stat(tagSTATSTG*, DWORD)
{
    return E_NOTIMPL;
}
HRESULT MemoryStream::Clone(IStream**)
{
    return E_NOTIMPL;
}

RemuxOutput ReadAll(IStream* stream, size_t chunk)
{
    RemuxOutput output;
    std::vector<uint8_t> buffer(chunk * dvdengine::remux::kPackSize);
    for (;;) {
        ULONG got = 0;
        output.result = stream->Read(buffer.data(), ULONG(buffer.size()), &got);
        output.bytes.insert(output.bytes.end(), buffer.begin(), buffer.begin() + got);
        if (output.result != S_OK || got == 0)
            return output;
    }
}

}  // namespace dvdengine::remux_test
