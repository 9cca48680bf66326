#include "images/compressed/RunCodecs.h"

#include "core/LException.h"
#include "core/Log.h"

#include <bzlib.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

namespace udif {

namespace {

// ADC ------------------------------------------------------------------------------------------------

constexpr size_t kADCBlock = 0x10000;
constexpr size_t kADCTableEntries = 0x10000;
constexpr uint16_t kADCEmpty = 0xFFFF;
constexpr int kADCLongestMatch = 67;
constexpr int kADCChainLimit = 1024;
constexpr int kADCLongestLiteral = 128;
constexpr int kADCShortMatchLongest = 18;
constexpr int kADCShortMatchFarthest = 1024;

// The hash chains of one 64 KiB block: the newest position of each hash, and each position's previous
// one of the same hash.
struct ADCTables {
    uint16_t head[kADCTableEntries];
    uint16_t previous[kADCTableEntries];
};

// One table block serves the usual single writer; a second writer at the same time takes its own.
std::atomic_flag sADCStorageTaken = ATOMIC_FLAG_INIT;

class StADCTables {
public:
    StADCTables()
    {
        static const std::unique_ptr<ADCTables> shared(new (std::nothrow) ADCTables);
        if (shared && !sADCStorageTaken.test_and_set(std::memory_order_acquire)) {
            fTables = shared.get();
            fShared = true;
        } else {
            fOwn.reset(new (std::nothrow) ADCTables);
            fTables = fOwn.get();
        }
        if (!fTables)
            LException::Throw(kErrNilPointer);
    }
    ~StADCTables()
    {
        if (fShared)
            sADCStorageTaken.clear(std::memory_order_release);
    }
    StADCTables(const StADCTables&) = delete;
    StADCTables& operator=(const StADCTables&) = delete;
    ADCTables& operator*() const { return *fTables; }

private:
    ADCTables* fTables = nullptr;
    bool fShared = false;
    std::unique_ptr<ADCTables> fOwn;
};

class ADCBlockCoder {
public:
    ADCBlockCoder(ADCTables& tables, std::span<const uint8_t> block) : fTables(tables), fBlock(block)
    {
        std::fill(std::begin(tables.head), std::end(tables.head), kADCEmpty);
        std::fill(std::begin(tables.previous), std::end(tables.previous), kADCEmpty);
    }

    // Appends the block's codes to `out` from `produced`; kErrNoRoom when `room` runs out.
    int32_t Code(std::span<uint8_t> out, int64_t& produced, int64_t& room)
    {
        int64_t remaining = int64_t(fBlock.size());
        int limit = kADCLongestMatch;
        int literals = 0;
        while (remaining > 0) {
            int matchLength = 0;
            int distance = 0;
            do {
                limit = int(std::min<int64_t>(limit, remaining));
                if (limit > 2)
                    Search(limit, matchLength, distance);
                if (matchLength == 0) {
                    CacheOffsets(1);
                    ++literals;
                    --remaining;
                } else {
                    CacheOffsets(matchLength);
                }
            } while (matchLength == 0 && literals < kADCLongestLiteral && remaining > 0);

            if (literals > 0) {
                if (room <= literals)
                    return kErrNoRoom;
                const size_t start = fPosition - size_t(matchLength) - size_t(literals);
                out[size_t(produced++)] = uint8_t(0x80 | (literals - 1));
                std::memcpy(out.data() + produced, fBlock.data() + start, size_t(literals));
                produced += literals;
                room -= literals + 1;
                literals = 0;
            }
            if (matchLength == 0)
                continue;
            if (matchLength <= kADCShortMatchLongest && distance <= kADCShortMatchFarthest) {
                if (room <= 1)
                    return kErrNoRoom;
                out[size_t(produced++)] = uint8_t(((matchLength - 3) << 2) | ((distance - 1) >> 8));
                out[size_t(produced++)] = uint8_t((distance - 1) & 0xFF);
                room -= 2;
            } else {
                if (room <= 2)
                    return kErrNoRoom;
                out[size_t(produced++)] = uint8_t(0x40 | (matchLength - 4));
                out[size_t(produced++)] = uint8_t((distance - 1) >> 8);
                out[size_t(produced++)] = uint8_t((distance - 1) & 0xFF);
                room -= 3;
            }
            remaining -= matchLength;
        }
        return kNoErr;
    }

private:
    uint8_t At(size_t position) const { return position < fBlock.size() ? fBlock[position] : 0; }

