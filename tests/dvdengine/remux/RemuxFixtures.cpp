/*
 * Supplies the re-muxer tests with their input and the checks on their output. A stream encoded by
 * ffmpeg is served from memory through MemoryStream, and ReadAll drains whatever a re-muxer gives
 * out into one byte vector. The remaining helpers walk that vector pack by pack, so an index into
 * it doubles as a sector number.
 */
#include "RemuxFixtures.h"

#include "support/Shell.h"
#include "support/TestFiles.h"

#include <string>

// On one thread: the encoder's slices, and so its bytes, follow the number of threads, which would make
// the stream, and what a test measures of it, depend on the machine's processors.
std::vector<uint8_t> MakeDvdStream(const std::filesystem::path& folder, double seconds,
                                   const std::string& videoOptions, const std::string& picture)
{
    const std::filesystem::path vob = folder / "source.vob";
    // `videoOptions` follow the defaults because ffmpeg takes the last value of a repeated option:
    // "-b:v 7M" there replaces the 4M. The file stays in `folder`, where tests compare against it.
    ShellOutput("ffmpeg -v error -y -f lavfi -i " + Quoted(picture) +
                " -f lavfi -i "
                "sine=frequency=440:sample_rate=48000 -t " +
                std::to_string(seconds) + " -threads 1 -c:v mpeg2video -b:v 4M -g 12 " + videoOptions +
                " -c:a ac3 -f dvd " + Quoted(vob.string()));
    return ReadBytes(vob);
}

#include "dvdengine/remux/NavPack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>

namespace dvdengine::remux_test {

HRESULT MemoryStream::Read(void* buffer, ULONG count, ULONG* read)
{
    *read = 0;
    // Only the starting offset counts: with FailAt(4096), a read of 6,144 bytes from 0 succeeds
    // whole and the next one fails.
    if (fPosition >= fFailAt)
        return E_FAIL;
    const size_t n = std::min<size_t>(count, fBytes.size() - fPosition);
    std::memcpy(buffer, fBytes.data() + fPosition, n);
    fPosition += n;
    *read = ULONG(n);
    // A read that ends exactly on the last byte still gives S_OK; the one after it gives S_FALSE
    // and no bytes.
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
        // Appended before the result is looked at, so that bytes delivered along with S_FALSE or
        // an error are kept.
        output.bytes.insert(output.bytes.end(), buffer.begin(), buffer.begin() + got);
        if (output.result != S_OK || got == 0)
            return output;
    }
}

using namespace dvdengine::remux;

std::vector<size_t> NavPacks(std::vector<uint8_t>& bytes)
{
    std::vector<size_t> found;
    for (size_t i = 0; i < bytes.size() / kPackSize; ++i)
        if (IsNavPack(PackAt(bytes, i)))
            found.push_back(i);
    return found;
}

std::vector<std::vector<uint8_t>> PacksOf(std::vector<uint8_t>& bytes, uint8_t id)
{
    std::vector<std::vector<uint8_t>> packs;
    for (size_t i = 0; i < bytes.size() / kPackSize; ++i)
        if (PackStreamId(PackAt(bytes, i)) == id)
            packs.emplace_back(bytes.begin() + long(i * kPackSize),
                               bytes.begin() + long((i + 1) * kPackSize));
    return packs;
}

void ExpectConsistentNavigation(std::vector<uint8_t>& out)
{
    const std::vector<size_t> navs = NavPacks(out);
    ASSERT_FALSE(navs.empty());
    const std::set<size_t> isNav(navs.begin(), navs.end());
    for (size_t k = 0; k < navs.size(); ++k) {
        const DsiInfo dsi = ReadDsi(PackAt(out, navs[k]));
        // The last VOBU runs to the end of the stream.
        const size_t end = k + 1 < navs.size() ? navs[k + 1] : out.size() / kPackSize;
        ASSERT_EQ(dsi.dsiLbn, navs[k]);
        ASSERT_EQ(dsi.pciLbn, navs[k]);
        // Counted from the navigation pack itself: with packs at 0 and 12, the first VOBU's end is
        // 11.
        ASSERT_EQ(dsi.vobuEnd, end - navs[k] - 1) << navs[k];
        for (const uint32_t ref : dsi.referenceEnds)
            ASSERT_LE(ref, dsi.vobuEnd);
        // The low 30 bits hold the distance in sectors, and all ones there mean no target; the top
        // two bits are masked off.
        for (const uint32_t forward : dsi.forward)
            if ((forward & 0x3FFFFFFF) != 0x3FFFFFFF) {
                ASSERT_TRUE(isNav.count(navs[k] + (forward & 0x3FFFFFFF))) << navs[k] << " " << forward;
            }
        for (const uint32_t backward : dsi.backward)
            if ((backward & 0x3FFFFFFF) != 0x3FFFFFFF) {
                // Checked first, as the unsigned subtraction below would wrap for a pointer
                // reaching before the stream's start.
                ASSERT_LE(backward & 0x3FFFFFFF, navs[k]);
                ASSERT_TRUE(isNav.count(navs[k] - (backward & 0x3FFFFFFF))) << navs[k] << " " << backward;
            }
    }
}

}  // namespace dvdengine::remux_test
