/*
 * Moves sound from a pull socket into a push socket, through a chain of stages that turns the
 * source's format into the sink's. Both push methods get the chain from MakeTraitsConverter and
 * hand it to Push, which reads blocks and writes them to the sink. A socket holds its format
 * twice, as traits and as the frame size of its data socket, so the setters here change both
 * together.
 */
#include "audio/pipeline/CSoundSocket.h"

#include "audio/pipeline/CSampleRateConverter.h"
#include "audio/pipeline/CSoundChannels.h"
#include "audio/pipeline/CSoundConverterInputSocket.h"
#include "core/CProgressIndicator.h"
#include "core/LException.h"
#include "platform/Errors.h"

#include <cstdint>
#include <vector>

// The product is taken in double and the cast then cuts off the fraction: half a second at 44100
// frames a second gives 22050.
int64_t CSoundTraits::Convert(const KDuration& duration) const
{
    return int64_t(double(fRate) * duration.ticks / KDuration::kTicksPerSecond);
}

KDuration CSoundTraits::Convert(int64_t frames) const
{
    return KDuration::Frames(double(frames), double(fRate));
}

// ---- Pull and push sockets -----------------------------------------------------------------------------

CSoundPullSocket::CSoundPullSocket(const CSoundTraits& traits)
    : CDataPullSocket(traits.GetTraitsFrameSize()), CSoundTraits(traits)
{
}

// CRack is a virtual base, which the most derived class initialises itself; unnamed here, it would
// be default-constructed instead of copied.
CSoundPullSocket::CSoundPullSocket(const CSoundPullSocket& other)
    : CRack(other), CDataPullSocket(other), CSoundTraits(other)
{
}

// The traits change first, because GetTraitsFrameSize reads the new type from them. Stereo going
// from 16-bit to 32-bit float takes the frame from 4 bytes to 8.
void CSoundPullSocket::SetSampleType(const CSampleType& type)
{
    CSoundTraits::SetSampleType(type);
    SetFrameSize(GetTraitsFrameSize());
}

void CSoundPullSocket::SetChannels(int channels)
{
    CSoundTraits::SetChannels(channels);
    SetFrameSize(GetTraitsFrameSize());
}

bool CSoundPullSocket::ChangeSoundSource(const TRackPtr<CSoundPullSocket>&)
{
    return false;
}

// The unnamed double is not used here. The chain starts at this socket itself, not at a copy, and
// grows by wrapping `stage` in a new socket.
TRackPtr<CSoundPullSocket> CSoundPullSocket::MakeSizeAndRateConverter(const CSoundTraits& traits, double,
                                                                      int32_t blockFrames)
{
    if (traits.GetChannels() != GetChannels())
        ThrowError(kErrParam);
    TRackPtr<CSoundPullSocket> stage(this);
    if (traits.GetSampleRate() != GetSampleRate())
        stage = TRackPtr<CSoundPullSocket>(new CSampleRateConverter(stage, traits.GetSampleRate()));
    return TRackPtr<CSoundPullSocket>(
        new CSoundConverterInputSocket(stage, traits.GetSampleType(), {}, std::max(blockFrames, int32_t(1))));
}

TRackPtr<CSoundPullSocket> CSoundPullSocket::MakeTraitsConverter(const CSoundTraits& traits, double parameter,
                                                                 int32_t blockFrames)
{
    // The first conversion asks for this socket's own channel count, since
    // MakeSizeAndRateConverter throws on a different one.
    const int channels = GetChannels();
    const TRackPtr<CSoundPullSocket> converted = MakeSizeAndRateConverter(
        CSoundTraits(traits.GetSampleType(), channels, traits.GetSampleRate()), parameter, blockFrames);
    const int wanted = traits.GetChannels();
    if (wanted == channels)
        return converted;
    if (wanted < 1)
        ThrowError(kErrParam);
    // The selectors read one stretch after another; the buffer converts each stretch once for all.
    const TRackPtr<CSoundPullSocket> buffer(
        new CSoundChunkyInputBuffer(converted, 3, std::max(blockFrames, 1)));
    std::vector<TRackPtr<CSoundPullSocket>> selectors;
    // Channels are picked by modulo and not mixed: stereo widened to three channels carries 0, 1,
    // 0, and stereo cut to mono carries channel 0 alone.
    for (int i = 0; i < wanted; ++i)
        selectors.push_back(buffer->MakeChannelSelector(i, wanted, kSelectorPassFrames));
    if (wanted == 1)
        return selectors.front();
    return TRackPtr<CSoundPullSocket>(
        new CSoundChannelInterleaverSocket(selectors, std::max(blockFrames, 1)));
}

TRackPtr<CSoundPullSocket> CSoundPullSocket::MakeChannelSelector(int channel, int, int32_t passFrames)
{
    // A count of 0 has to be refused before the modulo below divides by it.
    const int channels = GetChannels();
    if (channels < 1)
        ThrowError(kErrParam);
    return TRackPtr<CSoundPullSocket>(
        new CSoundChannelSelectorSocket(TRackPtr<CSoundPullSocket>(this), channel % channels, passFrames));
}

