/*
 * Copies a recording's kept ranges by pulling coded frames from two providers over one data
 * source, one for the picture and one for the sound, and handing them to a builder that writes the
 * file. Two running clocks, fVideoTime and fAudioTime, count what has been written in 90 kHz ticks
 * and carry on from range to range; sound is fetched until its clock has caught up with the
 * picture's. Sound goes through a queue of ready frames, because a transcoder can give no frame or
 * several for one input. Worker::Run fixes the order: streams described, transcoder made, builder
 * initialized, ranges copied, file finalized.
 */
#include "export/recordings/CMPEG4Exporter.h"

#include "core/LException.h"
#include "export/ExportTexts.h"
#include "export/atoms/PSPUtils.h"
#include "export/movies/VeskoExportSettings.h"
#include "export/recordings/CAACTranscoder.h"
#include "export/recordings/CMPDataSource.h"
#include "export/recordings/CMPEG4Builder.h"
#include "export/recordings/CMPProvider.h"
#include "media/convert/codecs/CMP3Encoder.h"
#include "media/streams/video/AVCUtils.h"
#include "platform/Errors.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <filesystem>

namespace {

// Ticks per second, the unit of the frames' pts and of both running clocks.
constexpr double kTicks = 90000.0;
// MPEG-4 output interleaves every half second of picture, AVI after every frame.
constexpr double kMP4Step = 45000;
// One tick is far less than a picture lasts, so the inner loop of CopyRange ends after a single
// picture.
constexpr double kAVIStep = 1;
// How far before or after the picture sound is looked for, and how many frames may pass without output
// from an encoder that holds samples back.
constexpr double kAudioSearch = 450000;
constexpr int32_t kMostSilentTries = 3;
constexpr int32_t kHeadroom = CMPProvider::kHeadroom;
// The most bytes WriteVideo will set aside to convert one H.264 frame, its slack included; a
// larger frame fails the copy.
constexpr int64_t kLargestConversion = 16 << 20;
constexpr int32_t kUsagePSP = 2;
// The sound gathered for one picture of a locked AVI, and how far past the picture it may reach.
constexpr size_t kLockBufferSize = 65536;
constexpr double kLockReach = 90;

// One audio frame ready for the builder: room for an AVI chunk header before it and a pad byte after.
struct ReadyFrame {
    // Laid out as kHeadroom bytes, then `length` bytes of sound, then one spare byte; `length`
    // counts the sound alone.
    std::vector<uint8_t> bytes;
    int32_t length = 0;
    uint8_t* Data() { return bytes.data() + kHeadroom; }
};

// Copies the sound, so the result does not depend on the buffer it came from. The zero fill also
// sets the pad byte.
ReadyFrame MakeReady(const uint8_t* data, int32_t length)
{
    ReadyFrame frame;
    frame.bytes.assign(size_t(kHeadroom + length + 1), 0);
    std::memcpy(frame.bytes.data() + kHeadroom, data, size_t(length));
    frame.length = length;
    return frame;
}

[[noreturn]] void Refuse(int16_t why)
{
    LException::Throw(kErrParam, TCFString(exporttexts::kList, why));
}

}  // namespace

CMPEG4Exporter::Settings CMPEG4Exporter::FromExportSettings(bool avi)
{
    Settings settings;
    settings.avi = avi;
    if (avi) {
        settings.audioLock = VeskoExportSettings::GetAudioLock();
        settings.avcPacking = VeskoExportSettings::GetUseAVCPacking();
        settings.mp3 = CMP3Encoder::IsAvailable() && VeskoExportSettings::GetUseMP3Encoder();
        settings.aac = VeskoExportSettings::GetUseAACEncoder();
    }
    settings.usage = VeskoExportSettings::GetMPUsage();
    // AAC frames are neither cut nor turned into MP3.
    if (settings.aac) {
        settings.audioLock = false;
        settings.mp3 = false;
    }
    return settings;
}

CMPEG4Exporter::Settings CMPEG4Exporter::AVISettings()
{
    Settings settings;
    settings.avi = true;
    settings.avcPacking = false;
    // `aac` is on by default and wins over `mp3`, so it has to be cleared for the MP3 choice to
    // count.
    settings.aac = false;
    settings.mp3 = true;
    return settings;
}

