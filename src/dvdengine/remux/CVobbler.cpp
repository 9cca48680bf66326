/*
 * Copies a range of VOB packs into a stream of limited size, driven entirely by the reader.
 * Reading drains a queue of finished packs; when it is empty, more source packs are taken in and
 * sorted by stream. Each navigation pack closes the VOBU before it and, unless its angle is
 * dropped, opens a new record in a linked list. A closed VOBU is filtered, counted and numbered,
 * then waits until enough later ones are numbered for its navigation pack to be rewritten. Layer,
 * preview and rate settings act on what is handled after them, so they belong before the first
 * read.
 */
#include "dvdengine/remux/CVobbler.h"

#include "dvdengine/remux/NavPack.h"
#include "dvdengine/remux/Pack.h"
#include "dvdengine/remux/ReencodeBatch.h"
#include "platform/media/PictureDecoder.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace dvdengine {

using namespace remux;

namespace {

// Emission waits for this many later VOBUs or this much later presentation time, so that the forward
// pointers of a navigation pack can be resolved.
constexpr uint32_t kEmitVobus = 80;
// In the 90 kHz clock of the navigation packs this is 15 seconds.
constexpr int64_t kEmitTicks = 1'350'000;
// Packs kept per fill, so that the output starts flowing before a long VOBU is complete.
constexpr int kPacksPerFill = 32;
// Packs asked of the source at a time.
constexpr size_t kReadPacks = 32;
// Marks a VOBU without an output sector yet and, on padding made here, a pack without a source
// sector.
constexpr uint32_t kNotNumbered = UINT32_MAX;
// The rate control aims below the target by a hundredth of it or by the largest VOBU seen, whichever is
// more, but by no more than three hundredths. With a measured ladder its guard keeps the output within
// the target, so there it aims closer, a four-hundredth below it, so that on a short title, where one
// VOBU is a large share, that share is not left unfilled.
constexpr uint32_t kAimDivisor = 100;
constexpr uint32_t kAimMostTenths = 30;
constexpr uint32_t kGuardedAimDivisor = 400;

MutablePack View(_TAG_OUPUTBUFFER* buffer)
{
    return buffer->Pack();
}

// Ownership stays with `owned` for the life of the vobbler; the free list only threads raw
// pointers through `next`. Freeing an item therefore never deletes it, and the pools grow to the
// largest number in use at once. A reused output buffer keeps its `own` storage, which spares a
// new allocation.
template <class T>
T* TakeFrom(T*& freeList, std::vector<std::unique_ptr<T>>& owned)
{
    T* item = freeList;
    if (item) {
        freeList = item->next;
        // A pack's bytes are always written whole before they are read, or are the source's: clearing them
        // was a second copy of every pack on the reading thread.
        if constexpr (std::is_same_v<T, _TAG_OUPUTBUFFER>)
            item->next = nullptr;
        else
            *item = T{};
        return item;
    }
    owned.push_back(std::make_unique<T>());
    return owned.back().get();
}

}  // namespace

CVobbler::CVobbler(IStream* source, uint32_t startSector, uint32_t sourceSectors, uint32_t targetSectors,
                   uint32_t angleMask, uint32_t audioMask, uint32_t subPictureMask, uint32_t /*flag*/,
                   const int32_t* overrides, _TAG_VOBULIST** list)
    : fListOut(list), fSource(source), fSourceSectors(sourceSectors), fTarget(targetSectors),
      fGivenTarget(targetSectors), fStartSector(startSector), fAudioMask(uint8_t(audioMask))
{
    if (fSource)
        fSource->AddRef();
    if (fListOut)
        *fListOut = nullptr;
    // The first element is the number of entries that follow it.
    if (overrides && overrides[0] > 0)
        fOverrides.assign(overrides + 1, overrides + 1 + overrides[0]);
    int angles = 0;
    // The assignment inside the sum both records the choice and counts it, for fSingleAngle below.
    for (size_t i = 0; i < fAngleSelected.size(); ++i)
        angles += fAngleSelected[i] = (angleMask >> i) & 1;
    for (size_t i = 0; i < fAudioSelected.size(); ++i)
        fAudioSelected[i] = (audioMask >> i) & 1;
    for (size_t i = 0; i < fSubPictureSelected.size(); ++i)
        fSubPictureSelected[i] = (subPictureMask >> i) & 1;
    fSingleAngle = angles <= 1;
    // The output need not be larger than the source: 500,000 source sectors with a target of
    // 600,000 are planned as 500,000. fGivenTarget keeps the 600,000, which remains the limit that
    // FinishVOBU enforces.
    if (fSourceSectors <= fTarget)
        fTarget = fSourceSectors;
    fRate.Start(fSourceSectors, fTarget, 16, startSector);
    fNextSourceSector = fNextOutputSector = startSector;
}

CVobbler::~CVobbler()
{
    // The workers are joined before anything they worked on goes.
    fBatch.reset();
    if (fSource)
        fSource->Release();
    // A list that nobody took is ours to free; a taken one is the caller's.
    if (!fListOut)
        FreeVOBUList(fHead);
}

HRESULT CVobbler::QueryInterface(REFIID iid, void** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (!(iid == IID_IUnknown || iid == IID_IStream || iid == IID_ISequentialStream))
        return E_NOINTERFACE;
    AddRef();
    *out = static_cast<IStream*>(this);
    return S_OK;
}

ULONG CVobbler::AddRef()
{
    return ULONG(InterlockedIncrement(&fReferences));
}

ULONG CVobbler::Release()
{
    const int32_t left = InterlockedDecrement(&fReferences);
    if (left == 0)
        delete this;
    return ULONG(left);
}

