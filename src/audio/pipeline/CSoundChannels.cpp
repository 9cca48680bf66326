/*
 * Caches, splits and merges streams of interleaved frames. The chunky buffer slides a window of
 * chunks over its source: Read goes through DerefChunk, which moves the window and has Load fill
 * the slots that became stale. The deinterleaver reads through a scratch buffer and scatters
 * samples to per-channel buffers, and the selector is a thin layer over it that asks for a single
 * channel. The interleaver does the reverse, reading its one-channel sources in turn for each
 * pass.
 */
#include "audio/pipeline/CSoundChannels.h"

#include "core/LException.h"
#include "platform/Errors.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr int64_t kMarginChunks = 3;
// The chunk total of a source whose length is still open.
constexpr int64_t kOpenChunkTotal = 0x7fff0000;

CSoundTraits TraitsOf(const TRackPtr<CSoundPullSocket>& source, int channels = -1)
{
    if (!source)
        LException::Throw(kErrParam);
    return CSoundTraits(source->GetSampleType(), channels < 0 ? source->GetChannels() : channels,
                        source->GetSampleRate());
}

int64_t FloorDiv(int64_t a, int64_t b)
{
    // Rounds towards minus infinity, so that frames before 0 fall in negative chunks: with chunks
    // of 256, frame -1 gives -1 and frame -257 gives -2, where plain division would give 0 and -1.
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

}  // namespace

// ---- Chunky input buffer -------------------------------------------------------------------------------

CSoundChunkyInputBuffer::CSoundChunkyInputBuffer(const TRackPtr<CSoundPullSocket>& source,
                                                 int32_t windowChunks, int32_t chunkFrames)
    : CSoundPullSocket(TraitsOf(source)), fSource(source)
{
    if (windowChunks < 1 || chunkFrames < 1)
        LException::Throw(kErrParam);
    fFrameCount = fSource->GetFrameCount();
    fFrameBytes = GetFrameSize();
    fChunkFrames = chunkFrames;
    fMargin = kMarginChunks * fChunkFrames;
    fWindowChunks = windowChunks;
    // The window is stored between two margins of three chunks each. Load writes only window
    // slots, so the margins keep the zeros set here and serve as silence.
    fStorage.assign(size_t(fFrameBytes * fChunkFrames * (fWindowChunks + 2 * kMarginChunks)), 0);
    // 1000 frames in chunks of 256 make 999 / 256 + 1 = 4 chunks, and 1024 frames also make 4.
    fChunkTotal = LengthKnown() ? (fFrameCount - 1) / fChunkFrames + 1 : kOpenChunkTotal;
    Load(0, fWindowChunks);
}

// Fills `slots` window slots from `firstSlot` on. fFirstChunk must already hold the new window
// start, since the source position is derived from it.
void CSoundChunkyInputBuffer::Load(int64_t firstSlot, int64_t slots)
{
    uint8_t* const into = Slot(firstSlot);
    const int64_t at = (fFirstChunk + firstSlot) * fChunkFrames;
    const int64_t asked = slots * fChunkFrames;
    int64_t wanted = asked;
    if (LengthKnown())
        wanted = std::clamp<int64_t>(fFrameCount - at, 0, asked);
    int64_t got = 0;
    if (wanted > 0) {
        got = fSource->ReadBounded(into, int32_t(wanted), at);
        // A short read sets the true end, which also closes an open length. fChunkTotal keeps its
        // value, so later chunks of an open source still go through the window and load as
        // silence.
        if (got < wanted)
            fFrameCount = at + got;
    }
    // Past the end the slots hold silence, whatever they held before.
    std::fill(into + got * fFrameBytes, into + asked * fFrameBytes, uint8_t(0));
}

