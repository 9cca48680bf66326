#include "media/convert/threads/CQTYUVProducer.h"

#include "core/LException.h"
#include "media/convert/UPauseEncoder.h"
#include "media/convert/threads/CMediaEncoder.h"
#include "media/convert/threads/CMediaEncoderBufferQueues.h"
#include "media/convert/threads/CMediaEncoderProgressHandler.h"
#include "media/streams/video/USimpleDeinterlace.h"
#include "platform/Errors.h"
#include "platform/media/MovieFrames.h"

#include <algorithm>

namespace {

// A frame's picture is taken a little after its start, so that rounding cannot land on the one before.
constexpr double kSampleOffsetSeconds = 1e-4;

// Video black: luma 16, both chroma 128.
constexpr uint8_t kBlackLuma = 16;
constexpr uint8_t kBlackChroma = 128;

using platform::media::YuvLayout;
using platform::media::YuvPlanes;

// The part of a frame that the box covers, or none when the box is not a proper, even part of it (the
// chroma of 4:2:0 and of packed pairs cannot start or end between two pixels).
bool WithinBox(const YuvPlanes& frame, const Rect& box, YuvPlanes& part)
{
    const int32_t left = box.left, top = box.top, right = box.right, bottom = box.bottom;
    if (left < 0 || top < 0 || right > frame.width || bottom > frame.height || left >= right || top >= bottom ||
        ((left | top | right | bottom) & 1))
        return false;
    part = frame;
    part.width = right - left;
    part.height = bottom - top;
    if (frame.layout == YuvLayout::kPacked422) {
        part.planes[0] = frame.planes[0] + int64_t(top) * frame.rowBytes[0] + int64_t(left) * 2;
    } else {
        part.planes[0] = frame.planes[0] + int64_t(top) * frame.rowBytes[0] + left;
        for (int i = 1; i < 3; ++i)
            part.planes[i] = frame.planes[i] + int64_t(top / 2) * frame.rowBytes[i] + left / 2;
    }
    return true;
}

void FillBlack(const YuvPlanes& frame)
{
    if (frame.layout == YuvLayout::kPacked422) {
        for (int32_t y = 0; y < frame.height; ++y) {
            uint8_t* row = frame.planes[0] + int64_t(y) * frame.rowBytes[0];
            for (int32_t x = 0; x < frame.width * 2; x += 2) {
                row[x] = kBlackChroma;
                row[x + 1] = kBlackLuma;
            }
        }
        return;
    }
    for (int i = 0; i < 3; ++i) {
        const int32_t rows = i == 0 ? frame.height : frame.height / 2;
        const int32_t width = i == 0 ? frame.width : frame.width / 2;
        for (int32_t y = 0; y < rows; ++y)
            std::fill_n(frame.planes[i] + int64_t(y) * frame.rowBytes[i], width, i == 0 ? kBlackLuma : kBlackChroma);
    }
}

}  // namespace

CQTYUVProducer::CQTYUVProducer(MediaEncoderBufferType type, const TMediaSettingsSystem& settings,
                               CVeskoExporter* exporter)
    : fBufferType(type), fSettings(settings), fExporter(exporter)
{
    SetThreadName("CQTYUVProducer");
    fTimeScale = settings.mVideo.mFrameRate > 0 ? settings.mVideo.mFrameRate * kUnitsPerFrame / 1000 : 2500;
}

CQTYUVProducer::~CQTYUVProducer()
{
    Finalize();
}

void CQTYUVProducer::SetMovie(const std::string& movie, int32_t width, int32_t height, int64_t start,
                              int64_t duration, int64_t step)
{
    CQTProducer::SetMovie(movie, width, height, start, duration, step);
    fSourceRect = Rect{0, 0, int16_t(height), int16_t(width)};
    fBytesPerFrame = 0;
    if (fBufferType == kMediaBufferYUV422 || fBufferType == kMediaBufferYUV420)
        fBytesPerFrame = CMediaEncoder::GetBytesPerYUVFrame(fBufferType, width, height);
}

