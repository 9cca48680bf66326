#include "core/Log.h"
#include "dvdengine/remux/CVobbler.h"
#include "dvdengine/remux/ReencodeBatch.h"
#include "dvdengine/remux/VideoPackets.h"
#include "dvdengine/requant/Threads.h"
#include "platform/ByteStream.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <numeric>

namespace dvdengine {

using namespace remux;

namespace {

// The re-quantiser is given the video with three zero bytes after it, so that its last start code is
// followed by something it can look at.
constexpr size_t kVideoTail = 3;
// Room beyond the source's size: a result that does not fit is longer than the source and is not used.
constexpr size_t kOutputSlack = 16;
// A video pack's header and the start of its PES packet, up to its length, which stay when it is written
// again.
constexpr size_t kVideoPackHeader = 18;
// The start codes of a sequence header and of a picture.
constexpr uint8_t kSequenceHeaderCode = 0xB3;
constexpr uint8_t kPictureCode = 0x00;

// After leading zero bytes the video starts with a sequence header.
bool StartsWithSequenceHeader(const uint8_t* video, size_t length)
{
    size_t at = 0;
    while (at < length && video[at] == 0)
        ++at;
    return at >= 2 && at + 1 < length && video[at] == 1 && video[at + 1] == kSequenceHeaderCode;
}

// Writes one packet of video into a video pack whose pack header stays: the PES header with its time
// stamps, extension and stuffing, the payload, and a padding packet for a gap of 8 bytes or more.
void WriteVideoPack(MutablePack pack, const VideoPacket& packet, const uint8_t* video)
{
    size_t header = (packet.stamped ? kStampBytes : 0) + (packet.extension ? kExtensionBytes : 0);
    const size_t gap = kPackSize - (23 + header + packet.payload);
    const size_t stuffing = gap < 8 ? gap : 0;
    header += stuffing;
    const size_t pesLength = 3 + header + packet.payload;

    platform::BigEndianWriter out(std::span<uint8_t>(pack).subspan(kVideoPackHeader));
    out.U16(uint16_t(pesLength));
    out.U8(0x80);
    out.U8(uint8_t((packet.stamped ? 0xC0 : 0) | (packet.extension ? 0x01 : 0)));
    out.U8(uint8_t(header));
    if (packet.stamped) {
        std::array<uint8_t, 5> stamp{};
        WriteTS(0x3, stamp, packet.pts);
        out.Bytes(stamp);
        WriteTS(0x1, stamp, packet.dts);
        out.Bytes(stamp);
    }
    if (packet.extension) {
        // P-STD buffer: scale 1, size 232 (of 1,024 bytes).
        const uint8_t pstd[] = {0x1E, 0x60, 0xE8};
        out.Bytes(pstd);
    }
    for (size_t i = 0; i < stuffing; ++i)
        out.U8(0xFF);
    out.Bytes(std::span<const uint8_t>(video + packet.offset, packet.payload));
    if (gap >= 8) {
        out.U32(0x000001BE);
        out.U16(uint16_t(gap - 6));
        for (size_t i = 0; i < gap - 6; ++i)
            out.U8(0xFF);
    }
}

// The video elementary stream of a VOBU, gathered from its video packs (whose PES headers were checked
// as they were read) into `video`, with where the payload of each stamped pack lies in it; false for a
// pack that no longer reads.
bool GatherVideo(const _TAG_VOBULIST& record, std::vector<uint8_t>& video, std::vector<PackStamp>& stamps)
{
    video.clear();
    stamps.clear();
    for (const _TAG_PACKLIST* p = record.packs; p; p = p->next) {
        if (p->streamId != kStreamVideo)
            continue;
        PesPacket pes;
        if (ReadPesPacket(p->buffer->Pack(), pes) != S_OK || pes.streamId != kStreamVideo)
            return false;
        if (p->flags & kPackHasPts)
            stamps.push_back({video.size(), video.size() + pes.payloadLength, {p->pts, p->dts}});
        const uint8_t* payload = p->buffer->bytes + pes.payloadOffset;
        video.insert(video.end(), payload, payload + pes.payloadLength);
    }
    return true;
}

void SetIndex(ReencodeWorker& worker, int32_t index)
{
    if (worker.index == index)
        return;
    worker.requantiser->SetCodingTableIndex(index);
    worker.index = index;
}

uint32_t CountVideoPacks(const _TAG_VOBULIST& record)
{
    uint32_t count = 0;
    for (const _TAG_PACKLIST* p = record.packs; p; p = p->next)
        count += p->streamId == kStreamVideo;
    return count;
}

}  // namespace

namespace remux {

uint64_t VideoFingerprint(const uint8_t* video, size_t length)
{
    // FNV-1a over every 64th byte and the last ones, where a VOBU cut short or long differs first.
    constexpr size_t kStride = 64;
    constexpr size_t kTail = 64;
    constexpr uint64_t kPrime = 0x100000001B3;
    uint64_t hash = 0xCBF29CE484222325 ^ length;
    const auto add = [&](uint8_t byte) { hash = (hash ^ byte) * kPrime; };
    for (size_t at = 0; at < length; at += kStride)
        add(video[at]);
    for (size_t at = length - std::min(length, kTail); at < length; ++at)
        add(video[at]);
    return hash;
}

namespace {

// The video of a VOBU read ahead, from its chunks, into the worker's `video`, followed by zero bytes;
// false when a pack does not read, the video is empty or too long, or does not start with a sequence
// header: its own worker then sees to it.
bool GatherAheadVideo(AheadVobu& vobu, std::vector<uint8_t>& video)
{
    const auto pack = [&](size_t at) {
        const size_t offset = at - vobu.chunkBase;
        return ConstPack(vobu.chunks[offset / vobu.chunkBytes].get() + offset % vobu.chunkBytes, kPackSize);
    };
    // The video is sized before it is gathered, into the worker's own buffer: one allocated for each VOBU
    // on every worker kept the memory of them all.
    size_t bytes = 0;
    for (size_t at = vobu.from; at < vobu.to; at += kPackSize) {
        if (PackStreamId(pack(at)) != kStreamVideo)
            continue;
        PesPacket pes;
        if (ReadPesPacket(pack(at), pes) != S_OK || pes.streamId != kStreamVideo ||
            bytes + pes.payloadLength > vobu.capacity)
            return false;
        bytes += pes.payloadLength;
    }
    if (bytes == 0)
        return false;
    RoomFor(video, bytes + kVideoTail);
    video.clear();
    for (size_t at = vobu.from; at < vobu.to; at += kPackSize) {
        const ConstPack packed = pack(at);
        PesPacket pes;
        if (PackStreamId(packed) == kStreamVideo && ReadPesPacket(packed, pes) == S_OK)
            video.insert(video.end(), packed.data() + pes.payloadOffset,
                         packed.data() + pes.payloadOffset + pes.payloadLength);
    }
    vobu.chunks.clear();
    if (!StartsWithSequenceHeader(video.data(), video.size()))
        return false;
    vobu.length = video.size();
    video.resize(vobu.length + kVideoTail, 0);
    return true;
}

}  // namespace

void ReencodeAhead(AheadVobu& vobu, ReencodeWorker& worker, AheadVobus& ahead)
{
    if (!ahead.Start(vobu))
        return;
    bool done = false;
    try {
        // Only a worker that has re-quantised a VOBU of its own works ahead: a short stream makes no more
        // re-quantisers than the VOBUs it has, and a long one soon has every worker's.
        if (worker.requantiser && GatherAheadVideo(vobu, worker.video)) {
            SetIndex(worker, vobu.index);
            // Made in the worker's own buffer and kept at the size it came to: a VOBU waits ahead
            // while the workers make others, and the room a source's size asks is more than it needs.
            RoomFor(worker.output, vobu.length + kOutputSlack);
            worker.output.resize(vobu.length + kOutputSlack);
            vobu.written = int64_t(worker.output.size());
            vobu.code = worker.requantiser->TranscodeNoting(worker.output.data(), worker.video.data(),
                                                            int64_t(worker.video.size()), &vobu.written,
                                                            vobu.startCodes, &vobu.noted);
            const size_t kept = size_t(std::clamp<int64_t>(vobu.written, 0, int64_t(worker.output.size())));
            vobu.output.assign(worker.output.begin(), worker.output.begin() + ptrdiff_t(kept));
            vobu.fingerprint = VideoFingerprint(worker.video.data(), vobu.length);
            done = true;
        }
    } catch (...) {
        LogCaught();
        // The VOBU's own worker re-quantises it.
    }
    vobu.chunks.clear();
    ahead.Finish(vobu, done);
}

std::shared_ptr<AheadVobu> AheadVobus::Take(uint32_t sector)
{
    std::unique_lock lock(fMutex);
    const auto found = fVobus.find(sector);
    if (found == fVobus.end())
        return nullptr;
    std::shared_ptr<AheadVobu> vobu = std::move(found->second);
    fVobus.erase(found);
    DropQueued(*vobu);
    fDone.wait(lock, [&] { return vobu->state != AheadVobu::State::kRunning; });
    return vobu->state == AheadVobu::State::kDone ? vobu : nullptr;
}

void AheadVobus::DropQueued(AheadVobu& vobu)
{
    if (vobu.state != AheadVobu::State::kQueued)
        return;
    vobu.state = AheadVobu::State::kDropped;
    // Its worker never starts on it: the chunks it would have read go now, not when the task does.
    vobu.chunks.clear();
}

bool AheadVobus::Has(uint32_t sector, int32_t index) const
{
    const std::lock_guard lock(fMutex);
    const auto found = fVobus.find(sector);
    return found != fVobus.end() && found->second->index == index;
}

void AheadVobus::Add(const std::shared_ptr<AheadVobu>& vobu)
{
    const std::lock_guard lock(fMutex);
    std::shared_ptr<AheadVobu>& slot = fVobus[vobu->sector];
    if (slot)
        DropQueued(*slot);
    slot = vobu;
}

bool AheadVobus::Start(AheadVobu& vobu)
{
    const std::lock_guard lock(fMutex);
    if (vobu.state != AheadVobu::State::kQueued)
        return false;
    vobu.state = AheadVobu::State::kRunning;
    return true;
}

void AheadVobus::Finish(AheadVobu& vobu, bool done)
{
    {
        const std::lock_guard lock(fMutex);
        vobu.state = done ? AheadVobu::State::kDone : AheadVobu::State::kDropped;
    }
    fDone.notify_all();
}

void AheadVobus::Keep(int32_t index, uint32_t sector)
{
    const std::lock_guard lock(fMutex);
    for (auto it = fVobus.begin(); it != fVobus.end();) {
        AheadVobu& vobu = *it->second;
        if (vobu.index == index && vobu.sector >= sector) {
            ++it;
            continue;
        }
        DropQueued(vobu);
        it = fVobus.erase(it);
    }
}

namespace {

// Where each piece of the video that begins with the start code `code` begins: a sequence or a picture. The
// first piece starts at 0, with whatever comes before its start code (zero bytes, or a picture's sequence and
// GOP headers).
std::vector<size_t> PieceStarts(const uint8_t* video, size_t length, uint8_t code)
{
    std::vector<size_t> starts;
    for (size_t at = 0; at + 3 < length; ++at)
        if (video[at] == 0 && video[at + 1] == 0 && video[at + 2] == 1 && video[at + 3] == code)
            starts.push_back(starts.empty() ? 0 : at);
    return starts;
}

// The coding type of the picture whose start code `piece` holds (1 I, 2 P, 3 B), or 0.
constexpr int kPictureB = 3;
int PictureType(std::span<const uint8_t> piece)
{
    for (size_t at = 0; at + 5 < piece.size(); ++at)
        if (piece[at] == 0 && piece[at + 1] == 0 && piece[at + 2] == 1 && piece[at + 3] == kPictureCode)
            return (piece[at + 5] >> 3) & 7;
    return 0;
}

// One piece of a VOBU's video as a re-quantiser made it: where it lies in its output, and the start
// codes it noted there.
struct MadePiece {
    size_t at = 0, length = 0;
    std::vector<StartCodeAt> codes;
    bool noted = false;
};

// The length of each piece of `made`, a VOBU's new video that its measure kept, by the start codes it
// noted for the pieces' `starts` in the source; false where it did not note one of them.
bool KeptPieceLengths(const KeptVideo::Made& made, const std::vector<size_t>& starts,
                      std::vector<size_t>& lengths)
{
    if (!made.noted)
        return false;
    lengths.assign(starts.size(), 0);
    size_t from = 0, code = 0;
    for (size_t n = 0; n < starts.size(); ++n) {
        size_t to = made.output.size();
        if (n + 1 < starts.size()) {
            const auto input = int64_t(starts[n + 1]);
            while (code < made.startCodes.size() && made.startCodes[code].input < input)
                ++code;
            if (code == made.startCodes.size() || made.startCodes[code].input != input)
                return false;
            to = size_t(made.startCodes[code].output);
        }
        if (to < from)
            return false;
        lengths[n] = to - from;
        from = to;
    }
    return true;
}

// What each picture of a VOBU comes to at its index (`made`) and at the blend's weaker one (`weaker`;
// 0 for a picture the weaker index cannot make), and its coding type.
struct PictureSizes {
    std::vector<size_t> made, weaker;
    std::vector<int> types;
};

// The pictures taken at the weaker index: while what they give back comes nearest the blend's share of
// what all would give back. The share is aimed under the copy's limit, and a VOBU that passes it by part
// of a picture is as likely as one that falls short by as much. Which first: where the weaker index keeps
// the source's levels, a B picture taken is the source's again, and nothing else leans on it, so those go
// first, the smallest first, to keep the most of them; between two shrinking indexes a picture keeps only
// part of what it would lose, and a reference picture's error runs on into those predicted from it, so
// the references go first, in their order. Taking pictures as they came weighed the intra picture, which
// gives back most, whatever the share.
std::vector<bool> PicturesTakenWeaker(const PendingVobu& vobu, const PictureSizes& sizes)
{
    const size_t pictures = sizes.made.size();
    const auto back = [&](size_t n) {
        return sizes.weaker[n] > sizes.made[n] ? uint64_t(sizes.weaker[n] - sizes.made[n]) : 0;
    };
    uint64_t all = 0;
    for (size_t n = 0; n < pictures; ++n)
        all += back(n);
    // In thousandths of a byte.
    const uint64_t owed = all * vobu.blendPermille;
    uint64_t given = 0;
    std::vector<bool> taken(pictures, false);
    std::vector<size_t> order(pictures);
    std::iota(order.begin(), order.end(), size_t{0});
    // B pictures are those nothing predicts from.
    const auto rank = [&](size_t n) {
        const bool reference = sizes.types[n] != kPictureB;
        if (vobu.blendIndex == 0)
            return reference ? std::pair<uint64_t, uint64_t>{1, n}
                             : std::pair<uint64_t, uint64_t>{0, back(n)};
        return std::pair<uint64_t, uint64_t>{reference ? 0 : 1, n};
    };
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return rank(a) < rank(b); });
    // The first picture that would pass the share is taken too when the share still owed is at least
    // half what it gives back. A VOBU holds a dozen pictures, a B picture of grain gives back a tenth of
    // them all, and a VOBU that always stopped short of its share by part of one left the blend a sixth
    // of its way short: scene cuts cut to nine tenths, between the source and a first rung at 70%,
    // filled 93.5% of their target.
    for (const size_t n : order) {
        if (back(n) == 0 || given >= owed)
            continue;
        if (given + back(n) * 1000 <= owed || 2 * (owed - given) >= back(n) * 1000) {
            taken[n] = true;
            given += back(n) * 1000;
        }
    }
    return taken;
}

// Each piece of the VOBU's video, one after the other into `output`, by the re-quantiser that `pick`
// gives it, which carries on from the references that the one before it made; `follows` tells whether
// any did, which a re-quantiser whose levels follow no errors does not. A piece that fails is left
// empty, or with `needed` ends the run with false.
template <class Pick>
bool MakePieces(const ReencodeWorker& worker, const std::vector<size_t>& starts, size_t length, bool needed,
                Pick pick, std::vector<uint8_t>& output, std::vector<MadePiece>& pieces, bool& follows)
{
    output.resize(2 * length + kOutputSlack);
    pieces.assign(starts.size(), MadePiece{});
    std::vector<uint8_t> piece;
    size_t at = 0;
    Requantiser* last = nullptr;
    for (size_t n = 0; n < starts.size(); ++n) {
        const size_t from = starts[n], to = n + 1 < starts.size() ? starts[n + 1] : length;
        piece.assign(worker.video.begin() + ptrdiff_t(from), worker.video.begin() + ptrdiff_t(to));
        piece.resize(piece.size() + kVideoTail, 0);
        Requantiser& requantiser = pick(n);
        if (last)
            follows = requantiser.ContinueFrom(*last) || follows;
        last = &requantiser;
        int64_t room = int64_t(output.size() - at);
        const int32_t code =
            requantiser.TranscodeNoting(output.data() + at, piece.data(), int64_t(piece.size()), &room,
                                        pieces[n].codes, &pieces[n].noted);
        if (code != 0 || room < 0 || (!needed && room == 0)) {
            if (needed)
                return false;
            pieces[n] = MadePiece{};
            continue;
        }
        pieces[n].at = at;
        pieces[n].length = size_t(room);
        at += size_t(room);
    }
    return true;
}

// The pieces that `chosen` gives, a piece and the output it lies in, laid out in their order in the
// worker's output with their start codes.
template <class Chosen>
void LayOutPieces(ReencodeWorker& worker, const std::vector<size_t>& starts, Chosen chosen, int64_t& written,
                  bool& noted)
{
    size_t bytes = 0;
    for (size_t n = 0; n < starts.size(); ++n)
        bytes += chosen(n).first.length;
    RoomFor(worker.output, bytes + kOutputSlack);
    worker.output.resize(std::max(worker.output.size(), bytes + kOutputSlack));
    worker.startCodes.clear();
    noted = true;
    size_t put = 0;
    for (size_t n = 0; n < starts.size(); ++n) {
        const auto [piece, output] = chosen(n);
        std::copy_n(output->data() + piece.at, piece.length, worker.output.begin() + ptrdiff_t(put));
        for (const StartCodeAt& start : piece.codes)
            worker.startCodes.push_back({start.output + int64_t(put), start.input + int64_t(starts[n])});
        noted = noted && piece.noted;
        put += piece.length;
    }
    written = int64_t(put);
}

// The VOBU's video of one sequence, blended picture by picture: each picture goes at the VOBU's index
// or at the blend's weaker one, with the matrices of the sequence's header (PicturesTakenWeaker).
//
// What each picture comes to at both is known before any is made where the VOBU's measure kept its
// video at both indexes; else each picture is re-quantised at the VOBU's index and by a second
// re-quantiser at the weaker one, each after its own pictures, since which came before decides how it
// treats the next. Where the pictures come from both, and the levels follow the references' errors,
// every picture is then made again at the index chosen for it by one re-quantiser, which so carries into
// each picture the errors of the references that the copy holds: no picture undoes errors that its
// decoder's reference does not have.
bool TranscodeByPicture(const PendingVobu& vobu, ReencodeWorker& worker, const RequantiserMaker& maker,
                        const std::vector<size_t>& starts, size_t length, int32_t& code, int64_t& written,
                        bool& noted)
{
    PictureSizes sizes;
    for (size_t n = 0; n < starts.size(); ++n) {
        const size_t from = starts[n], to = n + 1 < starts.size() ? starts[n + 1] : length;
        sizes.types.push_back(PictureType(std::span<const uint8_t>(worker.video).subspan(from, to - from)));
    }
    const std::span<const uint8_t> source(worker.video.data(), length);
    const KeptVideo::Made* keptMade = worker.kept ? worker.kept->Find(vobu.index, source) : nullptr;
    const KeptVideo::Made* keptWeaker = worker.kept ? worker.kept->Find(vobu.blendIndex, source) : nullptr;
    // Index 0 keeps the source's levels: a picture comes to about its source's size.
    const bool weakerIsSource = vobu.blendIndex == 0;
    if (weakerIsSource)
        for (size_t n = 0; n < starts.size(); ++n)
            sizes.weaker.push_back((n + 1 < starts.size() ? starts[n + 1] : length) - starts[n]);
    const bool known = keptMade && (weakerIsSource || keptWeaker) &&
                       KeptPieceLengths(*keptMade, starts, sizes.made) &&
                       (weakerIsSource || KeptPieceLengths(*keptWeaker, starts, sizes.weaker));
    SetIndex(worker, vobu.index);
    Requantiser& strong = *worker.requantiser;
    std::vector<uint8_t> madeOutput, weakerOutput;
    std::vector<MadePiece> made, weaker;
    bool follows = false;
    code = 0;
    if (!known) {
        if (!worker.blender && maker)
            worker.blender = maker();
        if (!worker.blender)
            return false;
        if (worker.blenderIndex != vobu.blendIndex || worker.blenderMatrices != vobu.index) {
            worker.blender->SetCodingTableIndex(vobu.blendIndex, vobu.index);
            worker.blenderIndex = vobu.blendIndex;
            worker.blenderMatrices = vobu.index;
        }
        Requantiser& weak = *worker.blender;
        if (!MakePieces(
                worker, starts, length, true, [&](size_t) -> Requantiser& { return strong; }, madeOutput,
                made, follows)) {
            written = -1;
            return true;
        }
        // A picture the weaker index cannot make goes at the VOBU's own.
        MakePieces(
            worker, starts, length, false, [&](size_t) -> Requantiser& { return weak; }, weakerOutput, weaker,
            follows);
        sizes.made.clear();
        sizes.weaker.clear();
        for (size_t n = 0; n < starts.size(); ++n) {
            sizes.made.push_back(made[n].length);
            sizes.weaker.push_back(weaker[n].length);
        }
    }
    const std::vector<bool> taken = PicturesTakenWeaker(vobu, sizes);
    const auto count = size_t(std::count(taken.begin(), taken.end(), true));
    if (known || (follows && count > 0 && count < taken.size())) {
        // Each picture at its index, by one re-quantiser, whose references are those the copy holds.
        int32_t at = vobu.index;
        const bool madeAll = MakePieces(
            worker, starts, length, true,
            [&](size_t n) -> Requantiser& {
                const int32_t index = taken[n] ? vobu.blendIndex : vobu.index;
                // Set only as it changes: a run of settings of index 0 would stop the re-quantiser.
                if (index != at)
                    strong.SetCodingTableIndex(index, vobu.index);
                at = index;
                return strong;
            },
            madeOutput, made, follows);
        // The worker's re-quantiser is set again with its next VOBU.
        if (at != vobu.index)
            worker.index = -1;
        if (!madeAll) {
            written = -1;
            return true;
        }
        LayOutPieces(
            worker, starts,
            [&](size_t n) {
                return std::pair{made[n], &madeOutput};
            },
            written, noted);
        return true;
    }
    LayOutPieces(
        worker, starts,
        [&](size_t n) {
            return taken[n] && weaker[n].length > 0 ? std::pair{weaker[n], &weakerOutput}
                                                    : std::pair{made[n], &madeOutput};
        },
        written, noted);
    return true;
}

}  // namespace

