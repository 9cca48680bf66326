/*
 * Copies footage from a DV camera into one tape file and cuts it into scenes, showing progress and
 * letting the user stop. FWDV_AutomaticImport checks the camera, rewinds if asked, then polls a
 * FWDV_SequenceImporter until its error slot is filled. The reader hands frames to that importer,
 * which appends them to the tape file and has a detector look for breaks. In the slot,
 * kImportFinished stands for a normal end. The importer must go before the reader closes, as its
 * destructor still sends commands.
 */
#include "videodisc/dv/FWDV_TapeImport.h"

#include "core/Failure.h"
#include "core/LException.h"
#include "core/Log.h"
#include "media/streams/video/DVFrameParameters.h"
#include "platform/Errors.h"

#include "core/CProgressIndicator.h"

#include <cstdlib>
#include <thread>

namespace {

constexpr int32_t kFramesBeforeABreak = 25;
constexpr int64_t kBreakJump = 75;
constexpr int32_t kMaxScenes = 200;
constexpr auto kFirstTransportCheck = std::chrono::seconds(4);
constexpr auto kTransportCheckInterval = std::chrono::milliseconds(200);
// Silence of 5 s only changes what the progress display shows, and new data reverses it; after 15
// s the import ends.
constexpr auto kEndOfTapeSilence = std::chrono::seconds(5);
constexpr auto kFinishedSilence = std::chrono::seconds(15);
constexpr int32_t kRatePAL = 25;
constexpr int32_t kRateNTSC = 30;

}  // namespace

// ---- FWDV_ErrorSlot --------------------------------------------------------------------------------

int32_t FWDV_ErrorSlot::DoSetError(int32_t error, int32_t ifError)
{
    std::lock_guard lock(fLock);
    // The first code stays: a later one gets in only if the slot is empty or holds `ifError`. With
    // 0 as the new code this clears one particular error and leaves others alone. The result is
    // what the slot holds afterwards, which may not be the code passed in.
    if (fError == 0 || fError == ifError)
        fError = error;
    return fError;
}

int32_t FWDV_ErrorSlot::GetError() const
{
    std::lock_guard lock(fLock);
    return fError;
}

// ---- FWDV_SceneDetector ----------------------------------------------------------------------------

int32_t FWDV_SceneDetector::Detect(const unsigned char* frame, int32_t length, int32_t frameRate)
{
    int32_t tcSeconds = 0, tcFrames = 0, rate = 0, bits = 0, recSeconds = 0, recFrames = 0;
    bool start = false;
    if (!frame || length < 0 ||
        DVF_ExtractPars(std::span(frame, size_t(length)), tcSeconds, tcFrames, rate, bits, true, &start,
                        &recSeconds, &recFrames) != 0) {
        // An unreadable frame still counts towards the frames since the last break but leaves the
        // last positions alone, so the next readable frame is compared with the last readable one.
        ++fCount;
        return 0;
    }
    int32_t result = 0;
    if (fSampleRate == 0)
        fSampleRate = rate;
    else if (fSampleRate != rate) {
        fSampleRate = rate;
        result |= kSoundChanged;
    }
    if (fSampleSize == 0)
        fSampleSize = bits;
    else if (fSampleSize != bits) {
        fSampleSize = bits;
        result |= kSoundChanged;
    }
    const int64_t title = int64_t(frameRate) * tcSeconds + tcFrames;
    const int64_t recording = int64_t(frameRate) * recSeconds + recFrames;
    // A jump in either position, forwards or backwards, is a break: from 2500 to 2575 is still
    // continuous, to 2576 is not. The count must exceed 25 and restarts at a break, so a scene
    // between two breaks has at least 26 frames.
    if (fLastTitle != kNoPosition && fCount > kFramesBeforeABreak &&
        (std::llabs(title - fLastTitle) > kBreakJump ||
         std::llabs(recording - fLastRecording) > kBreakJump)) {
        result |= kSceneBreak;
        fCount = 0;
    }
    fLastTitle = title;
    fLastRecording = recording;
    ++fCount;
    return result;
}

// ---- FWDV_SequenceImporter -------------------------------------------------------------------------

