// A compressed image of a DVD mounted for real through the mount helper, judged by diff -r.
#include "support/images/ImageFixtures.h"

#include "images/compressed/CCompressedFile.h"
#include "support/dvd/TestDisc.h"

#include <gmock/gmock.h>

namespace fs = std::filesystem;

namespace {

TEST(CompressedMount, ACompressedDVDImageMountsEqualToItsFolder)
{
    // The test mounts for real, so a machine that cannot do FUSE mounts skips it with the reason
    // instead of failing.
    if (const std::string missing = WhyNoFuseMounts(); !missing.empty())
        GTEST_SKIP() << missing;
    TempFolder temp;
    const fs::path& disc = TestDisc();
    const fs::path iso = MakeISO(temp, "dvd.iso", "-dvd-video -V DVDTEST", disc);
    const fs::path image = temp / "dvd.dmg";
    {
        // The inner block ends the writer's life before the image is measured and handed to the
        // helper, another process that reads only what is on disk.
        const std::vector<uint8_t> bytes = ReadBytes(iso);
        CCompressedFile compressed(TFSSpec::FromPOSIXPath(image.string()), CCompressedFile::kFormatZlib);
        compressed.OpenFork(kFileReadWritePermission, false);
        compressed.Write(bytes.data(), int32_t(bytes.size()), 0);
        compressed.Close();
    }
    // An image as large as the ISO would mean that nothing was compressed, and the comparison
    // below would then prove little.
    ASSERT_LT(fs::file_size(image), fs::file_size(iso));
    const fs::path point = temp / "point";
    fs::create_directories(point);
    // 2>&1 puts the helper's error text into the output, so a failed assertion shows it.
    const ShellResult mounted = Shell(Quoted((ProgramFolder() / "quilvar-mount").string()) + " " +
                                      Quoted(image) + " " + Quoted(point) + " 2>&1");
    ASSERT_EQ(mounted.status, 0) << mounted.output;
    const ShellResult same = Shell("diff -r " + Quoted(disc) + " " + Quoted(point) + " 2>&1");
    EXPECT_EQ(same.status, 0) << same.output;
    EXPECT_EQ(UnmountWithFusermount(point), 0);
}

}  // namespace
