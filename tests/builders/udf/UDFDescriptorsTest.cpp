/*
 * Tests the UDF building blocks byte by byte, then a whole volume through outside tools. The
 * descriptor tests compare CRCs, encoded names, tags and extents with values worked out by hand.
 * For the volume, WriteUDFImage builds a node tree from a folder, lays it out, and writes metadata
 * and file data to an image, which udfinfo and 7z then read back for comparison with the source.
 */
#include "builders/udf/UDFDescriptors.h"
#include "builders/udf/UDFVolume.h"

#include "support/ErrorOf.h"
#include "support/Shell.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

namespace fs = std::filesystem;

namespace {

TEST(UDFDescriptors, CRCIsTheITUCheckValue)
{
    const std::string text = "123456789";
    // This is the check value of the CRC with polynomial 0x1021 that starts from 0; a start of
    // 0xFFFF would give 0x29B1.
    EXPECT_EQ(UDF::CRC({reinterpret_cast<const uint8_t*>(text.data()), text.size()}), 0x31C3);
}

TEST(UDFDescriptors, CompressedUnicodeChoosesItsWidth)
{
    EXPECT_EQ(UDF::CompressedUnicode("Ab"), (std::vector<uint8_t>{8, 'A', 'b'}));
    EXPECT_EQ(UDF::CompressedUnicode(QString::fromUtf8("é")), (std::vector<uint8_t>{8, 0xE9}));
    // The first byte tells the bits per character. One character above 0xFF, here U+0416, moves
    // the whole string to 16 bits, high byte first, so even the `a` takes two bytes.
    EXPECT_EQ(UDF::CompressedUnicode(QString::fromUtf8("aЖ")),
              (std::vector<uint8_t>{16, 0, 'a', 0x04, 0x16}));
    for (const char* name : {"plain", "Grüße", "日本語の名前", "😀 emoji"}) {
        const QString text = QString::fromUtf8(name);
        EXPECT_EQ(UDF::DecodeCompressedUnicode(UDF::CompressedUnicode(text)), text) << name;
    }
}

TEST(UDFDescriptors, DStringKeepsWholeCharactersAndItsLength)
{
    std::vector<uint8_t> field(8);
    UDF::WriteDString(field, "abcdefghij");
    // Byte 0 holds the width and the last byte the count of bytes used, width byte included. That
    // leaves room for six letters, and 1 + 6 gives the 7.
    EXPECT_EQ(field, (std::vector<uint8_t>{8, 'a', 'b', 'c', 'd', 'e', 'f', 7}));
    // 16-bit characters: 1 + 2 * 3 bytes fit in 7; a surrogate pair that would be cut is dropped whole.
    UDF::WriteDString(field, QString::fromUtf8("ЖЖ😀"));
    // The third 16-bit unit would be half of the pair, so the count is 1 + 2 * 2 = 5. The zeros at
    // 5 and 6 also show that the `e` and `f` of the earlier write are cleared.
    EXPECT_EQ(field, (std::vector<uint8_t>{16, 0x04, 0x16, 0x04, 0x16, 0, 0, 5}));
    UDF::WriteDString(field, QString());
    // An empty string leaves out even the width byte.
    EXPECT_EQ(field, std::vector<uint8_t>(8, 0));
}

TEST(UDFDescriptors, TagsCarryChecksumCRCAndLocation)
{
    std::vector<uint8_t> sector(UDF::kSectorSize);
    UDF::WriteTerminatingDescriptor(sector, 1234);
    EXPECT_EQ(sector[0] | (sector[1] << 8), UDF::kTerminating);
    EXPECT_EQ(sector[2], 2);
    uint8_t sum = 0;
    // The checksum is the sum, modulo 256, of the other 15 tag bytes. These include the CRC and
    // its length, so it can only be computed once they are in place.
    for (int i = 0; i < 16; ++i)
        if (i != 4)
            sum = uint8_t(sum + sector[i]);
    EXPECT_EQ(sector[4], sum);
    // The CRC covers the 512-byte descriptor without its 16-byte tag: 512 - 16 = 496.
    EXPECT_EQ(sector[10] | (sector[11] << 8), 496);
    EXPECT_EQ(uint32_t(sector[12] | (sector[13] << 8) | (sector[14] << 16) | (sector[15] << 24)), 1234u);
    EXPECT_EQ(sector[8] | (sector[9] << 8), UDF::CRC(std::span(sector).subspan(16, 496)));
}

TEST(UDFDescriptors, LargeExtentsSplitAtWholeSectors)
{
    const uint64_t length = 5ull * 1024 * 1024 * 1024 + 100;
    const std::vector<UDF::ShortAD> extents = UDF::SplitExtent(300, length);
    // Each extent must stay below 2^30 bytes, so five cannot hold 5 * 2^30 + 100.
    ASSERT_EQ(extents.size(), 6u);
    uint64_t total = 0;
    uint32_t block = 300;
    for (const UDF::ShortAD& extent : extents) {
        EXPECT_EQ(extent.block, block);
        EXPECT_LT(extent.length, 1u << 30);
        total += extent.length;
        // The division is exact for extents that have a successor; a part sector may stand only in
        // the last one.
        block += extent.length / UDF::kSectorSize;
    }
    EXPECT_EQ(total, length);
    EXPECT_EQ(extents.back().length, length - 5ull * UDF::kMaxExtentLength);
    EXPECT_TRUE(UDF::SplitExtent(7, 0).empty());
}

// A UDF-only image of a folder through the volume alone, files after the metadata in tree order.
// Zero pieces of data are left as holes, so a sparse source stays sparse.
void WriteUDFImage(const fs::path& folder, const fs::path& image)
{
    // Order matters here: the tree must be complete before LayOut, LayOut gives the first sector
    // free for data, and both the data sectors and the volume size must be set before a sector is
    // written. The ASSERT macros return from the function, which therefore has to be void.
    UDF::Volume volume({"Test Volume", {}, 1700000000});
    std::vector<UDF::Node*> files;
    // A lambda cannot name itself, so it is passed to itself as `self` for the recursion.
    auto add = [&](auto& self, UDF::Node& target, const fs::path& from) -> void {
        std::vector<fs::path> items;
        for (const auto& entry : fs::directory_iterator(from))
            items.push_back(entry.path());
        std::sort(items.begin(), items.end());
        for (const fs::path& item : items) {
            UDF::Node* node =
                target.Add(QString::fromStdString(item.filename().string()), fs::is_directory(item));
            node->modified = 1700000000;
            if (node->directory) {
                self(self, *node, item);
            } else {
                node->source = item;
                node->length = fs::file_size(item);
                files.push_back(node);
            }
        }
    };
    add(add, volume.Root(), folder);
    uint32_t next = volume.LayOut();
    for (UDF::Node* file : files) {
        file->dataSector = next;
        next += uint32_t(file->DataSectors());
    }
    volume.SetVolumeSectors(next + 1);

    const int out = ::open(image.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(out, 0);
    // Sets the full size up front, so whatever is skipped below reads as zeros.
    ASSERT_EQ(::ftruncate(out, off_t(next + 1) * UDF::kSectorSize), 0);
    std::vector<uint8_t> sector(UDF::kSectorSize);
    for (uint32_t s = 0; s < volume.GetVolumeSectors(); ++s) {
        // Sectors outside the UDF structures are left to the data loop further down.
        if (!volume.IsUDFSector(s))
            continue;
        volume.WriteSector(s, sector);
        ASSERT_EQ(::pwrite(out, sector.data(), sector.size(), off_t(s) * UDF::kSectorSize),
                  ssize_t(sector.size()));
    }
    std::vector<uint8_t> piece(1 << 20);
    for (UDF::Node* file : files) {
        std::ifstream in(file->source, std::ios::binary);
        for (uint64_t done = 0; done < file->length;) {
            in.read(reinterpret_cast<char*>(piece.data()), std::streamsize(piece.size()));
            const size_t got = size_t(in.gcount());
            // A source that ends early would otherwise keep the loop running for ever, as `done`
            // would stop growing.
            ASSERT_GT(got, 0u);
            if (std::any_of(piece.begin(), piece.begin() + ptrdiff_t(got),
                            [](uint8_t b) { return b != 0; })) {
                const off_t at = off_t(file->dataSector) * UDF::kSectorSize + off_t(done);
                ASSERT_EQ(::pwrite(out, piece.data(), got, at), ssize_t(got));
            }
            done += got;
        }
    }
    ::close(out);
}

TEST(UDFVolume, OutsideToolsReadTheTreeAndItsBytes)
{
    TempFolder temp;
    const fs::path source = temp / "source";
    // The lengths cover a part sector at the end (5000), no data at all, and exactly one sector of
    // 2048 bytes. The names cover plain, 8-bit and 16-bit characters.
    WriteBytes(source / "readme.txt", RandomBytes(5000, 1));
    WriteBytes(source / "empty", {});
    WriteBytes(source / "Grüße" / "日本語.bin", RandomBytes(70000, 2));
    WriteBytes(source / "deep" / "er" / "est" / "file", RandomBytes(2048, 3));
    // Enough entries that the root's identifiers cross a sector boundary.
    for (int i = 0; i < 60; ++i)
        WriteBytes(source / "many" / ("a rather long file name number " + std::to_string(i)),
                   RandomBytes(10, i));
    const fs::path image = temp / "udf.img";
    WriteUDFImage(source, image);

    const ShellResult info = Shell("udfinfo " + Quoted(image.string()));
    EXPECT_EQ(info.status, 0) << info.output;
    EXPECT_NE(info.output.find("udfrev=1.02"), std::string::npos) << info.output;
    EXPECT_NE(info.output.find("label=Test Volume"), std::string::npos) << info.output;

    const fs::path out = temp / "out";
    // -tudf makes 7z read the image as UDF instead of choosing a format itself.
    ShellOutput("7z x -tudf -y -o" + Quoted(out.string()) + " " + Quoted(image.string()));
    // Running find inside each folder gives relative paths, and sorting removes the directory
    // order, so the two texts can be compared directly.
    EXPECT_EQ(ShellOutput("cd " + Quoted(source.string()) + " && find . -type f -exec md5sum {} + | sort"),
              ShellOutput("cd " + Quoted(out.string()) + " && find . -type f -exec md5sum {} + | sort"));
    // The list without -type f also compares the folders, which the checksums do not show.
    EXPECT_EQ(ShellOutput("cd " + Quoted(source.string()) + " && find . | sort"),
              ShellOutput("cd " + Quoted(out.string()) + " && find . | sort"));
}

}  // namespace