// The extension of a companion file for the sound a recording's sound becomes; null for no sound.
static const char* CompanionExtension(uint32_t sourceKind, const CMPEG4Exporter::Settings& settings)
{
    switch (sourceKind) {
    // AAC is asked before MP3, as in MakeTranscoder. The two must agree, since the file is named
    // before the transcoder exists.
    case esx::kMPEGAudio: return settings.aac ? ".aac" : settings.mp3 ? ".mp3" : ".mpa";
    case esx::kAC3Audio: return ".ac3";
    case esx::kAACAudio: return ".aac";
    default: return nullptr;
    }
}

// Holds the state of a single export. A fresh one is made inside each Run callback, so clocks,
// queue and counters start at zero, and it writes to the paths that callback is given rather than
// to the target itself.
class CMPEG4Exporter::Worker {
public:
    Worker(CMPEG4Exporter& owner, const TFSSpec& aside, const TFSSpec& companion = TFSSpec())
        : fOwner(owner), fAside(aside), fCompanion(companion)
    {
    }
    void Run();

private:
    void Describe();
    void MakeTranscoder();
    uint8_t* FindKeyFrame(int32_t& length, int64_t& pts, int32_t& kind);
    // The first key frame of the current range, or null.
    uint8_t* StartRange(int32_t& length, int64_t& pts, int32_t& kind);
    bool AlignAudio(int64_t firstVideoPts);
    void PrepareAudio(uint8_t* frame, int32_t length);
    bool NextAudioOutput(ReadyFrame& out);
    void WriteVideo(uint8_t* frame, int32_t length, int64_t pts);
    void CopyRange();
    void CopyRangeLocked();
    void UpdateProgress();

    CMPEG4Exporter& fOwner;
    TFSSpec fAside;
    TFSSpec fCompanion;
    RecordingRanges& Ranges() { return fOwner.fRanges; }
    const Settings& Options() const { return fOwner.fSettings; }

    ESXVideoInfo fVideoInfo;
    ESXAudioInfo fAudioInfo;
    bool fHasAudio = false;
    // The recording's codec at first; MakeTranscoder replaces it with the codec written, which is
    // what the builder is told.
    uint32_t fAudioKind = 0;
    int16_t fChannels = 0;
    std::unique_ptr<CMPEGAudioTranscoder> fTranscoder;
    // Both providers hold a plain pointer to this source. It is declared before them so that it is
    // destroyed after them.
    std::unique_ptr<CMPDataSource> fSource;
    std::unique_ptr<CMPProvider> fVideo;
    std::unique_ptr<CMPProvider> fAudio;
    std::unique_ptr<CMPEG4Builder> fBuilder;
    std::vector<uint8_t> fConversion;
    // Sound waiting for a picture that needs it. A frame counts in fAudioTime only once it is
    // taken out.
    std::deque<ReadyFrame> fReady;
    bool fAudioEnded = false;
    bool fLock = false;
    std::vector<uint8_t> fLockBuffer;
    // Counted only by the locked copy, whose chunks do not match whole sound frames.
    int64_t fAudioFrames = 0;
    // Stays at 3003 ticks, about 29.97 pictures a second, when the recording gives no frame rate.
    double fVideoDuration = 3003;
    // Kept apart from the output's duration because a transcoder can change the samples per frame:
    // at 48,000 Hz, 1152 samples last 2160 ticks and 1024 samples 1920.
    double fSourceAudioDuration = 0;
    double fOutputAudioDuration = 0;
    // The clocks are doubles because sound frames need not last whole ticks: 1152 samples at
    // 44,100 Hz are about 2351.02.
    double fVideoTime = 0;
    double fAudioTime = 0;
    int64_t fTotal = 1;
};

