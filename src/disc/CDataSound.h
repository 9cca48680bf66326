#pragma once

#include "audio/items/CIndexArray.h"
#include "audio/items/CSoundItemSpec.h"
#include "audio/items/CSoundItemTrackData.h"
#include "audio/items/KRVFSavedInfo.h"
#include "audio/items/Qel6SoundItemParams.h"
#include "core/threads/LXMutex.h"
#include "core/types/CRack.h"
#include "disc/CDataAudio.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

class CPullChainedArray;
class CSoundEffectArraySpec;
class CSoundItem;

// The sound file behind an audio track, as the track list and the information dialog ask for it.
struct AudioSpec {
    TFSSpec file;
    int32_t region = 0;   // 0 for the whole file, else the region or image track
    bool cached = false;  // the file is a converted copy of the one the user chose
};

// The data of an audio track made from a sound file, a region of one or a track of a multitrack image:
// a sound item (trims, fades, crossfades with its neighbours, gains, effects) rendered as CD-DA sectors.
// Every read and change of the item happens under the data's mutex, which the audio pull of a write or a
// preview also takes.
//
// A cached source is a converted copy of a file that only the media libraries read: the track reads the
// copy and remembers the original. While the copy still lies in a temporary folder, saving the project
// moves it into the converted-items folder.
class CDataSound : public CDataAudio, public CSoundItemTrackData {
public:
    CDataSound();
    ~CDataSound() override;

    int16_t GetTypeCode() const override { return kTrackDataSound; }

    // ---- the source
    // Reads from that file; `which` carries the region (or image track) number, 0 for the whole file.
    // A file no source reads throws (the user was told: 1); the data then stays as it was. A null file
    // asks the user for a sound file (through the window layer's finder); a cancelled choice throws the
    // quiet cancel and changes nothing.
    void UseFSSpec(const TFSSpec* file, void* which) override;
    bool GetFSSpec(TFSSpec& file) override;
    bool RequiresFSSpec(const TFSSpec& file) override;
    int32_t GetRegion() const { return fRegion; }
    void GetAudioSpec(AudioSpec* spec);
    // The file whose icon stands for the track; none while it has no source.
    std::optional<TFSSpec> GetTrackIconRef();
    // The item, borrowed; null before UseFSSpec. Hold the mutex while using it.
    CSoundItem* GetSoundItem() const { return fItem.Get(); }
    LXMutex& GetSoundItemMutex() override { return fMutex; }

    // ---- neighbours
    // Links the items of consecutive sound tracks of `tracks` (the disc's data in order, null for data
    // that is no sound track), so that crossfades reach from one to the next; an item without a sound
    // track beside it is unlinked on that side.
    static void LinkSoundItems(const std::vector<CTrackData*>& tracks);
    // Held by whoever changes which items are linked, and around every read of an item, before the
    // tracks' own locks.
    static LXMutex& GetLinkEditMutex();

    // ---- cached sources
    // Marks the source as a converted copy (or not) of `original`.
    void SetCachedSource(bool cached, const CSoundItemSpec& original);
    bool IsCachedSource() const { return fCached; }
    const CSoundItemSpec& GetOriginalSource() const { return fOriginal; }
    // The copy was made in a temporary folder and is to move when the project is saved.
    void SetTemporaryCopy(bool temporary) { fTemporaryCopy = temporary; }
    bool IsCachedTrackThatWillBeMovedWhenSaved();
    // Moves the copy to `place` (replacing what is there once the move is whole), or, for a null place,
    // to a name of its own in the converted-items folder of the original's volume, and reads from there.
    // kErrParam for a source that is not cached.
    void MoveCachedSourceTo(const TFSSpec* place, bool showDialog);

