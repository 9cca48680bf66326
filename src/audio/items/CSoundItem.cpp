/*
 * Turns one source into a track's audio: trimmed, sent through effects, crossfaded with the linked
 * neighbours and delivered in the format asked for. ReadFrames pulls through the output converter
 * and ItemOutput into Read, where two chained mixers combine the sockets of the previous item,
 * this one and the next, and the frame mark is left after the last frame. Neighbours and
 * ItemOutput refer to the item by plain pointers, so unlinking clears both sides and the
 * destructor undoes these ties first. The last part reopens source files, with the help of a
 * finder shared by the whole process.
 */
#include "audio/items/CSoundItem.h"

#include "audio/items/CMixedSource.h"
#include "audio/items/CSoundItemBaseSocketHost.h"
#include "audio/items/ISoundItemFileFinder.h"
#include "audio/items/LeadingSilence.h"
#include "audio/pipeline/CPullChainedArray.h"
#include "audio/pipeline/CSoundConverterInputSocket.h"
#include "core/LException.h"
#include "core/Log.h"
#include "core/types/CBigFile.h"
#include "core/types/CResFile.h"
#include "platform/ByteStream.h"
#include "platform/Errors.h"
#include "platform/Files.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <fstream>
#include <string>

namespace {

constexpr platform::ResType kTaskResource = platform::MakeResType("Task");
// Where the 'Task' resource keeps its fields, and the room of its name (a length byte and up to 31
// characters).
enum TaskLayout : size_t { kTaskParamsAt = 8, kTaskTypeAt = 284, kTaskNameAt = 288, kTaskDurationAt = 320 };
enum TaskName : int { kTaskNameLongest = 31, kTaskNameRoom = 32 };

// The item's own read, for the converter that delivers it in the requested type. It does not hold the
// item, which holds the converter.
class ItemOutput : public CSoundPullSocket {
public:
    explicit ItemOutput(CSoundItem& item)
        : CSoundPullSocket(static_cast<const CSoundTraits&>(item)), fItem(&item)
    {
    }

    int32_t Read(void* buffer, int32_t frames, int64_t position) override
    {
        return fItem->Read(buffer, frames, position);
    }
    int64_t GetFrameCount() const override { return fItem->GetFrameCount(); }

private:
    CSoundItem* fItem = nullptr;
};

// A duration that is not a number would make every position undefined: it counts as none.
KDuration Finite(const KDuration& duration)
{
    // Infinity counts as none too, so the sums and clamps that follow work on plain numbers.
    return std::isfinite(duration.ticks) ? duration : KDuration{0};
}

KDuration operator+(KDuration a, KDuration b)
{
    return KDuration{a.ticks + b.ticks};
}

KDuration operator-(KDuration a, KDuration b)
{
    return KDuration{a.ticks - b.ticks};
}

// The processor's clock in hertz, 0 when the system does not say.
int64_t ProcessorClock()
{
    std::ifstream frequency("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq");
    int64_t kilohertz = 0;
    // The kernel gives this value in kilohertz: 2400000 means 2.4 GHz. A missing file or a zero
    // falls through to /proc/cpuinfo.
    if (frequency >> kilohertz && kilohertz > 0)
        return kilohertz * 1000;
    std::ifstream info("/proc/cpuinfo");
    std::string line;
    while (std::getline(info, line)) {
        // The first processor listed decides: 2400.000 there gives 2,400,000,000. Text that is no
        // number reads as 0, the same as unknown.
        if (line.rfind("cpu MHz", 0) != 0)
            continue;
        const size_t colon = line.find(':');
        if (colon != std::string::npos)
            return int64_t(std::atof(line.c_str() + colon + 1) * 1e6);
    }
    return 0;
}

// Not owned: whoever installs a finder must keep it alive until it is replaced and no lookup still
// uses it. Atomic, so that it can be swapped while another thread loads it.
std::atomic<ISoundItemFileFinder*> sFileFinder{nullptr};

constexpr int32_t kErrFileMissing = 1;

}  // namespace

