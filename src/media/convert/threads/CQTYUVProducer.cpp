#include "media/convert/threads/CQTYUVProducer.h"

#include "core/GivenUpFailure.h"
#include "core/LException.h"
#include "media/convert/MovieReadFailure.h"
#include "media/convert/UPauseEncoder.h"
#include "media/convert/threads/CMediaEncoder.h"
#include "media/convert/threads/CMediaEncoderBufferQueues.h"
#include "media/convert/threads/CMediaEncoderProgressHandler.h"
#include "media/streams/video/USimpleDeinterlace.h"
#include "platform/Errors.h"
#include "platform/media/MovieFrames.h"

#include <cstring>

namespace {

// A frame's picture is taken a little after its start, so that rounding cannot land on the one before.
constexpr double kSampleOffsetSeconds = 1e-4;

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
    UpdateBytesPerFrame();
}

void CQTYUVProducer::SetEncoderLayout(bool encoderLayout)
{
    fEncoderLayout = encoderLayout && fBufferType == kMediaBufferYUV420;
    UpdateBytesPerFrame();
}

void CQTYUVProducer::UpdateBytesPerFrame()
{
    fBytesPerFrame = 0;
    if (fBufferType != kMediaBufferYUV422 && fBufferType != kMediaBufferYUV420)
        return;
    if (!fEncoderLayout) {
        fBytesPerFrame = CMediaEncoder::GetBytesPerYUVFrame(fBufferType, fWidth, fHeight);
        return;
    }
    fLayout = platform::media::EncoderLayout(fWidth, fHeight);
    if (fLayout.bytes > INT32_MAX)
        LException::Throw(kErrParam);
    fBytesPerFrame = int32_t(fLayout.bytes);
}

platform::media::YuvPlanes CQTYUVProducer::FramePlanes(uint8_t* dst) const
{
    if (!fEncoderLayout) {
        const auto layout = fBufferType == kMediaBufferYUV422 ? platform::media::YuvLayout::kPacked422
                                                              : platform::media::YuvLayout::kPlanar420;
        return platform::media::YuvPlanes::InBuffer(layout, fWidth, fHeight, dst);
    }
    const platform::media::EncoderPictureLayout& layout = fLayout;
    platform::media::YuvPlanes planes;
    planes.layout = platform::media::YuvLayout::kPlanar420;
    planes.width = fWidth;
    planes.height = fHeight;
    for (int p = 0; p < 3; ++p) {
        planes.planes[p] = dst + layout.offsets[p];
        planes.rowBytes[p] = layout.rowBytes[p];
    }
    return planes;
}

int32_t CQTYUVProducer::Initialize()
{
    fFieldBlend = false;
    if (fBufferType != kMediaBufferYUV422 && fBufferType != kMediaBufferYUV420)
        return kErrParam;
    if (fWidth <= 0 || fHeight <= 0 || (fWidth & 1) || (fHeight & 1) || fStep <= 0 || fTimeScale <= 0 ||
        fBytesPerFrame <= 0)
        return kErrParam;
    const int32_t opened = fInputFactory ? platform::media::MovieFrames::Open(fInputFactory(), fFrames)
                                         : platform::media::MovieFrames::Open(fMovie, fFrames);
    if (opened == kErrIO)
        ThrowMovieFailure(opened, fMovie);
    if (const int32_t error = opened)
        return error;
    // The pictures are scaled a field at a time, so an interlaced target keeps both fields in their
    // order, scaled or not, whatever the single-field flag of its kind; only a target coded as frames
    // (a Video CD, or one asked to be progressive) has an interlaced picture's fields made one: scaled
    // whole, and blended where the scale leaves more than half the lines.
    const TMediaSettingsVideo& target = fSettings.mVideo;
    fFieldBlend = target.mFormat == kMediaSettingsVideoFormatMPEG1 || target.mProgressive;
    fFrames->SetFieldsApart(!fFieldBlend);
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
    UpdateBytesPerFrame();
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
    const platform::media::YuvPlanes into = FramePlanes(dst);
    const double seconds = double(time) / double(fTimeScale) + kSampleOffsetSeconds;
    const platform::media::YuvPlanes box = MovieBox(into);
    if (box.width != fWidth || box.height != fHeight)
        ClearToBlack(into);
    if (const int32_t error = fFrames->PictureAt(seconds, box))
        return error;
    // A movie cut off before its end would otherwise make a title that freezes on its last picture: its
    // picture ends where its data does.
    if (fFrames->CutOffBefore(seconds))
        return NoteCut(seconds) ? kCutHere : kErrEndOfFile;
    // Whether the picture is interlaced is known surely once it is decoded: a container may not say.
    // Blending a progressive one would only blur it. Scaled to half its lines or fewer, the scale has
    // mixed the fields already.
    const platform::media::MovieVideoInfo& info = fFrames->Info();
    const int32_t lines = info.rotation == 90 || info.rotation == 270 ? info.width : info.height;
    if (fFieldBlend && info.interlaced && 2 * box.height > lines) {
        if (fBufferType == kMediaBufferYUV422)
            USimpleDeinterlace::Blend422(dst, fWidth, fHeight, fWidth * 2);
        else  // within the picture's box, whose first and last rows have no border rows mixed in
            USimpleDeinterlace::Blend420(box.planes[0], box.planes[1], box.planes[2], box.width, box.height,
                                         box.rowBytes[0]);
    }
    return 0;
}