// The VOBU's video re-quantised a sequence at a time, each at the VOBU's index or, the blend's share of
// them spread evenly, at the blend's weaker one; each sequence header clears the picture state, so each
// sequence is re-quantised on its own. Video of one sequence is blended picture by picture instead: a
// stream of a few VOBUs, taken a whole VOBU at a time, could only land on a few sizes. False, with
// nothing done, for video of one picture, or when no second re-quantiser can be had.
bool TranscodeBlended(const PendingVobu& vobu, ReencodeWorker& worker, const RequantiserMaker& maker,
                      size_t length, int32_t& code, int64_t& written, bool& noted)
{
    std::vector<size_t> starts = PieceStarts(worker.video.data(), length, kSequenceHeaderCode);
    RoomFor(worker.output, length + kOutputSlack);
    worker.output.resize(length + kOutputSlack);
    if (starts.size() < 2) {
        starts = PieceStarts(worker.video.data(), length, kPictureCode);
        return starts.size() >= 2 &&
               TranscodeByPicture(vobu, worker, maker, starts, length, code, written, noted);
    }
    worker.startCodes.clear();
    std::vector<uint8_t> piece;
    std::vector<StartCodeAt> codes;
    size_t at = 0;
    uint32_t share = 0;
    noted = true;
    code = 0;
    for (size_t n = 0; n < starts.size() && code == 0; ++n) {
        const size_t from = starts[n], to = n + 1 < starts.size() ? starts[n + 1] : length;
        piece.assign(worker.video.begin() + ptrdiff_t(from), worker.video.begin() + ptrdiff_t(to));
        piece.resize(piece.size() + kVideoTail, 0);
        int64_t room = int64_t(worker.output.size() - at);
        bool pieceNoted = false;
        codes.clear();
        share += vobu.blendPermille;
        const bool weaker = share >= 1000;
        if (weaker)
            share -= 1000;
        SetIndex(worker, weaker ? vobu.blendIndex : vobu.index);
        code = worker.requantiser->TranscodeNoting(worker.output.data() + at, piece.data(),
                                                   int64_t(piece.size()), &room, codes, &pieceNoted);
        if (code != 0 || room < 0)
            break;
        for (const StartCodeAt& start : codes)
            worker.startCodes.push_back({start.output + int64_t(at), start.input + int64_t(from)});
        noted = noted && pieceNoted;
        at += size_t(room);
    }
    written = code == 0 ? int64_t(at) : -1;
    return true;
}