// Runs before the builder creates anything, so a recording that cannot be copied is refused
// without a file having been started.
void CMPEG4Exporter::Worker::Describe()
{
    if (CMPProvider::GetFileInfo(fOwner.fRecording, -1, fVideoInfo, fAudioInfo) != kNoErr)
        Refuse(exporttexts::kRecordingUnreadable);
    if (fVideoInfo.codec != esx::kMPEG4Video && fVideoInfo.codec != esx::kH264Video)
        Refuse(exporttexts::kRecordingVideoKinds);
    if (Options().avi && fVideoInfo.codec != esx::kMPEG4Video)
        Refuse(exporttexts::kRecordingAVINeedsMPEG4);
    fAudioKind = fAudioInfo.codec;
    // Sound of another kind, or without a rate or channels, is left out instead of failing the
    // copy. The rate must be above zero because frame durations are divided by it.
    fHasAudio =
        (fAudioKind == esx::kAACAudio || fAudioKind == esx::kAC3Audio || fAudioKind == esx::kMPEGAudio) &&
        fAudioInfo.sampleRate > 0 && fAudioInfo.channels > 0;
    fChannels = fHasAudio ? fAudioInfo.channels : 0;
    // AAC frames cannot be cut: the lock is for MPEG audio and AC-3, into an AVI.
    fLock = Options().audioLock && Options().avi && fHasAudio && fAudioKind != esx::kAACAudio;
    // Rounded to whole ticks: 25 pictures a second give 3600, 29.97 give 3003.
    if (fVideoInfo.frameRate > 0)
        fVideoDuration = std::round(kTicks / fVideoInfo.frameRate);
}

// Must run before the builder is made, because it changes the codec and channel count the builder
// gets. AC-3 and AAC leave fTranscoder null and pass through.
void CMPEG4Exporter::Worker::MakeTranscoder()
{
    if (!fHasAudio || fAudioKind != esx::kMPEGAudio)
        return;
    const int32_t rate = fAudioInfo.sampleRate;
    if (Options().aac) {
        auto aac = std::make_unique<CAACTranscoder>();
        if (const int32_t result = aac->Init(rate, Options().audioBitRate, fCompanion.IsValid());
            result != kNoErr)
            LException::Throw(result, TCFString(exporttexts::kList, exporttexts::kRecordingNoAACEncoder));
        fTranscoder = std::move(aac);
        fAudioKind = mp4codes::kAACAudio;
        fChannels = 2;
    } else if (Options().mp3) {
        auto mp3 = std::make_unique<CMP3Transcoder>();
        if (const int32_t result = mp3->Init(rate, fAudioInfo.bitRate); result != kNoErr)
            LException::Throw(result, TCFString(exporttexts::kList, exporttexts::kRecordingNoMP3Encoder));
        fTranscoder = std::move(mp3);
        fAudioKind = mp4codes::kMP3Audio;
        fChannels = 2;
    }
}

// Skips pictures until one that carries its headers, since the pictures before it could not be
// decoded on their own. Null means the data ended or the export was cancelled.
uint8_t* CMPEG4Exporter::Worker::FindKeyFrame(int32_t& length, int64_t& pts, int32_t& kind)
{
    while (!fOwner.Aborted()) {
        uint8_t* frame = fVideo->NextFrame(length, pts, kind, false);
        if (frame == nullptr || kind == kFrameWithHeaders)
            return frame;
    }
    return nullptr;
}

void CMPEG4Exporter::Worker::PrepareAudio(uint8_t* frame, int32_t length)
{
    // One input frame may complete no output frame or several, so everything finished is drained
    // into the queue at once.
    if (fTranscoder) {
        fTranscoder->TranscodeFromMP2(frame, length);
        std::vector<uint8_t> made;
        while (fTranscoder->TakeFrame(made))
            fReady.push_back(MakeReady(made.data(), int32_t(made.size())));
        return;
    }
    if (fAudioKind == esx::kAACAudio && length >= 8 && !fCompanion.IsValid()) {
        // An MP4 keeps raw AAC frames: the ADTS header goes.
        const int32_t header = (frame[1] & 0x01) ? 7 : 9;
        // A frame no longer than its header falls through and is queued unchanged.
        if (header < length) {
            fReady.push_back(MakeReady(frame + header, length - header));
            return;
        }
    }
    fReady.push_back(MakeReady(frame, length));
}

