/*
 * Plays 16-bit stereo sectors from a CSoundData through a CSoundOutputUnit, with a pipe between
 * reading and rendering. FeedQueue, run by the feed thread and by main-thread calls, reads at
 * fFeedPosition and fills the pipe; the unit's thread enters CoreAudioCallback, which drains it
 * and advances fPlayPosition. fFeedLock covers the feed position and source changes, while the
 * render side shares its state, position and levels through atomics. A jump therefore stops the
 * output, moves both positions, empties the pipe and starts again. The render callback never ends
 * playback itself: PlayerTime has to be called regularly to notice the end.
 */
#include "audio/player/CASoundPlayer.h"

#include "audio/player/USound.h"
#include "core/LException.h"
#include "core/Log.h"
#include "core/threads/LXThread.h"
#include "core/types/LBroadcaster.h"
#include "platform/Errors.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

namespace {

// Two channels of 16 bits. A 2352-byte sector holds 2352 / 4 = 588 frames.
constexpr int32_t kBytesPerFrame = 4;
constexpr size_t kScratchSectorSize = 4096;
constexpr int kFeedPauseMilliseconds = 5;
// 44100 frames a second / 588 frames a sector.
constexpr int32_t kSectorsPerSecond = 75;
constexpr int64_t kNanosPerSecond = 1'000'000'000;

// Scanning and stepping count in ticks of 1/60 s.
constexpr int64_t kTicksPerSecond = 60;
constexpr int64_t kStepTicks = 10;
constexpr int64_t kBurstGapTicks = 20;
constexpr int64_t kScanStepTicks = 9;
constexpr int64_t kSlowScanTicks = 120;
constexpr int32_t kSlowScanSpeed = 5;
constexpr int32_t kFastScanSpeed = 20;
constexpr int32_t kScanJumpSectors = 13;

// A clipped run longer than this is held until the meters have seen it.
constexpr int32_t kHeldClipRun = 6;

// Shared by all players; each reads it afresh in HighWaterSectors, so a change needs no message.
std::atomic<bool> gAppInBackground{false};

// Taken from the steady clock, so setting the system time cannot upset the gaps measured between
// scans.
int64_t Ticks()
{
    using namespace std::chrono;
    return duration_cast<duration<int64_t, std::ratio<1, kTicksPerSecond>>>(
               steady_clock::now().time_since_epoch())
        .count();
}

// Rounds towards minus infinity, where C++ division rounds towards zero. Positions before the
// start need this: frame -1 belongs to sector -1, not to sector 0. b must not be zero.
int64_t FloorDiv(int64_t a, int64_t b)
{
    return a / b - (a % b != 0 && (a < 0) != (b < 0));
}

// Full scale reaches 2^31. The scaled value is judged before it is made an integer: a float beyond the
// 32-bit range has no integer value, and the most negative samples scale past it.
struct ScaledSample {
    int32_t magnitude = 0;
    bool clipped = false;
};

ScaledSample Scale(float value)
{
    constexpr float kTop = 2147483647.0f;  // rounds to 2^31
    const bool clipped = value >= kTop || value <= -kTop;
    // The cap keeps the cast below defined; a clipped sample skips the cast's result and reports
    // INT32_MAX.
    const float magnitude = std::min(std::fabs(value), 2147483520.0f);  // the largest float below 2^31
    return {clipped ? INT32_MAX : int32_t(magnitude), clipped};
}

}  // namespace

// Feeds the player's pipe every few milliseconds, for as long as the player lives.
class CASoundPlayer::FeedThread : public LXThread::Runner {
public:
    explicit FeedThread(CASoundPlayer* player)
        : LXThread::Runner(LXThread::Group::kFreeLevel, nullptr, nullptr), fPlayer(player)
    {
    }
    void Run() override
    {
        // The loop has no exit of its own. The destructor ends it through the thread controller,
        // and must do so before the source is deleted.
        for (;;) {
            fPlayer->FeedQueue();
            LXThreadSleep(kFeedPauseMilliseconds);
        }
    }

private:
    CASoundPlayer* fPlayer = nullptr;
};

