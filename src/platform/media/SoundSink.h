#pragma once

// Where a player's decoded sound goes: the sound device, or a wave file for a machine without one (and
// for anyone who wants to hear afterwards what was played). A sink is used from one thread, the one
// that owns the playback.

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace platform::media {

class SoundSink {
public:
    virtual ~SoundSink() = default;

    // 16-bit samples, channels interleaved. A new rate or channel count starts a new run of sound.
    virtual void Write(std::span<const int16_t> samples, int32_t rate, int32_t channels) = 0;
    // Playback paused or stopped: whatever still waits to be heard is dropped.
    virtual void Halt() = 0;
};

// The output device whose persistent id is `deviceUid` (SoundDevices.h), or the default one for an empty
// id or a device that is gone; sound goes nowhere while there is none.
std::unique_ptr<SoundSink> MakeDeviceSoundSink(std::string deviceUid = {});

// 16-bit PCM wave files. The first run of sound goes to `path`; each later run of another rate or channel
// count goes to the next numbered file beside it ("name-2.wav", "name-3.wav" ...). The header is kept
// current after every write, so a file reads whole while it grows. A file that cannot be written ends
// the writing; playback goes on without sound.
std::unique_ptr<SoundSink> MakeWaveFileSoundSink(std::string path);

// The wave file that QUILVAR_SOUND_FILE names, when it names one; else the sound device `deviceUid`.
std::unique_ptr<SoundSink> MakeDefaultSoundSink(std::string deviceUid = {});
// Sound has somewhere to go: the wave file, or at least one output device.
bool HasSoundOutput();

}  // namespace platform::media
