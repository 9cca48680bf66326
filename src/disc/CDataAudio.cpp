#include "disc/CDataAudio.h"

#include "core/LException.h"
#include "platform/Errors.h"

#include <algorithm>

CDataAudio::CDataAudio()
{
    fPause = kDefaultPause;
}

CDataAudio::~CDataAudio() = default;

void CDataAudio::SetUserWantsPregapData(bool wants)
{
    if (wants != fWantsPregap) {
        fWantsPregap = wants;
        fChanged = true;
    }
}

void CDataAudio::SeekTo(int32_t sector)
{
    if (sector < 0)
        LException::Throw(kErrParam);
    fCurrent = sector;
}

void CDataAudio::ReadSectors(uint8_t* buffer, int32_t count)
{
    if (count < 0 || fCurrent + int64_t(count) > GetNumSectors())
        LException::Throw(kErrEndOfFile);
    ReadSectors(buffer, fCurrent, count);
    fCurrent += count;
}

void CDataAudio::SetOffsets(uint16_t start, uint16_t end)
{
    fStartOffset = std::min<uint16_t>(start, 99);
    fEndOffset = std::min<uint16_t>(end, 99);
}
