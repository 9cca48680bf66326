/*
 * Makes an audio track out of a sound file and delivers it as 16-bit stereo sectors, with its
 * trims, gains, fades and effects. UseFSSpec, MoveCachedSourceTo and Open all go through MakeItem,
 * which builds the sound item that does the reading. While there is no item, because the file is
 * missing, the settings wait in fParams and the effects in fEffectBlock, and the lengths come from
 * the saved frame counts, so the track can still be shown, edited and saved. Items of neighbouring
 * tracks are linked so that one can mix into the next, which is why there is a shared link mutex
 * besides each track's fMutex.
 */
#include "disc/CDataSound.h"

#include "audio/files/UQTAudioConverter.h"
#include "audio/items/CSoundEffectArraySpec.h"
#include "audio/items/CSoundItem.h"
#include "audio/items/ISoundItemFileFinder.h"
#include "audio/items/USoundItem.h"
#include "audio/pipeline/CPullChainedArray.h"
#include "core/CProgressIndicator.h"
#include "core/Failure.h"
#include "core/LException.h"
#include "core/Log.h"
#include "core/types/AliasRecord.h"
#include "disc/CVeskoSaver.h"
#include "disc/Records.h"
#include "disc/UDisc.h"
#include "disc/USoundEffectBlock.h"
#include "platform/Errors.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

using namespace disc_records;

namespace {

constexpr platform::ResType kSoundRecordType = platform::MakeResType("TSND");
constexpr platform::ResType kIndexRecordType = platform::MakeResType("TAml");

// Flags of the record.
constexpr uint16_t kFlagHasFile = 1 << 0;
constexpr uint16_t kFlagCached = 1 << 1;
constexpr uint16_t kFlagTemporaryCopy = 1 << 2;
constexpr uint16_t kFlagWantsPregap = 1 << 3;
// Open refuses a record with any bit outside this mask, so a new flag has to be added here as
// well.
constexpr uint16_t kKnownFlags = kFlagHasFile | kFlagCached | kFlagTemporaryCopy | kFlagWantsPregap;
constexpr int16_t kNoAlias = -1;
constexpr uint32_t kAnySoundFile = 0;
// Where the item's settings lie in the fixed part; the rest of it is reserved, written as zeros.
constexpr size_t kParamsAt = 28;
// The 28 bytes before the settings are the fields Save writes first: 2 + 2 + 4 + 2 + 2 + 4 + 8 + 2
// + 2. A field added there has to move kParamsAt too, or the reserved part comes out with the
// wrong length.
constexpr size_t kTrackFramesAt = kParamsAt + Qel6SoundItemParams::kStoredSize;
static_assert(kTrackFramesAt + sizeof(int64_t) <= size_t(CDataSound::kFixedRecordSize));

constexpr double kTicksPerFrame = KDuration::kTicksPerSecond / CDataAudio::kSampleRate;
// Two channels of two bytes each.
constexpr int32_t kBytesPerFrame = 4;
constexpr int32_t kReadFrames = 16 * CDataAudio::kFramesPerSector;
constexpr double kFullScale = 32767.0;
// Ten hours of sound: longer than anything a disc holds, short enough for every count of sectors.
constexpr int64_t kMostFrames = int64_t(10) * 3600 * CDataAudio::kSampleRate;

// The track's sound: 16-bit stereo at the CD's rate in the machine's order, which is the mixing format
// of such a request and so comes out of the item without a conversion.
CSoundTraits TrackTraits()
{
    return CSoundTraits(std::endian::native == std::endian::little ? CSampleType::k16Bit
                                                                   : CSampleType::kSwapped16Bit,
                        2, CDataAudio::kSampleRate);
}

int64_t FramesOf(const KDuration& duration)
{
    // Rounds to the nearest frame, so a duration computed from a frame count comes back as the
    // same count in spite of floating-point error; a negative duration counts as 0.
    return std::max<int64_t>(0, std::llround(duration.ticks / kTicksPerFrame));
}

// Hands the settings, the effects and the neighbours of one item to the item that replaces it.
void CarryOver(CSoundItem& from, CSoundItem& to)
{
    Qel6SoundItemParams params;
    from.GetSoundItemParams(&params);
    to.SetSoundItemParams(&params);
    const TRackPtr<CPullChainedArray> old = from.GetSoundEffects();
    const TRackPtr<CPullChainedArray> chain = to.GetSoundEffects();
    // The two chains may differ in length; slots beyond the shorter one stay as they are. Each
    // source is taken out of the old chain once the new one has it, so it does not stay in both.
    if (old && chain)
        for (int slot = 0; slot < std::min(old->GetSlotCount(), chain->GetSlotCount()); ++slot) {
            chain->SetMuted(slot, old->IsMuted(slot));
            chain->SetSource(slot, old->GetSource(slot));
            old->SetSource(slot, {});
        }
    // Both neighbours are fetched before any link changes, since relinking can change what `from`
    // reports.
    CSoundItem* previous = from.GetLastLinkedSoundItem();
    CSoundItem* next = from.GetLinkedSoundItem();
    if (previous)
        previous->LinkToNextSoundItem(&to);
    if (next) {
        // The old item lets go of its successor first, so that the successor is free when the new
        // item takes it.
        from.LinkToNextSoundItem(nullptr);
        to.LinkToNextSoundItem(next);
    }
}

// The name with " 2", " 3"... before its suffix until nothing of that name is in the folder.
TFSSpec UniqueIn(const TFSSpec& folder, const TCFString& name)
{
    const std::string whole = name.UTF8();
    // With "Song.aif" taken, the next tries are "Song 2.aif" and "Song 3.aif". A name without a
    // dot, or with its last dot at the front, has no suffix: ".sound" becomes ".sound 2".
    const size_t dot = whole.rfind('.');
    const std::string stem = dot == std::string::npos || dot == 0 ? whole : whole.substr(0, dot);
    const std::string suffix = stem.size() == whole.size() ? std::string() : whole.substr(stem.size());
    std::string folderPath = folder.GetPOSIXPath();
    if (folderPath.empty() || folderPath.back() != '/')
        folderPath += '/';
    for (int n = 1;; ++n) {
        const std::string candidate = n == 1 ? whole : stem + " " + std::to_string(n) + suffix;
        const TFSSpec spec = TFSSpec::FromPOSIXPath(folderPath + candidate);
        if (!spec.Exists())
            return spec;
    }
}

// The record that finds the file again, or nothing when it is not there.
std::vector<uint8_t> RecordOf(const TFSSpec& file)
{
    return AliasRecord::EncodedUnlessGone(file).value_or(std::vector<uint8_t>());
}

// Where a file that its alias no longer finds is now.
std::optional<TFSSpec> LookForMovedFile(std::span<const uint8_t> aliasBytes)
{
    AliasRecord alias;
    if (AliasRecord::Parse(aliasBytes, alias) != kNoErr || alias.isFolder || alias.absolutePath.empty())
        return std::nullopt;
    MissingSoundFile missing;
    missing.lastPath = alias.absolutePath;
    // An id that does not fit would name another file.
    missing.fileID = alias.inode <= UINT32_MAX ? uint32_t(alias.inode) : 0;
    missing.stamp = alias.stamp;
    return CSoundItem::LookForMissingFile(missing, kAnySoundFile);
}

}  // namespace

