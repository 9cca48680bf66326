/*
 * Produces a track's sectors on a thread of its own and passes them to the consumer as chunks of
 * the current ring. StartTrackProducer picks between a reader that fills one chunk after another
 * and a build thread whose builder pushes sectors through CSectorizer. Either way the stream ends
 * with a chunk marked fEndOfData, which also carries the error that broke it off, if there was
 * one. The consumer closes its run with FinishConsuming, which learns from the latch that the
 * producer has let go of the ring.
 */
#include "recording/CChunkReader.h"

#include "builders/CBuilder.h"
#include "core/LException.h"
#include "core/Log.h"
#include "core/types/TCFString.h"
#include "platform/Errors.h"
#include "recording/CChunk.h"
#include "recording/RecordableDisc.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace {

// How long a producer waits for a free chunk before it looks at the stop request again.
constexpr int kPollMs = 20;

CDiscChunks& Ring()
{
    if (!CDiscChunks::cChunks)
        LException::Throw(kErrNilPointer);
    return *CDiscChunks::cChunks;
}

// A free chunk, or kErrUserCanceled once the consumer has asked the producers to stop.
CChunk& TakeFreeChunk(CDiscChunks& ring)
{
    for (;;) {
        // The stop is looked at before each wait of at most 20 ms, so a producer starved of chunks
        // still ends soon after RequestStop.
        if (ring.StopRequested())
            LException::Throw(kErrUserCanceled);
        if (CChunk* chunk = ring.TakeFree(kPollMs))
            return *chunk;
    }
}

// Sends a chunk that ends the producer's stream.
void SendLastChunk(CDiscChunks& ring, int16_t track, int64_t at, int64_t end, int32_t sectorSize,
                   int32_t error)
{
    CChunk* chunk = nullptr;
    // A stop request does not keep the last chunk back: the consumer waits for it.
    while (!(chunk = ring.TakeFree(kPollMs))) {
    }
    chunk->Ask(track, at, 0, sectorSize, end);
    chunk->fError = error;
    if (error != kNoErr)
        chunk->fFailure = TakeGivenUpFailure();
    chunk->fEndOfData = true;
    chunk->PopQueue();
}

}  // namespace

