#pragma once

#include "core/CProgressRate.h"
#include "core/prefs/PrefRecord.h"
#include "core/types/TCFString.h"
#include "platform/Errors.h"
#include "platform/SourceLocation.h"
#include "recording/CRecorderSettings.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class CChunk;
class CDTextGroup;
class CHardDiskCache;
class CProgressIndicator;
class CRecordableDisc;
class CRecordableTrack;
class CTOC;

// The medium classes GetMediaType answers.
enum EMediaType : uint8_t {
    kMediaCD = 0,
    kMediaDVDMinusR = 1,  // DVD-R and DVD-RW
    kMediaDDCD = 2,
    kMediaDVDPlusRW = 3,
    kMediaDVDRAM = 4,
    kMediaDVDROM = 5,
    kMediaDVDPlusR = 6,
    kMediaDVDPlusRDL = 7,
    kMediaDVDMinusRDL = 8,
    kMediaBDROM = 9,
    kMediaBDWritable = 10,
    kMediaBDWritableDL = 11,
    kMediaUnknown = 255,
};

// The answers of TestUnitReady.
enum ETestUnitReady : int16_t {
    kUnitReady = 0,
    kUnitNoMedium = 1,       // sense code 3Ah, on recorders that report it
    kUnitNotReady = 2,       // any other check condition or failure
    kUnitMediumChanged = 3,  // sense code 28h
    kUnitBusy = 4,
};

// What the recorder-settings dialog shows of a recorder.
struct tRecorderInfo {
    DeviceRef fDevice{};
    TCFString fName;
    TCFString fVendorProduct;  // from INQUIRY
    TCFString fIdentification;
    TCFString fFirmware;  // revision and MMC level
    TCFString fBufferSize;
    bool fBurnProof = false;
    bool fSimulation = false;
    bool fWritesCD = false;
    bool fWritesDVD = false;
    bool fWritesBD = false;
};

// What a recorder can do.
struct tRecorderCapabilities {
    bool fCanRead = false;
    bool fCanMultisession = false;
    bool fCanDAO = false;
    bool fCanTAO = false;
    bool fCanSimulateDAO = false;
    bool fCanSimulateTAO = false;
    bool fCanIndexPoints = false;
    bool fCanUPC = false;
    bool fCanISRC = false;
    bool fCanCopyProhibit = false;
    bool fCanPostGaps = false;
    bool fSwapsAudioBytes = false;
    bool fCanBlank = false;
    bool fCanWriteDVD = false;
    bool fCanWriteBD = false;
    bool fCanWriteDoubleLayer = false;
    bool fReportsNoMedium = false;
    int32_t fMinBlocksPerWrite = 1;
};

// The base of every recorder: drives, and the recorders without a device (image file, hard disk,
// tape). The base runs the write of a disc: for each track it starts the producer of its sectors into
// the chunk ring and hands the full chunks to WriteSectors, which each kind implements; verification
// reads the medium back through ReadSectors and compares. Operations a kind does not support answer
// kErrUnimplemented or the neutral value the callers expect.
// The stages of a write that the progress names: the drive's own work before and after the writing
// (formatting a rewritable medium, closing what was written) is named apart from the writing, so
// that each counts from its own start.
enum class EWriteStage : uint8_t { kWriting, kVerifying, kFormatting, kClosing };

class CRecorder {
public:
    CRecorder();
    virtual ~CRecorder();
    CRecorder(const CRecorder&) = delete;
    CRecorder& operator=(const CRecorder&) = delete;

    static bool cPreferDAO;
    static bool cUseOWSC;  // optimum write-speed control; initially true

    // Writes are simulated (the laser stays off) on recorders that can.
    static bool GetSimulationMode();
    static void SetSimulationMode(bool simulate);

    static bool IsDVDMedia(uint8_t type) { return type == 1 || (type >= 3 && type <= 11); }
    static bool IsBDMedia(uint8_t type) { return type >= 9 && type <= 11; }
    bool IsDVDMedia() { return IsDVDMedia(GetMediaType()); }
    bool IsBDMedia() { return IsBDMedia(GetMediaType()); }

