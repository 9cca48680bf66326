#pragma once

#include "core/types/TCFString.h"
#include "framework/dialogs/CDLOGDialog.h"

#include <cstdint>

class CCheckBox;
class CIntegerText;
class CStdPopupControl;

// How a raw disc-image file is laid out: blocks of one size, some before and after the data, maybe in
// scrambled form.
struct tRawImageLayout {
    int64_t fileSize = 0;
    int32_t blockSize = 2048;
    int64_t blocksBefore = 0;
    int64_t blocksAfter = 0;
    bool scrambled = false;
};

// Blocks before and after that fit the file: when they do not, the start is held to the file's blocks
// and the end to what remains after it. Answers whether they had to change.
bool FitRawImageLayout(tRawImageLayout& layout);

// Edits the layout of a raw image file.
class CImageFileFormatDLOG : public CDLOGDirector {
public:
    static constexpr int16_t kDLOG = 1041;
    static constexpr int32_t kItemSize = 6;
    static constexpr int32_t kItemStart = 9;
    static constexpr int32_t kItemEnd = 10;
    static constexpr int32_t kItemBlockSize = 11;
    static constexpr int32_t kItemScrambled = 12;
    // Smaller blocks cannot hold scrambled raw sectors.
    static constexpr int32_t kScrambledMinimum = 2352;

    void IImageFileFormatDLOG();
    // True on OK with the layout updated.
    virtual bool DoImageFileFormatDLOG(const TCFString& fileName, tRawImageLayout& layout);

    void BlockSizeChanged();
    void ProviderChanged(CCollaborator* provider, int32_t reason, void* info) override;

private:
    CIntegerText* fStart = nullptr;
    CIntegerText* fEnd = nullptr;
    CStdPopupControl* fBlockSize = nullptr;
    CCheckBox* fScrambled = nullptr;
};
