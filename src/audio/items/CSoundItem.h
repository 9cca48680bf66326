#pragma once

#include "audio/items/CSoundItemSource.h"
#include "audio/items/Qel6SoundItemParams.h"
#include "core/types/AliasRecord.h"

#include <cstdint>
#include <optional>

class CBigFile;
class CMixedSource;
class ISoundItemFileFinder;
struct MissingSoundFile;
class CPullChainedArray;
class CProgressIndicator;
class CSoundConverterInputSocket;
class CSoundItemBaseSocketHost;
class CSoundItemTrackData;

// A track's audio: one source with trims, fades, crossfades with the items of the neighbouring tracks,
// per-channel gains and an effect chain, delivered in the sample type the track asked for.
//
// Neighbours are linked: a crossfade of length X towards the next item makes the next item's material
// start X before this one's ends, and the boundary between the two tracks lies s into that overlap
// (0 <= s <= X). So an item's track runs from s of the previous overlap to s of its own.
class CSoundItem : public CSoundItemSource, private CSoundItemBase::JointInfoSource {
public:
    // The source, and the format the track data wants; the item itself mixes in the format that
    // DetermineMixingTraits gives for it.
    CSoundItem(const TRackPtr<CSoundItemSource>& source, const CSoundTraits& requested);
    // Settings and a copy of the source, without neighbours or effects; a source whose copy is no
    // source fails with -50.
    CSoundItem(const CSoundItem& other);
    ~CSoundItem() override;

    TRackPtr<CRack> Dup() const override { return TRackPtr<CRack>(new CSoundItem(*this)); }

    // Frames from the start of the item's track, in the mixing format; kCurrentPosition is the frame
    // mark. What the sources do not deliver is silence: the count is always the span asked for, up to
    // the end of the track.
    int32_t Read(void* buffer, int32_t frames, int64_t position) override;
    // The source's whole length at the item's rate.
    int64_t GetFrameCount() const override;
    // Takes another source (false, nothing changed, for a socket that is no source).
    bool ChangeSoundSource(const TRackPtr<CSoundPullSocket>& socket) override;
    // The output follows at once, the mixers at the next read.
    void SetSampleRate(int rate) override;

    // The source's answers.
    CSoundItemSpec GetSoundItemSpec() const override { return fSource->GetSoundItemSpec(); }
    TCFString GetItemName() const override { return fSource->GetItemName(); }
    void GetDescription(TCFString& name, TCFString& detail) const override
    {
        fSource->GetDescription(name, detail);
    }
    TCFString GetSourceArtist() const override { return fSource->GetSourceArtist(); }
    TCFString GetSourceTitle() const override { return fSource->GetSourceTitle(); }
    TCFString GetSourceAlbum() const override { return fSource->GetSourceAlbum(); }
    TCFString GetSourceISRC() const override { return fSource->GetSourceISRC(); }
    int GetSourceTrackNum() const override { return fSource->GetSourceTrackNum(); }
    UncachedInfo GetUncachedInfo() const override { return fSource->GetUncachedInfo(); }
    bool ChangeSourceTitle(const TCFString& title) override { return fSource->ChangeSourceTitle(title); }
    bool HasSequentialMemory() const override { return fSource->HasSequentialMemory(); }
    bool RequiresFSSpec(const TFSSpec& file) const override { return fSource->RequiresFSSpec(file); }
    uint32_t GetTimeStamp() const override { return fSource->GetTimeStamp(); }
    int64_t GetFileLength() const override { return fSource->GetFileLength(); }
    void CloseSoundItemFiles() override { fSource->CloseSoundItemFiles(); }
    bool ReopenSoundItemFiles() override { return fSource->ReopenSoundItemFiles(); }
    bool ShouldPrecache() const override { return fSource->ShouldPrecache(); }
    bool GetMarkers(std::vector<QelMarkerRec>& markers) const override
    {
        return fSource->GetMarkers(markers);
    }
    void UpdateSoundFileInfo() override { fSource->UpdateSoundFileInfo(); }

    // Linking. An item already linked elsewhere is unlinked from there first; null unlinks.
    virtual void LinkToNextSoundItem(CSoundItem* next);
    // Returns this item's fade-in and the previous item's crossfade and fade-out to the defaults.
    virtual void UnlinkToLastSoundItem();
    virtual CSoundItem* GetLinkedSoundItem() const { return fNext; }
    virtual CSoundItem* GetLastLinkedSoundItem() const { return fPrevious; }
    virtual bool LinkedToNextSoundItem() const { return fNext != nullptr; }