    uint16_t Hash(size_t position) const
    {
        return uint16_t((At(position) << 8) ^ (At(position + 2) << 4) ^ At(position + 1));
    }

    // The longest earlier match at the position, of 3 bytes at least; 0 when none is worth taking.
    void Search(int limit, int& matchLength, int& distance) const
    {
        const size_t p = fPosition;
        int best = 2;
        int bestDistance = 0;
        uint16_t candidate = fTables.head[Hash(p)];
        for (int tries = 0; candidate != kADCEmpty && tries < kADCChainLimit; ++tries) {
            const size_t back = p - candidate;
            if (candidate < p && back > size_t(best) &&
                std::memcmp(fBlock.data() + candidate, fBlock.data() + p, size_t(best) + 1) == 0) {
                int length = best + 1;
                while (length < limit && fBlock[candidate + size_t(length)] == fBlock[p + size_t(length)])
                    ++length;
                best = length;
                bestDistance = int(back);
                if (best >= limit)
                    break;
            }
            candidate = fTables.previous[candidate];
        }
        matchLength = 0;
        if (best == 2 || (best == 3 && bestDistance > kADCShortMatchFarthest))
            return;
        matchLength = best;
        distance = bestDistance;
    }

    void CacheOffsets(int count)
    {
        for (int i = 0; i < count; ++i, ++fPosition) {
            const uint16_t hash = Hash(fPosition);
            fTables.previous[fPosition] = fTables.head[hash];
            fTables.head[hash] = uint16_t(fPosition);
        }
    }

    ADCTables& fTables;
    std::span<const uint8_t> fBlock;
    size_t fPosition = 0;
};

// KC ---------------------------------------------------------------------------------------------------

// Most significant bit first; past the end every bit reads as 0. A field of 0 to 32 bits comes out of the
// 64 bits from its first byte on while those lie inside the input, else bit by bit.
class BitReader {
public:
    explicit BitReader(std::span<const uint8_t> bytes) : fBytes(bytes) {}
    uint32_t Bits(int count)
    {
        const uint64_t byte = fBit >> 3;
        uint32_t value = 0;
        if (count > 0 && byte + sizeof(uint64_t) <= fBytes.size()) {
            uint64_t window = 0;
            std::memcpy(&window, fBytes.data() + byte, sizeof window);
            value = uint32_t((__builtin_bswap64(window) << (fBit & 7)) >> (64 - count));
        } else if (byte < fBytes.size()) {
            value = BitsAtEnd(count);
        }
        fBit += uint64_t(count);
        return value;
    }
    // Whether every bit from here on reads as 0.
    bool Exhausted() const { return fBit >= 8 * uint64_t(fBytes.size()); }

private:
    uint32_t BitsAtEnd(int count) const
    {
        uint32_t value = 0;
        for (uint64_t bit = fBit; bit < fBit + uint64_t(count); ++bit) {
            const uint64_t byte = bit >> 3;
            value = (value << 1) | (byte < fBytes.size() ? (fBytes[byte] >> (7 - (bit & 7))) & 1 : 0);
        }
        return value;
    }