CDataSound::CDataSound() = default;

CDataSound::~CDataSound()
{
    // The neighbours belong to other tracks, so their links are edited under the shared mutex,
    // taken before the track's own as in MakeItem.
    const StXMutex link(GetLinkEditMutex());
    const StXMutex lock(fMutex);
    if (fItem) {
        // A preview may hold the item a while longer: it no longer belongs to a track.
        fItem->SetTrackData(nullptr);
        // Both sides are unlinked, so a neighbour's next read does not mix in sound from a track
        // that is gone.
        if (CSoundItem* previous = fItem->GetLastLinkedSoundItem())
            previous->LinkToNextSoundItem(nullptr);
        fItem->LinkToNextSoundItem(nullptr);
    }
}

// ---- the source

void CDataSound::UseFSSpec(const TFSSpec* file, void* which)
{
    // `which` carries the region number itself, not an address; null means region 0.
    const auto region = static_cast<int32_t>(reinterpret_cast<intptr_t>(which));
    if (!file) {
        // Nothing changes unless the user chooses a file.
        TFSSpec chosen;
        if (!CSoundItem::AskUserForFile(chosen, kAnySoundFile))
            LException::Throw(kErrQuietCancel);
        MakeItem(CSoundItemSpec(chosen, region), true);
        return;
    }
    MakeItem(CSoundItemSpec(*file, region), true);
}

