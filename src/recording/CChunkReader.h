#pragma once

#include "core/GivenUpFailure.h"
#include "core/threads/CThread.h"
#include "platform/SourceLocation.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

class CBuilder;
class CChunk;
class CDiscChunks;
class CProgressIndicator;
class CRecordableTrack;
class CRecordableTrackData;
class TCFString;

// Tells a waiter that a producer thread has ended and touches the ring no more.
class CProducerLatch {
public:
    void Signal();
    bool IsSignalled();
    // Waits without keeping a token of the thread layer from others: a producer that fails needs the
    // task level for its exception, which the waiter may hold.
    void WaitYielding();

private:
    std::mutex fMutex;
    bool fSignalled = false;
};

// Gives other threads a turn, through the thread layer on its own threads.
void PauseBriefly();

// Raises again, on the consumer's side, the failure `error` that a producer put in a chunk, with the
// words and the place that raised it on the producer's thread when it kept them.
[[noreturn]] void RaiseChunkError(int32_t error, const std::optional<GivenUpFailure>& raised);
// Ends a consumer's run over the ring. After a failure (not kNoErr) the producer is asked to stop and
// waited for, and the failure is thrown with its message; otherwise the producer is waited for. Either
// way what it left in the ring is given back, so the ring is ready for the next run. The failure must
// have been taken out of its handler: waiting for the producer while an exception is alive could keep
// the producer's own from being raised.
void FinishConsuming(CDiscChunks& ring, CProducerLatch& latch, int32_t failure, const TCFString& message,
                     const platform::SourceLocation& where);

// A thread that fills free chunks of the ring (CDiscChunks::cChunks) with a range of a track's sectors
// and queues them as full, in order. A failure is stored in the chunk that met it, which is the last one
// the reader sends; so is a stop that the consumer asked for (kErrUserCanceled). The reader is made
// suspended, is started with Start (or LXThread::Resume on its thread) and deletes itself when it ends.
class CChunkReader : public CThread {
public:
    CChunkReader(int16_t track, int64_t first, int64_t count, int32_t sectorSize);
    ~CChunkReader() override;

    // Signalled when the reader has ended; valid after the reader is gone.
    std::shared_ptr<CProducerLatch> GetLatch() const { return fLatch; }
    void RunExceptionSafe() override;

protected:
    // Fills chunk.fData with chunk.fNumSectors sectors from chunk.fFirstSector and sets fSectorsFilled.
    virtual void ReadChunk(CChunk& chunk) = 0;
    // Called once on the reader's thread before the first chunk.
    virtual void BeginReading() {}

    int16_t fTrack = 0;
    int64_t fFirst = 0;
    int64_t fCount = 0;
    int32_t fSectorSize = 2048;

private:
    std::shared_ptr<CProducerLatch> fLatch = std::make_shared<CProducerLatch>();
};

// Packs a stream of sectors into chunks of the ring, in order: the sink side of a producer whose source
// pushes its sectors (a volume builder) rather than being asked for ranges.
class CSectorizer {
public:
    CSectorizer(CDiscChunks& ring, int16_t track, int64_t first, int64_t count, int32_t sectorSize);
    // A whole number of sectors; throws kErrParam for a part sector or more sectors than the range
    // holds, and kErrUserCanceled once the consumer has asked the producers to stop.
    void Put(const uint8_t* data, int64_t bytes);
    // Sends what is pending as the last chunk, with `error` (kErrEndOfFile when the range is not whole
    // and there is no other error). Call once.
    void Finish(int32_t error);
    int64_t GetSectorsPut() const { return fPut; }

private:
    void TakeChunk();
    void SendChunk(bool last, int32_t error);

    CDiscChunks& fRing;
    int16_t fTrack = 0;
    int64_t fFirst = 0;
    int64_t fEnd = 0;
    int32_t fSectorSize = 2048;
    int64_t fPut = 0;
    CChunk* fChunk = nullptr;
};

// Reads a whole track through its data, in the sector size of the data.
class CTrackReader : public CChunkReader {
public:
    explicit CTrackReader(CRecordableTrack* track, int16_t trackNumber = 1);

protected:
    void ReadChunk(CChunk& chunk) override;

private:
    CRecordableTrackData* fData = nullptr;
};

// Builds a volume into the ring while it is written: the builder streams its sectors into the
// sectorizer, which packs them into chunks. Memory stays the ring's whatever the volume's size.
class CBuildThread : public CChunkReader {
public:
    CBuildThread(CBuilder* builder, int16_t trackNumber, int64_t numSectors);

    void RunExceptionSafe() override;

protected:
    // Never called: the builder pushes its sectors.
    void ReadChunk(CChunk& chunk) override;

private:
    CBuilder* fBuilder = nullptr;
};

// Starts the producer of a track's sectors: a build thread for a built volume, else a track reader.
// Answers its latch.
std::shared_ptr<CProducerLatch> StartTrackProducer(CRecordableTrack& track, int16_t trackNumber);