void ReencodeOnWorker(PendingVobu& vobu, ReencodeWorker& worker, const RequantiserMaker& maker,
                      AheadVobus* ahead)
{
    _TAG_VOBULIST& record = *vobu.record;
    vobu.fitted = false;
    vobu.packetsUsed = 0;
    if (!worker.requantiser && maker)
        worker.requantiser = maker();
    RoomFor(worker.video, vobu.videoBytes + kVideoTail);
    if (!worker.requantiser || !GatherVideo(record, worker.video, worker.packStamps) ||
        worker.video.size() != vobu.videoBytes)
        return;
    const size_t length = worker.video.size();
    worker.video.resize(length + kVideoTail, 0);
    const std::shared_ptr<AheadVobu> early = ahead ? ahead->Take(record.sourceSector) : nullptr;
    int32_t code = 0;
    int64_t written = 0;
    const uint8_t* output = nullptr;
    bool counted = false;
    // The start codes of the new video, and of the source they were written for, where the re-quantiser
    // noted them: neither the source nor the new video is then searched for them.
    bool noted = false;
    const std::vector<StartCodeAt>* codes = &worker.startCodes;
    const bool blended = vobu.blendPermille > 0 && vobu.blendIndex >= 0 && !worker.counting;
    if (early && !blended && early->index == vobu.index && early->length == length &&
        early->fingerprint == VideoFingerprint(worker.video.data(), length)) {
        code = early->code;
        written = early->written;
        output = early->output.data();
        noted = early->noted;
        codes = &early->startCodes;
    } else if (blended && TranscodeBlended(vobu, worker, maker, length, code, written, noted)) {
        output = worker.output.data();
    } else {
        SetIndex(worker, blended && vobu.blendWhole ? vobu.blendIndex : vobu.index);
        if (worker.counting) {
            written = int64_t(length + kOutputSlack);
            code = worker.requantiser->CountData(worker.video.data(), int64_t(length + kVideoTail), &written,
                                                 worker.startCodes);
            counted = code != Requantiser::kNotCounted;
        }
        if (!counted) {
            RoomFor(worker.output, length + kOutputSlack);
            worker.output.resize(length + kOutputSlack);
            written = int64_t(worker.output.size());
            code = worker.requantiser->TranscodeNoting(worker.output.data(), worker.video.data(),
                                                       int64_t(length + kVideoTail), &written,
                                                       worker.startCodes, &noted);
            output = worker.output.data();
            if (worker.keepIn && code == 0 && written >= 0 && size_t(written) <= length)
                worker.keepIn->Put(
                    worker.index, {worker.video.data(), length},
                    {std::vector<uint8_t>(output, output + written), worker.startCodes, noted});
        }
    }
    if (code != 0 || written < 0 || size_t(written) > length)
        return;

    const _TAG_PACKLIST* first = nullptr;
    uint32_t videoPacks = 0;
    for (const _TAG_PACKLIST* p = record.packs; p; p = p->next)
        if (p->streamId == kStreamVideo) {
            first = first ? first : p;
            ++videoPacks;
        }
    if (!first)
        return;
    // The new packing carries the source's stamps, picture by picture, and none where the source has
    // none: a VOBU of several GOPs, pulled-down film and video that its muxer never stamped all keep
    // their timing.
    const bool extension = first->buffer->bytes[21] & 0x01;
    noted = noted || counted;
    const std::vector<PictureStamp> stamps =
        noted ? StampsOfReadPictures(worker.video.data(), length, *codes, worker.packStamps)
              : StampsOfPictures(worker.video.data(), length, worker.packStamps);
    std::vector<VideoPacket>& packets = worker.packets;
    const bool split = noted ? SplitCountedVideo(worker.video.data(), worker.video.size(), *codes,
                                                 size_t(written), first->pts, first->dts,
                                                 first->flags & kPackHasPts, stamps, extension, packets)
                             : SplitVideo(output, size_t(written), first->pts, first->dts,
                                          first->flags & kPackHasPts, stamps, extension, packets);
    if (!split || packets.size() + 2 > videoPacks)
        return;
    // The packs that stay move to a block of the VOBU's own, where the new video is written: left in the
    // chunks of the read-ahead, they kept the source's video that the new video replaced until the VOBU
    // was emitted, and a copy on all cores went past its memory bound. Only the packs that are not video
    // are copied, on the worker.
    const bool move = !counted && worker.chunks;
    std::vector<std::shared_ptr<uint8_t[]>> blocks;
    if (move) {
        size_t kept = packets.size();
        for (const _TAG_PACKLIST* p = record.packs; p; p = p->next)
            kept += p->streamId != kStreamVideo;
        // Taken before any pack moves, so that a VOBU whose room cannot be had is left as it was.
        blocks.resize((kept + PackChunks::kPacks - 1) / PackChunks::kPacks);
        for (std::shared_ptr<uint8_t[]>& block : blocks)
            block = worker.chunks->Take();
    }
    size_t moved = 0;
    const auto destination = [&] {
        return MutablePack(blocks[moved / PackChunks::kPacks].get() + moved % PackChunks::kPacks * kPackSize,
                           kPackSize);
    };
    const auto moveTo = [&](_TAG_OUPUTBUFFER& buffer, MutablePack pack) {
        buffer.bytes = pack.data();
        buffer.chunk = blocks[moved / PackChunks::kPacks];
        ++moved;
    };
    size_t used = 0;
    for (_TAG_PACKLIST* p = record.packs; p; p = p->next) {
        if (p->streamId != kStreamVideo) {
            if (move) {
                const MutablePack pack = destination();
                std::memcpy(pack.data(), p->buffer->bytes, kPackSize);
                moveTo(*p->buffer, pack);
            }
            continue;
        }
        if (used == packets.size()) {
            // Dropped once the VOBU is finished; until then, left on the read-ahead's chunk, it kept
            // the chunk and the source beside it that the moved packs let go.
            if (move) {
                p->buffer->chunk.reset();
                p->buffer->bytes = nullptr;
            }
            continue;
        }
        const VideoPacket& packet = packets[used++];
        if (move) {
            const MutablePack pack = destination();
            std::memcpy(pack.data(), p->buffer->bytes, kVideoPackHeader);
            WriteVideoPack(pack, packet, output);
            moveTo(*p->buffer, pack);
        } else if (!counted) {
            WriteVideoPack(p->buffer->Pack(), packet, output);
        }
        // The pack's stamps are the new ones: a VOBU shrunk again is timed by what it now holds.
        p->flags = packet.stamped ? kPackHasPts | kPackHasDts : 0;
        p->pts = packet.pts;
        p->dts = packet.dts;
        p->referenceEnds = packet.referenceEnds;
    }
    vobu.fitted = true;
    vobu.packetsUsed = used;
}

}  // namespace remux

