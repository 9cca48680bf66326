#pragma once

#include "dvdengine/Com.h"
#include "dvdengine/remux/KeptVideo.h"
#include "dvdengine/remux/NavRewrite.h"
#include "dvdengine/remux/PackChunks.h"
#include "dvdengine/remux/RateControl.h"
#include "dvdengine/remux/RemuxResults.h"
#include "dvdengine/remux/Requantiser.h"
#include "dvdengine/remux/ShrinkEstimate.h"
#include "dvdengine/remux/VobuList.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace dvdengine {

// One 2,048-byte pack on its way from the source to the output: the pack read is the pack emitted. A pack
// of the source stays where it was read, in its chunk of the read-ahead, which it keeps until it goes:
// copied out of the chunk, every pack cost the reading thread a copy before a worker saw it. A pack made
// on the way (padding) has bytes of its own.
struct _TAG_OUPUTBUFFER {
    _TAG_OUPUTBUFFER* next = nullptr;
    uint8_t* bytes = nullptr;
    std::shared_ptr<uint8_t[]> chunk;
    std::unique_ptr<std::array<uint8_t, remux::kPackSize>> own;

    remux::MutablePack Pack() const { return remux::MutablePack(bytes, remux::kPackSize); }
};

// One packet of re-packed video.
struct _TAG_MUXERPACK {
    _TAG_MUXERPACK* next = nullptr;
    uint32_t stuffing = 0;
    uint32_t payload = 0;
    uint8_t flags = 0;  // 0xC0 PTS and DTS, plus 0x01 for the PES extension with the P-STD buffer
    uint32_t dts = 0;
    uint32_t pts = 0;
    uint32_t referenceEnds = 0;
};

namespace remux {
struct ReencodeBatch;
struct PendingVobu;
}  // namespace remux

// What a preview callback receives; no preview decoder exists, so none is delivered.
// A preview picture of the video being re-quantised: its size and its rows from the top, 0xAARRGGBB.
// The pixels belong to the caller of the callback and last only as long as the call.
struct _fakeinfoheader {
    int32_t width = 0;
    int32_t height = 0;
    int32_t bitCount = 32;
    const uint32_t* pixels = nullptr;
};
using PreviewCallback = void (*)(void* context, _fakeinfoheader* picture);

// Turns the VOB data of one title set into the VOB data of the copy, VOBU by VOBU: drops deselected
// angles, audio and sub-picture streams, re-quantises the video to fit the target size, numbers the
// output sectors, rewrites every navigation pack and records the old and new sector of every VOBU.
// One thread reads it at a time.
class CVobbler : public IStream {
public:
    // `overrides` is a 32-bit count followed by that many entries, or null. The first record of the VOBU
    // list is stored through `list` once it exists.
    CVobbler(IStream* source, uint32_t startSector, uint32_t sourceSectors, uint32_t targetSectors,
             uint32_t angleMask, uint32_t audioMask, uint32_t subPictureMask, uint32_t flag,
             const int32_t* overrides, _TAG_VOBULIST** list);

    HRESULT QueryInterface(REFIID iid, void** out) override;
    ULONG AddRef() override;
    ULONG Release() override;
    DVDENGINE_ISTREAM_OPERATIONS;