    // ---- editing, each under the mutex
    void GetTrimInfo(KDuration& length, KDuration& startTrim, KDuration& endTrim);
    void SetTrimInfo(const KDuration& startTrim, const KDuration& endTrim);
    KGainArray GetGains();
    void SetGains(const KGainArray& gains);
    void GetFadeInfo(bool& fadeIn, bool& fadesToNext, bool& fadeOut);
    KRVFSavedInfo GetFades();
    void SetFades(const KRVFSavedInfo& fades);
    // The crossfade towards the next track: how long the two overlap and where in that overlap the
    // boundary between the tracks lies. Without a linked next item the overlap does not sound.
    void GetCrossfade(KDuration& overlap, KDuration& boundary);
    void SetFadesAndCrossfade(const KRVFSavedInfo& fades, const KDuration& overlap,
                              const KDuration& boundary);
    // The effect chain with the data's mutex.
    CSoundEffectArraySpec GetEffectsArray();
    TRackPtr<CPullChainedArray> GetEffectChain();
    void ClearSoundEffects();
    // Scales the gains so that the loudest sample of the trimmed sound reaches full scale; the progress
    // follows the pass over the sound, and its stop throws -128 with nothing changed.
    void NormalizeTrack(CProgressIndicator* progress);
    // The CD index points of the track, from the markers of its file.
    CIndexArray& GetIndexArray() { return fIndices; }
    // Drops the index points that lie outside the trimmed part of the file.
    void FilterIndicesNotInFileSegment();

    // ---- description
    // The user's title of the track, else the sound's own.
    TCFString GetTitle() override;
    // The title the sound itself carries (its file's metadata, else the file's name).
    TCFString GetSoundTitle();
    void SetTrackTitle(const TCFString* title) override;
    void GetDescription(TCFString& title, TCFString& detail, TCFString* more) override;
    // Non-zero for a track read from an audio CD's volume.
    uint32_t GetDiscID() override;
    int16_t GetTrackNum() override;

    // ---- writing
    // The sound with its fades and effects, with the offsets' silence before and after it.
    int64_t GetNumSectors() override;
    void ReadSectors(uint8_t* buffer, int64_t first, int32_t count) override;
    using CDataAudio::ReadSectors;

    // ---- project file: the common record, and under type 'TSND' a fixed part of kFixedRecordSize bytes
    // (version, source, region, cache state, the item's settings, the index points) followed by the
    // effect block. A damaged record throws kErrProjectDamaged; effects that cannot all be restored
    // leave the rest of the track open and post a message naming it. A file that is no longer where the
    // project names it is looked for by its id and then with the user's help; a file found elsewhere
    // leaves the track changed, so that the next save names the new place.
    void Save(CVeskoSaver& saver, int16_t id) override;
    bool Open(CVeskoSaver& saver, int16_t id) override;

    static constexpr int32_t kFixedRecordSize = 1140;
    static constexpr uint16_t kRecordVersion = 3;
    // The message that a track's effects could not all be restored: ^0 the track's title.
    static constexpr int16_t kNoteStrings = 8144;
    static constexpr int16_t kStrEffectsNotRestored = 9;

private:
    // Makes the item that `spec` describes and puts it in place of the current one.
    void MakeItem(CSoundItemSpec spec, bool mayConvert);
    // The sound's length in frames and in whole sectors, without the offsets.
    int64_t SoundFrames() const;
    int64_t SoundSectors() const;
    // Restores a stored effect block into the chain, or keeps it while there is none; says so when not
    // every effect came back.
    void RestoreEffects(std::span<const uint8_t> block);
    // Throws when the item is missing or its file has shrunk since it was made.
    void CheckSource() const;
    Qel6SoundItemParams CurrentParams() const;
    void ReadTrackedFrames(uint8_t* buffer, int64_t frame, int64_t frames);

    mutable LXMutex fMutex;
    TRackPtr<CSoundItem> fItem;
    TFSSpec fFile;
    int32_t fRegion = 0;
    bool fHasFile = false;
    bool fCached = false;
    bool fTemporaryCopy = false;
    CSoundItemSpec fOriginal{TFSSpec(), 0};
    CIndexArray fIndices;
    // The item's settings while there is no item (its file is missing), and its lengths when last seen.
    Qel6SoundItemParams fParams;
    int64_t fKnownFrames = 0;
    int64_t fKnownTrackFrames = 0;  // the track's own part of it
    // The records of the file as last seen (or as the project had it) and of the original, saved in their
    // place while they are missing.
    std::vector<uint8_t> fSourceAlias;
    std::vector<uint8_t> fOriginalAlias;
    // The file's length when the item was made: a file that has shrunk since cannot give its sound.
    int64_t fSourceLength = 0;
    // The effect block read while the file was missing, written again as it was.
    std::vector<uint8_t> fEffectBlock;
};
