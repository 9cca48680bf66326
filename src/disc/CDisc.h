#pragma once

#include "core/types/CArray.h"
#include "core/types/TCFString.h"
#include "core/types/TFSSpec.h"
#include "disc/CTrack.h"
#include "disc/DiscTypes.h"
#include "platform/scsi/DeviceRef.h"
#include "recording/RecordableDisc.h"
#include "recording/WriteOptions.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class CBuilder;
class CDiscSpanner;
class CProgressIndicator;
class CVeskoSaver;
struct KRVFQuickFade;

// A disc: its tracks, its name and type, its options and how it is written. The track array broadcasts
// each change to its dependents (kArrayItemInserted, kArrayItemDeleted, kArrayItemMoved, kArrayDisposing).
class CDisc : public CRecordableDisc {
public:
    CDisc(int16_t tocType, int16_t discType, bool canVerify);
    CDisc(const CDisc&) = delete;
    CDisc& operator=(const CDisc&) = delete;
    ~CDisc() override;

    // ---- type
    int16_t GetTOCType() override { return fTOCType; }
    int16_t GetDiscType() override { return fDiscType; }
    int32_t GetDiscSubtype() const { return fSubtype; }
    // Marks the disc changed.
    virtual void SetDiscSubtype(int32_t subtype);
    virtual bool IsAudioDisc() const { return fTOCType == kTOCTypeAudio; }
    bool IsDVDDisc() override { return fTOCType == kTOCTypeVideo || fIsDVD; }
    virtual bool CanWriteSession() { return !fRequiresBlankMedia; }

    // ---- tracks (from 1)
    int16_t GetNumTracks() override { return TrackCount(); }
    int16_t GetNumAudioTracks() const;
    CTrack* NthTrack(int16_t n) const;
    CRecordableTrack* NthRecordableTrack(int16_t n) override { return NthTrack(n); }
    // Inserts at `position` clamped to 1 .. count + 1 (32,000 appends); the disc owns the track and is
    // marked changed.
    void AddTrack(CTrack* track, int16_t position);
    // Takes the track out and hands it back undeleted; null outside 1 .. count.
    CTrack* RemoveTrack(int16_t n);
    void DisposeTrack(int16_t n);
    void DisposeTracks();
    void DisposeAudioTracks();
    // Borrows the audio tracks of another disc, appended here in their order, and gives them back (to the
    // end of that disc, in their order) with RemoveAudioTracks. A disc lends to one borrower at a time.
    void LeaseAudioTracks(CDisc* source);
    void RemoveAudioTracks();
    CArray& GetTrackArray() { return fTracks; }
    // Links the sound items of neighbouring audio tracks (their crossfades) after the tracks' order
    // changed.
    void FixSoundItems();
    // The fades at the transitions of an audio disc: position 0 is the fade-in before track 1, k the
    // crossfade after track k, the track count the fade-out after the last. A position outside these, or
    // one beside a track that is no sound track, throws kErrParam. None marks the disc changed.
    void ClearFade(int position);
    // The standard fade, no longer than the sound it fades (both sounds for a crossfade).
    void DoQuickfadeDialog(int position, const KRVFQuickFade& fade);
    // The fade there in the window layer's fade dialog (kErrUnimplemented without one); true when the user
    // confirmed it and it was applied.
    bool DoFadeDialog(int position);
    // The fade now at that position; a zero length where there is none.
    KRVFQuickFade GetFadeAt(int position);
    // The data of the first data track; null when there is none.
    CTrackData* GetDataTrackData() const;
    // The builder of the data track's volume; null when its data is not built from files.
    CBuilder* GetBuilder() const;
    bool IsMode1SingleTrack() const;
    // Builds the disc's content before the write asks for a medium, where the kind needs its source
    // drive for that; true when it did. The plain disc has nothing to build.
    virtual bool PrecacheTime(CProgressIndicator* /*progress*/) { return false; }
    // True when the disc's data is read from a disc in the drive `device`: a written medium there is
    // the source, not the target, even once its data has been copied aside. The plain disc reads no
    // drive.
    virtual bool ReadsFromDrive(const DeviceRef& /*device*/) { return false; }
    // A new data track of the disc's kind, not added; null for kinds without one.
    virtual CTrack* CreateNewDataTrack() { return nullptr; }
    // Hands the file to the first track's data (a disc that is not an audio disc).
    virtual void ChooseData(const TFSSpec* file, void* which);

    // ---- names and descriptions
    const TCFString& GetDiscName() const { return fName; }
    TCFString GetName() override { return fName; }
    void SetDiscName(const TCFString& name);
    TCFString GetDocumentName() const { return fDocumentName; }
    void SetDocumentName(const TCFString& name) { fDocumentName = name; }
    virtual void GetDescription(TCFString& name, TCFString& text);
    virtual void GetDataDescription(TCFString& title, TCFString& line1, TCFString* line2);
    TCFString GetAudioTrackDescription();
    void GetDiscLabelDescriptions(TCFString& line1, TCFString& line2);

    // ---- changed state
    // With `hasFile` false an empty disc counts as unchanged.
    bool WasChanged(bool hasFile) const;
    void SetChanged(bool changed);

