/*
 * Hands an encoder its source frames, copied out by ReadFrame or as whole buffers from
 * GetNextFrameBuffer, and maps the settings to MPEG header codes. Both ways of reading share
 * fEndOfSource: once either meets the end mark, later calls answer the end without touching the
 * queue.
 */
#include "media/convert/threads/CVideoMediaEncoder.h"

#include "media/convert/threads/CMediaEncoderBufferQueues.h"
#include "platform/Errors.h"

#include <array>

CVideoMediaEncoder::CVideoMediaEncoder(const TMediaSettingsVideo& settings) : fSettings(settings)
{
    SetThreadName("CVideoMediaEncoder");
}

int32_t CVideoMediaEncoder::Initialize()
{
    return InitializeFrameStores();
}

void CVideoMediaEncoder::Finalize()
{
    fFrameStoreCount = 0;
}

int32_t CVideoMediaEncoder::InitializeFrameStores()
{
    fFrameStoreCount = 0;
    return 0;
}

int32_t CVideoMediaEncoder::GetFrameSize() const
{
    return fSettings.mWidth * fSettings.mHeight * 4;
}

int32_t CVideoMediaEncoder::ReadFrame(int32_t /*frame*/, void* dst, void* /*cb*/, void* /*cr*/)
{
    if (fEndOfSource || !fSrcQueues)
        return kErrEndOfFile;
    int32_t length = GetFrameSize();
    // The end mark may come with bytes: a length above 0 still answers 0, and the next call
    // reports the end.
    if (fSrcQueues->ReadData(dst, length) == kMediaBufferEOD)
        fEndOfSource = true;
    return length > 0 ? 0 : kErrEndOfFile;
}

CMediaEncoderBuffer* CVideoMediaEncoder::GetNextFrameBuffer()
{
    if (fEndOfSource || !fSrcQueues)
        return nullptr;
    CMediaEncoderBuffer* buffer = fSrcQueues->GetBuffer();
    // The end mark's own buffer is returned too; null comes from the next call on.
    if (buffer->GetBufferType() == kMediaBufferEOD)
        fEndOfSource = true;
    return buffer;
}

CMPEGVideoMediaEncoder::CMPEGVideoMediaEncoder(const TMediaSettingsVideo& settings)
    : CVideoMediaEncoder(settings)
{
    SetThreadName("CMPEGVideoMediaEncoder");
}

int32_t CMPEGVideoMediaEncoder::GetFrameSize() const
{
    return fSettings.mWidth * fSettings.mHeight * 3;
}

int32_t CMPEGVideoMediaEncoder::GetAspectRatioIndex() const
{
    // MPEG-2 codes the shape of the whole picture, MPEG-1 that of one pel, which depends on the TV
    // system.
    if (fSettings.mFormat == kMediaSettingsVideoFormatMPEG2)
        return fSettings.mAspect16x9 ? kAspect16x9 : kAspect4x3;
    return fSettings.mStandard == kMediaSettingsVideoStandardNTSC ? kPelAspect525 : kPelAspect625;
}

int32_t CMPEGVideoMediaEncoder::GetPictureRateIndex() const
{
    // The MPEG frame_rate_code is the position in this table; 0 is "forbidden", used for anything else.
    static constexpr std::array<int32_t, 8> kRates = {0, 23976, 24000, 25000, 29970, 30000, 50000, 59940};
    // Rates are in thousandths and must match exactly: 25000 gives 3, 23980 gives 0.
    for (size_t i = 1; i < kRates.size(); ++i)
        if (kRates[i] == fSettings.mFrameRate)
            return int32_t(i);
    return 0;
}