FWDV_SequenceImporter::FWDV_SequenceImporter(FWDV_Reader& reader, bool splitScenes, const TFSSpec* file,
                                             int32_t frameLimit, FWDV_Now now)
    : fReader(reader), fNow(now ? std::move(now) : FWDV_Now([] { return FWDV_Clock::now(); })),
      fFrameLimit(frameLimit), fSplitScenes(splitScenes)
{
    if (!reader.IsOpen())
        LException::Throw(kErrParam);
    fLastData = fNow();
    // IdleLoop ends the import when the camera is not playing, so the first check leaves the tape
    // 4 s to start.
    fNextTransportCheck = fLastData + kFirstTransportCheck;
    fTapeFile = file ? new FWDV_FileStore(*file) : new FWDV_FileStore();
    // Until MarkSuccess the tape file is disposable: an import that fails or is abandoned takes it
    // along.
    fTapeFile->SetDeleteWhenDestroyed(true);
    fOutput = new FWDV_StoreArray();
    // The tape file and the array must exist before this object becomes the receiver, since
    // ReceiveData uses both. The former receiver is kept, to be passed the frames and put back at
    // the end.
    fPreviousReceiver = reader.GetReceiver();
    reader.SetReceiver(this);
    int32_t error = reader.StartReading();
    if (error == kNoErr)
        error = reader.AVCCommand(kAVCPlay, kAVCPlayForward, true, 0, nullptr, nullptr, false);
    // A constructor that throws gets no destructor call, so reading is stopped and the former
    // receiver restored here.
    if (error != kNoErr) {
        reader.StopReading();
        reader.SetReceiver(fPreviousReceiver);
        LException::Throw(error);
    }
}

FWDV_SequenceImporter::~FWDV_SequenceImporter()
{
    const int32_t stop = fReader.AVCCommand(kAVCWind, kAVCWindStop, true, 0, nullptr, nullptr, false);
    if (stop != kNoErr)
        fError.DoSetError(stop);
    fReader.StopReading();
    fReader.SetReceiver(fPreviousReceiver);
}

void FWDV_SequenceImporter::SetDeleteTapeFile(bool remove)
{
    if (fTapeFile)
        fTapeFile->SetDeleteWhenDestroyed(remove);
}

bool FWDV_SequenceImporter::ReceiveData(const unsigned char* data, int32_t length)
{
    // CloseCurrentScene takes the same lock again further down, so it has to be re-entrant.
    std::lock_guard lock(fError.Lock());
    if (fError.GetError() != 0)
        return false;
    fLastData = fNow();
    if (fCurrentScene) {
        const int32_t rate = fReader.IsPALDevice() ? kRatePAL : kRateNTSC;
        const int32_t seen = fDetector.Detect(data, length, rate);
        if (fAudioMarks.empty())
            fAudioMarks.push_back({0, fDetector.GetSampleSize()});
        // Closing before the write makes the frame that shows the break the first of the next
        // scene. Likewise a sound mark set here lies at the start of this frame.
        if (fSplitScenes && (seen & FWDV_SceneDetector::kSceneBreak))
            CloseCurrentScene();
        if (seen & FWDV_SceneDetector::kSoundChanged)
            MarkAudioSplit();
    }
    if (fError.GetError() == 0 && !fCurrentScene) {
        try {
            // The scene starts at the tape file's present end with length 0 and grows as frames
            // are written at its own end.
            fCurrentScene = new FWDV_DVStore(TRackPtr<FWDV_Store>(fTapeFile), fTapeFile->GetLength(), 0, -1);
        } catch (...) {
            LogCaught();
            fError.DoSetError(kErrNotEnoughMemory);
        }
    }
    if (fError.GetError() == 0) {
        if (int32_t error = fCurrentScene->Write(data, fCurrentScene->GetLength(), length))
            fError.DoSetError(error);
        ++fFramesWritten;
        if (fPreviousReceiver)
            fPreviousReceiver->ReceiveData(data, length);
    }
    return fError.GetError() == 0;
}

void FWDV_SequenceImporter::CloseCurrentScene()
{
    std::lock_guard lock(fError.Lock());
    // kImportFinished must pass here, because GetOutput closes the last scene after the import has
    // ended. Any other code leaves the open scene out of the output.
    const int32_t error = fError.GetError();
    if (error != 0 && error != kImportFinished)
        return;
    // A store cannot be resized while an array holds it, so a scene is added only once it is
    // complete. Empty scenes are dropped.
    if (fCurrentScene && fCurrentScene->GetLength() > 0)
        if (!fOutput->InsertMember(TRackPtr<FWDV_Store>(fCurrentScene), fOutput->GetMemberCount()))
            fError.DoSetError(kErrNotEnoughMemory);
    fCurrentScene = nullptr;
}

