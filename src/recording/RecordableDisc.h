#pragma once

#include "core/types/TCFString.h"

#include <cstdint>

class CBuilder;
class CChunk;
class CProgressIndicator;
class TFSSpec;
struct tWriteOptions;

// The write path's view of a disc, a track and a track's data. The disc model derives its classes from
// these, so that the recorders, the readers and the write thread reach a disc without knowing its kind.
// Counts of sectors are 64-bit; a sector's size always comes from the track's data.

// The source of one track's sectors.
class CRecordableTrackData {
public:
    virtual ~CRecordableTrackData() = default;

    // Makes the source readable (asks for a disc, mounts a volume); throws when it cannot.
    virtual void BringOnline(CProgressIndicator* /*progress*/) {}
    // Exact once PrepareToWrite has run.
    virtual int64_t GetNumSectors() = 0;
    virtual int32_t GetSectorSize() = 0;
    // The data mode of the sectors: 1 for plain 2,048-byte data, 2 for XA.
    virtual uint8_t GetMode() { return 1; }
    // The pause before the track, in sectors (150 = two seconds).
    virtual int32_t GetTrackPause() { return 0; }
    // Sectors `first` to `first + count` of that pause, as they go to the medium: zeros (silence, or
    // sectors the drive dresses), unless the data writes whole sectors with headers of its own.
    virtual void ReadPauseSectors(uint8_t* buffer, int64_t first, int32_t count);
    // Whether the data reads this file; a write never replaces a file its source reads.
    virtual bool RequiresFSSpec(const TFSSpec& /*file*/) { return false; }
    // Whether the data must be copied to a hard-disk cache before writing: a source that cannot keep up
    // with the recorder, or that must be read whole before the medium is touched. The write then reads it
    // once into a file of the user's cache folder, writes from that file and removes it.
    virtual bool RequiresHardDiskCache() { return false; }

    virtual void PrepareToWrite(CProgressIndicator* /*progress*/) {}
    virtual void PrepareToWriteAgain(CProgressIndicator* progress) { PrepareToWrite(progress); }
    virtual void DoneWriting() {}

    // A volume built while it is written: its builder streams the sectors, and the write path then calls
    // neither ReadChunk nor ReadSectors. Null for data that is read.
    virtual CBuilder* GetVolumeBuilder() { return nullptr; }
    // The sector of a dual-layer volume where the second layer starts; 0 for none.
    virtual int64_t GetLayerBreak() { return 0; }

    // Reads `count` sectors from track sector `first`. Throws on failure (a source that has shrunk gives
    // kErrEndOfFile), never delivering made-up data.
    virtual void ReadSectors(uint8_t* buffer, int64_t first, int32_t count) = 0;
    // Fills the chunk's asked-for range; the base reads it through ReadSectors.
    virtual void ReadChunk(CChunk& chunk);
};

// One track of a disc.
class CRecordableTrack {
public:
    enum ETrackType : int16_t { kAudioTrack = 1, kDataTrack = 2 };

    virtual ~CRecordableTrack() = default;

    virtual CRecordableTrackData* GetRecordableData() = 0;
    virtual int16_t GetTrackType() { return kDataTrack; }
    virtual int64_t GetNumSectors();
    virtual int32_t GetSectorSize();
    virtual uint8_t GetMode();
    // The pause before the track, in sectors.
    virtual int32_t GetPauseBeforeTrack();
};

// A whole disc as the write path sees it.
class CRecordableDisc {
public:
    // The kind of table of contents: 0 audio, 1 data, 3 video.
    enum ETOCType : int16_t { kAudioTOC = 0, kDataTOC = 1, kVideoTOC = 3 };

    virtual ~CRecordableDisc() = default;

    virtual int16_t GetNumTracks() = 0;
    // From 1; null outside 1 to GetNumTracks().
    virtual CRecordableTrack* NthRecordableTrack(int16_t n) = 0;
    virtual int16_t GetDiscType() = 0;
    virtual int16_t GetTOCType() = 0;
    // The disc's name as the notices of a write show it; empty for a disc without one.
    virtual TCFString GetName() { return TCFString(); }
    // Whether any track's data reads this file.
    bool ReadsFile(const TFSSpec& file);
    // True for DVD-Video and data DVDs: the media the disc is written on are DVD or BD.
    virtual bool IsDVDDisc() { return GetTOCType() == kVideoTOC; }

    // The stages of a write, in order: importing and encoding run on the main thread before the write
    // thread starts; PrepareToWrite fixes every track's size.
    virtual void ImportMedia(CProgressIndicator* /*progress*/) {}
    virtual void EncodeAndBuild(CProgressIndicator* /*progress*/) {}
    virtual void PrepareToWrite(CProgressIndicator* progress);
    virtual void PrepareToWriteAgain(CProgressIndicator* progress);
    virtual void DoneWriting();

    // Runs on the write thread: writes on the current recorder, verifies when the options ask, and
    // settles what happens afterwards. Returns the write's result code (0 success). The base does the
    // whole job through CDiscWriteThread::WriteOnCurrentRecorder; the disc model adds its notices.
    virtual int32_t WriteDisc(tWriteOptions& options);

    // Sectors of the whole disc (0 for an empty disc).
    virtual int64_t CalcDiscSize(bool withPauses, bool forRecorder);
    // False once the running write can no longer be stopped.
    virtual bool CanCancelZiva() { return true; }
    virtual bool CanVerify() { return true; }
    virtual bool IsVerifying() { return fVerifying; }
    void SetVerifying(bool verifying) { fVerifying = verifying; }

private:
    bool fVerifying = false;
};
