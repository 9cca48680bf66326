#pragma once

// The codec adapter: MPEG video and audio encoding and decoding behind four entry points and one
// parameter record. A caller fills an MKDL::Params with the kind of work, its settings and its
// callbacks, then calls MKDL_Initialize, MKDL_DoWork and MKDL_Finalize in that order on its own thread;
// the same record may be run again. The callbacks receive the record, whose mOwner leads back to the
// caller.

#include <cstdint>
#include <memory>
#include <span>
#include <variant>
#include <vector>

namespace MKDL {
struct Params;
class Worker;
}  // namespace MKDL

// Filled by the video encoder for each picture it wants, completed by the read callback.
struct MKDLReadFrameCallbackData {
    static constexpr int32_t kModePlanar420 = 0;
    static constexpr int32_t kModePacked422 = 1;  // UYVY: Cb Y0 Cr Y1

    int32_t mFrameNumber = 0;  // from 1
    int32_t mMode = kModePlanar420;
    // Luma, first chroma, second chroma; for the packed mode only the first. They point into the
    // encoder's own buffer, which a callback may fill, or the callback points them at its own picture.
    uint8_t* mPlanes[3] = {nullptr, nullptr, nullptr};
    // The planes' row bytes where the callback points them at its own picture; 0: the width's (twice the
    // width packed, half of it for chroma).
    int32_t mRowBytes[3] = {0, 0, 0};
    // Set by the callback for 3:2 pull-down of an interlaced MPEG-2 encode.
    int32_t mRepeatFirstField = 0;
    // Set by a callback that points the planes at its own picture and lets the encoder hold it until it is
    // coded (see platform::media::VideoPicture::keep): released, the picture's memory is the callback's
    // again.
    std::shared_ptr<const void> mKeep;
};

// Filled by the video decoder for each picture it delivers.
struct MKDLWriteFrameCallbackData {
    static constexpr int32_t kStructureTopField = 1;
    static constexpr int32_t kStructureBottomField = 2;
    static constexpr int32_t kStructureFrame = 3;

    int32_t mWidth = 0;
    int32_t mHeight = 0;
    int32_t mStride = 0;  // of the packed picture: 2 x width
    int32_t mTopFieldFirst = 0;
    int32_t mPictureStructure = kStructureFrame;  // always a frame: both fields are in every picture
    int32_t mRepeatFirstField = 0;
    int32_t mProgressiveSequence = 0;
    int32_t mPacked = 0;  // 1: mPlanes[0] is UYVY; 0: luma, Cb and Cr of 4:2:0
    uint8_t* mPlanes[3] = {nullptr, nullptr, nullptr};
    // Beyond the picture itself: its coding type (1 I, 2 P, 3 B), the display aspect and frame rate
    // (frames per 1000 s) of its sequence, and whether it is a stand-in of zeros for a picture the
    // stream could not show.
    int32_t mPictureType = 0;
    double mDisplayAspect = 0;
    int32_t mFrameRate = 0;
    int32_t mBlank = 0;
};

// The callbacks. Results below 0 are errors that stop the work and are returned from MKDL_DoWork.
// Video encoder: the next picture; -39 ends the stream normally.
using MKDLReadFrameProc = int32_t (*)(MKDL::Params*, MKDLReadFrameCallbackData*);
// Audio encoder: up to `count` 16-bit big-endian samples into `buffer`, the count read (0 at the end).
// Decoders: up to `count` stream bytes, the count read (0 at the end).
using MKDLReadProc = int32_t (*)(MKDL::Params*, void* buffer, int32_t count);
// Encoders: stream bytes.
using MKDLWriteBytesProc = int32_t (*)(MKDL::Params*, const void* bytes, int32_t length);
// Video decoder: one picture.
using MKDLWriteFrameProc = int32_t (*)(MKDL::Params*, const MKDLWriteFrameCallbackData*);
// Audio decoder: big-endian 16-bit interleaved samples of the stream's own rate and channels.
using MKDLWriteSamplesProc = int32_t (*)(MKDL::Params*, int32_t sampleRate, int32_t channels,
                                         const void* samples, int32_t bytes);

namespace MKDL {

enum Kind : int32_t {
    kVideoEncoder = 0,
    kAudioEncoder = 1,
    kVideoDecoder = 2,
    kAudioDecoder = 3,
};

// The entry points' own failures.
constexpr int32_t kErrWork = -1;             // an unknown kind, a codec refusal, an escaped failure
constexpr int32_t kErrDecoderFailed = 9011;  // a decoder stopped by a failure that was no error code
constexpr int32_t kStillCountMax = 32;
constexpr int32_t kVBVUnitBytes = 2048;
constexpr int32_t kVBVUnitsMax = 112;  // the largest decoder buffer of MPEG-2 main level

// One work's record. Members that a kind does not use stay 0.
struct Params {
    int32_t mKind = kVideoEncoder;
    void* mOwner = nullptr;
    int32_t mAltivec = 0;  // the caller's vector-unit flag, not read here

    std::variant<std::monostate, MKDLReadFrameProc, MKDLReadProc> mReadProc;
    // Video decoder: when a frame procedure is given, pictures are delivered packed through it and
    // mPlanarWriteProc is not called.
    std::variant<std::monostate, MKDLWriteBytesProc, MKDLWriteFrameProc, MKDLWriteSamplesProc> mWriteProc;
    MKDLWriteFrameProc mPlanarWriteProc = nullptr;