CASoundPlayer::CASoundPlayer(CSoundData* data, bool ownsData, uint32_t deviceId)
    : fData(data), fOwnsData(ownsData),
      fPipe(new CSoundPipe(CSoundTraits(CSampleType(CSampleType::kSwapped16Bit), 2, 44100)))
{
    try {
        // SectorSize() reads fData, which the initializer list has already set. Widening to 64
        // bits comes before the multiplication, so a long source cannot overflow: 100 sectors give
        // 235200 bytes, or 58800 frames.
        fTotal = data ? int64_t(SectorSize()) * data->GetNumSectors() / kBytesPerFrame : 0;
        // The output comes before the listener and the thread, so a device that cannot be opened
        // throws before either exists.
        OpenUnit(deviceId != 0 ? deviceId : USound::sDeviceID);
        fScratch.assign(std::max<size_t>(kScratchSectorSize, size_t(SectorSize())), 0);
        USound::GetBroadcaster().AddListener(this);
        fFeedController = std::make_unique<TXControllerAutoPtr<LXThreadController>>();
        // The thread is put under the controller before it is resumed, so that it is already known
        // to KillAllThreads when it first touches the player.
        auto* feed = new FeedThread(this);
        (*fFeedController)->AddThreadID(feed->GetThread()->GetID());
        feed->GetThread()->Resume();
    } catch (...) {
        // A constructor that throws gets no destructor call, so owned data has to be released
        // here.
        if (fOwnsData)
            delete fData;
        throw;
    }
}

// Teardown goes from the outside in: no more messages, then no more rendering, then no more
// feeding, and only then the data that both used.
CASoundPlayer::~CASoundPlayer()
{
    USound::GetBroadcaster().RemoveListener(this);
    for (ISoundLevelMeter* meter : fMeters)
        meter->PlayerDied();
    if (fUnit) {
        // Removing the callback waits for one in progress, so from here the output's thread no
        // longer enters this object.
        fUnit->SetRenderCallback(nullptr, nullptr);
        fUnit->Stop();
        fUnit.reset();
    }
    // Nothing may feed once the source and the pipe go.
    if (fFeedController) {
        (*fFeedController)->KillAllThreads();
        fFeedController.reset();
    }
    if (fOwnsData)
        delete fData;
}

// Without a source the CD size stands in, which keeps the divisions by frames per sector away from
// zero.
int32_t CASoundPlayer::SectorSize() const
{
    return fData ? fData->GetSectorSize() : CSoundData::kCDAudioSectorSize;
}

// The unit is kept in a local until every step has succeeded, so a throw leaves fUnit as it was.
// The output is set up but not started; StartPlaying does that.
void CASoundPlayer::OpenUnit(uint32_t deviceId)
{
    std::unique_ptr<CSoundOutputUnit> unit = CSoundOutputUnit::Open(deviceId);
    if (!unit)
        LException::Throw(kErrParam);
    if (const int32_t error = unit->Initialize(fFormat))
        LException::Throw(error);
    if (const int32_t error = unit->SetRenderCallback(&StaticCoreAudioCallback, this))
        LException::Throw(error);
    fUnit = std::move(unit);
}

void CASoundPlayer::UseSoundOutDevice(uint32_t deviceId)
{
    // The old output is released before the new one is opened. The play position survives, because
    // StopPlaying only drops what was queued.
    if (fUnit) {
        StopPlaying();
        fUnit.reset();
    }
    OpenUnit(deviceId);
}