_TAG_OUPUTBUFFER* CVobbler::TakeOutputBuffer()
{
    _TAG_OUPUTBUFFER* buffer = TakeFrom(fFreeBuffers, fBuffers);
    // Storage for a pack made here is allocated once and kept when the buffer is recycled. Packs
    // from the source do not need it, as their `bytes` point into a chunk of the stage.
    if (!buffer->own)
        buffer->own = std::make_unique<std::array<uint8_t, kPackSize>>();
    buffer->bytes = buffer->own->data();
    return buffer;
}

void CVobbler::FreeOutputBuffer(_TAG_OUPUTBUFFER* buffer)
{
    // A pack of the read-ahead lets its chunk go: the chunk goes once none of its packs is held.
    buffer->chunk.reset();
    buffer->bytes = nullptr;
    buffer->next = fFreeBuffers;
    fFreeBuffers = buffer;
}

_TAG_PACKLIST* CVobbler::TakePackNode()
{
    return TakeFrom(fFreePacks, fPackNodes);
}

void CVobbler::FreePack(_TAG_PACKLIST* pack)
{
    pack->next = fFreePacks;
    fFreePacks = pack;
}

_TAG_MUXERPACK* CVobbler::GetMuxerPack()
{
    return TakeFrom(fFreeMuxerPacks, fMuxerPacks);
}

void CVobbler::FreeMuxerPack(_TAG_MUXERPACK* pack)
{
    pack->next = fFreeMuxerPacks;
    fFreeMuxerPacks = pack;
}

// Delivers whole packs only, so the count must be a multiple of the pack size. The end shows as
// S_OK with fewer bytes than asked, or none. When a failure comes partway, `read` still tells how
// many bytes were copied before it.
HRESULT CVobbler::Read(void* buffer, ULONG count, ULONG* read)
{
    if (!buffer || !read)
        return E_POINTER;
    *read = 0;
    if (count == 0)
        return S_OK;
    if (!fSource)
        return E_UNEXPECTED;
    if (count % kPackSize)
        return E_INVALIDARG;
    auto* out = static_cast<uint8_t*>(buffer);
    return TakePacks(count / kPackSize, [&](_TAG_OUPUTBUFFER& pack) {
        std::memcpy(out + *read, pack.bytes, kPackSize);
        *read += ULONG(kPackSize);
    });
}

HRESULT CVobbler::ReadPacks(size_t most, std::vector<HeldPack>& packs)
{
    packs.clear();
    if (!fSource)
        return E_UNEXPECTED;
    return TakePacks(most, [&](_TAG_OUPUTBUFFER& pack) {
        if (!pack.chunk) {
            // A pack made here (padding) lives in its buffer, which serves again: it goes in a chunk.
            std::shared_ptr<uint8_t[]> chunk = fChunks->Take();
            std::memcpy(chunk.get(), pack.bytes, kPackSize);
            // The braces are evaluated from left to right, so the address is taken before the
            // chunk is moved away.
            packs.push_back({chunk.get(), std::move(chunk)});
            return;
        }
        // The share in the chunk passes to the caller and keeps the bytes alive after the buffer
        // has been recycled.
        packs.push_back({pack.bytes, std::move(pack.chunk)});
    });
}

template <class Hand>
HRESULT CVobbler::TakePacks(size_t most, Hand&& hand)
{
    // A failure is final: it is kept, and each later call returns it without touching the source
    // again.
    if (FAILED(fFailure))
        return fFailure;
    for (size_t taken = 0; taken < most;) {
        if (_TAG_OUPUTBUFFER* pack = fQueueHead) {
            fQueueHead = pack->next;
            // Without this the next Emit would append behind a buffer that has already gone back
            // to the free list.
            if (!fQueueHead)
                fQueueTail = nullptr;
            hand(*pack);
            FreeOutputBuffer(pack);
            ++taken;
            continue;
        }
        if (fEndOfInput)
            break;
        const HRESULT filled = FillInputBuffer();
        if (FAILED(filled))
            return fFailure = filled;
        // At the end, ProcessInput no longer waits for later VOBUs, so the loop goes round again
        // to drain what it queued and stops only when the queue is empty.
        if (filled != S_OK)
            fEndOfInput = true;
        ProcessInput(fEndOfInput);
    }
    return S_OK;
}

// Fills the stage, a row of chunks with gaps neither between nor inside them. fStageBase, fStageAt
// and fStageEnd are running byte offsets into the source data: the start of the first chunk, the
// next pack to hand out and the end of what was read. At most one chunk is filled per source call,
// so a request may be split over two.
void CVobbler::ReadIntoStage(size_t bytes)
{
    for (size_t left = bytes; left > 0 && !fStageEnded;) {
        // Every chunk but the last is full.
        const size_t filled = fStageEnd - fStageBase;
        if (filled == fStage.size() * kStageChunk)
            fStage.push_back(fChunks->Take());
        const size_t inChunk = filled - (fStage.size() - 1) * kStageChunk;
        const size_t asked = std::min(left, kStageChunk - inChunk);
        ULONG got = 0;
        const HRESULT result = fSource->Read(fStage.back().get() + inChunk, ULONG(asked), &got);
        // Keeps a source that reports more than it was asked for from pushing fStageEnd past the
        // chunk.
        got = std::min(got, ULONG(asked));
        // Only whole packs count: 5,000 bytes add 4,096, and the odd remainder then ends the stage
        // below.
        fStageEnd += got / kPackSize * kPackSize;
        // The packs before a failure or the end are still copied; a last pack that is cut short is not.
        // A source may give fewer whole packs than asked before its end: it is asked again.
        if (result != S_OK || got == 0 || got % kPackSize != 0) {
            fStageEnded = true;
            fStageResult = result != S_OK ? result : S_FALSE;
        }
        if (got < asked)
            break;
        left -= asked;
    }
}