    HRESULT SetDoubleLayerInfo(uint32_t streamStart, uint32_t preferredBreak, uint32_t layer0Limit,
                               const uint32_t* cells);
    HRESULT GetDualLayerSwitchBlock(uint32_t* sector) const;
    HRESULT SetPreviewCallback(void* context, PreviewCallback callback);
    // The pack stream id of each audio stream number (0: not known), for sources whose streams cannot be
    // told apart by the low bits of their ids alone (an AC-3 and an MPEG stream both numbered 0). Ids
    // not listed keep the stream number of their low 3 bits.
    void SetAudioStreamIds(const std::array<uint8_t, remux::nav::kAudioStreams>& ids) { fAudioIds = ids; }
    // Asked on the reading thread between the VOBUs it re-quantises while a rate-control step waits for
    // its workers: answering true ends the step there, and the read that waited fails with E_ABORT.
    // The VOBUs of a step are read long before they are all re-quantised, so the reads alone would see
    // a stop only once the whole step was done.
    void SetStopProbe(std::function<bool()> stopped) { fStopped = std::move(stopped); }
    // What a measured sample of this stream told of its coding indexes: the rate control then steps only
    // through indexes that shrink more than the ones below them, starts on the one nearest to the
    // target and times its steps by the stream's VOBUs. No effect when nothing is to shrink or nothing
    // was measured. Before the first read.
    void UseShrinkEstimate(const ShrinkEstimate& estimate);
    // Lets the output grow past its target up to `sectors` before it fails, for a caller whose later
    // streams can give up what this one takes beyond its target. Never below the target given.
    void SetOutputLimit(uint32_t sectors) { fGivenTarget = std::max(fGivenTarget, sectors); }
    // Holds the coding index at `index` (0: no re-quantising) with no rate control, so that what the
    // stream gives at that index can be measured. Before the first read.
    void FixCodingIndex(int32_t index);
    // The packs it gives are only counted, as a measure does: a re-quantised VOBU's video is sized and
    // packed as it would be, but not written, and its video packs keep the source's bytes. Before the
    // first read.
    void CountOnly() { fCountOnly = true; }
    // The video it re-quantises is written, not counted, and kept in `kept` by the index it went at,
    // for the copy that follows the measure. Before the first read.
    void KeepVideoIn(std::shared_ptr<remux::KeptVideo> kept) { fKeepIn = std::move(kept); }
    // Chooses the levels of the video it re-quantises by their cost, as a copy as deep as a measure is
    // made for does (remux::ChoosesLevelsByCost), where its own target would not. Before the first read.
    // They are weighed as for a stream with B pictures or, `bPictures` false, without.
    void ChooseLevelsByCost(bool bPictures)
    {
        fLevelsByCost = true;
        fBPictures = bPictures;
        fLevelsMeasured = true;
    }
    // Room for `bytes` of a VOBU's video from the start, for a stream of one VOBU of known size: its
    // buffer is then not grown, and copied, pack by pack.
    void ReserveVideo(size_t bytes) { fVideo.reserve(std::min(bytes, kVideoCapacity)); }
    // Gives the re-muxer its re-quantisers, one per worker, instead of the ones it would make from the
    // first VOBU to shrink.
    void UseRequantisers(remux::RequantiserMaker maker);
    // Reads as `Read` does, up to `most` packs, but hands over the packs where they lie rather than
    // copying them: a caller that writes them on another thread copies them there. Fewer than `most`
    // only at the end.
    HRESULT ReadPacks(size_t most, std::vector<remux::HeldPack>& packs);

    // The pack bookkeeping and video re-encoding of one VOBU.
    HRESULT AddPack(_TAG_OUPUTBUFFER* buffer, uint8_t streamId, uint32_t sourceSector);
    void FreePack(_TAG_PACKLIST* pack);
    HRESULT HandleVideoPack(const uint8_t* pack);
    HRESULT HandleOtherPack(const uint8_t* pack, uint8_t streamId);
    // The current VOBU's packs are complete: its video waits with the VOBUs before it for the VOBU that
    // takes the next rate-control step, and then all of them are re-quantised, re-packed and finished.
    HRESULT ReencodeVideo(bool newCell);

    _TAG_MUXERPACK* GetMuxerPack();
    void FreeMuxerPack(_TAG_MUXERPACK* pack);
    void FreeOutputBuffer(_TAG_OUPUTBUFFER* buffer);
    HRESULT InitCompression();
    void ResetVideoPointers()
    {
        fVideo.clear();
        fVideoBytes = 0;
        fVideoTooLong = false;
    }
    // Every eighth VOBU that starts with a sequence header offers its first picture as a preview.
    void FireImage(const uint8_t* video, uint32_t length);

