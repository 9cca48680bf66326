#include "media/convert/threads/CMPEGVideoMediaEncoderNano.h"

#include "core/Log.h"
#include "media/convert/CClosedCaptionInserter.h"

#include "core/LException.h"
#include "media/convert/UPauseEncoder.h"
#include "media/convert/threads/CMediaEncoderBufferQueues.h"
#include "media/convert/threads/MKDLWork.h"
#include "platform/Errors.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <span>

CMPEGVideoMediaEncoderNano::CMPEGVideoMediaEncoderNano(const TMediaSettingsVideo& settings)
    : CMPEGVideoMediaEncoder(settings)
{
    SetThreadName("CMPEGVideoMediaEncoderNano");
}

CMPEGVideoMediaEncoderNano::~CMPEGVideoMediaEncoderNano()
{
    try {
        Finalize();
    } catch (...) {
        LogCaught();
    }
}

int32_t CMPEGVideoMediaEncoderNano::InitializeFrameStores()
{
    fFrameStoreCount = 0;
    const int64_t pixels = int64_t(fSettings.mWidth) * fSettings.mHeight;
    if (pixels <= 0 || pixels > INT32_MAX / 4)
        LException::Throw(kErrParam);
    fLayout = platform::media::EncoderLayout(fSettings.mWidth, fSettings.mHeight);
    try {
        fFrameBuffer.assign(size_t(2 * (pixels + (pixels & ~int64_t(1)))), 0);
        fStillBuffer.assign(kStillBufferBytes, 0);
    } catch (const std::bad_alloc&) {
        LException::Throw(kErrNilPointer);
    }
    return 0;
}

void CMPEGVideoMediaEncoderNano::ReleaseHeldBuffers()
{
    fLastRead.reset();
    RecycleReleasedBuffers();
}

void CMPEGVideoMediaEncoderNano::RecycleReleasedBuffers()
{
    std::vector<CMediaEncoderBuffer*> released;
    {
        std::lock_guard guard(fReleased->lock);
        released.swap(fReleased->buffers);
    }
    // Handing a buffer back is where this thread learns that it was ended: that must reach the thread,
    // so the rest still go back before it does.
    std::exception_ptr ended;
    for (CMediaEncoderBuffer* buffer : released)
        try {
            fSrcQueues->PutFreeBuffer(buffer);
        } catch (...) {
            if (!ended)
                ended = std::current_exception();
        }
    if (ended)
        std::rethrow_exception(ended);
}

std::shared_ptr<const void> CMPEGVideoMediaEncoderNano::HoldBuffer(CMediaEncoderBuffer* buffer)
{
    // Released by the codec as well, from within a C library's callback, where nothing may be thrown,
    // and where handing it back could meet this thread's end and swallow it, leaving the thread to wait
    // for a picture that never comes: it is only set aside there, and handed back from this thread's
    // own reads.
    ++*fHeldCount;
    return std::shared_ptr<const void>(
        buffer, [released = fReleased, held = fHeldCount](const void* gone) noexcept {
            {
                std::lock_guard guard(released->lock);
                try {
                    released->buffers.push_back(static_cast<CMediaEncoderBuffer*>(const_cast<void*>(gone)));
                } catch (...) {
                    LogCaught();
                }
            }
            --*held;
        });
}

void CMPEGVideoMediaEncoderNano::Finalize()
{
    CVideoMediaEncoder::Finalize();
    fFrameBuffer.clear();
    fFrameBuffer.shrink_to_fit();
    fStillBuffer.clear();
    fStillBuffer.shrink_to_fit();
    // A run cut short by a failure may leave the codec holding pictures: they go back to the source
    // queue now, while it is certain to be there.
    MKDL_Finalize(&fParams);
    ReleaseHeldBuffers();
}