// Hands out the next staged pack without copying it. The stored result is returned only once the
// stage is used up, so the packs read before an error or the end are still delivered first.
HRESULT CVobbler::ReadSourcePack(_TAG_OUPUTBUFFER& buffer)
{
    if (fStageAt == fStageEnd) {
        if (fStageEnded)
            return fStageResult;
        ReadIntoStage(kReadPacks * kPackSize);
        if (fStageAt == fStageEnd)
            return fStageResult;
    }
    // The pack stays in its chunk, which is filled again only once no pack and no worker holds it.
    std::shared_ptr<uint8_t[]>& chunk = fStage[(fStageAt - fStageBase) / kStageChunk];
    buffer.bytes = chunk.get() + (fStageAt - fStageBase) % kStageChunk;
    buffer.chunk = chunk;
    fStageAt += kPackSize;
    // The buffer took its own share above; that has to come first, as the pop destroys the element
    // that `chunk` refers to.
    if (fStageAt - fStageBase >= kStageChunk) {
        // Its packs and the workers that gather from it hold it still; it comes back once they let it go.
        fStage.pop_front();
        fStageBase += kStageChunk;
    }
    return S_OK;
}

// Takes packs in until enough are kept, or the source ends or fails. Dropped packs do not count
// towards the 32, so a long run of an unselected angle is passed over in one call. S_OK means
// there may be more; another success code is the end, reported after the last VOBU has been
// closed.
HRESULT CVobbler::FillInputBuffer()
{
    for (int kept = 0; kept < kPacksPerFill;) {
        _TAG_OUPUTBUFFER* buffer = TakeFrom(fFreeBuffers, fBuffers);
        const HRESULT result = ReadSourcePack(*buffer);
        if (FAILED(result)) {
            FreeOutputBuffer(buffer);
            return result;
        }
        if (result != S_OK) {
            FreeOutputBuffer(buffer);
            const HRESULT ended = EndInput(result);
            return FAILED(ended) ? ended : result;
        }
        // Dropped packs are numbered too, as the addresses in navigation packs count them.
        const uint32_t sector = fNextSourceSector++;
        ++fSourceRead;
        const ConstPack pack = View(buffer);
        if (const HRESULT refused = CheckNotScrambled(pack); FAILED(refused)) {
            FreeOutputBuffer(buffer);
            return refused;
        }
        const uint8_t id = PackStreamId(pack);
        // Navigation packs are let through even while skipping, since only they can end a skipped
        // unit. Unwanted audio is not dropped here: the mask may still be changed for the cell,
        // which FinishVOBU settles.
        if (id != kStreamNavigation &&
            (fSkip || id == kStreamPadding || (IsSubPictureStream(id) && !fSubPictureSelected[id - 0x20]))) {
            FreeOutputBuffer(buffer);
            continue;
        }
        ++kept;
        HRESULT handled = S_OK;
        if (id == kStreamNavigation) {
            handled = HandleNavigation(buffer, sector);
        } else if (id == kStreamVideo) {
            handled = AddPack(buffer, id, sector);
            if (SUCCEEDED(handled))
                handled = HandleVideoPack(buffer->bytes);
        } else {
            handled = AddPack(buffer, id, sector);
            if (SUCCEEDED(handled))
                handled = HandleOtherPack(buffer->bytes, id);
        }
        if (FAILED(handled))
            return handled;
    }
    return S_OK;
}

// Closes the input in a fixed order: the last VOBU goes to the re-encoding, the pending ones are
// finished, then the end marker is added. The marker takes the next output sector, which is final
// only after all the others have theirs. While a unit is being skipped, the last VOBU was closed
// already.
HRESULT CVobbler::EndInput(HRESULT /*readResult*/)
{
    if (!fSkip && fCurrent)
        if (const HRESULT result = ReencodeVideo(false); FAILED(result))
            return result;
    if (const HRESULT result = FinishPendingVOBUs(); FAILED(result))
        return result;
    FinishVOBUList();
    return S_OK;
}

HRESULT CVobbler::HandleNavigation(_TAG_OUPUTBUFFER* buffer, uint32_t sector)
{
    const ConstPack pack = View(buffer);
    const bool wasSkipped = fSkip;
    fSkip = false;
    // The first navigation pack of a skipped stretch has already closed fCurrent; closing it again
    // after the stretch would process it twice.
    if (!wasSkipped && fCurrent)
        if (const HRESULT result = ReencodeVideo(CheckNewCell(pack, fCurrent->vobId, fCurrent->cellId));
            FAILED(result))
            return result;
    std::unique_ptr<_TAG_VOBULIST> record = fSpare ? std::move(fSpare) : std::make_unique<_TAG_VOBULIST>();
    *record = _TAG_VOBULIST{};
    HandleNAVPack(*record, pack, sector);
    // Angles count from 1, with 0 for a VOBU outside an angle block, which is kept whatever the
    // selection.
    if (record->angle != 0 && !fAngleSelected[record->angle - 1u]) {
        fSkip = true;
        // The record is kept for the next navigation pack, so skipping many units does not
        // allocate one for each.
        fSpare = std::move(record);
        FreeOutputBuffer(buffer);
        return S_OK;
    }
    _TAG_VOBULIST* added = record.release();
    if (!fHead) {
        fHead = fNextToEmit = added;
        fFirstStartTime = added->startTime;
        if (fListOut)
            *fListOut = fHead;
    } else {
        fCurrent->next = added;
        added->previous = fCurrent;
    }
    fCurrent = added;
    // Makes AddPack start a new list. The navigation pack thus becomes the first pack of its
    // record, which Emit relies on when it rewrites it.
    fLastPack = nullptr;
    return AddPack(buffer, kStreamNavigation, sector);
}

