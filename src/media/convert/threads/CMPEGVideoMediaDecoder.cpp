/*
 * Decodes MPEG video from the source queue and writes frames of the target size, rate and pixel
 * layout. The codec, run by EncodeSelf, pulls bytes through DecoderRead and delivers pictures to
 * DecoderPreWrite, which holds back blank ones until the first real picture. DecoderWrite then
 * compares a source clock with an output clock to repeat or skip pictures, and WriteFrame has Fit
 * scale, pad or copy each into a queue buffer. EncodeSelf resets the clocks and counters these
 * steps share, and queue failures are kept as the callback error.
 */
#include "media/convert/threads/CMPEGVideoMediaDecoder.h"

#include "core/BitIO.h"
#include "core/LException.h"
#include "media/convert/UPauseEncoder.h"
#include "media/convert/mpeg/CMPEGTool.h"
#include "media/convert/threads/CMediaEncoderBufferQueues.h"
#include "media/convert/threads/MKDLWork.h"
#include "platform/Errors.h"
#include "platform/media/MovieFrames.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

using platform::media::YuvLayout;
using platform::media::YuvPlanes;

// Half of a 3,003-tick NTSC picture is 1,501.5 ticks; a stream that says 1,501 means that.
constexpr int32_t kHalfNTSCFrame = 1501;
// Frame durations this close are the same rate written two ways.
constexpr int32_t kSameDurationTicks = 2;
// Encoded 1080-line pictures carry 8 rows of padding.
constexpr int32_t kPaddedHDHeight = 1088;
constexpr int32_t kHDHeight = 1080;
constexpr int32_t kGOPHeaderBytes = 10;

// Black in video range is luma 16 with chroma 128; a frame of zeros would show as green.
constexpr uint8_t kBlackLuma = 16;
constexpr uint8_t kNeutralChroma = 128;

// The two quarter-size chroma planes follow the luma: 720 by 480 has 345,600 luma bytes and
// 172,800 chroma bytes.
void ClearPlanar(uint8_t* frame, int32_t width, int32_t height)
{
    const size_t luma = size_t(width) * size_t(height);
    std::memset(frame, kBlackLuma, luma);
    std::memset(frame + luma, kNeutralChroma, luma / 2);
}

void ClearPacked(uint8_t* frame, int32_t width, int32_t height)
{
    const size_t pairs = size_t(width) * size_t(height) / 2;
    // Two pixels share four bytes in the order chroma, luma, chroma, luma.
    static constexpr uint8_t kBlackPair[4] = {kNeutralChroma, kBlackLuma, kNeutralChroma, kBlackLuma};
    for (size_t i = 0; i < pairs; ++i)
        std::memcpy(frame + 4 * i, kBlackPair, 4);
}

// The planes of a whole output frame at rectangle (left, top, w, h) of it.
YuvPlanes FrameRegion(MediaEncoderBufferType type, uint8_t* frame, int32_t width, int32_t height,
                      int32_t left, int32_t top, int32_t w, int32_t h)
{
    YuvPlanes region;
    region.width = w;
    region.height = h;
    if (type == kMediaBufferYUV422) {
        region.layout = YuvLayout::kPacked422;
        // Row strides are those of the whole frame, not of the rectangle, so each step down lands
        // on the same column.
        region.rowBytes[0] = width * 2;
        region.planes[0] = frame + int64_t(top) * width * 2 + int64_t(left) * 2;
        return region;
    }
    region.layout = YuvLayout::kPlanar420;
    const int64_t luma = int64_t(width) * height;
    region.rowBytes[0] = width;
    region.rowBytes[1] = region.rowBytes[2] = width / 2;
    region.planes[0] = frame + int64_t(top) * width + left;
    // Chroma offsets are halved both ways. For 720 by 480 with top 60 and left 0, the second plane
    // starts at 345,600 + 30 * 360 = 356,400 and the third at 432,000 + 10,800 = 442,800.
    region.planes[1] = frame + luma + int64_t(top / 2) * (width / 2) + left / 2;
    region.planes[2] = frame + luma * 5 / 4 + int64_t(top / 2) * (width / 2) + left / 2;
    return region;
}

