/*
 * Supplies the base behaviour of discs, tracks and track data. A track answers questions about
 * size, mode and pause from its data, and a disc passes each stage of a write to the data of its
 * tracks in order, counting from 1.
 */
#include "recording/RecordableDisc.h"

#include "recording/CChunk.h"
#include "recording/CDiscWriteThread.h"

#include <algorithm>
#include <cstring>

void CRecordableTrackData::ReadChunk(CChunk& chunk)
{
    ReadSectors(chunk.fData, chunk.fFirstSector, chunk.fNumSectors);
    // Set only after ReadSectors returns, so a read that throws doesn't mark the chunk as filled.
    chunk.fSectorsFilled = chunk.fNumSectors;
}

void CRecordableTrackData::ReadPauseSectors(uint8_t* buffer, int64_t /*first*/, int32_t count)
{
    // A negative count is raised to 0 first, since as a size_t it would become huge. For 150
    // sectors of 2,048 bytes this clears 307,200 bytes.
    std::memset(buffer, 0, size_t(std::max(count, 0)) * size_t(GetSectorSize()));
}

int64_t CRecordableTrack::GetNumSectors()
{
    return GetRecordableData()->GetNumSectors();
}

int32_t CRecordableTrack::GetSectorSize()
{
    return GetRecordableData()->GetSectorSize();
}

uint8_t CRecordableTrack::GetMode()
{
    return GetRecordableData()->GetMode();
}

int32_t CRecordableTrack::GetPauseBeforeTrack()
{
    return GetRecordableData()->GetTrackPause();
}

bool CRecordableDisc::ReadsFile(const TFSSpec& file)
{
    for (int16_t n = 1; n <= GetNumTracks(); ++n)
        if (NthRecordableTrack(n)->GetRecordableData()->RequiresFSSpec(file))
            return true;
    return false;
}

void CRecordableDisc::PrepareToWrite(CProgressIndicator* progress)
{
    // An exception from one track leaves the later ones unprepared.
    for (int16_t n = 1; n <= GetNumTracks(); ++n)
        NthRecordableTrack(n)->GetRecordableData()->PrepareToWrite(progress);
}

void CRecordableDisc::PrepareToWriteAgain(CProgressIndicator* progress)
{
    for (int16_t n = 1; n <= GetNumTracks(); ++n)
        NthRecordableTrack(n)->GetRecordableData()->PrepareToWriteAgain(progress);
}

void CRecordableDisc::DoneWriting()
{
    for (int16_t n = 1; n <= GetNumTracks(); ++n)
        NthRecordableTrack(n)->GetRecordableData()->DoneWriting();
}

int32_t CRecordableDisc::WriteDisc(tWriteOptions& options)
{
    return CDiscWriteThread::WriteOnCurrentRecorder(*this, options);
}

int64_t CRecordableDisc::CalcDiscSize(bool withPauses, bool /*forRecorder*/)
{
    int64_t total = 0;
    for (int16_t n = 1; n <= GetNumTracks(); ++n) {
        CRecordableTrack* track = NthRecordableTrack(n);
        total += track->GetNumSectors();
        // Two tracks of 1,000 and 500 sectors, each with a pause of 150, give 1,800 with pauses
        // and 1,500 without.
        if (withPauses)
            total += track->GetPauseBeforeTrack();
    }
    return total;
}