void CVobbler::HandleNAVPack(_TAG_VOBULIST& record, ConstPack pack, uint32_t sector)
{
    record.sourceSector = sector;
    record.sourcePosition = fSourceRead - 1;
    record.audioMask = fAudioMask;
    record.startTime = NavU32(pack, nav::kVobuStartPtm);
    record.endTime = NavU32(pack, nav::kVobuEndPtm);
    record.sequenceEndTime = NavU32(pack, nav::kVobuSequenceEndPtm);
    record.vobId = NavU16(pack, nav::kVobId);
    record.cellId = NavU8(pack, nav::kCellId);
    record.outputSector = kNotNumbered;
    record.flags = VobuFlags(pack);
    for (size_t i = 0; i < record.referenceEnds.size(); ++i)
        record.referenceEnds[i] = NavU32(pack, nav::kReferenceEnds + 4 * i);

    // The top bit means backward and the other 15 hold a distance in sectors; 0 and a distance of
    // 0x7FFF name nothing. At sector 1,000, 0x8005 becomes 995 and 0x0005 becomes 1,005. The
    // source sector is stored, since distances change when packs are dropped or shrunk.
    for (size_t k = 0; k < record.audioSync.size(); ++k) {
        const uint16_t value = NavU16(pack, nav::kAudioSync + 2 * k);
        record.audioSync[k] = 0;
        if (value == 0 || (value & 0x7FFF) == 0x7FFF)
            continue;
        const uint32_t distance = value & 0x7FFF;
        // A target before sector 0 would wrap round in the unsigned subtraction.
        if ((value & 0x8000) && distance > sector)
            continue;
        const uint32_t target = value & 0x8000 ? sector - distance : sector + distance;
        // Registers the target with its output sector if that is known already; for others,
        // FinishVOBU reports the number once the pack has one.
        fHistory.Add(target, NumberedOutputOf(target));
        record.audioSync[k] = target;
    }
    for (size_t i = 0; i < record.subPictureSync.size(); ++i) {
        const uint32_t value = NavU32(pack, nav::kSubPictureSync + 4 * i);
        const bool backward = (value & 0x80000000) && (value & 0x7FFFFFFF) <= sector;
        // Only backward distances of selected streams are kept: at sector 1,000, 0x80000064
        // becomes 900. Here 0 stands for no entry.
        record.subPictureSync[i] = fSubPictureSelected[i] && backward ? sector - (value & 0x7FFFFFFF) : 0;
    }
    fNextSourceSector = sector + 1;
    record.angle = FindAngle(pack, sector, record.flags, record.vobId, record.cellId);
}

// The output sector of a pack read before, while its VOBU still holds its packs.
std::optional<uint32_t> CVobbler::NumberedOutputOf(uint32_t sourceSector) const
{
    // Going back from the newest VOBU, the first that does not start after the sector is the one
    // that can hold it. Once emitted it has no packs left, and the answer is empty.
    for (const _TAG_VOBULIST* r = fCurrent; r; r = r->previous) {
        if (r->sourceSector > sourceSector)
            continue;
        // The VOBUs not yet finished, where a target mostly is, have no output sectors to look for.
        if (r->outputSector == kNotNumbered)
            break;
        for (const _TAG_PACKLIST* p = r->packs; p; p = p->next)
            if (p->sourceSector == sourceSector && r->outputSector != kNotNumbered)
                return p->outputSector;
        break;
    }
    return std::nullopt;
}

// Tells which angle a VOBU belongs to, 0 outside an interleaved block. Only the first VOBU of a
// unit is examined; the others take over its answer. The navigation pack's own angle tables come
// first. If they do not tell, the slots do: one with the same VOB and cell, then one whose next
// unit was due at this sector, else the next free number.
uint8_t CVobbler::FindAngle(ConstPack pack, uint32_t sector, uint8_t flags, uint16_t vobId, uint8_t cellId)
{
    if (!(flags & kVobuInterleaved)) {
        fAngleSlots.clear();
        return fCurrentAngle = 0;
    }
    if (!(flags & kVobuUnitStart))
        return fCurrentAngle;
    const uint32_t next = NavU32(pack, nav::kNextUnitAddress);
    // A slot's id holds the VOB in the upper 16 bits, then the cell, then the angle: VOB 2, cell
    // 3, angle 1 is 0x00020301.
    const uint32_t place = (uint32_t(vobId) << 16) | (uint32_t(cellId) << 8);
    uint8_t angle = 0;
    for (int i = 0; i < nav::kAngles && !angle; ++i)
        if (NavU32(pack, nav::kNonSeamlessAngles + 4 * size_t(i)) == 0x80000000)
            angle = uint8_t(i + 1);
    for (int i = 0; i < nav::kAngles && !angle; ++i)
        if (NavU32(pack, nav::kSeamlessAngles + 6 * size_t(i)) == next)
            angle = uint8_t(i + 1);
    const bool fromNavigation = angle != 0;
    AngleSlot* slot = nullptr;
    if (fromNavigation) {
        for (AngleSlot& s : fAngleSlots)
            if ((s.id & 0xFF) == angle)
                slot = &s;
    } else {
        for (AngleSlot& s : fAngleSlots)
            if ((s.id & 0xFFFFFF00) == place)
                slot = &s;
        if (!slot)
            for (AngleSlot& s : fAngleSlots)
                if (s.nextUnit == int64_t(sector))
                    slot = &s;
        if (slot)
            angle = uint8_t(slot->id & 0xFF);
        else
            angle = uint8_t(std::min<size_t>(fAngleSlots.size() + 1, size_t(nav::kAngles)));
    }
    if (!slot) {
        // A tenth angle takes the place of the ninth.
        if (fAngleSlots.size() >= size_t(nav::kAngles))
            fAngleSlots.pop_back();
        fAngleSlots.push_back({});
        slot = &fAngleSlots.back();
    }
    slot->id = place | angle;
    // A unit at sector 5,000 with a distance of 300 is expected to go on at 5,300. For the last
    // unit, -1 matches no sector.
    slot->nextUnit = next == 0 || next == 0xFFFFFFFF ? -1 : int64_t(sector) + next;
    return fCurrentAngle = angle;
}

