// Describing disc images of every container, and CD-ROM tracks taken from cue/bin images.
#include "support/images/ImageFixtures.h"
#include "support/recording/RecordingFixtures.h"

#include "disc/CDataBinCue.h"
#include "disc/COtherDiscs.h"
#include "disc/CTrack.h"
#include "disc/UDiscImage.h"
#include "images/UFileSystemDetector.h"
#include "images/cd/UCueUtils.h"
#include "images/compressed/CCompressedFile.h"
#include "images/compressed/CCompressedImageReader.h"
#include "platform/Errors.h"
#include "recording/CChunk.h"
#include "recording/CDemoRecorder.h"
#include "support/ErrorOf.h"
#include "support/ThreadLayer.h"
#include "support/dvd/TestDisc.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {

namespace fs = std::filesystem;

TFSSpec Spec(const fs::path& path)
{
    return TFSSpec::FromPOSIXPath(path.string());
}

// The source is read into memory in one piece and goes out in a single Write at offset 0. The
// length is narrowed to int32_t, so this only suits files below 2 GiB, which the small images
// built here are.
void WriteCompressed(const fs::path& from, const fs::path& to)
{
    const std::vector<uint8_t> bytes = ReadBytes(from);
    CCompressedFile image(Spec(to), CCompressedFile::kFormatZlib, "");
    image.OpenFork(kFileReadWritePermission, false);
    image.Write(bytes.data(), int32_t(bytes.size()), 0);
    image.Close();
}

// The 2,048-byte sectors of `iso` stored as raw sectors of a data track: Mode 1 in 2,352 bytes, or
// Mode 2 in 2,336 (user data at 8, behind the subheader).
std::vector<uint8_t> RawTrack(const std::vector<uint8_t>& iso, int32_t size)
{
    // Whole sectors only: the division drops a tail shorter than 2,048 bytes.
    const size_t sectors = iso.size() / 2048;
    std::vector<uint8_t> raw(sectors * size_t(size), 0);
    for (size_t i = 0; i < sectors; ++i) {
        uint8_t* out = raw.data() + i * size_t(size);
        if (size == 2352) {
            // The buffer starts out as zeros, so filling bytes 1 to 10 with 0xFF completes the
            // twelve-byte sync pattern, and byte 15 is the mode. The address in bytes 12 to 14
            // stays zero, as do the 288 bytes behind the user data (2352 - 16 - 2048).
            std::memset(out + 1, 0xFF, 10);
            out[15] = 1;
            std::memcpy(out + 16, iso.data() + i * 2048, 2048);
        } else {
            // Both the position and the value move with the sector: sector 0 puts 1 in byte 0,
            // sector 9 puts 10 in byte 1. A read that is off by one sector, or that loses the
            // subheader, therefore fails the comparison even where the user data is alike.
            out[i % 8] = uint8_t(i + 1);  // in the subheader: tells the sector from its neighbours
            std::memcpy(out + 8, iso.data() + i * 2048, 2048);
        }
    }
    return raw;
}

// A cue sheet and its data file: one data track of the ISO, then a short audio track.
fs::path MakeCueImage(const TempFolder& temp, const std::string& name, const std::vector<uint8_t>& iso,
                      int32_t size)
{
    const std::vector<uint8_t> raw = RawTrack(iso, size);
    std::vector<uint8_t> data = raw;
    // The sound is 300 sectors of 2,352 bytes, 705,600 in all, placed straight behind the data.
    // Its filler is not zero, so sound read by mistake can't pass for the zeros expected past the
    // end of the data track.
    data.resize(raw.size() + 300 * 2352, 0x5A);
    CImageFileInfo info;
    info.SetBinName(TCFString(name + ".bin"));
    ImageFileTrackInfo track;
    track.mode = uint8_t(size == 2352 ? 1 : 2);
    track.flags = 0x06;
    track.sectorSize = uint32_t(size);
    track.numSectors = uint32_t(iso.size() / 2048);
    info.InsertTrack(0, track);
    ImageFileTrackInfo audio;
    audio.mode = 0;
    audio.flags = 0x02;
    audio.sectorSize = 2352;
    audio.numSectors = 300;
    info.InsertTrack(0, audio);
    const fs::path cue = temp / (name + ".cue");
    // EXPECT and not ASSERT, because a fatal assertion can only return from a void function and
    // this one returns the path.
    EXPECT_EQ(UCueUtils::SaveCueFile(Spec(cue), info, nullptr), kNoErr);
    WriteBytes(temp / (name + ".bin"), data);
    return cue;
}