// Builds the item for a source and puts it in place of the present one. The item is made before a
// lock is taken or a field is changed, so when the factory throws, the track keeps its old source.
// The settings come from the old item when there is one, otherwise from fParams; this is how
// settings read by Open, or edited while the file was missing, reach the new item.
void CDataSound::MakeItem(CSoundItemSpec spec, bool mayConvert)
{
    // The factory may follow the file elsewhere (a remounted CD, a converted copy) and updates the
    // item description it is given to where it went.
    TRackPtr<CSoundItem> item(USoundItem::NewSoundItem(spec, TrackTraits(), mayConvert));
    const StXMutex link(GetLinkEditMutex());
    const StXMutex lock(fMutex);
    if (fItem) {
        CarryOver(*fItem, *item);
        fItem->SetTrackData(nullptr);
    } else {
        item->SetSoundItemParams(&fParams);
    }
    item->SetTrackData(this);
    fItem = item;
    // Effects read while the file was missing go into the chain the track has now.
    if (!fEffectBlock.empty()) {
        // Moved to a local first: RestoreEffects hands fEffectBlock to Restore as well, and the
        // bytes being read must not lie in the member it may rewrite.
        const std::vector<uint8_t> block = std::move(fEffectBlock);
        RestoreEffects(block);
    }
    fFile = spec.GetFile();
    fRegion = spec.GetIndex();
    fHasFile = true;
    // The file as it was taken, id, size and date: should it go while the project is open, the project
    // is saved with this, and finds it again as any moved file, only when it is still the same file.
    fSourceAlias = RecordOf(fFile);
    // The length that CheckSource later compares with, to notice a file that has shrunk.
    fSourceLength = fItem->GetFileLength();
    fKnownFrames = FramesOf(fItem->GetDuration());
    std::vector<QelMarkerRec> markers;
    // The file's markers replace the track's indexes; a file that reports none leaves those the
    // track has, such as the ones Open has just read.
    if (fItem->GetMarkers(markers)) {
        KDuration begin, end;
        fItem->GetItemFileBounds(begin, end);
        fIndices = CIndexArray(markers, double(fItem->GetSampleRate()), begin, end, true, true);
    }
    SetAvailable(true);
    fChanged = true;
}

bool CDataSound::GetFSSpec(TFSSpec& file)
{
    const StXMutex lock(fMutex);
    if (!fHasFile)
        return false;
    file = fFile;
    return true;
}

bool CDataSound::RequiresFSSpec(const TFSSpec& file)
{
    const StXMutex lock(fMutex);
    if (fItem)
        return fItem->RequiresFSSpec(file);
    return fHasFile && fFile == file;
}

void CDataSound::GetAudioSpec(AudioSpec* spec)
{
    if (!spec)
        LException::Throw(kErrParam);
    const StXMutex lock(fMutex);
    spec->file = fHasFile ? fFile : TFSSpec();
    spec->region = fRegion;
    spec->cached = fCached;
}

std::optional<TFSSpec> CDataSound::GetTrackIconRef()
{
    const StXMutex lock(fMutex);
    if (!fHasFile)
        return std::nullopt;
    // A cached track shows the icon of the file its copy was made from, or that of the copy when
    // the original is not known.
    return fCached && fOriginal.GetFile().IsValid() ? fOriginal.GetFile() : fFile;
}

// ---- neighbours

LXMutex& CDataSound::GetLinkEditMutex()
{
    // One mutex for all tracks, because a link joins the items of two tracks and neither track's
    // own mutex covers both ends.
    static LXMutex mutex;
    return mutex;
}

// Links each sound track to the one right after it in the list and cuts the links that no longer
// hold. For sound A, a data track, then sounds B and C, A is linked to nothing, B to C, and C to
// nothing after the loop.
void CDataSound::LinkSoundItems(const std::vector<CTrackData*>& tracks)
{
    const StXMutex link(GetLinkEditMutex());
    CDataSound* previous = nullptr;
    for (CTrackData* data : tracks) {
        auto* sound = dynamic_cast<CDataSound*>(data);
        CSoundItem* item = sound ? sound->GetSoundItem() : nullptr;
        CSoundItem* before = previous ? previous->GetSoundItem() : nullptr;
        if (before) {
            // The earlier track is locked before the later one, the order ReadTrackedFrames takes
            // them in too; turning it round could deadlock with a reader.
            const StXMutex first(previous->fMutex);
            std::optional<StXMutex> second;
            if (sound)
                second.emplace(sound->fMutex);
            before->LinkToNextSoundItem(item);
        } else if (item && item->GetLastLinkedSoundItem()) {
            const StXMutex own(sound->fMutex);
            // This item starts a new run but still has a predecessor from an earlier order of the
            // tracks.
            item->UnlinkToLastSoundItem();
        }
        previous = item ? sound : nullptr;
    }
    if (previous) {
        const StXMutex last(previous->fMutex);
        previous->GetSoundItem()->LinkToNextSoundItem(nullptr);
    }
}

// ---- cached sources

void CDataSound::SetCachedSource(bool cached, const CSoundItemSpec& original)
{
    const StXMutex lock(fMutex);
    fCached = cached;
    fOriginal = original;
    // The temporary mark has a meaning for a cached copy alone, so it goes with it.
    if (!cached)
        fTemporaryCopy = false;
    fChanged = true;
}

bool CDataSound::IsCachedTrackThatWillBeMovedWhenSaved()
{
    const StXMutex lock(fMutex);
    return fCached && fTemporaryCopy && fHasFile;
}