// Outside angle blocks any change of VOB or cell is a new cell. Inside one, the ids also change
// from unit to unit as the angles alternate, so a change alone proves nothing: there the cell's
// elapsed time must be zero and the ids must step back.
bool CVobbler::CheckNewCell(ConstPack pack, uint16_t vobId, uint8_t cellId) const
{
    const uint16_t newVob = NavU16(pack, nav::kVobId);
    const uint8_t newCell = NavU8(pack, nav::kCellId);
    if (!(VobuFlags(pack) & kVobuInterleaved))
        return newVob != vobId || newCell != cellId;
    return CellElapsedIsZero(pack) && (newVob < vobId || (newVob == vobId && newCell < cellId));
}

HRESULT CVobbler::AddPack(_TAG_OUPUTBUFFER* buffer, uint8_t streamId, uint32_t sourceSector)
{
    const ConstPack pack = View(buffer);
    // Byte 17 is the stream id when the video packet follows the 14-byte pack header directly; a
    // video pack laid out otherwise is refused.
    if (streamId == kStreamVideo && pack[17] != kStreamVideo)
        return E_UNREADABLEPACK;
    if (!fCurrent)
        return E_FAIL;
    _TAG_PACKLIST* node = TakePackNode();
    node->streamId = streamId;
    node->sourceSector = sourceSector;
    node->buffer = buffer;
    node->scr = ReadSCR(pack);
    if (streamId != kStreamNavigation && streamId != kStreamPadding) {
        // The top two bits of this byte are the PES header's time stamp flags: 10 for a
        // presentation time only, 11 for a decoding time as well. With only the first, both times
        // are the same.
        if ((pack[21] & 0xC0) == 0x80) {
            node->flags = kPackHasPts;
            node->pts = node->dts = ReadPTS(pack);
        } else if ((pack[21] & 0xC0) == 0xC0) {
            node->flags = kPackHasPts | kPackHasDts;
            node->pts = ReadPTS(pack);
            node->dts = ReadDTS(pack);
        }
    }
    if (fLastPack)
        fLastPack->next = node;
    else
        fCurrent->packs = node;
    fLastPack = node;
    ++fHeldBuffers;
    return S_OK;
}

HRESULT CVobbler::HandleVideoPack(const uint8_t* bytes)
{
    PesPacket pes;
    // Scrambling keeps its own code for the caller; other parse failures become one.
    if (const HRESULT result = ReadPesPacket(ConstPack(bytes, kPackSize), pes); FAILED(result))
        return result == E_COPYPROTECTED ? result : E_UNREADABLEPACK;
    if (pes.streamId != kStreamVideo)
        return E_UNREADABLEPACK;
    if (fVideoTooLong)
        return S_OK;
    // fVideoBytes never exceeds the capacity, so the subtraction cannot wrap, whereas a sum on the
    // left might.
    if (pes.payloadLength > kVideoCapacity - fVideoBytes) {
        fVideoTooLong = true;
        fVideoBytes = 0;
        // The swap gives the memory back, which clear() would not do.
        std::vector<uint8_t>().swap(fVideo);
        return S_OK;
    }
    fVideoBytes += pes.payloadLength;
    // The workers gather a VOBU's video from its packs themselves: here only the preview of every eighth
    // VOBU and the making of the first re-quantisers look at all of it, and otherwise its start tells
    // whether it can shrink.
    const bool whole =
        (fPreviewCallback && fPreviewCountdown == 0) || (fRate.startIndex != 0 && !HasRequantiser());
    if (whole || !VideoHeadRead())
        fVideo.insert(fVideo.end(), bytes + pes.payloadOffset, bytes + pes.payloadOffset + pes.payloadLength);
    return S_OK;
}

// True once at least two bytes follow the first non-zero one. For a start code 00 00 01 these are
// the code's type byte and the first byte of its contents.
bool CVobbler::VideoHeadRead() const
{
    const auto first = std::find_if(fVideo.begin(), fVideo.end(), [](uint8_t byte) { return byte != 0; });
    return fVideo.end() - first > 2;
}

HRESULT CVobbler::HandleOtherPack(const uint8_t* /*pack*/, uint8_t /*streamId*/)
{
    return S_OK;
}

void CVobbler::FireImage(const uint8_t* video, uint32_t length)
{
    if (!fPreviewCallback)
        return;
    const bool turn = fPreviewCountdown == 0;
    // Advances whether or not a picture comes of it, so one VOBU in eight has its turn and
    // HandleVideoPack can tell beforehand, from a countdown of 0, that it must gather all the
    // video.
    fPreviewCountdown = (fPreviewCountdown + 1) % 8;
    // Without a decoder (the media facade registers one) there is no picture to offer.
    platform::media::DecodedPicture picture;
    if (!turn || platform::media::DecodeFirstPicture(std::span<const uint8_t>(video, length), picture) != 0 ||
        picture.width <= 0 || picture.height <= 0 ||
        picture.pixels.size() != size_t(picture.width) * size_t(picture.height))
        return;
    // The header points into the local picture, so its pixels are valid only during the callback.
    _fakeinfoheader header;
    header.width = picture.width;
    header.height = picture.height;
    header.pixels = picture.pixels.data();
    fPreviewCallback(fPreviewContext, &header);
}

