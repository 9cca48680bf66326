// File-system tests against blkid on images that the system's format tools make, and on the layouts
// that no tool here makes (HFS+, partition maps, UFS labels), built field by field.
#include "support/images/ImageFixtures.h"

#include "images/CImageReader.h"
#include "images/UFileSystemDetector.h"
#include "platform/ByteStream.h"
#include "platform/Errors.h"

#include <gmock/gmock.h>

#include <map>
#include <set>

namespace fs = std::filesystem;

namespace {

using Writer = platform::Writer<platform::ByteOrder::kBigEndian>;
using Detector = UFileSystemDetector;

// What the tests found, by blkid's names of the file systems.
struct Found {
    // A key is present only when that system's finder answered true, so counting a key asks "was
    // it found", while its value may be empty for a volume without a name.
    std::map<std::string, std::string> names;  // file system → volume name
    uint32_t kind = 0;
    // In 512-byte blocks from the start of the image, and set by the HFS+ finder alone; the starts
    // the other finders give go to a local variable and are dropped.
    int32_t start = 0;
};

// Runs the finders one after another over the same image. They share one buffer, and most of them
// one name, so each result is copied into the map before the next finder runs.
Found Detect(platform::ByteSource& image, int32_t first = 0)
{
    CImageSourceReader reader(image);
    std::vector<uint8_t> buffer(Detector::kBufferSize);
    Found found;
    std::array<uint8_t, 28> hfsName{};
    TCFString name;
    int32_t start = 0;
    uint16_t revision = 0;
    // The HFS name is a Pascal string: byte 0 is the length and the text follows, which leaves
    // room for 27 characters in the 28 bytes.
    if (Detector::FindHFSVolume(&reader, buffer.data(), hfsName, start, first))
        found.names["hfs"] = std::string(reinterpret_cast<const char*>(hfsName.data()) + 1, hfsName[0]);
    if (Detector::FindHFSPlusVolume(&reader, buffer.data(), name, found.start, first))
        found.names["hfsplus"] = name.UTF8();
    if (Detector::FindUFSVolume(&reader, buffer.data(), name, start, first))
        found.names["ufs"] = name.UTF8();
    if (Detector::FindMSDOSVolume(&reader, buffer.data(), name, start, first))
        found.names["vfat"] = name.UTF8();
    if (Detector::FindISOVolume(&reader, buffer.data(), name, found.kind, first))
        found.names["iso9660"] = name.UTF8();
    // The UDF finder takes no first block, so it can only be asked about a volume that begins with
    // the image.
    if (first == 0 && Detector::FindUDFVolume(&reader, buffer.data(), name, revision))
        found.names["udf"] = name.UTF8();
    return found;
}

// Turns blkid's KEY=value lines into a map. The "|| true" keeps a failing exit status, which blkid
// gives when it recognises nothing, from becoming the status of the whole command.
std::map<std::string, std::string> Blkid(const fs::path& image)
{
    std::map<std::string, std::string> fields;
    const std::string output = ShellOutput("blkid -p -o export " + Quoted(image) + " || true");
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        const size_t equals = line.find('=');
        if (equals == std::string::npos)
            continue;
        std::string value;
        for (size_t i = equals + 1; i < line.size(); ++i)
            value += line[i] == '\\' && i + 1 < line.size() ? line[++i] : line[i];
        fields[line.substr(0, equals)] = value;
    }
    return fields;
}

class FileSystemDetector : public SampleFolderTest {};

