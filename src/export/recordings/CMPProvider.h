#pragma once

// The whole elementary-stream frames of one PID of a transport-stream recording, in file order, each
// with its presentation time (90 kHz) and kind: MPEG-1/2 pictures, MPEG-4 VOPs, H.264 access units,
// MPEG audio, AC-3 and ADTS AAC frames. A caller positions the provider with Reset and SetMark, then
// calls NextFrame until it answers null.

#include "export/recordings/MPEGChunkLocator.h"
#include "media/streams/recordings/ESXDemux.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

class CMPDataSource;
struct ESXFileInfoChoice;
class TFSSpec;

class CMPProvider {
public:
    static constexpr int32_t kAudioCapacity = 0x10000;
    static constexpr int32_t kVideoCapacity = 0x800000;
    // Writable bytes before every frame handed out: the AVI writer puts its chunk header there.
    static constexpr int32_t kHeadroom = 8;
    static constexpr int32_t kSlack = 4096;
    static constexpr int32_t kTimeStamps = 16;

    // `cancel` (may be null) is polled before and during every read.
    explicit CMPProvider(const std::atomic<bool>* cancel);
    virtual ~CMPProvider();
    CMPProvider(const CMPProvider&) = delete;
    CMPProvider& operator=(const CMPProvider&) = delete;

    // `type` is 'mp1v', 'mp2v', 'mpv ', 'mp4v', 'h264', 'mpa ', 'ac-3' or 'aac '. 0, or -50 without a
    // source.
    virtual int32_t InitWithDataSource(CMPDataSource* source, uint32_t type, int32_t pid);
    // Forgets the bytes and time stamps held; the mark stays.
    virtual void Reset();
    virtual int64_t GetLength() const { return fLength; }
    virtual int64_t GetMark() const { return fMark; }
    // Clamped to the file and rounded down to a whole packet; answers the mark.
    virtual int64_t SetMark(int64_t mark);
    // The next payload of the PID after its PES header, or null at the end; the PES time stamp when the
    // packet starts one, else 0. Throws the read error of a damaged file.
    virtual const uint8_t* NextData(int32_t& length, int64_t& pts);
    // The next whole frame (valid until the next call), or null at the end, on cancel or for an unknown
    // type. `repeat` asks an audio stream for a silent frame like the last one instead; null before the
    // first. Throws -50 when a video stream loses its frame boundaries.
    virtual uint8_t* NextFrame(int32_t& length, int64_t& pts, int32_t& kind, bool repeat);
    uint32_t GetType() const { return fType; }
    int32_t FramesHandedOut() const { return fFrames; }
    // The last audio frame's description: rate, channels, samples a frame.
    const ESXAudioInfo& AudioInfo() const { return fAudioInfo; }

    // The streams worth exporting: the video one and the recorder's preferred sound, else the first.
    // 0, or -50 for a file that is missing or no recording.
    static int32_t GetFileInfo(const TFSSpec& file, int64_t probePosition, ESXVideoInfo& video,
                               ESXAudioInfo& audio);

private:
    using StartFinder = int32_t (*)(const uint8_t*, int32_t, int32_t&);
    using LengthFinder = int32_t (*)(const uint8_t*, int32_t, bool, int32_t, int32_t&);

    bool Cancelled() const { return fCancel != nullptr && fCancel->load(std::memory_order_relaxed); }
    bool IsAudio() const;
    void ReleaseChunk();
    void Consume(int32_t count);
    void DropHandedOut();
    // Appends the next payload; false at the end of the stream or when it would not fit.
    bool ReadMore(bool stampFollowers);
    uint8_t* NextVideoFrame(int32_t& length, int64_t& pts, int32_t& kind, StartFinder start,
                            LengthFinder measure);
    uint8_t* NextAudioFrame(int32_t& length, int64_t& pts, int32_t& kind, bool repeat);
    // The offset of the first audio header and its frame's length, or -1.
    int32_t FindAudioSync(bool confirm, ESXAudioInfo& info) const;
    void MakeRepeatFrame(int32_t frameLength);

    uint32_t fType = 0;
    int32_t fPID = -1;
    int64_t fLength = 0;
    int64_t fMark = 0;
    CMPDataSource* fSource = nullptr;
    const std::atomic<bool>* fCancel = nullptr;
    const uint8_t* fChunk = nullptr;
    int64_t fChunkStart = 0;
    int64_t fChunkLength = 0;
    int32_t fContinuity = -1;
    std::vector<uint8_t> fBuffer;
    int32_t fCapacity = 0;
    int32_t fHeld = 0;
    int32_t fHandedOut = 0;
    int64_t fStreamPosition = 0;
    std::array<PTSLocator, kTimeStamps> fTimeStamps{};
    std::vector<uint8_t> fRepeat;
    int32_t fRepeatLength = 0;
    double fFrameDuration = 0;
    ESXAudioInfo fAudioInfo;
    int32_t fFrames = 0;
    int32_t fScanStart = 0;
    bool fSynced = false;
    bool fEnded = false;
};
