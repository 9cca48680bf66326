#pragma once

#include "builders/CISOBuilder.h"

class CReader;

// An earlier session read through a reader of the recording layer: an image file's or the current
// recorder's medium, whose blocks are set to 2,048 bytes of user data.
class CReaderSessionSource : public CSessionSource {
public:
    explicit CReaderSessionSource(CReader& reader);
    void ReadBlocks(int64_t first, int64_t count, std::span<uint8_t> out) override;

private:
    CReader& fReader;
};
