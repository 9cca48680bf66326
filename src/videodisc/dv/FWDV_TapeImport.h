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
#include <memory>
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

// Whether a usable camera answers: opens the reader when needed, and stops the tape to see that it
// takes commands.
class FWDV_CameraCheck {
public:
    enum State : int32_t { kNotComputed = 0, kError = 1, kNoCamera = 2, kRejectsCommands = 3, kReady = 4 };
    FWDV_CameraCheck(FWDV_Reader& reader, FWDV_ErrorSlot& error) : fReader(reader), fError(error) {}
    State ComputeState();
    State GetState() const { return fState; }
    FWDV_ErrorSlot& Error() { return fError; }

private:
    State fState = kNotComputed;
    FWDV_Reader& fReader;
    FWDV_ErrorSlot& fError;
};

// What the import asks of the window layer: the camera-check dialog, the two questions of its alerts
// and the event loop. Without one, no dialog waits for a camera, a stopped import keeps what it has and
// dropped frames are accepted.
class FWDV_ImportWindows {
public:
    virtual ~FWDV_ImportWindows() = default;
    // Shows the "CamcorderCheck" dialog while `check` is neither ready nor in error, computing it again
    // every 500 ms; records -128 in its error when the user cancels. True once the camera is ready.
    virtual bool WaitForCamera(FWDV_CameraCheck& check);
    // Alert 639 after the user stopped an import that has frames: 3 throws the frames away.
    virtual int32_t AskKeepStoppedImport() { return 1; }
    // Alert 640 with the count of dropped frames: 1 throws the import away.
    virtual int32_t AskAcceptDroppedFrames(int32_t /*dropped*/) { return 2; }
    // Lets the main thread's events run once.
    virtual void ProcessOneEvent() {}
};

// The special cancel query: the progress indicator's own stop, which sets the cancel data to 1.
using FWDV_CancelQuery = bool (*)(void*);
FWDV_CancelQuery FWDV_ProgressCancel();

class FWDV_AutomaticImport {
public:
    enum State : int32_t {
        kAutoImportIdle = 0,
        kAutoImportCheckCamera = 1,
        kAutoImportRewinding = 2,
        kAutoImportImporting = 3,
        kAutoImportDone = 4,
        kAutoImportEndOfTape = 5,
    };
    FWDV_AutomaticImport(CProgressIndicator* progress, const TFSSpec* file, bool rewindFirst,
                         FWDV_CancelQuery cancelQuery, void* cancelData, FWDV_Reader::Receiver* receiver,
                         int32_t frameLimit, bool pal, FWDV_DeviceLayer* layer = nullptr,
                         FWDV_ImportWindows* windows = nullptr, FWDV_Now now = {});
    ~FWDV_AutomaticImport();
    FWDV_AutomaticImport(const FWDV_AutomaticImport&) = delete;
    FWDV_AutomaticImport& operator=(const FWDV_AutomaticImport&) = delete;

    // 0, 1 when no camera became ready or the user cancelled, or the failure's code.
    int32_t DoIt(TRackPtr<FWDV_StoreArray>& output, std::vector<SVideoSegment>& segments);
    void PollTermination(int32_t milliseconds);
    void SetState(State state, bool poll);
    State GetState() const { return fState; }
    FWDV_Reader& GetReader() { return fReader; }

private:
    bool Cancelled();
    void TellReceiver(FWDV_Transport::State state);
    void Run(TRackPtr<FWDV_StoreArray>& output, std::vector<SVideoSegment>& segments);
    double FractionDone();

    FWDV_Reader::Receiver* fReceiver = nullptr;
    FWDV_Reader fReader;
    std::unique_ptr<FWDV_SequenceImporter> fImporter;
    State fState = kAutoImportIdle;
    State fShownState = kAutoImportIdle;
    FWDV_Clock::time_point fStateStart;
    CProgressIndicator* fProgress = nullptr;
    const TFSSpec* fFile = nullptr;
    bool fRewindFirst = false;
    FWDV_CancelQuery fCancelQuery = nullptr;
    void* fCancelData = nullptr;
    int32_t fFrameLimit = -1;
    double fExpectedSeconds = 3600.0;
    double fRewindShare = 0;
    bool fPAL = false;
    bool fUserStopped = false;
    bool fProgressCancelled = false;
    FWDV_ImportWindows fNoWindows;
    FWDV_ImportWindows* fWindows = nullptr;
    FWDV_Now fNow;
};

// The whole import; `output` is cleared first.
int32_t FWDV_DoAutomaticImport(CProgressIndicator* progress, TRackPtr<FWDV_StoreArray>& output,
                               std::vector<SVideoSegment>& segments, const TFSSpec* file, bool rewindFirst,
                               FWDV_CancelQuery cancelQuery, void* cancelData,
                               FWDV_Reader::Receiver* receiver, int32_t frameLimit, bool pal,
                               FWDV_DeviceLayer* layer = nullptr, FWDV_ImportWindows* windows = nullptr);