// A chunk outside the source is mapped to the nearest real chunk plus an offset of at most two,
// which lands in a margin or in a silent slot. The pointer holds only until the next call, which
// may move the window.
const uint8_t* CSoundChunkyInputBuffer::DerefChunk(int64_t chunk)
{
    int64_t extra = 0;
    int64_t first = 0;
    int64_t end = 0;  // the chunks needed: [first, end)
    if (chunk < 0) {
        extra = std::max<int64_t>(chunk, -2);
        chunk = 0;
        first = -1;
        end = 2;
    } else if (chunk < fChunkTotal) {
        first = chunk - 1;
        end = chunk + 2;
    } else {
        extra = std::min<int64_t>(chunk - fChunkTotal + 1, 2);
        chunk = fChunkTotal - 1;
        first = fChunkTotal - 2;
        end = fChunkTotal + 1;
    }
    end = std::min(end, fChunkTotal);
    int64_t newFirst = fFirstChunk;
    // Going back, the window is placed to end with the chunk's successor; going forward, it starts
    // at the predecessor. In a long source with 8 slots at chunk 0, asking for chunk 7 needs chunk
    // 8 too and moves the window to 6; asking for chunk 6 then needs 5 and moves it back to 0.
    if (std::max<int64_t>(first, 0) < fFirstChunk)
        newFirst = chunk - fWindowChunks + 2;
    else if (end > fFirstChunk + fWindowChunks)
        newFirst = chunk - 1;
    // The upper bound is the last full window; the lower bound is applied last, so it wins when
    // the source is shorter than the window.
    newFirst = std::max<int64_t>(std::min(newFirst, fChunkTotal - fWindowChunks), 0);

    const int64_t move = newFirst - fFirstChunk;
    const int64_t slotBytes = fChunkFrames * fFrameBytes;
    if (move != 0) {
        fFirstChunk = newFirst;
        if (std::abs(move) >= fWindowChunks) {
            Load(0, fWindowChunks);
        } else if (move > 0) {
            // Chunks that both windows share are kept, and memmove is needed because the ranges
            // can overlap. Moving 8 slots by 6 keeps 2 and loads 6.
            std::memmove(Slot(0), Slot(move), size_t((fWindowChunks - move) * slotBytes));
            Load(fWindowChunks - move, move);
        } else {
            std::memmove(Slot(-move), Slot(0), size_t((fWindowChunks + move) * slotBytes));
            Load(0, -move);
        }
    }
    return Slot(chunk + extra - fFirstChunk);
}

int32_t CSoundChunkyInputBuffer::Read(void* buffer, int32_t frames, int64_t position)
{
    if (position == kCurrentPosition)
        position = fPosition;
    if (LengthKnown())
        frames = int32_t(std::clamp<int64_t>(fFrameCount - position, 0, frames));
    // An empty read still sets the position, so the next sequential read goes on from there.
    if (frames <= 0) {
        fPosition = position;
        return 0;
    }
    auto* out = static_cast<uint8_t*>(buffer);
    const int64_t last = FloorDiv(position + frames - 1, fChunkFrames);
    for (int64_t i = FloorDiv(position, fChunkFrames); i <= last; ++i) {
        // Each chunk is copied out before the next is fetched, as DerefChunk can shift the storage
        // behind this pointer.
        const uint8_t* chunk = DerefChunk(i);
        const int64_t from = std::max(position, i * fChunkFrames);
        const int64_t to = std::min(position + frames, (i + 1) * fChunkFrames);
        std::memcpy(out + (from - position) * fFrameBytes, chunk + (from - i * fChunkFrames) * fFrameBytes,
                    size_t((to - from) * fFrameBytes));
    }
    fPosition = position + frames;
    return frames;
}

// ---- Deinterleaver and selector ------------------------------------------------------------------------

CSoundChannelDeinterleaver::CSoundChannelDeinterleaver(const TRackPtr<CSoundPullSocket>& source,
                                                       int32_t passFrames)
    : fSource(source), fPassFrames(passFrames)
{
    if (!fSource || passFrames < 1)
        LException::Throw(kErrParam);
    fScratch.resize(size_t(passFrames) * size_t(fSource->GetFrameSize()));
}

int32_t CSoundChannelDeinterleaver::DeinterleavedRead(void** channels, int32_t frames, int64_t position)
{
    const int n = fSource->GetChannels();
    const int64_t size = fSource->GetSampleType().GetSize();
    if (int64_t(n) * size > fSource->GetFrameSize() ||
        int64_t(n) * size * fPassFrames > int64_t(fScratch.size()))
        LException::Throw(kErrParam);  // the source's frames grew past the scratch
    int32_t done = 0;
    while (done < frames) {
        const int32_t wanted = std::min(frames - done, fPassFrames);
        const int32_t got = fSource->ReadBounded(fScratch.data(), wanted, position);
        for (int c = 0; c < n; ++c) {
            auto* out = static_cast<uint8_t*>(channels[c]);
            if (!out)
                continue;
            out += int64_t(done) * size;
            // In 16-bit stereo, channel 1 starts at byte 2 and steps 4 bytes in the scratch but 2
            // in its own buffer.
            const uint8_t* in = fScratch.data() + c * size;
            for (int32_t k = 0; k < got; ++k, in += n * size, out += size)
                std::memcpy(out, in, size_t(size));
        }
        // The sentinel for a sequential read is passed on unchanged, so the source keeps its own
        // place.
        if (position != CDataSocket::kCurrentPosition)
            position += got;
        done += got;
        if (got < wanted)
            break;
    }
    return done;
}

