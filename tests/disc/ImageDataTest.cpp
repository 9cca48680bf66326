/*
 * Checks that a disc image file is recognised, measured and read sector by sector, and that
 * unsuitable or altered files are refused. The images are made in a temporary folder by
 * genisoimage, mkudffs and truncate, so those tools must be installed. A CDataImage first takes a
 * file through UseFSSpec, which fixes its sector count; reads and PrepareToWrite then work against
 * that count.
 */
#include "disc/CDataImage.h"
#include "support/ErrorOf.h"
#include "support/Shell.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

TFSSpec Spec(const fs::path& path)
{
    return TFSSpec::FromPOSIXPath(path.string());
}

}  // namespace

TEST(ImageData, PlainImagesAreRecognisedAndRead)
{
    TempFolder temp;
    WriteBytes(temp / "src" / "data.bin", RandomBytes(50000));
    const fs::path iso = temp / "plain.iso";
    const fs::path udf = temp / "plain.udf";
    ShellOutput("genisoimage -quiet -V PLAINVOL -o " + Quoted(iso.string()) + " " +
                Quoted((temp / "src").string()));
    // mkudffs formats an existing file in place, so truncate first creates it at 4 MB.
    ShellOutput("truncate -s 4M " + Quoted(udf.string()) + " && mkudffs --media-type=hd --blocksize=2048 " +
                Quoted(udf.string()) + " >/dev/null");

    const struct {
        fs::path file;
        bool iso;
        bool udf;
    } cases[] = {{iso, true, false}, {udf, false, true}};
    for (const auto& c : cases) {
        tImageKind kind;
        ASSERT_TRUE(DetectPlainDiscImage(Spec(c.file), kind)) << c.file;
        EXPECT_EQ(kind.hasISO9660, c.iso);
        EXPECT_EQ(kind.hasUDF, c.udf);
        EXPECT_EQ(kind.imageSize, int64_t(fs::file_size(c.file)));

        CDataImage data;
        const TFSSpec file = Spec(c.file);
        data.UseFSSpec(&file, nullptr);
        EXPECT_EQ(data.GetNumSectors(), int64_t(fs::file_size(c.file) / 2048));
        EXPECT_EQ(data.GetSectorSize(), 2048);
        EXPECT_EQ(data.GetMode(), 1);
        EXPECT_TRUE(data.RequiresFSSpec(file));
        std::vector<uint8_t> sectors(2 * 2048);
        // Sector 16, byte 32768, is where both formats start their volume descriptors, so the
        // comparison covers real content rather than a possibly blank lead-in.
        data.ReadSectors(sectors.data(), 16, 2);
        const std::vector<uint8_t> whole = ReadBytes(c.file);
        EXPECT_TRUE(std::equal(sectors.begin(), sectors.end(), whole.begin() + 16 * 2048));
        // An unchanged image must pass; an error raised here would fail the test.
        data.PrepareToWrite(nullptr);
    }
    CDataImage data;
    const TFSSpec file = Spec(iso);
    data.UseFSSpec(&file, nullptr);
    TCFString name, detail, more;
    data.GetDescription(name, detail, &more);
    EXPECT_EQ(name, TCFString("plain.iso"));
    EXPECT_EQ(more, TCFString("PLAINVOL"));
}

TEST(ImageData, OtherFilesAndChangedImagesAreRefused)
{
    TempFolder temp;
    WriteBytes(temp / "random.bin", RandomBytes(40 * 2048));
    WriteBytes(temp / "odd.iso", RandomBytes(40 * 2048 + 5));
    // A whole number of sectors is not enough without a file system. After a refusal the object
    // holds no file and counts 0 sectors.
    for (const char* name : {"random.bin", "odd.iso", "missing.iso"}) {
        CDataImage data;
        const TFSSpec file = Spec(temp / name);
        EXPECT_EQ(ErrorOf([&] { data.UseFSSpec(&file, nullptr); }), kErrNotADiscImage) << name;
        EXPECT_EQ(data.GetNumSectors(), 0);
        TFSSpec none;
        EXPECT_FALSE(data.GetFSSpec(none));
    }

    WriteBytes(temp / "src" / "data.bin", RandomBytes(300000));
    const fs::path iso = temp / "shrinks.iso";
    ShellOutput("genisoimage -quiet -o " + Quoted(iso.string()) + " " + Quoted((temp / "src").string()));
    CDataImage data;
    const TFSSpec file = Spec(iso);
    data.UseFSSpec(&file, nullptr);
    const int64_t sectors = data.GetNumSectors();
    // Cuts 20 sectors off after the count was taken. The 300000-byte file fills 147 sectors, so
    // plenty remains, yet the last four counted sectors now lie past the end.
    ShellOutput("truncate -s " + std::to_string((sectors - 20) * 2048) + " " + Quoted(iso.string()));
    EXPECT_EQ(ErrorOf([&] { data.PrepareToWrite(nullptr); }), kErrNotADiscImage);
    std::vector<uint8_t> buffer(2048 * 4);
    EXPECT_NE(ErrorOf([&] { data.ReadSectors(buffer.data(), sectors - 4, 4); }), 0)
        << "a source that shrank is an error, never made-up data";
}

TEST(ImageData, AnImageOver4GBIsCountedAndReadToItsEnd)
{
    TempFolder temp;
    WriteBytes(temp / "src" / "data.bin", RandomBytes(4096));
    const fs::path iso = temp / "big.iso";
    ShellOutput("genisoimage -quiet -o " + Quoted(iso.string()) + " " + Quoted((temp / "src").string()));
    // The LL suffix makes the product 64-bit, as 5 GB overflows a 32-bit int. The size comes to
    // 2621440 + 3 = 2621443 sectors.
    const int64_t size = 5LL * 1024 * 1024 * 1024 + 2048 * 3;
    // Growing the file this way adds zeros without writing them out, so the last sector is known
    // to be zero.
    ShellOutput("truncate -s " + std::to_string(size) + " " + Quoted(iso.string()));
    CDataImage data;
    const TFSSpec file = Spec(iso);
    data.UseFSSpec(&file, nullptr);
    EXPECT_EQ(data.GetNumSectors(), size / 2048);
    EXPECT_EQ(data.GetImageKind().imageSize, size);
    // Filled with 0xAA beforehand, so the zeros checked below must come from the read.
    std::vector<uint8_t> last(2048, 0xAA);
    data.ReadSectors(last.data(), size / 2048 - 1, 1);
    EXPECT_EQ(last, std::vector<uint8_t>(2048, 0));
    // Sectors count from 0, so the index 2621443 is the first one past the end and has to fail.
    EXPECT_NE(ErrorOf([&] { data.ReadSectors(last.data(), size / 2048, 1); }), 0);
}