void CASoundPlayer::ListenToMessage(int32_t message, void* param)
{
    switch (message) {
    case kMsgPlayerStarts:
        // The broadcast also reaches the player that sent it, which must not stop itself.
        if (param != this)
            StopPlaying();
        break;
    case kMsgSoundDeviceChanged:
        if (param) {
            // A broadcast must not end in an exception: the player is left without an output, and says
            // why when asked.
            try {
                fLastDeviceError = 0;
                UseSoundOutDevice(*static_cast<const uint32_t*>(param));
            } catch (const LException& e) {
                fLastDeviceError = e.GetErrorCode();
            }
        }
        break;
    case kMsgAnticipateLatency:
        if (param)
            AnticipateLatency(*static_cast<const LXTimeStamp*>(param));
        break;
    default: break;
    }
}

// Replaces the source and keeps the position if the new one is long enough. At frame 60000, a new
// source of 100 sectors (58800 frames) moves the player to its end, 58800; a null source moves a
// positive position to 0.
void CASoundPlayer::SetSoundData(CSoundData* data, bool owns)
{
    StopPlaying();
    {
        // The feed thread may be inside the old source, so the swap waits for its pass to finish.
        const StXMutex guard(fFeedLock);
        // Passing the current source again only changes who owns it.
        if (fOwnsData && fData != data)
            delete fData;
        fData = data;
        fOwnsData = owns;
        fTotal = data ? int64_t(SectorSize()) * data->GetNumSectors() / kBytesPerFrame : 0;
        if (fScratch.size() < size_t(SectorSize()))
            fScratch.assign(size_t(SectorSize()), 0);
    }
    if (fPlayPosition > fTotal)
        SetPositions(fTotal);
}

// Moves both positions together and empties the pipe. This keeps the rule that fFeedPosition minus
// fPlayPosition is the number of frames queued.
void CASoundPlayer::SetPositions(int64_t frame)
{
    const StXMutex guard(fFeedLock);
    fPlayPosition = frame;
    fFeedPosition = frame;
    fPipe->ResetBoth();
}

void CASoundPlayer::ResetFeed()
{
    const StXMutex guard(fFeedLock);
    // Sectors read but not yet heard are dropped and will be read again. With frame 5880 heard and
    // 11760 fed, ten sectors are thrown away and feeding resumes at 5880.
    fFeedPosition = fPlayPosition;
    fPipe->ResetBoth();
}

void CASoundPlayer::StartPlaying()
{
    if (!fUnit)
        return;
    // A paused output is still running with its callback and queue in place, so changing the state
    // is enough to resume.
    if (fState == kPaused) {
        fState = kPlaying;
        return;
    }
    if (fState != kStopped)
        return;
    // Other players are told first, so they have had the message before this one makes a sound.
    USound::GetBroadcaster().BroadcastMessage(kMsgPlayerStarts, this);
    int32_t error = fUnit->SetRenderCallback(&StaticCoreAudioCallback, this);
    // kStarting lets FeedQueue fill the pipe while the callback would still give silence.
    fState = kStarting;
    FeedQueue();
    // Playing before the output's thread runs: its first pulls, a lead ahead of the clock, would
    // otherwise find the player still starting and be heard as silence before the sound.
    fState = kPlaying;
    if (error == 0)
        error = fUnit->Start();
    if (error != 0) {
        // Undoes the start: the sectors fed in advance go, and the position stays where it was.
        fState = kStopped;
        ResetFeed();
    }
}

// Only the state changes. The output keeps pulling and gets silence, fPlayPosition stands still,
// and the queued sectors wait for StartPlaying.
void CASoundPlayer::PausePlaying()
{
    if (fUnit && fState == kPlaying)
        fState = kPaused;
    fDone = false;
}

void CASoundPlayer::StopPlaying()
{
    if (fUnit && (fState == kPaused || fState == kPlaying)) {
        const int32_t removed = fUnit->SetRenderCallback(nullptr, nullptr);
        const int32_t stopped = fUnit->Stop();
        // Stop has joined the output's thread, so nothing drains the pipe while ResetFeed empties
        // it. If either call fails, the state is kept.
        if (removed == 0 && stopped == 0) {
            fState = kStopped;
            ResetFeed();
        }
    }
    // Cleared on every stop, so a caller that wants to report the end must set fDone after calling
    // this.
    fDone = false;
}

