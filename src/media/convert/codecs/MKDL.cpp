/*
 * Runs MPEG video and audio encoding and decoding as jobs driven by callbacks. MKDL_Initialize
 * builds the worker for mKind into mObject, MKDL_DoWork runs it to its end in one call, and
 * MKDL_Finalize destroys it. A worker pulls input through the read callback and pushes results
 * through a write callback, and it keeps a reference to the Params, which must therefore stay in
 * place meanwhile. Encoders send their bytes through CallbackOutput, which holds a chunk back
 * until the next one or a FrameNotice. Decoders stop by throwing DecoderStop, which RunDecoder
 * turns into the result code.
 */
#include "media/convert/codecs/MKDL.h"

#include "core/LException.h"
#include "core/Log.h"
#include "media/streams/video/USimpleDeinterlace.h"
#include "platform/Errors.h"
#include "platform/media/AudioCodec.h"
#include "platform/media/VideoCodec.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace MKDL {

namespace {

using platform::media::DecodedVideoPicture;

constexpr int32_t kErrEndOfStream = -39;
constexpr int32_t kErrBadParam = -50;
constexpr int32_t kVideoInputBytes = 102400;
constexpr int32_t kAudioInputBytes = 10240;
constexpr int32_t kAudioOutputSamples = 4096;
constexpr uint8_t kSequenceHeader[] = {0x00, 0x00, 0x01, 0xB3};

// ISO/IEC 11172-3 bit rates in kbit/s by layer, index 0 the free format.
constexpr std::array<std::array<int32_t, 15>, 3> kAudioBitRates = {{
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},
}};

// A code that only a callback or the codec gives, kept as the work's result.
int32_t Failed(int32_t code)
{
    // A code that is not negative would not read as a failure, so it is replaced: -108 stays -108,
    // while 3 becomes kErrWork.
    return code < 0 ? code : kErrWork;
}

// Hands the encoders' bytes to the caller's write callback.
class CallbackOutput : public CMCOutput {
public:
    explicit CallbackOutput(Params& params) : fParams(params) {}

    // Takes bytes from the codec: gathered in the chunk while they fit, else handed over at once.
    int32_t Take(std::span<const uint8_t> bytes)
    {
        // Too large for the chunk: CopyBytes hands over what is held before these bytes, so the
        // stream keeps its order.
        if (int64_t(bytes.size()) > UsableBytes())
            return CopyBytes(bytes);
        // Request empties the chunk first, so at most one Take's bytes wait here, until the next
        // Take or FrameNotice.
        uint8_t* room = Request(int32_t(bytes.size()));
        if (!room)
            return CopyBytes(bytes);
        std::memcpy(room, bytes.data(), bytes.size());
        Confirm(int32_t(bytes.size()));
        return 0;
    }

protected:
    int32_t WriteCallback(std::span<const uint8_t> bytes) override
    {
        const auto* write = std::get_if<MKDLWriteBytesProc>(&fParams.mWriteProc);
        if (!write || !*write)
            return kErrBadParam;
        // Only video has a sequence header to patch; audio bytes go to the callback as they are.
        if (fParams.mKind == kVideoEncoder) {
            // The rewrite needs a changeable copy only for the rare header that lacks its rate.
            fScratch.assign(bytes.begin(), bytes.end());
            PatchSequenceBitRate(fScratch, fParams.mBitRateMax);
            bytes = fScratch;
        }
        // The callback answers with a count, but HandOver's callers take anything other than 0 as
        // an error, so counts are folded to 0.
        const int32_t written = (*write)(&fParams, bytes.data(), int32_t(bytes.size()));
        return written < 0 ? written : 0;
    }

private:
    Params& fParams;
    std::vector<uint8_t> fScratch;
};

// ---------------------------------------------------------------------------------------------------