    // 0 and 0 without a current recorder or when it places the tracks itself, else its pregap and 150.
    static void GetRecorderDataTrackSpacing(CRecordableDisc* disc, int32_t* pregap, int32_t* postgap);
    // Of gRecorder; without one an invalid device, empty texts and every flag true.
    static void GetCurrentRecorderInfo(tRecorderInfo& info);

    // Identity.
    virtual TCFString GetName();
    virtual void GetDescription(TCFString& name, TCFString& detail);
    virtual TCFString GetGUIDString();
    virtual DeviceRef GetDeviceRef() { return fDevice; }
    virtual void GetRecorderInfo(tRecorderInfo& info);
    // Image file, hard disk, tape and network recorders are virtual: no drive, no tray, no medium.
    virtual bool IsVirtual() { return false; }
    // What a write makes, when it is a file rather than a disc: its name; else nothing.
    virtual TCFString GetTargetName() const { return TCFString(); }

    // The write speeds of the next writes, one per medium family, as factors of the family's nominal
    // speed (1 is 1x); kFastestWriteSpeed, 0 or any factor above it asks for the fastest.
    static constexpr int32_t kFastestWriteSpeed = 63;
    // Takes the CD, DVD and BD write speeds of the settings.
    virtual void ApplySettings(const CRecorderSettings& settings);
    // The speed taken for a medium of that class (EMediaType), kFastestWriteSpeed for the fastest.
    int32_t GetWriteSpeedFor(uint8_t mediaType) const;

    // Capabilities.
    const tRecorderCapabilities& GetCapabilities() const { return fCapabilities; }
    virtual void CheckRecorderCapabilities() {}
    virtual bool HasTray() { return !IsVirtual(); }
    virtual bool HasSimulationMode()
    {
        return fCapabilities.fCanSimulateDAO || fCapabilities.fCanSimulateTAO;
    }
    virtual bool HasSimulationModeWithCurrentMedia() { return HasSimulationMode(); }
    virtual bool HasZivaProof() { return false; }
    virtual bool HasAMQR() { return false; }
    virtual bool HasOptimumWriteSpeedControl() { return false; }
    virtual bool CanRead() { return fCapabilities.fCanRead; }
    virtual bool CanBlank() { return fCapabilities.fCanBlank; }
    virtual bool CanWriteBD() { return fCapabilities.fCanWriteBD; }
    virtual bool CanWriteDoubleLayer() { return fCapabilities.fCanWriteDoubleLayer; }
    virtual bool CanWriteDiscAtOnce(CRecordableDisc* disc);
    virtual bool HasGetPerformanceForMediaType(uint8_t /*type*/) { return false; }
    // Bit s-1 set for a speed of s x.
    virtual uint64_t GetSpeedMap() { return 0; }
    virtual uint64_t GetMediaSpeedMap(uint8_t /*type*/) { return GetSpeedMap(); }

    // The medium.
    virtual int16_t TestUnitReady() { return kUnitNotReady; }
    virtual uint8_t GetMediaType() { return kMediaCD; }
    // Sets *sectors to 0 first; answers the result code.
    virtual int32_t GetFreeSpace(int64_t* sectors);
    virtual int32_t GetDiscStatus(bool& appendable, bool& blank, bool& erasable);
    // The sectors of 2,048 bytes that can be read from the medium.
    virtual int32_t GetReadCapacity(int64_t* sectors);
    // The sectors the first layer of a dual-layer medium holds, as the medium reports them; 0 for a
    // medium of one layer or a recorder that cannot tell.
    virtual int64_t GetLayer0Capacity() { return 0; }
    virtual bool IsNewDisc();
    CRecorderMediaInfo GetMediaInfo();
    virtual int32_t GetTOC(CTOC& toc);
    virtual int32_t ReadCDText(CDTextGroup& group);