void CDataSound::MoveCachedSourceTo(const TFSSpec* place, bool showDialog)
{
    TFSSpec from;
    {
        // The lock is held just to check and copy the path, and not during the move, which may
        // take long.
        const StXMutex lock(fMutex);
        if (!fCached || !fHasFile)
            LException::Throw(kErrParam);
        from = fFile;
    }
    const TFSSpec target =
        place ? *place
              : UniqueIn(USoundItem::GetServices().GetConvertedItemsFolder(fOriginal.GetFile().GetVolume()),
                         from.GetName());
    if (target == from)
        return;
    // The sound is read from the copy: its files close for the move and the item reads the new place.
    {
        const StXMutex lock(fMutex);
        if (fItem)
            fItem->CloseSoundItemFiles();
    }
    UQTAudioConverter::MoveOrCopyFile(from, target, showDialog, false);
    // Makes a new item for the new place, which takes over the old one's settings, effects and
    // links. The copy is already converted, so no second conversion is allowed.
    MakeItem(CSoundItemSpec(target, fRegion), false);
    // Reached once both the move and the new item have succeeded; after a failure the mark stays,
    // and the next save tries to move the copy again.
    const StXMutex lock(fMutex);
    fTemporaryCopy = false;
}

// ---- editing

Qel6SoundItemParams CDataSound::CurrentParams() const
{
    const StXMutex lock(fMutex);
    // The item's settings are the live ones; fParams stands in for them while there is no item.
    if (!fItem)
        return fParams;
    Qel6SoundItemParams params;
    fItem->GetSoundItemParams(&params);
    return params;
}

void CDataSound::GetTrimInfo(KDuration& length, KDuration& startTrim, KDuration& endTrim)
{
    // CurrentParams locks fMutex again on the same thread, so this relies on LXMutex being
    // re-entrant, as do other methods here that call each other under the lock.
    const StXMutex lock(fMutex);
    const Qel6SoundItemParams params = CurrentParams();
    length = fItem ? fItem->GetDuration() : KDuration{double(fKnownFrames) * kTicksPerFrame};
    startTrim = params.trimStart;
    endTrim = params.trimEnd;
}

void CDataSound::SetTrimInfo(const KDuration& startTrim, const KDuration& endTrim)
{
    const StXMutex lock(fMutex);
    if (fItem) {
        fItem->SetTrimOffsets(startTrim, endTrim);
        // Read back from the item, so that fParams holds the trims as the item took them. Without
        // an item there is no length to check against, and negative trims are just raised to 0.
        fItem->GetSoundItemParams(&fParams);
    } else {
        fParams.trimStart = KDuration{std::max(0.0, startTrim.ticks)};
        fParams.trimEnd = KDuration{std::max(0.0, endTrim.ticks)};
    }
    fChanged = true;
}

KGainArray CDataSound::GetGains()
{
    return CurrentParams().gains;
}

void CDataSound::SetGains(const KGainArray& gains)
{
    const StXMutex lock(fMutex);
    fParams.gains = gains;
    if (fItem)
        fItem->SetGains(gains);
    fChanged = true;
}

void CDataSound::GetFadeInfo(bool& fadeIn, bool& fadesToNext, bool& fadeOut)
{
    const StXMutex lock(fMutex);
    if (fItem) {
        fadeIn = fItem->HasFadeIn();
        fadesToNext = fItem->FadesToNext();
        fadeOut = fItem->HasFadeOut();
        return;
    }
    // A fade-in shows as a positive end and a fade-out as a negative start, so 0 means no fade in
    // either field.
    fadeIn = fParams.fades.fadeInEnd.ticks > 0;
    fadesToNext = fParams.overlap.ticks > 0;
    fadeOut = fParams.fades.fadeOutStart.ticks < 0;
}

KRVFSavedInfo CDataSound::GetFades()
{
    return CurrentParams().fades;
}

void CDataSound::SetFades(const KRVFSavedInfo& fades)
{
    const StXMutex lock(fMutex);
    fParams.fades = fades;
    if (fItem) {
        Qel6SoundItemParams params;
        fItem->GetSoundItemParams(&params);
        // SetXfade takes the fades and the crossfade together, so the item's present overlap and
        // boundary are passed back in to keep them.
        fItem->SetXfade(fades, params.overlap, params.boundary);
        fItem->GetSoundItemParams(&fParams);
    }
    fChanged = true;
}

void CDataSound::GetCrossfade(KDuration& overlap, KDuration& boundary)
{
    const Qel6SoundItemParams params = CurrentParams();
    overlap = params.overlap;
    boundary = params.boundary;
}

void CDataSound::SetFadesAndCrossfade(const KRVFSavedInfo& fades, const KDuration& overlap,
                                      const KDuration& boundary)
{
    const StXMutex lock(fMutex);
    fParams.fades = fades;
    fParams.overlap = overlap;
    fParams.boundary = boundary;
    if (fItem) {
        fItem->SetXfade(fades, overlap, boundary);
        fItem->GetSoundItemParams(&fParams);
    }
    fChanged = true;
}

