/*
 * Runs a thread that pulls blocks from a render callback at playing speed and writes them to a
 * sound sink. Initialize has to accept a format before Start will launch the thread; Stop ends it,
 * and Start may then follow again. fCallbackLock is held through each callback, while fStateLock
 * guards the stop flag on which the thread sleeps. The pace comes from the number of frames
 * written and the steady clock, not from the sink.
 */
#include "audio/player/CSoundOutputUnit.h"

#include "audio/player/USound.h"
#include "platform/Errors.h"

#include <chrono>
#include <cstring>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// A device is kept this far ahead of the clock, so that a late wake-up is not heard as a gap.
constexpr auto kLead = std::chrono::milliseconds(100);
// A unit that fell this far behind starts its clock again rather than rushing to catch up.
constexpr auto kMostBehind = std::chrono::milliseconds(250);

}  // namespace

std::unique_ptr<CSoundOutputUnit> CSoundOutputUnit::Open(uint32_t deviceId)
{
    if (!platform::media::HasSoundOutput())
        return nullptr;
    std::string uid;
    // A device asked for by id must resolve to a UID; an unknown one gives null instead of falling
    // back to the default.
    if (deviceId != 0) {
        uid = USound::GetUIDForDeviceID(deviceId);
        if (uid.empty())
            return nullptr;
    }
    return std::make_unique<CSoundOutputUnit>(platform::media::MakeDefaultSoundSink(uid), deviceId);
}

CSoundOutputUnit::CSoundOutputUnit(std::unique_ptr<platform::media::SoundSink> sink, uint32_t deviceId)
    : fSink(std::move(sink)), fDeviceId(deviceId)
{
}

CSoundOutputUnit::~CSoundOutputUnit()
{
    // The thread must be joined before the members go: destroying a joinable std::thread
    // terminates the program.
    Stop();
}

int32_t CSoundOutputUnit::Initialize(const SoundStreamFormat& format)
{
    // Render builds each sample from two bytes and divides by the rate, so other layouts are
    // refused here: stereo needs 4 bytes a frame, mono 2. A refusal leaves the earlier format in
    // place.
    const bool playable = format.formatID == SoundStreamFormat::kLinearPCM && format.bitsPerChannel == 16 &&
                          (format.formatFlags & SoundStreamFormat::kFlagSignedInteger) &&
                          !(format.formatFlags & SoundStreamFormat::kFlagFloat) &&
                          (format.channelsPerFrame == 1 || format.channelsPerFrame == 2) &&
                          format.bytesPerFrame == 2 * format.channelsPerFrame && format.sampleRate >= 1;
    if (!playable || !fSink)
        return kErrParam;
    fFormat = format;
    fInitialized = true;
    return 0;
}

int32_t CSoundOutputUnit::SetRenderCallback(SoundRenderProc proc, void* ref)
{
    // Waits for a callback in progress. The callback itself must not call this, as std::mutex
    // cannot be locked twice by one thread.
    const std::scoped_lock guard(fCallbackLock);
    fProc = proc;
    fRef = ref;
    return 0;
}

int32_t CSoundOutputUnit::Start()
{
    if (!fInitialized)
        return kErrParam;
    if (fThread.joinable())
        return 0;
    // No thread exists at this point, so the flag needs no lock.
    fStopping = false;
    fThread = std::thread([this] { Render(); });
    return 0;
}

int32_t CSoundOutputUnit::Stop()
{
    if (!fThread.joinable())
        return 0;
    {
        const std::scoped_lock guard(fStateLock);
        // Set under the lock so that the thread cannot miss the wake-up between testing the flag
        // and going to sleep.
        fStopping = true;
    }
    fWake.notify_all();
    // The sink is halted only after the join, when no further Write can come. Calling Stop from
    // the callback would make the thread join itself.
    fThread.join();
    fSink->Halt();
    return 0;
}

void CSoundOutputUnit::Render()
{
    const auto rate = int32_t(fFormat.sampleRate);
    const auto channels = int32_t(fFormat.channelsPerFrame);
    const bool bigEndian = fFormat.formatFlags & SoundStreamFormat::kFlagBigEndian;
    std::vector<uint8_t> block(size_t(kBlockFrames) * fFormat.bytesPerFrame);
    std::vector<int16_t> samples;
    Clock::time_point origin = Clock::now();
    int64_t heard = 0;
    for (;;) {
        // The time at which the next block is wanted. At 44100 Hz a block lasts 26.7 ms, so the
        // first four, due at -100, -73, -47 and -20 ms, go out without waiting and build the lead;
        // the fifth waits about 7 ms.
        const Clock::time_point due = origin +
                                      std::chrono::duration_cast<Clock::duration>(
                                          std::chrono::duration<double>(double(heard) / fFormat.sampleRate)) -
                                      kLead;
        {
            std::unique_lock lock(fStateLock);
            if (fWake.wait_until(lock, due, [this] { return fStopping; }))
                return;
        }
        if (Clock::now() - due > kMostBehind) {
            // Counting from now makes the next blocks due early again, which rebuilds the lead.
            origin = Clock::now();
            heard = 0;
        }
        SoundOutputBuffer buffer{fFormat.channelsPerFrame, uint32_t(block.size()), block.data()};
        {
            // Held for the whole call; this is what lets SetRenderCallback promise that the old
            // callback has finished.
            const std::scoped_lock guard(fCallbackLock);
            if (fProc)
                fProc(fRef, buffer);
            else
                std::memset(block.data(), 0, block.size());
        }
        // The callback may shorten the block, but a size larger than the block is cut back to it.
        const uint32_t bytes = std::min<uint32_t>(buffer.byteSize, uint32_t(block.size()));
        samples.resize(bytes / 2);
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = bigEndian ? int16_t(block[2 * i] << 8 | block[2 * i + 1])
                                   : int16_t(block[2 * i + 1] << 8 | block[2 * i]);
        fSink->Write(samples, rate, channels);
        // Counts frames, not samples, so that the clock advances by playing time.
        heard += int64_t(samples.size()) / channels;
        // A callback that delivers nothing must not spin the thread.
        if (samples.empty())
            heard += kBlockFrames;
    }
}
