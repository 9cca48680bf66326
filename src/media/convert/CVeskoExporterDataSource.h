#pragma once

#include "core/threads/LXCondition.h"
#include "core/threads/LXMutex.h"
#include "media/convert/settings/TMediaSettings.h"
#include "media/convert/threads/CMediaMuxer.h"

#include <atomic>
#include <cstdint>
#include <vector>

class CVeskoExporter;
class CVeskoExportThread;

// Answers of the data source besides 0, -39 (end of data), -50 and -128: the consumer went back in
// time, the current run was ended, and the same request must be made again once the job has started
// the next run.
constexpr int16_t kExportSourceRestart = 1234;

// The end of the job's pass-1 pipeline in an export: it keeps the decoded streams in the job's queues
// and serves the export thread's requests by frame number and audio time. It repeats the last frame,
// inserts silence or drops samples to line the sound up with the pictures, and ends the run when the
// consumer asks for an earlier time (a second encoding pass).
class CVeskoExporterDataSource : public CMediaMuxer {
public:
    // The job's first time stamps (90 kHz, -1 until known); either may be null.
    CVeskoExporterDataSource(CVeskoExportThread* thread, int64_t* firstVideoTime, int64_t* firstAudioTime);
    ~CVeskoExporterDataSource() override;

    bool HasVideo() const { return fVideoQueue != nullptr || GetSrcQueues(0) != nullptr; }
    bool HasAudio() const { return fAudioQueue != nullptr || GetSrcQueues(1) != nullptr; }
    // Makes the audio queue drop what is written, so that its producer never blocks on a consumer
    // that reads only pictures.
    void SetIgnoreAudio(bool ignore);

    // The picture at `time` (the consumer's time scale, `frameDuration` units a frame) into `buffer`,
    // exactly `length` bytes.
    int16_t ObtainVideoImage(int64_t time, int32_t frameDuration, void* buffer, int32_t length);
    // The samples at `time` (sample frames) into `buffer`: at most `length` bytes, `length` receives
    // the bytes delivered.
    int16_t ObtainAudioFrame(int64_t time, void* buffer, int32_t& length);

    // The export thread is done with it.
    void ForgetExporter();
    // Ends the current run: the consumer went back in time or the run is over.
    void Terminate();
    // Drains what is left so that the job's producers do not block.
    void FlushQueues();

    int32_t Initialize() override { return 0; }
    void Finalize() override {}
    int32_t EncodeSelf() override;

    int32_t GetVideoFramesRead() const { return fVideoFramesRead; }
    int32_t GetAudioBlocksRead() const { return fAudioBlocksRead; }

private:
    // The thread pointer under its test-and-set guard.
    CVeskoExportThread* TakeThread(bool clear);
    void SettleAlignment();
    int16_t ReadVideoUpTo(int64_t wanted, void* buffer, int32_t length);
    int16_t ReadAudio(void* buffer, int32_t& length);
    void KeepAudioBlock(const void* data, int32_t length);
    // After a kill: returns once `thread` no longer holds this source.
    void AwaitRelease(CVeskoExportThread* thread);

    std::atomic_flag fThreadGuard = ATOMIC_FLAG_INIT;
    CVeskoExportThread* fThread = nullptr;
    CVeskoExporter* fExporter = nullptr;
    TMediaSettingsSystem fSettings{};
    CMediaEncoderBufferQueues* fVideoQueue = nullptr;
    CMediaEncoderBufferQueues* fAudioQueue = nullptr;
    bool fVideoAtEnd = false;
    bool fAudioAtEnd = false;
    std::atomic<bool> fFailed{false};
    std::atomic<bool> fReleased{false};
    LXMutex fMutex;
    LXCondition fCondition;
    int64_t fLastAudioTime = -1;
    std::vector<uint8_t> fLastFrame;
    std::vector<uint8_t> fLastAudio;
    int32_t fVideoFramesRead = 0;
    int32_t fAudioBlocksRead = 0;
    int64_t* fFirstVideoTime = nullptr;
    int64_t* fFirstAudioTime = nullptr;
    bool fAlignmentSettled = false;
    int64_t fAlignment = 0;  // sample frames: positive still to drop, negative silence still to insert
    int32_t fBytesPerFrame = 0;
};