    std::span<const uint8_t> fBytes;
    uint64_t fBit = 0;
};

constexpr int kKCMaxOnes = 10;

// Base and extra bits of a length value, by the number of leading ones (3 and above).
struct KCLengthCode {
    uint32_t base;
    int bits;
};
constexpr KCLengthCode kKCLengths[] = {{11, 3},  {19, 3},  {27, 5},  {59, 6},
                                       {123, 7}, {251, 8}, {507, 9}, {1019, 10}};

uint32_t KCLength(BitReader& in)
{
    int ones = 0;
    while (ones < kKCMaxOnes && in.Bits(1) == 1)
        ++ones;
    if (ones == kKCMaxOnes)
        in.Bits(1);
    switch (ones) {
    case 0: return in.Bits(1);
    case 1: return in.Bits(1) == 0 ? 2 : 3 + in.Bits(1);
    case 2: return in.Bits(1) == 0 ? 5 + in.Bits(1) : 7 + in.Bits(2);
    default: return kKCLengths[ones - 3].base + in.Bits(kKCLengths[ones - 3].bits);
    }
}

uint32_t KCLiteralCount(BitReader& in)
{
    if (in.Bits(1) == 0)
        return 1;
    switch (in.Bits(2)) {
    case 0: return 2;
    case 1: return 3;
    case 2: return 4 + in.Bits(2);
    default: {
        const uint32_t h = in.Bits(4);
        if (h <= 7)
            return 8 + h;
        if (h <= 11)
            return 4 * h - 16 + in.Bits(2);
        return 8 * h - 64 + in.Bits(3);
    }
    }
}

// The distance field's width grows with the output, up to the window's.
struct KCWidthStep {
    uint64_t produced;
    uint64_t window;
    int width;
};
constexpr KCWidthStep kKCWidths[] = {
    {10, 0, 0},         {20, 0, 1},         {40, 0, 2},         {80, 0, 3},           {160, 0, 4},
    {672, 0, 5},        {1000, 0, 6},       {2688, 2048, 7},    {5376, 4096, 8},      {10752, 8192, 9},
    {21504, 16384, 10}, {43008, 32768, 11}, {70000, 65536, 12}, {172032, 131072, 13},
};
constexpr int kKCWidestField = 14;

int KCWidth(uint64_t produced, uint32_t window)
{
    for (const KCWidthStep& step : kKCWidths)
        if (produced <= step.produced || (step.window && window <= step.window))
            return step.width;
    return kKCWidestField;
}

uint64_t KCDistance(uint64_t produced, int width, BitReader& in)
{
    const uint64_t span = uint64_t(1) << width;
    if (in.Bits(1) == 0)
        return 1 + in.Bits(width);
    if (in.Bits(1) == 0)
        return span + 1 + in.Bits(width + 2);
    constexpr uint64_t kOddThreshold = 1664;
    constexpr uint64_t kOddThresholdTaken = 1644;
    int k = width + 4;
    for (int candidate = 1; candidate < width + 4; ++candidate) {
        uint64_t threshold = 5 * span + (uint64_t(1) << candidate);
        if (threshold == kOddThreshold)
            threshold = kOddThresholdTaken;
        if (threshold >= produced) {
            k = candidate;
            break;
        }
    }
    return 5 * span + 1 + in.Bits(k);
}

// A match: `length` bytes repeating the `distance` bytes before them. The caller has checked that both
// lie inside `out`. Pieces of at most `distance` bytes never overlap their source, so each is one copy.
void CopyBack(std::span<uint8_t> out, size_t& produced, size_t distance, size_t length)
{
    uint8_t* at = out.data() + produced;
    produced += length;
    if (distance == 0)
        return;
    if (distance == 1) {
        std::memset(at, at[-1], length);
        return;
    }
    while (length > 0) {
        const size_t piece = std::min(distance, length);
        std::memcpy(at, at - distance, piece);
        at += piece;
        length -= piece;
    }
}

// The bzip2 decoder's memory, kept by each thread for its next run: an image holds thousands of runs, and
// the decoder takes a 64 KiB state and a block of up to 3.6 MB for each. A run asks for the state first,
// then the block; two blocks are kept so that the usual pair comes back with no allocation at all.
class BZip2Memory {
public:
    static BZip2Memory& ForThisThread()
    {
        thread_local BZip2Memory memory;
        return memory;
    }
    // For bz_stream's bzalloc and bzfree.
    static void* Allocate(void* opaque, int items, int size)
    {
        return static_cast<BZip2Memory*>(opaque)->Take(size_t(items) * size_t(size));
    }
    static void Release(void* opaque, void* address) { static_cast<BZip2Memory*>(opaque)->Give(address); }

private:
    static constexpr size_t kKept = 2;
    struct Block {
        std::unique_ptr<std::byte[]> bytes;
        size_t size = 0;
        bool taken = false;
    };

    void* Take(size_t size)
    {
        // The smallest free block that holds the size, else a free one made anew at this size.
        Block* fit = nullptr;
        for (Block& block : fBlocks)
            if (!block.taken && block.size >= size && (!fit || block.size < fit->size))
                fit = &block;
        for (Block& block : fBlocks)
            if (!fit && !block.taken)
                fit = &block;
        if (!fit)
            return std::malloc(size);
        if (fit->size < size) {
            fit->bytes.reset(new (std::nothrow) std::byte[size]);
            fit->size = fit->bytes ? size : 0;
            if (!fit->bytes)
                return nullptr;
        }
        fit->taken = true;
        return fit->bytes.get();
    }
    void Give(void* address)
    {
        for (Block& block : fBlocks)
            if (block.taken && block.bytes.get() == address) {
                block.taken = false;
                return;
            }
        std::free(address);
    }