    // The drive.
    virtual int32_t Eject() { return kErrUnimplemented; }
    virtual int32_t EjectSynchronous() { return Eject(); }
    virtual int32_t CloseTray() { return kErrUnimplemented; }
    // 1 prevents removal, 0 allows it.
    virtual int32_t MediumRemoval(int16_t /*allow*/) { return kErrUnimplemented; }
    virtual int32_t SelectBlockSize(int16_t size);
    virtual int32_t RezeroUnit() { return 0; }
    // Non-zero when it reported the sense data itself.
    virtual int32_t ReportSenseData() { return 0; }
    // The user's Stop, from any thread: the write or verification running ends at its next buffer or
    // drive command, as a cancel of its progress would end it.
    virtual void CancelZiva() { fCancelled = true; }
    // A job that writes, verifies or erases on this recorder starts here, and only here is its stop
    // forgotten: no stage of the job clears it, so a Stop confirmed while sources come online, the
    // disc is prepared, the cache fills or the medium formats still ends the job.
    void BeginJob() { fCancelled = false; }

    // Blanking and formatting: kind 0 the whole disc, 1 minimally; throws on failure.
    virtual void Blank(uint8_t kind, CProgressIndicator* progress);
    virtual void FormatBD(CProgressIndicator* progress);
    // Burns the label image into the disc with the drive's label feature; kErrUnimplemented for
    // recorders without one.
    virtual int32_t TattooDisc(CProgressIndicator* /*progress*/) { return kErrUnimplemented; }

    // Writes the whole disc: every track in order, then the disc is closed when `closeDisc`. Answers
    // the result code; a cancel answers kErrUserCanceled and sets the cancelled flag. A stop asked for
    // before it began ends it before the medium is touched.
    virtual int32_t WriteDisc(CRecordableDisc* disc, bool closeDisc, bool simulate,
                              CProgressIndicator* progress);
    // Reads the written disc back and compares it with the disc's sectors; 0 when equal, kErrVerify at
    // the first difference (its sector in GetVerifyMismatch), or the failure.
    virtual int32_t VerifyDisc(CRecordableDisc* disc, CProgressIndicator* progress);
    int64_t GetVerifyMismatch() const { return fVerifyMismatch; }

    // The steps of a write; `length` is the track's sector count.
    virtual void RecordTrack(CRecordableTrack* track, int64_t length);
    virtual void WriteTrack(CRecordableTrack* track);
    virtual void DAORecordTrack(CRecordableTrack* track, int64_t length);
    // Around the tracks of a disc-at-once write: before the first, the lead-in, and after the last, the
    // lead-out; each answers a result code, and a failure ends the write. The drives here lay out the
    // session in BeginDiscWrite and write the lead-in and lead-out themselves, so the base only notes
    // that the lead-in is done.
    virtual int32_t DAOPrepare() { return kNoErr; }
    virtual int32_t DAOWriteLeadIn();
    virtual int32_t DAOWriteLeadOut() { return kNoErr; }
    virtual void RecordEmptySectors(CRecordableTrack* track, int64_t count);
    virtual void SkipSectors(int64_t count);

    // Reads `count` sectors of `sectorSize` at `address` of the medium; throws on failure.
    virtual void ReadSectors(int64_t address, int32_t count, int32_t sectorSize, void* buffer);

    // A write's hard-disk cache goes when WriteDisc ends, unless it is kept for the verification that
    // follows; a kept cache goes at DropHardDiskCache (or the next write). Verifying reads a kept cache
    // in place of the sources, which may be gone by then.
    void KeepHardDiskCache(bool keep) { fKeepCache = keep; }
    void DropHardDiskCache();

    // The text of the last failure of WriteDisc or VerifyDisc, empty when it had none.
    const TCFString& GetFailureMessage() const { return fFailureMessage; }
    // Where that failure was raised, on whichever thread the write ran; no file when not known.
    const platform::SourceLocation& GetFailureWhere() const { return fFailureWhere; }

    bool IsCancelled() const { return fCancelled; }
    void SetCancelled(bool cancelled) { fCancelled = cancelled; }
    CProgressIndicator* GetProgress() const { return fProgress; }
    int16_t GetTOCType() const { return fTOCType; }
    int64_t GetNextAddress() const { return fNextAddress; }
    bool IsDAOLeadInWritten() const { return fDAOLeadInWritten; }
    // The tracks and the sectors (pauses included) a disc-at-once write has recorded.
    int32_t GetDAOTracksRecorded() const { return fDAOCounter1; }
    int32_t GetDAOSectorsRecorded() const { return fDAOCounter2; }

protected:
    // Called around a disc's write on the write thread; EndDiscWrite always runs, with whether
    // everything before it succeeded, and throws when finishing fails.
    virtual void BeginDiscWrite(CRecordableDisc* disc, bool simulate);
    virtual void EndDiscWrite(CRecordableDisc* disc, bool succeeded, bool closeDisc);
    // Called around each track of a track-at-once write.
    virtual void OpenTrack(CRecordableTrack* /*track*/, int64_t /*length*/) {}
    virtual void CloseTrack(CRecordableTrack* /*track*/) {}
    // Writes `count` sectors of `sectorSize` at the write address fNextAddress; throws on failure.
    virtual void WriteSectors(const uint8_t* data, int32_t count, int32_t sectorSize);
    // The sectors of the medium the disc may use; a negative value: no limit known.
    virtual int64_t GetCapacity();