std::string BlkidType(const fs::path& image)
{
    // blkid exits with an error when it recognises nothing; "|| true" hides that status, so an
    // unknown image gives an empty type. The loop below then strips the newline that ends the
    // output.
    std::string type = ShellOutput("blkid -p -o value -s TYPE " + Quoted(image.string()) + " || true");
    while (!type.empty() && (type.back() == '\n' || type.back() == ' '))
        type.pop_back();
    return type;
}

// Each test gets its own folder with three fresh images: plain ISO 9660, ISO 9660 bridged with
// UDF, and a DVD-Video volume.
class DiscImages : public testing::Test {
protected:
    void SetUp() override
    {
        // Without a VIDEO_TS folder, which would make them DVD-Video volumes.
        MakeSampleFolder(fTemp / "disc");
        fs::remove_all(fTemp / "disc" / "VIDEO_TS");
        fISO = MakeISO(fTemp, "plain.iso", "-J -V PLAINVOL", fTemp / "disc");
        fUDF = MakeISO(fTemp, "bridge.iso", "-udf -V BRIDGEVOL", fTemp / "disc");
        fDVD = MakeISO(fTemp, "dvd.iso", "-dvd-video -V DVDVOL", TestDisc());
    }

    TempFolder fTemp;
    fs::path fISO;
    fs::path fUDF;
    fs::path fDVD;
};

TEST_F(DiscImages, DetectionAgreesWithBlkidOverEveryContainer)
{
    WriteCompressed(fDVD, fTemp / "dvd.dmg");
    const fs::path cue = MakeCueImage(fTemp, "track", ReadBytes(fISO), 2352);
    // One row per container with the description expected of it. The compressed copy must be
    // described just like the DVD image it was made from. The cue row holds the plain ISO's
    // volume, but reports the raw sector size of 2,352 and more than one track.
    const struct {
        fs::path file;
        bool iso;
        bool udf;
        uint32_t kind;
        int32_t sectorSize;
        bool multiTrack;
        const char* isoName;
    } cases[] = {
        {fISO, true, false, 0, 2048, false, "PLAINVOL"},
        {fUDF, true, true, 0, 2048, false, "BRIDGEVOL"},
        {fDVD, true, true, kDVDVideoImage, 2048, false, "DVDVOL"},
        {fTemp / "dvd.dmg", true, true, kDVDVideoImage, 2048, false, "DVDVOL"},
        {cue, true, false, 0, 2352, true, "PLAINVOL"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.filename().string());
        // Made anew for each file, so a flag set by one image can't carry over to the next.
        tDiscImageDescription description;
        ASSERT_TRUE(UDiscImage::DetectDiscImageType(Spec(c.file), description));
        EXPECT_EQ(description.hasISO9660, c.iso);
        EXPECT_EQ(description.hasUDF, c.udf);
        EXPECT_FALSE(description.hasHFS || description.hasHFSPlus || description.hasMSDOS ||
                     description.hasUFS);
        // Holds for the bridge and DVD rows too: ISO 9660 together with UDF does not count as a
        // hybrid.
        EXPECT_FALSE(UDiscImage::IsHybridDescription(description));
        EXPECT_EQ(description.kind, c.kind);
        EXPECT_EQ(description.sectorSize, c.sectorSize);
        EXPECT_EQ(description.multiTrack, c.multiTrack);
        EXPECT_EQ(description.isoName.UTF8(), c.isoName);
        // Only the plain images are put to blkid, as the volume in the others is compressed or
        // wrapped in raw sectors. For a bridge volume blkid gives the one answer "udf", although
        // the description sets both flags. The file size, too, equals the image size only for
        // these.
        if (c.file.extension() == ".iso") {
            // What the outside tool says the volume is.
            EXPECT_EQ(BlkidType(c.file), c.udf ? "udf" : "iso9660");
            EXPECT_EQ(description.imageSize, int64_t(fs::file_size(c.file)));
        }
    }
}