    int32_t StartCodingIndex() const { return fRate.startIndex; }
    int32_t CodingIndex() const { return fRate.currentIndex; }
    uint32_t TargetSectors() const { return fTarget; }
    uint32_t LargestVobuPacks() const { return fLargestVobu; }

protected:
    ~CVobbler() override;

private:
    _TAG_OUPUTBUFFER* TakeOutputBuffer();
    // Hands up to `most` emitted packs to `hand`, in order, making them as needed.
    template <class Hand>
    HRESULT TakePacks(size_t most, Hand&& hand);
    _TAG_PACKLIST* TakePackNode();
    // S_OK and the source's next pack; at its end S_FALSE or the source's own code, or its failure.
    HRESULT ReadSourcePack(_TAG_OUPUTBUFFER& buffer);
    // Reads up to `bytes` more of the source after what was read ahead.
    void ReadIntoStage(size_t bytes);
    // Hands the VOBUs after the current navigation pack to idle workers, to be re-quantised at the
    // index that the step being finished is expected to keep.
    void RequantiseAhead();
    HRESULT FillInputBuffer();
    HRESULT EndInput(HRESULT readResult);
    HRESULT HandleNavigation(_TAG_OUPUTBUFFER* buffer, uint32_t sector);
    void HandleNAVPack(_TAG_VOBULIST& record, remux::ConstPack pack, uint32_t sector);
    uint8_t FindAngle(remux::ConstPack pack, uint32_t sector, uint8_t flags, uint16_t vobId, uint8_t cellId);
    bool CheckNewCell(remux::ConstPack pack, uint16_t vobId, uint8_t cellId) const;
    std::optional<uint32_t> NumberedOutputOf(uint32_t sourceSector) const;
    // `following`: the source sector of the navigation pack after the VOBU.
    HRESULT FinishVOBU(_TAG_VOBULIST& record, bool newCell, uint32_t following);
    remux::ReencodeBatch& Batch();
    bool HasRequantiser() const;
    void StartRequantisers(const uint8_t* video, size_t length);
    HRESULT FinishPendingVOBUs();
    // A VOBU that would take the output past its limit is re-quantised again, as it now stands, at the
    // strongest index of the rate control: the estimate of the last VOBUs of a title can be off by more
    // than the rate control keeps in hand, and a copy a few sectors over its room is no copy. True when
    // it shrank.
    bool ShrinkHarder(_TAG_VOBULIST& record);
    HRESULT FinishReencode(const remux::PendingVobu& vobu);
    // Emission waits for VOBUs read after a VOBU; only finished ones have their output sectors.
    const _TAG_VOBULIST* FirstUnfinished() const;
    // What the rate control steers the output to: a little below the target, which is a limit.
    uint32_t RateAim() const;
    void ApplyAudioOverride(_TAG_VOBULIST& record) const;
    void FilterAudio(_TAG_VOBULIST& record);
    uint32_t AudioStreamOf(uint8_t id) const;
    // Unlinks a pack from its VOBU and frees it with its buffer; returns the pack after it.
    _TAG_PACKLIST* RemovePack(_TAG_VOBULIST& record, _TAG_PACKLIST* previous, _TAG_PACKLIST* pack);
    void PlaceLayerBreak(_TAG_VOBULIST& record, bool newCell, uint32_t following, uint32_t& packs);
    void FinishVOBUList();
    void ProcessInput(bool end);
    void Emit(_TAG_VOBULIST& record);
    void KeepSourceReferenceEnds(_TAG_VOBULIST& record);

    int32_t fReferences = 1;
    void* fPreviewContext = nullptr;
    PreviewCallback fPreviewCallback = nullptr;
    int32_t fPreviewCountdown = 0;
    remux::RateControl fRate;
    bool fIndexFixed = false;
    bool fCountOnly = false;
    bool fLevelsByCost = false;
    bool fBPictures = true;                         // the measured stream holds B pictures
    bool fLevelsMeasured = false;                   // fLevelsByCost and fBPictures are the measure's
    std::shared_ptr<remux::KeptVideo> fKeepIn;      // a measure's: where it keeps its video
    std::shared_ptr<const remux::KeptVideo> fKept;  // a copy's: the video its measure kept
    uint32_t fFirstStartTime = 0;
    uint32_t fLargestVobu = 0;
    uint32_t fLargestOutputVobu = 0;  // packs of the largest VOBU finished
    uint32_t fWaiting = 0;

    struct AngleSlot {
        uint32_t id = 0;  // VOB id in bits 31-16, cell id in bits 15-8, angle number in bits 7-0
        int64_t nextUnit = -1;
    };
    std::vector<AngleSlot> fAngleSlots;
    uint8_t fCurrentAngle = 0;

    std::vector<int32_t> fOverrides;
    // The VOBUs waiting to be re-quantised and the workers that do it.
    std::unique_ptr<remux::ReencodeBatch> fBatch;
    bool fEndOfInput = false;
    // A failure ends the stream: later reads give it again instead of reading on past it.
    HRESULT fFailure = S_OK;
    remux::SyncHistory fHistory;
    std::unique_ptr<_TAG_VOBULIST> fSpare;
    bool fSkip = true;

    // Everything allocated, for the destructor; the free lists thread through them.
    std::vector<std::unique_ptr<_TAG_OUPUTBUFFER>> fBuffers;
    std::vector<std::unique_ptr<_TAG_PACKLIST>> fPackNodes;
    std::vector<std::unique_ptr<_TAG_MUXERPACK>> fMuxerPacks;
    _TAG_OUPUTBUFFER* fFreeBuffers = nullptr;
    _TAG_PACKLIST* fFreePacks = nullptr;
    _TAG_MUXERPACK* fFreeMuxerPacks = nullptr;
    _TAG_OUPUTBUFFER* fQueueHead = nullptr;
    _TAG_OUPUTBUFFER* fQueueTail = nullptr;
    uint32_t fHeldBuffers = 0;

    _TAG_VOBULIST* fHead = nullptr;
    _TAG_VOBULIST* fNextToEmit = nullptr;
    _TAG_VOBULIST* fCurrent = nullptr;  // the newest record
    _TAG_PACKLIST* fLastPack = nullptr;
    _TAG_VOBULIST** fListOut = nullptr;

