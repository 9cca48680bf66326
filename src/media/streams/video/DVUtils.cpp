/*
 * Maps DV codec types and condenses the first frame's parameters into three flags for interlacing,
 * field order and wide pictures. The movie path fetches one sample and hands it to the frame path,
 * which relies on DVF_ExtractBufferPars throwing when the frame cannot be told. Both report
 * failure by returning false, with the flags at their starting values.
 */
#include "media/streams/video/DVUtils.h"

#include "core/LException.h"
#include "core/Log.h"
#include "platform/Errors.h"
#include "platform/media/MovieSamples.h"

#include <algorithm>

namespace {

// Field information FF x 2 + FS: both fields, the second one first.
bool SecondFieldFirst(DVF_FieldInfo info)
{
    // FS is the low bit, so 0 and 2 are the values where it is clear.
    return info == 0 || info == 2;
}

}  // namespace

uint32_t DVUtils::GetDVCodecType(uint32_t codecType, bool isNTSC)
{
    switch (codecType) {
    case kDVCodecProGeneric: return isNTSC ? kDVCodecNTSC : kDVCodecProPAL;
    case kDVCodec50Generic: return isNTSC ? kDVCodec50NTSC : kDVCodec50PAL;
    case kDVCodecGeneric: return isNTSC ? kDVCodecNTSC : kDVCodecPAL;
    default: return codecType;
    }
}

bool DVUtils::IsDVMediaFormat(uint32_t format)
{
    constexpr uint32_t kFormats[] = {kDVCodecNTSC,   kDVCodecPAL,    kDVCodecProNTSC,
                                     kDVCodecProPAL, kDVCodec50NTSC, kDVCodec50PAL};
    // The generic codes are not in the list; resolve them with GetDVCodecType first.
    return std::find(std::begin(kFormats), std::end(kFormats), format) != std::end(kFormats);
}

bool DVUtils::GetDVMediaSample(platform::media::MediaFile& movie, std::vector<uint8_t>& sample)
{
    return platform::media::ReadFirstVideoSample(movie, "dvvideo", sample) == kNoErr &&
           sample.size() >= kDIFBlockSize;
}

bool DVUtils::GetDVInfoFromSample(std::span<const uint8_t> frame, DVF_FilePars& pars, int32_t& interlaced,
                                  int32_t& fieldFlag, int32_t& wide)
{
    interlaced = 1;
    fieldFlag = 1;
    wide = 0;
    try {
        DVF_ExtractBufferPars(pars, frame);
    } catch (const LException&) {
        return false;
    }
    // From here on the video format was read, so mInterlaced, mFieldInfo and mDisplayMode no
    // longer hold -1.
    interlaced = pars.mInterlaced;
    if (SecondFieldFirst(pars.mFieldInfo))
        fieldFlag = 0;
    if (pars.mDisplayMode == kDVDisplayWide || pars.mDisplayMode == kDVDisplayWide625)
        wide = 1;
    return true;
}

bool DVUtils::GetDVInfoFromMovie(platform::media::MediaFile& movie, DVF_FilePars& pars, int32_t& interlaced,
                                 int32_t& fieldFlag, int32_t& wide)
{
    // Set here as well, because a missing sample returns before GetDVInfoFromSample could set
    // them.
    interlaced = 1;
    fieldFlag = 1;
    wide = 0;
    try {
        std::vector<uint8_t> sample;
        if (!GetDVMediaSample(movie, sample))
            return false;
        return GetDVInfoFromSample(sample, pars, interlaced, fieldFlag, wide);
    } catch (...) {
        LogCaughtUnlessNotOfTheKind();
        return false;
    }
}
