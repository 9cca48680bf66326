#pragma once

#include "framework/dialogs/CDLOGDialog.h"

#include <array>
#include <cstdint>
#include <optional>

// The block sizes a raw image track may have, as the block-size popups list them (items 1 to 6).
constexpr std::array<int16_t, 6> kSupportedBlockSizes{2048, 2056, 2332, 2336, 2352, 2448};
// The popup item (1 to 6) of a block size; item 1 for a size that is not in the list.
int16_t BlockSizeItem(int32_t blockSize);

// Chooses the block size of a raw image track.
class CBlocksizeDLOG : public CDLOGDirector {
public:
    static constexpr int16_t kDLOG = 1015;
    static constexpr int32_t kItemPopup = 3;

    void IBlocksizeDLOG(CDirectorOwner* owner);
    // True on OK with the size stored.
    virtual bool DoBlocksizeDLOG(int16_t* blockSize);
};