// fDone alone is not enough: Scan also sets it when running off the start, and the position test
// then answers false.
bool CASoundPlayer::DonePlaying()
{
    return fDone && !IsPlaying() && !IsPaused() && GetFramePosition() >= GetNumFrames();
}

// Counts sectors, not frames: 58800 frames give 100.
int32_t CASoundPlayer::GetNumFrames()
{
    return int32_t(fTotal / (SectorSize() / kBytesPerFrame));
}

int32_t CASoundPlayer::GetFramePosition()
{
    return int32_t(FloorDiv(fPlayPosition, SectorSize() / kBytesPerFrame));
}

// Takes a sector and limits it at the end only. A negative one is kept, so sector -150 becomes
// frame -88200, two seconds before the start. A playing player is restarted, which broadcasts its
// start again; a paused one ends up stopped.
void CASoundPlayer::SetFramePosition(int32_t sector)
{
    if (!fData)
        return;
    fDone = false;
    const bool wasPlaying = IsPlaying();
    StopPlaying();
    SetPositions(int64_t(std::min(sector, GetNumFrames())) * (SectorSize() / kBytesPerFrame));
    if (wasPlaying)
        StartPlaying();
}

// Base depth plus the sectors that will be heard before the anticipated time. In the foreground,
// two seconds ahead gives 10 + 150 = 160; four seconds would give 310 and is capped at 225. The
// extra shrinks as the time nears and is gone once it has passed.
int32_t CASoundPlayer::HighWaterSectors() const
{
    int64_t sectors = gAppInBackground ? kBackgroundSectors : kForegroundSectors;
    const LXTimeStamp until(fAnticipation.load());
    const LXTimeStamp now = LXTimeStamp::Now();
    if (until > now)
        sectors += (until - now).Value() * kSectorsPerSecond / kNanosPerSecond;
    return int32_t(std::min<int64_t>(sectors, kMostQueuedSectors));
}

void CASoundPlayer::FeedQueue()
{
    const StXMutex guard(fFeedLock);
    const int32_t state = fState;
    // A paused player is not fed. The queue size counts buffers, each holding one sector or the
    // rest of one.
    if (fFeeding || (state != kStarting && state != kPlaying) || !fData || fFeedPosition >= fTotal ||
        static_cast<CSoundBufferQueue*>(fPipe.Get())->GetSize() >= HighWaterSectors())
        return;
    fFeeding = true;
    try {
        FeedSectors();
    } catch (...) {
        LogCaught();
        // Whatever was not fed is heard as silence.
    }
    // Reached after a failed pass too; if the flag stayed set, no later call would feed.
    fFeeding = false;
}