// The height comes from the caller rather than the record, so that padding rows can be left out.
YuvPlanes SourcePlanes(const MKDLWriteFrameCallbackData& record, int32_t height)
{
    YuvPlanes source;
    source.width = record.mWidth;
    source.height = height;
    if (record.mPacked) {
        source.layout = YuvLayout::kPacked422;
        source.planes[0] = record.mPlanes[0];
        // A record without a stride is taken as tightly packed, two bytes a pixel.
        source.rowBytes[0] = record.mStride > 0 ? record.mStride : record.mWidth * 2;
        return source;
    }
    source.layout = YuvLayout::kPlanar420;
    const int32_t luma = record.mStride >= record.mWidth ? record.mStride : record.mWidth;
    for (int i = 0; i < 3; ++i)
        source.planes[i] = record.mPlanes[i];
    source.rowBytes[0] = luma;
    source.rowBytes[1] = source.rowBytes[2] = luma / 2;
    return source;
}

// Copies the middle of `from` onto the middle of `to` (cropping or padding), rows and columns kept whole
// in chroma pairs; planar rows move by whole pairs of chroma lines, so that each stays in its field.
void CopyCentred(const YuvPlanes& from, const YuvPlanes& to)
{
    // Planar offsets are multiples of 4 luma lines, hence of 2 chroma lines, so a line keeps its
    // field parity in both. Cropping 486 rows to 480 would start at row 3; planar data starts at 0
    // and packed data at 2.
    const int32_t rows = from.layout == YuvLayout::kPlanar420 ? ~3 : ~1;
    const int32_t w = std::min(from.width, to.width) & ~1;
    const int32_t h = std::min(from.height, to.height) & ~1;
    const int32_t fromLeft = ((from.width - w) / 2) & ~1;
    const int32_t fromTop = ((from.height - h) / 2) & rows;
    const int32_t toLeft = ((to.width - w) / 2) & ~1;
    const int32_t toTop = ((to.height - h) / 2) & rows;
    if (from.layout == YuvLayout::kPacked422) {
        for (int32_t y = 0; y < h; ++y)
            std::memcpy(to.planes[0] + int64_t(toTop + y) * to.rowBytes[0] + toLeft * 2,
                        from.planes[0] + int64_t(fromTop + y) * from.rowBytes[0] + fromLeft * 2,
                        size_t(w) * 2);
        return;
    }
    for (int p = 0; p < 3; ++p) {
        // The chroma planes have half the columns and half the rows.
        const int32_t shift = p == 0 ? 0 : 1;
        for (int32_t y = 0; y < (h >> shift); ++y)
            std::memcpy(to.planes[p] + int64_t((toTop >> shift) + y) * to.rowBytes[p] + (toLeft >> shift),
                        from.planes[p] + int64_t((fromTop >> shift) + y) * from.rowBytes[p] +
                            (fromLeft >> shift),
                        size_t(w >> shift));
    }
}

}  // namespace

CMPEGVideoMediaDecoder::CMPEGVideoMediaDecoder(const FileMediaInfo& source,
                                               const TMediaSettingsSystem& settings, CVeskoExporter* exporter,
                                               int32_t sourceFrameDuration, int32_t outputFrameDuration,
                                               MediaEncoderBufferType type, bool keyPicturesOnly)
    : fBufferType(type),
      fSourceFrameDuration(sourceFrameDuration == kHalfNTSCFrame ? kHalfNTSCFrame + 1 : sourceFrameDuration),
      fOutputFrameDuration(outputFrameDuration), fWidth(settings.mVideo.mWidth),
      fHeight(settings.mVideo.mHeight), fSource(source), fSettings(settings), fExporter(exporter),
      fKeyPicturesOnly(keyPicturesOnly)
{
    SetThreadName("CMPEGVideoMediaDecoder");
    // Makes nearly equal durations identical, so pictures and frames pair one to one. With 3,003
    // against 3,002 the clocks would drift a tick per picture and in time force an extra frame.
    if (std::abs(fOutputFrameDuration - fSourceFrameDuration) <= kSameDurationTicks)
        fOutputFrameDuration = fSourceFrameDuration;
}