class VideoEncoder : public Worker {
public:
    // Settings are checked here and failures thrown, which MKDL_Initialize turns into its return
    // code. Width and height must be even because 4:2:0 chroma has half of each.
    explicit VideoEncoder(Params& params) : fParams(params), fOutput(params)
    {
        const auto* read = std::get_if<MKDLReadFrameProc>(&params.mReadProc);
        if (!read || !*read || !std::holds_alternative<MKDLWriteBytesProc>(params.mWriteProc) ||
            params.mWidth <= 0 || params.mHeight <= 0 || params.mWidth % 2 || params.mHeight % 2)
            LException::Throw(kErrBadParam);
        fRead = *read;
        const VideoPlan plan = PlanVideo(params);
        platform::media::VideoEncoderSettings s;
        s.kind = params.mIsMPEG2 ? platform::media::VideoCodecKind::kMpeg2
                                 : platform::media::VideoCodecKind::kMpeg1;
        s.width = params.mWidth;
        s.height = params.mHeight;
        s.frameRate = params.mFrameRate;
        s.aspectCode = params.mAspectIndex;
        s.constantBitRate = plan.constantBitRate;
        // A variable rate aims at the average and is capped by the top rate: with 5000000 and
        // 8000000 the codec gets bitRate 5000000 and maxBitRate 8000000.
        s.bitRate = plan.constantBitRate ? plan.bitRate
                                         : (plan.averageBitRate > 0 ? plan.averageBitRate : plan.bitRate);
        s.maxBitRate = plan.maxBitRate > 0 ? plan.maxBitRate : plan.bitRate;
        s.minBitRate = plan.minBitRate;
        s.vbvBytes = plan.vbvUnits * kVBVUnitBytes;
        s.gopSize = params.mGOPSize;
        s.anchorDistance = std::max(params.mAnchorDistance, 1);
        s.closedGops = params.mClosedGOP != 0;
        s.progressive = plan.progressive;
        s.topFieldFirst = plan.topFieldFirst;
        s.still = params.mStillCount > 0;
        s.stillStrength = std::max(params.mStillCount, 1);
        // Bits 1 to 4 of the word are the search level; bit 0 is a flag the codec does not need.
        s.motionSearch = (params.mMotionSearch >> 1) & 15;
        s.threads = params.mThreads;
        // The half-D1 MPEG-2 preset is the Super Video CD's.
        s.scanOffsets = params.mIsMPEG2 && plan.preset == 3;
        const int32_t made = platform::media::VideoEncoder::Create(
            s, [this](std::span<const uint8_t> bytes) { return fOutput.Take(bytes); }, fEncoder);
        // Running out of memory keeps its code; any other refusal is put down to the settings.
        if (made != kNoErr)
            LException::Throw(made == kErrNotEnoughMemory ? made : kErrBadParam);
    }

    int32_t DoWork() override
    {
        const int32_t w = fParams.mWidth;
        const int32_t h = fParams.mHeight;
        const int64_t luma = int64_t(w) * h;
        // Two bytes a pixel hold a packed 4:2:2 picture, the larger of the two modes; planar 4:2:0
        // fills three quarters of it.
        std::vector<uint8_t> frame(size_t(luma * 2));
        for (int32_t number = 1;; ++number) {
            // The record is made anew for each picture, so a mode, plane pointer or row size the
            // callback changed does not carry over. For 720 x 480 the planes start at 0, 345600
            // and 432000.
            MKDLReadFrameCallbackData record;
            record.mFrameNumber = number;
            record.mMode = MKDLReadFrameCallbackData::kModePlanar420;
            record.mPlanes[0] = frame.data();
            record.mPlanes[1] = frame.data() + luma;
            record.mPlanes[2] = frame.data() + luma + luma / 4;
            const int32_t read = fRead(&fParams, &record);
            // End of stream is the normal way out and goes on to Finish. Any other nonzero answer
            // ends the work at once and is returned unchanged.
            if (read == kErrEndOfStream)
                break;
            if (read != 0)
                return read;
            platform::media::VideoPicture picture;
            picture.packed = record.mMode == MKDLReadFrameCallbackData::kModePacked422;
            // The callback may switch to packed 4:2:2 or stay planar; any other mode is refused
            // before its planes are read.
            if (!picture.packed && record.mMode != MKDLReadFrameCallbackData::kModePlanar420)
                return kErrBadParam;
            picture.repeatFirstField = record.mRepeatFirstField != 0;
            for (int p = 0; p < (picture.packed ? 1 : 3); ++p) {
                picture.planes[p] = record.mPlanes[p];
                // Without a row size from the callback, rows are taken as tightly packed: at width
                // 720 that is 1440 bytes for packed, 720 for luma and 360 for chroma.
                picture.rowBytes[p] = record.mRowBytes[p] > 0 ? record.mRowBytes[p]
                                      : picture.packed        ? w * 2
                                      : p                     ? w / 2
                                                              : w;
            }
            picture.keep = std::move(record.mKeep);
            const int32_t put = fEncoder->PutPicture(picture);
            if (put != kNoErr)
                return Failed(put);
            // Emptying the chunk after every picture makes a failed write end the work here rather
            // than some pictures later.
            const int32_t handed = fOutput.FrameNotice();
            if (handed != 0)
                return handed;
        }
        // Pictures the codec still holds come out through Take during Finish. The FrameNotice
        // after it is needed to send the last chunk, which nothing else would push out.
        const int32_t finished = fEncoder->Finish();
        if (finished != kNoErr)
            return Failed(finished);
        return fOutput.FrameNotice();
    }

private:
    Params& fParams;
    CallbackOutput fOutput;
    MKDLReadFrameProc fRead = nullptr;
    // Declared after fOutput so that it is destroyed first: its callback writes into fOutput.
    std::unique_ptr<platform::media::VideoEncoder> fEncoder;
};