TEST_F(FileSystemDetector, AgreesWithBlkidOnImagesOfTheFormatTools)
{
    const std::string source = Quoted(fTemp / "source");
    const struct {
        std::string make;  // $I is the image
        std::set<std::string> systems;
        // Null means that the name must equal blkid's label.
        const char* name = nullptr;  // where the volume's name is not blkid's label
    } cases[] = {
        {"genisoimage -quiet -V PRIMARY -o $I " + source, {"iso9660"}},
        {"genisoimage -quiet -J -V 'Joliet Name' -o $I " + source, {"iso9660"}},
        {"genisoimage -quiet -udf -V BRIDGE -o $I " + source, {"iso9660", "udf"}},
        {"truncate -s 4M $I && mkudffs --label='UDF Label' $I", {"udf"}},
        {"truncate -s 4M $I && mkudffs --lvid=Logical --vid=Primary $I", {"udf"}},
        // A logical volume named with the format tools' placeholder gives the primary volume's name,
        // where blkid shows the placeholder.
        {"truncate -s 4M $I && mkudffs --lvid=LOGICAL_VOLUME_ID --vid=Primary $I", {"udf"}, "Primary"},
        {"mkfs.fat -C -n FATLABEL $I 2048", {"vfat"}},
        {"mkfs.fat -C -F 32 -n FAT32LBL $I 40000", {"vfat"}},
        {"mkfs.fat -C $I 2048", {"vfat"}},
        {"truncate -s 4M $I && hformat -l 'HFS Label' $I", {"hfs"}},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.make);
        const fs::path image = fTemp / "image.img";
        MakeImageBy(each.make, image);
        // Not const, because operator[] is used below: a volume for which blkid prints no LABEL
        // then compares as an empty name instead of throwing.
        auto blkid = Blkid(image);
        auto reader = Open(image);
        const Found found = Detect(*reader);
        std::set<std::string> systems;
        for (const auto& [system, name] : found.names)
            systems.insert(system);
        // The whole sets are compared, so a system found by mistake fails the test as surely as
        // one that was overlooked.
        EXPECT_EQ(systems, each.systems);
        // On a bridge image blkid names one type although two systems are there, so only that
        // one's name is compared. The assertion must come first, since at() below throws for a
        // system that was not found.
        ASSERT_TRUE(found.names.count(blkid["TYPE"])) << blkid["TYPE"];
        EXPECT_EQ(found.names.at(blkid["TYPE"]), each.name ? each.name : blkid["LABEL"]);
    }
}

TEST_F(FileSystemDetector, VideoDiscKindsComeFromTheRootFoldersOfThePathTable)
{
    const struct {
        std::vector<std::string> folders;
        uint32_t kind;
        // A path table record takes 8 bytes plus the folder's name. Even with names cut to 8
        // characters, 300 folders need 300 * 16 = 4800 bytes, more than two sectors of 2048, and
        // VIDEO_TS sorts after them all.
        int othersBefore = 0;  // root folders that sort before them, spilling the table past a sector
        int nested = 0;        // folders in one of them: xorriso writes their records before the table
    } cases[] = {
        {{"MPEGAV", "VCD"}, kVideoCDImage},
        {{"MPEG2", "SVCD"}, kSuperVideoCDImage},
        {{"VCD"}, 0},  // no video folder: neither
        {{"VIDEO_TS"}, kDVDVideoImage},
        {{"OTHER"}, 0},
        {{"VIDEO_TS"}, kDVDVideoImage, 300},
        // The table's place, 148 and above, read as a signed number would be one below zero.
        {{"VIDEO_TS"}, kDVDVideoImage, 0, 130},
    };
    for (const auto& each : cases) {
        // Every case needs a source folder of its own, or folders left by an earlier case would
        // end up in its image. Three cases share the kind and the VIDEO_TS folder, so both counts
        // are part of the name.
        const fs::path folder =
            fTemp / ("disc" + std::to_string(each.kind) + each.folders[0] +
                     std::to_string(each.othersBefore) + "-" + std::to_string(each.nested));
        for (const std::string& name : each.folders)
            WriteText(folder / name / "FILE.DAT", "x");
        for (int i = 0; i < each.othersBefore; ++i)
            fs::create_directories(folder / ("ALBUM_" + std::to_string(1000 + i)));
        for (int i = 0; i < each.nested; ++i)
            fs::create_directories(folder / "PHOTOS" / ("DAY_" + std::to_string(1000 + i)));
        fs::path image = fTemp / "disc.iso";
        // All the cases write to the same image path, so the image of the case before is removed
        // first.
        fs::remove(image);
        if (each.nested > 0)
            ShellOutput("xorriso -as mkisofs -quiet -o " + Quoted(image) + " " + Quoted(folder) + " 2>&1");
        else
            image = MakeISO(fTemp, "disc.iso", "", folder);
        auto reader = Open(image);
        EXPECT_EQ(Detect(*reader).kind, each.kind) << each.folders[0];
    }
}