void CVobbler::UseRequantisers(RequantiserMaker maker)
{
    Batch().given = std::move(maker);
}

ReencodeBatch& CVobbler::Batch()
{
    if (!fBatch)
        fBatch = std::make_unique<ReencodeBatch>();
    return *fBatch;
}

bool CVobbler::HasRequantiser() const
{
    return fBatch && fBatch->pool;
}

const _TAG_VOBULIST* CVobbler::FirstUnfinished() const
{
    return fBatch && !fBatch->pending.empty() ? fBatch->pending.front().record : fCurrent;
}

HRESULT CVobbler::InitCompression()
{
    if (!HasRequantiser())
        return E_UNEXPECTED;
    // The VOBUs read from now on are re-quantised at the new index; each worker takes it up with its
    // next VOBU.
    fBatch->index = fRate.currentIndex;
    fBatch->blendIndex = fRate.blendIndex;
    fBatch->blendPermille = fRate.blendPermille;
    return S_OK;
}

void CVobbler::StartRequantisers(const uint8_t* video, size_t length)
{
    ReencodeBatch& batch = Batch();
    // A stream measured beforehand chooses its levels as it was measured; one that was not, as its first
    // VOBU to shrink shows.
    const bool bPictures = fLevelsMeasured ? fBPictures : HoldsBPictures(video, length);
    const bool byCost = fLevelsMeasured
                            ? fLevelsByCost
                            : remux::UnmeasuredChoosesLevelsByCost(fSourceSectors, fTarget, bPictures);
    RequantiserMaker maker =
        batch.given ? batch.given : MakeRequantiserMaker(video, length, byCost, bPictures);
    if (!maker)
        return;  // the video's type is not known: this VOBU keeps its video, the next one tries again
    // A stream measured at a fixed index is one of many that its caller runs side by side.
    const int count = fIndexFixed ? 1 : std::max(1, RequantThreads());
    // The other workers make theirs with their first VOBU, so that a short stream makes only the ones
    // it needs.
    std::vector<ReencodeWorker> workers(static_cast<size_t>(count));
    for (ReencodeWorker& worker : workers) {
        worker.counting = fCountOnly && !fKeepIn;
        worker.keepIn = fKeepIn.get();
        worker.kept = fKept.get();
        worker.chunks = fChunks.get();
    }
    workers[0].requantiser = maker();
    if (!workers[0].requantiser)
        return;
    batch.maker = std::move(maker);
    batch.pool = std::make_unique<RequantPool>(count);
    batch.workers = std::move(workers);
    batch.countdown = fRate.countdown;
    InitCompression();
}

