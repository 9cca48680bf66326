#pragma once

#include "dvdengine/remux/MenuHighlight.h"
#include "dvdengine/streams/CFileStream.h"

#include <cstdint>
#include <vector>

namespace dvdengine {

// The VOB of a menu made from one still picture and a set of buttons, read through a file stream that
// gives every navigation pack it delivers the highlight information of the buttons: a rectangle, four
// neighbours and a jump to the title of the button's number.
class CMenuStream : public CFileStream {
public:
    CMenuStream(const wchar_t* path, DWORD mode, HRESULT* result, std::vector<remux::MenuButton> buttons);

    // Reads through the file stream, then rewrites each whole navigation pack among the bytes read.
    HRESULT Read(void* buffer, ULONG count, ULONG* read) override;
    // The rewrite of one navigation pack, without changing the stream's state.
    void SetHiLite(uint8_t* navPack) const;

    uint32_t SectorsDelivered() const { return fSectors; }

protected:
    ~CMenuStream() override = default;

private:
    std::vector<remux::MenuButton> fButtons;
    uint32_t fSectors = 0;
    bool fRewrote = false;
};

}  // namespace dvdengine