// An HFS+ volume header at block 2 of a volume whose catalog holds the root folder's record.
void WriteHFSPlus(std::vector<uint8_t>& image, size_t volumeStart, const std::u16string& name)
{
    // With these sizes the volume header lies at byte 1024 of the volume, the catalog's header
    // node at 4 * 4096 = 16384 and its only leaf node at 20480.
    constexpr uint32_t kBlockSize = 4096, kNodeSize = 4096, kCatalogStart = 4;
    // Gives everything from the offset to the end of the image; the callers cut it to the
    // structure they write, so that a writer cannot run into the next one.
    auto block = [&](size_t offset) { return std::span<uint8_t>(image).subspan(volumeStart + offset); };
    Writer header(block(1024).first(512));
    header.Bytes({reinterpret_cast<const uint8_t*>("H+"), 2});
    // Skips from byte 2 to the block size at byte 40. The next gap leads from byte 44 to the
    // catalog file's fork at byte 272.
    header.Zeros(38);
    header.U32(kBlockSize);
    header.Zeros(272 - 44);
    header.U64(2 * kNodeSize);  // catalog fork: two nodes
    header.U32(kBlockSize);
    header.U32(2);
    // The fork's first extent, at 272 + 16 = 288 in the header: two blocks from block 4 on, one
    // for each node.
    header.U32(kCatalogStart);
    header.U32(2);

    // Node 0 of the catalog's B-tree. Its descriptor takes 14 bytes and the header record follows,
    // so the first leaf's number lands at byte 24 and the node size at byte 32.
    Writer headerNode(block(kCatalogStart * kBlockSize).first(kNodeSize));
    headerNode.Zeros(8);
    headerNode.U8(1);  // header node
    headerNode.U8(0);
    headerNode.U16(3);
    headerNode.Zeros(2);
    headerNode.Zeros(10);       // header record: depth, root
    // Node 1 is where the search for the volume's name begins, the leaf written next.
    headerNode.U32(1);          // first leaf node
    headerNode.Zeros(4);        // last leaf
    headerNode.U16(kNodeSize);  // node size
    // An HFS+ volume has no name field in its header. Its name is that of the root folder, kept in
    // the key of the catalog record whose parent is folder 1, so this one record is enough to name
    // the volume.
    Writer leaf(block(kCatalogStart * kBlockSize + kNodeSize).first(kNodeSize));
    leaf.Zeros(8);
    leaf.U8(0xFF);  // leaf
    leaf.U8(1);
    leaf.U16(1);
    leaf.Zeros(2);
    // The length counts the parent's number (4 bytes), the name's length (2) and two bytes for
    // each UTF-16 unit, but not itself: a name of 14 units gives 6 + 28 = 34.
    leaf.U16(uint16_t(6 + 2 * name.size()));  // key length
    leaf.U32(1);                              // the root folder's parent
    leaf.U16(uint16_t(name.size()));
    for (char16_t c : name)
        leaf.U16(c);
    // A B-tree node lists the offsets of its records backwards from its end, so the last two bytes
    // belong to the first record. It starts at 14, right after the node's descriptor.
    Writer offsets(block(kCatalogStart * kBlockSize + 2 * kNodeSize - 2).first(2));
    offsets.U16(14);
}

