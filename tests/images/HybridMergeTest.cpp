// Merged ISO 9660 + Mac images: the partition map laid over the ISO system area, and whole images read
// back by the outside ISO and HFS tools.

#include "core/LException.h"
#include "images/CMergedImageTrackData.h"
#include "images/UHybridMerge.h"
#include "platform/Errors.h"
#include "support/Shell.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;
using namespace UHybridMerge;

namespace {

// Reads big-endian, the byte order of Apple partition maps.
uint32_t Get32(const std::vector<uint8_t>& bytes, size_t at)
{
    return uint32_t{bytes[at]} << 24 | uint32_t{bytes[at + 1]} << 16 | uint32_t{bytes[at + 2]} << 8 |
           bytes[at + 3];
}

// Writes the value big-endian from its last byte to its first; bits that do not fit the width are
// dropped.
void Put(std::vector<uint8_t>& bytes, size_t at, uint32_t value, int width)
{
    for (int i = width - 1; i >= 0; --i, value >>= 8)
        bytes[at + i] = static_cast<uint8_t>(value);
}

// Block 0 and `entries` map entries of `blockSize` bytes; entry 1 is the map itself, the others start
// after it.
std::vector<uint8_t> ExistingMap(uint32_t blockSize, uint32_t entries)
{
    std::vector<uint8_t> bytes(kMapBufferSize + 2 * blockSize, 0);
    // Entry i occupies block i, after block 0. The loop stops before an entry that would not fit
    // whole, and a block size of zero writes no entries at all, leaving only block 0 to be judged.
    for (uint32_t i = 1; blockSize > 0 && i <= entries && (i + 1) * blockSize <= bytes.size(); ++i) {
        Put(bytes, i * blockSize, 0x504D, 2);
        Put(bytes, i * blockSize + 4, entries, 4);
        // With 63 entries, entry 2 starts at block 65.
        Put(bytes, i * blockSize + 8, i == 1 ? 1 : entries + i, 4);
    }
    // Block 0 is the driver descriptor: its "ER" mark, the block size at byte 2, the number of
    // blocks at 4, the number of drivers at 16 and the driver records from byte 18 on, 8 bytes
    // each.
    Put(bytes, 0, 0x4552, 2);
    Put(bytes, 2, blockSize, 2);
    Put(bytes, 4, 1000, 4);
    Put(bytes, 16, 2, 2);
    Put(bytes, 18, 0, 4);  // a driver with no start
    Put(bytes, 26, 70, 4);
    return bytes;
}

}  // namespace

TEST(HybridMerge, ExistingMapsAreShiftedOrRefused)
{
    struct Case {
        uint32_t blockSize;
        uint32_t entries;
        int32_t code;
        // In 2048-byte sectors, counting block 0 as well as the entries.
        int32_t mapSectors;
    };
    // 63 entries and block 0 take 64 * 512 bytes, exactly the 16 sectors of the ISO system area;
    // one entry more would reach the first volume descriptor in sector 16. The last two cases have
    // block sizes that do not fit 2048-byte sectors.
    for (const Case& each : {Case{512, 63, 0, 16}, Case{512, 64, kErrParam, 0}, Case{2048, 3, 0, 4},
                             Case{0, 3, kErrParam, 0}, Case{700, 3, kErrParam, 0}}) {
        SCOPED_TRACE(each.blockSize * 1000 + each.entries);
        tMergeMap map;
        const int64_t iso = 100;
        ASSERT_EQ(BuildMergeMap(ExistingMap(each.blockSize, each.entries), iso, 50, map), each.code);
        if (each.code != 0)
            continue;
        EXPECT_EQ(map.mapSectors, each.mapSectors);
        // The Mac part moves behind the 100 ISO sectors, and the map counts in its own blocks: 100
        // * 2048 / 512 = 400 blocks, or 100 when a block is 2048 bytes.
        const uint32_t shift = static_cast<uint32_t>(iso * 2048 / each.blockSize);
        EXPECT_EQ(Get32(map.buffer, 4), 1000 + shift);
        // Zero means that the driver has no start, so it must not be shifted into a real place.
        EXPECT_EQ(Get32(map.buffer, 18), 0u);
        EXPECT_EQ(Get32(map.buffer, 26), 70 + shift);
        EXPECT_EQ(Get32(map.buffer, each.blockSize + 8), 1u);  // the map's own entry stays
        // With 512-byte blocks this is 63 + 2 + 400 = 465, and with blocks of 2048 bytes 3 + 2 +
        // 100 = 105.
        EXPECT_EQ(Get32(map.buffer, 2 * each.blockSize + 8), each.entries + 2 + shift);
    }
}