// ---------------------------------------------------------------------------------------------------

class AudioEncoder : public Worker {
public:
    explicit AudioEncoder(Params& params) : fParams(params), fOutput(params)
    {
        const auto* read = std::get_if<MKDLReadProc>(&params.mReadProc);
        // A rate index of 0 means that the layer has no such bit rate, so this one test covers
        // both layer and rate.
        if (!read || !*read || !std::holds_alternative<MKDLWriteBytesProc>(params.mWriteProc) ||
            params.mSampleRate <= 0 || params.mChannels < 1 || params.mChannels > 2 ||
            GetAudioDataRateIndex(params) == 0)
            LException::Throw(kErrBadParam);
        fRead = *read;
        // The stream is stereo unless the mode says single channel: mono sound goes to both sides.
        fMono = params.mAudioMode == 3;
        if (params.mLayer == 2) {
            platform::media::Mp2Encoder::Settings s;
            s.sampleRate = params.mSampleRate;
            s.channels = fMono ? 1 : 2;
            s.bitRate = params.mBitRate;
            // The codec counts its modes from 1, so mode 3, single channel, is passed as 4.
            s.mode = params.mAudioMode + 1;
            s.errorProtection = params.mErrorProtection != 0;
            if (const int32_t made = platform::media::Mp2Encoder::Create(s, fMp2); made != kNoErr)
                LException::Throw(made == kErrNotEnoughMemory ? made : kErrBadParam);
        } else if (params.mLayer == 3) {
            fLame = platform::media::LameEncoder::Init();
            // Input and output rates are the same, so LAME does not resample. It takes kbit/s, so
            // 192000 is passed as 192. A failure of any one setting refuses the whole job.
            if (!fLame || fLame->SetInSampleRate(params.mSampleRate) < 0 ||
                fLame->SetOutSampleRate(params.mSampleRate) < 0 || fLame->SetNumChannels(fMono ? 1 : 2) < 0 ||
                fLame->SetMode(fMono ? 3 : 1) < 0 || fLame->SetBitRate(params.mBitRate / 1000) < 0 ||
                fLame->SetWriteVbrTag(false) < 0 || fLame->SetVbr(0) < 0 || fLame->SetQuality(5) < 0 ||
                fLame->InitParams() < 0)
                LException::Throw(kErrBadParam);
        } else {
            LException::Throw(kErrBadParam);  // Layer I is not made
        }
    }

    int32_t DoWork() override
    {
        const int32_t rate = fParams.mSampleRate;
        const int32_t wanted = 2 * rate;  // one second of stereo, or two of mono
        // The callback is asked for samples and answers in samples, while the buffer is in bytes:
        // at 44100 it is asked for 88200 samples, which take 176400 bytes.
        std::vector<uint8_t> read(size_t(rate) * 4);
        std::vector<int16_t> samples;
        std::vector<uint8_t> coded;
        for (;;) {
            const int32_t got = fRead(&fParams, read.data(), wanted);
            if (got < 0)
                return got;
            if (got == 0)
                break;
            // Keeps a callback that reports more than it was asked for from sending Arrange past
            // the end of the buffer.
            const int32_t count = std::min(got, wanted);
            Arrange(std::span<const uint8_t>(read.data(), size_t(count) * 2), samples);
            coded.clear();
            if (const int32_t encoded = Encode(samples, coded); encoded != kNoErr)
                return encoded;
            const int32_t handed = fOutput.Take(coded);
            if (handed != 0)
                return handed;
            // A short read marks the end, so the callback is not called again. When the sound ends
            // exactly on a full read, the next call has to answer 0.
            if (got < wanted)
                break;
        }
        // The encoder keeps sound back between calls, so the end of the stream is in the flush.
        // FrameNotice then sends it, as Take may only have put it in the chunk.
        coded.clear();
        if (const int32_t flushed = Flush(coded); flushed != kNoErr)
            return flushed;
        const int32_t handed = fOutput.Take(coded);
        if (handed != 0)
            return handed;
        return fOutput.FrameNotice();
    }

private:
    // Big-endian input to host order in the stream's channel layout.
    void Arrange(std::span<const uint8_t> bytes, std::vector<int16_t>& samples) const
    {
        samples.clear();
        const size_t n = bytes.size() / 2;
        // The high byte comes first whatever the host's order: 0x12, 0x34 gives 0x1234.
        auto at = [&](size_t i) { return int16_t(uint16_t(bytes[2 * i] << 8 | bytes[2 * i + 1])); };
        // One input channel is copied to both sides unless the stream is mono. Two channels are
        // averaged for a mono stream and otherwise kept as they are.
        if (fParams.mChannels == 1) {
            for (size_t i = 0; i < n; ++i) {
                samples.push_back(at(i));
                if (!fMono)
                    samples.push_back(at(i));
            }
        } else if (fMono) {
            // The sum is taken in int, so two samples of 32767 give 32767 and do not wrap. The
            // test on i + 1 leaves out a last sample that has no partner.
            for (size_t i = 0; i + 1 < n; i += 2)
                samples.push_back(int16_t((at(i) + at(i + 1)) / 2));
        } else {
            for (size_t i = 0; i < n; ++i)
                samples.push_back(at(i));
        }
    }