CSoundEffectArraySpec CDataSound::GetEffectsArray()
{
    // The spec gets a pointer to this track's mutex, so it must not be used after the track is
    // gone.
    return CSoundEffectArraySpec(GetEffectChain(), &fMutex);
}

TRackPtr<CPullChainedArray> CDataSound::GetEffectChain()
{
    const StXMutex lock(fMutex);
    return fItem ? fItem->GetSoundEffects() : TRackPtr<CPullChainedArray>();
}

void CDataSound::RestoreEffects(std::span<const uint8_t> block)
{
    // A damaged block, or effects that are not installed, cost the effects only.
    bool restored = false;
    // Nothing may escape from here: MakeItem calls this halfway through its changes and Open at
    // its end, and an exception would stop the track from opening over its effects. A failure is
    // logged and the user gets a note.
    try {
        const StXMutex lock(fMutex);
        restored = USoundEffectBlock::Restore(GetEffectChain(), block, fEffectBlock);
    } catch (...) {
        LogCaught();
        restored = false;
    }
    if (!restored)
        UDisc::PostMessage(kNoteStrings, kStrEffectsNotRestored, {GetTitle(), {}, {}, {}});
}

void CDataSound::ClearSoundEffects()
{
    const StXMutex lock(fMutex);
    if (const TRackPtr<CPullChainedArray> chain = GetEffectChain())
        for (int slot = 0; slot < chain->GetSlotCount(); ++slot)
            chain->SetSource(slot, {});
    // The waiting block has to go too, or the cleared effects would return with the next item
    // MakeItem builds.
    fEffectBlock.clear();
    fChanged = true;
}

// Scans the whole track for its loudest sample and scales the gains so that this sample reaches
// full scale. The gains change after the scan has ended, so a read error on the way leaves them as
// they were.
void CDataSound::NormalizeTrack(CProgressIndicator* progress)
{
    // Takes the length under the lock and then releases it, so the long scan below does not hold
    // fMutex from start to end.
    const int64_t frames = [&] {
        const StXMutex lock(fMutex);
        if (!fItem)
            LException::Throw(kErrFileNotFound);
        return FramesOf(fItem->ItemDuration());
    }();
    if (progress) {
        progress->SetTotalToDo(frames);
        progress->SetProgress(0);
    }
    std::vector<int16_t> samples(size_t(kReadFrames) * 2);
    int32_t peak = 0;
    for (int64_t at = 0; at < frames;) {
        const auto count = int32_t(std::min<int64_t>(kReadFrames, frames - at));
        ReadTrackedFrames(reinterpret_cast<uint8_t*>(samples.data()), at, count);
        for (int32_t i = 0; i < count * 2; ++i) {
            // ReadTrackedFrames delivers little-endian samples; a big-endian machine swaps them
            // back before it can compare them.
            int32_t value = samples[size_t(i)];
            if constexpr (std::endian::native == std::endian::big)
                value = int16_t(__builtin_bswap16(uint16_t(value)));
            // Held in 32 bits because the magnitude of -32,768 does not fit in 16.
            peak = std::max(peak, std::abs(value));
        }
        at += count;
        if (progress) {
            progress->SetProgress(at);
            progress->CheckCancelCondition();
        }
    }
    // Silence stays as it is: there is no level to raise.
    if (peak == 0)
        return;
    // The peak was measured with the present gains applied, so the factor multiplies them instead
    // of replacing them: a peak of 8,192 gives a factor of about 4, and a gain of 0.2 becomes
    // about 0.8.
    const double factor = kFullScale / double(peak);
    KGainArray gains = GetGains();
    for (double& gain : gains.gains)
        gain *= factor;
    SetGains(gains);
}

void CDataSound::FilterIndicesNotInFileSegment()
{
    const StXMutex lock(fMutex);
    if (!fItem)
        return;
    KDuration begin, end;
    // Without an item the bounds are not known, so the method returns above and leaves the indexes
    // alone.
    fItem->GetItemFileBounds(begin, end);
    fIndices.FilterIndicesNotIn(begin, end);
}

// ---- description

TCFString CDataSound::GetSoundTitle()
{
    const StXMutex lock(fMutex);
    // The title stored with the source comes first, then the item's name; without an item the
    // file's name has to do.
    if (fItem) {
        const TCFString title = fItem->GetSourceTitle();
        if (!title.IsEmpty())
            return title;
        return fItem->GetItemName();
    }
    return fHasFile ? fFile.GetName() : TCFString();
}

TCFString CDataSound::GetTitle()
{
    if (!fTitle.IsEmpty())
        return fTitle;
    return GetSoundTitle();
}