// Gives the oldest waiting frame and reads more only when the queue is empty. It does not look at
// the range's end: the callers stop asking once the sound clock is far enough.
bool CMPEG4Exporter::Worker::NextAudioOutput(ReadyFrame& out)
{
    for (int32_t tries = 0; fReady.empty(); ++tries) {
        // After three reads without output the caller gets false and goes on with the picture. The
        // sound clock then lags, and later calls make up for it.
        if (tries >= kMostSilentTries || fOwner.Aborted())
            return false;
        int32_t length = 0, kind = 0;
        int64_t pts = 0;
        uint8_t* frame = fAudioEnded ? nullptr : fAudio->NextFrame(length, pts, kind, false);
        if (frame == nullptr) {
            // The sound ended before the picture: silence keeps it as long.
            fAudioEnded = true;
            frame = fAudio->NextFrame(length, pts, kind, true);
            if (frame == nullptr)
                return false;
        }
        PrepareAudio(frame, length);
    }
    out = std::move(fReady.front());
    fReady.pop_front();
    return true;
}

// Finds the sound that belongs to the range's first picture and queues it, with silence in front
// if needed. False means that no sound was found or the export was cancelled.
bool CMPEG4Exporter::Worker::AlignAudio(int64_t firstVideoPts)
{
    const KavriMarkerListItem& range = Ranges().Current();
    fAudio->Reset();
    // Starts one chunk ahead of the range, as sound for the first picture can lie before it in the
    // file; near the start this is clamped to 0.
    fAudio->SetMark(std::max<int64_t>(0, range.start - CMPDataSource::kChunkSize));
    fAudioEnded = false;
    // Carries over the lead or lag of the ranges before: if the sound written is 500 ticks ahead
    // of the picture, the new sound has to start 500 ticks after the first picture.
    const double target = double(firstVideoPts) + (fAudioTime - fVideoTime);
    // About five seconds of sound: 450000 / 2160 gives 208 frames. The lower bound of 1.0 keeps a
    // zero duration from being divided by.
    const int32_t mostFrames = int32_t(kAudioSearch / std::max(fSourceAudioDuration, 1.0));
    int32_t length = 0, kind = 0;
    int64_t pts = 0;
    uint8_t* frame = nullptr;
    for (int32_t read = 0; !fOwner.Aborted(); ++read) {
        frame = fAudio->NextFrame(length, pts, kind, false);
        if (frame == nullptr)
            return false;
        const double at = double(pts);
        // Takes the first frame from half a frame before the target up to five seconds after it,
        // so the start is at most about half a frame early. Once the frame limit is reached, the
        // frame at hand is taken whatever its time.
        if ((at > target - fSourceAudioDuration / 2 && at < target + kAudioSearch) || read >= mostFrames)
            break;
    }
    if (frame == nullptr)
        return false;
    // Sound that starts late gets silent frames in front, as many as it is late.
    const int64_t late = std::max<int64_t>(0, std::llround((double(pts) - target) / fSourceAudioDuration));
    // Saved before the same provider is asked for silence, so the frame found need not survive in
    // the provider's buffer.
    std::vector<uint8_t> first(frame, frame + length);
    // With frames of 2160 ticks, sound 10000 ticks late gets round(4.63) = 5 silent frames; sound
    // at or before the target gets none.
    for (int64_t i = 0; i < late; ++i) {
        int32_t silentLength = 0;
        int64_t silentPts = 0;
        uint8_t* silent = fAudio->NextFrame(silentLength, silentPts, kind, true);
        if (silent == nullptr)
            break;
        PrepareAudio(silent, silentLength);
    }
    std::vector<uint8_t> copy(size_t(kHeadroom + length + 1), 0);
    std::memcpy(copy.data() + kHeadroom, first.data(), size_t(length));
    PrepareAudio(copy.data() + kHeadroom, length);
    return true;
}

