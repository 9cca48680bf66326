/*
 * Feeds one elementary stream to the multiplexer, a frame at a time, while modelling how full the
 * decoder's buffer for that stream is. Prepare must come first, because it creates the frame
 * object and fills it. After that almost every query goes through CheckNextFrame, which refills
 * the single frame in place once its bytes have been handed out, so asking a question can read
 * from the stream and can throw. The buffer model is a separate ring of byte counts with decoding
 * times, charged and released by its own calls. The subclasses choose the frame type and the
 * buffer size, and video also passes time offsets and GOP times through.
 */
#include "media/convert/mpeg/CMuxerInput.h"

#include "core/LException.h"
#include "media/convert/mpeg/CMuxerDataStream.h"
#include "media/convert/mpeg/CMuxerFrame.h"
#include "media/convert/mpeg/CSynchronizer.h"
#include "media/convert/mpeg/MPEGErrors.h"

#include <algorithm>

namespace {

constexpr int32_t kSubpictureStreamId = 0xBD;
constexpr int32_t kPCMStreamId = 0xBD;
// Scale 1 counts in units of 1024 bytes, so size 58 declares 59392 bytes. The inputs that pass
// this pair then replace the working size with their own kStdBytes.
constexpr int32_t kPrivateStdScale = 1;
constexpr int32_t kPrivateStdSize = 58;
constexpr int32_t kDVDSectorSize = 2048;
// Room a packet needs beyond the data: what the STD model keeps free before asking for more.
constexpr int32_t kStdHeadroom = 13;

// The payload of one LPCM packet by channels (1 to 8) and 16, 20 or 24 bits: whole sample groups
// that fill a 2048-byte pack. 0 where DVD packets carry no such layout.
constexpr int32_t kLPCMPacketData[8][3] = {
    {2008, 2010, 2010}, {2008, 2010, 2004}, {2004, 2010, 1998}, {2000, 2000, 1992},
    {2000, 2000, 2010}, {1992, 2010, 0},    {1988, 0, 0},       {1984, 0, 0},
};

// Scale 0 counts in 128 bytes and any other scale in 1024: size 32 gives 4096 bytes at scale 0 and
// 32768 at scale 1.
int32_t StdBytesOf(int32_t scale, int32_t size)
{
    return size * (scale ? 1024 : 128);
}

}  // namespace

CMuxerInput::CMuxerInput(CMuxerDataStream* stream, int32_t streamId, int32_t stdScale, int32_t stdSize,
                         int32_t sectorSize, int32_t paddingSize)
    : fStream(stream), fSectorSize(sectorSize), fPaddingSize(paddingSize), fStreamId(streamId),
      fStdScale(stdScale), fStdSize(stdSize)
{
    SetStdBytes(StdBytesOf(stdScale, stdSize));
}

CMuxerInput::~CMuxerInput() = default;

// Marks the whole buffer free without touching the queue, so it belongs before any data is
// charged. It must also precede CreateFrame, since the frames take fStdBytes as their own buffer
// size.
void CMuxerInput::SetStdBytes(int32_t bytes)
{
    fStdBytes = std::max<int32_t>(bytes, 1);
    fAvailable = fStdBytes;
}

// Works before or after the frame exists: an existing frame is told here, a later one by
// CreateFrame.
void CMuxerInput::SetSynchronizer(CSynchronizer* synchronizer, int32_t index)
{
    fSynchronizer = synchronizer;
    fStreamIndex = index;
    if (fFrame)
        fFrame->SetSynchronizer(synchronizer, index);
}

bool CMuxerInput::IsAudio() const
{
    const int32_t type = GetInputType();
    return type == kMuxerInputMPEGAudio || type == kMuxerInputAC3Audio || type == kMuxerInputPCMAudio;
}

// Video is whatever is neither audio nor subpicture, so a new input type counts as video until it
// is listed in one of these tests.
bool CMuxerInput::IsVideo() const
{
    return !IsAudio() && GetInputType() != kMuxerInputSubpicture;
}