    virtual void SetGains(const KGainArray& gains) { fGains = gains; }
    virtual KGainArray GetGains() const { return fGains; }
    // The length of the item's track.
    virtual KDuration ItemDuration() const;
    // Where the track's frames lie within the source's file.
    virtual void GetItemFileBounds(KDuration& begin, KDuration& end) const;
    // Below 0 is 0; trims that together reach the duration become half of it each. The frame mark goes
    // back to the start.
    virtual void SetTrimOffsets(const KDuration& start, const KDuration& end);
    KDuration GetTrimStart() const { return fTrimStart; }
    KDuration GetTrimEnd() const { return fTrimEnd; }
    // The boundary is kept within the overlap.
    virtual void SetXfade(const KRVFSavedInfo& fades, const KDuration& overlap, const KDuration& boundary);
    virtual void GetXfade(KRVFSavedInfo& fades, KDuration& overlap, KDuration& boundary) const;
    virtual void SetFadeInToDefault();
    virtual void SetFadeOutToDefault();
    virtual void ResetXfadeOverlap();
    // Kept within the track.
    virtual void SetFrameMark(const KDuration& mark);
    KDuration GetFrameMark() const { return fFrameMark; }
    // Reads *frames frames at the frame mark in the requested format; *frames becomes the count read.
    virtual int32_t ReadFrames(char* buffer, int32_t* frames);
    JointInfo PrepareJointInfo() const override;
    virtual bool HasFadeIn() const { return fFades.fadeInEnd.ticks > 0; }
    virtual bool HasFadeOut() const { return fFades.fadeOutStart.ticks < 0; }
    virtual bool FadesToNext() const;
    virtual void PrepareToWrite(CProgressIndicator*) {}
    virtual void PrintDebugData() {}
    virtual void SetSoundItemParams(const Qel6SoundItemParams* params);
    virtual void GetSoundItemParams(Qel6SoundItemParams* params) const;
    virtual bool IsDirty() const { return fDirty; }
    virtual void SetDirty(bool dirty) { fDirty = dirty; }
    virtual TRackPtr<CPullChainedArray> GetSoundEffects() const;
    // Writes the 'Task' resource of that id into the current resource file.
    virtual void WriteParamsToResFile(int16_t id);

    // The source behind its effects as one socket, reused while neither changes.
    TRackPtr<CSoundItemBase> GetSoundSocket() const;
    KDuration BegItemOffset() const;
    KDuration EndItemOffset() const;
    KDuration GetDuration() const { return fDuration; }
    const TRackPtr<CSoundItemSource>& GetSource() const { return fSource; }

    void SetTrackData(CSoundItemTrackData* trackData) { fTrackData = trackData; }
    CSoundItemTrackData* GetTrackData() const { return fTrackData; }

    // The quality of the mixers' rate converters, from the processor's clock, once per process.
    static double GetFilterQuality();
    // 0.1 below 500 MHz (or unknown, 0), 0.3 above 1.5 GHz, linear in between.
    static double FilterQualityForClock(int64_t hertz);
    // 16-bit native stereo for stereo 16-bit in either byte order, else 32-bit float; the same rate.
    static CSoundTraits DetermineMixingTraits(const CSoundTraits& requested);

    // Finding the files of file-based sources that were moved while a project was closed. A file id is
    // the file's node on its volume; 0 when it cannot be had, or when the node does not fit in 32 bits
    // (a shortened one could name another file).
    static int32_t GetOneSoundItemFileID(const CBigFile& file);
    // The file's type code, 0 when it cannot be read.
    static uint32_t GetOneSoundItemFileType(const CBigFile& file);
    // File ids need no keeping here: nothing to delete.
    static void DeleteOneSoundItemFileID(const CBigFile&, int32_t*) {}
    static bool AskUserForFile(TFSSpec& file, uint32_t fileType);
    // Opens the file, looking for it by its id or with the user's help when it is no longer where it
    // was (true then): the file that holds its id is taken only when it kept the size and date of
    // `stamp`, as the file was when it was closed. Still missing: 1; found with another type code:
    // 2134. The id and the stamp are renewed.
    static bool ReopenOneSoundItemFile(CBigFile& file, int32_t* fileID, std::optional<FileStamp>* stamp,
                                       uint32_t fileType);
    // Where a file that is no longer where it was is now: found by its id, else located by the user after
    // being told (of a type, 0 for any). Nothing when it stays missing or no finder is installed.
    static std::optional<TFSSpec> LookForMissingFile(const MissingSoundFile& missing, uint32_t fileType);
    // Answers the finder installed before; null installs none.
    static ISoundItemFileFinder* SetFileFinder(ISoundItemFileFinder* finder);
    static constexpr int32_t kErrWrongFileType = 2134;

    static constexpr int32_t kConverterFrames = 0x4000;
    static constexpr int32_t kLargestMixRead = 32768;
    static constexpr int kEffectSlots = 3;
    static constexpr int32_t kTaskResourceSize = 328;

private:
    void MakeOutputConverter(const CSampleType& type);
    // The mixers hold the neighbours' sockets: they are dropped when a neighbour goes.
    void ForgetMixers();
    // Makes or renews a mixer whose format no longer fits the item's.
    void FitMixers();

    bool fDirty = true;
    CSoundItem* fPrevious = nullptr;
    CSoundItem* fNext = nullptr;
    KRVFSavedInfo fFades;
    KDuration fFileStart;  // where the source's frames begin in its file
    KDuration fDuration;   // the source's whole length, in whole frames of CD audio
    KDuration fTrimStart;
    KDuration fTrimEnd;
    KDuration fFrameMark;  // the read position, from the start of the track
    KDuration fBoundary;   // s
    KDuration fOverlap;    // X
    TRackPtr<CSoundItemSource> fSource;
    TRackPtr<CPullChainedArray> fEffects;
    mutable TRackPtr<CSoundItemBaseSocketHost> fSocketHost;
    CSoundItemTrackData* fTrackData = nullptr;
    TRackPtr<CSoundConverterInputSocket> fOutputConverter;
    TRackPtr<CMixedSource> fMixerWithPrevious;
    TRackPtr<CMixedSource> fMixerWithNext;
    TRackPtr<CSoundConverterInputSocket> fMixConverter;
    KGainArray fGains;
};