void CMPEG4Exporter::Worker::WriteVideo(uint8_t* frame, int32_t length, int64_t pts)
{
    const bool mpeg4 = fVideoInfo.codec == esx::kMPEG4Video;
    // The builder judges the frame in its original form, before any conversion. The provider's own
    // kind only serves to find where ranges start and end.
    const int32_t kind =
        mpeg4 ? fBuilder->UpdateMPEG4Info(frame, length) : fBuilder->UpdateAVCInfo(frame, length);
    if (fBuilder->VideoCodec() != mp4codes::kAVC1Video) {
        // Goes out straight from the provider's buffer, whose headroom takes the AVI chunk header.
        fBuilder->AddVideoChunk(frame, length, kind, pts);
        return;
    }
    // Slack for a frame that grows when its start codes give way to length fields: 100,000 bytes
    // ask for 108,192. The converter is offered one byte less, which keeps a byte free behind the
    // frame.
    const int64_t needed = int64_t(length) + 8192;
    if (needed > kLargestConversion)
        LException::Throw(kErrParam);
    // The buffer only grows and is used again for later frames.
    if (int64_t(fConversion.size()) < needed + kHeadroom)
        fConversion.resize(size_t(needed + kHeadroom));
    const int64_t converted = AVCUtils::H264toAVC(frame, length, fConversion.data() + kHeadroom, needed - 1);
    if (converted <= 0)
        LException::Throw(kErrParam);
    fBuilder->AddVideoChunk(fConversion.data() + kHeadroom, int32_t(converted), kind, pts);
}

void CMPEG4Exporter::Worker::UpdateProgress()
{
    int64_t done = Ranges().ConvertAbsolutePosition(fVideo->GetMark());
    if (fAudio)
        done = (done + Ranges().ConvertAbsolutePosition(fAudio->GetMark())) / 2;
    fOwner.ReportProgress(done, fTotal);
}

uint8_t* CMPEG4Exporter::Worker::StartRange(int32_t& length, int64_t& pts, int32_t& kind)
{
    fVideo->Reset();
    fVideo->SetMark(Ranges().Current().start);
    return FindKeyFrame(length, pts, kind);
}

// Writes a step's worth of pictures, then sound until its clock reaches theirs, and repeats until
// the range ends.
void CMPEG4Exporter::Worker::CopyRange()
{
    const KavriMarkerListItem& range = Ranges().Current();
    int32_t length = 0, kind = 0;
    int64_t pts = 0;
    uint8_t* frame = StartRange(length, pts, kind);
    if (frame == nullptr)
        return;
    // The flag belongs to the worker, so a range without usable sound turns sound off for the
    // ranges after it too.
    if (fHasAudio && !AlignAudio(pts))
        fHasAudio = false;
    const double step = Options().avi ? kAVIStep : kMP4Step;
    // StartRange has already read the first key frame; it must be written before another is
    // fetched.
    bool held = true;
    while (!fOwner.Aborted()) {
        // The step is passed by less than one picture: with 3003 ticks each, 15 pictures make
        // 45045, the first sum not below 45000.
        const double target = fVideoTime + step;
        bool ended = false;
        while (fVideoTime < target) {
            if (!held) {
                frame = fVideo->NextFrame(length, pts, kind, false);
                // The range ends only at a key frame at or past its end mark, so pictures that
                // follow the mark within the same group are still copied. That key frame itself is
                // not written.
                if (frame == nullptr || (kind == kFrameWithHeaders && fVideo->GetMark() >= range.end)) {
                    ended = true;
                    break;
                }
            }
            held = false;
            WriteVideo(frame, length, pts);
            fVideoTime += fVideoDuration;
        }
        ReadyFrame audio;
        // The clock is tested before a frame is taken, so none is pulled from the queue without
        // being written. The sound ends up ahead by less than one of its frames.
        while (fHasAudio && fAudioTime < fVideoTime && NextAudioOutput(audio)) {
            fBuilder->AddAudioChunk(audio.Data(), audio.length, kFrameWithHeaders, 0);
            fAudioTime += fOutputAudioDuration;
        }
        UpdateProgress();
        // Tested only after the sound loop, so that the last pictures get their sound as well.
        if (ended)
            return;
    }
}