// Moves only the offset that Prepare starts from; the running clock of an input already prepared
// is moved by AdjustTimeStamps.
void CMuxerInput::AddSCRDelay(Int64 d)
{
    fTimeOffset += d;
}

int32_t CMuxerInput::Prepare()
{
    fHighestDTS = 0;
    fHighestPTS = 0;
    fNextDTS = fTimeOffset;
    fPTSBase = fTimeOffset;
    fNeedsStdField = true;
    fEnded = false;
    fFillError = 0;
    CreateFrame();
    const int32_t result = CheckNextFrame();
    // A stream with no frames is not an error here: fEnded is set, and IsFinished reports it.
    return result == kErrEndOfFile ? 0 : result;
}

void CMuxerInput::StartSynchronizing()
{
    if (fSynchronizer && fFrame)
        fFrame->StartSynchronizing();
}

// Gives back the bytes of entries whose decoding time has been reached. It stops at the first
// later entry, so it relies on entries being queued in decoding order. With entries at 3003 and
// 6006, a clock of 3003 frees only the first.
void CMuxerInput::CleanupStdBuffer(Int64 scr)
{
    while (fStdRead >= 0 && fStdQueue[size_t(fStdRead)].dts <= scr) {
        fAvailable += fStdQueue[size_t(fStdRead)].bytes;
        // Both indices are -1 exactly when the queue is empty. Equal indices mean one entry is
        // left, so releasing it has to reset them rather than advance.
        if (fStdRead == fStdWrite) {
            fStdRead = fStdWrite = -1;
            break;
        }
        fStdRead = (fStdRead + 1) % kStdQueueEntries;
    }
}

void CMuxerInput::AddToStdBuffer(int32_t bytes, Int64 dts)
{
    // Pieces of one frame share a decoding time and leave the buffer together, so they take one
    // entry however many packets carry them.
    if (fStdWrite >= 0 && fStdQueue[size_t(fStdWrite)].dts == dts) {
        fStdQueue[size_t(fStdWrite)].bytes += bytes;
    } else if (fStdWrite < 0) {
        fStdRead = fStdWrite = 0;
        fStdQueue[0] = {dts, bytes};
    } else {
        const int32_t next = (fStdWrite + 1) % kStdQueueEntries;
        if (next == fStdRead) {
            // A full queue merges into its newest entry, which keeps the bytes counted and only
            // frees them at the later time.
            fStdQueue[size_t(fStdWrite)].bytes += bytes;
            fStdQueue[size_t(fStdWrite)].dts = std::max<int64_t>(fStdQueue[size_t(fStdWrite)].dts, dts);
        } else {
            fStdWrite = next;
            fStdQueue[size_t(fStdWrite)] = {dts, bytes};
        }
    }
    fAvailable -= bytes;
}

// Normally asks for data only when nearly a full sector fits: with 2048-byte sectors, more than
// 2035 bytes must be free. A frame with a sequence end may go earlier, as soon as its remaining
// bytes fit.
bool CMuxerInput::GetStdBufferNeedsData()
{
    if (fAvailable > fSectorSize - kStdHeadroom)
        return true;
    if (FrameHasSequenceEnd()) {
        const int32_t left = fFrame ? fFrame->GetBytesLeft() : 0;
        return left > 0 && left <= fAvailable;
    }
    return false;
}

#define FRAME_QUERY(type, name, call, none)                                                                  \
    type CMuxerInput::name()                                                                                 \
    {                                                                                                        \
        CheckNextFrame();                                                                                    \
        return fFrame ? type(fFrame->call()) : type(none);                                                   \
    }
