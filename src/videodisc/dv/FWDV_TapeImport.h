#pragma once

// Importing a camcorder's tape: while the tape plays, every frame is appended to one DV file, cut
// into scenes where the title time code or the recording time jumps, and marked where the sound
// format changes. The scenes come out as DV stores over that file, collected in a store array; the
// sound runs as segments.

#include "videodisc/dv/FWDV_Reader.h"
#include "videodisc/dv/FWDV_Store.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

class CProgressIndicator;
class TFSSpec;

// A run of DV data with one sound format: while importing, the position in the tape file where it
// starts; in the result, its length.
struct SVideoSegment {
    int64_t size = 0;
    int32_t bitsPerSample = 0;  // 12, 16 or 20; 0 when no frame of the run was read
};

// The import's own normal end, never shown as an error.
constexpr int32_t kImportFinished = int32_t(0xBEABABE2);

using FWDV_Clock = std::chrono::steady_clock;
using FWDV_Now = std::function<FWDV_Clock::time_point()>;

// The first error wins; kImportFinished counts as one.
class FWDV_ErrorSlot {
public:
    // Stores `error` while the slot holds 0 or `ifError`; answers the slot's value.
    int32_t DoSetError(int32_t error, int32_t ifError = 0);
    int32_t GetError() const;
    std::recursive_mutex& Lock() { return fLock; }

private:
    mutable std::recursive_mutex fLock;
    int32_t fError = 0;
};

class FWDV_SceneDetector {
public:
    enum : int32_t { kSceneBreak = 1, kSoundChanged = 2 };
    // The bits of what this frame shows.
    int32_t Detect(const unsigned char* frame, int32_t length, int32_t frameRate);
    int32_t GetSampleSize() const { return fSampleSize; }

private:
    static constexpr int64_t kNoPosition = -1000000000000;
    int32_t fCount = 0;
    int64_t fLastTitle = kNoPosition;
    int64_t fLastRecording = kNoPosition;
    int32_t fSampleRate = 0;
    int32_t fSampleSize = 0;
};

class FWDV_SequenceImporter : public FWDV_Reader::Receiver {
public:
    // Takes the reader's frames in front of its receiver, starts reading and plays the tape. Throws
    // -50 for a closed reader, or what starting failed with. `file` null: a temporary tape file.
    FWDV_SequenceImporter(FWDV_Reader& reader, bool splitScenes, const TFSSpec* file, int32_t frameLimit,
                          FWDV_Now now = {});
    ~FWDV_SequenceImporter() override;
    FWDV_SequenceImporter(const FWDV_SequenceImporter&) = delete;
    FWDV_SequenceImporter& operator=(const FWDV_SequenceImporter&) = delete;

    bool ReceiveData(const unsigned char* data, int32_t length) override;
    void CloseCurrentScene();
    void MarkAudioSplit();
    // The tape file stays, and the last sound run is closed.
    void MarkSuccess();
    void GetSegments(std::vector<SVideoSegment>& out) const;
    // Null while the import runs.
    TRackPtr<FWDV_StoreArray> GetOutput();
    void Stop();
    void IdleLoop();
    bool SeemsToBeEndOfTape() const;

    int32_t GetError() const { return fError.GetError(); }
    int32_t GetFramesWritten() const { return fFramesWritten; }
    TRackPtr<FWDV_FileStore> GetTapeFile() const { return fTapeFile; }
    void SetDeleteTapeFile(bool remove);

private:
    FWDV_ErrorSlot fError;
    FWDV_Reader& fReader;
    FWDV_SceneDetector fDetector;
    TRackPtr<FWDV_FileStore> fTapeFile;
    TRackPtr<FWDV_StoreArray> fOutput;
    TRackPtr<FWDV_DVStore> fCurrentScene;
    FWDV_Now fNow;
    FWDV_Clock::time_point fLastData;
    FWDV_Clock::time_point fNextTransportCheck;
    FWDV_Reader::Receiver* fPreviousReceiver = nullptr;
    int32_t fFramesWritten = 0;
    int32_t fFrameLimit = -1;
    bool fSplitScenes = true;
    std::vector<SVideoSegment> fAudioMarks;
};