// ---- Construction -------------------------------------------------------------------------------------

CSoundItem::CSoundItem(const TRackPtr<CSoundItemSource>& source, const CSoundTraits& requested)
    : CSoundItemSource(source ? source->GetSoundItemType() : kAiffFileType, DetermineMixingTraits(requested))
{
    // The base is built before this test can run, so the initializer gives a null source some file
    // type merely to get this far.
    if (!source)
        LException::Throw(kErrParam);
    // The effect chain must exist before ChangeSoundSource, which hands it the source.
    fEffects = new CPullChainedArray(requested, source, kEffectSlots);
    MakeOutputConverter(requested.GetSampleType());
    ChangeSoundSource(source);
}

CSoundItem::CSoundItem(const CSoundItem& other)
    : CRack(other), CSoundItemSource(other), fFades(other.fFades), fFileStart(other.fFileStart),
      fDuration(other.fDuration), fTrimStart(other.fTrimStart), fTrimEnd(other.fTrimEnd),
      fBoundary(other.fBoundary), fOverlap(other.fOverlap), fGains(other.fGains)
{
    // The copy belongs to no one yet, so whatever joint info source the base part took over is
    // cleared.
    SetJointInfoSource(nullptr);
    TRackPtr<CSoundItemSource> source;
    if (!other.fSource->Dup().DynCast(source))
        LException::Throw(kErrParam);
    fEffects = new CPullChainedArray(*this, source, kEffectSlots);
    // The copy delivers what the item it copies delivered: a track that asked for big-endian samples still
    // gets them from its copy.
    MakeOutputConverter(other.fOutputConverter->GetSampleType());
    // Set directly and not through ChangeSoundSource, as the duration and file start came over
    // with the other settings. The frame mark did not: a copy reads from its start.
    fSource = source;
    fSource->SetJointInfoSource(this);
    fDirty = true;
}

CSoundItem::~CSoundItem()
{
    // Neighbours go first, while this item is still whole: unlinking resets the fades at each
    // joint and drops the mixers that hold its sockets.
    if (fPrevious)
        fPrevious->LinkToNextSoundItem(nullptr);
    if (fNext)
        fNext->UnlinkToLastSoundItem();
    // Another item may have registered itself with the same source since; its registration is left
    // alone.
    if (fSource && fSource->GetJointInfoSource() == this)
        fSource->SetJointInfoSource(nullptr);
    // Readers are released before what they read from: converters, mixers, socket host, effects,
    // then the source.
    fOutputConverter.Release();
    fMixConverter.Release();
    fMixerWithPrevious.Release();
    fMixerWithNext.Release();
    fSocketHost.Release();
    fEffects.Release();
    fSource.Release();
}

void CSoundItem::MakeOutputConverter(const CSampleType& type)
{
    fOutputConverter = new CSoundConverterInputSocket(TRackPtr<CSoundPullSocket>(new ItemOutput(*this)), type,
                                                      {}, kConverterFrames);
}

CSoundTraits CSoundItem::DetermineMixingTraits(const CSoundTraits& requested)
{
    // Swapped 16-bit stereo is mixed in native order, and the output converter swaps it back. Mono
    // 16-bit goes through float.
    const CSampleType type = requested.GetSampleType();
    if (requested.GetChannels() == 2 && (type == CSampleType::k16Bit || type == CSampleType::kSwapped16Bit))
        return CSoundTraits(CSampleType::k16Bit, 2, requested.GetSampleRate());
    return CSoundTraits(CSampleType::kFloat32, requested.GetChannels(), requested.GetSampleRate());
}

