/*
 * Opens a movie file's sound through MovieSound and serves it as a run of bytes, either at the
 * sound's own rate or converted to a fixed output rate. The constructor does the deciding: it
 * refuses files it cannot play, picks the stretch of media an edit list selects, and fixes the
 * length in bytes. Reads then start at fPosition, which SetPosition moves and successful reads
 * advance. Without a rate conversion they go straight to the sound. With one they are copied out
 * of a buffer holding one converted second, which is refilled as the position leaves it.
 */
#include "audio/files/CQTSoundConverter.h"

#include "audio/files/CAudioConverter.h"
#include "audio/files/SoundMode.h"
#include "audio/files/UMovieAtoms.h"
#include "core/LException.h"
#include "core/Log.h"
#include "core/types/ByteSwap.h"
#include "core/types/CBigFile.h"
#include "core/types/UFSSpec.h"
#include "platform/Errors.h"
#include "platform/media/MovieSound.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

namespace {

constexpr int16_t kChannelTexts = 8123;
constexpr int kTransportPacket = 188;
constexpr int kTransportProbeBytes = 4096;
// The last packet checked starts at byte 15 * 188 = 2820, so the test stays inside the 4096 bytes
// read.
constexpr int kTransportProbePackets = 16;
constexpr uint8_t kTransportSync = 0x47;
// The two durations of a track that plays its whole media may differ by a tenth of a second.
constexpr int kOnePieceSlackPerSecond = 10;
// A second edit shorter than this, in milliseconds, is a rounding tail and is not heard.
constexpr int64_t kShortTailMilliseconds = 100;
// Rates this close to 1 are heard as the sound's own speed.
constexpr double kFastestOwnSpeed = 1.02;
constexpr double kSlowestOwnSpeed = 0.98;
constexpr int32_t kNormalRate = 0x10000;  // 1.0 in 16.16

class ConvertAnyway : public IMovieEditQuestions {
public:
    bool ConvertAtOwnSpeed(const TCFString&, double) override { return true; }
};

ConvertAnyway sConvertAnyway;
// Never null, since SetMovieEditQuestions puts the default in place of a null. CanHandleEdits
// relies on this and calls through it unchecked.
std::atomic<IMovieEditQuestions*> sQuestions{&sConvertAnyway};

// `value` from one time scale to another, to the nearest unit.
int64_t ConvertTimeScale(int64_t value, int64_t from, int64_t to)
{
    if (from <= 0)
        return 0;
    // Halves round away from zero: 1001 units at scale 600 become 73573.5 at 44100, hence 73574.
    const long double scaled = std::round((long double)value * (long double)to / (long double)from);
    // Converting a floating value beyond the integer's range is undefined, so large results stop
    // at INT64_MAX.
    return scaled >= (long double)INT64_MAX ? INT64_MAX : int64_t(scaled);
}

}  // namespace

bool IsMPEGTransportStream(const TFSSpec& file)
{
    const TCFString name = file.GetName();
    if (!name.HasSuffix(TCFString(".mpg")) && !name.HasSuffix(TCFString(".mpeg")) &&
        !name.HasSuffix(TCFString(".ts")))
        return false;
    try {
        if (UFSSpec::GetLength(file) < kTransportProbeBytes)
            return false;
        uint8_t head[kTransportProbeBytes];
        CBigFile probe(file, true);
        probe.Open(kFileReadPermission);
        probe.Read(head, sizeof head, 0);
        for (int packet = 0; packet < kTransportProbePackets; ++packet)
            if (head[packet * kTransportPacket] != kTransportSync)
                return false;
        return true;
    } catch (const LException&) {
        // A file that cannot be measured or read counts as no transport stream. The constructor
        // then goes on to open it and reports the error from there.
        return false;
    }
}

TCFString NumChannelsDescription(int16_t channels)
{
    // The texts of mono, stereo, and the 5.1 and 7.1 layouts.
    constexpr int16_t kSixChannelsText = 7;
    constexpr int16_t kEightChannelsText = 8;
    if (channels == 1 || channels == 2)
        return TCFString(kChannelTexts, channels);
    if (channels == 6)
        return TCFString(kChannelTexts, kSixChannelsText);
    if (channels == 8)
        return TCFString(kChannelTexts, kEightChannelsText);
    // Other counts share one text with the number plugged in.
    return TCFString(kChannelTexts, 3).PlugParams(TCFString::Int(channels));
}

// ---- The converter

