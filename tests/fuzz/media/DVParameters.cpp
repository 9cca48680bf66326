// DV frame bytes from a camera, a file or a movie's first sample: whatever they hold, the packs are
// read inside them only, and every answer is one the callers know.
#include "media/streams/video/DVUtils.h"

#include "support/FuzzRequire.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::span bytes(data, size);
    DVF_FilePars pars;
    int32_t interlaced = 0, fieldFlag = 0, wide = 0;
    const bool read = DVUtils::GetDVInfoFromSample(bytes, pars, interlaced, fieldFlag, wide);
    FuzzRequire(interlaced == 0 || interlaced == 1);
    FuzzRequire(fieldFlag == 0 || fieldFlag == 1);
    FuzzRequire(wide == 0 || wide == 1);
    if (read)
        FuzzRequire((pars.mPAL == 0 || pars.mPAL == 1) && pars.mDisplayMode >= 0 && pars.mDisplayMode < 16);
    else
        FuzzRequire(wide == 0 && interlaced == 1 && fieldFlag == 1);

    int32_t seconds = -1, frames = -1, rate = -1, bits = -1, recSeconds = -1, recFrames = -1;
    bool start = false;
    for (const bool strict : {true, false}) {
        const int32_t result =
            DVF_ExtractPars(bytes, seconds, frames, rate, bits, strict, &start, &recSeconds, &recFrames);
        FuzzRequire(result == 0 || result == kDVFormatErr);
        if (result == 0)
            FuzzRequire(rate == 48000 || rate == 44100 || rate == 32000);
    }
    const int32_t pal = DVF_IsThisPAL(bytes);
    FuzzRequire(pal == 0 || pal == 1 || pal == kDVNotEnoughData || pal == kDVFormatErr);
    if (pal == kDVNotEnoughData)
        FuzzRequire(size < size_t(kDVFrameBytesPAL));
    return 0;
}
