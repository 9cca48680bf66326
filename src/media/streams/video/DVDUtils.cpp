/*
 * Recognises DVD packs by their start codes and packet lengths, and follows the sector addresses
 * in navigation packs through a VOB file. All file access goes through PackSource, whose reads
 * either deliver the whole range or fail. GetVobAngleInfo hands over to VobWalk, which holds one
 * current sector and its pack; each step replaces both, and the next step is computed from the
 * addresses in that pack. Those addresses are counted in sectors relative to the pack that holds
 * them.
 */
#include "media/streams/video/DVDUtils.h"

#include "core/LException.h"
#include "platform/ByteStream.h"
#include "platform/Errors.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>

namespace dvdutils {

namespace {

using namespace navfield;

// A file's first navigation pack lies within this many bytes, or the file is no VOB.
constexpr int64_t kNavPackSearchBytes = 2 * 1024 * 1024;
// Where the packets of an MPEG-2 pack without stuffing start, and the last place a start code fits.
constexpr size_t kFirstPacket = 14;
constexpr size_t kLastPacketStart = 2042;

platform::BigEndianReader ReaderAt(ConstPack pack, size_t at)
{
    platform::BigEndianReader reader(pack);
    reader.Seek(at);
    return reader;
}

uint8_t U8(ConstPack pack, size_t at)
{
    return ReaderAt(pack, at).U8();
}

uint16_t U16(ConstPack pack, size_t at)
{
    return ReaderAt(pack, at).U16();
}

uint32_t U32(ConstPack pack, size_t at)
{
    return ReaderAt(pack, at).U32();
}

// A private stream 2 packet of the given length and substream at `at`.
bool HasPrivate2(ConstPack pack, size_t at, uint16_t length, uint8_t substream)
{
    // The substream number is the first byte after the six bytes of start code and length.
    return U32(pack, at) == kPrivateStream2StartCode && U16(pack, at + 4) == length &&
           U8(pack, at + 6) == substream;
}

bool HasPackAndSystemHeaders(ConstPack pack)
{
    return U32(pack, 0) == kPackStartCode && U32(pack, kSystemHeader) == kSystemHeaderStartCode;
}

int64_t FindFirst(PackSource& file, bool (*isNav)(ConstPack))
{
    const int64_t length = file.Length();
    // Only a whole number of packs is accepted; an empty source or one that failed to open ends
    // here too.
    if (length <= 0 || length % int64_t(kPackSize) != 0)
        return -1;
    const int64_t readLength = std::min(length, kNavPackSearchBytes);
    std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[size_t(readLength)]);
    if (!bytes)
        LException::Throw(kErrNilPointer);
    if (!file.ReadAt(0, std::span<uint8_t>(bytes.get(), size_t(readLength))))
        return -1;
    for (int64_t offset = 0; offset + int64_t(kPackSize) <= readLength; offset += int64_t(kPackSize)) {
        const ConstPack pack(bytes.get() + offset, kPackSize);
        // Tested before the general pack check, so the search passes over ordinary packs and gives
        // up at the first sector that is neither.
        if (isNav(pack))
            return offset;
        if (!DVDUtils::IsDVDPack(pack))
            return -1;
    }
    return -1;
}

// Reads the pack at `sector` and answers whether it is a navigation pack.
bool ReadNavPack(PackSource& file, int64_t sector, std::array<uint8_t, kPackSize>& pack)
{
    return file.ReadAt(sector * int64_t(kPackSize), pack) && DVDUtils::IsNavPack(ConstPack(pack));
}

// The largest forward search distance of a navigation pack, in sectors; 0 when it has none. A distance of
// 0 would point the walk at the pack it stands on, so it counts as none.
int64_t LargestForwardDistance(ConstPack pack)
{
    int64_t largest = 0;
    for (int i = 0; i < kForwardEntries; ++i) {
        // The mask drops the two top bits, which are not part of the distance.
        const uint32_t distance = U32(pack, kForwardSearch + 4 * size_t(i)) & kSearchDistanceMask;
        if (distance != kNoSearchEntry)
            largest = std::max<int64_t>(largest, distance);
    }
    return largest;
}

int64_t VobLength(ConstPack pack)
{
    // Widened before subtracting, so an end below the start gives a negative length instead of
    // wrapping to a huge one.
    return int64_t(U32(pack, kVobEndPtm)) - int64_t(U32(pack, kVobStartPtm));
}

// The steps of the walk of GetVobAngleInfo, over one file.
class VobWalk {
public:
    // A partial pack at the end of the file is not counted as a sector.
    VobWalk(PackSource& file, std::vector<uint16_t>& vobIDs)
        : fFile(file), fSectors(file.Length() / int64_t(kPackSize)), fVobIDs(vobIDs)
    {
    }