    // ---- options
    int32_t GetNumCopies() const { return fOptions.numCopies; }
    void SetNumCopies(int32_t copies);
    void GetDiscOptions(tDiscOptions* options) const;
    void SetDiscOptions(const tDiscOptions* options);
    bool GetWriteCDText() const { return fOptions.writeCDText; }
    bool GetUseHQAudio() const { return fOptions.useHQAudio; }
    bool GetForceCloseDisc() const { return fOptions.forceCloseDisc; }
    void SetForceCloseDisc(bool close) { fOptions.forceCloseDisc = close; }
    void SetDiscReference(CDiscReference* reference, bool flag);
    CDiscReference* GetDiscReference(bool& flag) const;

    // ---- image file the disc is saved as
    bool GetImageFile(TFSSpec& file) const;
    void SetImageFile(const TFSSpec& file);
    TCFString GetImageFileName() const;
    int32_t GetDiskImageOptions() const { return fOptions.diskImageOptions; }
    void SetDiskImageOptions(int32_t options) { fOptions.diskImageOptions = options; }
    uint32_t GetImageFileType() const { return fImageFileType; }
    void SetImageFileType(uint32_t type) { fImageFileType = type; }

    // ---- CD-Text, UPC, offsets
    // Track 0 is the disc; index 0 title, 1 performer.
    TCFString GetCDTextInfo(int32_t track, int32_t index) const;
    void SetCDTextInfo(int32_t track, int32_t index, const TCFString& text);
    // Length-prefixed; the setter ignores more than 13 characters.
    void GetUPC(unsigned char* upc) const;
    void SetUPC(const unsigned char* upc);
    void GetOffsets(uint16_t& others, uint16_t& first, uint16_t& end) const;
    void SetOffsets(uint16_t others, uint16_t first, uint16_t end);
    bool GetSupportsOffsets() const;
    // The CD-Text of the disc and its tracks, as one record of the saver's file.
    void SaveCDTextData(CVeskoSaver& saver);

    // ---- sizes
    // For each track t at t - 1: its first sector on the disc and its length (at least 300), with the
    // recorder's spacing between tracks.
    void CalcTrackStarts(int64_t* starts, int64_t* lengths);
    // 0 when the disc does not fit on the current recorder's medium (alerted when `reportWhenTooBig`),
    // 1 when it fits but must be closed (at most 11,702 sectors to spare, or more than 98 tracks), 2 when
    // it fits and may stay open.
    virtual int32_t CheckDiscSize(bool reportWhenTooBig);
    virtual bool IsReadyToWrite();
    bool RequiresBlankMedia() const { return fRequiresBlankMedia; }
    bool AdjustTrackPauses(bool dao);

    // ---- writing
    void PrepareToWrite(CProgressIndicator* progress) override;
    void PrepareToWriteAgain(CProgressIndicator* progress) override;
    void DoneWriting() override;
    // WriteDisc is the write path's: it writes, verifies when asked and possible, settles the eject answer,
    // and the write thread posts the notice.
    // Writes on the current recorder with `progress` (may be null) behind a thread-safe proxy; `flag`
    // closes the disc.
    int32_t Write(CProgressIndicator* progress, bool flag);
    bool CanCancelZiva() override { return fCanCancelZiva; }
    bool CanVerify() override { return fCanVerify; }
    // Stops a running verification.
    void DoCancelVerification();
    // The disc-written dialog on the main thread; without a window layer the answer follows the
    // after-writing action.
    EDiscWrittenResult DoDiscWrittenDLOG(int32_t afterWriteAction, const TCFString& message, bool canVerify,
                                         const TCFString& line1, const TCFString& line2);

    // ---- spanning
    CDiscSpanner* GetDiscSpanner();

    // ---- project file
    virtual void Save(CVeskoSaver& saver);
    // Throws kErrProjectDamaged for a damaged project; the disc is then left as it was. An audio disc
    // opens without an audio track whose data record is damaged, and says so (kStrTrackDamaged, ^0 the
    // track's number).
    virtual void Open(CVeskoSaver& saver);
    static constexpr int16_t kNoteStrings = 8144;
    static constexpr int16_t kStrTrackDamaged = 14;

protected:
    int16_t TrackCount() const { return static_cast<int16_t>(fTracks.GetNumItems()); }

    int16_t fTOCType = kTOCTypeData;
    int16_t fDiscType = 0;
    int32_t fSubtype = 0;
    bool fIsDVD = false;
    bool fCanVerify = true;
    bool fCanCancelZiva = true;
    bool fRequiresBlankMedia = false;
    bool fChanged = false;
    TCFString fName;
    TCFString fDocumentName;
    tDiscOptions fOptions;
    std::unique_ptr<CDiscReference> fReference;
    bool fReferenceFlag = false;
    TFSSpec fImageFile;
    bool fHasImageFile = false;
    uint32_t fImageFileType = 0;
    TCFString fCDText[2];
    std::array<unsigned char, 14> fUPC{};
    std::unique_ptr<CDiscSpanner> fSpanner;
    CDisc* fLender = nullptr;
    CDisc* fBorrower = nullptr;
    std::vector<CTrack*> fLeased;
    CArray fTracks{sizeof(CTrack*), 8};
};