// Runs under fFeedLock, taken by FeedQueue. Flooring keeps the offset from 0 to 587 even before
// the start: position 1000 is sector 1, offset 412, with 176 frames left to feed.
void CASoundPlayer::FeedSectors()
{
    const int32_t frames = SectorSize() / kBytesPerFrame;
    int64_t sector = FloorDiv(fFeedPosition, frames);
    fData->SeekToSector(int32_t(sector));
    const CSoundTraits& traits = *static_cast<CSoundQueueOutputSocket*>(fPipe.Get());
    // The limit is worked out again on each turn, so a latency announced during the pass already
    // counts.
    while (fFeedPosition < fTotal &&
           static_cast<CSoundBufferQueue*>(fPipe.Get())->GetSize() < HighWaterSectors()) {
        const auto offset = int32_t(fFeedPosition - sector * frames);
        TRackPtr<CSoundBuffer> buffer(new CSoundBuffer(traits, frames - offset, nullptr, offset == 0));
        // A sector that cannot be read is heard as silence and playback goes on: stopping at it would
        // leave the player running forever in silence, its end never reached.
        try {
            if (offset == 0) {
                fData->ReadSectors(reinterpret_cast<char*>(buffer->GetMutableData()), 1);
            } else {
                // The source reads whole sectors only, so one entered midway goes through the
                // scratch buffer. At offset 412, the copy starts at byte 1648 and takes 704 bytes.
                fData->ReadSectors(reinterpret_cast<char*>(fScratch.data()), 1);
                std::memcpy(buffer->GetMutableData(), fScratch.data() + int64_t(offset) * kBytesPerFrame,
                            size_t(frames - offset) * kBytesPerFrame);
            }
        } catch (...) {
            LogCaught();
            std::memset(buffer->GetMutableData(), 0, size_t(frames - offset) * kBytesPerFrame);
            // A failed read may leave the source anywhere; seeking past the sector keeps later
            // reads in step with fFeedPosition.
            fData->SeekToSector(int32_t(sector + 1));
        }
        static_cast<CSoundQueueOutputSocket*>(fPipe.Get())->PutBuffer(buffer);
        // Advanced only once the buffer is queued, so if PutBuffer throws, the next pass feeds the
        // same sector again.
        fFeedPosition += frames - offset;
        ++sector;
    }
}

int32_t CASoundPlayer::StaticCoreAudioCallback(void* ref, SoundOutputBuffer& buffer)
{
    return static_cast<CASoundPlayer*>(ref)->CoreAudioCallback(buffer);
}

int32_t CASoundPlayer::CoreAudioCallback(SoundOutputBuffer& buffer)
{
    if (buffer.byteSize == 0 || !buffer.data)
        return 0;
    auto* bytes = static_cast<uint8_t*>(buffer.data);
    // Paused and starting players give silence without moving the play position.
    if (fState != kPlaying) {
        std::memset(bytes, 0, buffer.byteSize);
        return 0;
    }
    const auto frames = int32_t(buffer.byteSize / kBytesPerFrame);
    ReadFrames(bytes, frames);
    AccumulateVUMeterInfo(bytes, frames);
    // Rounded down to whole frames, as only those were filled.
    buffer.byteSize = uint32_t(frames) * kBytesPerFrame;
    return 0;
}

// Fills the whole block and returns how many of its frames came from the pipe. Only those advance
// fPlayPosition, so when the pipe runs dry the sound is delayed, not skipped.
int32_t CASoundPlayer::ReadFrames(uint8_t* buffer, int32_t frames)
{
    CSoundQueueInputSocket& input = *fPipe;
    int32_t done = 0;
    try {
        while (done < frames) {
            // Asks for no more than the pipe already holds, since the render thread must not wait
            // for the feed.
            const int32_t available = std::min(input.MinAvailable(), frames - done);
            if (available <= 0)
                break;
            const int32_t got =
                input.Read(buffer + int64_t(done) * kBytesPerFrame, available, CDataSocket::kCurrentPosition);
            if (got <= 0)
                break;
            done += got;
            fPlayPosition += got;
        }
    } catch (...) {
        LogCaught();
        // The render thread never sees an exception; what is missing is silence.
    }
    std::memset(buffer + int64_t(done) * kBytesPerFrame, 0, size_t(frames - done) * kBytesPerFrame);
    return done;
}