// An Apple partition map with one partition of `type` at block 64.
void WritePartitionMap(std::vector<uint8_t>& image, const char* type)
{
    Writer driver(std::span<uint8_t>(image).first(512));
    driver.Bytes({reinterpret_cast<const uint8_t*>("ER"), 2});
    // Entry 1 describes the map itself, blocks 1 to 63, as such maps do; entry 2 is the partition
    // at block 64. Both repeat the number of entries, which a reader may take from either one.
    for (uint32_t entry = 1; entry <= 2; ++entry) {
        Writer map(std::span<uint8_t>(image).subspan(512 * entry, 512));
        map.Bytes({reinterpret_cast<const uint8_t*>("PM"), 2});
        map.Zeros(2);
        map.U32(2);
        map.U32(entry == 1 ? 1 : 64);
        map.U32(entry == 1 ? 63 : 1000);
        // Leaves the partition's name blank and brings the writer to byte 48, where the type
        // begins.
        map.Zeros(32);
        const std::string name = entry == 1 ? "Apple_partition_map" : type;
        // The type is written without padding; the zeros already in the image end it.
        map.Bytes({reinterpret_cast<const uint8_t*>(name.data()), name.size()});
    }
}

TEST_F(FileSystemDetector, HFSPlusIsFoundAloneInAPartitionMapAndInAMasterBootRecord)
{
    const std::u16string name = u"Ünïcode Volume";
    {
        MemoryImage bare(std::vector<uint8_t>(1 << 20));
        WriteHFSPlus(bare.Bytes(), 0, name);
        const Found found = Detect(bare);
        EXPECT_EQ(found.names.at("hfsplus"), "Ünïcode Volume");
        // A bare volume starts at block 0, although its header is 1024 bytes further on.
        EXPECT_EQ(found.start, 0);
    }
    {
        // The type in lower case, and longer than the nine characters compared.
        MemoryImage mapped(std::vector<uint8_t>(1 << 20));
        WritePartitionMap(mapped.Bytes(), "apple_hfsx");
        WriteHFSPlus(mapped.Bytes(), 64 * 512, name);
        const Found found = Detect(mapped);
        EXPECT_EQ(found.names.at("hfsplus"), "Ünïcode Volume");
        EXPECT_EQ(found.start, 64);
        // Asks for the scheme directly as well, since a start of 64 alone would not tell an Apple
        // map from another kind of partition table.
        CImageSourceReader reader(mapped);
        std::vector<uint8_t> buffer(Detector::kBufferSize);
        Detector::PartitionScheme scheme = Detector::kNoScheme;
        EXPECT_TRUE(Detector::GetPartitionScheme(&reader, buffer.data(), scheme, 0));
        EXPECT_EQ(scheme, Detector::kApplePartitionMap);
    }
    {
        MemoryImage pc(std::vector<uint8_t>(1 << 20));
        auto& bytes = pc.Bytes();
        // The four entries of a master boot record begin at byte 446 and take 16 bytes each, with
        // the type at byte 4 and the first block at byte 8. The first entry stays zero, so the
        // search has to go past an unused one.
        bytes[446 + 16 + 4] = 0xAF;  // the second entry
        bytes[446 + 16 + 8] = 128;   // first block, little-endian
        bytes[510] = 0x55;
        bytes[511] = 0xAA;
        WriteHFSPlus(bytes, 128 * 512, name);
        const Found found = Detect(pc);
        EXPECT_EQ(found.names.at("hfsplus"), "Ünïcode Volume");
        EXPECT_EQ(found.start, 128);
        // A FAT boot sector ends in the same 0x55 0xAA, so that signature must not be enough to
        // call the image FAT.
        EXPECT_FALSE(found.names.count("vfat"));
    }
}

