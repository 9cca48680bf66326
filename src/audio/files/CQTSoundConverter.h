#pragma once

#include "core/types/TCFString.h"
#include "core/types/TFSSpec.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace platform::media {
class MovieSound;
struct SoundTiming;
}  // namespace platform::media

// What the user is asked while a movie's sound is opened. The sound libraries ask without windows of
// their own; the program's window layer installs the one that shows the question.
class IMovieEditQuestions {
public:
    virtual ~IMovieEditQuestions() = default;
    // The sound track of `fileName` is edited to play at `rate` times its speed, which a conversion does
    // not follow: true converts it at its own speed, false refuses the file.
    virtual bool ConvertAtOwnSpeed(const TCFString& fileName, double rate) = 0;
};
// Answers the one installed before; null puts back the default, which converts. Install at start-up.
IMovieEditQuestions* SetMovieEditQuestions(IMovieEditQuestions* questions);

class CAudioConverter;

// The sound of any file the media libraries open, served as 16-bit stereo PCM at the sound's own rate
// or at 44,100 Hz, or as the codec's floats of every channel at its own rate, positioned by byte: what the
// sound-file reader of last resort and the sound item of such files read through.
class CQTSoundConverter {
public:
    static constexpr int32_t kOutputRate = 44100;

    // Refuses a file with a second sound track (1), an edit list it cannot follow (1), an MPEG transport
    // stream (-208) and one without sound (-208). `nativeRate` keeps the sound's own rate, else the output
    // is at kOutputRate; `littleEndian` picks the byte order. `floatSamples` serves floats of full scale 1
    // in the machine's order, at the sound's own rate only.
    CQTSoundConverter(const TFSSpec& file, bool nativeRate, bool littleEndian, bool floatSamples = false);
    ~CQTSoundConverter();

    void SetPosition(int64_t position);
    int64_t GetPosition() const { return fPosition; }
    // Up to `count` bytes from the position, which advances: 0, -50 at or past the end, -36 for a
    // failure of the libraries. `got` is always set.
    int16_t ReadBytes(char* buffer, int32_t count, int32_t* got);
    int64_t GetDataSize() const { return fDataSize; }
    // The sound's codec, channels and own rate, for the user.
    const TCFString& GetDescription() const { return fDescription; }
    // The rate of the output.
    int32_t GetSampleRate() const { return fRate; }
    // The channels of the output: two, or with floats every channel of the sound.
    int32_t GetChannels() const;
    int32_t GetFrameBytes() const { return fBytesPerFrame; }

    // Whether the track plays its whole media: the two durations within a tenth of a second.
    static bool TrackIsAllInOnePiece(const platform::media::SoundTiming& timing);
    // Whether the movie atom's edit list for the sound has a shape that converts (one edit, or one and a
    // very short one after it); then the media range is that of the first edit. An edit at another speed
    // is asked about.
    bool CanHandleEdits(const TFSSpec& file);
    // The stretch of the media that is converted, in the media's time scale; a duration of 0 is the whole.
    int64_t GetMediaStart() const { return fMediaStart; }
    int64_t GetMediaDuration() const { return fMediaDuration; }

private:
    // The 16-bit frames a rate conversion reads and writes.
    static constexpr int32_t kShortFrameBytes = 4;

    int16_t ReadNative(char* buffer, int32_t count, int32_t* got);
    int16_t ReadConverted(char* buffer, int32_t count, int32_t* got);
    // Converts second `second` of the output into the second's buffer.
    int32_t LoadSecond(int64_t second);
    // Source frames from `first` on, silence outside the sound.
    int32_t ReadSource(int64_t first, int32_t frames);

    std::unique_ptr<platform::media::MovieSound> fSound;
    int64_t fMediaStart = 0;
    int64_t fMediaDuration = 0;
    int32_t fMediaScale = 0;
    int64_t fFirstFrame = 0;    // the frame of the media that byte 0 is
    int64_t fSourceFrames = 0;  // of the media, from fFirstFrame on
    int64_t fPosition = 0;
    int64_t fDataSize = 0;
    int32_t fRate = 0;
    int32_t fSourceRate = 0;
    bool fLittleEndian = false;
    bool fFloatSamples = false;
    int32_t fBytesPerFrame = kShortFrameBytes;
    TCFString fDescription;

    // Across rates: the rate conversion streams through one second of output at a time while reading
    // goes on in order, and starts afresh at the whole second of any other position, fed with the
    // filter's reach of sound before that second so that it gives what the stream would have given.
    std::unique_ptr<CAudioConverter> fConverter;
    std::vector<uint8_t> fSecond;
    int64_t fSecondIndex = -1;  // the second the buffer holds
    int32_t fSecondBytes = 0;
    int64_t fStreamSecond = -1;  // the second the conversion gives next
    int64_t fFed = 0;            // the source frame it takes next
    std::vector<int16_t> fSource;
};

// A file named as MPEG whose first 4 KiB hold sixteen transport packets: left to the MPEG readers.
bool IsMPEGTransportStream(const TFSSpec& file);

// The text of a channel count: "Mono", "Stereo" or "n channels".
TCFString NumChannelsDescription(int16_t channels);
