#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

class CProgressIndicator;
class CTrack;
namespace platform::media {
class PcmResampler;
}

// Linear PCM as an exporter writes it.
struct TrackPCMFormat {
    int32_t rate = 44100;
    int32_t channels = 2;
    int32_t bits = 16;
    bool isFloat = false;
    bool bigEndian = false;
    // Only 8-bit integer samples may be unsigned (as WAVE stores them).
    bool isSigned = true;
    bool operator==(const TrackPCMFormat&) const = default;
};

// The sound of a disc track: 16-bit stereo at 44,100 Hz, little-endian as a disc holds it.
constexpr TrackPCMFormat kTrackSourceFormat{};

// Reads a track's sectors through the chunk ring and hands them on in the asked format: copied (and
// byte-swapped when needed) when only the byte order differs, otherwise through a channel map (output
// channel i takes source channel i mod 2), the resampler and the sample coder. Runs on the exporter's
// thread; the reader thread that fills the ring is started and stopped here.
class CTrackSampleSource {
public:
    using Sink = std::function<void(std::span<const uint8_t>)>;

    // The ring (CDiscChunks::cChunks) must exist.
    CTrackSampleSource(CTrack& track, const TrackPCMFormat& output, CProgressIndicator* progress);
    ~CTrackSampleSource();
    CTrackSampleSource(const CTrackSampleSource&) = delete;
    CTrackSampleSource& operator=(const CTrackSampleSource&) = delete;

    bool IsDirect() const { return fDirect; }
    // Hands the whole track to `sink` in pieces; throws a chunk's error, or the progress's cancel, after
    // the reader thread has stopped.
    void Run(const Sink& sink);

    // The output frames a number of source frames makes.
    static int64_t OutputFrames(int64_t sourceFrames, int32_t outputRate);

private:
    void Convert(std::span<const uint8_t> source, const Sink& sink);
    void Flush(const Sink& sink);
    void Encode(const float* samples, int frames, const Sink& sink);

    CTrack& fTrack;
    TrackPCMFormat fOutput;
    CProgressIndicator* fProgress = nullptr;
    bool fDirect = false;
    std::unique_ptr<platform::media::PcmResampler> fResampler;
    std::vector<float> fMapped;
    std::vector<float> fResampled;
    std::vector<uint8_t> fCoded;
};