CMPEGVideoMediaDecoder::~CMPEGVideoMediaDecoder() = default;

void CMPEGVideoMediaDecoder::SetIsWideScreen(bool wide)
{
    fSourceWide = wide;
}

void CMPEGVideoMediaDecoder::SetDestIsWideScreen(bool wide)
{
    fDestWide = wide;
}

void CMPEGVideoMediaDecoder::SetDryRun(bool dry)
{
    fDryRun = dry;
}

double CMPEGVideoMediaDecoder::DestinationAspect() const
{
    // An exporter's own display aspect is not reachable from here; the disc's 4:3 or 16:9 applies.
    return fDestWide ? kWideAspect : kNormalAspect;
}

// The difference must lie strictly within the tolerance on either side.
bool CMPEGVideoMediaDecoder::AspectsMatch(double source) const
{
    const double difference = source - DestinationAspect();
    return difference > -kAspectTolerance && difference < kAspectTolerance;
}

// A size difference within kCropTolerance does not count, since Fit can crop or pad it without
// scaling.
bool CMPEGVideoMediaDecoder::NeedsRescaling(double sourceAspect, int32_t sourceWidth,
                                            int32_t sourceHeight) const
{
    return !AspectsMatch(sourceAspect) || std::abs(sourceWidth - fWidth) > kCropTolerance ||
           std::abs(sourceHeight - fHeight) > kCropTolerance;
}

int32_t CMPEGVideoMediaDecoder::EncodeSelf()
{
    // Everything a run changes is reset, so the same object can run again.
    fEndOfSource = false;
    fSourceClock = fOutputClock = 0;
    fHeld = fReceived = fDecoded = fLeading = 0;
    fFramesWritten = 0;
    fRealPicture = false;
    fGOPScan = true;
    if (fBufferType != kMediaBufferYUV422 && fBufferType != kMediaBufferYUV420)
        return kErrParam;
    // The output duration must be above zero, because DecoderWrite's loop advances by it and would
    // otherwise not end.
    if (fWidth <= 0 || fHeight <= 0 || fOutputFrameDuration <= 0 || fSourceFrameDuration <= 0)
        return kErrParam;
    fParams.mKind = MKDL::kVideoDecoder;
    fParams.mOwner = this;
    fParams.mReadProc = MKDLReadProc(&StaticDecoderRead);
    // Pictures come in the layout the frames are written in: packed through the frame procedure,
    // planar through the planar one.
    if (fBufferType == kMediaBufferYUV422) {
        fParams.mWriteProc = MKDLWriteFrameProc(&StaticDecoderWrite);
        fParams.mPlanarWriteProc = nullptr;
    } else {
        // The unused procedure is cleared, so that pictures arrive through one callback, in the
        // layout DecoderWrite accepts.
        fParams.mWriteProc = std::monostate{};
        fParams.mPlanarWriteProc = &StaticDecoderWrite;
    }
    fParams.mDryRun = fDryRun ? 1 : 0;
    fParams.mKeyPicturesOnly = fKeyPicturesOnly ? 1 : 0;
    const bool interlaced = fSource.mVideo.mInterlaced != 0;
    // Fields are blended only where the picture becomes progressive: an interlaced target has each
    // field scaled on its own, so a picture of another height keeps its fields and their order.
    const bool framesOnly =
        fSettings.mVideo.mProgressive || fSettings.mVideo.mFormat == kMediaSettingsVideoFormatMPEG1;
    // Scaled whole to half its lines or fewer, a picture has its fields mixed by the scale itself.
    const bool halved = fSource.mVideo.mHeight > 0 && 2 * fHeight <= fSource.mVideo.mHeight;
    // From interlaced 576 lines to progressive 480, 960 exceeds 576 and the fields are blended.
    // From 1,080 to 480, 960 does not, and the scale does the mixing.
    fParams.mBlendFields = interlaced && framesOnly && !halved ? 1 : 0;
    return RunMKDLWork(fParams);
}