FRAME_QUERY(bool, FrameIsVirgin, IsVirgin, false)
FRAME_QUERY(bool, FrameIsKeyFrame, IsKeyFrame, false)
FRAME_QUERY(int32_t, GetIPBFrameType, GetIPBFrameType, 0)
FRAME_QUERY(int32_t, GetTemporalReference, GetTemporalReference, 0)
FRAME_QUERY(bool, FrameHasSceneChange, HasSceneChange, false)
FRAME_QUERY(bool, FrameHasSequenceEnd, HasSequenceEnd, false)
FRAME_QUERY(bool, FrameHasCC, HasCC, false)
FRAME_QUERY(bool, FrameNeedsNewSector, NeedsNewSector, false)
FRAME_QUERY(bool, FrameNeedsDTS, NeedsDTS, false)
FRAME_QUERY(bool, FrameNeedsPTS, NeedsPTS, false)
FRAME_QUERY(int32_t, GetFrameSize, GetFrameSize, 0)
FRAME_QUERY(Int64, GetNextDataDTS, GetDTS, 0)
FRAME_QUERY(Int64, GetNextDataPTS, GetPTS, 0)
FRAME_QUERY(Int64, GetCurrentDTS, GetDTS, 0)
FRAME_QUERY(Int64, GetCurrentPTS, GetPTS, 0)
FRAME_QUERY(int32_t, GetCurrentDuration, GetDuration, 0)
#undef FRAME_QUERY

int32_t CMuxerInput::GetDistanceToFrameStartOffset()
{
    CheckNextFrame();
    // Turns negative once the start offset has been read past: offset 20 with 12 bytes read gives
    // 8, with 50 read gives -30. Without a frame the answer is -1.
    return fFrame ? fFrame->GetFrameStartOffset() - fFrame->GetBytesRead() : -1;
}

// On entry len is the room offered, on return the bytes delivered. One call never crosses into the
// next frame, so a packet that spans frames takes several calls.
void CMuxerInput::GetNextData(void* destination, int32_t& len)
{
    CheckNextFrame();
    len = fFrame ? fFrame->GetData(destination, std::min(len, fFrame->GetBytesLeft())) : 0;
    fNeedsStdField = false;
}

bool CMuxerInput::IsFinished()
{
    CheckNextFrame();
    return !fFrame || fEnded;
}

// Does not call CheckNextFrame, which would refill the frame and hide that it has just run out.
bool CMuxerInput::ThisFrameIsEmpty() const
{
    return fFrame && fFrame->GetBytesLeft() <= 0;
}

// Shifts the current frame along with the clocks for the next one, so the spacing between them is
// kept.
void CMuxerInput::AdjustTimeStamps(Int64 d)
{
    fTimeOffset += d;
    fNextDTS += d;
    fPTSBase += d;
    if (fFrame)
        fFrame->AdjustTimeStamps(d);
}

