// MPEG streams from outside, read by every stream parser: whatever the bytes hold, each answer stays
// within what a stream of that length can say, and every search ends. The same bytes are also read as
// the head of a DVD title set's IFO.
#include "media/convert/probe/MPEGParsers.h"
#include "media/convert/probe/CFileBitIO.h"
#include "media/convert/probe/DVDTitleSetAudio.h"

#include "support/FuzzRequire.h"

#include <array>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::span<const uint8_t> bytes(data, size);
    CFileBitIO in(std::make_unique<CMemoryMediaReader>(bytes));
    const uint32_t format = GetMPEGFormat(in);
    FuzzRequire(in.GetBytePosition() <= int64_t(size));
    uint8_t flag = 0;
    const int32_t packSize = GetSectorSize(in, flag);
    FuzzRequire(packSize >= 0 && packSize <= int32_t(size));
    GetMuxRateAndFixedFlag(in, flag);
    SequenceInfo sequence;
    if (GetSequenceInfo(in, sequence)) {
        // A zero size is read as the header says it, for the converter to refuse; no size is beyond
        // what the header's 12 bits and their extension's 2 can hold.
        FuzzRequire(sequence.mWidth >= 0 && sequence.mHeight >= 0 && sequence.mWidth < 16384 &&
                    sequence.mHeight < 16384 && sequence.mFrameRate > 0);
        if (sequence.mWidth > 0 && sequence.mHeight > 0)
            FuzzRequire(sequence.mDisplayAspect > 0 && sequence.mPelAspectRatio > 0);
    }
    PictureExtensionInfo picture;
    GetPictureExtensionInfo(in, int64_t(size) / 3, picture);
    FuzzRequire(CountMPEGVideoFrames(in, 0, int64_t(size)) <= int32_t(size / 4 + 1));
    TimeInfo time;
    GetMuxedVideoTimeInfo(in, format == 0 ? 0 : sequence.mFrameRate, time);
    MPEGAudioHdr header;
    uint32_t frameBytes = 0;
    if (GetMPEGAudioHeaderFromElementaryStream(in, header, &frameBytes))
        FuzzRequire(IsValidMPEGAudioHeader(header.Value(), nullptr) && frameBytes > 0);
    GetMPEGAudioHeaderFromMuxedStream(in, header, &frameBytes, 0);
    FileAudioInfo audio;
    if (GetMuxedPrivateAudioInfo(in, audio, 0, 0))
        FuzzRequire(audio.mFormat != 0 && audio.mChannels > 0 && audio.mSampleRate > 0);
    std::array<FileAudioInfo, 8> list{};
    FuzzRequire(ReadDVDTitleSetAudio(bytes, list) <= 8);
    return 0;
}
