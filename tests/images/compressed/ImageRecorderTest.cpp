// The image-file recorder writing compressed and encrypted images through the sector ring.
#include "support/recording/RecordingFixtures.h"

#include "images/compressed/CCompressedImageReader.h"
#include "images/compressed/CImageFileFormats.h"
#include "recording/CChunk.h"
#include "recording/CDemoRecorder.h"
#include "support/PlantedLinks.h"
#include "support/Shell.h"
#include "support/TestFiles.h"
#include "support/ThreadLayer.h"

#include <gmock/gmock.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;

// At 2,048 bytes a sector this makes an image of 1,433,600 bytes.
constexpr int64_t kSectors = 700;

// Each test saves a generated disc through the recorder into a temporary folder, reads the file
// back through the compressed-image reader and compares the bytes with ExpectedImage. The image
// factory is static state of CImageFileRecorder, so SetUp swaps it in and TearDown must put the
// previous one back.
class CompressedImageRecorder : public testing::Test {
protected:
    void SetUp() override
    {
        StartThreadLayer();
        // The fixture owns the ring for the whole test and never hands it to the recorder, so it
        // has to exist before the first Save.
        fRing = std::make_unique<CDiscChunks>(16, 4);
        fPrevious = CImageFileRecorder::SetImageFileFactory(&fFormats);
    }
    // fFormats dies with the fixture, so leaving it installed would keep a dangling pointer in the
    // recorder class.
    void TearDown() override { CImageFileRecorder::SetImageFileFactory(fPrevious); }

    // Returns the recorder's code instead of asserting, so that tests can expect a refusal too.
    // Every call makes a new disc, which lets one test save several times.
    int32_t Save(DiskImageOptions::EFormat format, const char* passphrase = "")
    {
        DiskImageOptions options;
        options.fFormat = format;
        options.fVerify = true;
        options.fPassphrase = TCFString(passphrase);
        PatternDisc disc(kSectors, true);
        return fRecorder.CreateDiscImage(&disc, nullptr, TFSSpec::FromPOSIXPath(fTarget.string()), options);
    }

    std::vector<uint8_t> ReadBack(const std::string& passphrase = "")
    {
        std::unique_ptr<CImageReader> reader;
        EXPECT_EQ(CCompressedImageReader::Open(fTarget.string(), reader, passphrase), kNoErr);
        // EXPECT_EQ does not stop the function, so a failed open must leave here. The empty result
        // then fails the caller's comparison as well.
        if (!reader)
            return {};
        std::vector<uint8_t> bytes(size_t(reader->Length()));
        EXPECT_EQ(reader->ReadAt(0, bytes), kNoErr);
        return bytes;
    }

    // Counts every entry directly in the folder, so a working file left beside the target shows up
    // as one too many.
    size_t FilesInFolder() const
    {
        return size_t(std::distance(fs::directory_iterator(fFolder.Path()), fs::directory_iterator()));
    }

    TempFolder fFolder;
    fs::path fTarget = fFolder / "disc.dmg";
    std::unique_ptr<CDiscChunks> fRing;
    CImageFileFormats fFormats;
    IImageFileFactory* fPrevious = nullptr;
    CImageFileRecorder fRecorder{true};
};

TEST_F(CompressedImageRecorder, WritesVerifiesAndReplacesTheTargetOnlyWhenDone)
{
    WriteText(fTarget, "the image that was there before");
    ASSERT_EQ(Save(DiskImageOptions::kCompressed), kNoErr);
    // Counted before plain.img is made in the same folder.
    EXPECT_EQ(FilesInFolder(), 1u);
    EXPECT_TRUE(ReadBack() == ExpectedImage(kSectors));
    // And what outside tools see is the same.
    const fs::path plain = fFolder / "plain.img";
    ShellOutput("dmg2img " + Quoted(fTarget.string()) + " " + Quoted(plain.string()));
    EXPECT_TRUE(ReadBytes(plain) == ExpectedImage(kSectors));
}

TEST_F(CompressedImageRecorder, AnEncryptedImageNeedsItsPassphraseAndHoldsNoClearData)
{
    for (const auto format :
         {DiskImageOptions::kEncrypted,
          DiskImageOptions::EFormat(DiskImageOptions::kCompressed | DiskImageOptions::kEncrypted)}) {
        SCOPED_TRACE(int(format));
        // Without this, the file of the previous round could satisfy the checks of this one.
        fs::remove(fTarget);
        ASSERT_EQ(Save(format, "a long enough passphrase"), kNoErr);
        EXPECT_TRUE(ReadBack("a long enough passphrase") == ExpectedImage(kSectors));
        std::unique_ptr<CImageReader> reader;
        EXPECT_NE(CCompressedImageReader::Open(fTarget.string(), reader, "another"), kNoErr);
        // A sector's opening bytes, as the pattern makes them, appear nowhere in the file.
        const std::vector<uint8_t> sector = ExpectedImage(2);
        const std::vector<uint8_t> file = ReadBytes(fTarget);
        // Searches for the 64 bytes that open the second sector, offsets 2048 to 2111. Compression
        // alone could hide them in the combined round, so the round that only encrypts is the
        // stricter one.
        EXPECT_EQ(std::search(file.begin(), file.end(), sector.begin() + 2048, sector.begin() + 2048 + 64),
                  file.end());
    }
    // Without a passphrase nothing is written at all.
    fs::remove(fTarget);
    EXPECT_NE(Save(DiskImageOptions::kEncrypted, ""), kNoErr);
    // The target was removed first, so zero also rules out a partial file under another name.
    EXPECT_EQ(FilesInFolder(), 0u);
}

// A compressed or encrypted image is written once, into the recorder's own file aside: a link planted at
// any name a writer has used beside the target is never followed, and what dmg2img reads is the disc.
TEST_F(CompressedImageRecorder, LinksPlantedBesideTheTargetAreNeverWrittenThrough)
{
    const PlantedLinks planted(fFolder.Path(), "disc.dmg");
    for (const auto format :
         {DiskImageOptions::kCompressed, DiskImageOptions::kEncrypted,
          DiskImageOptions::EFormat(DiskImageOptions::kCompressed | DiskImageOptions::kEncrypted)}) {
        SCOPED_TRACE(int(format));
        fs::remove(fTarget);
        ASSERT_EQ(Save(format, "a long enough passphrase"), kNoErr);
        EXPECT_TRUE(planted.Untouched());
        // The planted links stay and the target adds one.
        EXPECT_EQ(FilesInFolder(), planted.Names().size() + 1);
        EXPECT_TRUE(ReadBack("a long enough passphrase") == ExpectedImage(kSectors));
    }
    // The loop ends on an encrypted image, and dmg2img is given no passphrase here.
    fs::remove(fTarget);
    ASSERT_EQ(Save(DiskImageOptions::kCompressed), kNoErr);
    const fs::path plain = fFolder / "plain.img";
    ShellOutput("dmg2img " + Quoted(fTarget.string()) + " " + Quoted(plain.string()));
    EXPECT_TRUE(ReadBytes(plain) == ExpectedImage(kSectors));
    EXPECT_TRUE(planted.Untouched());
}

}  // namespace