TEST_F(FileSystemDetector, AnHFSWrapperGivesItsOwnNameAndTheEmbeddedVolumeItsOwn)
{
    MemoryImage image(std::vector<uint8_t>(1 << 20));
    // The HFS master directory block lies at byte 1024, where a bare HFS+ volume has its header.
    // The offsets reached here are 20 for the allocation block size, 28 for the first allocation
    // block and 36 for the name's length.
    Writer mdb(std::span(image.Bytes()).subspan(1024, 512));
    mdb.Bytes({reinterpret_cast<const uint8_t*>("BD"), 2});
    mdb.Zeros(18);
    mdb.U32(4096);  // allocation block size
    mdb.Zeros(4);
    mdb.U16(16);  // first allocation block, in 512-byte blocks
    mdb.Zeros(6);
    mdb.U8(7);
    mdb.Bytes({reinterpret_cast<const uint8_t*>("Wrapper"), 7});
    Writer embedded(std::span(image.Bytes()).subspan(1024 + 124, 4));
    embedded.Bytes({reinterpret_cast<const uint8_t*>("H+"), 2});
    embedded.U16(2);  // the embedded volume's first allocation block
    // The wrapper's allocation blocks begin at 512-byte block 16 and each covers 4096 / 512 = 8 of
    // them, so allocation block 2 is at block 16 + 2 * 8 = 32, byte 16384.
    WriteHFSPlus(image.Bytes(), (16 + 2 * 8) * 512, u"Embedded");
    const Found found = Detect(image);
    EXPECT_EQ(found.names.at("hfs"), "Wrapper");
    EXPECT_EQ(found.names.at("hfsplus"), "Embedded");
}

TEST_F(FileSystemDetector, ACatalogThatPointsOutsideTheImageGivesTheVolumeWithoutAName)
{
    MemoryImage image(std::vector<uint8_t>(1 << 20));
    WriteHFSPlus(image.Bytes(), 0, u"Name");
    // The catalog's extent starts past the end of the image.
    Writer extent(std::span(image.Bytes()).subspan(1024 + 272 + 16, 4));
    // Block 0x10000000 of 4096 bytes lies 1 TiB into the volume, while the image is 1 MiB. The
    // header itself stays whole, which is why the volume must still be found.
    extent.U32(0x10000000);
    const Found found = Detect(image);
    ASSERT_TRUE(found.names.count("hfsplus"));
    EXPECT_EQ(found.names.at("hfsplus"), "");
}

TEST_F(FileSystemDetector, AUFSLabelGivesItsName)
{
    MemoryImage image(std::vector<uint8_t>(64 * 1024));
    // The label fills block 14, at byte 7168: the mark, 12 bytes left zero, the name's length at
    // byte 16 and the name from byte 18 on.
    Writer label(std::span(image.Bytes()).subspan(14 * 512, 512));
    label.Bytes({reinterpret_cast<const uint8_t*>("LABL"), 4});
    label.Zeros(12);
    label.U16(7);
    label.Bytes({reinterpret_cast<const uint8_t*>("Unix FS"), 7});
    EXPECT_EQ(Detect(image).names.at("ufs"), "Unix FS");
    // A length beyond the block is cut to what the block holds.
    Writer length(std::span(image.Bytes()).subspan(14 * 512 + 16, 2));
    length.U16(0xFFFF);
    // 512 - 18 = 494 bytes remain for the name. The zeros after the text count too, so the length
    // alone decides where the name ends.
    EXPECT_EQ(Detect(image).names.at("ufs").size(), 494u);
}

TEST_F(FileSystemDetector, DStringsDecodeByTheirCompressionID)
{
    // The first byte is the compression ID, 16 for two bytes a character and 8 for one. The last
    // byte is the used length, which includes the ID: 1 + 4 * 2 = 9 here and 1 + 2 = 3 in the next
    // string.
    const uint8_t wide[] = {16, 0, 'D', 0, 'i', 0, 's', 0, 'c', 0, 0, 9};
    EXPECT_EQ(DecodeOSTACompressedUnicode(wide, sizeof wide).UTF8(), "Disc");
    const uint8_t narrow[] = {8, 'A', 'B', 0, 3};
    EXPECT_EQ(DecodeOSTACompressedUnicode(narrow, sizeof narrow).UTF8(), "AB");
    const uint8_t tooLong[] = {8, 'A', 'B', 200};  // a used length past the field is cut to it
    EXPECT_EQ(DecodeOSTACompressedUnicode(tooLong, sizeof tooLong).UTF8(), "AB");
    const uint8_t unknown[] = {7, 'A', 2};
    EXPECT_EQ(DecodeOSTACompressedUnicode(unknown, sizeof unknown).UTF8(), "");
}