// Gathers coded sound as one run of bytes and cuts it by each picture's share of the time. The
// cuts may fall inside a sound frame; the bytes stay in order, so the stream joins up again across
// chunks.
void CMPEG4Exporter::Worker::CopyRangeLocked()
{
    const KavriMarkerListItem& range = Ranges().Current();
    int32_t length = 0, kind = 0;
    int64_t pts = 0;
    uint8_t* frame = StartRange(length, pts, kind);
    if (frame == nullptr || !AlignAudio(pts))
        return;
    fLockBuffer.clear();
    // The sound gathered reaches from the video time to the audio time; what is left over stays for the
    // next picture.
    for (bool held = true; !fOwner.Aborted(); held = false) {
        if (!held) {
            frame = fVideo->NextFrame(length, pts, kind, false);
            if (frame == nullptr || (kind == kFrameWithHeaders && fVideo->GetMark() >= range.end))
                break;
        }
        ReadyFrame audio;
        // Gathers until the sound reaches at least 90 ticks, a millisecond, past the picture's
        // end, so the cut below normally has enough to take from.
        while (fAudioTime < fVideoTime + fVideoDuration + kLockReach && NextAudioOutput(audio)) {
            if (fLockBuffer.size() + size_t(audio.length) > kLockBufferSize)
                return;
            fLockBuffer.insert(fLockBuffer.end(), audio.Data(), audio.Data() + audio.length);
            fAudioTime += fOutputAudioDuration;
            ++fAudioFrames;
        }
        const double buffered = fAudioTime - fVideoTime;
        size_t bytes = fLockBuffer.size();
        // Bytes are shared out by time. For a 3600-tick picture, two sound frames of 576 bytes and
        // 2160 ticks are gathered: 1152 * 3600 / 4320 = 960 bytes go out and 192 stay. Sound
        // shorter than the picture goes out whole.
        if (buffered > fVideoDuration)
            bytes = std::min(bytes, size_t(std::llround(double(bytes) * fVideoDuration / buffered)));
        if (bytes > 0) {
            ReadyFrame cut = MakeReady(fLockBuffer.data(), int32_t(bytes));
            // The sound is added before its picture, which gives the chunk order the lock
            // promises.
            fBuilder->AddAudioChunk(cut.Data(), cut.length, kFrameWithHeaders, pts);
            fLockBuffer.erase(fLockBuffer.begin(), fLockBuffer.begin() + std::ptrdiff_t(bytes));
        }
        WriteVideo(frame, length, pts);
        fVideoTime += fVideoDuration;
        UpdateProgress();
    }
    // The sound left over belongs to the last picture of the range.
    if (!fLockBuffer.empty()) {
        // fAudioTime already counts this sound, so AlignAudio starts the next range's sound later
        // by the same amount.
        ReadyFrame rest = MakeReady(fLockBuffer.data(), int32_t(fLockBuffer.size()));
        fBuilder->AddAudioChunk(rest.Data(), rest.length, kFrameWithHeaders, 0);
        fLockBuffer.clear();
    }
}