TEST(HybridMerge, BareVolumesGetANewMapAndPCImagesAreRefused)
{
    std::vector<uint8_t> bare(kMapBufferSize, 0);
    tMergeMap map;
    // The arguments are the sectors of the ISO part and of the Mac part, here 40 and 10.
    ASSERT_EQ(BuildMergeMap(bare, 40, 10, map), 0);
    // Block 0 and two entries take 3 * 512 = 1536 bytes, which one sector holds.
    EXPECT_EQ(map.mapSectors, 1);
    // (40 + 10) * 4 = 200.
    EXPECT_EQ(Get32(map.buffer, 4), 200u);  // the whole merged track in 512-byte blocks
    // Entry 2 is the Mac volume, which starts after the ISO part at block 40 * 4 = 160 and is 10 *
    // 4 = 40 blocks long.
    EXPECT_EQ(Get32(map.buffer, 2 * 512 + 8), 160u);
    EXPECT_EQ(Get32(map.buffer, 2 * 512 + 12), 40u);

    // The mark of a PC boot sector is enough for a refusal, even where the rest of the volume is
    // blank.
    bare[510] = 0x55;
    bare[511] = 0xAA;
    EXPECT_EQ(BuildMergeMap(bare, 40, 10, map), kErrParam);
    // A map longer than the ISO part would be dropped by the read.
    EXPECT_EQ(BuildMergeMap(ExistingMap(2048, 3), 2, 10, map), kErrParam);
}

TEST(HybridMerge, ChunksAcrossThePartsCarryTheMapAtTheUserDataOffset)
{
    tMergeMap map;
    map.buffer.assign(kMapBufferSize, 0);
    // Each map byte carries the number of its sector with the top bit set. That bit keeps it apart
    // from the letters 'I' and 'M' that the two sources fill in, so every byte of the result shows
    // where it came from.
    for (size_t i = 0; i < map.buffer.size(); ++i)
        map.buffer[i] = static_cast<uint8_t>(0x80 | (i / kMapSectorSize));
    map.mapSectors = 2;
    const int64_t isoSectors = 3;
    struct Case {
        int32_t sectorSize;
        uint8_t mode;
        int32_t offset;
    };
    // The offset is where the 2048 bytes of user data begin in a sector: after an 8-byte subheader
    // in the 2056-byte form, after 12 bytes of sync and 4 of header in raw mode 1, and after those
    // 16 and the subheader in raw mode 2.
    for (const Case& each : {Case{2048, 1, 0}, Case{2056, 2, 8}, Case{2352, 1, 16}, Case{2352, 2, 24}}) {
        SCOPED_TRACE(each.sectorSize * 10 + each.mode);
        std::vector<std::pair<char, int64_t>> reads;
        // Makes a reader that logs its calls and fills the sectors with its letter. The letter is
        // captured by value, because the parameter is gone by the time the reader is called.
        auto source = [&](char which) {
            return [&, which](int64_t first, int64_t count, std::span<uint8_t> out) {
                reads.emplace_back(which, first);
                std::fill(out.begin(), out.begin() + count * each.sectorSize, static_cast<uint8_t>(which));
                return 0;
            };
        };
        std::vector<uint8_t> out(5 * static_cast<size_t>(each.sectorSize));
        // Five sectors from track sector 1 on: 1 and 2 come from the ISO part, which has 3, and 3
        // to 5 are sectors 0 to 2 of the Mac part.
        ASSERT_EQ(ReadMergedSectors(map, isoSectors, each.sectorSize, each.mode, source('I'), source('M'), 1,
                                    5, out),
                  0);
        // One call for each part, with the Mac part's sectors numbered from its own start.
        EXPECT_EQ(reads, (std::vector<std::pair<char, int64_t>>{{'I', 1}, {'M', 0}}));
        const auto at = [&](int64_t sector, int32_t byte) { return out[sector * each.sectorSize + byte]; };
        // Track sector 1 (the chunk's first) holds map sector 1; track sector 2 is plain ISO data.
        EXPECT_EQ(at(0, each.offset), 0x81);
        // The map fills the user data to its last byte, while the bytes before it, such as sync
        // and header, stay as the source gave them.
        EXPECT_EQ(at(0, each.offset + 2047), 0x81);
        if (each.offset > 0) {
            EXPECT_EQ(at(0, each.offset - 1), 'I');
        }
        // The map has two sectors, 0 and 1, so track sector 2 must come through unchanged.
        EXPECT_EQ(at(1, each.offset), 'I');
        EXPECT_EQ(at(2, 0), 'M');
        EXPECT_EQ(at(4, each.sectorSize - 1), 'M');
    }
}

