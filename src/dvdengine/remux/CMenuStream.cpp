/*
 * Reads a menu VOB from a file and overwrites the highlight part of the navigation packs in the
 * caller's buffer with the given buttons, so the file itself stays as it is.
 */
#include "dvdengine/remux/CMenuStream.h"

#include "dvdengine/remux/NavPack.h"

namespace dvdengine {

using namespace remux;

CMenuStream::CMenuStream(const wchar_t* path, DWORD mode, HRESULT* result, std::vector<MenuButton> buttons)
    : CFileStream(path, mode, result), fButtons(std::move(buttons))
{
}

HRESULT CMenuStream::Read(void* buffer, ULONG count, ULONG* read)
{
    const HRESULT result = CFileStream::Read(buffer, count, read);
    if (FAILED(result) || !buffer)
        return result;
    // Without a count from the caller, only S_OK tells that the whole buffer was filled.
    const ULONG got = read ? *read : (result == S_OK ? count : 0);
    auto* bytes = static_cast<uint8_t*>(buffer);
    for (ULONG at = 0; at + kPackSize <= got; at += ULONG(kPackSize)) {
        const MutablePack pack(bytes + at, kPackSize);
        if (IsNavPack(pack)) {
            // The last argument is true for the first navigation pack only.
            remux::SetHiLite(pack, fButtons, !fRewrote);
            fRewrote = true;
        }
        ++fSectors;
    }
    return result;
}

void CMenuStream::SetHiLite(uint8_t* navPack) const
{
    remux::SetHiLite(MutablePack(navPack, kPackSize), fButtons, !fRewrote);
}

}  // namespace dvdengine
