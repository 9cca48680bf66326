// The first frame of a DV movie: whatever the bytes hold, they are refused or read as a frame of one of
// the two standards, and the auxiliary packs are looked for only inside them.
#include "media/streams/video/DVUtils.h"

#include "support/FuzzRequire.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    DVF_FilePars pars;
    int32_t interlaced = 0, fieldFlag = 0, wide = 0;
    const bool read = DVUtils::GetDVInfoFromSample(std::span(data, size), pars, interlaced, fieldFlag, wide);
    FuzzRequire(interlaced == 0 || interlaced == 1);
    FuzzRequire(fieldFlag == 0 || fieldFlag == 1);
    FuzzRequire(wide == 0 || wide == 1);
    if (read)
        FuzzRequire(pars.mFrameBytes == (pars.mIsPAL ? 144000 : 120000));
    else
        FuzzRequire(wide == 0 && interlaced == 1 && fieldFlag == 1);
    return 0;
}
