/*
 * Reads CD audio through a buffer of 75 blocks and hands it out as frames. ReadAudio first gives
 * what is left in the buffer, then refills it from the drive; with overlap reading on, it looks
 * for the last 32 frames of the previous fill in the new one and goes on right behind them.
 * Setting a segment or seeking drops both leftover and tail, and so does stripping silence, which
 * scans through the same buffer. These operations hold the recursive lock and advance the
 * generation before they change the reading position. The free functions at the end fade sector
 * edges and share no state with the reader.
 */
#include "audio/sources/CAudioExtractor.h"

#include "core/LException.h"
#include "platform/Errors.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

int32_t SampleAt(const uint8_t* bytes)
{
    // Big-endian, with the sign coming from the cast: FF FE reads as -2.
    return int16_t(uint16_t(bytes[0] << 8 | bytes[1]));
}

void PutSample(uint8_t* bytes, int32_t value)
{
    const auto word = uint16_t(int16_t(value));
    bytes[0] = uint8_t(word >> 8);
    bytes[1] = uint8_t(word);
}

// The ramp of the edge fades, frame by frame from the edge: ten steps of 23,169 / 10 and ten of 9,598 / 10
// in 16.16 fixed point, rounded down.
constexpr std::array<int32_t, kFadeFrames> kRamp = {0,     2316,  4633,  6950,  9267,  11584, 13901,
                                                    16218, 18535, 20852, 23169, 24128, 25088, 26048,
                                                    27008, 27968, 28927, 29887, 30847, 31807};
constexpr int32_t kFullScale = 32767;
constexpr int kFractionBits = 30;

// The samples of frame i counted from the chosen edge.
template <class Byte>
Byte* EdgeFrame(Byte* samples, int32_t frames, bool fadeIn, int32_t i)
{
    // For a fade-out the index runs backwards: of 588 frames, i = 0 is frame 587.
    const int32_t frame = fadeIn ? i : frames - 1 - i;
    return samples + size_t(frame) * CAudioReader::kBytesPerFrame;
}

}  // namespace

CAudioExtractor::CAudioExtractor() : fBuffer(size_t(kFramesPerFill) * kBytesPerFrame, 0) {}

void CAudioExtractor::SetDiscSegment(const TDriver& driver, int32_t start, int32_t end)
{
    const std::lock_guard lock(fMutex);
    Moved();
    fDriver = driver;
    fStart = start;
    // An end before the start gives an empty segment, not a negative length.
    fEnd = std::max(start, end);
    fNextBlock = start;
    fPositionBlock = start;
    fNumFrames = (fEnd - fStart) * kFramesPerBlock;
    fOverlap = 1;
    fTailValid = false;
    // A fill never reaches past its segment's end, so what is left of it holds none of the blocks of
    // another segment, not even of the one that follows.
    fLeftover = 0;
}

void CAudioExtractor::GetDiscSegment(TDriver* driver, int32_t& start, int32_t& end) const
{
    const std::lock_guard lock(fMutex);
    if (driver)
        *driver = fDriver;
    start = fStart;
    end = fEnd;
}

void CAudioExtractor::SeekTo(int32_t frame)
{
    const std::lock_guard lock(fMutex);
    Moved();
    // Rounds down to a whole block: frame 1000 leads to the segment's block 1, which begins at
    // frame 588.
    fNextBlock = fStart + frame / kFramesPerBlock;
    fPositionBlock = fNextBlock;
    fLeftover = 0;
    fTailValid = false;
}

void CAudioExtractor::ReadSampleFrames(uint8_t* buffer, int32_t frames)
{
    if (frames < 0 || frames % kFramesPerBlock != 0)
        LException::Throw(kErrParam);
    if (const int32_t error = ReadAudio(frames / kFramesPerBlock, buffer))
        LException::Throw(error);
}

int32_t CAudioExtractor::Fill(int32_t start)
{
    // Past the segment's end the drive is not asked and the whole buffer becomes silence. With 20
    // blocks left, 20 are read and the other 55 zeroed, so no older audio stays behind them.
    const int32_t blocks = start >= fEnd ? 0 : std::min(kBlocksPerFill, fEnd - start);
    int32_t error = kNoErr;
    if (blocks > 0)
        error = fDriver.ReadAudio(uint32_t(start), uint32_t(blocks), fBuffer.data());
    std::fill(fBuffer.begin() + ptrdiff_t(blocks) * kBytesPerBlock, fBuffer.end(), uint8_t(0));
    return error;
}