    // The encoders' failures: memory where they say so, else the work's own.
    static int32_t LameResult(int made)
    {
        constexpr int kLameMemoryFailed = -2;
        return made >= 0 ? kNoErr : made == kLameMemoryFailed ? kErrNotEnoughMemory : kErrWork;
    }
    static int32_t Mp2Result(int32_t result)
    {
        return result == kErrNotEnoughMemory ? result : result ? kErrWork : kNoErr;
    }

    int32_t Encode(const std::vector<int16_t>& samples, std::vector<uint8_t>& coded)
    {
        if (fMp2)
            return Mp2Result(fMp2->Encode(samples, coded));
        const int channels = fMono ? 1 : 2;
        const int frames = int(samples.size()) / channels;
        // LAME's worst case is 1.25 bytes a sample frame plus 7200: 44100 frames ask for 62325
        // bytes.
        coded.resize(size_t(frames) * 5 / 4 + 7200);
        const int made = channels == 1 ? fLame->EncodeBuffer(samples.data(), samples.data(), frames, coded)
                                       : fLame->EncodeBufferInterleaved(samples.data(), frames, coded);
        // Cut to what was really written, or to nothing on an error, whose negative result still
        // reaches LameResult.
        coded.resize(size_t(std::max(made, 0)));
        return LameResult(made);
    }

    int32_t Flush(std::vector<uint8_t>& coded)
    {
        if (fMp2)
            return Mp2Result(fMp2->Finish(coded));
        // The room LAME asks for to flush its buffers.
        coded.resize(7200);
        const int made = fLame->EncodeFlush(coded);
        coded.resize(size_t(std::max(made, 0)));
        return LameResult(made);
    }

    Params& fParams;
    CallbackOutput fOutput;
    MKDLReadProc fRead = nullptr;
    bool fMono = false;
    // The constructor sets exactly one of these two encoders, by layer; Encode and Flush test fMp2
    // to tell which.
    std::unique_ptr<platform::media::Mp2Encoder> fMp2;
    std::unique_ptr<platform::media::LameEncoder> fLame;
};

// ---------------------------------------------------------------------------------------------------

// A decoder's failure: its code is what DoWork returns.
struct DecoderStop {
    int32_t code = 0;
};

// The code of the failure being handled, logged with its place: its own for one that carries a code,
// memory for an allocation that failed, else `otherwise`. A work that ran out of memory says so, where a
// code of the entry points alone read as a parameter the caller got wrong.
int32_t CaughtCode(int32_t otherwise)
{
    // Call this only inside a catch block, since it asks about the exception being handled.
    LogCaught();
    const int32_t code = CurrentExceptionCode();
    return code == kNoErr || code == kErrAssertion ? otherwise : code;
}

[[noreturn]] void ReportError(int32_t code)
{
    // A stop with code 0 would come out of RunDecoder as success, so it is turned into the
    // end-of-stream code.
    throw DecoderStop{code == 0 ? kErrEndOfStream : code};
}

// Runs a decoder's body, turning its stops and failures into the work's result.
template <typename Body>
int32_t RunDecoder(Body body)
{
    // A DecoderStop passes its code through as it is. An LException keeps its code only if that is
    // negative, so a failure cannot come out as success.
    try {
        return body();
    } catch (const DecoderStop& stop) {
        return stop.code;
    } catch (const LException& failure) {
        return failure.GetErrorCode() < 0 ? failure.GetErrorCode() : kErrDecoderFailed;
    } catch (...) {
        return CaughtCode(kErrDecoderFailed);
    }
}

// Reads from the caller into `buffer`; the count, 0 at the end. A callback's error stops the decoder.
int32_t ReadInput(Params& params, MKDLReadProc read, std::vector<uint8_t>& buffer)
{
    const int32_t got = read(&params, buffer.data(), int32_t(buffer.size()));
    if (got < 0)
        ReportError(got);
    // The count is limited to the buffer, because the decoders feed exactly this many bytes from
    // it.
    return std::min(got, int32_t(buffer.size()));
}

class VideoDecoder : public Worker {
public:
    explicit VideoDecoder(Params& params) : fParams(params)
    {
        const auto* read = std::get_if<MKDLReadProc>(&params.mReadProc);
        if (!read || !*read)
            LException::Throw(kErrBadParam);
        fRead = *read;
        // The packed callback wins when both are set: it decides the decoder's layout in DoWork
        // and the path taken in Deliver. The planar one alone is enough.
        if (const auto* packed = std::get_if<MKDLWriteFrameProc>(&params.mWriteProc))
            fPacked = *packed;
        if (!fPacked && !params.mPlanarWriteProc)
            LException::Throw(kErrBadParam);
    }