    std::array<Block, kKept> fBlocks;
};

int32_t BZip2Decompress(std::span<const uint8_t> stored, std::span<uint8_t> data)
{
    bz_stream stream{};
    stream.bzalloc = BZip2Memory::Allocate;
    stream.bzfree = BZip2Memory::Release;
    stream.opaque = &BZip2Memory::ForThisThread();
    if (const int result = BZ2_bzDecompressInit(&stream, 0, 0); result != BZ_OK)
        return result;
    // The library reads and writes through these, and takes no empty buffer as null.
    char none = 0;
    stream.next_in = stored.empty() ? &none : const_cast<char*>(reinterpret_cast<const char*>(stored.data()));
    stream.avail_in = unsigned(stored.size());
    stream.next_out = data.empty() ? &none : reinterpret_cast<char*>(data.data());
    stream.avail_out = unsigned(data.size());
    int result = BZ2_bzDecompress(&stream);
    const bool filled = stream.avail_out == 0;
    BZ2_bzDecompressEnd(&stream);
    // The stream ends early or goes on past the data: either way the run does not give its length.
    if (result == BZ_OK)
        return filled ? BZ_OUTBUFF_FULL : BZ_UNEXPECTED_EOF;
    if (result != BZ_STREAM_END)
        return result;
    return filled ? kNoErr : kErrParam;
}

int32_t LibraryCompress(uint32_t type, std::span<const uint8_t> data, std::span<uint8_t> stored,
                        int64_t& length)
{
    const size_t n = data.size();
    if (type == kRunBZip2) {
        const int blockSize = int(std::clamp<size_t>(n / 100000, 1, 9));
        unsigned int produced = unsigned(stored.size());
        const int result = BZ2_bzBuffToBuffCompress(
            reinterpret_cast<char*>(stored.data()), &produced,
            const_cast<char*>(reinterpret_cast<const char*>(data.data())), unsigned(n), blockSize, 0, 0);
        length = produced;
        return result == BZ_OK ? kNoErr : result;
    }
    uLongf produced = uLongf(stored.size());
    const int result = compress2(stored.data(), &produced, data.data(), uLong(n), 1);
    length = int64_t(produced);
    return result == Z_OK ? kNoErr : result;
}

}  // namespace

int32_t MLZCompressData(std::span<const uint8_t> data, std::span<uint8_t> out, int64_t& room)
{
    StADCTables tables;
    room = std::min<int64_t>(room, int64_t(out.size()));
    int64_t produced = 0;
    int32_t result = kNoErr;
    for (size_t start = 0; start < data.size() && result == kNoErr; start += kADCBlock) {
        ADCBlockCoder coder(*tables, data.subspan(start, std::min(kADCBlock, data.size() - start)));
        result = coder.Code(out, produced, room);
    }
    room = produced;
    return result;
}

int32_t MLZDecompressData(std::span<const uint8_t> in, std::span<uint8_t> out)
{
    size_t read = 0;
    size_t produced = 0;
    while (produced < out.size()) {
        if (read >= in.size())
            return kErrRunDamaged;
        const uint8_t code = in[read++];
        if (code & 0x80) {
            const size_t count = size_t(code & 0x7F) + 1;
            if (count > in.size() - read || count > out.size() - produced)
                return kErrRunDamaged;
            std::memcpy(out.data() + produced, in.data() + read, count);
            read += count;
            produced += count;
            continue;
        }
        size_t length = 0;
        size_t distance = 0;
        if (code & 0x40) {
            if (in.size() - read < 2)
                return kErrRunDamaged;
            length = size_t(code & 0x3F) + 4;
            distance = (size_t(in[read]) << 8 | in[read + 1]) + 1;
            read += 2;
        } else {
            if (in.size() - read < 1)
                return kErrRunDamaged;
            length = size_t((code >> 2) & 0x0F) + 3;
            distance = (size_t(code & 0x03) << 8 | in[read]) + 1;
            read += 1;
        }
        if (length > out.size() - produced || distance > produced)
            return kErrRunDamaged;
        CopyBack(out, produced, distance, length);
    }
    return kNoErr;
}

namespace {

// Past the end of the input every bit is 0, and from where a literal may come those bits spell a literal
// zero byte, then a match of three bytes one back, over and over: the rest of the output is zeros, and
// the run ends exactly only where a last match or a last literal fills it. A short or damaged run would
// otherwise be decoded pair by pair over its whole length.
int32_t KCZeroTail(std::span<uint8_t> out, size_t produced)
{
    constexpr size_t kPair = 4;
    const size_t left = out.size() - produced;
    const size_t filled = left - left % kPair + (left % kPair ? 1 : 0);
    std::fill_n(out.begin() + ptrdiff_t(produced), filled, uint8_t(0));
    return left % kPair <= 1 ? kNoErr : kErrRunDamaged;
}

}  // namespace

int32_t KCDecompressData(std::span<const uint8_t> in, std::span<uint8_t> out, uint32_t window)
{
    BitReader bits(in);
    size_t produced = 0;
    bool literalAllowed = true;
    while (produced < out.size()) {
        if (literalAllowed && bits.Exhausted())
            return KCZeroTail(out, produced);
        const uint32_t value = KCLength(bits);
        if (value == 0 && literalAllowed) {
            const size_t count = KCLiteralCount(bits);
            if (count > out.size() - produced)
                return kErrRunDamaged;
            for (size_t i = 0; i < count; ++i)
                out[produced++] = uint8_t(bits.Bits(8));
            constexpr size_t kLongestLiteral = 63;
            literalAllowed = count == kLongestLiteral;
            continue;
        }
        const size_t length = value + (literalAllowed ? 2 : 3);
        const uint64_t distance = KCDistance(produced, KCWidth(produced, window), bits);
        if (length > out.size() - produced || distance > produced)
            return kErrRunDamaged;
        CopyBack(out, produced, size_t(distance), length);
        literalAllowed = true;
    }
    return kNoErr;
}

int32_t Compress(Run& run, std::span<const uint8_t> data, std::span<uint8_t> stored)
{
    run.storedLength = 0;
    if (run.sectorCount == 0)
        return kNoErr;
    const int64_t n = run.sectorCount * kSectorSize;
    if (n > int64_t(data.size()) || n > int64_t(stored.size()))
        return kErrParam;
    data = data.first(size_t(n));
    if (std::all_of(data.begin(), data.end(), [](uint8_t byte) { return byte == 0; })) {
        run.type = kRunZero;
        run.storedOffset = 0;
        return kNoErr;
    }
    // A coder's result must stay within 99 % of the run, or the run is stored as it is.
    int64_t room = 99 * n / 100;
    int64_t length = 0;
    bool coded = false;
    try {
        if (run.type == kRunADCOld || run.type == kRunADC) {
            coded = MLZCompressData(data, stored.first(size_t(room)), room) == kNoErr && room < n;
            length = room;
            run.type = kRunADC;
        } else if (run.type != kRunKC) {
            const uint32_t type = run.type == kRunBZip2 ? kRunBZip2 : kRunZlib;
            coded = LibraryCompress(type, data, stored.first(size_t(room)), length) == kNoErr && length < n;
            run.type = type;
        }
    } catch (...) {
        LogCaught();
        return kErrParam;
    }
    if (!coded) {
        std::memcpy(stored.data(), data.data(), size_t(n));
        run.type = kRunRaw;
        length = n;
    }
    run.storedLength = length;
    if (length == 0)
        run.storedOffset = 0;
    return kNoErr;
}

int32_t Decompress(const Run& run, std::span<const uint8_t> stored, std::span<uint8_t> data)
{
    if (run.sectorCount == 0)
        return kNoErr;
    const int64_t n = run.sectorCount * kSectorSize;
    if (n > int64_t(data.size()) || run.storedLength > int64_t(stored.size()))
        return kErrParam;
    data = data.first(size_t(n));
    stored = stored.first(size_t(run.storedLength));
    switch (run.type) {
    case kRunADCOld:
    case kRunADC: return MLZDecompressData(stored, data);
    case kRunKC: {
        constexpr uint32_t kOldFormWindow = 10240;
        return KCDecompressData(stored, data, kOldFormWindow);
    }
    case kRunZlib: {
        uLongf produced = uLongf(n);
        const int result = uncompress(data.data(), &produced, stored.data(), uLong(stored.size()));
        if (result != Z_OK)
            return result;
        return int64_t(produced) == n ? kNoErr : kErrParam;
    }
    case kRunBZip2: return BZip2Decompress(stored, data);
    case kRunZero:
    case kRunIgnore:
    case kRunUnused: std::fill(data.begin(), data.end(), uint8_t(0)); return kNoErr;
    case kRunRaw:
        if (int64_t(stored.size()) != n)
            return kErrParam;
        std::memcpy(data.data(), stored.data(), size_t(n));
        return kNoErr;
    default: return kErrParam;
    }
}

}  // namespace udif