HRESULT CVobbler::ReencodeVideo(bool newCell)
{
    ReencodeBatch& batch = Batch();
    if (!fCurrent) {
        ResetVideoPointers();
        return S_OK;
    }
    PendingVobu vobu;
    vobu.record = fCurrent;
    vobu.newCell = newCell;
    vobu.followingSector = fNextSourceSector - 1;
    vobu.videoBytes = fVideoBytes;
    const uint8_t* video = fVideo.data();
    const bool sequence = !fVideo.empty() && StartsWithSequenceHeader(video, fVideo.size());
    if (sequence)
        FireImage(video, uint32_t(fVideo.size()));
    // A VOBU that ends a sequence shrinks like any other: the re-quantiser copies the end code and reads
    // on into a sequence that follows it, and the time its navigation pack gives for the end stays.
    if (fRate.startIndex != 0 && sequence && !fVideoTooLong) {
        if (!HasRequantiser())
            StartRequantisers(video, fVideo.size());
        vobu.requantise = HasRequantiser();
    }
    // Index 0 keeps the source's video, as the shrink measure takes it: re-quantising it there would
    // parse and re-write the whole VOBU for a copy that shrinks little, for next to nothing.
    vobu.requantise = vobu.requantise && batch.index != 0;
    ResetVideoPointers();
    batch.pending.push_back(vobu);
    if (vobu.requantise) {
        PendingVobu& waiting = batch.pending.back();
        waiting.index = batch.index;
        waiting.blendIndex = batch.blendIndex;
        waiting.blendPermille = batch.blendPermille;
        // A stream of a few VOBUs of one sequence each is blended VOBU by VOBU, spread evenly.
        if (batch.blendPermille > 0 && batch.blendIndex >= 0) {
            batch.blendShare += batch.blendPermille;
            waiting.blendWhole = batch.blendShare >= 1000;
            if (waiting.blendWhole)
                batch.blendShare -= 1000;
        }
        try {
            batch.pool->Submit([&batch, &waiting](int worker) {
                ReencodeOnWorker(waiting, batch.workers[size_t(worker)], batch.maker, &batch.ahead);
            });
        } catch (const std::bad_alloc&) {
            waiting.requantise = false;
            return E_OUTOFMEMORY;
        }
        // The source is read far faster than it is re-quantised, and a VOBU waiting for a worker holds
        // its packs: a step of 60 VOBUs read whole before its workers came to them kept 28 MB of the
        // source in hand. A worker's worth of them waiting is enough to keep every worker busy; past that
        // the reading thread takes them itself, as one worker more.
        if (!batch.pool->RunWhileMoreThan(size_t(batch.pool->Workers()), fStopped))
            return FinishPendingVOBUs();
    }

    // The idle workers re-quantise the VOBUs after this one while it is read, not only once it closes a
    // step: the step's index is known only once every VOBU up to it is finished, and the workers would
    // then wait for the last of them with nothing ahead of them.
    if (HasRequantiser())
        RequantiseAhead();
    // The VOBU that finds the countdown at 0 takes the next rate-control step: the VOBUs up to it are
    // re-quantised at one index. Without a re-quantiser nothing waits.
    if (HasRequantiser() && fRate.startIndex != 0 && batch.countdown > 0) {
        --batch.countdown;
        return S_OK;
    }
    return FinishPendingVOBUs();
}

