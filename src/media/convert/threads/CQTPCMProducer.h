#pragma once

#include "media/convert/threads/CQTProducer.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace platform::media {
class MoviePcm;
}

// Extracts a movie's sound as interleaved big-endian PCM of the chosen rate, channels and sample size,
// one second a chunk. Where the movie has no more sound before the end of the range, silence fills it,
// so that the sound keeps the length the job planned for.
class CQTPCMProducer : public CQTProducer {
public:
    CQTPCMProducer();
    ~CQTPCMProducer() override;

    // 16 or 24 bits, 1 to 8 channels, 8,000 to 192,000 Hz; anything else throws -50.
    virtual void SetSoundOutput(int32_t rate, int32_t channels, int32_t bits, uint32_t flags);
    // Which of the movie's sound tracks is read, counted from 0 in the movie's order.
    void SetSoundTrack(int32_t track) { fTrack = track; }
    int32_t Initialize() override;
    void Finalize() override;
    int32_t Produce() override;
    // Up to `count` frames from frame `start` into `out`, in the output format; answers the frames
    // delivered (0 past the end of the sound) or a negative error.
    virtual int32_t ProduceOneFrame(std::vector<uint8_t>& out, int64_t start, int32_t count);

    int32_t GetBytesPerFrame() const { return fChannels * ((fBits + 7) / 8); }

private:
    int32_t fSampleRate = 44100;
    int32_t fChannels = 2;
    int32_t fTrack = -1;  // the one the movie library thinks best
    int32_t fBits = 16;
    uint32_t fFlags = 14;
    std::unique_ptr<platform::media::MoviePcm> fPcm;
    std::vector<uint8_t> fDecoded;  // 16-bit frames as the reader gives them
};