void CDataSound::SetTrackTitle(const TCFString* title)
{
    const StXMutex lock(fMutex);
    CDataAudio::SetTrackTitle(title);
}

void CDataSound::GetDescription(TCFString& title, TCFString& detail, TCFString* more)
{
    title = GetTitle();
    detail = TCFString();
    {
        const StXMutex lock(fMutex);
        if (fItem) {
            TCFString name;
            fItem->GetDescription(name, detail);
        }
    }
    if (more)
        *more = TCFString();
}

uint32_t CDataSound::GetDiscID()
{
    TFSSpec file;
    if (!GetFSSpec(file))
        return 0;
    return USoundItem::GetServices().GetDiscIDForVolume(file.GetVolume());
}

int16_t CDataSound::GetTrackNum()
{
    // A track number makes sense just for a file on a volume with a disc ID; for others the answer
    // is 0.
    if (GetDiscID() == 0)
        return 0;
    const StXMutex lock(fMutex);
    return fItem ? int16_t(fItem->GetSourceTrackNum()) : 0;
}

// ---- writing

int64_t CDataSound::SoundFrames() const
{
    const StXMutex lock(fMutex);
    // Without its file the track keeps the length it had when it was saved.
    return fItem ? FramesOf(fItem->ItemDuration()) : fKnownTrackFrames;
}

int64_t CDataSound::SoundSectors() const
{
    // Rounds up, so a last sector that is partly filled still counts; ReadSectors leaves its
    // remainder silent.
    return (SoundFrames() + kFramesPerSector - 1) / kFramesPerSector;
}

int64_t CDataSound::GetNumSectors()
{
    // The offsets are counted in sectors of silence before and after the sound.
    return fStartOffset + SoundSectors() + fEndOffset;
}

void CDataSound::CheckSource() const
{
    const StXMutex lock(fMutex);
    if (!fItem)
        LException::Throw(kErrFileNotFound);
    const int64_t length = fItem->GetFileLength();
    // A file that has grown passes, and a length of 0 on either side skips the comparison.
    if (fSourceLength > 0 && length > 0 && length < fSourceLength)
        LException::Throw(kErrEndOfFile);
}

void CDataSound::ReadTrackedFrames(uint8_t* buffer, int64_t frame, int64_t frames)
{
    // A read mixes the neighbours' sound in: their tracks are held too, in the order every reader keeps.
    const StXMutex link(GetLinkEditMutex());
    const auto neighbour = [&](CSoundItem* item) -> LXMutex* {
        CSoundItemTrackData* data = item ? item->GetTrackData() : nullptr;
        return data ? &data->GetSoundItemMutex() : nullptr;
    };
    // Declared out here so that both locks, once taken, last until the reading is done. The order
    // is previous track, this track, next track.
    std::optional<StXMutex> previous, next;
    if (LXMutex* mutex = neighbour(fItem ? fItem->GetLastLinkedSoundItem() : nullptr))
        previous.emplace(*mutex);
    const StXMutex lock(fMutex);
    if (LXMutex* mutex = neighbour(fItem ? fItem->GetLinkedSoundItem() : nullptr))
        next.emplace(*mutex);
    CheckSource();
    while (frames > 0) {
        // One call of the item's Read is limited to kLargestMixRead frames, so a longer request is
        // served in pieces.
        const auto count = int32_t(std::min<int64_t>(frames, CSoundItem::kLargestMixRead));
        const int32_t got = fItem->Read(buffer, count, frame);
        // A source that delivers less than its length promised has shrunk: nothing is made up.
        if (got < count)
            LException::Throw(kErrEndOfFile);
        // The item gives samples in the machine's order; the buffer leaves here in little-endian
        // order on every machine.
        if constexpr (std::endian::native == std::endian::big)
            for (size_t i = 0; i + 1 < size_t(count) * kBytesPerFrame; i += 2)
                std::swap(buffer[i], buffer[i + 1]);
        buffer += size_t(count) * kBytesPerFrame;
        frame += count;
        frames -= count;
    }
}

void CDataSound::ReadSectors(uint8_t* buffer, int64_t first, int32_t count)
{
    if (count < 0 || first < 0 || first + count > GetNumSectors())
        LException::Throw(kErrEndOfFile);
    const StXMutex lock(fMutex);
    // Even the offsets' silence is refused: a track without its sound is not written in part.
    CheckSource();
    const int64_t soundFrames = SoundFrames();
    const int64_t from = first * kFramesPerSector;
    const int64_t to = (first + count) * kFramesPerSector;
    const int64_t soundFrom = int64_t(fStartOffset) * kFramesPerSector;
    const int64_t soundTo = soundFrom + soundFrames;
    // Starts as silence, so the offsets and the unfilled end of the last sound sector need no code
    // of their own.
    std::memset(buffer, 0, size_t(count) * kSectorSize);
    // Keeps the part of the request that overlaps the sound. With a start offset of 2 sectors and
    // a longer sound, a read of 4 sectors from sector 1 covers 1 to 5: the first stays silent, and
    // the other three are filled from frame 0 of the sound.
    const int64_t begin = std::max(from, soundFrom);
    const int64_t end = std::min(to, soundTo);
    if (begin < end)
        ReadTrackedFrames(buffer + (begin - from) * kBytesPerFrame, begin - soundFrom, end - begin);
}

