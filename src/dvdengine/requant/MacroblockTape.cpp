/*
 * Turns what a reader makes of each macroblock into a compact byte stream, and turns that stream
 * back without parsing the video again. Begin chooses between recording, replaying and plain
 * reading by comparing the buffer with its stored copy. Read then acts on that mode: it either
 * appends an entry and a record, or takes the entry at fNext and moves the reader on by the
 * recorded bits. Records carry no tags, so Replay has to take values in exactly the order and
 * types Record put them. Anything that does not match switches the tape off until the next Begin.
 */
#include "dvdengine/requant/MacroblockTape.h"

#include "dvdengine/requant/CMpegRdr.h"

#include <cstring>
#include <limits>

namespace dvdengine {
namespace {

// Both limits are widened to Wide before comparing, which needs a signed Wide: an unsigned one
// would turn a negative minimum into a huge number. Fits<int8_t> takes -128 and refuses -129.
template <typename Narrow, typename Wide>
bool Fits(Wide value)
{
    return value >= Wide(std::numeric_limits<Narrow>::min()) &&
           value <= Wide(std::numeric_limits<Narrow>::max());
}

// The fields of a macroblock that fit a byte, in the order Record lists them.
constexpr size_t kHeadFields = 12;

// Every field a byte, so that the record has no padding and compares as bytes.
struct VectorsRecord {
    // Indexed as the writer does: vector r, direction s (0 forward, 1 backward), component t.
    uint8_t verticalFieldSelect[2][2] = {};
    int8_t motionCode[2][2][2] = {};
    uint8_t motionResidual[2][2][2] = {};
    int8_t dmVector[2] = {};
};
static_assert(sizeof(VectorsRecord) == 22);
constexpr VectorsRecord kNoVectors{};

// Most levels are small: one byte, or this byte and two more.
constexpr int8_t kWideLevel = -128;

// The largest record of a macroblock: its fields, six blocks of 65 wide levels, and its vectors.
constexpr size_t kLargestRecord = 64 + 6 * (16 + 64 * 3);

// Puts a record into room taken for the largest, value after value.
struct RecordWriter {
    // Nothing checks the end of the room, so the caller provides it before the first Put.
    uint8_t* at;
    template <typename Value>
    void Put(const Value& value)
    {
        // Copied as bytes because values follow one another unaligned. They keep the machine's own
        // byte order, so a record is only good within the running program.
        std::memcpy(at, &value, sizeof value);
        at += sizeof value;
    }
};

// The counterpart of RecordWriter::Put, moving the caller's pointer on. Value must be the very
// type that was put, or everything after it is read out of step.
template <typename Value>
Value Take(const uint8_t*& data)
{
    Value value;
    std::memcpy(&value, data, sizeof value);
    data += sizeof value;
    return value;
}

// The index of the highest set bit: 0b1001 gives 63 - 60 = 3. Zero is handled apart because
// __builtin_clzll is undefined for it, so 0 means either an empty block or position 0 alone.
uint32_t LastPosition(uint64_t nonZero)
{
    return nonZero ? uint32_t(63 - __builtin_clzll(nonZero)) : 0;
}

}  // namespace

void MacroblockTape::Begin(const uint8_t* data, int64_t length)
{
    fNext = 0;
    fMissed = false;
    // Null data or a length of zero or less counts as an empty buffer.
    const size_t size = data && length > 0 ? size_t(length) : 0;
    if (!fRecorded) {
        fSource.assign(data, data + size);
        fEntries.clear();
        fData.clear();
        // Zero capacity means no room was taken yet, so a recording after Forget reserves nothing
        // again. With a limit of 7,200,000 and entries of 24 bytes, 100,000 entries are reserved
        // and 4,800,000 bytes are left for records.
        if (fLimit != SIZE_MAX && fData.capacity() == 0) {
            // A third for the entries, which come to about a third of what a macroblock keeps.
            fEntries.reserve(fLimit / 3 / sizeof(Entry));
            fData.reserve(fLimit - fEntries.capacity() * sizeof(Entry));
        }
        // Set as recording starts, so a pass that stops keeping macroblocks early still leaves its
        // beginning to replay, and other bytes do not overwrite it before Forget.
        fRecorded = true;
        fMode = Mode::kRecording;
        return;
    }
    // Only the very bytes recorded are replayed.
    fMode = size == fSource.size() && (size == 0 || std::memcmp(data, fSource.data(), size) == 0)
                ? Mode::kReplaying
                : Mode::kOff;
}

// clear() leaves the capacity of the vectors alone, which Begin relies on. fNext and fMissed need
// no reset here, as Begin sets both.
void MacroblockTape::Forget()
{
    fMode = Mode::kOff;
    fRecorded = false;
    fReplays = 0;
    fSource.clear();
    fEntries.clear();
    fData.clear();
}

bool MacroblockTape::WithinLimit()
{
    static_assert(kBlocks == 6);
    if (fLimit == SIZE_MAX)
        return true;
    // Measured against capacity, so neither push_back nor the resize in Record can reallocate. It
    // asks for the largest record, 1312 bytes, however small the next one turns out.
    return fEntries.size() < fEntries.capacity() && fData.capacity() - fData.size() >= kLargestRecord;
}

void MacroblockTape::End()
{
    // Read turns the mode off at a miss, and Begin does for other bytes, so neither counts. The
    // mode is off afterwards, so a second End adds nothing.
    if (fMode == Mode::kReplaying && !fMissed)
        ++fReplays;
    fMode = Mode::kOff;
}

// Packs the inputs that a recorded result is tied to, since the same bits read under other
// settings may give something else. The masks keep each field from running into its neighbour; the
// order matters only in being the same for recording and replaying.
uint64_t MacroblockTape::InKey(const MacroblockInParam& in, const MotionVectorsInParam& vectorsIn)
{
    uint64_t key = in.pictureCodingType & 7;
    key = key << 2 | (in.pictureStructure & 3);
    key = key << 1 | (in.framePredFrameDct & 1);
    key = key << 1 | (in.concealmentMotionVectors & 1);
    key = key << 1 | (in.qScaleType & 1);
    key = key << 1 | (in.intraVlcFormat & 1);
    key = key << 1 | (in.alternateScan & 1);
    key = key << 8 | in.blockCount;
    for (const auto& direction : vectorsIn.fCode)
        for (const uint8_t code : direction)
            key = key << 4 | (code & 15);
    return key;
}

// Reads vectorsIn after the reader has filled it in. On false, fData has the size it had before.
bool MacroblockTape::Record(const MotionVectorsInParam& vectorsIn, const MacroblockOutParam& out,
                            const MotionVectorsOutParam& vectorsOut, const CoefficientBlocks& blocks)
{
    // Replay unpacks these by position, so a change of order here must be made there too.
    const uint32_t small[] = {out.type,
                              out.codedBlockPattern,
                              out.quantScaleCode,
                              out.frameMotionTypePresent,
                              out.frameMotionType,
                              out.fieldMotionTypePresent,
                              out.fieldMotionType,
                              out.dctTypePresent,
                              out.dctType,
                              vectorsIn.vectorCount,
                              vectorsIn.fieldFormat,
                              vectorsIn.dualPrime};
    static_assert(sizeof small / sizeof small[0] == kHeadFields);
    uint8_t fields[kHeadFields] = {};
    for (size_t i = 0; i < kHeadFields; ++i) {
        // A narrowed 256 would come back as 0, so the macroblock is refused instead. Nothing has
        // been added to fData yet, so there is nothing to undo.
        if (small[i] > 0xFF)
            return false;
        fields[i] = uint8_t(small[i]);
    }
    VectorsRecord vectors;
    for (int r = 0; r < 2; ++r)
        for (int s = 0; s < 2; ++s) {
            if (vectorsOut.verticalFieldSelect[r][s] > 0xFF)
                return false;
            vectors.verticalFieldSelect[r][s] = uint8_t(vectorsOut.verticalFieldSelect[r][s]);
            for (int t = 0; t < 2; ++t) {
                if (!Fits<int8_t>(vectorsOut.motionCode[r][s][t]) ||
                    vectorsOut.motionResidual[r][s][t] > 0xFF)
                    return false;
                vectors.motionCode[r][s][t] = int8_t(vectorsOut.motionCode[r][s][t]);
                vectors.motionResidual[r][s][t] = uint8_t(vectorsOut.motionResidual[r][s][t]);
            }
        }
    for (int t = 0; t < 2; ++t) {
        if (!Fits<int8_t>(vectorsOut.dmVector[t]))
            return false;
        vectors.dmVector[t] = int8_t(vectorsOut.dmVector[t]);
    }
    // Decided by content, not by macroblock type: a predicted macroblock whose vector fields are
    // all zero also saves the 22 bytes.
    const uint8_t hasVectors = std::memcmp(&vectors, &kNoVectors, sizeof vectors) != 0;

    // Written in room for the largest record, which a tape within its limit has without growing, and cut
    // to what it came to: a byte at a time into the vector costs a check and a move each.
    const size_t start = fData.size();
    fData.resize(start + kLargestRecord);
    // The pointer is taken after the resize, which may move the data when no limit is set.
    RecordWriter record{fData.data() + start};
    const auto refuse = [&] {
        fData.resize(start);
        return false;
    };
    record.Put(out.addressIncrement);
    record.Put(fields);
    record.Put(hasVectors);
    const bool intra = out.type & kMbIntra;
    for (int b = 0; b < kBlocks; ++b) {
        // An uncoded block is left as the reader clears it; a coded one's last position is the last of
        // its non-zero ones, and is not kept.
        if (!(out.codedBlockPattern & (1u << (kBlocks - 1 - b)))) {
            if (out.nonZero[b] || out.lastPosition[b] || out.maxLevel[b] || out.dcSize[b])
                return refuse();
            continue;
        }
        if (out.lastPosition[b] != LastPosition(out.nonZero[b]) || out.maxLevel[b] > 0xFFFF ||
            out.dcSize[b] > 0xFF)
            return refuse();
        record.Put(out.nonZero[b]);
        record.Put(uint16_t(out.maxLevel[b]));
        record.Put(uint8_t(out.dcSize[b]));
        const auto level = [&](int position) {
            const int32_t value = blocks[b][position];
            // -128 is left out of the short form because it marks the long one. A level of 5 takes
            // one byte; 300 and -128 itself take three.
            if (value > kWideLevel && value <= std::numeric_limits<int8_t>::max()) {
                record.Put(int8_t(value));
                return true;
            }
            if (!Fits<int16_t>(value))
                return false;
            record.Put(kWideLevel);
            record.Put(int16_t(value));
            return true;
        };
        // The DC of an intra block is put even when it is zero. If bit 0 of the mask is set too,
        // it is put a second time, which is why a block can have 65 levels.
        bool kept = !intra || level(0);
        // Clearing the lowest set bit each time walks the positions upwards, and the walk ends at
        // the first level that does not fit 16 bits.
        for (uint64_t mask = out.nonZero[b]; mask != 0 && kept; mask &= mask - 1)
            kept = level(__builtin_ctzll(mask));
        if (!kept)
            return refuse();
    }
    if (hasVectors)
        record.Put(vectors);
    // With no coded blocks and no vectors, 17 bytes remain: the address increment, twelve fields
    // and the flag.
    fData.resize(size_t(record.at - fData.data()));
    return true;
}

// Expects an offset taken from an entry that is not kFailed. Only the DC and the non-zero
// positions of coded blocks are written; other levels keep what they held, so users of the blocks
// must go by nonZero.
void MacroblockTape::Replay(uint32_t at, MotionVectorsInParam* vectorsIn, MacroblockOutParam* out,
                            MotionVectorsOutParam* vectorsOut, CoefficientBlocks& blocks) const
{
    const uint8_t* data = fData.data() + at;
    out->addressIncrement = Take<uint32_t>(data);
    const uint8_t* field = data;
    data += kHeadFields;
    out->type = *field++;
    out->codedBlockPattern = *field++;
    out->quantScaleCode = *field++;
    out->frameMotionTypePresent = *field++;
    out->frameMotionType = *field++;
    out->fieldMotionTypePresent = *field++;
    out->fieldMotionType = *field++;
    out->dctTypePresent = *field++;
    out->dctType = *field++;
    vectorsIn->vectorCount = *field++;
    vectorsIn->fieldFormat = *field++;
    vectorsIn->dualPrime = *field;
    const bool hasVectors = Take<uint8_t>(data) != 0;
    // Not part of the record; cleared so that no value from an earlier macroblock stays in it.
    out->quantScaleCodeOut = 0;
    const bool intra = out->type & kMbIntra;
    const auto level = [&] {
        const int8_t value = Take<int8_t>(data);
        return value == kWideLevel ? int32_t(Take<int16_t>(data)) : int32_t(value);
    };
    for (int b = 0; b < kBlocks; ++b) {
        if (!(out->codedBlockPattern & (1u << (kBlocks - 1 - b)))) {
            out->nonZero[b] = 0;
            out->lastPosition[b] = out->maxLevel[b] = out->dcSize[b] = 0;
            continue;
        }
        const uint64_t nonZero = Take<uint64_t>(data);
        out->nonZero[b] = nonZero;
        out->lastPosition[b] = LastPosition(nonZero);
        out->maxLevel[b] = Take<uint16_t>(data);
        out->dcSize[b] = Take<uint8_t>(data);
        // Must be the same condition as in Record, since nothing in the data tells a DC from the
        // levels after it.
        if (intra)
            blocks[b][0] = level();
        for (uint64_t mask = nonZero; mask != 0; mask &= mask - 1)
            blocks[b][__builtin_ctzll(mask)] = level();
    }
    const VectorsRecord vectors = hasVectors ? Take<VectorsRecord>(data) : kNoVectors;
    for (int r = 0; r < 2; ++r)
        for (int s = 0; s < 2; ++s) {
            vectorsOut->verticalFieldSelect[r][s] = vectors.verticalFieldSelect[r][s];
            for (int t = 0; t < 2; ++t) {
                vectorsOut->motionCode[r][s][t] = vectors.motionCode[r][s][t];
                vectorsOut->motionResidual[r][s][t] = vectors.motionResidual[r][s][t];
            }
        }
    vectorsOut->dmVector[0] = vectors.dmVector[0];
    vectorsOut->dmVector[1] = vectors.dmVector[1];
}

bool MacroblockTape::Read(CMpegRdr& reader, const MacroblockInParam* in, MotionVectorsInParam* vectorsIn,
                          MacroblockOutParam* out, MotionVectorsOutParam* vectorsOut,
                          CoefficientBlocks& blocks)
{
    const int64_t firstBit = reader.ConsumedBits();
    if (fMode == Mode::kReplaying) {
        // Entries are used strictly in order. Position, settings and a successful recorded read
        // must all agree before one is replayed.
        if (fNext < fEntries.size() && fEntries[fNext].firstBit == firstBit &&
            fEntries[fNext].inKey == InKey(*in, *vectorsIn) && fEntries[fNext].dataAt != kFailed) {
            const Entry& entry = fEntries[fNext++];
            Replay(entry.dataAt, vectorsIn, out, vectorsOut, blocks);
            // Leaves the reader where parsing would have: from bit 1000, an entry of 57 bits leads
            // to 1057.
            reader.SeekToBit(firstBit + entry.bits);
            return true;
        }
        // A failure is read again: where it leaves the reader and the record is the reader's own.
        fMissed = true;
        fMode = Mode::kOff;
    }
    // Taken before the call, which can write to vectorsIn.
    const uint64_t key = fMode == Mode::kRecording ? InKey(*in, *vectorsIn) : 0;
    const bool read = reader.GetMacroblock(in, vectorsIn, out, vectorsOut, blocks);
    if (fMode != Mode::kRecording)
        return read;
    const int64_t bits = reader.ConsumedBits() - firstBit;
    const size_t at = fData.size();
    // The order counts: at must fit 32 bits and differ from kFailed, and WithinLimit has to pass
    // before Record takes its room. Record is skipped for a failed read, whose outputs are not
    // kept.
    if (in->blockCount != kBlocks || bits < 0 || bits > int64_t(UINT32_MAX) || at >= kFailed ||
        !WithinLimit() || (read && !Record(*vectorsIn, *out, *vectorsOut, blocks))) {
        // What cannot be kept is not replayed: the tape ends before it.
        fMode = Mode::kOff;
        return read;
    }
    // A failed read gets an entry too, marked kFailed, and a replay that reaches it goes back to
    // the reader.
    fEntries.push_back({firstBit, key, uint32_t(bits), read ? uint32_t(at) : kFailed});
    return read;
}

}  // namespace dvdengine