    int32_t DoWork() override
    {
        return RunDecoder([this] {
            std::unique_ptr<platform::media::VideoDecoder> decoder;
            // Planar pictures come with the stream's own chroma: made from packed ones, their chroma
            // would be resampled twice.
            const auto layout = fPacked ? platform::media::DecodedLayout::kPacked422
                                        : platform::media::DecodedLayout::kPlanar420;
            if (platform::media::VideoDecoder::Create(
                    platform::media::VideoCodecKind::kMpeg2,
                    [this](const DecodedVideoPicture& picture) { return Deliver(picture); }, decoder,
                    layout) != kNoErr)
                return kErrWork;
            std::vector<uint8_t> input(kVideoInputBytes);
            // Tells an input with no bytes at all, reported as end of stream, from one that had
            // bytes but no sequence header.
            int64_t total = 0;
            for (;;) {
                const int32_t got = ReadInput(fParams, fRead, input);
                if (got == 0)
                    break;
                total += got;
                const int32_t fed = decoder->Feed({input.data(), size_t(got)});
                // The codec's own refusal is reported as kErrWork; other codes go on to the caller
                // unchanged.
                if (fed != kNoErr)
                    ReportError(fed == platform::media::kErrCodecRefused ? kErrWork : fed);
            }
            // Tested before SawSequence, since empty input has no sequence either and would get
            // the wrong code. ReportError throws, so nothing below runs after it.
            if (total == 0)
                ReportError(kErrEndOfStream);  // "EOF"
            if (!decoder->SawSequence())
                ReportError(kErrWork);  // "Could not find sequence header"
            // Pictures held back for reordering are delivered during this call, so the write
            // callback can still be called and fail here.
            const int32_t drained = decoder->Finish();
            if (drained != kNoErr)
                ReportError(drained == platform::media::kErrCodecRefused ? kErrWork : drained);
            return 0;
        });
    }

private:
    // The decoder calls this while it is being fed or finished, so a callback's failure is
    // returned as a code and not thrown through the codec.
    int32_t Deliver(const DecodedVideoPicture& picture)
    {
        // Picture type 1 is an intra picture. The others are still decoded but not delivered, and
        // neither are blank ones.
        if (fParams.mKeyPicturesOnly && !(picture.pictureType == 1 && !picture.blank))
            return 0;
        MKDLWriteFrameCallbackData record;
        record.mWidth = picture.width;
        record.mHeight = picture.height;
        record.mTopFieldFirst = picture.topFieldFirst;
        record.mPictureStructure = MKDLWriteFrameCallbackData::kStructureFrame;
        record.mRepeatFirstField = picture.repeatFirstField;
        record.mProgressiveSequence = picture.progressiveSequence;
        record.mPictureType = picture.pictureType;
        record.mDisplayAspect = picture.displayAspect;
        record.mFrameRate = picture.frameRate;
        record.mBlank = picture.blank;
        // A blank picture has nothing worth blending, and in a dry run the buffers were never
        // filled from the picture.
        const bool blend = fParams.mBlendFields && !picture.blank && !fParams.mDryRun;
        if (fPacked)
            return Result(fPacked(&fParams, &DeliverPacked(picture, blend, record)));
        return Result(fParams.mPlanarWriteProc(&fParams, &DeliverPlanar(picture, blend, record)));
    }

    MKDLWriteFrameCallbackData& DeliverPacked(const DecodedVideoPicture& picture, bool blend,
                                              MKDLWriteFrameCallbackData& record)
    {
        const int32_t w = picture.width;
        const int32_t h = picture.height;
        // The blend works on 16-byte groups of a 16-byte aligned picture.
        const int32_t stride = (w * 2 + 15) & ~15;
        // The 16 spare bytes make room for AlignedStart to move the start by up to 15. The stride
        // is rounded up as well: at width 354 a row of 708 bytes gets 720.
        fPackedPicture.resize(size_t(stride) * h + 16);
        uint8_t* packed = AlignedStart(fPackedPicture);
        // In a dry run the callback still gets true sizes, stride and pointers, but the bytes
        // behind them are not this picture.
        if (!fParams.mDryRun)
            for (int32_t y = 0; y < h; ++y)
                std::memcpy(packed + size_t(y) * stride, picture.pixels + size_t(y) * picture.rowBytes,
                            size_t(w) * 2);
        if (blend)
            USimpleDeinterlace::Blend422(packed, w, h, stride);
        record.mPacked = 1;
        record.mStride = stride;
        record.mPlanes[0] = packed;
        // The planes point into fPackedPicture, which the next picture overwrites, so the callback
        // has to copy what it wants to keep.
        return record;
    }