    IStream* fSource = nullptr;
    uint32_t fSourceSectors = 0;
    uint32_t fTarget = 0;       // may be lowered by the layer break
    uint32_t fGivenTarget = 0;  // what the output must keep to: the budget, or a limit above it
    uint32_t fStartSector = 0;
    uint8_t fAudioMask = 0;
    std::array<bool, remux::nav::kAngles> fAngleSelected{};
    std::array<bool, remux::nav::kAudioStreams> fAudioSelected{};
    std::array<uint8_t, remux::nav::kAudioStreams> fAudioIds{};
    std::function<bool()> fStopped;
    std::array<bool, remux::nav::kSubPictureStreams> fSubPictureSelected{};
    bool fSingleAngle = true;

    uint32_t fNextSourceSector = 0;
    uint32_t fNextOutputSector = 0;
    uint64_t fSourceRead = 0;
    uint64_t fOutputAssigned = 0;

    // Source packs read ahead of the one being handled: [fStageAt, fStageEnd) of the stream, held in
    // chunks from fStageBase on, and how the source ended once it did. The VOBUs re-quantised ahead are
    // those of the first kAheadBytes: each waits as its source and its new video, on every worker, and
    // past that much the workers gain little from going further ahead. The chunks that the reading has
    // passed go, so that what is read ahead is never moved: kept in one buffer, the packs ahead were
    // moved to its front again and again as the reading went on.
    static constexpr size_t kAheadBytes = 0x400000;
    static constexpr size_t kAheadReadBytes = 0x40000;
    static constexpr size_t kStageChunk = remux::PackChunks::kBytes;
    const uint8_t* StagePack(size_t at) const
    {
        return fStage[(at - fStageBase) / kStageChunk].get() + (at - fStageBase) % kStageChunk;
    }
    // Shared with the workers that gather the video of VOBUs ahead and with the packs read from it,
    // which stay in it until they are emitted; a chunk is filled again only once none of them holds it.
    std::deque<std::shared_ptr<uint8_t[]>> fStage;
    std::shared_ptr<remux::PackChunks> fChunks = remux::PackChunks::Make();
    size_t fStageBase = 0;
    size_t fStageAt = 0;
    size_t fStageEnd = 0;
    // The navigation packs read ahead, by their place in the stream, and how far the packs were looked at.
    std::deque<size_t> fStageNavs;
    size_t fStageScanned = 0;
    bool fStageEnded = false;
    HRESULT fStageResult = S_OK;
    // The video of the VOBU being read, up to a limit; it grows as a VOBU needs it. A muxer that writes
    // one navigation pack for a whole title (ffmpeg's DVD muxer, given video without time stamps) gives a
    // VOBU of many GOPs: it is re-quantised whole up to the limit, and past it copied as it is.
    static constexpr size_t kVideoCapacity = size_t{32} << 20;
    std::vector<uint8_t> fVideo;
    size_t fVideoBytes = 0;  // of the VOBU's video, of which fVideo may hold only the start
    bool fVideoTooLong = false;
    // fVideo holds the first byte after the leading zeros and the two after it, which tell a sequence
    // header.
    bool VideoHeadRead() const;

    struct LayerBreak {
        bool set = false;
        uint32_t found = 0;  // the break's disc sector once placed
        uint32_t preferred = 0;
        uint32_t layer0Limit = 0;
        uint32_t streamStart = 0;
        std::vector<uint32_t> cells;
    } fLayer;
};

// The engine's entry points over the re-muxer. The stream is returned with one reference.
IStream* CopyDVDStream2(IStream* source, uint32_t startSector, uint32_t sourceSectors, uint32_t targetSectors,
                        uint32_t angleMask, uint32_t audioMask, uint32_t subPictureMask, uint32_t flag,
                        const int32_t* overrides, _TAG_VOBULIST** list);
IStream* CopyDVDStream(IStream* source, uint32_t startSector, uint32_t sourceSectors, uint32_t targetSectors,
                       uint32_t angleMask, uint32_t audioMask, uint32_t subPictureMask, uint32_t flag,
                       _TAG_VOBULIST** list);
// `cells`: a 32-bit count, that many ascending source sectors of cell starts, and a terminating 0.
HRESULT SetDoubleLayerInfo(IStream* stream, uint32_t streamStart, uint32_t preferredBreak,
                           uint32_t layer0Limit, const uint32_t* cells);
HRESULT GetDualLayerSwitchBlock(IStream* stream, uint32_t* sector);
HRESULT SetPreviewCallback(IStream* stream, void* context, PreviewCallback callback);

}  // namespace dvdengine