CSoundChannelSelectorSocket::CSoundChannelSelectorSocket(const TRackPtr<CSoundPullSocket>& source,
                                                         int channel, int32_t passFrames)
    : CSoundPullSocket(TraitsOf(source, 1)), fChannel(channel), fPassFrames(passFrames)
{
    const int channels = source->GetChannels();
    // The upper limit keeps the pointer array in Read within its fixed size.
    if (channels > kMaxChannels || channel < 0 || channel >= channels)
        LException::Throw(kErrAssertion);
    fDeinterleaver = TRackPtr<CSoundChannelDeinterleaver>(new CSoundChannelDeinterleaver(source, passFrames));
}

int32_t CSoundChannelSelectorSocket::Read(void* buffer, int32_t frames, int64_t position)
{
    void* destinations[kMaxChannels] = {};
    destinations[fChannel] = buffer;
    return fDeinterleaver->DeinterleavedRead(destinations, frames, position);
}

bool CSoundChannelSelectorSocket::ChangeSoundSource(const TRackPtr<CSoundPullSocket>& source)
{
    // A source without the selected channel would have reads report frames that nothing wrote.
    if (!source || source->GetSampleRate() != GetSampleRate() || source->GetChannels() <= fChannel ||
        source->GetChannels() > kMaxChannels || source->GetSampleType() != GetSampleType())
        return false;
    fDeinterleaver =
        TRackPtr<CSoundChannelDeinterleaver>(new CSoundChannelDeinterleaver(source, fPassFrames));
    return true;
}

// ---- Interleaver ---------------------------------------------------------------------------------------

CSoundChannelInterleaverSocket::CSoundChannelInterleaverSocket(
    const std::vector<TRackPtr<CSoundPullSocket>>& sources, int32_t passFrames)
    : CSoundPullSocket(sources.empty() || !sources.front()
                           ? CSoundTraits(CSampleType(), 0, 0)
                           : CSoundTraits(sources.front()->GetSampleType(), int(sources.size()),
                                          sources.front()->GetSampleRate())),
      fSources(sources), fPassFrames(passFrames)
{
    // With no first source the base got empty traits, just so that construction reaches this
    // check.
    if (fSources.empty() || passFrames < 1)
        CDataSocket::ThrowError(kErrParam);
    for (const TRackPtr<CSoundPullSocket>& source : fSources) {
        if (!source || source->GetChannels() != 1 || source->GetSampleRate() != GetSampleRate() ||
            source->GetSampleType() != GetSampleType())
            CDataSocket::ThrowError(kErrParam);
    }
    fSampleBytes = fSources.front()->GetFrameSize();
    fScratch.resize(size_t(passFrames) * size_t(fSampleBytes));
}

int32_t CSoundChannelInterleaverSocket::Read(void* buffer, int32_t frames, int64_t position)
{
    if (position == kCurrentPosition)
        position = fPosition;
    const auto n = int64_t(fSources.size());
    const int64_t size = fSampleBytes;
    auto* out = static_cast<uint8_t*>(buffer);
    int32_t done = 0;
    while (done < frames) {
        const int32_t wanted = std::min(frames - done, fPassFrames);
        int32_t count = wanted;
        for (int64_t c = 0; c < n; ++c) {
            const int32_t got = fSources[size_t(c)]->ReadBounded(fScratch.data(), wanted, position);
            // The count can only shrink from one source to the next: deliveries of 512, 300 and
            // 400 keep 512, 300 and 300. The first channel has then written past frame 300, so
            // samples beyond the returned count are incomplete.
            const int32_t kept = std::min(got, count);
            for (int32_t k = 0; k < kept; ++k)
                std::memcpy(out + (k * n + c) * size, fScratch.data() + k * size, size_t(size));
            count = kept;
        }
        out += count * n * size;
        position += count;
        done += count;
        if (count < wanted)
            break;
    }
    fPosition = position;
    return done;
}
