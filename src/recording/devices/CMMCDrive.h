#pragma once

#include "recording/CRecorder.h"
#include "recording/devices/UMMC.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace platform::scsi {
class Transport;
}

// A recorder that is a multimedia drive. Every query opens the drive for the command unless a write
// holds it; a write holds it exclusively from its start to its end, so no other user of the machine
// can send it commands meanwhile, and a drive whose medium is mounted is not written.
//
// This class answers what every such drive answers and writes CD media track at once: data tracks of
// Mode 1 sectors of 2,048 bytes, and tracks of whole 2,352-byte sectors (audio, or data that carries its
// own headers). It reads 2,048-byte sectors with READ (10) and whole CD sectors with READ CD. Its kinds
// add the profile-based queries and the DVD and BD write sequences.
class CMMCDrive : public CRecorder {
public:
    explicit CMMCDrive(const DeviceRef& device);
    ~CMMCDrive() override;

    // The recorder of a drive: a CDVDRecorder for a drive that writes DVD or BD, a CMMC3Drive for any
    // other drive with a profile list, else a CMMCDrive. Null when the device does not answer INQUIRY.
    static std::unique_ptr<CMMCDrive> Create(const DeviceRef& device);

    TCFString GetName() override;
    void GetDescription(TCFString& name, TCFString& detail) override;
    TCFString GetGUIDString() override;
    void GetRecorderInfo(tRecorderInfo& info) override;
    void CheckRecorderCapabilities() override;
    bool HasOptimumWriteSpeedControl() override { return true; }
    uint64_t GetSpeedMap() override;

    int16_t TestUnitReady() override;
    uint8_t GetMediaType() override;
    int32_t GetFreeSpace(int64_t* sectors) override;
    int32_t GetDiscStatus(bool& appendable, bool& blank, bool& erasable) override;
    // On an overwritable medium, which is one track that spans it whatever it holds: the sectors its file
    // system takes, as its ISO 9660 or UDF descriptors say; 0 when nothing is written where a file system
    // begins (blank, or erased); kErrBadFileFormat for data of a kind it does not know.
    int32_t GetRecordedVolumeSectors(int64_t* sectors);
    int32_t GetReadCapacity(int64_t* sectors) override;
    int32_t GetTOC(CTOC& toc) override;
    int32_t ReadCDText(CDTextGroup& group) override;

    int32_t Eject() override;
    int32_t CloseTray() override;
    int32_t MediumRemoval(int16_t allow) override;
    // 2,048 (user data) or 2,352 (whole CD sectors); others answer kErrParam.
    int32_t SelectBlockSize(int16_t size) override;
    int16_t GetBlockSize() const { return fBlockSize; }
    int32_t ReportSenseData() override;

    void Blank(uint8_t kind, CProgressIndicator* progress) override;

    int32_t VerifyDisc(CRecordableDisc* disc, CProgressIndicator* progress) override;
    void ReadSectors(int64_t address, int32_t count, int32_t sectorSize, void* buffer) override;

    // Sets the drive's write speed for the medium in it, as a factor of the medium's nominal speed (0 or
    // kFastestWriteSpeed: the fastest): SET STREAMING for DVD and BD media, SET CD SPEED for CD media and
    // drives without streaming control. A drive that keeps its own speed is no failure; answers kNoErr or
    // the failure to reach the drive. `endLBA` is the last sector the speed is for.
    int32_t SetWriteSpeed(int16_t factor, uint64_t endLBA = 0xFFFFFFFF);
    int16_t GetWriteSpeed() const { return fWriteSpeed; }

    int32_t ReadDiscInformation(tDiscInformationBlockBE& info);
    int32_t ReadTrackInformation(uint8_t track, tTrackInformationBlockBE& info);
    // The error message of the last failed command.
    const TCFString& GetLastMessage() const { return fLastMessage; }

protected:
    // Runs `use` on the write's transport when a write holds the drive, else on one opened for the call.
    int32_t WithDrive(const std::function<int32_t(platform::scsi::Transport&)>& use);
    // Throws the error with its message (and keeps the message) unless it is 0; the failure's place is
    // the caller's, the step of the drive's work that met it.
    void Check(int32_t error, const platform::SourceLocation& where = platform::SourceLocation::current());
    // Keeps the message for GetLastMessage and throws it with the error, from the caller's place.
    [[noreturn]] void Fail(int32_t error, const TCFString& message,
                           const platform::SourceLocation& where = platform::SourceLocation::current());

    void BeginDiscWrite(CRecordableDisc* disc, bool simulate) override;
    void EndDiscWrite(CRecordableDisc* disc, bool succeeded, bool closeDisc) override;
    void OpenTrack(CRecordableTrack* track, int64_t length) override;
    void CloseTrack(CRecordableTrack* track) override;
    void WriteSectors(const uint8_t* data, int32_t count, int32_t sectorSize) override;
    int64_t GetCapacity() override;
    bool PlacesTracksItself(CRecordableDisc* disc) override;

    // The first writable address of the medium for a new track; throws when the medium takes no more.
    virtual int64_t FirstWritableAddress(platform::scsi::Transport& transport);
    // Whether the medium is written in place (DVD+RW, DVD-RAM, BD-RE, DVD-RW in restricted overwrite):
    // a write then starts at sector 0 and may use the whole medium.
    virtual bool IsOverwritable() { return false; }
    // Takes the drive exclusively for a write and locks its tray; throws when another user has it.
    void HoldForWrite();
    // Unlocks the tray and gives the drive back; never throws.
    void ReleaseAfterWrite() noexcept;
    // Gives the drive back when a write's beginning fails before Begun() is called.
    class StReleaseOnFailure {
    public:
        explicit StReleaseOnFailure(CMMCDrive& drive) : fDrive(drive) {}
        ~StReleaseOnFailure();
        StReleaseOnFailure(const StReleaseOnFailure&) = delete;
        StReleaseOnFailure& operator=(const StReleaseOnFailure&) = delete;
        void Begun() { fBegun = true; }

    private:
        CMMCDrive& fDrive;
        bool fBegun = false;
    };
    // Sectors travel to and from a drive as 2,048 bytes of user data or as whole 2,352-byte CD sectors.
    static bool IsTransferSize(int32_t sectorSize);
    // The write parameters of a CD track-at-once write of sectors of `sectorSize` (2,048 or 2,352).
    int32_t SetCDWriteParameters(platform::scsi::Transport& transport, int32_t sectorSize, bool audio,
                                 bool keepOpen);
    // Sends the write speed `factor` of the medium class `mediaType` for the sectors up to `endLBA`.
    int32_t SendWriteSpeed(platform::scsi::Transport& transport, int16_t factor, uint8_t mediaType,
                           uint64_t endLBA);
    // The track number of the open (invisible) track and its next writable address.
    void GetInvisibleTrack(platform::scsi::Transport& transport, uint16_t& number, int64_t& address);

    UMMC::tInquiry fInquiry;
    tCDCapabilitiesAndStatusPageBE fCapabilitiesPage;
    TCFString fLastMessage;
    bool fHoldsDevice = false;  // from BeginDiscWrite to EndDiscWrite, or while blanking
    bool fSimulatingWrite = false;
    int64_t fWriteBase = 0;         // the medium address of the disc's sector 0
    int64_t fReadOffset = 0;        // added to the addresses ReadSectors is given while verifying
    uint16_t fOpenTrackNumber = 0;  // the track being written
    int16_t fBlockSize = 2048;
    int16_t fWriteSpeed = 0;
};