void CMPEGVideoMediaEncoderNano::FillParams()
{
    fParams.mKind = MKDL::kVideoEncoder;
    fParams.mOwner = this;
    fParams.mAltivec = 0;
    fParams.mReadProc = MKDLReadFrameProc(&StaticVideoReadProc);
    fParams.mWriteProc = MKDLWriteBytesProc(&StaticVideoWriteProc);
    fParams.mPlanarWriteProc = nullptr;
    fParams.mIsMPEG2 = fSettings.mFormat == kMediaSettingsVideoFormatMPEG2 ? 1 : 0;
    fParams.mWidth = fSettings.mWidth;
    fParams.mHeight = fSettings.mHeight;
    fParams.mFrameRate = fSettings.mFrameRate;
    fParams.mAspectIndex = GetAspectRatioIndex();
    fParams.mFrameRateIndex = GetPictureRateIndex();
    fParams.mVBVUnits = fSettings.mVBVBufferSize / MKDL::kVBVUnitBytes;
    fParams.mGOPSize = fSettings.mGOPSize;
    fParams.mAnchorDistance = fSettings.mAnchorDistance;
    fParams.mBitRateMax = fSettings.mBitRateMax;
    fParams.mTopFieldFirst = fSettings.mTopFieldFirst ? 1 : 0;
    fParams.mBitRateMin = fSettings.mBitRateMin;
    fParams.mBitRateAverage = fSettings.mBitRateAverage;
    fParams.mProgressive = fSettings.mProgressive ? 1 : 0;
    fParams.mVariableBitRate = fSettings.mVariableBitRate ? 1 : 0;
    fParams.mVCDCompliant = fSettings.mVCDCompliant ? 1 : 0;
    fParams.mMotionSearch = fSettings.mMotionSearch;
    fParams.mStillCount = 0;
    fParams.mNoSDKOption = fSettings.mNoSDKOption ? 1 : 0;
}

int32_t CMPEGVideoMediaEncoderNano::EncodeSelf()
{
    fFramesRead = 0;
    fStill = false;
    FillParams();
    if (fSettings.mStillPicture && fSettings.mGOPSize == 1 && fSettings.mAnchorDistance == 0) {
        fStill = true;
        fStillCapacity = std::min<int32_t>(fSettings.mVBVBufferSize, int32_t(fStillBuffer.size()));
        fParams.mStillCount = 1;
    }
    fLastFrameRead = -1;
    int32_t result = 0;
    for (;;) {
        fBytesWritten = 0;
        fStillLength = 0;
        result = RunMKDLWork(fParams);
        if (result != 0 || !fStill)
            break;
        if (fStillLength >= fStillCapacity) {
            // Too large for the decoder buffer: a stronger still setting gives a smaller picture.
            fParams.mStillCount *= 2;
            if (fParams.mStillCount > MKDL::kStillCountMax) {
                fStill = false;
                fParams.mStillCount = 0;
            }
            continue;
        }
        const bool ended = fStillLength >= 4 &&
                           std::memcmp(fStillBuffer.data() + fStillLength - 4, kSequenceEndCode, 4) == 0;
        if (!ended && fStillCapacity - fStillLength >= 4) {
            std::memcpy(fStillBuffer.data() + fStillLength, kSequenceEndCode, 4);
            fStillLength += 4;
        }
        break;
    }
    if (fStill && result == 0) {
        if (fStillLength >= fStillCapacity)
            LException::Throw(kErrStillTooLarge);
        if (fDstQueues)
            fDstQueues->WriteData(fStillBuffer.data(), fStillLength, kMediaBufferMPEGVideo, false);
    }
    if (!fStill && result == 0 && fCaptions && fDstQueues) {
        fCaptioned.clear();
        fCaptions->Finish(fCaptioned);
        if (!fCaptioned.empty())
            fDstQueues->WriteData(fCaptioned.data(), int32_t(fCaptioned.size()), kMediaBufferMPEGVideo,
                                  false);
    }
    ReleaseHeldBuffers();
    return result;
}

void CMPEGVideoMediaEncoderNano::SetClosedCaptions(std::unique_ptr<CClosedCaptionInserter> captions)
{
    fCaptions = std::move(captions);
}

int32_t CMPEGVideoMediaEncoderNano::StaticVideoReadProc(MKDL::Params* params,
                                                        MKDLReadFrameCallbackData* record)
{
    auto* self = params ? static_cast<CMPEGVideoMediaEncoderNano*>(params->mOwner) : nullptr;
    return self ? self->DoVideoRead(record) : kErrParam;
}

int32_t CMPEGVideoMediaEncoderNano::StaticVideoWriteProc(MKDL::Params* params, const void* bytes,
                                                         int32_t length)
{
    auto* self = params ? static_cast<CMPEGVideoMediaEncoderNano*>(params->mOwner) : nullptr;
    return self ? self->DoVideoWrite(bytes, length) : kErrParam;
}