TEST_F(DiscImages, OtherVolumesAreFlaggedAsBlkidNamesThem)
{
    const struct {
        const char* make;
        const char* type;
        bool tDiscImageDescription::*flag;
    } cases[] = {
        {"truncate -s 4M $I && mkudffs --media-type=hd --blocksize=2048 $I", "udf",
         &tDiscImageDescription::hasUDF},
        {"mkfs.fat -C -n FATLABEL $I 2048", "vfat", &tDiscImageDescription::hasMSDOS},
        {"truncate -s 4M $I && hformat -l 'HFS Label' $I", "hfs", &tDiscImageDescription::hasHFS},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.make);
        const fs::path image = fTemp / "volume.img";
        MakeImageBy(c.make, image);
        // Checked before the detection, so that a formatting tool that went wrong isn't mistaken
        // for a detector that did.
        ASSERT_EQ(BlkidType(image), c.type);
        tDiscImageDescription description;
        ASSERT_TRUE(UDiscImage::DetectDiscImageType(Spec(image), description));
        const bool* flags[] = {&description.hasUDF,     &description.hasMSDOS,   &description.hasHFS,
                               &description.hasISO9660, &description.hasHFSPlus, &description.hasUFS};
        // The comparison is of addresses: a flag is expected to be true only if it is the very
        // member the row points to. For the FAT volume that is hasMSDOS, and the other five must
        // be false.
        for (const bool* flag : flags)
            EXPECT_EQ(*flag, flag == &(description.*c.flag));
    }
}

TEST_F(DiscImages, FilesWithoutAVolumeAreNoImagesAndMissingOnesThrow)
{
    WriteBytes(fTemp / "noise.bin", RandomBytes(300 * 2048, 3));
    const std::vector<uint8_t> iso = ReadBytes(fISO);
    // Seventeen sectors are numbers 0 to 16, so the copy ends right after the primary volume
    // descriptor, which ISO 9660 puts in sector 16. A descriptor with nothing behind it must not
    // be enough.
    WriteBytes(fTemp / "short.iso", std::vector<uint8_t>(iso.begin(), iso.begin() + 17 * 2048));
    for (const char* name : {"noise.bin", "short.iso"}) {
        tDiscImageDescription description;
        EXPECT_FALSE(UDiscImage::DetectDiscImageType(Spec(fTemp / name), description)) << name;
    }
    tDiscImageDescription description;
    // A file that can't be found is an error and throws, while a readable file without a volume
    // just gives false.
    EXPECT_EQ(ErrorOf([&] { UDiscImage::DetectDiscImageType(Spec(fTemp / "absent.iso"), description); }),
              kErrFileNotFound);
}

// None of these files exists, so the name alone decides. Case doesn't matter, only the last suffix
// counts ("archive.iso.gz" is refused), and a bare "iso" without a dot is no suffix.
TEST(DiscImageNames, AnImageIsKnownByItsSuffix)
{
    const struct {
        const char* name;
        bool image;
    } cases[] = {{"disc.ISO", true},   {"backup.dmg", true}, {"track.cue", true},       {"old.toast", true},
                 {"notes.txt", false}, {"iso", false},       {"archive.iso.gz", false}, {"noext", false}};
    TempFolder temp;
    for (const auto& c : cases)
        EXPECT_EQ(UDiscImage::IsDiskImageSpec(Spec(temp / c.name)), c.image) << c.name;
}

TEST(DiscImageNames, AHybridIsISOBesideAMacOrUnixVolume)
{
    tDiscImageDescription description;
    description.hasISO9660 = true;
    EXPECT_FALSE(UDiscImage::IsHybridDescription(description));
    for (bool tDiscImageDescription::*other :
         {&tDiscImageDescription::hasHFS, &tDiscImageDescription::hasHFSPlus,
          &tDiscImageDescription::hasUFS}) {
        tDiscImageDescription hybrid = description;
        hybrid.*other = true;
        EXPECT_TRUE(UDiscImage::IsHybridDescription(hybrid));
        // The same Mac or Unix volume without ISO 9660 beside it is a single volume again, so both
        // halves are needed.
        hybrid.hasISO9660 = false;
        EXPECT_FALSE(UDiscImage::IsHybridDescription(hybrid));
    }
}