// Settles a VOBU's final packs and gives them output sectors. The order matters: the override sets
// the mask that the audio filter uses, shrinking needs the filtered count, and layer padding must
// be in place before numbering. From sector 1,000, 40 packs take 1,000 to 1,039 and
// lastSectorOffset is 39. Numbers follow on without gaps, so VOBUs have to be finished in stream
// order.
HRESULT CVobbler::FinishVOBU(_TAG_VOBULIST& record, bool newCell, uint32_t following)
{
    record.outputSector = fNextOutputSector;
    record.outputPosition = fOutputAssigned;
    ApplyAudioOverride(record);
    FilterAudio(record);
    const auto countPacks = [&record] {
        uint32_t count = 0;
        for (const _TAG_PACKLIST* p = record.packs; p; p = p->next)
            ++count;
        return count;
    };
    uint32_t packs = countPacks();
    if (fOutputAssigned + packs > fGivenTarget && ShrinkHarder(record))
        packs = countPacks();
    PlaceLayerBreak(record, newCell, following, packs);
    for (_TAG_PACKLIST* p = record.packs; p; p = p->next) {
        p->outputSector = fNextOutputSector++;
        ++fOutputAssigned;
        // Padding has no source sector that a navigation pack could refer to.
        if (p->streamId != kStreamPadding)
            fHistory.Learn(p->sourceSector, p->outputSector);
    }
    record.lastSectorOffset = packs ? packs - 1 : 0;
    ++fWaiting;
    fLargestOutputVobu = std::max(fLargestOutputVobu, packs);
    if (fOutputAssigned > fGivenTarget)
        return E_OVERBUDGET;

    const RatePoint point{
        record.sourcePosition, record.outputPosition, record.sourceSector, record.outputSector, following,
        fOutputAssigned};
    // With a fixed index the rate control is left out, as it would otherwise move the index again.
    if (HasRequantiser() && !fIndexFixed &&
        RateControlStep(fRate, point, fSourceSectors, RateAim(), nullptr, fGivenTarget))
        InitCompression();
    return S_OK;
}

void CVobbler::ApplyAudioOverride(_TAG_VOBULIST& record) const
{
    // Runs through all entries, so the last one for this VOB and cell wins.
    for (const int32_t entry : fOverrides) {
        const uint32_t value = uint32_t(entry);
        if ((value & 0xFFFF) == record.vobId && ((value >> 16) & 0xFF) == record.cellId)
            record.audioMask = uint8_t((value >> 14) & 0xFF);
    }
}

uint32_t CVobbler::AudioStreamOf(uint8_t id) const
{
    const auto listed = std::find(fAudioIds.begin(), fAudioIds.end(), id);
    // An id that is not listed falls back to its low three bits: 0x81 is stream 1, 0x8A is stream
    // 2.
    return listed != fAudioIds.end() ? uint32_t(listed - fAudioIds.begin()) : id & 7u;
}

void CVobbler::FilterAudio(_TAG_VOBULIST& record)
{
    uint8_t present = 0;
    for (const _TAG_PACKLIST* p = record.packs; p; p = p->next)
        if (IsAudioStream(p->streamId))
            present |= uint8_t(1u << AudioStreamOf(p->streamId));
    // A VOBU without audio keeps its mask, so that its sync entries still name the chosen streams.
    if (present && !(present & record.audioMask))
        record.audioMask = present;
    _TAG_PACKLIST* previous = nullptr;
    for (_TAG_PACKLIST* p = record.packs; p;) {
        // Read before the removal, as recycling the node overwrites its `next`.
        _TAG_PACKLIST* next = p->next;
        if (IsAudioStream(p->streamId) && !(record.audioMask >> AudioStreamOf(p->streamId) & 1)) {
            RemovePack(record, previous, p);
        } else {
            previous = p;
        }
        p = next;
    }
}

_TAG_PACKLIST* CVobbler::RemovePack(_TAG_VOBULIST& record, _TAG_PACKLIST* previous, _TAG_PACKLIST* pack)
{
    _TAG_PACKLIST* next = pack->next;
    (previous ? previous->next : record.packs) = next;
    // Otherwise AddPack would go on appending to a recycled node.
    if (fLastPack == pack)
        fLastPack = previous;
    FreeOutputBuffer(pack->buffer);
    --fHeldBuffers;
    FreePack(pack);
    return next;
}

// Chooses, at most once per stream, the VOBU after which the disc changes layer, and pads it to a
// 16-sector boundary, the size of a DVD error correction block. Without a cell list any new cell
// may follow the break; with one, the next VOBU must start a listed cell other than the last. The
// padding is added to `packs`, so the caller numbers it like the rest.
void CVobbler::PlaceLayerBreak(_TAG_VOBULIST& record, bool newCell, uint32_t following, uint32_t& packs)
{
    if (!fLayer.set || fLayer.found)
        return;
    const size_t count = fLayer.cells.size();
    size_t a = 0;
    bool candidate = false;
    if (count == 0) {
        candidate = newCell;
    } else if (count >= 2) {
        for (a = 0; a + 1 < count && !candidate; ++a)
            candidate = fLayer.cells[a] == following;
        // The loop steps `a` once more after the match, and the cell lengths below need the
        // matching index.
        if (candidate)
            --a;
    }
    if (!candidate)
        return;
    // The sector on the disc right after this VOBU, whose packs are not yet numbered.
    uint64_t d = uint64_t(fLayer.streamStart) + fNextOutputSector + packs;
    bool here = d > fLayer.preferred;
    if (!here && count != 0 && fSourceSectors != 0) {
        // Estimates the next cell's output in proportion: 10,000 source sectors at half size give
        // 5,000. If that would pass the end of layer 0, the break has to come now, even before the
        // preferred place.
        const uint64_t nextCell = uint64_t(fLayer.cells[a + 1] - fLayer.cells[a]) * fTarget / fSourceSectors;
        here = d + nextCell > fLayer.layer0Limit;
    }
    if (!here)
        return;
    _TAG_PACKLIST* last = record.packs;
    while (last && last->next)
        last = last->next;
    uint32_t scr = last ? last->scr : 0;
    // A break at 1,000,005 gets 11 padding packs and moves to 1,000,016.
    while (d % 16) {
        _TAG_OUPUTBUFFER* buffer = TakeOutputBuffer();
        scr += 148;
        FormPaddingPacket(View(buffer), scr);
        _TAG_PACKLIST* node = TakePackNode();
        node->streamId = kStreamPadding;
        node->sourceSector = kNotNumbered;
        node->scr = scr;
        node->buffer = buffer;
        (last ? last->next : record.packs) = node;
        last = node;
        // When the VOBU is still the current one, later packs must be linked behind the padding.
        if (&record == fCurrent)
            fLastPack = node;
        ++fHeldBuffers;
        ++d;
        ++packs;
    }
    fLayer.found = uint32_t(d);
    const uint64_t used = uint64_t(packs) + fNextOutputSector;
    if (fTarget > used && fTarget - used > 22'000) {
        const uint64_t t = fTarget - used;
        uint64_t u = d < t ? t - d : 0;
        // A break short of the preferred sector lowers the target by twice the shortfall: at
        // 1,990,000 with 2,000,000 preferred, by 20,000 sectors.
        if (d < fLayer.preferred)
            u = 2 * (uint64_t(fLayer.preferred) - d);
        fTarget = u > fTarget ? fNextOutputSector : uint32_t(fTarget - u);
    }
}

