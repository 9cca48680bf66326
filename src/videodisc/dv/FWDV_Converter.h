#pragma once

// A camcorder's live picture and sound: each DV frame becomes a packet that two queues share; the
// picture is decoded into a picture of the caller, scaled to a rectangle, when the video clock asks for
// it (late frames are skipped while enough wait behind them), and the sound is converted ahead on a
// thread of its own into buffers of 16-bit stereo at 44,100 Hz. Both clocks count seconds.

#include <QImage>
#include <QRect>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace platform::media {
class DVFrameDecoder;
}

using FWDV_Deadline = std::chrono::steady_clock::time_point;
// Waits as long as it takes, or not at all.
constexpr FWDV_Deadline kWaitForever = FWDV_Deadline::max();
constexpr FWDV_Deadline kNoWait = FWDV_Deadline::min();

template <class T>
class FWDV_SharedQueue {
public:
    void Put(T value)
    {
        {
            std::lock_guard lock(fLock);
            fItems.push_back(value);
        }
        fReady.notify_one();
    }
    // The oldest value, or T{} once the deadline has passed or the queue was woken empty.
    T Get(FWDV_Deadline deadline)
    {
        std::unique_lock lock(fLock);
        auto ready = [&] { return !fItems.empty() || fWoken; };
        if (deadline == kWaitForever)
            fReady.wait(lock, ready);
        else if (deadline != kNoWait)
            fReady.wait_until(lock, deadline, ready);
        fWoken = false;
        if (fItems.empty())
            return T{};
        T value = fItems.front();
        fItems.pop_front();
        return value;
    }
    // Wakes a waiting Get with nothing.
    void Wake()
    {
        {
            std::lock_guard lock(fLock);
            fWoken = true;
        }
        fReady.notify_all();
    }
    size_t Count() const
    {
        std::lock_guard lock(fLock);
        return fItems.size();
    }

private:
    mutable std::mutex fLock;
    std::condition_variable fReady;
    std::deque<T> fItems;
    bool fWoken = false;
};

class FWDV_Converter {
public:
    // One frame's bytes, shared by the sound conversion and the drawing.
    struct packet {
        std::atomic<int32_t> count{0};
        std::vector<uint8_t> data;
        static packet* Make(int32_t length, const void* source, int32_t count);
        // Frees the packet when the last holder lets go.
        void Unref();
    };
    enum PacketKind : int32_t { kPacketAudio = 1, kPacketVideo = 2, kPacketAudioVideo = 3 };
    // Sample frames of interleaved left and right 16-bit samples.
    struct audioBuf {
        int32_t capacity = 0;  // bytes
        int32_t frames = 0;
        std::vector<int16_t> samples;
    };

    static constexpr int32_t kOutputRate = 44100;

    // Throws what opening the sound failed with.
    FWDV_Converter(QImage* port, QRect destination, int32_t bitsPerSample, int32_t sampleRate,
                   double frameRate, int32_t bufferFrames);
    virtual ~FWDV_Converter();
    FWDV_Converter(const FWDV_Converter&) = delete;
    FWDV_Converter& operator=(const FWDV_Converter&) = delete;

    // On failure the caller keeps the packet.
    virtual int32_t EnqueueDataPacket(packet* p, PacketKind kind);
    // 1 when a picture was drawn, 0 when none came before the deadline, or a negative code.
    int32_t DequeueVideoFrame(double minClock, double maxClock, int32_t minQueued, FWDV_Deadline deadline,
                              void (*overlay)(void*) = nullptr, void* data = nullptr);
    // The frame count of the buffer handed out (the caller disposes of it), 0 when none came.
    int32_t DequeueAudioBuffer(audioBuf*& buffer, double minClock, double maxClock, int32_t minQueued,
                               FWDV_Deadline deadline);
    int32_t SetDestRect(const QRect& rect);
    // With `toZero` both clocks become 0; otherwise the smaller is taken from both, and the lead returned.
    double ResetClocks(bool toZero);
    int32_t Flush();
    int32_t ChangeAudioPars(int32_t bitsPerSample, int32_t sampleRate);

    // The rate as 16.16 fixed point for the rates the sound conversion takes; 0 for any other.
    static uint32_t RateToCode(int32_t rate);
    static packet* AllocatePacket(const void* source, int32_t length);
    static void ReleasePacket(packet* p);
    static audioBuf* ObtainAudioBuffer(int32_t frames);
    static void DisposeAudioBuffer(audioBuf* buffer);

    double GetVideoClock() const { return fVideoClock; }
    double GetAudioClock() const;
    int32_t GetSampleSize() const { return fSampleSize; }
    int32_t GetSampleRate() const { return fSampleRate; }
    QRect GetDestRect() const;

protected:
    int32_t OpenSound(int32_t bitsPerSample, int32_t sampleRate);
    void CloseSound();
    mutable std::recursive_mutex fLock;

private:
    // Ends the sound conversion and lets go of every queued packet and converted buffer.
    void CloseSoundAndEmpty();
    void FillThread();
    void QueueSound(std::vector<int16_t>& pending, bool last);
    int32_t EndCode() const;

    std::atomic<bool> fStop{false};
    bool fSoundOpen = false;
    QImage* fPort = nullptr;
    QRect fDestination;
    std::unique_ptr<platform::media::DVFrameDecoder> fPictureDecoder;
    double fAudioClock = 0;
    double fVideoClock = 0;
    double fFrameRate = 25;
    int32_t fBufferFrames = 1764;
    int32_t fSampleSize = 0;
    int32_t fSampleRate = 0;
    std::thread fFillThread;
    std::atomic<int32_t> fFillEndCode{0};
    std::atomic<bool> fFillEnded{false};
    FWDV_SharedQueue<packet*> fAudioQueue;
    FWDV_SharedQueue<packet*> fVideoQueue;
    FWDV_SharedQueue<audioBuf*> fSoundQueue;
};

// The DV kind: reads each frame's sound format and reopens the sound conversion when it changes.
class FWDV_DVConverter : public FWDV_Converter {
public:
    FWDV_DVConverter(bool pal, QImage* port, const QRect& destination, int32_t bitsPerSample,
                     int32_t sampleRate);
    int32_t EnqueueDataPacket(packet* p, PacketKind kind) override;

private:
    bool fPAL = false;
    bool fParsed = false;
};