// ---- project file

void CDataSound::Save(CVeskoSaver& saver, int16_t id)
{
    // A converted copy in a temporary folder goes where it will be found again before the project
    // names it.
    // When it cannot move (no converted-items folder), the project names the copy where it is.
    if (IsCachedTrackThatWillBeMovedWhenSaved())
        try {
            // Done before the lock and before anything is written, because the move changes fFile
            // and the record has to name the new place.
            MoveCachedSourceTo(nullptr, false);
        } catch (const LException&) {
        }
    const StXMutex lock(fMutex);
    CDataAudio::Save(saver, id);
    // A file missing for now keeps the alias the project had for it.
    const auto saveAlias = [&](const TFSSpec& file, const std::vector<uint8_t>& stored) {
        // The stored record steps in just for a file that was not found; another failure, or a
        // missing file without a stored record, goes on to the caller.
        try {
            if (!file.IsValid())
                LException::Throw(kErrFileNotFound);
            return saver.SaveAlias(file);
        } catch (const LException& failure) {
            if (failure.GetErrorCode() != kErrFileNotFound || stored.empty())
                throw;
            return saver.SaveAliasRecord(stored);
        }
    };
    // Refreshed while the file is there; once it is gone, the last good record is kept for
    // saveAlias to fall back on.
    if (fHasFile && fFile.Exists())
        fSourceAlias = RecordOf(fFile);
    // A source that cannot be named makes the save fail, unlike the original below.
    const int16_t source = fHasFile ? saveAlias(fFile, fSourceAlias) : kNoAlias;
    // The original only tells where the copy came from: a project without it is still whole.
    int16_t original = kNoAlias;
    if (fCached)
        try {
            original = saveAlias(fOriginal.GetFile(), fOriginalAlias);
        } catch (const LException&) {
            original = kNoAlias;
        }
    const Qel6SoundItemParams params = CurrentParams();
    // Passes the waiting block along with the chain, as the effects of a track without an item are
    // in the block alone.
    const std::vector<uint8_t> effects = USoundEffectBlock::Store(GetEffectChain(), fEffectBlock);
    SaveRecord(saver, kSoundRecordType, id, [&](Out& out) {
        uint16_t flags = 0;
        flags |= fHasFile ? kFlagHasFile : 0;
        flags |= fCached ? kFlagCached : 0;
        flags |= fTemporaryCopy ? kFlagTemporaryCopy : 0;
        flags |= fWantsPregap ? kFlagWantsPregap : 0;
        out.U16(kRecordVersion);
        out.U16(flags);
        out.S32(fRegion);
        out.S16(source);
        out.S16(original);
        out.S32(fOriginal.GetIndex());
        // Without an item the saved counts are written back, here and through SoundFrames, so a
        // project saved while a file is missing keeps its lengths.
        out.S64(fItem ? FramesOf(fItem->GetDuration()) : fKnownFrames);
        out.U16(fStartOffset);
        out.U16(fEndOffset);
        out.Bytes(params.Store());
        out.S64(SoundFrames());
        // Fills the fixed part up to kFixedRecordSize, because Open looks for the effects right
        // behind it.
        const std::vector<uint8_t> reserved(size_t(kFixedRecordSize) - kTrackFramesAt - sizeof(int64_t));
        out.Bytes(reserved);
        out.Bytes(effects);
    });
    const std::vector<uint8_t> indices = fIndices.ResourceBytes();
    saver.SaveConfiguration(kIndexRecordType, id, indices.data(), int32_t(indices.size()));
}