// Ends the list with a record that has no packs and carries the sectors following the last pack,
// so the last VOBU has a successor to measure against. A stream without any VOBU still yields a
// list, of this marker alone.
void CVobbler::FinishVOBUList()
{
    auto* marker = new _TAG_VOBULIST;
    marker->sourceSector = fNextSourceSector;
    marker->outputSector = fNextOutputSector;
    marker->flags = kVobuEndMarker;
    if (fCurrent) {
        fCurrent->next = marker;
        marker->previous = fCurrent;
    } else {
        fHead = fNextToEmit = marker;
        if (fListOut)
            *fListOut = fHead;
    }
    fCurrent = marker;
    fLastPack = nullptr;
}

void CVobbler::ProcessInput(bool end)
{
    if (!fCurrent)
        return;
    do {
        _TAG_VOBULIST* record = fNextToEmit;
        if (!record || (record->flags & kVobuEndMarker))
            return;
        if (!end) {
            const _TAG_VOBULIST* unfinished = FirstUnfinished();
            // A VOBU without final numbers cannot go out, and neither can those behind it.
            if (record == unfinished)
                return;
            // Counted VOBU by VOBU, by how long each one plays: the clock of a title that starts again
            // (a VOB of its own, a cell whose muxer began at 0) runs back, and measured between two
            // start times, the wait saw no time ahead and held 80 VOBUs, 23 MB of a deep copy.
            int64_t ahead = 0;
            for (const _TAG_VOBULIST* r = record; r != unfinished && ahead < kEmitTicks; r = r->next)
                ahead += r->endTime > r->startTime ? int64_t(r->endTime - r->startTime) : 0;
            // Either condition is enough to go on: VOBUs of half a second play 45,000 ticks each,
            // so 30 of them do, long before 80 are waiting.
            if (fWaiting < kEmitVobus && ahead < kEmitTicks)
                return;
        }
        Emit(*record);
        fNextToEmit = record->next;
        // Not one a call: a fill of the input holds more than one VOBU of a low-rate title, whose
        // finished VOBUs would then pile up, and the memory with them, for as long as the title lasts.
    } while (true);
}

// Queues the VOBU's buffers, then rewrites its navigation pack in place, which works because the
// queue is read only after this returns. The nodes are recycled here, the buffers only when the
// reader has taken them. The record stays in the list for its owner, with its numbers but without
// packs.
void CVobbler::Emit(_TAG_VOBULIST& record)
{
    --fWaiting;
    for (_TAG_PACKLIST* p = record.packs; p; p = p->next) {
        p->buffer->next = nullptr;
        (fQueueTail ? fQueueTail->next : fQueueHead) = p->buffer;
        fQueueTail = p->buffer;
    }
    if (record.packs) {
        NavRewriteContext context;
        context.singleAngle = fSingleAngle;
        context.angleSelected = fAngleSelected;
        context.subPictureSelected = fSubPictureSelected;
        context.history = &fHistory;
        UpdateNAVPack(View(record.packs->buffer), record, context);
    }
    for (_TAG_PACKLIST* p = record.packs; p;) {
        _TAG_PACKLIST* next = p->next;
        --fHeldBuffers;
        FreePack(p);
        p = next;
    }
    record.packs = nullptr;
    // Comes after the rewriting, which still looks up sectors in the history.
    fHistory.Age();
}

HRESULT CVobbler::Write(const void*, ULONG, ULONG*)
{
    return E_NOTIMPL;
}
HRESULT CVobbler::Seek(_LARGE_INTEGER, DWORD, _ULARGE_INTEGER*)
{
    return E_NOTIMPL;
}
HRESULT CVobbler::SetSize(_ULARGE_INTEGER)
{
    return E_NOTIMPL;
}
HRESULT CVobbler::Commit(DWORD)
{
    // Nothing is written through this stream, so there is nothing to commit.
    return S_OK;
}
HRESULT CVobbler::Revert()
{
    return E_NOTIMPL;
}
HRESULT CVobbler::LockRegion(_ULARGE_INTEGER, _ULARGE_INTEGER, DWORD)
{
    return E_NOTIMPL;
}
HRESULT CVobbler::UnlockRegion(_ULARGE_INTEGER, _ULARGE_INTEGER, DWORD)
{
    return E_NOTIMPL;
}
HRESULT CVobbler::Stat(tagSTATSTG*, DWORD)
{
    return E_NOTIMPL;
}
HRESULT CVobbler::Clone(IStream**)
{
    return E_NOTIMPL;
}

