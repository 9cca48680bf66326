#pragma once

// Sound of a movie as linear PCM from any time: a session over one movie file with its output format
// (rate, channels, 16-bit big-endian signed integers) and a current time that reads move on.

#include "platform/media/MovieFrames.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace UMovieAudioExtraction {

// The output format of a session.
struct Format {
    int32_t sampleRate = 44100;
    int32_t channels = 2;
    int32_t bitsPerSample = 16;  // only 16 is made
};

class Session {
public:
    Session(std::unique_ptr<platform::media::MoviePcm> pcm, const Format& format);
    const Format& OutputFormat() const { return fFormat; }
    int64_t CurrentFrame() const { return fFrame; }
    void SetCurrentFrame(int64_t frame) { fFrame = frame; }
    platform::media::MoviePcm& Pcm() { return *fPcm; }

private:
    std::unique_ptr<platform::media::MoviePcm> fPcm;
    Format fFormat;
    int64_t fFrame = 0;
};

// Always linked; kept so that callers may fall back where a system lacks it.
bool IsAvailable();
// kErrNoSound, kErrNotAMovie, -50 for a format that cannot be made, or the open error.
int32_t Begin(const std::string& moviePath, const Format& format, std::unique_ptr<Session>& session);
void End(std::unique_ptr<Session>& session);
// Up to `frames` sample frames from the current time into `out` (big-endian interleaved); `frames`
// becomes the count delivered, 0 at the end. -50 when `out` is too small.
int32_t FillBuffer(Session& session, int32_t& frames, std::span<uint8_t> out);

}  // namespace UMovieAudioExtraction
