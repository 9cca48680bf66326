// The copy engine reads a disc image only through its mounted volume: a DVD image, plain and
// compressed, is mounted by the mount helper, shrunk from there, and unmounted whatever the copy did.
#include "dvdcopy/CQuilvarDisc.h"
#include "dvdcopy/QuilvarConverter.h"
#include "images/UImageMounter.h"
#include "images/compressed/CCompressedFile.h"
#include "platform/Errors.h"
#include "platform/MainLoop.h"

#include "CopyDiscs.h"
#include "support/Shell.h"
#include "support/TestFiles.h"
#include "support/dvd/TestDisc.h"
#include "support/images/ImageFixtures.h"

#include <gmock/gmock.h>

#include <unistd.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

// An empty mount type means nothing is mounted at the folder, so one check serves both while the
// volume is up and after its eject.
bool Mounted(const std::string& point)
{
    return !MountTypeAt(point).empty();
}

// Titles, chapters and lengths as lsdvd reports them, without the disc's name.
std::string Layout(const fs::path& disc)
{
    // The disc title line is dropped so that a source folder and its copy can be compared by
    // titles alone. Errors go to /dev/null, so a disc lsdvd can't read yields an empty layout, and
    // two such discs would compare equal.
    return ShellOutput("lsdvd -c " + Quoted(disc.string()) + " 2>/dev/null | grep -v '^Disc Title'");
}

// Adds up the bytes of the files directly in the folder, then divides by the 2048-byte sector,
// rounding down: 5000 bytes in all count as 2 sectors.
int64_t SectorsIn(const fs::path& folder)
{
    int64_t bytes = 0;
    for (const auto& entry : fs::directory_iterator(folder))
        bytes += static_cast<int64_t>(entry.file_size());
    return bytes / 2048;
}

// The image's volume for the life of the object; ejected when it goes, also after a failed assertion.
class MountedImage {
public:
    // Mounting fills refNum, which the lookup then takes to find the mount point. If mounting
    // fails the lookup is skipped and fPoint stays empty, so tests check fError before they use
    // the point.
    explicit MountedImage(const fs::path& image) : fImage(image.string())
    {
        int16_t refNum = 0;
        fError = UImageMounter::InspectAndMount(fImage, refNum, fMessage);
        if (!fError)
            fError = UImageMounter::FindMountedImage(fImage, fPoint, refNum);
    }
    // Ejects by image path rather than mount point, so it also runs when mounting or the lookup
    // failed.
    ~MountedImage() { UImageMounter::EjectImage(fImage); }

    int32_t fError = 0;
    std::string fMessage;
    std::string fImage;
    std::string fPoint;
};

// Returns 0 for a finished copy. An error from adding the disc is passed on before any settings
// are made, as those are built from the analyzer's discs. The target is in sectors, as SectorsIn
// counts them.
int32_t CopyWholeDisc(const fs::path& source, const fs::path& destination, int32_t target)
{
    QuilvarAnalyzer analyzer(false);
    if (const int32_t error = analyzer.AddDisc(source.string().c_str()))
        return error;
    QuilvarSettings settings(false, analyzer.discs, QuilvarSettings::kCopyWholeDisc, true, true, true);
    QuilvarConverter converter(analyzer, settings, nullptr);
    return converter.Run(destination.string().c_str(), target);
}

class MountedImageCopy : public testing::Test {
protected:
    void SetUp() override
    {
        // A skip here returns from SetUp and keeps the test body from running, so machines without
        // FUSE mounts report a skip, not a failure.
        if (const std::string missing = WhyNoFuseMounts(); !missing.empty())
            GTEST_SKIP() << missing;
        // Static, so the arguments outlive SetUp if the main loop keeps pointers to them.
        static int argc = 1;
        static char name[] = "dvdcopy_tests";
        static char* argv[] = {name, nullptr};
        platform::InitializeMainLoop(argc, argv);
        UImageMounter::SetHelperPath((ProgramFolder() / "quilvar-mount").string());

        fDisc = TestDisc(TwoLanguages());
        fPlain = fTemp / "dvd.iso";
        // The label COPYTEST is what the naming test later expects back from the mounted volume.
        ShellOutput("genisoimage -quiet -dvd-video -V COPYTEST -o " + Quoted(fPlain.string()) + " " +
                    Quoted(fDisc.string()) + " 2>&1");
        fCompressed = fTemp / "dvd.dmg";
        const std::vector<uint8_t> bytes = ReadBytes(fPlain);
        // Holds the very bytes of the plain image, so both images should give the same volume and
        // the tests can expect the same of each.
        CCompressedFile image(TFSSpec::FromPOSIXPath(fCompressed.string()), CCompressedFile::kFormatZlib);
        image.OpenFork(kFileReadWritePermission, false);
        image.Write(bytes.data(), int32_t(bytes.size()), 0);
        image.Close();
    }