int32_t CQTYUVProducer::Initialize()
{
    fFieldBlend = false;
    if (fBufferType != kMediaBufferYUV422 && fBufferType != kMediaBufferYUV420)
        return kErrParam;
    if (fWidth <= 0 || fHeight <= 0 || (fWidth & 1) || (fHeight & 1) || fStep <= 0 || fTimeScale <= 0)
        return kErrParam;
    const int32_t opened = fInputFactory ? platform::media::MovieFrames::Open(fInputFactory(), fFrames)
                                         : platform::media::MovieFrames::Open(fMovie, fFrames);
    if (const int32_t error = opened)
        return error;
    const platform::media::MovieVideoInfo& info = fFrames->Info();
    // Scaling an interlaced picture vertically mixes its fields; so does a single-field setting.
    if (fSingleField || (info.interlaced && info.height != fHeight))
        fFieldBlend = true;
    fMaxPosition = fDuration / kUnitsPerFrame;
    return 0;
}

void CQTYUVProducer::Finalize()
{
    fFrames.reset();
}

void CQTYUVProducer::SetSourceRect(const Rect& rect)
{
    fSourceRect = rect;
}

void CQTYUVProducer::SetDimension(int32_t width, int32_t height)
{
    fWidth = width;
    fHeight = height;
}

void CQTYUVProducer::GetDimension(int32_t& width, int32_t& height) const
{
    width = fWidth;
    height = fHeight;
}

void CQTYUVProducer::SetInterlacedFormat(bool interlaced)
{
    fInterlacedFormat = interlaced;
}

void CQTYUVProducer::SetSingleField(bool single)
{
    fSingleField = single;
}

int32_t CQTYUVProducer::GetBytesPerFrame() const
{
    return fBytesPerFrame;
}

void CQTYUVProducer::SetChapterSpec(const MediaChapterSpec& spec)
{
    fChapters = spec;
}

MediaChapterSpec CQTYUVProducer::GetChapterSpec() const
{
    return fChapters;
}

bool CQTYUVProducer::HasVideoAtTime(int64_t /*time*/) const
{
    return true;
}

int32_t CQTYUVProducer::ProduceOneFrame(int64_t time, uint8_t* dst)
{
    if (!fFrames || !dst)
        return kErrParam;
    const auto layout = fBufferType == kMediaBufferYUV422 ? platform::media::YuvLayout::kPacked422
                                                          : platform::media::YuvLayout::kPlanar420;
    const auto frame = platform::media::YuvPlanes::InBuffer(layout, fWidth, fHeight, dst);
    // A movie of another shape is letter- or pillar-boxed into its box rather than stretched over the frame.
    YuvPlanes into = frame;
    if (YuvPlanes part; WithinBox(frame, fSourceRect, part) && (part.width != fWidth || part.height != fHeight)) {
        FillBlack(frame);
        into = part;
    }
    const double seconds = double(time) / double(fTimeScale) + kSampleOffsetSeconds;
    if (const int32_t error = fFrames->PictureAt(seconds, into))
        return error;
    if (fFieldBlend) {
        if (fBufferType == kMediaBufferYUV422)
            USimpleDeinterlace::Blend422(dst, fWidth, fHeight, fWidth * 2);
        else
            USimpleDeinterlace::Blend420(frame.planes[0], frame.planes[1], frame.planes[2], fWidth, fHeight,
                                         fWidth);
    }
    return 0;
}

int32_t CQTYUVProducer::Produce()
{
    if (!fQueues)
        return kErrParam;
    int64_t time = fStart;
    for (int64_t i = 0; i < fMaxPosition; ++i, time += fStep) {
        UPauseEncoder::BlockWhilePaused();
        if (const int32_t error = GetAdjustedCallbackError())
            return error;
        CMediaEncoderBuffer* buffer = fQueues->GetFreeBuffer();
        buffer->Clear();
        if (!HasVideoAtTime(time)) {
            fQueues->PutFreeBuffer(buffer);
            continue;
        }
        if (buffer->GetBufferMax() < fBytesPerFrame) {
            fQueues->PutFreeBuffer(buffer);
            return kErrParam;
        }
        if (const int32_t error = ProduceOneFrame(time, buffer->Peek())) {
            fQueues->PutFreeBuffer(buffer);
            fQueues->WriteEOD();
            return error;
        }
        buffer->SetBufferType(fBufferType);
        buffer->SetBufferSize(fBytesPerFrame);
        fQueues->PutBuffer(buffer);
        if (CMediaEncoderProgressHandler* handler = GetProgressHandler())
            handler->ProgressChanged(i, fMaxPosition);
    }
    fQueues->WriteEOD();
    return 0;
}