TEST_F(DiscImages, AnXATrackCarriesTheUserDataOfTheChosenTrack)
{
    const std::vector<uint8_t> iso = ReadBytes(fISO);
    const int64_t sectors = int64_t(iso.size() / 2048);
    for (const int32_t size : {2352, 2336}) {
        SCOPED_TRACE(size);
        const fs::path cue = MakeCueImage(fTemp, "xa" + std::to_string(size), iso, size);
        CCDROMDisc disc;
        // The sound goes in first on purpose: the data track added next has to be placed ahead of
        // it, which the lookup of track 1 below relies on.
        disc.AddTrack(new CCDDATrack(nullptr), 1);
        // A track number past the image's tracks means its first.
        const TFSSpec spec = Spec(cue);
        disc.AddXATrack(&spec, reinterpret_cast<void*>(intptr_t(9)));
        ASSERT_EQ(disc.GetNumTracks(), 2);
        auto* data = dynamic_cast<CDataBinCue*>(disc.NthTrack(1)->GetTrackData());
        ASSERT_NE(data, nullptr) << "the data track goes before the sound";
        EXPECT_TRUE(data->Description().hasISO9660);
        EXPECT_EQ(data->Description().isoName.UTF8(), "PLAINVOL");
        EXPECT_EQ(data->GetNumSectors(), sectors);
        EXPECT_TRUE(data->RequiresFSSpec(Spec(cue)));

        // Two sectors past the end come back as zeros.
        const int32_t out = data->GetSectorSize();
        // Mode 1 sectors are cut down to their user data. The 2,336-byte ones grow instead: 16
        // bytes of sync and header go in front, making 2,352.
        EXPECT_EQ(out, size == 2352 ? 2048 : 2352);
        // Filled with 0xEE so that bytes the read leaves untouched show up, above all in the two
        // sectors that must be zeros.
        std::vector<uint8_t> buffer(size_t(out) * 12, 0xEE);
        data->ReadSectors(buffer.data(), sectors - 10, 12);
        const std::vector<uint8_t> raw = RawTrack(iso, size);
        for (int64_t i = 0; i < 10; ++i) {
            const uint8_t* got = buffer.data() + i * out;
            const int64_t sector = sectors - 10 + i;
            if (size == 2352) {
                ASSERT_EQ(std::memcmp(got, iso.data() + sector * 2048, 2048), 0) << sector;
            } else {
                // The header made up for a 2,336-byte sector: sync, an address of zeros and mode
                // 2. The stored sector follows it unchanged, subheader included.
                const uint8_t header[16] = {0,    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                            0xFF, 0xFF, 0xFF, 0,    0,    0,    0,    2};
                ASSERT_EQ(std::memcmp(got, header, 16), 0) << sector;
                ASSERT_EQ(std::memcmp(got + 16, raw.data() + sector * 2336, 2336), 0) << sector;
            }
        }
        EXPECT_EQ(std::vector<uint8_t>(buffer.end() - 2 * out, buffer.end()),
                  std::vector<uint8_t>(2 * size_t(out), 0));
    }
}

TEST_F(DiscImages, AFileThatIsNoTrackImageAddsNothing)
{
    WriteText(fTemp / "broken.cue", "FILE \"nowhere.bin\" BINARY\r\n  TRACK 01 MODE1/2352\r\n");
    CCDROMDisc disc;
    // Two ways to fail: a cue sheet whose data file doesn't exist, and an ISO that is a good image
    // but no track image. Both must give the same error.
    for (const fs::path& file : {fTemp / "broken.cue", fISO}) {
        const TFSSpec spec = Spec(file);
        EXPECT_EQ(ErrorOf([&] { disc.AddXATrack(&spec, nullptr); }), kErrNotADiscImage) << file;
    }
    EXPECT_EQ(ErrorOf([&] { disc.AddXATrack(nullptr, nullptr); }), kErrUnimplemented);
    // Counted after all three failures, so none of them may leave a half-added track behind.
    EXPECT_EQ(disc.GetNumTracks(), 0);
}

// The disc model puts the compressed and encrypted kinds in place: the recorder writes them without
// anyone installing a factory.
TEST(DiscImageFiles, TheRecorderWritesCompressedImagesOnceADiscExists)
{
    StartThreadLayer();
    TempFolder temp;
    // Not named again below, but it has to be built before the recorder runs, as building it is
    // what makes the compressed kind available.
    CCDROMDisc model;
    CDiscChunks ring(16, 4);
    CImageFileRecorder recorder(true);
    DiskImageOptions options;
    options.fFormat = DiskImageOptions::kCompressed;
    options.fVerify = true;
    PatternDisc disc(400, true);
    const fs::path target = temp / "disc.dmg";
    ASSERT_EQ(recorder.CreateDiscImage(&disc, nullptr, Spec(target), options), kNoErr);

    std::unique_ptr<CImageReader> reader;
    ASSERT_EQ(CCompressedImageReader::Open(target.string(), reader, ""), kNoErr);
    // Sized by what the reader reports, so a wrong length fails the comparison as surely as wrong
    // bytes.
    std::vector<uint8_t> bytes(size_t(reader->Length()));
    ASSERT_EQ(reader->ReadAt(0, bytes), kNoErr);
    EXPECT_TRUE(bytes == ExpectedImage(400));
    // And the outside tool reads the same bytes back.
    ShellOutput("dmg2img -s " + Quoted(target.string()) + " " + Quoted((temp / "out.img").string()));
    EXPECT_TRUE(ReadBytes(temp / "out.img") == ExpectedImage(400));
}

}  // namespace
