#pragma once

#include "recording/devices/CMMC3Drive.h"

// A drive that writes DVD and BD media. A write goes through the sequence of the medium in the drive:
//   DVD-R, DVD-RW sequential: write parameters (session at once), speed, reserve track, write, sync,
//     close (by the disc's closing option);
//   DVD-R DL: the same with the layer break set through RESERVE TRACK and SEND DVD STRUCTURE 20h;
//   DVD+R, DVD+R DL: speed, (layer break), write, sync, close track, close session or finalise;
//   DVD+RW, DVD-RW restricted overwrite, DVD-RAM, BD-RE: formatted first when blank, write at 0, sync;
//   BD-R: speed, write, sync, close.
// A test burn sends the write parameters with the test-write bit on media that have it; on media
// without it (DVD+R/RW, DVD-RAM, BD) it writes nothing: every sector is taken and dropped.
class CDVDRecorder : public CMMC3Drive {
public:
    explicit CDVDRecorder(const DeviceRef& device);

    void CheckRecorderCapabilities() override;
    bool HasSimulationModeWithCurrentMedia() override;
    int64_t GetLayer0Capacity() override;

    void Blank(uint8_t kind, CProgressIndicator* progress) override;
    void FormatBD(CProgressIndicator* progress) override;
    // Formats a DVD+RW, DVD-RW (restricted overwrite), DVD-RAM or BD-RE for writing; throws on failure.
    void FormatMedium(bool quick, CProgressIndicator* progress);

protected:
    void BeginDiscWrite(CRecordableDisc* disc, bool simulate) override;
    void EndDiscWrite(CRecordableDisc* disc, bool succeeded, bool closeDisc) override;
    void OpenTrack(CRecordableTrack* track, int64_t length) override;
    void CloseTrack(CRecordableTrack* track) override;
    void WriteSectors(const uint8_t* data, int32_t count, int32_t sectorSize) override;
    int64_t FirstWritableAddress(platform::scsi::Transport& transport) override;

private:
    // Asked between the polls of a format: the recorder's stop, or the progress's cancel.
    UMMC::StopProbe FormatStop(CProgressIndicator* progress);

    uint16_t fWriteProfile = 0;
    bool fDropWrites = false;  // a test burn on a medium without test writing
};