TEST_F(FileSystemDetector, TruncatedImagesFindNothingAndNeverThrow)
{
    const fs::path image = MakeISO(fTemp, "image.iso", "-udf -J", fTemp / "source");
    const std::vector<uint8_t> bytes = ReadBytes(image);
    // The lengths end before the first descriptor at sector 16, inside it, and just after sector
    // 256, where UDF keeps an anchor.
    for (size_t length :
         {size_t(0), size_t(100), size_t(16 * 2048 + 10), size_t(257 * 2048), size_t(260 * 2048)}) {
        // The length is held to the image's own size, as the range would otherwise run past the
        // end of the bytes.
        MemoryImage cut(
            std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(std::min(length, bytes.size()))));
        const Found found = Detect(cut);
        // Below 17 sectors the first volume descriptor is not whole, so nothing may be found. For
        // the longer cuts either answer will do, as long as nothing is thrown.
        if (length < 17 * 2048) {
            EXPECT_TRUE(found.names.empty()) << length;
        }
    }
}

TEST(HFSPlusReader, ForkExtentsMapBlocksAndStopAtTheirEnd)
{
    MemoryImage image(std::vector<uint8_t>(1 << 20));
    CImageSourceReader reader(image);
    HFSPlusForkData fork;
    fork.totalBlocks = 6;
    fork.extents[0] = {10, 2};
    fork.extents[1] = {50, 4};
    // File blocks 0 and 1 map to 10 and 11, and blocks 2 to 5 map to 50 to 53. The volume starts
    // at 512-byte block 100 of the image.
    CHFSPlusReader file(&reader, 100, 4096, fork);
    uint32_t block = 0, count = 0;
    // File block 3 is the second of the second extent, so it maps to 51, and 3 blocks (51 to 53)
    // can be read in one run.
    EXPECT_EQ(file.MapHFSPlusFileBlock(3, block, count), kNoErr);
    EXPECT_EQ(block, 51u);
    EXPECT_EQ(count, 3u);
    // Block 6 equals the fork's total, so it is the first block past the end.
    EXPECT_EQ(file.MapHFSPlusFileBlock(6, block, count), kErrParam);
    EXPECT_EQ(file.MapHFSPlusFileBlock512(9, block, count), kNoErr);  // allocation block 1, 512-byte block 1
    // Allocation block 1 is volume block 11, and each holds eight 512-byte blocks: 88 + 100 + 1 =
    // 189. The extent ends with block 11, so 7 of its 8 small blocks are left.
    EXPECT_EQ(block, 8 * 11 + 100 + 1u);
    EXPECT_EQ(count, 8 * 1 - 1u);
    // The extents hold 2 + 4 = 6 blocks, just the fork's total; with a total of 7 one block would
    // have to be described elsewhere.
    EXPECT_TRUE(CHFSPlusReader::IsHFSPlusForkDataComplete(fork));
    fork.totalBlocks = 7;
    EXPECT_FALSE(CHFSPlusReader::IsHFSPlusForkDataComplete(fork));
    // A run beyond the reader's end.
    fork.extents[1] = {0x10000, 4};
    CHFSPlusReader outside(&reader, 0, 4096, fork);
    // 512-byte block 16 is allocation block 2, the first of the second extent, which now begins
    // 256 MiB into an image of 1 MiB.
    EXPECT_EQ(outside.MapHFSPlusFileBlock512(16, block, count), kErrParam);
}

}  // namespace