IMovieEditQuestions* SetMovieEditQuestions(IMovieEditQuestions* questions)
{
    // The object is borrowed, not owned, so it must outlive its use here. The default is reported
    // as null, so a caller can restore the earlier state by passing the result back.
    IMovieEditQuestions* previous = sQuestions.exchange(questions != nullptr ? questions : &sConvertAnyway);
    return previous == &sConvertAnyway ? nullptr : previous;
}

CQTSoundConverter::CQTSoundConverter(const TFSSpec& file, bool nativeRate, bool littleEndian,
                                     bool floatSamples)
    : fLittleEndian(littleEndian), fFloatSamples(floatSamples)
{
    using platform::media::MovieSound;
    // Rate conversion below is laid out for 16-bit stereo, so floats are given only at the sound's
    // own rate.
    if (floatSamples && !nativeRate)
        LException::Throw(kErrParam);
    const MovieSound::Samples samples =
        floatSamples ? MovieSound::Samples::kFloat : MovieSound::Samples::kShort;
    // The codec's floats come with every channel the sound has, for the reader to mix as it needs;
    // 16-bit sound is the stereo the sound items play.
    const MovieSound::Channels channels =
        floatSamples ? MovieSound::Channels::kOwn : MovieSound::Channels::kStereo;
    if (IsMPEGTransportStream(file))
        LException::Throw(kErrBadFileFormat);
    if (const int32_t opened =
            MovieSound::Open(file.GetPOSIXPath(), fSound, MovieSound::Edits::kApplied, samples, channels))
        opened == kErrIO ? ThrowFirstReadErrorOf(file.GetPOSIXPath()) : LException::Throw(kErrBadFileFormat);
    if (fSound->HasOtherSound())
        LException::Throw(1);
    fSourceRate = fSound->SampleRate();
    int64_t frames = fSound->Frames();
    // A track that plays its whole media is decoded as the libraries place it; one edited to play a part
    // of it is read from the media itself, over the stretch its edit list picks.
    if (!TrackIsAllInOnePiece(fSound->Timing())) {
        if (!CanHandleEdits(file))
            LException::Throw(1);
        // Opened again without edits, so that frame numbers count from the start of the media, as
        // fFirstFrame does.
        if (const int32_t opened =
                MovieSound::Open(file.GetPOSIXPath(), fSound, MovieSound::Edits::kIgnored, samples, channels))
            opened == kErrIO ? ThrowFirstReadErrorOf(file.GetPOSIXPath())
                             : LException::Throw(kErrBadFileFormat);
        const int64_t mediaFrames = fSound->Frames();
        // For example, a start of 22050 at media scale 44100 is frame 24000 of a 48000 Hz sound.
        fFirstFrame = ConvertTimeScale(fMediaStart, fMediaScale, fSourceRate);
        frames = ConvertTimeScale(fMediaDuration, fMediaScale, fSourceRate);
        if (mediaFrames > 0) {
            // An edit that starts after the media ends plays nothing of it.
            if (fFirstFrame >= mediaFrames)
                LException::Throw(1);
            frames = std::min(frames, mediaFrames - fFirstFrame);
        }
    }
    fSourceFrames = frames;
    fRate = nativeRate ? fSourceRate : kOutputRate;
    // Whole frames: a partial one at the end could not be read as a frame.
    fBytesPerFrame = fSound->FrameBytes();
    // The division comes before the multiplication by frame size, which drops the partial frame:
    // 1000 frames from 48000 to 44100 give 918, not 918.75, and 3672 bytes at 4 bytes a frame.
    fDataSize = frames * fRate / fSourceRate * fBytesPerFrame;
    // A null fConverter is how ReadBytes knows to read natively. The converter also produces the
    // requested byte order, so ReadConverted has no swap of its own.
    if (fRate != fSourceRate) {
        const AudioStreamBasicDescription source =
            CreateSoundMode(fSourceRate, 2, 16, kSoundFlagSigned | kSoundFlagPacked);
        const AudioStreamBasicDescription output = CreateSoundMode(
            fRate, 2, 16, kSoundFlagSigned | kSoundFlagPacked | (littleEndian ? 0 : kSoundFlagBigEndian));
        fConverter = std::make_unique<CAudioConverter>(&source, &output);
        fSecond.resize(size_t(fRate) * kShortFrameBytes);
    }
    fDescription = TCFString(fSound->CodecName(), kCFStringEncodingUTF8);
    // The channel text uses the source's count, so a sound mixed down to stereo is still described
    // by its own layout.
    fDescription =
        TCFString(fDescription.Ref() + QStringLiteral(", ") +
                  NumChannelsDescription(int16_t(fSound->SourceChannels())).Ref() + QStringLiteral(", ") +
                  TCFString(kChannelTexts, 4).PlugParams(TCFString::Int(fSourceRate)).Ref());
}

