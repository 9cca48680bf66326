#pragma once

#include "platform/scsi/TDriver.h"

#include <array>
#include <cstdint>
#include <mutex>
#include <vector>

// A reader of CD audio: 44,100 Hz, 16-bit, 2 channels, big-endian, 588 frames a block.
class CAudioReader {
public:
    static constexpr int32_t kFramesPerBlock = 588;
    static constexpr int32_t kBytesPerFrame = 4;
    static constexpr int32_t kBytesPerBlock = kFramesPerBlock * kBytesPerFrame;

    virtual ~CAudioReader() = default;
    // The frames of the current stretch.
    virtual int32_t GetNumSampleFrames() const { return fNumFrames; }
    virtual void SeekTo(int32_t frame) = 0;
    virtual void ReadSampleFrames(uint8_t* buffer, int32_t frames) = 0;

    int16_t GetSampleSize() const { return 16; }
    int16_t GetNumChannels() const { return 2; }

protected:
    int32_t fNumFrames = 0;
};

// Reads the digital audio of a segment of an audio CD, a second of it at a time. Drives do not always
// answer with exactly the block asked for; with overlap reading on, each fill starts a little before
// where the last one ended and is aligned on the last frames delivered.
//
// One extractor serves the whole program. Whoever points it somewhere and reads holds its lock for
// both, and notes its generation: a generation that moved on since means that another reader has used
// it in between, so the reader's own place must be set again.
class CAudioExtractor : public CAudioReader {
public:
    static constexpr int32_t kBlocksPerFill = 75;
    static constexpr int32_t kFramesPerFill = kBlocksPerFill * kFramesPerBlock;
    static constexpr int32_t kTailFrames = 32;
    // Frames of the tail that a match compares, after its first.
    static constexpr int32_t kComparedTailFrames = 30;
    static constexpr int32_t kSearchedBlocks = 30;
    static constexpr int32_t kBackOffStep = 3;
    static constexpr int32_t kMostBackOff = 20;
    // Trailing silence: segments of this length or less are kept whole.
    static constexpr int32_t kShortestStripped = 150;
    // A sample of a larger magnitude is sound.
    static constexpr int32_t kSilenceLevel = 15;
    // Silent blocks kept after the last sounding one.
    static constexpr int32_t kKeptSilentBlocks = 10;
    // The segment is shortened only when that cuts more blocks than these.
    static constexpr int32_t kLeastCut = 20;
    static constexpr int32_t kReadTries = 3;

    CAudioExtractor();

    // The lock of the extractor's state; recursive, so that a holder may call every operation.
    std::unique_lock<std::recursive_mutex> Hold() { return std::unique_lock(fMutex); }
    // Changes with every operation that moves or fills the extractor.
    uint64_t GetGeneration() const { return fGeneration; }

    // The blocks [start, end) of the drive's disc, read from the start.
    virtual void SetDiscSegment(const TDriver& driver, int32_t start, int32_t end);
    virtual void GetDiscSegment(TDriver* driver, int32_t& start, int32_t& end) const;
    virtual void SetOverlapFlag(bool on) { fOverlapReading = on; }
    virtual bool GetOverlapFlag() const { return fOverlapReading; }
    // Moves the segment's end back over trailing silence; true when it moved. Throws a drive error that
    // persists through four reads of one window.
    virtual bool StripSilence();

    void SeekTo(int32_t frame) override;
    // A count off the 588-frame grid: -50. The drive's error is thrown.
    void ReadSampleFrames(uint8_t* buffer, int32_t frames) override;
    // The overlap read of `blocks` blocks; 0 or the error.
    int32_t ReadAudio(int32_t blocks, uint8_t* buffer);

    // Reads one block up to three times until it succeeds; the last result (0 = readable).
    static int32_t TestDrive(const TDriver& driver, int32_t block);

private:
    // Fills the read buffer with the blocks from `start` on, clipped to the segment; the rest is zero.
    int32_t Fill(int32_t start);
    // Where the new data of a fill starts, after the frames that match the tail; -1 when none match.
    int32_t FindAlignment(int32_t backOff) const;
    bool TailMatchesAt(int32_t frame) const;
    const uint8_t* FrameAt(int32_t frame) const { return fBuffer.data() + size_t(frame) * kBytesPerFrame; }
    void Moved() { ++fGeneration; }

    mutable std::recursive_mutex fMutex;
    uint64_t fGeneration = 0;
    std::vector<uint8_t> fBuffer;
    std::array<uint8_t, size_t(kTailFrames) * kBytesPerFrame> fTail{};
    int32_t fNextBlock = -1;
    // The block of the next frame delivered.
    int32_t fPositionBlock = 0;
    TDriver fDriver;
    int32_t fStart = 0;
    int32_t fEnd = 0;
    int32_t fOverlap = 1;
    int32_t fLeftover = 0;
    bool fOverlapReading = false;
    bool fTailValid = false;
};

// Softening the edges of a sector of CD audio that would click: the first or last 20 frames are
// brought up from silence along a fixed ramp.
constexpr int32_t kFadeFrames = 20;
// Whether a sample of frame i from the edge stands above the ramp.
bool NeedsFade(const uint8_t* samples, int32_t frames, bool fadeIn);
void DoFade(uint8_t* samples, int32_t frames, bool fadeIn);
// True when they faded.
bool DoFadeInAtBegin(uint8_t* samples, int32_t frames);
bool DoFadeOutAtEnd(uint8_t* samples, int32_t frames);