void FWDV_SequenceImporter::MarkAudioSplit()
{
    fAudioMarks.push_back({fTapeFile->GetLength(), fDetector.GetSampleSize()});
}

void FWDV_SequenceImporter::MarkSuccess()
{
    // The scenes are ranges of the tape file, so it has to outlive the importer. The mark at its
    // end closes the last sound segment.
    fTapeFile->SetDeleteWhenDestroyed(false);
    MarkAudioSplit();
}

void FWDV_SequenceImporter::GetSegments(std::vector<SVideoSegment>& out) const
{
    out.clear();
    // Each segment runs between two neighbouring marks and takes the sample size of the earlier
    // one. Marks at 0 with 16 bits, 14400000 with 12 and 21600000 with 12 give 14400000 bytes of
    // 16 bits and 7200000 of 12.
    for (size_t i = 1; i < fAudioMarks.size(); ++i)
        out.push_back({fAudioMarks[i].size - fAudioMarks[i - 1].size, fAudioMarks[i - 1].bitsPerSample});
}

TRackPtr<FWDV_StoreArray> FWDV_SequenceImporter::GetOutput()
{
    if (fError.GetError() == 0)
        return {};
    CloseCurrentScene();
    return fOutput;
}

void FWDV_SequenceImporter::Stop()
{
    std::lock_guard lock(fError.Lock());
    if (int32_t error = fReader.AVCCommand(kAVCWind, kAVCWindStop, true, 0, nullptr, nullptr, false))
        fError.DoSetError(error);
    fError.DoSetError(kImportFinished);
}

void FWDV_SequenceImporter::IdleLoop()
{
    bool check = false;
    {
        std::lock_guard lock(fError.Lock());
        const auto now = fNow();
        if (fReader.IsInterrupted())
            fError.DoSetError(kErrDVInterrupted);
        if (fOutput->GetMemberCount() >= kMaxScenes || now - fLastData > kFinishedSilence)
            fError.DoSetError(kImportFinished);
        if (fFrameLimit >= 0 && fFramesWritten >= fFrameLimit)
            fError.DoSetError(kImportFinished);
        if (now >= fNextTransportCheck) {
            fNextTransportCheck = now + kTransportCheckInterval;
            check = true;
        }
    }
    // The camera is asked outside the lock: ReceiveData needs the same lock, and holding it during
    // the command would keep frames waiting.
    if (!check || fError.GetError() != 0)
        return;
    int32_t opcode = 0, mode = 0;
    if (int32_t error = fReader.AVCGetTransportState(opcode, mode))
        fError.DoSetError(error);
    else if (opcode != kAVCPlay || mode != kAVCPlayForward)
        fError.DoSetError(kImportFinished);  // the tape stopped, ended, or the user worked the camera
}

bool FWDV_SequenceImporter::SeemsToBeEndOfTape() const
{
    return fOutput->GetMemberCount() >= kMaxScenes || fNow() - fLastData > kEndOfTapeSilence;
}

// ---- Camera check ----------------------------------------------------------------------------------

FWDV_CameraCheck::State FWDV_CameraCheck::ComputeState()
{
    if (fError.GetError() == 0 && !fReader.IsOpen()) {
        if (int32_t error = fReader.Open())
            fError.DoSetError(error);
        // A missing device is not kept as an error: the slot is cleared so that a later call tries
        // to open the reader again.
        if (fError.GetError() == kErrNoDVDevice) {
            fError.DoSetError(0, kErrNoDVDevice);
            fState = kNoCamera;
            return fState;
        }
    }
    if (fError.GetError() == 0 && fReader.IsOpen()) {
        if (fReader.IsInterrupted()) {
            fReader.Close();
            fState = kNoCamera;
            return fState;
        }
        // The stop command also serves as a probe. A timeout counts as no camera, a rejection
        // leaves the reader open, and neither fills the slot, so the check can be repeated. Other
        // failures are recorded and end in kError.
        const int32_t stop = fReader.AVCCommand(kAVCWind, kAVCWindStop, true, 0, nullptr, nullptr, false);
        if (stop == kErrAVCTimeout) {
            fReader.Close();
            fState = kNoCamera;
            return fState;
        }
        if (stop == kErrAVCRejected) {
            fState = kRejectsCommands;
            return fState;
        }
        if (stop != kNoErr)
            fError.DoSetError(stop);
    }
    fState = fError.GetError() == 0 ? kReady : kError;
    return fState;
}