// Missing or zero durations and scales count as one piece, which leaves the sound as first opened.
// For example, 6000/600 is 10 s and 444528/44100 is 10.08 s: the difference of 2116800, times 10,
// is below 600 * 44100 = 26460000, so they match.
bool CQTSoundConverter::TrackIsAllInOnePiece(const platform::media::SoundTiming& timing)
{
    if (timing.trackScale <= 0 || timing.mediaScale <= 0 || timing.trackDuration <= 0 ||
        timing.mediaDuration <= 0)
        return true;
    // In whole numbers, so that a tenth of a second apart is exactly that: |t/T - m/M| <= 1/10.
    const auto track = static_cast<__int128>(timing.trackDuration) * timing.mediaScale;
    const auto media = static_cast<__int128>(timing.mediaDuration) * timing.trackScale;
    const __int128 difference = track > media ? track - media : media - track;
    return difference * kOnePieceSlackPerSecond <=
           static_cast<__int128>(timing.trackScale) * timing.mediaScale;
}

// Besides answering, this sets the media start, duration and scale from which the constructor
// computes its frames, so it must run before they are used.
bool CQTSoundConverter::CanHandleEdits(const TFSSpec& file)
{
    std::optional<std::vector<uint8_t>> movie = MovieHandle(file);
    if (!movie)
        return false;
    UMovieAtoms::Decompress(*movie);
    const std::optional<UMovieAtoms::SoundEdits> found = UMovieAtoms::FindSoundEdits(*movie);
    if (!found || found->movieScale <= 0 || found->mediaScale <= 0)
        return false;
    const std::vector<UMovieAtoms::Edit>& edits = found->edits;
    const UMovieAtoms::Edit& first = edits.front();
    // An edit's duration is in movie units but its start is in media units. Both must be in media
    // units to be added and compared below.
    const int64_t firstDuration = ConvertTimeScale(first.trackDuration, found->movieScale, found->mediaScale);
    bool handled = false;
    // An empty edit (a media time of -1) plays silence, not media.
    if (first.mediaTime >= 0 && firstDuration > 0) {
        if (edits.size() == 1) {
            handled = true;
        } else {
            const UMovieAtoms::Edit& second = edits[1];
            const int64_t tailMilliseconds = ConvertTimeScale(second.trackDuration, found->movieScale, 1000);
            // The second edit must also begin past the end of the first in the media. With a first
            // edit covering 0 to 44100, a 50 ms edit at 44200 is dropped as a tail, while one at
            // exactly 44100 is not accepted.
            handled = first.rate == second.rate && tailMilliseconds < kShortTailMilliseconds &&
                      first.mediaTime + firstDuration < second.mediaTime;
        }
    }
    if (handled) {
        fMediaStart = first.mediaTime;
        fMediaDuration = firstDuration;
        fMediaScale = found->mediaScale;
    }
    const double rate = double(first.rate) / double(kNormalRate);
    // A rate of 0x10290, about 1.01, passes without a question; 0x18000, which is 1.5, is asked
    // about. The rate is not applied to the samples: a yes means playing at the sound's own speed,
    // and a no makes the constructor throw.
    if (first.rate != kNormalRate && (rate > kFastestOwnSpeed || rate < kSlowestOwnSpeed)) {
        if (!sQuestions.load()->ConvertAtOwnSpeed(file.GetName(), rate)) {
            fMediaStart = 0;
            fMediaDuration = 0;
            return false;
        }
    }
    return handled;
}

CQTSoundConverter::~CQTSoundConverter() = default;

void CQTSoundConverter::SetPosition(int64_t position)
{
    // The end itself is a valid position, but ReadBytes answers it with kErrParam and zero bytes.
    fPosition = std::clamp<int64_t>(position, 0, fDataSize);
}

int32_t CQTSoundConverter::GetChannels() const
{
    return fSound->OutputChannels();
}

int16_t CQTSoundConverter::ReadBytes(char* buffer, int32_t count, int32_t* got)
{
    *got = 0;
    if (fPosition >= fDataSize)
        return kErrParam;
    return fConverter ? ReadConverted(buffer, count, got) : ReadNative(buffer, count, got);
}