// Runs on the render thread. It tests the atomic fMeterCount because fMeters itself is changed by
// other calls; with no meters, the samples are not examined.
void CASoundPlayer::AccumulateVUMeterInfo(const uint8_t* buffer, int32_t frames)
{
    const auto channels = int32_t(fFormat.channelsPerFrame);
    if (channels > ISoundLevelMeter::kMaxChannels || channels <= 0 || fMeterCount == 0)
        return;
    const bool bigEndian = fFormat.formatFlags & SoundStreamFormat::kFlagBigEndian;
    const uint32_t bits = fFormat.bitsPerChannel;
    const size_t sampleBytes = bits / 8;
    std::array<int32_t, ISoundLevelMeter::kMaxChannels> peaks{};
    std::array<int32_t, ISoundLevelMeter::kMaxChannels> clips{};
    // Clip runs carry over from the last block, so a run across a block boundary is counted whole.
    for (int32_t c = 0; c < channels; ++c)
        clips[size_t(c)] = fClips[size_t(c)];
    for (int32_t f = 0; f < frames; ++f) {
        for (int32_t c = 0; c < channels; ++c) {
            const uint8_t* at = buffer + (size_t(f) * size_t(channels) + size_t(c)) * sampleBytes;
            ScaledSample sample;
            if (bits == 16) {
                const auto value = int16_t(bigEndian ? at[0] << 8 | at[1] : at[1] << 8 | at[0]);
                // The factor takes 32767 to 2147483646, which as a float rounds to 2^31 and so
                // counts as clipped; 32766 stays below. -32767 and -32768 clip as well.
                sample = Scale(float(value) * 65538.0f);
            } else if (bits == 32) {
                const uint32_t raw =
                    bigEndian ? uint32_t(at[0]) << 24 | uint32_t(at[1]) << 16 | uint32_t(at[2]) << 8 | at[3]
                              : uint32_t(at[3]) << 24 | uint32_t(at[2]) << 16 | uint32_t(at[1]) << 8 | at[0];
                const auto value = int32_t(raw);
                sample.clipped = value == INT32_MAX || value == INT32_MIN;
                // std::abs has no defined result for INT32_MIN.
                sample.magnitude = value == INT32_MIN ? INT32_MAX : std::abs(value);
            } else if (bits == 8) {
                sample = Scale(float(int8_t(at[0])) * 16909320.0f);
            } else {
                return;
            }
            int32_t& run = clips[size_t(c)];
            if (sample.clipped)
                ++run;
            else if (run <= kHeldClipRun)
                run = 0;
            peaks[size_t(c)] = std::max(peaks[size_t(c)], sample.magnitude);
        }
    }
    for (int32_t c = 0; c < channels; ++c) {
        // Peaks replace those of the previous block, so the meters see the latest block rather
        // than the loudest since they last looked.
        fPeaks[size_t(c)] = peaks[size_t(c)];
        fClips[size_t(c)] = clips[size_t(c)];
    }
    fLevelsFresh = true;
}

void CASoundPlayer::VUMeterTime()
{
    const auto channels = int32_t(fFormat.channelsPerFrame);
    std::array<int32_t, ISoundLevelMeter::kMaxChannels> peaks{};
    std::array<int32_t, ISoundLevelMeter::kMaxChannels> clips{};
    for (size_t c = 0; c < peaks.size(); ++c) {
        // Reading and clearing in one step means a level stored by the render thread in between is
        // not lost. If no block has come since the last call, the meters get zeros.
        peaks[c] = fPeaks[c].exchange(0);
        clips[c] = fClips[c].exchange(0);
    }
    for (ISoundLevelMeter* meter : fMeters)
        meter->VUMeterTime(peaks.data(), clips.data(), channels);
    fLevelsFresh = false;
}

void CASoundPlayer::PlayerTime()
{
    FeedQueue();
    VUMeterTime();
    // After more than a third of a second without a step, the next Scan starts a new burst at slow
    // speed.
    if (Ticks() - fLastScanTick > kBurstGapTicks)
        fScanStartTick = 0;
    LXThreadYield();
    // The play position counts delivered frames, so this holds only when the last one has left the
    // pipe. fDone follows StopPlaying, which clears it.
    if (fState == kPlaying && fPlayPosition >= fTotal) {
        StopPlaying();
        fDone = true;
    }
}

// Moves one sector at most every 10 ticks, six times a second; calls in between are dropped.
void CASoundPlayer::Step(tScanDirection direction)
{
    const int64_t now = Ticks();
    if (now - fLastScanTick < kStepTicks)
        return;
    fLastScanTick = now;
    SetFramePosition(GetFramePosition() + (direction == kScanBackward ? -1 : 1));
}