void CSoundPullSocket::PushSoundTo(const TRackPtr<CSoundPushSocket>& sink, double parameter,
                                   int32_t blockFrames, CDataSocket::Progress* progress)
{
    if (!sink || blockFrames < 1)
        LException::Throw(kErrParam);
    // The length is counted in the sink's frames, which a change of rate makes more or fewer; an open
    // length is read at the current position until a read comes back short.
    const TRackPtr<CSoundPullSocket> converter = MakeTraitsConverter(*sink, parameter, blockFrames);
    // A stream of known length is read from position 0, wherever earlier reads stopped.
    const int64_t total = converter->GetFrameCount();
    if (total == kOpenLength)
        Push(converter, sink, INT64_MAX, kCurrentPosition, blockFrames, progress);
    else
        Push(converter, sink, total, 0, blockFrames, progress);
}

int64_t CSoundPullSocket::PushSomeSoundTo(const TRackPtr<CSoundPushSocket>& sink, int64_t frames,
                                          int64_t position, double parameter, int32_t blockFrames,
                                          CDataSocket::Progress* progress)
{
    if (!sink || blockFrames < 1)
        LException::Throw(kErrParam);
    return Push(MakeTraitsConverter(*sink, parameter, blockFrames), sink, frames, position, blockFrames,
                progress);
}

// Stops after `frames` frames or at the first short read, whose frames are still written. 2500
// frames in blocks of 1024 move as 1024, 1024 and 452. If the source ends exactly on a block
// boundary before that, the sink gets a write of 0 frames.
int64_t CSoundPullSocket::Push(const TRackPtr<CSoundPullSocket>& converter,
                               const TRackPtr<CSoundPushSocket>& sink, int64_t frames, int64_t position,
                               int32_t blockFrames, CDataSocket::Progress* progress)
{
    std::vector<uint8_t> block(size_t(blockFrames) * size_t(converter->GetFrameSize()));
    int64_t done = 0;
    while (done < frames) {
        // The minimum is taken in 64 bits, since `frames` may be INT64_MAX; the result fits
        // because it is at most blockFrames.
        const int32_t n = int32_t(std::min<int64_t>(frames - done, blockFrames));
        const int32_t got = converter->ReadBounded(block.data(), n, position);
        sink->Write(block.data(), got, position);
        done += got;
        // kCurrentPosition is a marker, not a number to count from, so it is passed on unchanged.
        // A real position advances for source and sink alike.
        if (position != kCurrentPosition)
            position += got;
        if (progress)
            progress->ReportFrames(got);
        if (got < n)
            break;
    }
    sink->Flush(false);
    return done;
}

CSoundPushSocket::CSoundPushSocket(const CSoundTraits& traits)
    : CDataPushSocket(traits.GetTraitsFrameSize()), CSoundTraits(traits)
{
}

bool CSoundPushSocket::ChangeSoundDestination(const TRackPtr<CSoundPushSocket>&)
{
    return false;
}

void CSoundPushSocket::SetSampleType(const CSampleType& type)
{
    CSoundTraits::SetSampleType(type);
    SetFrameSize(GetTraitsFrameSize());
}

void CSoundPushSocket::SetChannels(int channels)
{
    CSoundTraits::SetChannels(channels);
    SetFrameSize(GetTraitsFrameSize());
}

// ---- Silence and progress ------------------------------------------------------------------------------

CSilencePullSocket::CSilencePullSocket(const CSoundTraits& traits, int64_t frames)
    : CSoundPullSocket(traits), fFrames(frames)
{
}

// Answers the full count at any position; fFrames does not limit it here. A null buffer is left
// alone but its frames still count.
int32_t CSilencePullSocket::Read(void* buffer, int32_t frames, int64_t)
{
    if (buffer && frames > 0)
        GetSampleType().FillWithSilence(buffer, int64_t(frames) * GetChannels());
    return frames;
}

// The base is constructed before the body can test the source, so a null source gets empty traits
// here and is then refused.
CProgressReporterPullSocket::CProgressReporterPullSocket(const TRackPtr<CSoundPullSocket>& source,
                                                         CProgressIndicator* indicator)
    : CSoundPullSocket(source ? CSoundTraits(*source) : CSoundTraits(CSampleType(), 0, 0)), fSource(source),
      fIndicator(indicator)
{
    if (!fSource)
        LException::Throw(kErrParam);
    fFrames = fSource->GetFrameCount();
    if (fIndicator)
        fIndicator->SetTotalToDo(fFrames == kOpenLength ? 0 : fFrames);
}

// Progress is the change of position, so a jump counts too: at 1000, reading 500 frames from 3000
// reports 2500, and a jump back can report a negative number.
int32_t CProgressReporterPullSocket::Read(void* buffer, int32_t frames, int64_t position)
{
    const int64_t previous = fPosition;
    if (position != kCurrentPosition)
        fPosition = position;
    const int32_t got = fSource->ReadBounded(buffer, frames, position);
    fPosition += got;
    if (fIndicator) {
        fIndicator->UpdateProgress(fPosition - previous);
        // Checked last: if this throws, the frames are already in the buffer and fPosition has
        // moved past them.
        fIndicator->CheckCancelCondition();
    }
    return got;
}