    // Luma of w x h and chroma of w / 2 x h / 2, one plane after the other.
    MKDLWriteFrameCallbackData& DeliverPlanar(const DecodedVideoPicture& picture, bool blend,
                                              MKDLWriteFrameCallbackData& record)
    {
        const int32_t w = picture.width;
        const int32_t h = picture.height;
        const int64_t luma = int64_t(w) * h;
        // For 720 x 480 this is 345600 bytes of luma and two chroma planes of 86400 each, reused
        // from picture to picture.
        fPlanar.resize(size_t(luma + 2 * (luma / 4)));
        uint8_t* planes[3] = {fPlanar.data(), fPlanar.data() + luma, fPlanar.data() + luma + luma / 4};
        if (!fParams.mDryRun) {
            // Copied row by row because the decoder's rows may be longer than the visible width,
            // while these planes have no gaps.
            for (int p = 0; p < 3; ++p) {
                const int32_t pw = p ? w / 2 : w;
                for (int32_t y = 0; y < (p ? h / 2 : h); ++y)
                    std::memcpy(planes[p] + int64_t(y) * pw,
                                picture.planes[p] + int64_t(y) * picture.planeRowBytes[p], size_t(pw));
            }
        }
        if (blend)
            USimpleDeinterlace::Blend420(planes[0], planes[1], planes[2], w, h, w);
        record.mPacked = 0;
        record.mStride = w;
        for (int p = 0; p < 3; ++p)
            record.mPlanes[p] = planes[p];
        return record;
    }

    static int32_t Result(int32_t written) { return written < 0 ? written : 0; }

    static uint8_t* AlignedStart(std::vector<uint8_t>& buffer)
    {
        // The outer modulo makes an aligned address move by 0 and not by 16; one that is 8 past a
        // boundary moves by 8.
        const auto address = reinterpret_cast<uintptr_t>(buffer.data());
        return buffer.data() + ((16 - address % 16) % 16);
    }

    Params& fParams;
    MKDLReadProc fRead = nullptr;
    MKDLWriteFrameProc fPacked = nullptr;
    std::vector<uint8_t> fPackedPicture;
    std::vector<uint8_t> fPlanar;
};

class AudioDecoder : public Worker {
public:
    explicit AudioDecoder(Params& params) : fParams(params)
    {
        const auto* read = std::get_if<MKDLReadProc>(&params.mReadProc);
        const auto* write = std::get_if<MKDLWriteSamplesProc>(&params.mWriteProc);
        if (!read || !*read || !write || !*write)
            LException::Throw(kErrBadParam);
        fRead = *read;
        fWrite = *write;
    }

    int32_t DoWork() override
    {
        return RunDecoder([this] {
            std::unique_ptr<platform::media::MpegAudioDecoder> decoder =
                platform::media::MpegAudioDecoder::Create();
            if (!decoder)
                return kErrWork;
            std::vector<uint8_t> input(kAudioInputBytes);
            std::vector<int16_t> samples;
            std::vector<uint8_t> swapped;
            int64_t total = 0;
            for (;;) {
                const int32_t got = ReadInput(fParams, fRead, input);
                if (got == 0)
                    break;
                total += got;
                // What WriteWhole left over is still at the front of samples, so Feed has to add
                // its sound behind it.
                if (decoder->Feed({input.data(), size_t(got)}, samples) != kNoErr)
                    ReportError(kErrWork);
                WriteWhole(*decoder, samples, swapped, false);
            }
            if (total == 0)
                ReportError(kErrEndOfStream);  // "EOF"
            if (!decoder->SawFrame())
                ReportError(kErrWork);  // "Could not find audio header"
            // The last samples seldom fill a piece; with `all` set they go out as a shorter one.
            WriteWhole(*decoder, samples, swapped, true);
            return 0;
        });
    }

private:
    // Hands over the decoded samples in pieces of the output buffer's size, big-endian.
    void WriteWhole(const platform::media::MpegAudioDecoder& decoder, std::vector<int16_t>& samples,
                    std::vector<uint8_t>& swapped, bool all)
    {
        // For stereo a piece is 8192 samples, or 16384 bytes. At least one channel is assumed, as
        // a piece of 0 would keep the loop below running without end.
        const size_t piece = size_t(kAudioOutputSamples) * std::max(decoder.Channels(), 1);
        size_t done = 0;
        // With 20000 stereo samples two pieces of 8192 go out and 3616 stay for the next call, or
        // follow as a third piece when `all` is set.
        while (samples.size() - done >= piece || (all && done < samples.size())) {
            const size_t n = std::min(piece, samples.size() - done);
            swapped.resize(n * 2);
            for (size_t i = 0; i < n; ++i) {
                const auto sample = uint16_t(samples[done + i]);
                swapped[2 * i] = uint8_t(sample >> 8);
                swapped[2 * i + 1] = uint8_t(sample);
            }
            const int32_t written = fWrite(&fParams, decoder.SampleRate(), decoder.Channels(), swapped.data(),
                                           int32_t(swapped.size()));
            // Throwing is fine here, unlike in the video decoder's Deliver, because this runs
            // between codec calls and not inside one.
            if (written < 0)
                ReportError(written);
            done += n;
        }
        samples.erase(samples.begin(), samples.begin() + int64_t(done));
    }