bool FWDV_ImportWindows::WaitForCamera(FWDV_CameraCheck& check)
{
    // Without a dialog nobody can plug a camera in while we wait.
    return check.GetState() == FWDV_CameraCheck::kReady;
}

// ---- Automatic import ------------------------------------------------------------------------------

namespace {

constexpr int16_t kImportStatusList = 18101;
constexpr int16_t kImportStatusFirst = 86;  // + the state
constexpr int64_t kProgressTotal = 1000;
constexpr double kRewindSeconds = 140.0;
constexpr double kFrameRatePAL = 25.0;
constexpr double kFrameRateNTSC = 29.97;
constexpr double kUnlimitedSeconds = 3600.0;
constexpr double kExtraSeconds = 1800.0;
constexpr int kMaxExtensions = 5;
constexpr int32_t kAnswerDiscardImport = 3;
constexpr int32_t kAnswerDiscardDropped = 1;

// The marker of the progress indicator's own stop.
bool SpecialCancel(void*)
{
    return false;
}

double Seconds(FWDV_Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

}  // namespace

FWDV_CancelQuery FWDV_ProgressCancel()
{
    return SpecialCancel;
}

FWDV_AutomaticImport::FWDV_AutomaticImport(CProgressIndicator* progress, const TFSSpec* file,
                                           bool rewindFirst, FWDV_CancelQuery cancelQuery, void* cancelData,
                                           FWDV_Reader::Receiver* receiver, int32_t frameLimit, bool pal,
                                           FWDV_DeviceLayer* layer, FWDV_ImportWindows* windows, FWDV_Now now)
    : fReceiver(receiver), fReader(receiver, layer), fProgress(progress), fFile(file),
      fRewindFirst(rewindFirst), fCancelQuery(cancelQuery), fCancelData(cancelData), fPAL(pal),
      fWindows(windows ? windows : &fNoWindows),
      fNow(now ? std::move(now) : FWDV_Now([] { return FWDV_Clock::now(); }))
{
    if (!fProgress)
        LException::Throw(kErrParam);
    fProgress->SetTotalToDo(0);
    // 0 must not reach the importer, which would take it as a limit already met; -1 stands for no
    // limit.
    fFrameLimit = frameLimit > 0 ? frameLimit : -1;
    fExpectedSeconds =
        frameLimit > 0 ? frameLimit / (pal ? kFrameRatePAL : kFrameRateNTSC) : kUnlimitedSeconds;
    fStateStart = fNow();
}

FWDV_AutomaticImport::~FWDV_AutomaticImport()
{
    fImporter.reset();
    if (fReader.IsOpen()) {
        fReader.AVCCommand(kAVCWind, kAVCWindStop, true, 0, nullptr, nullptr, false);
        fReader.Close();
    }
}

void FWDV_AutomaticImport::SetState(State state, bool poll)
{
    fState = state;
    fStateStart = fNow();
    if (poll)
        PollTermination(0);
}

void FWDV_AutomaticImport::TellReceiver(FWDV_Transport::State state)
{
    if (fReceiver)
        fReceiver->SetTransportState(state);
}

bool FWDV_AutomaticImport::Cancelled()
{
    // SpecialCancel is recognised by its address and not called; the answer is the flag that
    // PollTermination sets when the indicator reports a stop.
    if (fCancelQuery == SpecialCancel)
        return fProgressCancelled;
    return fCancelQuery && fCancelQuery(fCancelData);
}

double FWDV_AutomaticImport::FractionDone()
{
    auto importing = [&] {
        const double rate = fPAL ? kFrameRatePAL : kFrameRateNTSC;
        const double tape = double(fImporter->GetFramesWritten()) / rate;
        double expected = fExpectedSeconds;
        // Only an import without a limit stretches: 4000 s of tape raise 3600 to 5400, giving 0.74
        // of the import's share. Five steps of 1800 cap it at 12600 s.
        for (int i = 0; fFrameLimit < 0 && expected <= tape && i < kMaxExtensions; ++i)
            expected += kExtraSeconds;
        return fRewindShare + (1 - fRewindShare) * std::min(1.0, expected > 0 ? tape / expected : 1.0);
    };
    switch (fState) {
    case kAutoImportRewinding: {
        // The rewind's part of the bar rests on an assumed 140 s. For an expected 60 s it is
        // 140/200 = 0.7; a rewind over after 70 s stops at 0.35. The import fills the other 0.65,
        // so 30 s of tape show 0.35 + 0.65 * 0.5 = 0.675.
        const double share = kRewindSeconds / (fExpectedSeconds + kRewindSeconds);
        fRewindShare = std::min(share, share * Seconds(fNow() - fStateStart) / kRewindSeconds);
        return fRewindShare;
    }
    case kAutoImportImporting:
        if (!fImporter)
            return 0;
        if (fImporter->SeemsToBeEndOfTape()) {
            fState = kAutoImportEndOfTape;
            fProgress->SetTotalToDo(0);
            return 0;
        }
        return importing();
    case kAutoImportEndOfTape:
        if (!fImporter || fImporter->SeemsToBeEndOfTape())
            return 0;
        fState = kAutoImportImporting;
        fProgress->SetTotalToDo(kProgressTotal);
        return importing();
    case kAutoImportDone: fProgress->SetTotalToDo(kProgressTotal); return 1;
    default: return 0;
    }
}

void FWDV_AutomaticImport::PollTermination(int32_t milliseconds)
{
    // This comes first because it may switch fState between importing and end of tape, and the
    // comparison below should show that at once.
    const double fraction = FractionDone();
    if (fState != fShownState) {
        if (fState != kAutoImportCheckCamera && fState != kAutoImportEndOfTape)
            fProgress->SetTotalToDo(kProgressTotal);
        if (fState != kAutoImportIdle)
            fProgress->SetString(TCFString::Res(kImportStatusList, int16_t(kImportStatusFirst + fState)),
                                 false);
        fShownState = fState;
    }
    try {
        fProgress->CheckCancelCondition();
    } catch (const LException& failure) {
        // With SpecialCancel a stop becomes a flag, so Run can halt the tape and ask what to keep.
        // With any other query the exception passes on and DoIt abandons the import.
        if ((failure.GetErrorCode() == kErrQuietCancel || failure.GetErrorCode() == kErrUserCanceled) &&
            fCancelQuery == SpecialCancel) {
            fProgressCancelled = true;
            return;
        }
        throw;
    }
    fProgress->SetProgress(int64_t(fraction * kProgressTotal));
    if (milliseconds >= 1) {
        fWindows->ProcessOneEvent();
        fReader.SpendTime();
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    }
}

void FWDV_AutomaticImport::Run(TRackPtr<FWDV_StoreArray>& output, std::vector<SVideoSegment>& segments)
{
    output = nullptr;
    SetState(kAutoImportCheckCamera, true);
    FWDV_ErrorSlot slot;
    FWDV_CameraCheck check(fReader, slot);
    check.ComputeState();
    const bool ready = check.GetState() == FWDV_CameraCheck::kReady ||
                       ((check.GetState() == FWDV_CameraCheck::kNoCamera ||
                         check.GetState() == FWDV_CameraCheck::kRejectsCommands) &&
                        fWindows->WaitForCamera(check));
    if (slot.GetError() != 0 && slot.GetError() != kErrNoDVDevice)
        LException::Throw(slot.GetError());
    if (!ready)
        LException::Throw(kErrQuietCancel);
    PollTermination(500);

    if (fRewindFirst) {
        SetState(kAutoImportRewinding, true);
        TellReceiver(FWDV_Transport::kTransportRewind);
        const int32_t rewind = fReader.AVCCommand(kAVCWind, kAVCWindRewind, true, 0, nullptr, nullptr, false);
        if (rewind != kNoErr && rewind != kErrAVCRejected)
            LException::Throw(rewind);
        if (rewind == kNoErr) {
            const auto deadline = fNow() + std::chrono::milliseconds(4000);
            for (;;) {
                int32_t opcode = 0, mode = 0;
                if (int32_t error = fReader.AVCGetTransportState(opcode, mode))
                    LException::Throw(error);
                // During the first 4 s a camera that does not report rewinding is given time to
                // begin. After that the loop ends as soon as rewinding does.
                if (!(opcode == kAVCWind && mode == kAVCWindRewind) && fNow() >= deadline)
                    break;
                PollTermination(250);
                if (Cancelled())
                    LException::Throw(kErrQuietCancel);
            }
        }
        PollTermination(500);
    }

    SetState(kAutoImportImporting, false);
    TellReceiver(FWDV_Transport::kTransportPlaying);
    fImporter = std::make_unique<FWDV_SequenceImporter>(fReader, true, fFile, fFrameLimit, fNow);
    while (fImporter->GetError() == 0) {
        PollTermination(5);
        fImporter->IdleLoop();
        if (!Cancelled())
            continue;
        // The tape is halted before the question is asked. Stop also fills the slot, so the loop
        // ends if the user keeps the import; with no frame written there is nothing to keep.
        fImporter->Stop();
        if (fImporter->GetFramesWritten() == 0)
            LException::Throw(kErrQuietCancel);
        if (fWindows->AskKeepStoppedImport() == kAnswerDiscardImport)
            LException::Throw(kErrQuietCancel);
        fUserStopped = true;
    }
    if (fImporter->GetError() != kImportFinished)
        LException::Throw(fImporter->GetError());
    // The order matters: GetOutput closes the last scene, MarkSuccess adds the final mark, and
    // GetSegments needs that mark.
    output = fImporter->GetOutput();
    fImporter->MarkSuccess();
    fImporter->GetSegments(segments);
    fImporter.reset();
    // A refusal comes after the file was marked to be kept, so DoIt reaches it through the output
    // to have it deleted.
    if (const int32_t dropped = fReader.GetDroppedFrames(); dropped > 0)
        if (fWindows->AskAcceptDroppedFrames(dropped) == kAnswerDiscardDropped)
            LException::Throw(kErrQuietCancel);
    fReader.Close();
    SetState(kAutoImportDone, false);
    TellReceiver(FWDV_Transport::kTransportStopped);
    if (!fUserStopped) {
        const auto end = fNow() + std::chrono::seconds(3);
        while (fNow() < end)
            PollTermination(100);
    }
}

int32_t FWDV_AutomaticImport::DoIt(TRackPtr<FWDV_StoreArray>& output, std::vector<SVideoSegment>& segments)
{
    try {
        Run(output, segments);
        return kNoErr;
    } catch (const LException& failure) {
        // The importer may already have marked the file as kept, so deletion is switched on again
        // before it goes.
        if (fImporter)
            fImporter->SetDeleteTapeFile(true);
        fImporter.reset();
        // A finished output of an import thrown away afterwards goes with its tape file.
        if (output)
            if (TRackPtr<FWDV_Store> scene = output->GetMember(0))
                if (auto* tape = dynamic_cast<FWDV_FileStore*>(scene->GetMember(0).Get()))
                    tape->SetDeleteWhenDestroyed(true);
        output = nullptr;
        segments.clear();
        TellReceiver(FWDV_Transport::kTransportStopped);
        if (fReader.IsOpen()) {
            fReader.AVCCommand(kAVCWind, kAVCWindStop, true, 0, nullptr, nullptr, false);
            fReader.Close();
        }
        return failure.GetErrorCode();
    }
}

int32_t FWDV_DoAutomaticImport(CProgressIndicator* progress, TRackPtr<FWDV_StoreArray>& output,
                               std::vector<SVideoSegment>& segments, const TFSSpec* file, bool rewindFirst,
                               FWDV_CancelQuery cancelQuery, void* cancelData,
                               FWDV_Reader::Receiver* receiver, int32_t frameLimit, bool pal,
                               FWDV_DeviceLayer* layer, FWDV_ImportWindows* windows)
{
    output = nullptr;
    try {
        FWDV_AutomaticImport import(progress, file, rewindFirst, cancelQuery, cancelData, receiver,
                                    frameLimit, pal, layer, windows);
        return import.DoIt(output, segments);
    } catch (const LException& failure) {
        // Exceptions from the constructor end up here, DoIt having turned its own into a code. A
        // std::bad_alloc passes through DoIt, which catches LException only.
        return failure.GetErrorCode();
    } catch (const std::bad_alloc&) {
        return kErrNotEnoughMemory;
    }
}