class HybridMergeFiles : public testing::Test {
protected:
    PrivateHome home;  // the HFS tools keep their current volume in the home folder
    TempFolder temp;
};

TEST_F(HybridMergeFiles, MergedImageReadsAsISOAndAsHFS)
{
    // Neither size is a multiple of 2048, so reading the files back also checks that their exact
    // lengths survive.
    const std::vector<uint8_t> isoData = RandomBytes(70000, 3);
    const std::vector<uint8_t> macData = RandomBytes(50000, 4);
    WriteBytes(temp / "isotree" / "DATA.BIN", isoData);
    WriteBytes(temp / "mac.bin", macData);
    const fs::path iso = temp / "iso.img";
    const fs::path mac = temp / "mac.img";
    ShellOutput("genisoimage -quiet -V ISOSIDE -o " + Quoted(iso) + " " + Quoted(temp / "isotree"));
    ShellOutput("dd if=/dev/zero of=" + Quoted(mac) + " bs=2048 count=1024 2>&1");
    ShellOutput("hformat -l MacSide " + Quoted(mac) + " && hcopy -r " + Quoted(temp / "mac.bin") +
                " :Mac.bin && humount");
    // Kept to prove that merging only reads its sources; the map has to be laid over a copy.
    const std::vector<uint8_t> isoBefore = ReadBytes(iso);
    const std::vector<uint8_t> macBefore = ReadBytes(mac);

    const fs::path merged = temp / "merged.img";
    ASSERT_EQ(WriteMergedImage(iso, mac, merged), 0);
    // The map goes into the unused system area at the front of the ISO part, so the merged image
    // is no longer than its two parts together.
    EXPECT_EQ(fs::file_size(merged), isoBefore.size() + macBefore.size());
    EXPECT_EQ(ReadBytes(iso), isoBefore);
    EXPECT_EQ(ReadBytes(mac), macBefore);

    EXPECT_NE(ShellOutput("isoinfo -l -i " + Quoted(merged)).find("DATA.BIN;1"), std::string::npos);
    ShellOutput("isoinfo -i " + Quoted(merged) + " -x '/DATA.BIN;1' > " + Quoted(temp / "iso-out"));
    EXPECT_EQ(ReadBytes(temp / "iso-out"), isoData);

    // Asks for the first HFS partition, which can only be found by way of the partition map, so
    // this checks the map's start as well as the volume's data.
    const std::string mount = ShellOutput("hmount " + Quoted(merged) + " 1");
    EXPECT_NE(mount.find("MacSide"), std::string::npos) << mount;
    EXPECT_NE(ShellOutput("hls").find("Mac.bin"), std::string::npos);
    ShellOutput("hcopy -r :Mac.bin " + Quoted(temp / "mac-out") + " && humount");
    EXPECT_EQ(ReadBytes(temp / "mac-out"), macData);
}

TEST_F(HybridMergeFiles, BadSourcesLeaveNothingAndKeepTheOldOutput)
{
    const fs::path iso = temp / "iso.img";
    const fs::path pc = temp / "pc.img";
    const fs::path ragged = temp / "ragged.img";
    WriteBytes(iso, std::vector<uint8_t>(20 * 2048, 0));
    // Whole sectors with a PC boot mark, so that only the mark can be the reason for the refusal.
    std::vector<uint8_t> pcBytes(8 * 2048, 0);
    pcBytes[510] = 0x55;
    pcBytes[511] = 0xAA;
    WriteBytes(pc, pcBytes);
    // 3000 bytes are not a whole number of 2048-byte sectors.
    WriteBytes(ragged, std::vector<uint8_t>(3000, 1));
    const fs::path output = temp / "out.img";
    WriteText(output, "old");

    EXPECT_EQ(WriteMergedImage(iso, pc, output), kErrParam);
    EXPECT_EQ(WriteMergedImage(iso, ragged, output), kErrParam);
    EXPECT_EQ(WriteMergedImage(temp / "missing.img", iso, output), kErrFileNotFound);
    // The same pair gave kErrParam above, so this answer shows that the output is compared with
    // the inputs before the contents are judged.
    EXPECT_EQ(WriteMergedImage(iso, pc, iso), kErrOutputIsInput);
    // The earlier calls failed with this path as their output, and the file there must have
    // survived each of them.
    EXPECT_EQ(ReadText(output), "old");
    EXPECT_EQ(ReadBytes(pc), pcBytes);
    int files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(temp.Path()))
        ++files;
    // The two images, the ragged one and the old output.
    EXPECT_EQ(files, 4);  // no side file left behind
}