// Does nothing but update the highest time stamps while the current frame still has bytes.
// Otherwise it corrects drift, fills the next frame and advances the clocks. Once the input has
// ended, each call repeats the stored error or the end-of-file code without reading again.
int32_t CMuxerInput::CheckNextFrame(bool)
{
    if (!fFrame)
        return kErrNilPointer;
    if (fEnded)
        return fFillError ? fFillError : kErrEndOfFile;
    if (fFrame->GetBytesLeft() > 0) {
        fHighestDTS = std::max<int64_t>(fHighestDTS, fFrame->GetDTS());
        fHighestPTS = std::max<int64_t>(fHighestPTS, fFrame->GetPTS());
        return 0;
    }
    bool repeat = false;
    // Stream 0 is the reference and is never corrected itself. Before the first frame the duration
    // may still be 0, which leaves no step size to correct by.
    if (fSynchronizer && fStreamIndex > 0 && fCurrentDuration > 0 &&
        fSynchronizer->DoSynchronizing(fStreamIndex)) {
        // With frames of 2160 ticks, a difference of 2500 drops one frame and -2500 repeats one;
        // anything between -2160 and 2160 is left alone. At most one frame is corrected per call.
        const int64_t drift = fSynchronizer->GetDriftTime(0) - fSynchronizer->GetDriftTime(fStreamIndex);
        if (drift >= fCurrentDuration) {
            // This stream runs behind: one frame is left out.
            const int32_t dropped = fFrame->Fill(fStream, fNextDTS, fPTSBase, fCurrentDuration);
            if (dropped != 0) {
                fEnded = true;
                return dropped;
            }
        } else if (drift <= -fCurrentDuration) {
            // The repeated frame is stamped one duration later. Fill is skipped for it, so the
            // synchronizer is told of the added time here.
            fFrame->AdjustTimeStamps(fCurrentDuration);
            fSynchronizer->AddMuxTime(fStreamIndex, fCurrentDuration);
            fFrame->Repeat();
            repeat = true;
        }
    }
    if (!repeat) {
        int32_t result = 0;
        try {
            result = fFrame->Fill(fStream, fNextDTS, fPTSBase, fCurrentDuration);
        } catch (...) {
            // Stops later queries from calling Fill again on a stream that has thrown.
            fEnded = true;
            throw;
        }
        if (result != 0) {
            fEnded = true;
            if (result != kErrEndOfFile)
                fFillError = result;
            return result;
        }
        fFrameCount += 1;
    }
    fCurrentDuration = fFrame->GetDuration();
    // Continues from the time the frame reports, not from the one passed in, because a frame may
    // adjust its decoding time while filling.
    fNextDTS = fFrame->GetDTS() + fCurrentDuration;
    // Later frames are filled relative to the decoding time of the latest key frame.
    if (fFrame->IsKeyFrame())
        fPTSBase = fFrame->GetDTS();
    fHighestDTS = std::max<int64_t>(fHighestDTS, fFrame->GetDTS());
    fHighestPTS = std::max<int64_t>(fHighestPTS, fFrame->GetPTS());
    return 0;
}

void CMuxerInput::CreateFrame()
{
    fFrame = CreateFrameSelf();
    fFrame->SetSynchronizer(fSynchronizer, fStreamIndex);
}

// ---- the kinds

CMuxerInputSubpicture::CMuxerInputSubpicture(CMuxerDataStream* stream)
    : CMuxerInput(stream, kSubpictureStreamId, kPrivateStdScale, kPrivateStdSize, kDVDSectorSize, 0)
{
    SetStdBytes(kStdBytes);
}

std::unique_ptr<CMuxerFrame> CMuxerInputSubpicture::CreateFrameSelf()
{
    return std::make_unique<CMuxerFrameSubpicture>(fStdBytes);
}

// The video buffer bound is always written in units of 1024 bytes, the MPEG audio one in units of 128.
CMuxerInputMPEG1Video::CMuxerInputMPEG1Video(CMuxerDataStream* stream, int32_t streamId, int32_t /*stdScale*/,
                                             int32_t stdSize, bool useUserDataTimeAsRead,
                                             bool newSectorAtSequenceHeader, int32_t sectorSize,
                                             int32_t paddingSize)
    : CMuxerInput(stream, streamId, 1, stdSize, sectorSize, paddingSize),
      fUseUserDataTimeAsRead(useUserDataTimeAsRead), fNewSectorAtSequenceHeader(newSectorAtSequenceHeader)
{
}

// An existing frame keeps its own copy of the delay for GOP start times, so it has to be told as
// well; a new one receives the total in CreateFrameSelf.
void CMuxerInputMPEG1Video::AddSCRDelay(Int64 d)
{
    CMuxerInput::AddSCRDelay(d);
    if (auto* video = dynamic_cast<CMuxerFrameMPEG1Video*>(fFrame.get()))
        video->AddSCRDelay(d);
}

std::unique_ptr<CMuxerFrame> CMuxerInputMPEG1Video::CreateFrameSelf()
{
    auto frame = std::make_unique<CMuxerFrameMPEG1Video>(fStdBytes, fUseUserDataTimeAsRead,
                                                         fNewSectorAtSequenceHeader);
    frame->AddSCRDelay(fTimeOffset);
    frame->SetChapterSpec(fChapters);
    frame->SetScanInformation(fScanInformation);
    return frame;
}

