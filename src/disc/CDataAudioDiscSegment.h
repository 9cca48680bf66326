#pragma once

#include "disc/CDataAudio.h"
#include "platform/scsi/TDriver.h"

#include <cstdint>

// One track of an audio CD, read digitally from the drive that holds the disc. The disc is known by its
// id (its table of contents), so the track still opens with its project while the disc is elsewhere;
// writing asks for it (BringOnline) and reads its sectors as they lie on the CD.
class CDataAudioDiscSegment : public CDataAudio {
public:
    CDataAudioDiscSegment() = default;
    // Track `track` of the disc `discID`; its length comes from the disc's table when it is in a drive,
    // else 0 until it is.
    CDataAudioDiscSegment(uint32_t discID, int16_t track);
    ~CDataAudioDiscSegment() override;

    int16_t GetTypeCode() const override { return kTrackDataAudioDiscSegment; }

    uint32_t GetDiscID() override { return fDiscID; }
    int16_t GetTrackNum() override { return fTrack; }
    // Where the track starts on its CD and how long it is, in sectors, as the table last read gave them.
    int32_t GetStartSector() const { return fStart; }

    // ---- reading
    // The disc must be in a drive: kErrNoMedium when no drive holds it. The table is read again and
    // the track's place checked against what the project knew; the tray is locked while it is read.
    // Main thread.
    void BringOnline(CProgressIndicator* progress) override;
    // Unlocks the tray.
    void DoneWriting() override;
    // The track's sectors, and the pause before it when the pregap is wanted and the disc has one.
    int64_t GetNumSectors() override;
    bool HasPregapData() override;
    void ReadSectors(uint8_t* buffer, int64_t first, int32_t count) override;
    using CDataAudio::ReadSectors;
    // Whether the disc is in a drive now.
    bool IsOnline();

    // ---- description: the CD's titles, from the title pool, unless the user named the track.
    TCFString GetTitle() override;
    void GetDescription(TCFString& title, TCFString& detail, TCFString* more) override;

    // ---- project file: the common record, and the disc id, track and its place under type 'TCDA'.
    void Save(CVeskoSaver& saver, int16_t id) override;
    bool Open(CVeskoSaver& saver, int16_t id) override;

private:
    // Takes the track's place from the table of the disc in its drive; false when the disc is not in one
    // or has no such audio track.
    bool ReadPlace();

    uint32_t fDiscID = 0;
    int16_t fTrack = 0;
    int32_t fStart = 0;
    int32_t fSectors = 0;
    int32_t fPregap = 0;  // sectors of the pause before it on the CD, 0 for track 1's lead-in
    bool fLocked = false;
    // The drive found when the disc was brought online: the write thread reads it without asking the
    // drive pool, which belongs to the main thread.
    TDriver fDrive;
};
