#pragma once

// The sound of any file the media libraries open (MPEG-4 and QuickTime movies, AAC, Windows Media, and
// the rest), decoded to interleaved stereo or to the stream's own channels, at the stream's own rate,
// 16-bit or as floats of full scale 1, in the machine's byte order, readable at any frame.

#include <cstdint>
#include <memory>
#include <string>

struct AVInputFormat;

namespace platform::media {

// The file holds no sound stream the libraries can decode.
constexpr int32_t kErrNoSound = -208;

// How long the sound track plays and how long its media lasts, each in its own time scale. A movie's
// edit list may play only part of the media; containers without one have the two equal.
struct SoundTiming {
    int64_t trackDuration = 0;
    int32_t trackScale = 1;
    int64_t mediaDuration = 0;
    int32_t mediaScale = 1;
};

class MovieSound {
public:
    // Whether the container's edit list picks what is heard, or frame 0 is the first frame of the media
    // and the caller chooses the stretch itself.
    enum class Edits { kApplied, kIgnored };
    // The samples read: 16-bit, or floats, which keep what a lossy codec makes beyond 16 bits.
    enum class Samples { kShort, kFloat };
    // The channels read: a stereo mix, or every channel of the stream (5.1 Opus as six, in the WAVE
    // order of its places) for a reader that mixes them itself.
    enum class Channels { kStereo, kOwn };

    // kErrNoSound, kErrNotAMovie for a file they cannot open at all, or kErrIO for one whose reads fail.
    static int32_t Open(const std::string& path, std::unique_ptr<MovieSound>& sound,
                        Edits edits = Edits::kApplied, Samples samples = Samples::kShort,
                        Channels channels = Channels::kStereo);
    ~MovieSound();
    MovieSound(const MovieSound&) = delete;
    MovieSound& operator=(const MovieSound&) = delete;

    int SampleRate() const { return fRate; }
    int SourceChannels() const { return fChannels; }
    // The channels of each frame read.
    int OutputChannels() const { return fOutputChannels; }
    // The frames the container says the sound lasts.
    int64_t Frames() const { return fFrames; }
    // The codec's name, as the libraries know it.
    const std::string& CodecName() const { return fCodec; }
    // Whether more than one sound stream is in the file.
    bool HasOtherSound() const { return fOtherSound; }
    // Both durations 0 when the container tells none.
    const SoundTiming& Timing() const { return fTiming; }

    // Up to `frames` frames from `frame` on; fewer at the end of the sound. Reads in order go on where the
    // last ended; any other position seeks and decodes up to it. A failure of the libraries, or of a read
    // of the file that no end of the sound excuses: -36.
    int32_t Read(int64_t frame, void* out, int32_t frames);
    // The bytes of a frame read.
    int32_t FrameBytes() const
    {
        return fOutputChannels *
               (fSamples == Samples::kFloat ? int32_t(sizeof(float)) : int32_t(sizeof(int16_t)));
    }

    struct State;

private:
    MovieSound();
    // With the demuxer given tried first, and the libraries' guess after it when `guessAfter`; null lets
    // the libraries guess it.
    static int32_t Open(const std::string& path, std::unique_ptr<MovieSound>& sound, Edits edits,
                        Samples samples, Channels channels, const AVInputFormat* demuxer, bool guessAfter);
    int32_t SeekTo(int64_t frame);
    // Decodes the next packet's frames into the pending buffer; false at the end. Frames that end before
    // `wanted` may be passed over without reaching the buffer.
    bool DecodeMore(int64_t wanted);

    std::unique_ptr<State> fState;
    int fRate = 0;
    int fChannels = 0;
    int fOutputChannels = 2;
    int64_t fFrames = 0;
    std::string fCodec;
    bool fOtherSound = false;
    SoundTiming fTiming;
    std::string fPath;
    Edits fEdits = Edits::kApplied;
    Samples fSamples = Samples::kShort;
    Channels fChannelsRead = Channels::kStereo;
    const AVInputFormat* fDemuxer = nullptr;  // the one that read the file
};

}  // namespace platform::media