void CASoundPlayer::Scan(tScanDirection direction)
{
    const int64_t now = Ticks();
    const int64_t sinceStep = now - fLastScanTick;
    // The start of a burst decides the speed: slow for its first 120 ticks, two seconds, then
    // fast.
    if (sinceStep > kBurstGapTicks || fScanStartTick == 0)
        fScanStartTick = now;
    const bool playing = IsPlaying();
    // While playing, each jump restarts the output, so jumps are more than 9 ticks apart.
    // Otherwise any call in a new tick moves.
    if ((!playing && sinceStep != 0) || sinceStep > kScanStepTicks) {
        const int32_t speed = now - fScanStartTick < kSlowScanTicks ? kSlowScanSpeed : kFastScanSpeed;
        // Playback itself covers about 13 sectors between jumps (10 ticks x 75 / 60 = 12.5), so
        // that much is taken off forward and added backward: at slow speed +52 or -78, a net 65
        // either way. When not playing, elapsed ticks become sectors, rounded: 4 ticks give (300 +
        // 30) / 60 = 5, times speed 5 makes 25.
        int64_t move = 0;
        if (playing)
            move = direction == kScanBackward ? -(kScanJumpSectors * speed + kScanJumpSectors)
                                              : kScanJumpSectors * speed - kScanJumpSectors;
        else
            move =
                (direction == kScanBackward ? -1 : 1) * int64_t(speed) *
                ((std::min<int64_t>(sinceStep, kBurstGapTicks) * kSectorsPerSecond + 30) / kTicksPerSecond);
        const int64_t target = GetFramePosition() + move;
        // Stopping first also keeps SetFramePosition from starting the player again beyond either
        // end.
        if (target < 0 || target > GetNumFrames()) {
            StopPlaying();
            fDone = true;
        }
        // SetFramePosition clears fDone, so it is saved here and put back afterwards.
        const bool done = fDone;
        SetFramePosition(int32_t(std::clamp<int64_t>(target, INT32_MIN / 2, INT32_MAX / 2)));
        fDone = done || fDone;
        fLastScanTick = now;
    }
    PlayerTime();
}

void CASoundPlayer::AddVUMeter(ISoundLevelMeter* meter)
{
    // Null and repeated meters are ignored. The player does not own its meters; one that goes away
    // first must be removed.
    if (meter && std::find(fMeters.begin(), fMeters.end(), meter) == fMeters.end())
        fMeters.push_back(meter);
    fMeterCount = int32_t(fMeters.size());
}

void CASoundPlayer::RemoveVUMeter(ISoundLevelMeter* meter)
{
    std::erase(fMeters, meter);
    fMeterCount = int32_t(fMeters.size());
}

void CASoundPlayer::AnticipateLatency(const LXTimeStamp& until)
{
    int64_t stored = fAnticipation;
    // Keeps the latest time asked for: a failed exchange reloads stored, and the loop ends once
    // that is no earlier than until. A shorter request thus never cuts a longer one.
    while (until.Value() > stored && !fAnticipation.compare_exchange_weak(stored, until.Value())) {
    }
    // Feeds at once, because the caller may be about to keep the main thread busy.
    FeedQueue();
}

void CASoundPlayer::AnticipatePlayerLatency(int milliseconds)
{
    AnticipatePlayerLatency(LXTimeStamp::MillisecondsFromNow(milliseconds));
}

void CASoundPlayer::AnticipatePlayerLatency(const LXTimeStamp& until)
{
    // The message carries a plain void pointer to this local copy, so listeners must not keep it
    // beyond the broadcast.
    LXTimeStamp stamp = until;
    USound::GetBroadcaster().BroadcastMessage(kMsgAnticipateLatency, &stamp);
}

void CASoundPlayer::SetApplicationInBackground(bool background)
{
    gAppInBackground = background;
}
