#pragma once

#include "audio/pipeline/CSoundSocket.h"

#include <vector>

// Finds the peak amplitude of a sound source as a fraction of full scale: 0 for silence, 1.0 for full
// scale, above 1.0 for float samples beyond it. 16-bit and float samples are measured as they are,
// others through a conversion to float.
class CAmplitudeMeasurer {
public:
    CAmplitudeMeasurer(const TRackPtr<CSoundPullSocket>& source, int32_t chunkFrames);

    // `frames` frames (kOpenLength: to the end) from `position` (kCurrentPosition: where the source is).
    double MeasurePeakAmplitude(int64_t frames, int64_t position);

    static bool NativelyHandledSampleType(const CSampleType& type);

private:
    TRackPtr<CSoundPullSocket> fSource;
    int32_t fChunkFrames = 0;
    std::vector<uint8_t> fBuffer;
};

// Passes reads through; a read that does not go on where the last one ended first reads the frames
// just before it and drops them, so that a source with state (an effect) has heard what comes before.
// Frames before the first are silence.
class CStabilizerSocket : public CSoundPullSocket {
public:
    CStabilizerSocket(const TRackPtr<CSoundPullSocket>& source, int32_t preRollFrames);

    int32_t Read(void* buffer, int32_t frames, int64_t position) override;
    int64_t GetFrameCount() const override { return fSource->GetFrameCount(); }

private:
    TRackPtr<CSoundPullSocket> fSource;
    std::vector<uint8_t> fScratch;
    int32_t fPreRoll = 0;
    int64_t fExpected = 0;
};