TEST_F(HybridMergeFiles, SourcesAreClassifiedByTheirVolumes)
{
    WriteText(temp / "tree" / "a.txt", "a");
    const fs::path iso = temp / "iso.img";
    const fs::path mac = temp / "mac.img";
    const fs::path hybrid = temp / "hybrid.img";
    ShellOutput("genisoimage -quiet -o " + Quoted(iso) + " " + Quoted(temp / "tree"));
    ShellOutput("dd if=/dev/zero of=" + Quoted(mac) + " bs=2048 count=512 2>&1 && hformat -l Mac " +
                Quoted(mac) + " && humount");
    ASSERT_EQ(WriteMergedImage(iso, mac, hybrid), 0);
    // Two full sectors of text: large enough to be read as an image, yet holding neither kind of
    // volume.
    WriteText(temp / "text.txt", std::string(4096, 'x'));
    struct Case {
        fs::path file;
        bool iso, mac;
    };
    for (const Case& each : {Case{iso, true, false}, Case{mac, false, true}, Case{hybrid, true, true},
                             Case{temp / "text.txt", false, false}}) {
        SCOPED_TRACE(each.file.filename().string());
        const tMergeSourceKind kind = ClassifySource(each.file);
        // This holds for the text file too: readable says only that the file could be examined,
        // not that a volume was found.
        EXPECT_TRUE(kind.readable);
        EXPECT_EQ(kind.iso, each.iso);
        EXPECT_EQ(kind.mac, each.mac);
        EXPECT_EQ(kind.IsHybrid(), each.iso && each.mac);
    }
    EXPECT_FALSE(ClassifySource(temp / "missing.img").readable);
}

namespace {

// Sectors of 2,048 bytes held in memory.
class CMemorySectors : public CRecordableTrackData {
public:
    explicit CMemorySectors(std::vector<uint8_t> bytes) : fBytes(std::move(bytes)) {}
    // Rounds down, so bytes after the last full sector are not counted.
    int64_t GetNumSectors() override { return static_cast<int64_t>(fBytes.size() / 2048); }
    int32_t GetSectorSize() override { return 2048; }
    void ReadSectors(uint8_t* buffer, int64_t first, int32_t count) override
    {
        // The caller keeps first + count within GetNumSectors and provides count * 2048 bytes.
        std::copy_n(fBytes.begin() + first * 2048, count * 2048, buffer);
    }

private:
    std::vector<uint8_t> fBytes;
};

}  // namespace

TEST_F(HybridMergeFiles, TrackDataDeliversTheSameSectorsAsTheMergedFile)
{
    WriteText(temp / "tree" / "a.txt", "a");
    const fs::path iso = temp / "iso.img";
    const fs::path mac = temp / "mac.img";
    ShellOutput("genisoimage -quiet -o " + Quoted(iso) + " " + Quoted(temp / "tree"));
    ShellOutput("dd if=/dev/zero of=" + Quoted(mac) + " bs=2048 count=500 2>&1 && hformat -l Mac " +
                Quoted(mac) + " && humount");
    ASSERT_EQ(WriteMergedImage(iso, mac, temp / "merged.img"), 0);
    const std::vector<uint8_t> merged = ReadBytes(temp / "merged.img");

    // The track takes ownership of both parts, and either could be another kind of track data that
    // is not in a file.
    CMergedImageTrackData track(std::make_unique<CMemorySectors>(ReadBytes(iso)),
                                std::make_unique<CMemorySectors>(ReadBytes(mac)));
    // Nothing can be read before PrepareToWrite; the null buffer does no harm, because the call
    // has to throw before it writes.
    EXPECT_THROW(track.ReadSectors(nullptr, 0, 1), LException);
    track.PrepareToWrite(nullptr);
    ASSERT_EQ(track.GetNumSectors() * 2048, static_cast<int64_t>(merged.size()));
    std::vector<uint8_t> read(merged.size());
    // In uneven chunks, one of them across the end of the ISO part.
    for (int64_t at = 0; at < track.GetNumSectors(); at += 37) {
        // The last chunk is cut to what is left, as the total need not be a multiple of 37.
        const auto count = static_cast<int32_t>(std::min<int64_t>(37, track.GetNumSectors() - at));
        track.ReadSectors(read.data() + at * 2048, at, count);
    }
    EXPECT_EQ(read, merged);
    track.DoneWriting();

    std::vector<uint8_t> pc(4 * 2048, 0);
    pc[510] = 0x55;
    pc[511] = 0xAA;
    CMergedImageTrackData refused(std::make_unique<CMemorySectors>(ReadBytes(iso)),
                                  std::make_unique<CMemorySectors>(pc));
    // The constructor accepts the PC image, and the refusal comes only when writing is prepared.
    // There it is an exception, where BuildMergeMap returns an error code.
    EXPECT_THROW(refused.PrepareToWrite(nullptr), LException);
}