namespace {

// Fills bytes `from` to `to` of a frame with black: luma 16, chroma 128 (packed: Cb Y Cr Y).
void PadWithBlack(MediaEncoderBufferType type, uint8_t* frame, int32_t from, int32_t to, int32_t pixels)
{
    for (int32_t i = from; i < to; ++i) {
        if (type == kMediaBufferYUV420)
            frame[i] = i < pixels ? 16 : 128;
        else
            frame[i] = (i & 1) ? 16 : 128;
    }
}

// A frame in `buffer`, whole or cut short, into `frame` in the layout without padding, black where the
// buffer holds nothing.
void CopyFrame(CMediaEncoderBuffer& buffer, const platform::media::EncoderPictureLayout& layout,
               int32_t width, int32_t height, uint8_t* frame)
{
    const MediaEncoderBufferType type = buffer.GetBufferType();
    const int32_t pixels = width * height;
    const int32_t needed = type == kMediaBufferYUV420 ? pixels * 3 / 2 : pixels * 2;
    const int32_t have = std::clamp(buffer.GetBufferSize(), 0, needed);
    if (!buffer.HasEncoderLayout()) {
        std::memcpy(frame, buffer.Peek(), size_t(have));
        PadWithBlack(type, frame, have, needed, pixels);
        return;
    }
    PadWithBlack(type, frame, 0, needed, pixels);
    const int64_t size = buffer.GetBufferSize();
    for (int p = 0; p < 3; ++p) {
        const int32_t rowWidth = p ? width / 2 : width;
        const int32_t rows = p ? height / 2 : height;
        uint8_t* to = frame + (p == 0 ? 0 : pixels + (p - 1) * (pixels / 4));
        for (int32_t y = 0; y < rows; ++y) {
            const int64_t at = layout.offsets[p] + int64_t(y) * layout.rowBytes[p];
            if (at + rowWidth > size)
                return;
            std::memcpy(to + int64_t(y) * rowWidth, buffer.Peek() + at, size_t(rowWidth));
        }
    }
}

}  // namespace

int32_t CMPEGVideoMediaEncoderNano::ReadOneFrame(MKDLReadFrameCallbackData* record)
{
    const int32_t frameIndex = record->mFrameNumber - 1;
    // The codec has coded or copied the picture read before: it holds a token of its own where it keeps it.
    fLastRead.reset();
    RecycleReleasedBuffers();
    ++fFramesRead;
    uint8_t* data = nullptr;
    MediaEncoderBufferType type = kMediaBufferNone;
    bool inPlace = false;
    int32_t result = 0;
    const int32_t pixels = fSettings.mWidth * fSettings.mHeight;
    if (!fSettings.mStillPicture) {
        CMediaEncoderBuffer* buffer = GetNextFrameBuffer();
        if (!buffer)
            return kErrEndOfFile;
        const int32_t held = *fHeldCount;
        fLastRead = HoldBuffer(buffer);
        data = buffer->Peek();
        type = buffer->GetBufferType();
        if (buffer->GetBufferSize() <= 0)
            type = kMediaBufferEOD;
        // The codec reads a whole frame in place: a buffer that holds less (a short last read, a queue
        // of smaller buffers) is copied out and padded with black rather than read past its end.
        const int32_t needed = type != kMediaBufferYUV420   ? pixels * 2
                               : buffer->HasEncoderLayout() ? int32_t(fLayout.bytes)
                                                            : pixels * 3 / 2;
        inPlace = buffer->GetBufferSize() >= needed;
        if (!inPlace && (type == kMediaBufferYUV420 || type == kMediaBufferYUV422)) {
            CopyFrame(*buffer, fLayout, fSettings.mWidth, fSettings.mHeight, fFrameBuffer.data());
            data = fFrameBuffer.data();
        }
        if (inPlace && type == kMediaBufferYUV420 && buffer->HasEncoderLayout()) {
            const platform::media::EncoderPictureLayout& layout = fLayout;
            record->mMode = MKDLReadFrameCallbackData::kModePlanar420;
            for (int p = 0; p < 3; ++p) {
                record->mPlanes[p] = data + layout.offsets[p];
                record->mRowBytes[p] = layout.rowBytes[p];
            }
            if (held < fSrcQueues->GetTotalQueueBufferCount() - kProducerBuffers)
                record->mKeep = fLastRead;
            fLastFrameRead = frameIndex;
            return 0;
        }
    } else {
        if (frameIndex != fLastFrameRead)
            result = ReadStillFrame();
        data = fFrameBuffer.data();
        type = fStillFrameType;
    }
    if (!data || result == kErrEndOfFile || type == kMediaBufferNone || type == kMediaBufferEOD)
        return kErrEndOfFile;
    // A picture read from a buffer is pointed at where it lies; the still's is copied for each of the tries.
    const bool pointed = !fSettings.mStillPicture;
    if (type == kMediaBufferYUV420) {
        record->mMode = MKDLReadFrameCallbackData::kModePlanar420;
        uint8_t* planes[3] = {data, data + pixels, data + pixels * 5 / 4};
        if (pointed) {
            for (int i = 0; i < 3; ++i)
                record->mPlanes[i] = planes[i];
        } else {
            std::memcpy(record->mPlanes[0], planes[0], size_t(pixels));
            std::memcpy(record->mPlanes[1], planes[1], size_t(pixels / 4));
            std::memcpy(record->mPlanes[2], planes[2], size_t(pixels / 4));
        }
    } else if (type == kMediaBufferYUV422) {
        record->mMode = MKDLReadFrameCallbackData::kModePacked422;
        if (pointed)
            record->mPlanes[0] = data;
        else
            std::memcpy(record->mPlanes[0], data, size_t(pixels) * 2);
    } else {
        LException::Throw(kErrParam);
    }
    fLastFrameRead = frameIndex;
    return 0;
}