    int32_t Run(int64_t& duration);

private:
    ConstPack Pack() const { return ConstPack(fPack); }
    // Moves to `sector` and reads the navigation pack there. kMoved, kLeft (past the file) or kNotNav.
    enum class Move { kMoved, kLeft, kNotNav };
    Move MoveTo(int64_t sector)
    {
        // Leaving the file changes neither fSector nor fPack. A failed or unsuitable read has
        // already changed fSector, and the walk stops after it.
        if (sector < 0 || sector >= fSectors)
            return Move::kLeft;
        fSector = sector;
        return ReadNavPack(fFile, fSector, fPack) ? Move::kMoved : Move::kNotNav;
    }
    void TakeStretchAngles()
    {
        // Uses the current sector and pack, so it has to follow a successful MoveTo. The stretch's
        // own list is replaced, while the caller's list grows and may hold an id more than once.
        DVDUtils::GetFilteredVobIDs(fFile, fSector, Pack(), fStretchAngles);
        fVobIDs.insert(fVobIDs.end(), fStretchAngles.begin(), fStretchAngles.end());
    }
    bool IsOtherAngleUnit() const
    {
        const uint16_t id = U16(Pack(), kVobId);
        // The angles were collected at the start of the stretch, so a unit counts as another angle
        // only if that pack led to its VOB.
        return (U8(Pack(), kSeamlessCategory) & kInterleavedUnitBit) && id != fLastSeenVob &&
               std::find(fStretchAngles.begin(), fStretchAngles.end(), id) != fStretchAngles.end();
    }

    PackSource& fFile;
    int64_t fSectors = 0;
    std::vector<uint16_t>& fVobIDs;
    std::vector<uint16_t> fStretchAngles;
    std::array<uint8_t, kPackSize> fPack{};
    int64_t fSector = 0;
    uint16_t fLastSeenVob = 0;
};

int32_t VobWalk::Run(int64_t& duration)
{
    // Leading empty sectors, then the first VOB's navigation pack.
    int64_t first = 0;
    std::array<uint8_t, 4> word{};
    // Only the first four bytes of each sector are looked at. If all sectors are empty, first ends
    // at fSectors and the move below fails.
    while (first < fSectors && fFile.ReadAt(first * int64_t(kPackSize), word) &&
           (word[0] | word[1] | word[2] | word[3]) == 0)
        ++first;
    if (MoveTo(first) != Move::kMoved)
        return kErrNoVobAngleInfo;
    int64_t vobLength = VobLength(Pack());
    uint16_t currentVob = U16(Pack(), kVobId);
    TakeStretchAngles();
    bool newVob = true;
    while (fSector < fSectors) {
        if (newVob) {
            const uint32_t start = U32(Pack(), kVobuStartPtm);
            const uint32_t sequenceEnd = U32(Pack(), kVobuSequenceEndPtm);
            // A VOB whose first unit has no forward entry, and whose sequence ends inside that
            // unit, counts only up to the sequence end: start 0, sequence end 3003 and unit end
            // 45000 give 3003.
            if (LargestForwardDistance(Pack()) == 0 && start < sequenceEnd &&
                sequenceEnd < U32(Pack(), kVobuEndPtm))
                vobLength = int64_t(sequenceEnd) - start;
            duration += vobLength;
            newVob = false;
        }
        // To the last unit of this stretch; every step moves forward, so the walk ends.
        for (int64_t distance = LargestForwardDistance(Pack()); distance > 0;
             distance = LargestForwardDistance(Pack())) {
            const Move moved = MoveTo(fSector + distance);
            // Running past the end of the file is a normal finish; this VOB's length has already
            // been added.
            if (moved == Move::kLeft)
                return 0;
            if (moved == Move::kNotNav)
                return kErrNoVobAngleInfo;
        }
        fLastSeenVob = U16(Pack(), kVobId);
        // The end address is that of the unit's last sector, so one more reaches the next unit:
        // from sector 100 with end address 11 to sector 112.
        Move moved = MoveTo(fSector + int64_t(U32(Pack(), kVobuEndAddress)) + 1);
        // Passes over the interleaved units of other angles, so that their VOBs do not add to the
        // duration.
        while (moved == Move::kMoved && IsOtherAngleUnit())
            moved = MoveTo(fSector + int64_t(U32(Pack(), kUnitEndAddress)) + 1);
        if (moved == Move::kLeft)
            return 0;
        if (moved == Move::kNotNav)
            return kErrNoVobAngleInfo;
        const int64_t pending = VobLength(Pack());
        TakeStretchAngles();
        const uint16_t id = U16(Pack(), kVobId);
        // A new stretch of the same VOB collects angles again but adds no time, as the length
        // covers the whole VOB.
        if (id != currentVob) {
            currentVob = id;
            vobLength = pending;
            newVob = true;
        }
    }
    return 0;
}

}  // namespace

bool MemoryPackSource::ReadAt(int64_t offset, std::span<uint8_t> into)
{
    // Comparing with the bytes left, rather than adding offset and size, cannot overflow. An empty
    // read at the very end succeeds.
    if (offset < 0 || offset > int64_t(fBytes.size()) ||
        int64_t(into.size()) > int64_t(fBytes.size()) - offset)
        return false;
    std::copy_n(fBytes.begin() + offset, into.size(), into.begin());
    return true;
}

