#pragma once

#include "audio/pipeline/CSoundSocket.h"

#include <vector>

// Keeps a window of fixed-size chunks of its source in memory, so that several readers of the same
// stretch of frames cost one read of the source per chunk. Frames before the first and after the last
// read as silence.
class CSoundChunkyInputBuffer : public CSoundPullSocket {
public:
    CSoundChunkyInputBuffer(const TRackPtr<CSoundPullSocket>& source, int32_t windowChunks,
                            int32_t chunkFrames);

    int32_t Read(void* buffer, int32_t frames, int64_t position) override;
    int64_t GetFrameCount() const override { return fFrameCount; }

    // Makes chunk `chunk` resident, with its neighbours, and answers its first frame; a chunk outside
    // the source answers silence.
    const uint8_t* DerefChunk(int64_t chunk);

private:
    void Load(int64_t firstSlot, int64_t slots);
    uint8_t* Slot(int64_t slot) { return fStorage.data() + (fMargin + slot * fChunkFrames) * fFrameBytes; }
    bool LengthKnown() const { return fFrameCount != kOpenLength; }

    TRackPtr<CSoundPullSocket> fSource;
    int64_t fFrameCount = 0;
    int64_t fFrameBytes = 0;
    int64_t fMargin = 0;  // frames of silence before and after the window
    int64_t fFirstChunk = 0;
    int64_t fWindowChunks = 0;
    std::vector<uint8_t> fStorage;
    int64_t fChunkFrames = 0;
    int64_t fChunkTotal = 0;
    int64_t fPosition = 0;
};

// Reads an interleaved source in passes and writes each wanted channel's samples into a buffer of its
// own.
class CSoundChannelDeinterleaver : public virtual CRack {
public:
    CSoundChannelDeinterleaver(const TRackPtr<CSoundPullSocket>& source, int32_t passFrames);

    // `channels` has an entry per channel of the source: the start of that channel's buffer, or null for
    // a channel not wanted. Answers the frames delivered.
    virtual int32_t DeinterleavedRead(void** channels, int32_t frames, int64_t position);
    virtual TRackPtr<CSoundPullSocket> GetSource() const { return fSource; }

private:
    TRackPtr<CSoundPullSocket> fSource;
    int32_t fPassFrames = 0;
    std::vector<uint8_t> fScratch;
};

// One channel of a multi-channel source, as a one-channel stream.
class CSoundChannelSelectorSocket : public CSoundPullSocket {
public:
    static constexpr int kMaxChannels = 64;

    // A channel that the source does not have, or a source of more than 64 channels: 'asrt'.
    CSoundChannelSelectorSocket(const TRackPtr<CSoundPullSocket>& source, int channel, int32_t passFrames);

    int32_t Read(void* buffer, int32_t frames, int64_t position) override;
    int64_t GetFrameCount() const override { return fDeinterleaver->GetSource()->GetFrameCount(); }
    // Takes a source of this rate that has the selected channel.
    bool ChangeSoundSource(const TRackPtr<CSoundPullSocket>& source) override;

private:
    TRackPtr<CSoundChannelDeinterleaver> fDeinterleaver;
    int fChannel = 0;
    int32_t fPassFrames = 0;
};

// Merges one-channel sources into one stream of as many channels. All of them are read at the same
// explicit position, the interleaver's own when it is read sequentially, so that the channels of a
// frame come from the same moment even when they share a buffer.
class CSoundChannelInterleaverSocket : public CSoundPullSocket {
public:
    // Each source has one channel and the first one's rate, else -50.
    CSoundChannelInterleaverSocket(const std::vector<TRackPtr<CSoundPullSocket>>& sources,
                                   int32_t passFrames);

    int32_t Read(void* buffer, int32_t frames, int64_t position) override;
    int64_t GetFrameCount() const override { return fSources.front()->GetFrameCount(); }

private:
    std::vector<TRackPtr<CSoundPullSocket>> fSources;
    int32_t fSampleBytes = 0;
    int32_t fPassFrames = 0;
    std::vector<uint8_t> fScratch;
    int64_t fPosition = 0;
};