    Params& fParams;
    MKDLReadProc fRead = nullptr;
    MKDLWriteSamplesProc fWrite = nullptr;
};

// Relies on the four kinds having consecutive values, with the video encoder first and the audio
// decoder last.
bool KnownKind(int32_t kind)
{
    return kind >= kVideoEncoder && kind <= kAudioDecoder;
}

}  // namespace

Params::Params() = default;
Params::~Params() = default;
// A worker that moves along still refers to the old record, so move a Params only while its
// mObject is empty.
Params::Params(Params&&) noexcept = default;
Params& Params::operator=(Params&&) noexcept = default;

// Works out the encoder's rates, preset and field order from the caller's settings without
// changing them; VideoEncoder copies the result into the codec's settings.
VideoPlan PlanVideo(const Params& params)
{
    VideoPlan plan;
    // Frame rates are in thousandths: 25000 is 25 frames a second.
    plan.pal = params.mFrameRate == 25000 || params.mFrameRate == 50000;
    const int32_t w = params.mWidth;
    const int32_t h = params.mHeight;
    // The preset follows from the exact picture size: MPEG-2 at 720 x 576 gives 4, 480 x 480 gives
    // 3 and 704 x 480 gives 2; MPEG-1 at 352 x 240 gives 1. VideoEncoder turns scan offsets on for
    // 3.
    if (params.mIsMPEG2)
        plan.preset = w == 720 && (h == 480 || h == 576) ? 4 : w == 480 && (h == 480 || h == 576) ? 3 : 2;
    else
        plan.preset = w == 352 && (h == 240 || h == 288) ? 1 : 0;
    const int32_t top = params.mBitRateMax;
    plan.bitRate = top;
    if (!params.mVariableBitRate) {
        plan.constantBitRate = true;
        plan.maxBitRate = plan.averageBitRate = plan.minBitRate = top;
    } else if (params.mStillCount > 0) {
        // Stills get only a ceiling; average and minimum keep the values a new plan has.
        plan.constantBitRate = false;
        plan.maxBitRate = top;
    } else {
        plan.constantBitRate = false;
        int32_t average = params.mBitRateAverage;
        // No average, or one above the top, means the top. With top 8000000, average 0 and minimum
        // 9000000, both average and minimum end up at 8000000.
        if (average == 0 || average > top)
            average = top;
        // No floor unless one is asked for: a floor is met by stuffing zero bytes into easy pictures.
        const int32_t minimum = std::clamp(params.mBitRateMin, 0, average);
        plan.maxBitRate = top;
        plan.averageBitRate = average;
        plan.minBitRate = minimum;
    }
    plan.vbvUnits = std::clamp(params.mVBVUnits, 0, kVBVUnitsMax);
    // MPEG-1 has no interlaced coding, so it is always progressive, and field order counts only
    // for interlaced MPEG-2.
    plan.progressive = !params.mIsMPEG2 || params.mProgressive != 0;
    plan.topFieldFirst = params.mIsMPEG2 && !plan.progressive && params.mTopFieldFirst != 0;
    return plan;
}

// Fills in the bit rate of a sequence header whose field is 0. The header is looked for only at
// the very start of `bytes`.
void PatchSequenceBitRate(std::span<uint8_t> bytes, int32_t maxBitRate)
{
    if (bytes.size() <= 12 || std::memcmp(bytes.data(), kSequenceHeader, 4) != 0)
        return;
    // bit_rate_value: the top 18 bits of bytes 8 to 11.
    const uint32_t word =
        uint32_t(bytes[8]) << 24 | uint32_t(bytes[9]) << 16 | uint32_t(bytes[10]) << 8 | bytes[11];
    // A rate that is already there is left alone.
    if ((word >> 14) != 0)
        return;
    // The field counts units of 400 bit/s, rounded down: 8000000 becomes 20000. The mask keeps it
    // to 18 bits.
    const uint32_t value = uint32_t(std::max(maxBitRate, 0) / 400) & 0x3FFFF;
    // The low 14 bits belong to the fields that follow the rate and must survive unchanged.
    const uint32_t patched = (word & 0x3FFF) | value << 14;
    bytes[8] = uint8_t(patched >> 24);
    bytes[9] = uint8_t(patched >> 16);
    bytes[10] = uint8_t(patched >> 8);
    bytes[11] = uint8_t(patched);
}