// Goes pack by pack, because Read takes nothing smaller. The source's end before `count` is still
// S_OK, with the totals telling how much was copied. A target that takes less than a whole pack is
// E_FAIL, and its partial count is included in `written`.
HRESULT CVobbler::CopyTo(IStream* target, _ULARGE_INTEGER count, _ULARGE_INTEGER* read,
                         _ULARGE_INTEGER* written)
{
    if (read)
        *read = 0;
    if (written)
        *written = 0;
    if (count == 0)
        return S_OK;
    if (!target)
        return E_POINTER;
    std::array<uint8_t, kPackSize> pack{};
    for (_ULARGE_INTEGER done = 0; done < count;) {
        ULONG got = 0;
        const HRESULT result = Read(pack.data(), ULONG(kPackSize), &got);
        if (FAILED(result))
            return result;
        if (got == 0)
            return S_OK;
        ULONG put = 0;
        if (const HRESULT wrote = target->Write(pack.data(), got, &put); FAILED(wrote))
            return wrote;
        if (read)
            *read += got;
        if (written)
            *written += put;
        if (put < got)
            return E_FAIL;
        done += got;
    }
    return S_OK;
}

// The first element of `cells` is the number of sectors after it. With 3, 0, 5000, 9000 the break
// may come before 0 or 5,000, while 9,000 only bounds the cell before it. A null list allows any
// new cell; a list of one entry allows no break.
HRESULT CVobbler::SetDoubleLayerInfo(uint32_t streamStart, uint32_t preferredBreak, uint32_t layer0Limit,
                                     const uint32_t* cells)
{
    fLayer.set = true;
    fLayer.streamStart = streamStart;
    fLayer.preferred = preferredBreak;
    fLayer.layer0Limit = layer0Limit;
    fLayer.cells.clear();
    if (cells)
        fLayer.cells.assign(cells + 1, cells + 1 + cells[0]);
    return S_OK;
}

HRESULT CVobbler::GetDualLayerSwitchBlock(uint32_t* sector) const
{
    // 0 stands for no break chosen so far, and `sector` is then left as it was.
    if (!fLayer.found)
        return S_FALSE;
    if (sector)
        *sector = fLayer.found;
    return S_OK;
}

uint32_t CVobbler::RateAim() const
{
    // The estimate of the whole output is off by about one VOBU at the end and by a little of the
    // rest before it, and the budget is a limit: the control aims that far below it.
    const uint32_t margin =
        fRate.Measured() ? fTarget / kGuardedAimDivisor : std::max(fTarget / kAimDivisor, fLargestOutputVobu);
    // For a target of 1,000,000 the margin is 10,000, or 2,500 with a measured ladder. For a
    // target of 5,000 whose largest VOBU has 400 packs, the margin would be 400 but is capped at
    // 150, so the aim is 4,850.
    return fTarget - std::min<uint32_t>(margin, uint32_t(uint64_t(fTarget) * kAimMostTenths / 1000));
}

void CVobbler::UseShrinkEstimate(const ShrinkEstimate& estimate)
{
    // With a start index of 0 or a fixed index, the estimate is ignored altogether.
    if (fRate.startIndex == 0 || fIndexFixed)
        return;
    // The ladder holds for the levels chosen as they were measured.
    if (estimate.Measured()) {
        fLevelsByCost = estimate.levelsByCost;
        fBPictures = estimate.bPictures;
        fLevelsMeasured = true;
        fKept = estimate.kept;
    }
    fRate.UseLadder(estimate.MakeLadder(), fSourceSectors, RateAim());
}

// Pins the index for the whole stream: FinishVOBU then skips the rate control and a later estimate
// is ignored. Values outside the table are clamped, so with 16 entries 20 becomes 15.
void CVobbler::FixCodingIndex(int32_t index)
{
    fRate.startIndex = fRate.currentIndex = std::clamp(index, 0, fRate.tableSize - 1);
    fIndexFixed = true;
}

// The context is stored as given and handed back with each picture, so it must stay valid as long
// as the callback is set. A null callback turns the preview off.
HRESULT CVobbler::SetPreviewCallback(void* context, PreviewCallback callback)
{
    fPreviewContext = context;
    fPreviewCallback = callback;
    return S_OK;
}

IStream* CopyDVDStream2(IStream* source, uint32_t startSector, uint32_t sourceSectors, uint32_t targetSectors,
                        uint32_t angleMask, uint32_t audioMask, uint32_t subPictureMask, uint32_t flag,
                        const int32_t* overrides, _TAG_VOBULIST** list)
{
    return new CVobbler(source, startSector, sourceSectors, targetSectors, angleMask, audioMask,
                        subPictureMask, flag, overrides, list);
}

IStream* CopyDVDStream(IStream* source, uint32_t startSector, uint32_t sourceSectors, uint32_t targetSectors,
                       uint32_t angleMask, uint32_t audioMask, uint32_t subPictureMask, uint32_t flag,
                       _TAG_VOBULIST** list)
{
    return CopyDVDStream2(source, startSector, sourceSectors, targetSectors, angleMask, audioMask,
                          subPictureMask, flag, nullptr, list);
}

namespace {
CVobbler* AsVobbler(IStream* stream)
{
    // Null for a null pointer or a stream of another class, so the functions below can be called
    // with any stream and answer with a code instead of acting on it.
    return dynamic_cast<CVobbler*>(stream);
}
}  // namespace

HRESULT SetDoubleLayerInfo(IStream* stream, uint32_t streamStart, uint32_t preferredBreak,
                           uint32_t layer0Limit, const uint32_t* cells)
{
    CVobbler* vobbler = AsVobbler(stream);
    return vobbler ? vobbler->SetDoubleLayerInfo(streamStart, preferredBreak, layer0Limit, cells)
                   : E_INVALIDARG;
}

HRESULT GetDualLayerSwitchBlock(IStream* stream, uint32_t* sector)
{
    const CVobbler* vobbler = AsVobbler(stream);
    // A stream of another kind gives the same answer as one without a break.
    return vobbler ? vobbler->GetDualLayerSwitchBlock(sector) : S_FALSE;
}

HRESULT SetPreviewCallback(IStream* stream, void* context, PreviewCallback callback)
{
    CVobbler* vobbler = AsVobbler(stream);
    return vobbler ? vobbler->SetPreviewCallback(context, callback) : E_INVALIDARG;
}

}  // namespace dvdengine
