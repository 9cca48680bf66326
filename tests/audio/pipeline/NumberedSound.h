/*
 * Computes its sound from a formula, so a sample's value tells which frame and channel it came
 * from. An explicit position moves the running one, and kCurrentPosition carries on from there.
 */
#pragma once

#include "audio/pipeline/CSoundSocket.h"

#include <algorithm>
#include <utility>
#include <vector>

// 16-bit frames whose sample of channel c at frame f is step * f + c, with every read remembered as
// (frames, position).
class NumberedSound : public CSoundPullSocket {
public:
    NumberedSound(int channels, int64_t frames, bool open = false, int rate = 44100, int step = 10)
        : CSoundPullSocket(CSoundTraits(CSampleType::k16Bit, channels, rate)), fFrames(frames), fOpen(open),
          fStep(step)
    {
    }
    int32_t Read(void* buffer, int32_t frames, int64_t position) override
    {
        fReads.emplace_back(frames, position);
        if (position != kCurrentPosition)
            fPosition = position;
        // Of 1000 frames, 20 asked for at 990 give 10; from 1005 the -5 left is clamped to 0.
        const auto n = int32_t(std::clamp<int64_t>(fFrames - fPosition, 0, frames));
        auto* out = static_cast<int16_t*>(buffer);
        for (int32_t f = 0; f < n; ++f)
            for (int c = 0; c < GetChannels(); ++c)
                out[f * GetChannels() + c] = int16_t(fStep * (fPosition + f) + c);
        fPosition += n;
        return n;
    }
    // Being open changes only the reported length; reads still end after fFrames.
    int64_t GetFrameCount() const override { return fOpen ? kOpenLength : fFrames; }

    std::vector<std::pair<int32_t, int64_t>> fReads;

private:
    int64_t fFrames = 0;
    bool fOpen = false;
    int fStep = 10;
    int64_t fPosition = 0;
};