FilePackSource::FilePackSource(const std::string& path)
{
    fDescriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    // Anything but a regular file keeps the length of -1, which makes ReadAt fail; the destructor
    // still closes its descriptor.
    if (fDescriptor >= 0 && ::fstat(fDescriptor, &info) == 0 && S_ISREG(info.st_mode))
        fLength = int64_t(info.st_size);
}

FilePackSource::~FilePackSource()
{
    if (fDescriptor >= 0)
        ::close(fDescriptor);
}

bool FilePackSource::ReadAt(int64_t offset, std::span<uint8_t> into)
{
    if (fLength < 0 || offset < 0 || int64_t(into.size()) > fLength - offset)
        return false;
    size_t done = 0;
    while (done < into.size()) {
        // pread may deliver less than asked, so the loop goes on from what it has. An interrupted
        // call is repeated, while an end of file, as when the file has shrunk since it was opened,
        // fails the read.
        const ssize_t n =
            ::pread(fDescriptor, into.data() + done, into.size() - done, off_t(offset + int64_t(done)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

bool DVDUtils::IsDVDPack(ConstPack pack)
{
    if (U32(pack, 0) != kPackStartCode)
        return false;
    size_t position = kFirstPacket;
    while (position < kLastPacketStart) {
        const uint32_t code = U32(pack, position);
        // Any other code ends the chain of packets, and the pack then fails the test at the end.
        // One packet of length 2028 passes: 14 + 6 + 2028 = 2048.
        if (code < kSystemHeaderStartCode || code > 0x000001FF)
            break;
        const size_t next = position + 6 + U16(pack, position + 4);
        if (next > kPackSize)
            return false;
        position = next;
    }
    return position == kPackSize;
}

bool DVDUtils::IsNavPack(ConstPack pack)
{
    // The two packets fill the pack without a gap: 38 + 6 + 980 = 1024, and 1024 + 6 + 1018 =
    // 2048.
    return HasPackAndSystemHeaders(pack) && HasPrivate2(pack, kPciPacket, kPciPacketLength, 0) &&
           HasPrivate2(pack, kDsiPacket, kDsiPacketLength, 1);
}

bool DVDUtils::IsHDNavPack(ConstPack pack)
{
    // Three packets here, again end to end: 41 + 6 + 257 = 304, 304 + 6 + 977 = 1287, and 1287 + 6
    // + 755 = 2048.
    return HasPackAndSystemHeaders(pack) && HasPrivate2(pack, 41, 257, 4) && HasPrivate2(pack, 304, 977, 0) &&
           HasPrivate2(pack, 1287, 755, 1);
}

int64_t DVDUtils::FindFirstNavPack(PackSource& file)
{
    return FindFirst(file, &DVDUtils::IsNavPack);
}

int64_t DVDUtils::FindFirstHDNavPack(PackSource& file)
{
    return FindFirst(file, &DVDUtils::IsHDNavPack);
}

void DVDUtils::GetFilteredVobIDs(PackSource& file, int64_t navSector, ConstPack navPack,
                                 std::vector<uint16_t>& vobIDs)
{
    vobIDs.clear();
    const int64_t sectors = std::max<int64_t>(file.Length(), 0) / int64_t(kPackSize);
    if (navSector < 0 || navSector >= sectors || !(U8(navPack, kSeamlessCategory) & kInterleavedUnitBit))
        return;
    const uint16_t ownVob = U16(navPack, kVobId);
    const uint32_t ownUnit = U32(navPack, kNextUnitAddress) & 0x7FFFFFFF;
    // A buffer of its own, because navPack may be a view of the caller's current pack, which must
    // stay intact.
    std::array<uint8_t, kPackSize> pack{};
    for (int angle = 0; angle < kAngles; ++angle) {
        const uint32_t address = U32(navPack, kSeamlessAngles + kSeamlessAngleEntry * size_t(angle));
        // A zero address ends the list, whereas an entry for the own angle's next unit, with the
        // top bit set or beyond the file is merely skipped.
        if (address == 0)
            break;
        if ((address & 0x7FFFFFFF) == ownUnit || (address & 0x80000000u) ||
            navSector + int64_t(address) >= sectors)
            continue;
        // Ends the search but keeps the ids found so far.
        if (!ReadNavPack(file, navSector + int64_t(address), pack))
            break;
        const uint16_t id = U16(ConstPack(pack), kVobId);
        if (id != ownVob)
            vobIDs.push_back(id);
    }
}

int32_t DVDUtils::GetVobAngleInfo(PackSource& file, int64_t& duration, std::vector<uint16_t>& vobIDs)
{
    vobIDs.clear();
    duration = 0;
    // A length of -1 from an unopened file is caught here as well. Errors found later, during the
    // walk, leave the time and ids gathered until then in the outputs.
    if (file.Length() <= int64_t(kPackSize))
        return kErrNoVobAngleInfo;
    return VobWalk(file, vobIDs).Run(duration);
}

}  // namespace dvdutils