    // Video encoder.
    int32_t mIsMPEG2 = 0;
    int32_t mWidth = 0;
    int32_t mHeight = 0;
    int32_t mFrameRate = 0;       // frames per 1000 s
    int32_t mAspectIndex = 0;     // MPEG aspect code
    int32_t mFrameRateIndex = 0;  // MPEG frame_rate_code
    int32_t mVBVUnits = 0;        // decoder buffer in units of 2048 bytes
    int32_t mGOPSize = 0;         // N
    int32_t mAnchorDistance = 0;  // M
    int32_t mBitRateMax = 0;
    int32_t mTopFieldFirst = 0;
    int32_t mBitRateMin = 0;
    int32_t mBitRateAverage = 0;
    int32_t mProgressive = 0;
    int32_t mVariableBitRate = 0;
    int32_t mStillCount = 0;  // 0 normal; a power of two for a one-picture stream, stronger as it grows
    int32_t mVCDCompliant = 0;
    int32_t mMotionSearch = 0;
    int32_t mNoSDKOption = 0;
    int32_t mClosedGOP = 0;
    int32_t mThreads = 0;  // slices coded at once; 0 as many as the machine has, up to 8

    // Audio encoder.
    int32_t mLayer = 0;
    int32_t mSampleRate = 0;
    int32_t mChannels = 0;
    int32_t mBitRate = 0;
    int32_t mAudioMode = 0;        // MPEG audio mode; 0 from the channels
    int32_t mErrorProtection = 0;  // CRC in every frame

    // Video decoder.
    int32_t mDecoderOption = 0;
    int32_t mDryRun = 0;  // decode without delivering pictures
    int32_t mBlendFields = 0;
    int32_t mKeyPicturesOnly = 0;

    // The adapter object made by MKDL_Initialize.
    std::unique_ptr<Worker> mObject;

    Params();
    ~Params();
    Params(const Params&) = delete;
    Params& operator=(const Params&) = delete;
    // A thread's record is zeroed for each run by assigning a fresh one.
    Params(Params&&) noexcept;
    Params& operator=(Params&&) noexcept;
};

// The adapter object of one work.
class Worker {
public:
    virtual ~Worker() = default;
    virtual int32_t DoWork() = 0;
};

// What a video encoder makes of its record: the preset its size and format imply, and its rates.
struct VideoPlan {
    int32_t preset = 0;  // MPEG-2: 4 full D1, 3 half D1, 2 others; MPEG-1: 1 SIF, 0 others
    bool pal = false;
    bool constantBitRate = true;
    int32_t bitRate = 0;
    int32_t maxBitRate = 0;
    int32_t averageBitRate = 0;
    int32_t minBitRate = 0;
    int32_t vbvUnits = 0;  // bounded by kVBVUnitsMax
    bool progressive = true;
    bool topFieldFirst = false;
};
VideoPlan PlanVideo(const Params& params);

// A sequence header at the start of `bytes` whose bit_rate_value is 0 gets maxBitRate / 400.
void PatchSequenceBitRate(std::span<uint8_t> bytes, int32_t maxBitRate);

// The MPEG-1 audio bit rate in kbit/s of `index` (1 to 14) in `layer` (1 to 3); 0 for the free format
// and anything outside the table.
int32_t MPEG1AudioBitRate(int32_t layer, int32_t index);

// The index of bitRate / 1000 among the MPEG-1 audio bit rates of `layer` (index 0 is the free format);
// 0 when it is none of them.
int32_t GetAudioDataRateIndex(const Params& audioParams);

// The sink that the encoders write their stream into: bytes gather in one chunk and go to
// WriteCallback whenever more is requested than fits, at every frame notice and at the end.
class CMCOutput {
public:
    static constexpr int32_t kChunkSize = 8 * 1024 * 1024;

    CMCOutput();
    virtual ~CMCOutput();
    CMCOutput(const CMCOutput&) = delete;
    CMCOutput& operator=(const CMCOutput&) = delete;

    static bool IsAvailable() { return true; }

    int32_t UsableBytes() const { return kChunkSize - fBuffered; }
    // Room for n bytes after handing over what is held; null when n exceeds a chunk.
    uint8_t* Request(int32_t n);
    void Confirm(int32_t n);
    // Hands over what is held, then `bytes` themselves.
    int32_t CopyBytes(std::span<const uint8_t> bytes);
    // A frame is complete: hand over what is held.
    int32_t FrameNotice();
    int32_t FrameNotices() const { return fFrameNotices; }

protected:
    virtual int32_t WriteCallback(std::span<const uint8_t> bytes) = 0;
    int32_t HandOver();

private:
    std::vector<uint8_t> fBuffer;
    int32_t fBuffered = 0;
    int32_t fFrameNotices = 0;
};

}  // namespace MKDL

// Nothing to start: the codecs are linked. Kept so that the job can call it as it always has.
void MKDL_Startup();
// Makes the adapter object of `mKind`: 0, -1 for an unknown kind, -50 when the codec cannot be set up.
int32_t MKDL_Initialize(MKDL::Params* params);
// Runs the work to the end of the input: 0, a callback's negative code, -1 for a codec refusal or an
// escaped failure, or a decoder's code.
int32_t MKDL_DoWork(MKDL::Params* params);
// Deletes the adapter object: 0, -1 for an unknown kind, -50 when ending the codec failed.
int32_t MKDL_Finalize(MKDL::Params* params);