int32_t CMPEGVideoMediaEncoderNano::ReadStillFrame()
{
    fStillFrameType = kMediaBufferNone;
    CMediaEncoderBuffer* buffer = GetNextFrameBuffer();
    if (!buffer)
        return kErrEndOfFile;
    const MediaEncoderBufferType type = buffer->GetBufferType();
    const int32_t have = buffer->GetBufferSize();
    const int32_t pixels = fSettings.mWidth * fSettings.mHeight;
    const int32_t needed = type == kMediaBufferYUV420 ? pixels * 3 / 2 : pixels * 2;
    if (type == kMediaBufferEOD || have <= 0 || (type != kMediaBufferYUV420 && type != kMediaBufferYUV422) ||
        needed > int32_t(fFrameBuffer.size())) {
        fSrcQueues->PutFreeBuffer(buffer);
        return kErrEndOfFile;
    }
    // The producers' picture layouts differ (movies give planar 4:2:0): the still is coded as it came, and
    // a short picture is padded with black.
    CopyFrame(*buffer, fLayout, fSettings.mWidth, fSettings.mHeight, fFrameBuffer.data());
    fSrcQueues->PutFreeBuffer(buffer);
    fStillFrameType = type;
    return 0;
}

int32_t CMPEGVideoMediaEncoderNano::DoVideoRead(MKDLReadFrameCallbackData* record)
{
    UPauseEncoder::BlockWhilePaused();
    if (const int32_t error = GetAdjustedCallbackError())
        return error;
    if (!record || !fSrcQueues)
        return kErrParam;
    int32_t result = 0;
    try {
        result = ReadOneFrame(record);
    } catch (const LException& failure) {
        result = failure.GetErrorCode();
    }
    if (result == kErrEndOfFile)
        return result;
    return UpdateCallbackError(result);
}

int32_t CMPEGVideoMediaEncoderNano::DoVideoWrite(const void* bytes, int32_t length)
{
    UPauseEncoder::BlockWhilePaused();
    if (GetAdjustedCallbackError() != 0)
        return -1;
    try {
        if (fStill) {
            if (int64_t(fStillLength) + length < fStillCapacity)
                std::memcpy(fStillBuffer.data() + fStillLength, bytes, size_t(length));
            // Counted even when it did not fit, so that the run sees the overflow.
            fStillLength = int32_t(std::min<int64_t>(int64_t(fStillLength) + length, INT32_MAX));
        } else if (length > 0 && fDstQueues && fCaptions) {
            fCaptioned.clear();
            fCaptions->Put(std::span<const uint8_t>(static_cast<const uint8_t*>(bytes), size_t(length)),
                           fCaptioned);
            if (!fCaptioned.empty())
                fDstQueues->WriteData(fCaptioned.data(), int32_t(fCaptioned.size()), kMediaBufferMPEGVideo,
                                      false);
        } else if (length > 0 && fDstQueues) {
            fDstQueues->WriteData(bytes, length, kMediaBufferMPEGVideo, false);
        }
        fBytesWritten += length;
    } catch (const LException& failure) {
        if (UpdateCallbackError(failure.GetErrorCode()) != 0)
            return -1;
    }
    return length;
}
