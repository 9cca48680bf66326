#include "videodisc/dv/FWDV_TapeImport.h"

#include "core/LException.h"
#include "media/streams/video/DVFrameParameters.h"
#include "platform/Errors.h"

#include <cstdlib>

namespace {

constexpr int32_t kFramesBeforeABreak = 25;
constexpr int64_t kBreakJump = 75;
constexpr int32_t kMaxScenes = 200;
constexpr auto kFirstTransportCheck = std::chrono::seconds(4);
constexpr auto kTransportCheckInterval = std::chrono::milliseconds(200);
constexpr auto kEndOfTapeSilence = std::chrono::seconds(5);
constexpr auto kFinishedSilence = std::chrono::seconds(15);
constexpr int32_t kRatePAL = 25;
constexpr int32_t kRateNTSC = 30;

}  // namespace

// ---- FWDV_ErrorSlot --------------------------------------------------------------------------------

int32_t FWDV_ErrorSlot::DoSetError(int32_t error, int32_t ifError)
{
    std::lock_guard lock(fLock);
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
    if (fLastTitle != kNoPosition && fCount > kFramesBeforeABreak &&
        (std::llabs(title - fLastTitle) > kBreakJump || std::llabs(recording - fLastRecording) > kBreakJump)) {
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
    fNextTransportCheck = fLastData + kFirstTransportCheck;
    fTapeFile = file ? new FWDV_FileStore(*file) : new FWDV_FileStore();
    fTapeFile->SetDeleteWhenDestroyed(true);
    fOutput = new FWDV_StoreArray();
    fPreviousReceiver = reader.GetReceiver();
    reader.SetReceiver(this);
    int32_t error = reader.StartReading();
    if (error == kNoErr)
        error = reader.AVCCommand(kAVCPlay, kAVCPlayForward, true, 0, nullptr, nullptr, false);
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
    std::lock_guard lock(fError.Lock());
    if (fError.GetError() != 0)
        return false;
    fLastData = fNow();
    if (fCurrentScene) {
        const int32_t rate = fReader.IsPALDevice() ? kRatePAL : kRateNTSC;
        const int32_t seen = fDetector.Detect(data, length, rate);
        if (fAudioMarks.empty())
            fAudioMarks.push_back({0, fDetector.GetSampleSize()});
        if (fSplitScenes && (seen & FWDV_SceneDetector::kSceneBreak))
            CloseCurrentScene();
        if (seen & FWDV_SceneDetector::kSoundChanged)
            MarkAudioSplit();
    }
    if (fError.GetError() == 0 && !fCurrentScene) {
        try {
            fCurrentScene = new FWDV_DVStore(TRackPtr<FWDV_Store>(fTapeFile), fTapeFile->GetLength(), 0, -1);
        } catch (...) {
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
    const int32_t error = fError.GetError();
    if (error != 0 && error != kImportFinished)
        return;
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
    fTapeFile->SetDeleteWhenDestroyed(false);
    MarkAudioSplit();
}

void FWDV_SequenceImporter::GetSegments(std::vector<SVideoSegment>& out) const
{
    out.clear();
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