platform::media::YuvPlanes CQTYUVProducer::MovieBox(const platform::media::YuvPlanes& frame) const
{
    // Whole chroma lines of both fields: a 4:2:0 box starts and ends on a multiple of four rows.
    const bool planar = frame.layout == platform::media::YuvLayout::kPlanar420;
    const int32_t rows = planar ? 4 : 2;
    const int32_t left = fSourceRect.left & ~1;
    const int32_t top = fSourceRect.top & ~(rows - 1);
    const int32_t width = (fSourceRect.right - left) & ~1;
    const int32_t height = (fSourceRect.bottom - top) & ~(rows - 1);
    if (left < 0 || top < 0 || width <= 0 || height <= 0 || left + width > frame.width ||
        top + height > frame.height)
        return frame;
    platform::media::YuvPlanes box = frame;
    box.width = width;
    box.height = height;
    box.planes[0] = frame.planes[0] + int64_t(top) * frame.rowBytes[0] + (planar ? left : left * 2);
    if (planar)
        for (int p = 1; p < 3; ++p)
            box.planes[p] = frame.planes[p] + int64_t(top / 2) * frame.rowBytes[p] + left / 2;
    return box;
}

void CQTYUVProducer::ClearToBlack(const platform::media::YuvPlanes& frame)
{
    if (frame.layout == platform::media::YuvLayout::kPlanar420) {
        for (int p = 0; p < 3; ++p)
            std::memset(frame.planes[p], p ? 128 : 16,
                        size_t(frame.rowBytes[p]) * (p ? frame.height / 2 : frame.height));
        return;
    }
    uint8_t* bytes = frame.planes[0];
    const int64_t count = int64_t(frame.width) * frame.height * 2;
    for (int64_t i = 0; i < count; i += 2) {
        bytes[i] = 128;
        bytes[i + 1] = 16;
    }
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
            // A file cut short ends here, as it is told to the user: the data's end is the movie's.
            if (error == kCutHere)
                break;
            // No end of the data: a reader that took it for the movie's end would keep a short file.
            // The pass's stop ends the readers.
            if (error == kErrIO)
                ThrowMovieFailure(error, fMovie);
            KeepFailedCode(error);
            return error;
        }
        buffer->SetBufferType(fBufferType);
        buffer->SetEncoderLayout(fEncoderLayout);
        buffer->SetBufferSize(fBytesPerFrame);
        fQueues->PutBuffer(buffer);
        if (CMediaEncoderProgressHandler* handler = GetProgressHandler())
            handler->ProgressChanged(i, fMaxPosition);
    }
    fQueues->WriteEOD();
    return 0;
}