Int64 CMuxerInputMPEG1Video::GetGOPStartTime()
{
    // May move on to the next picture first, so the answer belongs to the picture whose bytes are
    // delivered next.
    CheckNextFrame();
    auto* video = dynamic_cast<CMuxerFrameMPEG1Video*>(fFrame.get());
    return video ? video->GetGOPStartTime() : Int64(0);
}

Int64 CMuxerInputMPEG1Video::GetGOPDuration()
{
    CheckNextFrame();
    auto* video = dynamic_cast<CMuxerFrameMPEG1Video*>(fFrame.get());
    return video ? video->GetGOPDuration() : Int64(0);
}

CMuxerInputMPEG1Audio::CMuxerInputMPEG1Audio(CMuxerDataStream* stream, int32_t streamId, int32_t /*stdScale*/,
                                             int32_t stdSize, int32_t sectorSize, int32_t paddingSize)
    : CMuxerInput(stream, streamId, 0, stdSize, sectorSize, paddingSize)
{
}

std::unique_ptr<CMuxerFrame> CMuxerInputMPEG1Audio::CreateFrameSelf()
{
    return std::make_unique<CMuxerFrameMPEG1Audio>(fStdBytes);
}

CMuxerInputAC3Audio::CMuxerInputAC3Audio(CMuxerDataStream* stream, int32_t streamId, int32_t /*stdScale*/,
                                         int32_t stdSize, int32_t sectorSize, int32_t paddingSize)
    : CMuxerInput(stream, streamId, 1, stdSize, sectorSize, paddingSize)
{
    // Replaces the size the base derived from stdSize, so the buffer model and the frame both work
    // with kStdBytes.
    SetStdBytes(kStdBytes);
}

std::unique_ptr<CMuxerFrame> CMuxerInputAC3Audio::CreateFrameSelf()
{
    return std::make_unique<CMuxerFrameAC3Audio>(fStdBytes);
}

CMuxerInputPCMAudio::CMuxerInputPCMAudio(CMuxerDataStream* stream, int32_t hz, int32_t channels,
                                         int32_t bitsPerSample)
    : CMuxerInput(stream, kPCMStreamId, kPrivateStdScale, kPrivateStdSize, kDVDSectorSize, 0), fHz(hz),
      fChannels(channels), fBitsPerSample(bitsPerSample)
{
    // Refuses a layout before any frame exists: 6 channels at 24 bits, for instance, has a 0 in
    // the table and throws.
    if (MaxPacketDataLength(channels, bitsPerSample) == 0 ||
        CMuxerFramePCMAudio::BytesPerFrame(hz, channels, bitsPerSample) == 0)
        LException::Throw(kErrLPCMLayout);
    SetStdBytes(kStdBytes);
}

int32_t CMuxerInputPCMAudio::MaxPacketDataLength(int32_t channels, int32_t bitsPerSample)
{
    // Picks the table column by sample size: 2 channels at 24 bits read row 1, column 2, which is
    // 2004. Other sample sizes give -1 and so 0.
    const int32_t column = bitsPerSample == 16 ? 0 : bitsPerSample == 20 ? 1 : bitsPerSample == 24 ? 2 : -1;
    if (channels < 1 || channels > 8 || column < 0)
        return 0;
    return kLPCMPacketData[channels - 1][column];
}

int32_t CMuxerInputPCMAudio::GetMaxPacketDataLength() const
{
    return MaxPacketDataLength(fChannels, fBitsPerSample);
}

std::unique_ptr<CMuxerFrame> CMuxerInputPCMAudio::CreateFrameSelf()
{
    return std::make_unique<CMuxerFramePCMAudio>(fStdBytes, fHz, fChannels, fBitsPerSample);
}