    TempFolder fTemp;
    fs::path fDisc;
    fs::path fPlain;
    fs::path fCompressed;
};

TEST_F(MountedImageCopy, PlainAndCompressedImagesShrinkFromTheirVolumes)
{
    const int64_t sectors = SectorsIn(fDisc / "VIDEO_TS");
    // Seven tenths of the source plus 1024 sectors (2 MiB): a source of 10000 sectors gets a
    // target of 8024.
    const int32_t target = int32_t(sectors * 7 / 10 + 1024);
    for (const fs::path& image : {fPlain, fCompressed}) {
        SCOPED_TRACE(image.filename().string());
        // Declared outside the inner scope because the mount point is needed after the volume
        // object has gone.
        std::string point;
        {
            MountedImage volume(image);
            ASSERT_EQ(volume.fError, kNoErr) << volume.fMessage;
            point = volume.fPoint;
            ASSERT_TRUE(Mounted(point));
            const fs::path out = fTemp / ("copy-" + image.extension().string().substr(1));
            ASSERT_EQ(CopyWholeDisc(point, out, target), 0);
            EXPECT_LE(SectorsIn(out / "VIDEO_TS"), target);
            // Shows that the title itself shrank, which fitting the target alone would not.
            EXPECT_LT(fs::file_size(out / "VIDEO_TS" / "VTS_01_1.VOB"),
                      fs::file_size(fDisc / "VIDEO_TS" / "VTS_01_1.VOB"));
            EXPECT_EQ(Layout(out), Layout(fDisc));
            // Guards the comparison above against passing on two empty layouts.
            EXPECT_NE(Layout(out).find("Title: 01"), std::string::npos);
        }
        EXPECT_FALSE(Mounted(point));
        std::string found;
        int16_t refNum = 0;
        // Asks the mounter as well as the file system, so that its own lookup must also have lost
        // the image.
        EXPECT_EQ(UImageMounter::FindMountedImage(image.string(), found, refNum), kErrNoSuchVolume);
    }
}

TEST_F(MountedImageCopy, ACopyThatFailsLeavesNoMountAndNoOutput)
{
    std::string point;
    const fs::path out = fTemp / "copy";
    {
        MountedImage volume(fCompressed);
        ASSERT_EQ(volume.fError, kNoErr) << volume.fMessage;
        point = volume.fPoint;
        // Far below what re-quantising can reach.
        EXPECT_NE(CopyWholeDisc(point, out, 64), 0);
        // The read-only volume is never a destination.
        EXPECT_NE(CopyWholeDisc(point, fs::path(point) / "copy", 0), 0);
    }
    EXPECT_FALSE(Mounted(point));
    EXPECT_FALSE(fs::exists(out / "VIDEO_TS" / "VTS_01_1.VOB"));
}

// A copy keeps the source's volume label whatever folder the volume is mounted on, from the volume's
// root as from its VIDEO_TS folder; a folder inside the volume goes by its own name.
TEST_F(MountedImageCopy, TheCopyIsNamedAfterTheVolumeLabelNotItsMountFolder)
{
    for (const fs::path& image : {fPlain, fCompressed}) {
        SCOPED_TRACE(image.filename().string());
        MountedImage volume(image);
        ASSERT_EQ(volume.fError, kNoErr) << volume.fMessage;
        // Were the mount folder itself called COPYTEST, the checks below could pass on the
        // folder's name without the label being read.
        ASSERT_NE(fs::path(volume.fPoint).filename(), "COPYTEST");
        for (const fs::path& source : {fs::path(volume.fPoint), fs::path(volume.fPoint) / "VIDEO_TS"})
            EXPECT_EQ(CQuilvarBaseDisc::DetermineDiscName(TFSSpec::FromPOSIXPath(source.string())).UTF8(),
                      "COPYTEST")
                << source;
    }
    // An ordinary folder with no image behind it: the name comes from the parent of VIDEO_TS, in
    // capitals, so Holiday gives HOLIDAY.
    const fs::path inside = fTemp / "Holiday";
    fs::create_directories(inside / "VIDEO_TS");
    EXPECT_EQ(
        CQuilvarBaseDisc::DetermineDiscName(TFSSpec::FromPOSIXPath((inside / "VIDEO_TS").string())).UTF8(),
        "HOLIDAY");
}

}  // namespace