double CSoundItem::FilterQualityForClock(int64_t hertz)
{
    if (hertz < 500'000'000)
        return 0.1;
    if (hertz > 1'500'000'000)
        return 0.3;
    // At 1 GHz this is 0.1 + 500,000,000 * 0.2 / 1e9 = 0.2. The line meets the fixed values at
    // both ends, so there is no step.
    return 0.1 + double(hertz - 500'000'000) * 0.2 / 1e9;
}

double CSoundItem::GetFilterQuality()
{
    // A static local is initialised once even with several threads, so the clock is looked up a
    // single time.
    static const double quality = FilterQualityForClock(ProcessorClock());
    return quality;
}

// ---- The source ---------------------------------------------------------------------------------------

bool CSoundItem::ChangeSoundSource(const TRackPtr<CSoundPullSocket>& socket)
{
    TRackPtr<CSoundItemSource> source;
    // An item that was its own source would read itself without end, and a rate of 0 could not
    // turn frames into time. The tests come before any change, so a refusal leaves the item as it
    // was.
    if (!socket.DynCast(source) || source.Get() == this || source->GetSampleRate() <= 0)
        return false;
    // The old source may live on in other hands and must not keep pointing here.
    if (fSource && fSource.Get() != source.Get() && fSource->GetJointInfoSource() == this)
        fSource->SetJointInfoSource(nullptr);
    fSource = source;
    SetSoundItemType(source->GetSoundItemType());
    const double rate = source->GetSampleRate();
    const int64_t frames = std::max<int64_t>(source->GetFrameCount(), 0);
    fDuration = KDuration::Frames(double(frames), rate);
    fFileStart = KDuration::Frames(source->GetFileStartFrame(), rate);
    // Whole frames of CD audio, which the track is made of in the end.
    const double cdFrames = std::floor(kCDRate * fDuration.ticks / KDuration::kTicksPerSecond);
    // A 48,000 Hz source of 100,001 frames lasts 91,875.9 CD frames and counts as 91,875.
    fDuration = KDuration::Frames(cdFrames, kCDRate);
    fSource->SetJointInfoSource(this);
    fDirty = true;
    fEffects->ChangeSoundSource(fSource);
    return true;
}

int64_t CSoundItem::GetFrameCount() const
{
    // Trims and crossfades do not shorten this count; ItemDuration has the length of the track.
    return Convert(fDuration);
}

void CSoundItem::SetSampleRate(int rate)
{
    CSoundItemSource::SetSampleRate(rate);
    // ItemOutput was given the item's traits when it was made, so a new one is built for the new
    // rate, with the sample type the track asked for.
    MakeOutputConverter(fOutputConverter->GetSampleType());
}

TRackPtr<CSoundItemBase> CSoundItem::GetSoundSocket() const
{
    const TRackPtr<CSoundPullSocket> output = fEffects->GetLastLink();
    // Compared by pointer: a new source or a new last effect makes a new host. Neighbours ask
    // through this const method whenever they read, hence the mutable field.
    if (!fSocketHost || fSocketHost->GetHostedItem().Get() != fSource.Get() ||
        fSocketHost->GetSocket().Get() != output.Get())
        fSocketHost = new CSoundItemBaseSocketHost(fSource, output);
    return fSocketHost;
}

TRackPtr<CPullChainedArray> CSoundItem::GetSoundEffects() const
{
    return fEffects;
}

// ---- Linking -------------------------------------------------------------------------------------------

void CSoundItem::LinkToNextSoundItem(CSoundItem* next)
{
    // Linking to the same item again must not reset the crossfade, and an item cannot follow
    // itself.
    if (next == fNext || next == this)
        return;
    // This also clears fNext here, so a null next has nothing left to do.
    if (fNext)
        fNext->UnlinkToLastSoundItem();
    if (!next)
        return;
    // An item follows one item only: its old neighbour would keep a pointer to it.
    if (next->fPrevious)
        next->UnlinkToLastSoundItem();
    next->fPrevious = this;
    fNext = next;
}

void CSoundItem::UnlinkToLastSoundItem()
{
    if (!fPrevious)
        return;
    // Everything that described the joint goes: this item's fade-in, and the overlap, boundary and
    // fade-out that the previous item keeps for it. fPrevious is cleared last because the steps
    // before it go through it.
    SetFadeInToDefault();
    fPrevious->ResetXfadeOverlap();
    fPrevious->SetFadeOutToDefault();
    fPrevious->fNext = nullptr;
    fPrevious->ForgetMixers();
    ForgetMixers();
    fPrevious = nullptr;
}

void CSoundItem::ForgetMixers()
{
    // The converter goes too because it reads from the mixer with the previous item. FitMixers
    // makes all three again at the next read.
    fMixConverter.Release();
    fMixerWithPrevious.Release();
    fMixerWithNext.Release();
}

// ---- Settings ------------------------------------------------------------------------------------------

KDuration CSoundItem::BegItemOffset() const
{
    // With a start trim of 2 s and a previous boundary of 1 s the track begins 3 s into the
    // source: the second after the trim plays within the previous track.
    return fPrevious ? fTrimStart + fPrevious->fBoundary : fTrimStart;
}

KDuration CSoundItem::EndItemOffset() const
{
    // The overlap beyond the boundary belongs to the next track. End trim 2 s, overlap 4 s,
    // boundary 1 s: 2 + (4 - 1) = 5 s. Without a next item the stored overlap counts for nothing.
    return fNext ? fTrimEnd + (fOverlap - fBoundary) : fTrimEnd;
}

KDuration CSoundItem::ItemDuration() const
{
    // Offsets larger than the source leave an empty track, not a negative length.
    return KDuration{std::max(0.0, (fDuration - BegItemOffset() - EndItemOffset()).ticks)};
}

void CSoundItem::GetItemFileBounds(KDuration& begin, KDuration& end) const
{
    // A source that starts 60 s into its file, with an offset of 3 s, begins at 63 s.
    begin = BegItemOffset() + fFileStart;
    end = fDuration - EndItemOffset() + fFileStart;
}

void CSoundItem::SetTrimOffsets(const KDuration& start, const KDuration& end)
{
    fTrimStart = KDuration{std::max(0.0, Finite(start).ticks)};
    fTrimEnd = KDuration{std::max(0.0, Finite(end).ticks)};
    // A duration of 10 s with trims of 7 s and 5 s makes both 5 s, so the trimmed length cannot go
    // below 0.
    if (fDuration.ticks <= fTrimStart.ticks + fTrimEnd.ticks)
        fTrimStart = fTrimEnd = KDuration{fDuration.ticks / 2};
    fFrameMark = KDuration{0};
}

void CSoundItem::SetXfade(const KRVFSavedInfo& fades, const KDuration& overlap, const KDuration& boundary)
{
    fFades = fades;
    for (KDuration* d : {&fFades.fadeInStart, &fFades.fadeInEnd, &fFades.fadeOutStart, &fFades.fadeOutEnd})
        *d = Finite(*d);
    for (double* curve : {&fFades.fadeInCurve, &fFades.fadeOutCurve})
        if (!std::isfinite(*curve))
            *curve = KRVFSavedInfo().fadeInCurve;
    fOverlap = KDuration{std::max(0.0, Finite(overlap).ticks)};
    // fOverlap is set first because it is the limit here: overlap 4 s and boundary 6 s give a
    // boundary of 4 s.
    fBoundary = KDuration{std::clamp(Finite(boundary).ticks, 0.0, fOverlap.ticks)};
}

void CSoundItem::GetXfade(KRVFSavedInfo& fades, KDuration& overlap, KDuration& boundary) const
{
    fades = fFades;
    overlap = fOverlap;
    boundary = fBoundary;
}

void CSoundItem::ResetXfadeOverlap()
{
    fOverlap = fBoundary = KDuration{0};
}

void CSoundItem::SetFadeInToDefault()
{
    fFades.CopyFade(KRVFSavedInfo::kFadeIn, KRVFSavedInfo());
}

void CSoundItem::SetFadeOutToDefault()
{
    fFades.CopyFade(KRVFSavedInfo::kFadeOut, KRVFSavedInfo());
}

bool CSoundItem::FadesToNext() const
{
    // A fade-in of the next item or an overlap counts even when this item has no fade-out, but
    // only while the two are linked.
    return HasFadeOut() || (fNext && (fNext->HasFadeIn() || fOverlap.ticks > 0));
}

void CSoundItem::SetFrameMark(const KDuration& mark)
{
    // The limit is the track's length at this moment; linking or unlinking later does not move the
    // mark.
    fFrameMark = KDuration{std::clamp(Finite(mark).ticks, 0.0, ItemDuration().ticks)};
}

CSoundItemBase::JointInfo CSoundItem::PrepareJointInfo() const
{
    JointInfo info;
    info.fades = fFades;
    // The trimmed length with both overlaps still in it, unlike ItemDuration. Read lays out its
    // timeline with the same sum.
    info.length = fDuration - fTrimStart - fTrimEnd;
    info.nextOverlap = fOverlap;
    info.gains = fGains;
    info.trimStart = fTrimStart;
    return info;
}

void CSoundItem::SetSoundItemParams(const Qel6SoundItemParams* params)
{
    if (!params)
        LException::Throw(kErrParam);
    // The values pass through the setters, so trims and boundary are brought into range and the
    // frame mark returns to the start.
    SetTrimOffsets(params->trimStart, params->trimEnd);
    SetXfade(params->fades, params->overlap, params->boundary);
    SetGains(params->gains);
}

void CSoundItem::GetSoundItemParams(Qel6SoundItemParams* params) const
{
    if (!params)
        LException::Throw(kErrParam);
    params->trimStart = fTrimStart;
    params->trimEnd = fTrimEnd;
    params->overlap = fOverlap;
    params->boundary = fBoundary;
    params->gains = fGains;
    params->fades = fFades;
}

void CSoundItem::WriteParamsToResFile(int16_t id)
{
    const std::optional<std::vector<uint8_t>> existing = UResFiles::Get1Resource(kTaskResource, id);
    std::vector<uint8_t> bytes = existing.value_or(std::vector<uint8_t>());
    // What the record does not set stays as it was; a new resource starts cleared.
    bytes.resize(kTaskResourceSize, 0);
    std::fill_n(bytes.begin(), 4, uint8_t(0));

    Qel6SoundItemParams params;
    GetSoundItemParams(&params);
    params.StoreHostOrder(std::span<uint8_t, Qel6SoundItemParams::kStoredSize>(
        bytes.data() + kTaskParamsAt, Qel6SoundItemParams::kStoredSize));
    platform::Writer<kHostByteOrder> type(std::span<uint8_t>(bytes.data() + kTaskTypeAt, 4));
    type.S32(GetSoundItemType());
    unsigned char name[256] = {};
    GetItemName().PString(name, 255);
    // A name of 40 characters gets length byte 31; the 32 bytes copied then fill the room exactly,
    // up to 288 + 32 = 320, where the duration begins.
    name[0] = uint8_t(std::min<int>(name[0], kTaskNameLongest));
    // Cleared first, so that a shorter name leaves no rest of a longer one.
    std::fill_n(bytes.begin() + kTaskNameAt, kTaskNameRoom, uint8_t(0));
    std::copy_n(name, name[0] + 1, bytes.begin() + kTaskNameAt);
    platform::Writer<kHostByteOrder> duration(std::span<uint8_t>(bytes.data() + kTaskDurationAt, 8));
    duration.U64(std::bit_cast<uint64_t>(fDuration.ticks));

    UResFiles::Store(kTaskResource, id, bytes, existing ? std::nullopt : std::optional<std::string>(""));
}

// ---- Reading -------------------------------------------------------------------------------------------

void CSoundItem::FitMixers()
{
    // A null mixer, as ForgetMixers leaves it, does not fit either.
    const auto fits = [this](const TRackPtr<CMixedSource>& mixer) {
        return mixer && mixer->GetChannels() == GetChannels() && mixer->GetSampleRate() == GetSampleRate();
    };
    if (!fits(fMixerWithPrevious)) {
        fMixerWithPrevious = new CMixedSource(*this, GetFilterQuality());
        // Renewed together with its mixer, since it reads from that very object.
        fMixConverter = new CSoundConverterInputSocket(TRackPtr<CSoundPullSocket>(fMixerWithPrevious),
                                                       GetSampleType(), {}, kConverterFrames);
    }
    if (!fits(fMixerWithNext))
        fMixerWithNext = new CMixedSource(*this, GetFilterQuality());
}

int32_t CSoundItem::Read(void* buffer, int32_t frames, int64_t position)
{
    if (frames < 0)
        LException::Throw(kErrParam);
    if (position == kCurrentPosition)
        position = Convert(fFrameMark);

    // Positions on the timeline of the mixer with the previous item, whose 0 is the first frame of the
    // previous item's trimmed material (or of this item's, without one).
    KDuration overlapStart{0};
    KDuration start{0};
    if (fPrevious) {
        const CSoundItem& p = *fPrevious;
        // Previous item 10 s long after its trims, overlap 4 s, boundary 1 s: this item's material
        // starts at 6 s and its track at 7 s.
        overlapStart = p.fDuration - p.fTrimStart - p.fTrimEnd - p.fOverlap;
        start = overlapStart + p.fBoundary;
    }
    // With that start, 20 s of trimmed material end at 26 s. A next overlap of 2 s with its
    // boundary at 0.5 s takes off 1.5 s, so the track runs from 7 s to 24.5 s: the 17.5 s of
    // ItemDuration.
    KDuration trackEnd = fDuration - fTrimStart - fTrimEnd + overlapStart;
    if (fNext)
        trackEnd = trackEnd - (fOverlap - fBoundary);

    // This may replace the mixers, so the sources are set after it. Setting them at every read
    // picks up a changed source or effect on either side.
    FitMixers();
    // This mixer joins the item with the next one, and the other joins the previous item with that
    // result. The neighbours give their sockets, not themselves, so a read does not run on through
    // their own neighbours.
    fMixerWithNext->SetSources(GetSoundSocket(),
                               fNext ? fNext->GetSoundSocket() : TRackPtr<CSoundItemBase>());
    fMixerWithPrevious->SetSources(fPrevious ? fPrevious->GetSoundSocket() : TRackPtr<CSoundItemBase>(),
                                   TRackPtr<CSoundItemBase>(fMixerWithNext));

    const int64_t first = Convert(start);
    int64_t u = first + position;
    // A request that runs over the end of the track is cut, so the count returned can be smaller
    // than the one asked for.
    const int64_t end = std::min(u + frames, Convert(trackEnd));
    auto* out = static_cast<uint8_t*>(buffer);
    const int32_t frameSize = GetFrameSize();
    // Before the timeline there is nothing to mix.
    u += WriteLeadingSilence(u, end - u, frameSize, out);
    while (u < end) {
        // A span of 100,000 frames takes at least four rounds: three of 32,768 and one of 1,696.
        const auto wanted = int32_t(std::min<int64_t>(end - u, kLargestMixRead));
        const int32_t got = fMixConverter->ReadBounded(out, wanted, u);
        if (got <= 0) {
            // When the mix delivers no more, the rest of the span is zeros and still counts as
            // read.
            std::memset(out, 0, size_t((end - u) * frameSize));
            u = end;
            break;
        }
        u += got;
        out += int64_t(got) * frameSize;
    }
    // Kept as a duration from the track's start, so the mark stays at the same moment when the
    // rate changes.
    fFrameMark = Convert(u - first);
    return int32_t(std::max<int64_t>(u - first - position, 0));
}

int32_t CSoundItem::ReadFrames(char* buffer, int32_t* frames)
{
    if (!frames)
        LException::Throw(kErrParam);
    *frames = fOutputConverter->Read(buffer, *frames, kCurrentPosition);
    return *frames;
}

// ---- Finding moved files ------------------------------------------------------------------------------

ISoundItemFileFinder* CSoundItem::SetFileFinder(ISoundItemFileFinder* finder)
{
    return sFileFinder.exchange(finder);
}

bool IsSoundItemFileFinderInstalled()
{
    return sFileFinder.load() != nullptr;
}

int32_t CSoundItem::GetOneSoundItemFileID(const CBigFile& file)
{
    try {
        platform::ItemInfo info;
        if (platform::GetItemInfo(file.GetFSSpec().GetPOSIXPath(), info, false) != 0 ||
            info.kind != platform::ItemKind::kFile || info.inode == 0 || info.inode > UINT32_MAX)
            return 0;
        // A node above the signed range becomes negative, and ReopenOneSoundItemFile turns it
        // back: 3,000,000,000 is kept as -1,294,967,296.
        return int32_t(uint32_t(info.inode));
    } catch (...) {
        LogCaughtUnlessNotOfTheKind();
        return 0;
    }
}

uint32_t CSoundItem::GetOneSoundItemFileType(const CBigFile& file)
{
    try {
        return file.GetFileType();
    } catch (...) {
        LogCaughtUnlessNotOfTheKind();
        return 0;
    }
}

bool CSoundItem::AskUserForFile(TFSSpec& file, uint32_t fileType)
{
    // Loaded once, so that the test and the call use the same finder even if it is swapped in
    // between.
    ISoundItemFileFinder* finder = sFileFinder.load();
    return finder && finder->AskUserForFile(file, fileType);
}

std::optional<TFSSpec> CSoundItem::LookForMissingFile(const MissingSoundFile& missing, uint32_t fileType)
{
    ISoundItemFileFinder* finder = sFileFinder.load();
    if (!finder)
        return std::nullopt;
    // The id comes first because it needs no question to the user. A result that is not on disk is
    // passed over and the user is asked.
    if (missing.fileID != 0)
        if (std::optional<TFSSpec> found = finder->ResolveFileID(missing); found && found->Exists())
            return found;
    TFSSpec chosen;
    if (finder->AskUserToLocate(missing, fileType, chosen) && chosen.Exists())
        return chosen;
    return std::nullopt;
}

bool CSoundItem::ReopenOneSoundItemFile(CBigFile& file, int32_t* fileID, std::optional<FileStamp>* stamp,
                                        uint32_t fileType)
{
    // An open file is taken as it is: no search, no type check, and the id and stamp stay.
    if (file.IsOpen()) {
        file.UpdateFileInfo();
        return false;
    }
    bool lookedFor = false;
    if (file.ExistsOnDisk()) {
        file.Open(kFileReadPermission);
    } else {
        lookedFor = true;
        const TFSSpec spec = file.GetFSSpec();
        MissingSoundFile missing{spec.GetPOSIXPath(), spec.GetVolume(), fileID ? uint32_t(*fileID) : 0,
                                 stamp ? *stamp : std::nullopt};
        if (std::optional<TFSSpec> found = LookForMissingFile(missing, fileType)) {
            file.Specify(*found);
            file.Open(kFileReadPermission);
        }
    }
    if (!file.IsOpen())
        LException::Throw(kErrFileMissing);
    // Files without a type code (most files here) cannot be of the wrong type.
    const uint32_t type = GetOneSoundItemFileType(file);
    if (fileType != 0 && type != 0 && type != fileType) {
        // Closed before the throw; left open, it would be accepted by the next call without a type
        // check.
        file.Close();
        LException::Throw(kErrWrongFileType);
    }
    // Renewed only once the type is accepted, so a refused file leaves the caller's id and stamp
    // as they were.
    if (fileID)
        *fileID = GetOneSoundItemFileID(file);
    if (stamp)
        *stamp = FileStamp::Of(file.GetFSSpec().GetPOSIXPath());
    return lookedFor;
}
