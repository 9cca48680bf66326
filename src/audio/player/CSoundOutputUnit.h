#pragma once

#include "platform/media/SoundSink.h"

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

// The format of the frames a render callback delivers.
struct SoundStreamFormat {
    static constexpr uint32_t kLinearPCM = 0x6C70636D;  // 'lpcm'
    static constexpr uint32_t kFlagFloat = 1;
    static constexpr uint32_t kFlagBigEndian = 2;
    static constexpr uint32_t kFlagSignedInteger = 4;
    static constexpr uint32_t kFlagPacked = 8;

    double sampleRate = 44100.0;
    uint32_t formatID = kLinearPCM;
    uint32_t formatFlags = kFlagBigEndian | kFlagSignedInteger | kFlagPacked;
    uint32_t bytesPerPacket = 4;
    uint32_t framesPerPacket = 1;
    uint32_t bytesPerFrame = 4;
    uint32_t channelsPerFrame = 2;
    uint32_t bitsPerChannel = 16;
};

// One block the output asks for: the callback fills `byteSize` bytes at `data` and may shorten it.
struct SoundOutputBuffer {
    uint32_t channels = 0;
    uint32_t byteSize = 0;
    void* data = nullptr;
};

// Answers 0; runs on the output's own thread and must never wait.
using SoundRenderProc = int32_t (*)(void* ref, SoundOutputBuffer& buffer);

// An output stream that pulls frames through a render callback at the pace they are heard and hands them
// to a sound sink: the device, or the wave file that QUILVAR_SOUND_FILE names. Used from one thread (the
// main thread); the callback runs on the unit's thread.
class CSoundOutputUnit {
public:
    // The unit for an output device (0: the default one); null when sound has nowhere to go.
    static std::unique_ptr<CSoundOutputUnit> Open(uint32_t deviceId);

    CSoundOutputUnit(std::unique_ptr<platform::media::SoundSink> sink, uint32_t deviceId);
    ~CSoundOutputUnit();
    CSoundOutputUnit(const CSoundOutputUnit&) = delete;
    CSoundOutputUnit& operator=(const CSoundOutputUnit&) = delete;

    // Only 16-bit signed packed integers, one or two channels, at a positive rate; else -50.
    int32_t Initialize(const SoundStreamFormat& format);
    uint32_t CurrentDevice() const { return fDeviceId; }
    // When this returns the old callback is not running and will not run again; null removes it.
    int32_t SetRenderCallback(SoundRenderProc proc, void* ref);
    // -50 before Initialize.
    int32_t Start();
    // Returns when the unit's thread has ended; what still waited to be heard is dropped.
    int32_t Stop();
    bool IsRunning() const { return fThread.joinable(); }

    // Frames in one pull of the callback (about 27 ms).
    static constexpr uint32_t kBlockFrames = 1176;

private:
    void Render();

    std::unique_ptr<platform::media::SoundSink> fSink;
    uint32_t fDeviceId = 0;
    SoundStreamFormat fFormat;
    bool fInitialized = false;

    std::mutex fCallbackLock;
    SoundRenderProc fProc = nullptr;
    void* fRef = nullptr;

    std::mutex fStateLock;
    std::condition_variable fWake;
    bool fStopping = false;
    std::thread fThread;
};