bool CAudioExtractor::TailMatchesAt(int32_t frame) const
{
    // A mismatch in the first frame ends the test early; otherwise frames 30 down to 1 must match
    // as well. The tail's last frame, 31, is not compared.
    if (std::memcmp(FrameAt(frame), fTail.data(), kBytesPerFrame) != 0)
        return false;
    for (int32_t i = kComparedTailFrames; i >= 1; --i)
        if (std::memcmp(FrameAt(frame + i), fTail.data() + size_t(i) * kBytesPerFrame, kBytesPerFrame) != 0)
            return false;
    return true;
}

int32_t CAudioExtractor::FindAlignment(int32_t expected) const
{
    // Where an exact drive puts the tail goes first: in silence every run of zero frames matches, and
    // the first of them would repeat or drop the sound that follows.
    constexpr int32_t kSearched = kSearchedBlocks * kFramesPerBlock;
    if (expected >= 0 && expected < kSearched && TailMatchesAt(expected))
        return expected + kTailFrames;
    for (int32_t frame = 0; frame < kSearched; ++frame)
        if (TailMatchesAt(frame))
            return frame + kTailFrames;
    return -1;
}

int32_t CAudioExtractor::ReadAudio(int32_t blocks, uint8_t* buffer)
{
    const std::lock_guard lock(fMutex);
    Moved();
    int32_t wanted = blocks * kFramesPerBlock;
    uint8_t* into = buffer;
    const auto deliver = [&](int32_t from, int32_t frames) {
        std::memcpy(into, FrameAt(from), size_t(frames) * kBytesPerFrame);
        into += size_t(frames) * kBytesPerFrame;
        wanted -= frames;
    };
    if (fLeftover > 0 && wanted > 0) {
        const int32_t frames = std::min(fLeftover, wanted);
        // The frames left over are the last ones of the buffer.
        deliver(kFramesPerFill - fLeftover, frames);
        fLeftover -= frames;
    }
    while (wanted > 0) {
        int32_t backOff = fOverlapReading ? fOverlap : 0;
        bool failedBefore = false;
        int32_t start = 0;
        int32_t dataStart = 0;
        // Each failed read or failed match moves the start 3 blocks further back. From an overlap
        // of 1 the tries go back 1, 4, 7 and so on up to 19; the next step, 22, is past the limit
        // and ends the read with an error.
        for (;;) {
            start = std::max(fStart, fNextBlock - backOff);
            // Unaligned, the new data starts at the block asked for, past the blocks read back.
            const int32_t asked = std::max(0, fNextBlock - start) * kFramesPerBlock;
            if (const int32_t error = Fill(start)) {
                backOff += kBackOffStep;
                if (backOff > kMostBackOff)
                    return error;
                failedBefore = true;
                continue;
            }
            dataStart = asked;
            if (fTailValid && (fOverlapReading || failedBefore)) {
                // The tail is expected just before the block asked for. With 1 block read back
                // that is frame 588 - 32 = 556, and new data starts at 588. If the drive answers
                // 10 frames early, the tail is found at 566 and the data starts at 598.
                dataStart = FindAlignment(asked - kTailFrames);
                if (dataStart < 0) {
                    backOff += kBackOffStep;
                    if (backOff > kMostBackOff)
                        return kErrDriverControl;
                    continue;
                }
            }
            break;
        }
        // Counted from the block requested, not from where the drive's answer really began; the
        // next alignment makes up the difference.
        fNextBlock = start + kBlocksPerFill;
        // The mean, rounded up, of the present overlap and the number of blocks by which the data
        // came earlier in the buffer than requested. Going back 4 with an overlap of 1 and finding
        // the data at block 1 gives (4 + 1 - 1 + 1) / 2 = 2; finding it at block 4 gives 1.
        if (fOverlapReading)
            fOverlap = std::max(1, (backOff + fOverlap - dataStart / kFramesPerBlock + 1) / 2);
        const int32_t frames = std::min(wanted, kFramesPerFill - dataStart);
        deliver(dataStart, frames);
        fLeftover = kFramesPerFill - dataStart - frames;
        // Saved even while part of it is undelivered: a refill waits until the leftover is used
        // up, so by then these are the last frames handed out.
        std::memcpy(fTail.data(), FrameAt(kFramesPerFill - kTailFrames), fTail.size());
        fTailValid = fOverlapReading;
    }
    // Unlike fNextBlock, which is already past the leftover, this follows what the caller has
    // received; StripSilence resumes from it.
    fPositionBlock += blocks;
    return kNoErr;
}

