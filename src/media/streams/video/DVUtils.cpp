#include "media/streams/video/DVUtils.h"

#include <algorithm>

namespace {

// The DIF blocks of a frame: the header opens each DIF sequence of 150 blocks, and blocks 3 to 5 of a
// sequence carry the video auxiliary packs.
constexpr size_t kBlocksPerSequence = 150;
constexpr size_t kSequenceBytes = kBlocksPerSequence * kDIFBlockSize;
constexpr size_t kFirstVAUXBlock = 3;
constexpr size_t kVAUXBlocks = 3;
constexpr size_t kBlockIDBytes = 3;
constexpr size_t kPackBytes = 5;
constexpr size_t kPacksPerVAUXBlock = 15;
constexpr uint8_t kHeaderBlockID = 0x1F;  // section type 0 (header), reserved bit and arbitrary bits
constexpr uint8_t kVAUXSourceControlPack = 0x61;

constexpr int32_t kSequencesNTSC = 10;
constexpr int32_t kSequencesPAL = 12;

// Display modes of the source control pack that show 16:9 pictures: full-frame anamorphic, and the
// all-ones value that the professional kinds use for it.
constexpr int32_t kDisplayWide = 2;
constexpr int32_t kDisplayWideProfessional = 7;

// The source control pack of the first DIF sequence's auxiliary blocks, when the bytes hold one.
const uint8_t* FindSourceControlPack(std::span<const uint8_t> frame)
{
    for (size_t block = kFirstVAUXBlock; block < kFirstVAUXBlock + kVAUXBlocks; ++block) {
        const size_t start = block * kDIFBlockSize + kBlockIDBytes;
        for (size_t pack = 0; pack < kPacksPerVAUXBlock; ++pack) {
            const size_t at = start + pack * kPackBytes;
            if (at + kPackBytes > frame.size())
                return nullptr;
            if (frame[at] == kVAUXSourceControlPack)
                return frame.data() + at;
        }
    }
    return nullptr;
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
    return std::find(std::begin(kFormats), std::end(kFormats), format) != std::end(kFormats);
}

bool DVUtils::GetDVMediaSample(platform::media::MediaFile& /*movie*/, std::vector<uint8_t>& sample)
{
    // The movie layer hands out decoded pictures only; the coded DV frame is not reachable through it.
    sample.clear();
    return false;
}

bool DVUtils::ExtractBufferPars(std::span<const uint8_t> frame, DVF_FilePars& pars)
{
    pars = DVF_FilePars();
    if (frame.size() < kDIFBlockSize || frame[0] != kHeaderBlockID || (frame[1] & 0xF0) != 0 || frame[2] != 0)
        return false;
    pars.mIsPAL = (frame[3] & 0x80) != 0;
    pars.mApplicationType = frame[4] & 0x07;
    pars.mDIFSequences = pars.mIsPAL ? kSequencesPAL : kSequencesNTSC;
    pars.mFrameBytes = pars.mDIFSequences * int32_t(kSequenceBytes);
    if (const uint8_t* control = FindSourceControlPack(frame.first(std::min(frame.size(), kSequenceBytes)))) {
        pars.mHasVideoAux = true;
        pars.mDisplayMode = control[2] & 0x07;
        pars.mFrameField = (control[3] >> 7) & 1;
        pars.mFieldInfo = (control[3] >> 6) & 1;
        pars.mInterlaced = (control[3] >> 4) & 1;
    }
    return true;
}

bool DVUtils::GetDVInfoFromSample(std::span<const uint8_t> frame, DVF_FilePars& pars, int32_t& interlaced,
                                  int32_t& fieldFlag, int32_t& wide)
{
    interlaced = 1;
    fieldFlag = 1;
    wide = 0;
    if (!ExtractBufferPars(frame, pars))
        return false;
    interlaced = pars.mInterlaced;
    if (pars.mFieldInfo == 0)
        fieldFlag = 0;
    if (pars.mDisplayMode == kDisplayWide || pars.mDisplayMode == kDisplayWideProfessional)
        wide = 1;
    return true;
}

bool DVUtils::GetDVInfoFromMovie(platform::media::MediaFile& movie, DVF_FilePars& pars, int32_t& interlaced,
                                 int32_t& fieldFlag, int32_t& wide)
{
    interlaced = 1;
    fieldFlag = 1;
    wide = 0;
    try {
        std::vector<uint8_t> sample;
        if (!GetDVMediaSample(movie, sample))
            return false;
        return GetDVInfoFromSample(sample, pars, interlaced, fieldFlag, wide);
    } catch (...) {
        return false;
    }
}