// Settles codec, channels and durations before the builder is made, since the builder takes them
// in its constructor.
void CMPEG4Exporter::Worker::Run()
{
    Describe();
    MakeTranscoder();
    fSource = std::make_unique<CMPDataSource>();
    if (fSource->InitWithFile(fOwner.fRecording) != kNoErr)
        Refuse(exporttexts::kRecordingUnreadable);
    fVideo = std::make_unique<CMPProvider>(fOwner.AbortFlag());
    fVideo->InitWithDataSource(fSource.get(), fVideoInfo.codec, fVideoInfo.pid);
    if (fHasAudio) {
        fAudio = std::make_unique<CMPProvider>(fOwner.AbortFlag());
        fAudio->InitWithDataSource(fSource.get(), fAudioInfo.codec, fAudioInfo.pid);
        fSourceAudioDuration = double(fAudioInfo.samplesPerFrame) * kTicks / fAudioInfo.sampleRate;
    }
    // H.264 in an MP4 is packed whatever the settings say; the choice here decides whether
    // WriteVideo converts each frame.
    const uint32_t videoKind = fVideoInfo.codec == esx::kH264Video && (Options().avcPacking || !Options().avi)
                                   ? mp4codes::kAVC1Video
                                   : fVideoInfo.codec;
    const int32_t bitRate = !fHasAudio ? 0 : fTranscoder ? Options().audioBitRate : fAudioInfo.bitRate;
    fBuilder = std::make_unique<CMPEG4Builder>(fAside, videoKind, fHasAudio ? fAudioKind : 0, Options().avi,
                                               fVideoInfo.frameRate, fAudioInfo.sampleRate, fChannels,
                                               bitRate, Options().usage);
    if (fHasAudio)
        fOutputAudioDuration = double(fBuilder->AudioSamplesPerFrame()) * kTicks / fAudioInfo.sampleRate;
    // Has to come before Initialize, which creates the companion along with the main file.
    if (fHasAudio && fCompanion.IsValid())
        fBuilder->SetCompanion(fCompanion);
    fBuilder->Initialize();
    // The ranges need the recording's length before the kept length can be asked for. The total is
    // kept at 1 or more so that progress is never measured against zero.
    Ranges().Begin(fVideo->GetLength());
    fTotal = std::max<int64_t>(1, Ranges().KeptLength());
    while (!fOwner.Aborted() && Ranges().SetNextMarker()) {
        if (fLock)
            CopyRangeLocked();
        else
            CopyRange();
    }
    // The copy loops simply return on a cancel; throwing here, before Finalize, keeps a partial
    // copy from being finished as if it were whole.
    if (fOwner.Aborted())
        LException::Throw(kErrUserCanceled);
    // Happens when no range yielded a key frame to start from.
    if (fBuilder->VideoChunks().empty())
        Refuse(exporttexts::kRecordingNoPicture);
    // Sound that ran past the picture loses its last frame from an MP4's index; an AVI indexes every
    // chunk its 'movi' list holds.
    if (fHasAudio && !Options().avi && fAudioTime > fVideoTime + fOutputAudioDuration / 2)
        fBuilder->DropLastAudioChunk();
    if (fLock)
        fBuilder->SetAudioFrameCount(fAudioFrames);
    // Closes the file, which has to be done before the player's layout is made from it below.
    fBuilder->Finalize();
    // The portable player plays only files of its own layout: one that cannot be had fails the copy.
    if (!Options().avi && Options().usage == kUsagePSP &&
        PSPUtils::ConvertFileToPSP(fAside, fOwner.fTitle) != kNoErr)
        LException::Throw(kErrFileNotFound,
                          TCFString(exporttexts::kList, exporttexts::kRecordingPlayerLayout));
}

CMPEG4Exporter::CMPEG4Exporter(const TFSSpec& recording, const TCFString& title, const KavriMarkers* markers,
                               const Settings& settings)
    : fRecording(recording), fTitle(title), fSettings(settings)
{
    // Applies the rule of FromExportSettings again for settings a caller filled in by hand.
    if (fSettings.aac) {
        fSettings.mp3 = false;
        fSettings.audioLock = false;
    }
    fRanges.Setup(recording, markers);
}

CMPEG4Exporter::~CMPEG4Exporter() = default;

void CMPEG4Exporter::DoExport(const TFSSpec& target)
{
    // Cleared first, so a failed export does not leave the name of an earlier companion.
    fCompanion = TFSSpec();
    ESXVideoInfo video;
    ESXAudioInfo audio;
    const char* extension =
        fSettings.companion && CMPProvider::GetFileInfo(fRecording, -1, video, audio) == kNoErr
            ? CompanionExtension(audio.codec, fSettings)
            : nullptr;
    if (extension == nullptr) {
        Run(fRecording, target, [this](const TFSSpec& aside) {
            Worker worker(*this, aside);
            worker.Run();
        });
        return;
    }
    // Only the extension changes: a target Show.mp4 with MP3 sound gives Show.mp3 in the same
    // folder.
    const TFSSpec companion = TFSSpec::FromPOSIXPath(
        std::filesystem::path(target.GetPOSIXPath()).replace_extension(extension).string());
    // Both files go through one job, and the working paths come in the order of the targets: the
    // copy first, then the sound.
    Run(fRecording, {target, companion}, [this](const std::vector<TFSSpec>& asides) {
        Worker worker(*this, asides[0], asides[1]);
        worker.Run();
    });
    // Reached only when Run has not thrown.
    fCompanion = companion;
}