int32_t CMPEGVideoMediaDecoder::StaticDecoderRead(MKDL::Params* params, void* buffer, int32_t count)
{
    auto* self = params ? static_cast<CMPEGVideoMediaDecoder*>(params->mOwner) : nullptr;
    return self ? self->DecoderRead(buffer, count) : kErrParam;
}

int32_t CMPEGVideoMediaDecoder::StaticDecoderWrite(MKDL::Params* params,
                                                   const MKDLWriteFrameCallbackData* record)
{
    auto* self = params ? static_cast<CMPEGVideoMediaDecoder*>(params->mOwner) : nullptr;
    if (!self || !record)
        return kErrParam;
    // An LException from the steps below stops here and becomes the callback error, so it does not
    // unwind through the codec.
    try {
        return self->DecoderPreWrite(record);
    } catch (const LException& failure) {
        return self->UpdateCallbackError(failure.GetErrorCode());
    }
}

// Finds how many pictures come before the first intra picture in display order when the stream
// opens with an open group. Such leading pictures refer to an earlier group that is not there. If
// that picture's temporal reference is 2, fLeading becomes 2; a closed group, or a picture before
// any group header, leaves it at 0.
void CMPEGVideoMediaDecoder::ScanForFirstGOP(const uint8_t* bytes, int32_t n)
{
    bool sawGOP = false;
    for (int32_t i = 0; i + 3 + kGOPHeaderBytes <= n; ++i) {
        if (bytes[i] != 0 || bytes[i + 1] != 0 || bytes[i + 2] != 1)
            continue;
        const uint8_t code = bytes[i + 3];
        if (code == mpeg::kGOPStartCode && !sawGOP) {
            MPEGTool_VideoFrameInfo info;
            BitIO io(const_cast<uint8_t*>(bytes + i + 4), kGOPHeaderBytes);
            CMPEGTool::GetVideoInfoFromGOPHeader(&io, &info);
            sawGOP = true;
            // A closed group has no pictures that depend on an earlier one, so nothing needs
            // making up.
            if (info.closedGOP)
                return;
        } else if (code == mpeg::kPictureStartCode) {
            if (sawGOP) {
                MPEGTool_VideoFrameInfo info;
                BitIO io(const_cast<uint8_t*>(bytes + i + 4), int64_t(n - i - 4));
                CMPEGTool::GetVideoInfoFromPictureHeader(&io, &info);
                // Coding type 1 is an intra picture, whose temporal reference is its place in
                // display order within the group.
                if (info.pictureCodingType == 1)
                    fLeading = info.temporalReference;
            }
            // The first picture header settles the matter, whatever its type.
            return;
        }
    }
}

int32_t CMPEGVideoMediaDecoder::DecoderRead(void* buffer, int32_t n)
{
    UPauseEncoder::BlockWhilePaused();
    int32_t length = 0;
    if (GetAdjustedCallbackError() == 0 && !fEndOfSource && fSrcQueues && buffer && n > 0) {
        length = n;
        try {
            if (fSrcQueues->ReadData(buffer, length) == kMediaBufferEOD)
                fEndOfSource = true;
        } catch (const LException& failure) {
            UpdateCallbackError(failure.GetErrorCode());
        }
    }
    // Only the first read that brings data is scanned; later groups have their references and need
    // no count.
    if (fGOPScan && length > 0) {
        ScanForFirstGOP(static_cast<const uint8_t*>(buffer), length);
        fGOPScan = false;
    }
    return length;
}