bool CAudioExtractor::StripSilence()
{
    const std::lock_guard lock(fMutex);
    if (fEnd - fStart <= kShortestStripped)
        return false;
    Moved();
    int32_t end = fEnd;
    bool sounding = false;
    int32_t scanEnd = fEnd;
    int32_t failures = 0;
    while (scanEnd > fStart && !sounding) {
        const int32_t pos = std::max(fStart, scanEnd - kBlocksPerFill);
        const int32_t blocks = scanEnd - pos;
        if (const int32_t error = fDriver.ReadAudio(uint32_t(pos), uint32_t(blocks), fBuffer.data())) {
            if (++failures > kReadTries)
                LException::Throw(error);
            continue;
        }
        failures = 0;
        for (int32_t block = blocks - 1; block >= 0 && !sounding; --block) {
            const uint8_t* bytes = fBuffer.data() + size_t(block) * kBytesPerBlock;
            for (int32_t i = 0; i < kBytesPerBlock && !sounding; i += 2)
                sounding = std::abs(SampleAt(bytes + i)) > kSilenceLevel;
            // In a segment from 0 to 1000 whose last sound is in block 900, the second window
            // starts at 850, `block` is 50 and the end becomes 850 + 50 + 1 + 10 = 911.
            if (sounding)
                end = std::min(fEnd, pos + block + 1 + kKeptSilentBlocks);
        }
        scanEnd = pos;
    }
    // The buffer now holds the windows: reading goes on where it stood, from the drive.
    fNextBlock = fPositionBlock;
    fLeftover = 0;
    fTailValid = false;
    // A segment that is silent throughout keeps its length. With the end at 1000, a new end of 980
    // would cut just 20 blocks and is dropped, while 979 is taken.
    if (!sounding || end + kLeastCut >= fEnd)
        return false;
    fEnd = end;
    fNumFrames = (fEnd - fStart) * kFramesPerBlock;
    return true;
}

int32_t CAudioExtractor::TestDrive(const TDriver& driver, int32_t block)
{
    std::vector<uint8_t> buffer(static_cast<size_t>(kBytesPerBlock));
    int32_t result = kErrParam;
    for (int32_t attempt = 0; attempt < kReadTries; ++attempt) {
        result = driver.ReadAudio(uint32_t(block), 1, buffer.data());
        if (result == kNoErr)
            break;
    }
    return result;
}

bool NeedsFade(const uint8_t* samples, int32_t frames, bool fadeIn)
{
    if (frames < kFadeFrames)
        return false;
    // The ramp is 0 at the edge itself, so a nonzero sample in frame 0 is enough to ask for a
    // fade.
    for (int32_t i = 0; i < kFadeFrames; ++i) {
        const uint8_t* frame = EdgeFrame(samples, frames, fadeIn, i);
        if (std::abs(SampleAt(frame)) > kRamp[size_t(i)] || std::abs(SampleAt(frame + 2)) > kRamp[size_t(i)])
            return true;
    }
    return false;
}

void DoFade(uint8_t* samples, int32_t frames, bool fadeIn)
{
    if (frames < kFadeFrames)
        return;
    for (int32_t i = 0; i < kFadeFrames; ++i) {
        // The gain is a 30-bit fraction of full scale, hence the 64-bit products. Adding half a
        // unit before the shift rounds to the nearest: a sample of 10000 in frame 10 gives 10000 *
        // 23169 / 32767 = 7070.8 and is stored as 7071.
        const int64_t fraction = (int64_t(kRamp[size_t(i)]) << kFractionBits) / kFullScale;
        uint8_t* frame = EdgeFrame(samples, frames, fadeIn, i);
        for (uint8_t* sample : {frame, frame + 2}) {
            const int64_t product = int64_t(SampleAt(sample)) * fraction;
            PutSample(sample, int32_t((product + (int64_t(1) << (kFractionBits - 1))) >> kFractionBits));
        }
    }
}

bool DoFadeInAtBegin(uint8_t* samples, int32_t frames)
{
    if (!NeedsFade(samples, frames, true))
        return false;
    DoFade(samples, frames, true);
    return true;
}

bool DoFadeOutAtEnd(uint8_t* samples, int32_t frames)
{
    if (!NeedsFade(samples, frames, false))
        return false;
    DoFade(samples, frames, false);
    return true;
}
