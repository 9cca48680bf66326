#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// Recognition of DVD-Video packs and navigation packs, and the walks over a VOB file that find its first
// navigation pack, its presentation time and the VOB ids of its other angles. Every field is read
// through bounds-checked big-endian access; a pack is always 2,048 bytes.
namespace dvdutils {

constexpr size_t kPackSize = 2048;
using ConstPack = std::span<const uint8_t, kPackSize>;

// The navigation pack's fields, as byte offsets in the whole pack.
namespace navfield {
constexpr size_t kSystemHeader = 14;
constexpr size_t kPciPacket = 38;
constexpr size_t kPciLength = 42;
constexpr size_t kPciSubstream = 44;
constexpr size_t kDsiPacket = 1024;
constexpr size_t kDsiLength = 1028;
constexpr size_t kDsiSubstream = 1030;
constexpr uint16_t kPciPacketLength = 980;
constexpr uint16_t kDsiPacketLength = 1018;
constexpr size_t kPciLbn = 45;
constexpr size_t kPciUserOps = 53;
constexpr size_t kVobuStartPtm = 57;
constexpr size_t kVobuEndPtm = 61;
constexpr size_t kVobuSequenceEndPtm = 65;
constexpr size_t kCellElapsed = 69;
constexpr size_t kNonSeamlessAngles = 105;  // nine 32-bit addresses
constexpr size_t kHighlight = 141;          // 694 bytes of highlight information
constexpr size_t kDsiScr = 1031;
constexpr size_t kDsiLbn = 1035;
constexpr size_t kVobuEndAddress = 1039;
constexpr size_t kReferenceEnds = 1043;  // three 32-bit offsets
constexpr size_t kVobId = 1055;
constexpr size_t kCellId = 1058;
constexpr size_t kDsiCellElapsed = 1059;
constexpr size_t kSeamlessCategory = 1063;
constexpr uint8_t kInterleavedUnitBit = 0x40;
constexpr size_t kUnitEndAddress = 1065;
constexpr size_t kNextUnitAddress = 1069;
constexpr size_t kNextUnitSize = 1073;
constexpr size_t kVobStartPtm = 1075;
constexpr size_t kVobEndPtm = 1079;
constexpr size_t kSeamlessAngles = 1211;  // 9 entries: 32-bit address, 16-bit size
constexpr size_t kSeamlessAngleEntry = 6;
constexpr int kAngles = 9;
constexpr size_t kForwardSearch = 1265;  // 21 entries of 32 bits
constexpr int kForwardEntries = 21;
constexpr size_t kBackwardSearch = 1349;  // 21 entries of 32 bits
constexpr size_t kAudioSync = 1433;       // eight 16-bit entries
constexpr size_t kSubPictureSync = 1449;  // thirty-two 32-bit entries
constexpr uint32_t kSearchDistanceMask = 0x3FFFFFFF;
constexpr uint32_t kNoSearchEntry = 0x3FFFFFFF;
}  // namespace navfield

constexpr uint32_t kPackStartCode = 0x000001BA;
constexpr uint32_t kSystemHeaderStartCode = 0x000001BB;
constexpr uint32_t kPrivateStream2StartCode = 0x000001BF;
constexpr uint32_t kPaddingStartCode = 0x000001BE;

// A VOB walk that finds no navigation pack where one belongs.
constexpr int32_t kErrNoVobAngleInfo = -208;

// Where a walk reads packs from: a file, or bytes in memory for tests and fuzzing.
class PackSource {
public:
    virtual ~PackSource() = default;
    virtual int64_t Length() const = 0;
    // The bytes at `offset`; false when they do not all lie in the source or the read fails.
    virtual bool ReadAt(int64_t offset, std::span<uint8_t> into) = 0;
};

class MemoryPackSource : public PackSource {
public:
    explicit MemoryPackSource(std::span<const uint8_t> bytes) : fBytes(bytes) {}
    int64_t Length() const override { return int64_t(fBytes.size()); }
    bool ReadAt(int64_t offset, std::span<uint8_t> into) override;

private:
    std::span<const uint8_t> fBytes;
};

// A file opened for reading only; Length is -1 and every read fails when it cannot be opened.
class FilePackSource : public PackSource {
public:
    explicit FilePackSource(const std::string& path);
    ~FilePackSource() override;
    FilePackSource(const FilePackSource&) = delete;
    FilePackSource& operator=(const FilePackSource&) = delete;
    int64_t Length() const override { return fLength; }
    bool ReadAt(int64_t offset, std::span<uint8_t> into) override;

private:
    int fDescriptor = -1;
    int64_t fLength = -1;
};

struct DVDUtils {
    // An MPEG-2 pack header without stuffing whose packets end exactly at the end of the pack.
    static bool IsDVDPack(ConstPack pack);
    // Pack header, system header and the PCI and DSI packets of private stream 2 where a DVD-Video
    // navigation pack has them.
    static bool IsNavPack(ConstPack pack);
    static bool IsHDNavPack(ConstPack pack);
    // The byte offset of the first navigation pack in the first 2 MiB, or -1.
    static int64_t FindFirstNavPack(PackSource& file);
    static int64_t FindFirstHDNavPack(PackSource& file);
    // The VOB ids of the other angles reachable from the navigation pack at `navSector`.
    static void GetFilteredVobIDs(PackSource& file, int64_t navSector, ConstPack navPack,
                                  std::vector<uint16_t>& vobIDs);
    // The presentation time of the VOBs of a file (90 kHz ticks) and the VOB ids of other angles; 0, or
    // kErrNoVobAngleInfo.
    static int32_t GetVobAngleInfo(PackSource& file, int64_t& duration, std::vector<uint16_t>& vobIDs);
};

}  // namespace dvdutils