void PauseBriefly()
{
    if (LXThread::Current())
        LXThreadSleep(2);
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

void RaiseChunkError(int32_t error, const std::optional<GivenUpFailure>& raised)
{
    RaiseGivenUpFailure(error, raised);
}

void FinishConsuming(CDiscChunks& ring, CProducerLatch& latch, int32_t failure, const TCFString& message,
                     const platform::SourceLocation& where)
{
    if (failure != kNoErr) {
        ring.RequestStop();
        // The producer may itself be waiting in SendLastChunk, which ignores the stop and needs a
        // free chunk, so draining has to go on until the latch is signalled.
        while (!latch.IsSignalled()) {
            ring.DrainFull();
            PauseBriefly();
        }
        // Catches a chunk sent between the last drain and the signal. The stop is cleared only
        // afterwards, when the producer can no longer miss it.
        ring.DrainFull();
        ring.ClearStop();
        LException::Throw(failure, message, where);
    }
    // Nothing is drained during this wait, so the consumer must already have handed back enough
    // chunks for the producer to reach its end.
    latch.WaitYielding();
    ring.DrainFull();
}

void CProducerLatch::Signal()
{
    std::lock_guard lock(fMutex);
    fSignalled = true;
}

void CProducerLatch::WaitYielding()
{
    while (!IsSignalled())
        PauseBriefly();
}

bool CProducerLatch::IsSignalled()
{
    std::lock_guard lock(fMutex);
    return fSignalled;
}

CSectorizer::CSectorizer(CDiscChunks& ring, int16_t track, int64_t first, int64_t count, int32_t sectorSize)
    : fRing(ring), fTrack(track), fFirst(first), fEnd(first + count), fSectorSize(sectorSize)
{
}

void CSectorizer::TakeChunk()
{
    fChunk = &TakeFreeChunk(fRing);
    const int64_t at = fFirst + fPut;
    // With 32 sectors per chunk, a range of 70 goes out as 32, 32 and 6.
    const int64_t room = std::min<int64_t>(fRing.GetSectorsPerChunk(), fEnd - at);
    fChunk->Ask(fTrack, at, int32_t(room), fSectorSize, fEnd);
}

void CSectorizer::SendChunk(bool last, int32_t error)
{
    CChunk* chunk = fChunk;
    // The pointer is dropped before the hand-on: after PopQueue the consumer may be using the
    // chunk, and Finish takes a null fChunk to mean that nothing is pending.
    fChunk = nullptr;
    chunk->fOffset = chunk->fSectorsFilled;
    chunk->fError = error;
    if (error != kNoErr)
        chunk->fFailure = TakeGivenUpFailure();
    chunk->fEndOfData = last;
    chunk->PopQueue();
}

void CSectorizer::Put(const uint8_t* data, int64_t bytes)
{
    if (bytes % fSectorSize != 0 || fPut + bytes / fSectorSize > fEnd - fFirst)
        LException::Throw(kErrParam);
    int64_t sectors = bytes / fSectorSize;
    while (sectors > 0) {
        if (!fChunk)
            TakeChunk();
        const int32_t n = int32_t(std::min<int64_t>(sectors, fChunk->fNumSectors - fChunk->fSectorsFilled));
        std::memcpy(fChunk->fData + int64_t(fChunk->fSectorsFilled) * fSectorSize, data,
                    size_t(n) * fSectorSize);
        fChunk->fSectorsFilled += n;
        fPut += n;
        data += int64_t(n) * fSectorSize;
        sectors -= n;
        if (fChunk->fSectorsFilled == fChunk->fNumSectors)
            SendChunk(fFirst + fPut >= fEnd, kNoErr);
    }
}

void CSectorizer::Finish(int32_t error)
{
    // Everything has gone out with the last chunk already; a failure afterwards changes no data.
    if (!fChunk && fFirst + fPut >= fEnd && fEnd > fFirst)
        return;
    if (error == kNoErr && fFirst + fPut < fEnd)
        error = kErrEndOfFile;
    // A partly filled chunk goes out with the sectors it has and the error. With 32 sectors per
    // chunk and 40 of 70 put, that is a chunk of 8 with kErrEndOfFile.
    if (fChunk) {
        SendChunk(true, error);
        return;
    }
    // Reached with nothing pending: a stream broken off at a chunk boundary, or an empty range,
    // which still owes the consumer an end mark.
    if (error != kNoErr || fEnd == fFirst)
        SendLastChunk(fRing, fTrack, fFirst + fPut, fEnd, fSectorSize, error);
}

CChunkReader::CChunkReader(int16_t track, int64_t first, int64_t count, int32_t sectorSize)
    : CThread(LXThread::Group::kFreeLevel), fTrack(track), fFirst(first), fCount(count),
      fSectorSize(sectorSize)
{
}

CChunkReader::~CChunkReader()
{
    // Signalled from the destructor, so each way out of RunExceptionSafe reaches the waiter,
    // including the one that finds no ring.
    fLatch->Signal();
}

void CChunkReader::RunExceptionSafe()
{
    CDiscChunks* ring = CDiscChunks::cChunks;
    if (!ring)
        return;
    const int64_t end = fFirst + fCount;
    int64_t at = fFirst;
    int32_t failure = kNoErr;
    try {
        BeginReading();
        if (fCount == 0) {
            SendLastChunk(*ring, fTrack, at, end, fSectorSize, kNoErr);
            return;
        }
        while (at < end) {
            CChunk& chunk = TakeFreeChunk(*ring);
            const int32_t n = int32_t(std::min<int64_t>(ring->GetSectorsPerChunk(), end - at));
            chunk.Ask(fTrack, at, n, fSectorSize, end);
            try {
                ReadChunk(chunk);
                if (chunk.fSectorsFilled != n)
                    LException::Throw(kErrEndOfFile);
            } catch (...) {
                LogCaught();
                chunk.fError = CurrentExceptionCode();
                chunk.fFailure = TakeGivenUpFailure();
            }
            at += n;
            chunk.fOffset = n;
            chunk.fEndOfData = at >= end || chunk.fError != kNoErr;
            // Copied out first, because once PopQueue has run the chunk may already be with the
            // consumer.
            const bool stop = chunk.fEndOfData;
            chunk.PopQueue();
            if (stop)
                return;
        }
    } catch (...) {
        // Comes from BeginReading or from a stop request; read failures have already gone out
        // inside their chunk.
        LogCaught();
        failure = CurrentExceptionCode();
    }
    // Outside the handler: sending may wait for a free chunk.
    if (failure != kNoErr)
        SendLastChunk(*ring, fTrack, at, end, fSectorSize, failure);
}

CTrackReader::CTrackReader(CRecordableTrack* track, int16_t trackNumber)
    : CChunkReader(trackNumber, 0, track->GetNumSectors(), track->GetSectorSize()),
      fData(track->GetRecordableData())
{
}

void CTrackReader::ReadChunk(CChunk& chunk)
{
    fData->ReadChunk(chunk);
}

namespace {

class CSectorizerSink : public CSectorSink {
public:
    explicit CSectorizerSink(CSectorizer& sectorizer) : fSectorizer(sectorizer) {}
    void PutSectors(std::span<const uint8_t> sectors) override
    {
        fSectorizer.Put(sectors.data(), int64_t(sectors.size()));
    }

private:
    CSectorizer& fSectorizer;
};

}  // namespace

CBuildThread::CBuildThread(CBuilder* builder, int16_t trackNumber, int64_t numSectors)
    : CChunkReader(trackNumber, 0, numSectors, builder->GetSectorSize()), fBuilder(builder)
{
}

void CBuildThread::ReadChunk(CChunk& /*chunk*/)
{
    LException::Throw(kErrParam);
}

void CBuildThread::RunExceptionSafe()
{
    CDiscChunks* ring = CDiscChunks::cChunks;
    if (!ring)
        return;
    CSectorizer sectorizer(*ring, fTrack, fFirst, fCount, fSectorSize);
    int32_t error = kNoErr;
    try {
        CSectorizerSink sink(sectorizer);
        fBuilder->BuildSectors(sink, fFirst, fCount, nullptr);
    } catch (...) {
        LogCaught();
        error = CurrentExceptionCode();
    }
    // Outside the handler, as it may wait for a free chunk, and called on success too, when it
    // sends whatever is still owed.
    sectorizer.Finish(error);
}

std::shared_ptr<CProducerLatch> StartTrackProducer(CRecordableTrack& track, int16_t trackNumber)
{
    // Called for its check alone: without a ring it throws here, before a reader is made.
    Ring();
    CChunkReader* reader = nullptr;
    if (CBuilder* builder = track.GetRecordableData()->GetVolumeBuilder())
        reader = new CBuildThread(builder, trackNumber, track.GetNumSectors());
    else
        reader = new CTrackReader(&track, trackNumber);
    // Taken before Start, since the reader deletes itself when it ends and may be gone at once.
    std::shared_ptr<CProducerLatch> latch = reader->GetLatch();
    reader->Start();
    return latch;
}