int16_t CQTSoundConverter::ReadNative(char* buffer, int32_t count, int32_t* got)
{
    // Only whole frames are read: a count of 10 with 4-byte frames gives 2 frames, and a count
    // below one frame succeeds with nothing read.
    const auto frames = int32_t(std::min<int64_t>(count, fDataSize - fPosition) / fBytesPerFrame);
    const int32_t read = fSound->Read(fFirstFrame + fPosition / fBytesPerFrame, buffer, frames);
    // A negative result is an error code; the position then stays where it was.
    if (read < 0)
        return int16_t(read);
    if (!fLittleEndian && !fFloatSamples)
        SwapBytesShort(buffer, int64_t(read) * fBytesPerFrame);
    *got = read * fBytesPerFrame;
    // Advances by what was actually read, so a short read continues from the right place.
    fPosition += *got;
    return kNoErr;
}

int16_t CQTSoundConverter::ReadConverted(char* buffer, int32_t count, int32_t* got)
{
    const int64_t perSecond = int64_t(fRate) * kShortFrameBytes;
    while (*got < count && fPosition < fDataSize) {
        // At 44100 Hz and 4 bytes a frame a second is 176400 bytes, so position 200000 lies in
        // second 1 at offset 23600.
        const int64_t second = fPosition / perSecond;
        // On failure *got and fPosition still count the bytes copied from earlier seconds.
        if (const int32_t error = LoadSecond(second))
            return int16_t(error);
        const int64_t offset = fPosition - second * perSecond;
        const auto n =
            int32_t(std::min<int64_t>({count - *got, fSecondBytes - offset, fDataSize - fPosition}));
        // Without progress the loop would never end.
        if (n <= 0)
            break;
        std::memcpy(buffer + *got, fSecond.data() + offset, size_t(n));
        *got += n;
        fPosition += n;
    }
    return kNoErr;
}

// fSecondIndex names the second held in the buffer, and fStreamSecond the one the converter can go
// on to without a restart. Straight reading therefore keeps one continuous stream, while a jump
// starts it afresh.
int32_t CQTSoundConverter::LoadSecond(int64_t second)
{
    if (second == fSecondIndex)
        return kNoErr;
    const int64_t perSecond = int64_t(fRate) * kShortFrameBytes;
    // The last second may be shorter than a full one.
    const auto want = uint32_t(std::min<int64_t>(perSecond, fDataSize - second * perSecond));
    // The buffer is about to be overwritten, so it must not pass for a valid second if the
    // conversion fails midway.
    fSecondIndex = -1;
    try {
        if (second != fStreamSecond) {
            fConverter->StreamStart();
            // Feeding begins early by the converter's leading prime frames, so the filter has its
            // history at the boundary. With 64 of them, second 2 at 48000 Hz starts at frame
            // 95936; second 0 starts at -64, which ReadSource fills with silence.
            fFed = second * fSourceRate - int64_t(fConverter->GetPrimeInfo().first);
        }
        fStreamSecond = -1;  // until the second is whole
        // Takes output from input fed earlier before reading more of the source.
        uint32_t have = fConverter->StreamConvert(nullptr, 0, fSecond.data(), want);
        const int32_t piece = std::max(fSourceRate / 10, 1);
        // A second and the filter's reach take a dozen pieces; many more mean the conversion is stuck.
        for (int guard = 0; have < want; ++guard) {
            if (guard > 1000)
                return kErrIO;
            if (const int32_t error = ReadSource(fFed, piece))
                return error;
            // Counts the whole piece even past the sound's end, where the silence fed pushes the
            // last real frames out of the filter.
            fFed += piece;
            have += fConverter->StreamConvert(fSource.data(), uint32_t(piece) * kShortFrameBytes,
                                              fSecond.data() + have, want - have);
        }
    } catch (...) {
        LogCaught();
        return kErrIO;
    }
    fSecondBytes = int32_t(want);
    fSecondIndex = second;
    fStreamSecond = second + 1;
    return kNoErr;
}

// Fills fSource with exactly the frames asked for, leaving silence wherever they fall outside the
// chosen stretch. For first = -64 and 4800 frames, frames 0 to 4735 are read in behind 128 zero
// samples, two for each missing frame.
int32_t CQTSoundConverter::ReadSource(int64_t first, int32_t frames)
{
    fSource.assign(size_t(frames) * 2, 0);
    const int64_t from = std::max<int64_t>(first, 0);
    const int64_t to = std::min<int64_t>(first + frames, fSourceFrames);
    if (to <= from)
        return kNoErr;
    const int32_t read =
        fSound->Read(fFirstFrame + from, fSource.data() + (from - first) * 2, int32_t(to - from));
    // A short read is no error: the rest of the piece stays silent.
    return read < 0 ? read : kNoErr;
}
