#include "media/convert/threads/CQTPCMProducer.h"

#include "audio/files/SoundMode.h"
#include "core/GivenUpFailure.h"
#include "core/LException.h"
#include "core/Log.h"
#include "core/types/ByteSwap.h"
#include "media/convert/MovieReadFailure.h"
#include "media/convert/UPauseEncoder.h"
#include "media/convert/threads/CMediaEncoderBufferQueues.h"
#include "media/convert/threads/CMediaEncoderProgressHandler.h"
#include "platform/Errors.h"
#include "platform/media/MovieFrames.h"

#include <algorithm>

namespace {

constexpr int32_t kMinRate = 8000;
constexpr int32_t kMaxRate = 192000;
constexpr int32_t kMaxChannels = 8;

}  // namespace

CQTPCMProducer::CQTPCMProducer()
{
    SetThreadName("CQTPCMProducer");
    fTimeScale = fSampleRate;
}

CQTPCMProducer::~CQTPCMProducer()
{
    Finalize();
}

void CQTPCMProducer::SetSoundOutput(int32_t rate, int32_t channels, int32_t bits, uint32_t flags)
{
    if (rate < kMinRate || rate > kMaxRate || channels < 1 || channels > kMaxChannels ||
        (bits != 16 && bits != 24))
        LException::Throw(kErrParam);
    fSampleRate = rate;
    fChannels = channels;
    fBits = bits;
    fFlags = flags;
    fTimeScale = rate;
}

int32_t CQTPCMProducer::Initialize()
{
    if (fDuration < 0 || fStart < 0)
        return kErrParam;
    const int32_t opened =
        fInputFactory ? platform::media::MoviePcm::Open(fInputFactory(), fSampleRate, fChannels, fPcm, fTrack)
                      : platform::media::MoviePcm::Open(fMovie, fSampleRate, fChannels, fPcm, fTrack);
    if (opened == kErrIO)
        ThrowMovieFailure(opened, fMovie);
    return opened;
}

void CQTPCMProducer::Finalize()
{
    fPcm.reset();
}

int32_t CQTPCMProducer::ProduceOneFrame(std::vector<uint8_t>& out, int64_t start, int32_t count)
{
    if (!fPcm)
        return kErrParam;
    const size_t decodedFrame = size_t(fChannels) * 2;
    fDecoded.resize(size_t(count) * decodedFrame);
    const int32_t frames = fPcm->Read(start, fDecoded);
    if (frames <= 0) {
        out.clear();
        return frames;
    }
    const int32_t bytes = fBits / 8;
    out.resize(size_t(frames) * size_t(fChannels) * size_t(bytes));
    // The movie's sound comes big-endian; an export asks for the machine's order, a disc for big-endian.
    const bool bigEndian = (fFlags & kSoundFlagBigEndian) != 0;
    if (bytes == 2) {
        if (bigEndian)
            std::copy_n(fDecoded.begin(), out.size(), out.begin());
        else
            BlockMoveDataSwappedShort(fDecoded.data(), out.data(), int64_t(out.size()));
        return frames;
    }
    // 24-bit samples: the 16 bits read, then a zero low byte.
    const size_t samples = size_t(frames) * size_t(fChannels);
    for (size_t i = 0; i < samples; ++i) {
        out[3 * i] = fDecoded[2 * i];
        out[3 * i + 1] = fDecoded[2 * i + 1];
        out[3 * i + 2] = 0;
    }
    if (!bigEndian)
        SwapBytes24(out.data(), int64_t(out.size()));
    return frames;
}

int32_t CQTPCMProducer::Produce()
{
    if (!fQueues)
        return kErrParam;
    const int32_t chunk = fSampleRate;
    const int32_t frameBytes = GetBytesPerFrame();
    std::vector<uint8_t> samples;
    int32_t result = 0;
    int64_t done = 0;
    try {
        while (done < fDuration) {
            UPauseEncoder::BlockWhilePaused();
            if ((result = GetAdjustedCallbackError()) != 0)
                break;
            const int32_t n = int32_t(std::min<int64_t>(fDuration - done, chunk));
            const int32_t frames = ProduceOneFrame(samples, fStart + done, n);
            if (frames == kErrIO)
                ThrowMovieFailure(frames, fMovie);
            if (frames < 0) {
                result = frames;
                break;
            }
            if (frames == 0 && fPcm->CutOffBefore(fStart + done)) {
                // Not the end of the sound but the end of a file cut off: its title ends here, as it is
                // told to the user, rather than falling silent.
                if (NoteCut(double(fStart + done) / double(std::max<int64_t>(fTimeScale, 1))))
                    break;
                result = kErrEndOfFile;
                KeepFailedCode(result);
                break;
            }
            if (frames == 0) {
                // The sound is over before the range: silence keeps the planned length. Sized for this
                // chunk, whatever its rate and frame size.
                samples.assign(size_t(n) * size_t(frameBytes), 0);
            }
            const int32_t delivered = frames == 0 ? n : frames;
            fQueues->WriteData(samples.data(), delivered * frameBytes, kMediaBufferPCM, false);
            done += delivered;
            if (CMediaEncoderProgressHandler* handler = GetProgressHandler())
                handler->ProgressChanged(done, fDuration);
        }
    } catch (const LException& failure) {
        LogCaught();
        result = failure.GetErrorCode();
    }
    fQueues->FlushWriteBuffer();
    // The end of the data says the sound is whole; after a failure the pass's stop ends the readers.
    if (result == 0)
        fQueues->WriteEOD();
    return result;
}