void CVobbler::RequantiseAhead()
{
    ReencodeBatch& batch = *fBatch;
    const int workers = batch.pool->Workers();
    if (workers < 2 || fIndexFixed || batch.index == 0)
        return;
    // Two VOBUs a worker: while the index stays, the workers are kept busy across the step after this
    // one too, since what is already ahead is not made again.
    const size_t wanted = 2 * size_t(workers);
    // The navigation pack being handled starts the next step's first VOBU; the packs after it are the
    // ones read ahead.
    struct Span {
        uint32_t sector = 0;
        size_t from = 0;  // its packs after the navigation pack, in the read-ahead
        size_t to = 0;
    };
    std::vector<Span> spans;
    const auto find = [&] {
        spans.clear();
        // The navigation packs of the packs read ahead, found once as they come.
        while (!fStageNavs.empty() && fStageNavs.front() < fStageAt)
            fStageNavs.pop_front();
        for (size_t at = std::max(fStageScanned, fStageAt); at + kPackSize <= fStageEnd; at += kPackSize)
            if (PackStreamId(ConstPack(StagePack(at), kPackSize)) == kStreamNavigation)
                fStageNavs.push_back(at);
        fStageScanned = std::max(fStageScanned, fStageEnd);
        Span span{fNextSourceSector - 1, fStageAt, fStageAt};
        for (const size_t at : fStageNavs) {
            if (spans.size() >= wanted)
                break;
            span.to = at;
            spans.push_back(span);
            span = {fNextSourceSector + uint32_t((at - fStageAt) / kPackSize), at + kPackSize, 0};
        }
        // The stream's last VOBU ends with it.
        if (fStageEnded && spans.size() < wanted) {
            span.to = fStageEnd;
            spans.push_back(span);
        }
    };
    try {
        find();
        while (spans.size() < wanted && !fStageEnded && fStageEnd - fStageAt < kAheadBytes) {
            ReadIntoStage(kAheadReadBytes);
            find();
        }
        for (const Span& span : spans) {
            if (batch.ahead.Has(span.sector, batch.index))
                continue;
            auto vobu = std::make_shared<AheadVobu>();
            vobu->sector = span.sector;
            vobu->index = batch.index;
            vobu->chunkBytes = kStageChunk;
            vobu->capacity = kVideoCapacity;
            vobu->from = span.from;
            vobu->to = span.to;
            const size_t first = (span.from - fStageBase) / kStageChunk;
            const size_t last = span.to > span.from ? (span.to - 1 - fStageBase) / kStageChunk : first;
            vobu->chunkBase = fStageBase + first * kStageChunk;
            for (size_t chunk = first; chunk <= last && chunk < fStage.size(); ++chunk)
                vobu->chunks.push_back(fStage[chunk]);
            batch.ahead.Add(vobu);
            batch.pool->SubmitSpare([&batch, vobu](int worker) {
                ReencodeAhead(*vobu, batch.workers[size_t(worker)], batch.ahead);
            });
        }
    } catch (const std::bad_alloc&) {
        // Nothing is re-quantised ahead; the VOBUs' own workers do it.
    }
}