bool CMPEGVideoMediaDecoder::IsBlank(const MKDLWriteFrameCallbackData& record) const
{
    // The codec's own mark saves looking at the pixels.
    if (record.mBlank)
        return true;
    // A missing plane counts as not blank.
    auto allZero = [](const uint8_t* p, size_t n) {
        return p && std::all_of(p, p + n, [](uint8_t b) { return b == 0; });
    };
    const size_t pixels = size_t(record.mWidth) * size_t(record.mHeight);
    if (record.mPacked == 0)
        return allZero(record.mPlanes[0], pixels) && allZero(record.mPlanes[1], pixels / 4) &&
               allZero(record.mPlanes[2], pixels / 4);
    // Another layout value is an error; StaticDecoderWrite catches it and records it.
    if (record.mPacked != 1)
        LException::Throw(kErrParam);
    // Rows are tested one at a time so that bytes between the picture's width and its stride do
    // not count. Zero is not video black, so a truly black picture is still a real one.
    for (int32_t y = 0; y < record.mHeight; ++y)
        if (!allZero(record.mPlanes[0] + int64_t(y) * record.mStride, size_t(record.mWidth) * 2))
            return false;
    return true;
}

// Counts blank pictures at the start instead of writing them, then writes the first real picture
// once for each of them and once for itself. This keeps the video's length and so its timing
// against other streams.
int32_t CMPEGVideoMediaDecoder::DecoderPreWrite(const MKDLWriteFrameCallbackData* record)
{
    ++fReceived;
    if (const int32_t error = GetAdjustedCallbackError())
        return error;
    // Once a real picture has come, later blank ones are written like any other.
    if (fRealPicture)
        return DecoderWrite(record);
    if (IsBlank(*record)) {
        ++fHeld;
        return 0;
    }
    fRealPicture = true;
    // Leading pictures that the codec dropped rather than delivered blank still take their place in
    // time: the first real picture stands in for them as for the blank ones.
    const int32_t times = std::max(fHeld, fLeading) + 1;
    // Held and leading counts may describe the same pictures, so the larger is used, not the sum:
    // 2 held and 2 leading give 3 writes.
    fHeld = 0;
    int32_t result = 0;
    for (int32_t i = 0; i < times && result == 0; ++i)
        result = DecoderWrite(record);
    return result;
}

// Adds the time a picture stays on screen, in ticks. An odd duration splits unevenly, 3,003 into
// 1,501 and 1,502, with the shorter half given to the top field when it comes first and to the
// bottom field when that does.
void CMPEGVideoMediaDecoder::AdvanceSourceClock(const MKDLWriteFrameCallbackData& record)
{
    const int32_t d = fSourceFrameDuration;
    const int32_t h = d / 2;
    const int32_t first = record.mTopFieldFirst ? h : d - h;
    const int32_t second = record.mTopFieldFirst ? d - h : h;
    switch (record.mPictureStructure) {
    case MKDLWriteFrameCallbackData::kStructureFrame:
        // A repeated first field adds half a picture. A film cycle of four pictures, with repeats
        // on the first (top first) and third (bottom first), adds 4,504 + 3,003 + 4,505 + 3,003 =
        // 15,015 ticks, exactly five frames of 3,003.
        fSourceClock += d + (record.mRepeatFirstField ? first : 0);
        break;
    case MKDLWriteFrameCallbackData::kStructureBottomField: fSourceClock += second; break;
    case MKDLWriteFrameCallbackData::kStructureTopField: fSourceClock += first; break;
    default:
        // A negative structure counts as a whole frame; other unknown values add no time.
        if (record.mPictureStructure < 0)
            fSourceClock += d;
        break;
    }
}

int32_t CMPEGVideoMediaDecoder::DecoderWrite(const MKDLWriteFrameCallbackData* record)
{
    UPauseEncoder::BlockWhilePaused();
    // Fit reads the planes by fBufferType's layout, so a picture in the other layout is refused.
    if ((fBufferType == kMediaBufferYUV422 && record->mPacked != 1) ||
        (fBufferType == kMediaBufferYUV420 && record->mPacked != 0) ||
        (fBufferType != kMediaBufferYUV422 && fBufferType != kMediaBufferYUV420))
        LException::Throw(kErrParam);
    if (const int32_t error = GetAdjustedCallbackError())
        return error;
    AdvanceSourceClock(*record);
    ++fDecoded;
    // Writes this picture until the output has caught up. From 3,600 to 3,003 ticks the first
    // picture is written twice, the next four once and the sixth twice. From 3,003 to 3,600 the
    // seventh picture finds the output clock at 21,600, past 21,021, and is skipped.
    while (fOutputClock < fSourceClock) {
        if (fDstQueues && !fDryRun)
            WriteFrame(*record);
        // Counts in a dry run too, which gives the number of frames without making them.
        ++fFramesWritten;
        fOutputClock += fOutputFrameDuration;
    }
    return 0;
}