bool CDataSound::Open(CVeskoSaver& saver, int16_t id)
{
    if (!CDataAudio::Open(saver, id))
        return false;
    const std::vector<uint8_t> bytes = saver.GetConfiguration(kSoundRecordType, id);
    // The record is read into locals, and the fields below are assigned after every check has
    // passed, so a damaged record does not leave them half changed. The order of reading has to
    // match the order in which Save writes.
    uint16_t flags = 0;
    int32_t region = 0, originalIndex = 0;
    int16_t source = kNoAlias, original = kNoAlias;
    int64_t frames = 0, trackFrames = 0;
    uint16_t startOffset = 0, endOffset = 0;
    Qel6SoundItemParams params;
    std::span<const uint8_t> effects;
    ParseRecord(bytes, [&](In& in) {
        Check(bytes.size() >= size_t(kFixedRecordSize));
        Check(in.U16() == kRecordVersion);
        flags = in.U16();
        region = in.S32();
        source = in.S16();
        original = in.S16();
        originalIndex = in.S32();
        frames = in.S64();
        startOffset = in.U16();
        endOffset = in.U16();
        params = Qel6SoundItemParams::Load(in.Bytes(Qel6SoundItemParams::kStoredSize));
        trackFrames = in.S64();
        Check((flags & ~kKnownFlags) == 0 && region >= 0 && originalIndex >= 0);
        // The track's sound is a trimmed part of its source, so it cannot be longer than the
        // source.
        Check(frames >= 0 && frames <= kMostFrames && trackFrames >= 0 && trackFrames <= frames);
        Check(startOffset <= 99 && endOffset <= 99);
        // The file flag and the source alias have to agree. An original is allowed for a cached
        // track alone, but a cached track may lack one, which is what Save writes when the
        // original could not be named.
        Check(((flags & kFlagHasFile) != 0) == (source >= 0) && ((flags & kFlagCached) != 0 || original < 0));
        // A view into `bytes`, which therefore has to live until RestoreEffects at the end.
        effects = std::span(bytes).subspan(size_t(kFixedRecordSize));
    });
    std::vector<IndexArrayElem> indices;
    // The index record may be absent; the track then starts with no indexes from the project.
    if (saver.GetConfigurationResource(kIndexRecordType, id, true)) {
        const std::vector<uint8_t> stored = saver.GetConfiguration(kIndexRecordType, id);
        ParseRecord(stored, [&](In&) { indices = CIndexArray::ParseResource(stored); });
    }

    TFSSpec file, originalFile;
    std::vector<uint8_t> sourceAlias, originalAlias;
    bool found = false;
    // A missing file leaves the best guess of where it was: the track opens unavailable.
    if (source >= 0) {
        sourceAlias = saver.GetAliasRecord(source);
        const int32_t resolved = saver.ResolveAlias(source, file);
        // A missing file is an ordinary case and the track still opens; another failure to resolve
        // the alias means the project itself is damaged.
        if (resolved != kNoErr && resolved != kErrFileNotFound)
            LException::Throw(kErrProjectDamaged);
        found = resolved == kNoErr;
    }
    // A file that moved while the project was closed may be found again, by its id or by the user.
    bool relocated = false;
    if (source >= 0 && !found)
        if (const std::optional<TFSSpec> moved = LookForMovedFile(sourceAlias)) {
            file = *moved;
            found = relocated = true;
        }
    if (original >= 0) {
        originalAlias = saver.GetAliasRecord(original);
        // The result is ignored: the original just tells where the copy came from, and the track
        // plays without it.
        saver.ResolveAlias(original, originalFile);
    }

    {
        const StXMutex lock(fMutex);
        fHasFile = source >= 0;
        fFile = file;
        fRegion = region;
        fCached = (flags & kFlagCached) != 0;
        fTemporaryCopy = (flags & kFlagTemporaryCopy) != 0;
        fWantsPregap = (flags & kFlagWantsPregap) != 0;
        fOriginal = CSoundItemSpec(originalFile, originalIndex);
        fKnownFrames = frames;
        fKnownTrackFrames = trackFrames;
        // Has to be set before MakeItem runs, which gives these settings to an item that replaces
        // none.
        fParams = params;
        fStartOffset = startOffset;
        fEndOffset = endOffset;
        // Emptied so that MakeItem finds nothing waiting; the effects of this record are restored
        // once, after the item exists.
        fEffectBlock.clear();
        fSourceAlias = sourceAlias;
        fOriginalAlias = originalAlias;
        fItem = TRackPtr<CSoundItem>();
        fIndices = CIndexArray();
        for (const IndexArrayElem& element : indices)
            fIndices.PutIndex(&element);
    }
    // Unavailable until MakeItem succeeds, which sets it the other way.
    SetAvailable(false);
    if (found)
        try {
            // Conversion is not allowed here, so opening a project does not start one. MakeItem
            // marks the track as changed, which the end of this method sets anew.
            MakeItem(CSoundItemSpec(file, region), false);
        } catch (const LException&) {
            // A file that is there but cannot be used is treated like a missing one: the track
            // stays, with its saved lengths and settings.
            SetAvailable(false);
        }
    {
        const StXMutex lock(fMutex);
        if (fItem)
            fItem->SetSoundItemParams(&params);
    }
    // Comes after MakeItem because the effects need the item's chain; without an item,
    // fEffectBlock is where they wait for one.
    if (!effects.empty())
        RestoreEffects(effects);
    // The project names the file where it was found once it is saved again.
    fChanged = relocated && IsAvailable();
    return true;
}