HRESULT CVobbler::FinishPendingVOBUs()
{
    if (!fBatch || fBatch->pending.empty())
        return S_OK;
    ReencodeBatch& batch = *fBatch;
    std::deque<PendingVobu>& pending = batch.pending;
    HRESULT result = S_OK;
    if (batch.pool) {
        // The calling thread takes the VOBUs that no worker has started yet.
        try {
            if (!batch.pool->WaitUnlessStopped(fStopped))
                result = E_ABORT;
        } catch (const std::bad_alloc&) {
            result = E_OUTOFMEMORY;
        } catch (...) {
            LogCaught();
            result = E_FAIL;
        }
    }
    for (size_t i = 0; i < pending.size() && SUCCEEDED(result); ++i) {
        result = FinishReencode(pending[i]);
        if (SUCCEEDED(result))
            result = FinishVOBU(*pending[i].record, pending[i].newCell, pending[i].followingSector);
    }
    // What was re-quantised ahead at another index, or for VOBUs that did not come, is of no use.
    batch.ahead.Keep(batch.index, pending.back().followingSector);
    pending.clear();
    batch.countdown = fRate.countdown;
    return result;
}

bool CVobbler::ShrinkHarder(_TAG_VOBULIST& record)
{
    if (!HasRequantiser() || fIndexFixed || fRate.startIndex == 0)
        return false;
    PendingVobu vobu;
    vobu.record = &record;
    vobu.requantise = true;
    vobu.index = fRate.IndexOf(fRate.Rungs() - 1);
    // A worker of its own: the batch's workers may still be re-quantising ahead.
    ReencodeWorker worker;
    worker.chunks = fChunks.get();
    std::vector<PackStamp> stamps;
    if (!GatherVideo(record, worker.video, stamps))
        return false;
    vobu.videoBytes = worker.video.size();
    try {
        ReencodeOnWorker(vobu, worker, fBatch->maker);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return vobu.fitted && SUCCEEDED(FinishReencode(vobu));
}

HRESULT CVobbler::FinishReencode(const PendingVobu& vobu)
{
    _TAG_VOBULIST& record = *vobu.record;
    if (!vobu.fitted) {
        fLargestVobu = std::max(fLargestVobu, CountVideoPacks(record));
        KeepSourceReferenceEnds(record);
        return S_OK;
    }
    // The video packs past the new video are no longer needed.
    size_t seen = 0;
    _TAG_PACKLIST* previous = nullptr;
    for (_TAG_PACKLIST* p = record.packs; p;) {
        if (p->streamId == kStreamVideo && seen++ >= vobu.packetsUsed) {
            if (!previous)
                return E_FAIL;  // the navigation pack comes first
            p = RemovePack(record, previous, p);
            continue;
        }
        previous = p;
        p = p->next;
    }
    // Every video pack was counted, the ones that went with them: the largest VOBU is the source's.
    fLargestVobu = std::max(fLargestVobu, uint32_t(seen));
    return S_OK;
}

void CVobbler::KeepSourceReferenceEnds(_TAG_VOBULIST& record)
{
    size_t next = 0;
    for (_TAG_PACKLIST* p = record.packs; p; p = p->next) {
        if (p->streamId != kStreamVideo)
            continue;
        p->referenceEnds = 0;
        while (next < record.referenceEnds.size() && record.referenceEnds[next] != 0 &&
               p->sourceSector - record.sourceSector == record.referenceEnds[next]) {
            ++p->referenceEnds;
            ++next;
        }
    }
}

}  // namespace dvdengine