void CMPEGVideoMediaDecoder::WriteFrame(const MKDLWriteFrameCallbackData& record)
{
    const int32_t frameBytes = GetBytesPerYUVFrame(fBufferType, fWidth, fHeight);
    // From here the buffer belongs to this method until it is given back: to the free list on
    // failure, or to the filled queue on success. A path that did neither would take it out of
    // circulation.
    CMediaEncoderBuffer* buffer = fDstQueues->GetFreeBuffer();
    buffer->Clear();
    if (buffer->GetBufferMax() < frameBytes) {
        fDstQueues->PutFreeBuffer(buffer);
        LException::Throw(kErrParam);
    }
    uint8_t* frame = buffer->Peek();
    const int32_t sourceHeight = record.mHeight == kPaddedHDHeight ? kHDHeight : record.mHeight;
    double aspect = fSource.mVideo.mDisplayAspect;
    // The source's known aspect comes first, then the picture's own, then its width over its
    // height as if pixels were square.
    if (aspect <= 0)
        aspect = record.mDisplayAspect > 0 ? record.mDisplayAspect : double(record.mWidth) / sourceHeight;
    try {
        Fit(record, sourceHeight, aspect, frame);
    } catch (...) {
        fDstQueues->PutFreeBuffer(buffer);
        throw;
    }
    // Type and size are set before PutBuffer, after which the buffer belongs to the queue.
    buffer->SetBufferType(fBufferType);
    buffer->SetBufferSize(frameBytes);
    fDstQueues->PutBuffer(buffer);
}

// Chooses between four ways in a fixed order: bars for a different aspect, a plain copy for equal
// size, a full scale for a large size difference, and a centred crop or pad for a small one. The
// aspect test comes first because equal pixel sizes can still have different shapes.
void CMPEGVideoMediaDecoder::Fit(const MKDLWriteFrameCallbackData& record, int32_t sourceHeight,
                                 double sourceAspect, uint8_t* frame)
{
    const YuvPlanes source = SourcePlanes(record, sourceHeight);
    const bool interlacedOut = !fSettings.mVideo.mProgressive;
    const bool rescale = NeedsRescaling(sourceAspect, record.mWidth, sourceHeight);
    // Scaled or not, an interlaced picture bound for an interlaced target is scaled a field at a time.
    const bool fields = fSource.mVideo.mInterlaced && interlacedOut;
    const bool packed = fBufferType == kMediaBufferYUV422;
    auto clear = [&] { packed ? ClearPacked(frame, fWidth, fHeight) : ClearPlanar(frame, fWidth, fHeight); };
    auto scaleInto = [&](int32_t left, int32_t top, int32_t w, int32_t h) {
        if (w <= 0 || h <= 0)
            return;
        const YuvPlanes target = FrameRegion(fBufferType, frame, fWidth, fHeight, left, top, w, h);
        // The exception passes through WriteFrame, which returns the buffer before it goes on.
        if (platform::media::ScaleYuv(source, target, fields) != 0)
            LException::Throw(kErrParam);
    };
    const double destination = DestinationAspect();
    if (!AspectsMatch(sourceAspect)) {
        // Letterbox a wider picture, pillarbox a narrower one, in the pixel shape of the target.
        clear();
        // The negative masks round down to a multiple of 2 or 4, which keeps chroma pairs whole
        // and, in planar frames, the bars aligned to both fields.
        const int32_t mask = packed ? -2 : -4;
        // The width of a target pixel relative to its height: 720 by 480 shown at 4:3 gives 1.5 /
        // 1.333 = 1.125.
        const double pixelAspect = (double(fWidth) / fHeight) / destination;
        if (sourceAspect > destination) {
            const int32_t h =
                std::min<int32_t>(int32_t(std::lround(fWidth / sourceAspect / pixelAspect)) & mask, fHeight);
            const int32_t top = ((fHeight - h) / 2) & mask;
            scaleInto(0, top, fWidth, h);
        } else {
            const int32_t w =
                std::min<int32_t>(int32_t(std::lround(pixelAspect * fHeight * sourceAspect)) & mask, fWidth);
            const int32_t left = ((fWidth - w) / 2) & mask;
            scaleInto(left, 0, w, fHeight);
        }
        return;
    }
    // The copy fills the frame, so there are no borders to clear.
    if (record.mWidth == fWidth && sourceHeight == fHeight) {
        CopyCentred(source, FrameRegion(fBufferType, frame, fWidth, fHeight, 0, 0, fWidth, fHeight));
        return;
    }
    if (rescale) {
        scaleInto(0, 0, fWidth, fHeight);
        return;
    }
    // Clearing comes first because a smaller picture leaves a border: 704 columns centred in 720
    // leave 8 black ones on each side.
    clear();
    CopyCentred(source, FrameRegion(fBufferType, frame, fWidth, fHeight, 0, 0, fWidth, fHeight));
}