// Index 9 of layer 3 gives 128. The answer is 0 for the free format and for anything out of range,
// so callers can take 0 as "no such rate".
int32_t MPEG1AudioBitRate(int32_t layer, int32_t index)
{
    if (layer < 1 || layer > 3 || index < 1 || index > 14)
        return 0;
    return kAudioBitRates[size_t(layer - 1)][size_t(index)];
}

// The reverse of MPEG1AudioBitRate: layer 2 at 192000 gives 10. 0 stands for no match, which
// cannot be mistaken for a rate because index 0 is never searched.
int32_t GetAudioDataRateIndex(const Params& audioParams)
{
    if (audioParams.mLayer < 1 || audioParams.mLayer > 3 || audioParams.mBitRate <= 0 ||
        audioParams.mBitRate % 1000)
        return 0;
    const auto& row = kAudioBitRates[size_t(audioParams.mLayer - 1)];
    for (size_t i = 1; i < row.size(); ++i)
        if (row[i] == audioParams.mBitRate / 1000)
            return int32_t(i);
    return 0;
}

CMCOutput::CMCOutput() = default;
// Bytes still held are not written on destruction, so the encoders end their work with
// FrameNotice.
CMCOutput::~CMCOutput() = default;

int32_t CMCOutput::HandOver()
{
    if (fBuffered == 0)
        return 0;
    const int32_t n = fBuffered;
    // Cleared before the callback runs, so a chunk is offered once and a later HandOver does not
    // send it again.
    fBuffered = 0;
    return WriteCallback({fBuffer.data(), size_t(n)});
}

// Gives room for n bytes, which count only once Confirm is called. The pointer holds until the
// next Request, which may move the buffer.
uint8_t* CMCOutput::Request(int32_t n)
{
    if (HandOver() != 0 || n < 0 || n > kChunkSize)
        return nullptr;
    // What is held is handed over before more is asked for, so the buffer need only hold the largest
    // request: a coded picture, not a chunk the size of many, held by every encoder from its start.
    if (fBuffer.size() < size_t(std::max(n, 1)))
        fBuffer.resize(size_t(std::max(n, 1)));
    // The buffer has at least one byte by now, so even a request for 0 gets a real pointer and
    // null is left to mean refusal.
    return fBuffer.data();
}

void CMCOutput::Confirm(int32_t n)
{
    // The count may be smaller than what was requested; only confirmed bytes are handed over.
    fBuffered = std::clamp(fBuffered + n, 0, kChunkSize);
}

int32_t CMCOutput::CopyBytes(std::span<const uint8_t> bytes)
{
    // Older bytes must go first, and if they fail the new ones are not written.
    const int32_t held = HandOver();
    if (held != 0)
        return held;
    return bytes.empty() ? 0 : WriteCallback(bytes);
}

// Marks the end of a picture or of the whole work; this is where a write error for held bytes
// comes to light.
int32_t CMCOutput::FrameNotice()
{
    ++fFrameNotices;
    return HandOver();
}

}  // namespace MKDL

void MKDL_Startup() {}

int32_t MKDL_Initialize(MKDL::Params* params)
{
    if (!params || !MKDL::KnownKind(params->mKind))
        return MKDL::kErrWork;
    try {
        // The old worker goes before the new one is built. If the constructor throws, mObject
        // stays empty and MKDL_DoWork answers kErrWork.
        params->mObject.reset();
        switch (params->mKind) {
        case MKDL::kVideoEncoder: params->mObject = std::make_unique<MKDL::VideoEncoder>(*params); break;
        case MKDL::kAudioEncoder: params->mObject = std::make_unique<MKDL::AudioEncoder>(*params); break;
        case MKDL::kVideoDecoder: params->mObject = std::make_unique<MKDL::VideoDecoder>(*params); break;
        // KnownKind has let only four kinds through, so what is left here is the audio decoder.
        default: params->mObject = std::make_unique<MKDL::AudioDecoder>(*params); break;
        }
    } catch (...) {
        return MKDL::CaughtCode(MKDL::kErrBadParam);
    }
    return 0;
}

int32_t MKDL_DoWork(MKDL::Params* params)
{
    if (!params || !MKDL::KnownKind(params->mKind) || !params->mObject)
        return MKDL::kErrWork;
    try {
        return params->mObject->DoWork();
    } catch (...) {
        // Decoders have already turned their exceptions into codes in RunDecoder; this catches
        // what the encoders throw, such as a failed allocation.
        return MKDL::CaughtCode(MKDL::kErrWork);
    }
}

int32_t MKDL_Finalize(MKDL::Params* params)
{
    if (!params || !MKDL::KnownKind(params->mKind))
        return MKDL::kErrWork;
    // Does no harm when there is no worker, so it can follow a failed MKDL_Initialize or be called
    // twice.
    params->mObject.reset();
    return 0;
}