    // Throws kErrUserCanceled once the progress asks for it or the cancel flag is set.
    void CheckCancel();
    // CheckCancel for the last look before the written result is kept: a Stop the user confirmed
    // that the progress has not yet handed to this thread is waited for and seen.
    void CheckCancelBeforeKeeping();
    // Whether the recorder lays the data tracks out itself, so that the disc adds no spacing.
    virtual bool PlacesTracksItself(CRecordableDisc* /*disc*/) { return fDataTrackPregap == 0; }
    // Starts the producer of the track's sectors into the ring, waits until the ring is nearly full,
    // then hands each full chunk to `use` in order. On any failure the producer is stopped and gone
    // before the failure passes on.
    // With `countProgress` false the progress is not moved (a pass that is not the write itself).
    void ConsumeTrack(CRecordableTrack& track, int16_t trackNumber,
                      const std::function<void(const CChunk&)>& use, bool countProgress = true);
    // Copies every track whose data asks for a hard-disk cache into `cache`, before the medium is
    // touched; throws on failure (the cache is then dropped by its owner).
    void FillHardDiskCache(CRecordableDisc& disc, CHardDiskCache& cache);
    // The track to read: its cached copy while a write has one, else the track itself.
    CRecordableTrack& SourceOf(CRecordableTrack& track);

    DeviceRef fDevice{};
    TCFString fName;
    tRecorderCapabilities fCapabilities;
    CProgressIndicator* fProgress = nullptr;
    // The rate of the write or the verification on show, for its time left.
    CProgressRate fRate;
    std::atomic<bool> fCancelled{false};
    int16_t fTOCType = 1;
    bool fDAOLeadInWritten = false;
    bool fMediumPrepared = false;  // this write began by formatting the medium, a stage of its own
    bool fSkipPauses = false;      // a disc-at-once write leaves the pauses before the tracks out
    int32_t fDAOCounter1 = 0;      // tracks recorded disc-at-once
    int32_t fDAOCounter2 = 0;      // their sectors, pauses included
    int64_t fNextAddress = 0;
    int64_t fVerifyMismatch = -1;
    int16_t fTrackNumber = 0;
    int32_t fDataTrackPregap = 150;
    std::vector<int64_t> fTrackStarts;  // the address of each track written
    int32_t fWriteSpeeds[3] = {kFastestWriteSpeed, kFastestWriteSpeed, kFastestWriteSpeed};  // CD, DVD, BD
    TCFString fFailureMessage;
    platform::SourceLocation fFailureWhere;
    CHardDiskCache* fCache = nullptr;  // while a write uses one
    std::unique_ptr<CHardDiskCache> fKeptCache;
    bool fKeepCache = false;

private:
    static std::atomic<bool> sSimulationMode;
};

// The current recorder, or null.
extern CRecorder* gRecorder;

// Makes a recorder the current one for its life and restores the previous one.
// Names on the progress the stage of a write that begins, with the name of what is written (the
// recorder's target, else the disc's), and makes sure the user saw it.
void ShowWriteStage(CProgressIndicator* progress, CRecorder& recorder, CRecordableDisc& disc,
                    EWriteStage stage);

class StCurrentRecorder {
public:
    explicit StCurrentRecorder(CRecorder* recorder);
    ~StCurrentRecorder();
    StCurrentRecorder(const StCurrentRecorder&) = delete;
    StCurrentRecorder& operator=(const StCurrentRecorder&) = delete;

private:
    CRecorder* fPrevious = nullptr;
};