// Scales a planar picture into a band of dstHeight lines centred in a frame of dstFullHeight. The
// lines above and below are not written, so the caller has to prepare them. Source planes must be
// tightly packed, as no stride is passed.
int32_t CMPEGVideoMediaDecoder::SimpleScaler(const uint8_t* srcY, const uint8_t* srcCb, const uint8_t* srcCr,
                                             uint8_t* dst, int32_t srcWidth, int32_t srcHeight,
                                             int32_t dstWidth, int32_t dstHeight, int32_t dstFullHeight)
{
    if (fBufferType != kMediaBufferYUV420)
        return kErrParam;
    if (srcWidth <= 0 || srcHeight <= 0 || dstWidth <= 0 || dstHeight <= 0 || dstFullHeight < dstHeight)
        return kErrParam;
    const int32_t top = (dstFullHeight - dstHeight) / 2;
    // Plane offsets use the full height, since the chroma follows the whole luma plane and not
    // just the band.
    const int64_t luma = int64_t(dstWidth) * dstFullHeight;
    ScaleArea8(srcY, dst + int64_t(top) * dstWidth, srcWidth, srcHeight, dstWidth, dstHeight);
    const int32_t chromaTop = top / 2;
    const int32_t chromaWidth = dstWidth / 2;
    ScaleArea8(srcCb, dst + luma + int64_t(chromaTop) * chromaWidth, srcWidth / 2, srcHeight / 2, chromaWidth,
               dstHeight / 2);
    ScaleArea8(srcCr, dst + luma * 5 / 4 + int64_t(chromaTop) * chromaWidth, srcWidth / 2, srcHeight / 2,
               chromaWidth, dstHeight / 2);
    return 0;
}

// Copies for each output pixel the nearest source pixel by its scaled position; no values are
// averaged. Returns the lines written, or 0 for an empty size.
int32_t CMPEGVideoMediaDecoder::ScaleArea8(const uint8_t* src, uint8_t* dst, int32_t srcWidth,
                                           int32_t srcHeight, int32_t dstWidth, int32_t dstHeight)
{
    if (srcWidth <= 0 || srcHeight <= 0 || dstWidth <= 0 || dstHeight <= 0)
        return 0;
    const double xStep = double(srcWidth) / dstWidth;
    const double yStep = double(srcHeight) / dstHeight;
    for (int32_t y = 0; y < dstHeight; ++y) {
        const int32_t row = srcHeight == dstHeight ? y : std::min(srcHeight - 1, int32_t(y * yStep + 0.5));
        const uint8_t* in = src + int64_t(row) * srcWidth;
        uint8_t* out = dst + int64_t(y) * dstWidth;
        if (srcWidth == dstWidth) {
            std::memcpy(out, in, size_t(dstWidth));
            continue;
        }
        for (int32_t x = 0; x < dstWidth; ++x)
            out[x] = in[std::min(srcWidth - 1, int32_t(x * xStep + 0.5))];
    }
    return dstHeight;
}
