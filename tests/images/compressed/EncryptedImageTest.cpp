/*
 * Writes encrypted images through CEncryptedFile and checks both what a reader gets back and what
 * the bytes on disk give away. The fixture creates a fresh image with a known passphrase; the
 * tests then reopen it, damage it, grow it or shrink it. On disk an image is a run of 4096-byte
 * encrypted blocks followed by a 1276-byte header, and the expected file sizes and the damaged
 * offsets rest on that layout. The last test puts a compressed image inside the encryption and
 * reads it back through CCompressedImageReader.
 */
#include "images/compressed/CCompressedFile.h"
#include "images/compressed/CCompressedImageReader.h"
#include "images/compressed/CEncryptedFile.h"

#include "core/types/TFSSpec.h"
#include "support/ErrorOf.h"
#include "support/Shell.h"
#include "support/TestFiles.h"

#include <gmock/gmock.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;

constexpr const char* kPassphrase = "correct horse battery staple";
constexpr const char* kPlainText = "A LINE OF CLEAR TEXT THAT MUST NOT REACH THE DISK. ";

TFSSpec Spec(const fs::path& path)
{
    return TFSSpec::FromPOSIXPath(path.string());
}

std::vector<uint8_t> Secret(size_t size)
{
    // The 51-character sentence repeats from the start, so a shorter result is a prefix of a
    // longer one: Secret(6000) equals the first 6000 bytes of Secret(40000). The shrink test
    // relies on this.
    std::vector<uint8_t> bytes(size);
    const std::string text = kPlainText;
    for (size_t i = 0; i < size; ++i)
        bytes[i] = uint8_t(text[i % text.size()]);
    return bytes;
}

bool FileHolds(const fs::path& file, const std::string& text)
{
    // -a makes grep search binary data as text and -F takes the text literally. Its exit status is
    // 0 only when something matched.
    return Shell("grep -c -a -F " + Quoted(text) + " " + Quoted(file.string())).status == 0;
}

class EncryptedImage : public testing::Test {
protected:
    void Write(std::span<const uint8_t> bytes, const std::string& key = kPassphrase)
    {
        fs::remove(fImage);
        // The file must exist and be empty before it is opened for writing: an empty file becomes
        // an encrypted image, while one with clear content is refused.
        WriteBytes(fImage, {});
        CEncryptedFile file(Spec(fImage), key);
        file.OpenFork(kFileReadWritePermission, false);
        // Checked before the first byte is written, so that a test cannot go on with a clear file.
        // The assertion leaves only this helper, not the calling test.
        ASSERT_TRUE(file.IsOpenEncoded());
        file.Write(bytes.data(), int32_t(bytes.size()), 0);
        file.Close();
    }

    TempFolder fFolder;
    // Built from fFolder, so it has to stay declared after it.
    fs::path fImage = fFolder / "secret.img";
};

TEST_F(EncryptedImage, RoundTripsHidesItsDataAndRefusesAnotherPassphrase)
{
    const std::vector<uint8_t> bytes = Secret(5000);
    Write(bytes);
    // 5000 bytes need two blocks of 4096, so the file holds 8192 bytes of data and then the
    // header.
    EXPECT_EQ(fs::file_size(fImage), 8192u + 1276u);
    EXPECT_FALSE(FileHolds(fImage, "MUST NOT REACH"));

    CEncryptedFile file(Spec(fImage), kPassphrase);
    file.OpenFork(kFileReadPermission, false);
    ASSERT_TRUE(file.IsOpenEncoded());
    EXPECT_EQ(file.GetLength(), 5000);
    std::vector<uint8_t> back(5000);
    file.Read(back.data(), 5000, 0);
    EXPECT_TRUE(back == bytes);
    // The limit is the logical length: offset 5000 still lies inside the second stored block, but
    // the bytes there are padding and must not be readable.
    EXPECT_EQ(ErrorOf([&] { file.Read(back.data(), 1, 5000); }), kErrParam);
    file.Close();

    EXPECT_TRUE(CEncryptedFile::IsValidPassword(Spec(fImage), kPassphrase));
    // One letter too many is enough to be refused, so the passphrase is compared as a whole and
    // not by its beginning.
    EXPECT_FALSE(CEncryptedFile::IsValidPassword(Spec(fImage), "correct horse battery stapler"));
    CEncryptedFile wrong(Spec(fImage), "wrong");
    // A wrong passphrase shows up as kErrNilPointer from OpenFork; callers have to know this code.
    EXPECT_EQ(ErrorOf([&] { wrong.OpenFork(kFileReadPermission, false); }), kErrNilPointer);
    // A key derived before, for another passphrase, is never taken for this one.
    EXPECT_TRUE(CEncryptedFile::IsValidPassword(Spec(fImage), kPassphrase));
    EXPECT_FALSE(CEncryptedFile::IsValidPassword(Spec(fImage), std::string(kPassphrase) + " "));
}

TEST_F(EncryptedImage, TheHeaderIsCheckedButItsLengthMayChange)
{
    Write(Secret(5000));
    const std::vector<uint8_t> good = ReadBytes(fImage);
    // The header is the end of the file, so its offset comes from the size, here 8192.
    const size_t header = good.size() - 1276;
    // A logical length the blocks cannot hold, and damage in the covered part, are refused.
    for (const size_t at : {header + 1256 + 5, header + 20, header + 140, header + 1000, header + 52}) {
        std::vector<uint8_t> bad = good;
        bad[at] ^= 0x40;
        WriteBytes(fImage, bad);
        EXPECT_FALSE(CEncryptedFile::IsValidPassword(Spec(fImage), kPassphrase)) << at;
    }
    std::vector<uint8_t> shorter = good;
    // 5000 is 0x1388, and replacing the last byte gives 0x1310. The two blocks can hold 4880
    // bytes, so the header is still accepted.
    shorter[header + 1256 + 7] = 0x10;  // 5000 becomes 4880
    WriteBytes(fImage, shorter);
    EXPECT_TRUE(CEncryptedFile::IsValidPassword(Spec(fImage), kPassphrase));
}

TEST_F(EncryptedImage, EqualBlocksDifferOnDiskAndGrowingWritesZeros)
{
    Write(std::vector<uint8_t>(8192, 'Q'));
    const std::vector<uint8_t> stored = ReadBytes(fImage);
    // Both blocks hold the same clear bytes under the same passphrase, so equal stored blocks
    // would reveal the repetition.
    EXPECT_FALSE(std::equal(stored.begin(), stored.begin() + 4096, stored.begin() + 4096));

    CEncryptedFile file(Spec(fImage), kPassphrase);
    file.OpenFork(kFileReadWritePermission, false);
    // The length becomes 20480, and the ten bytes go right behind it, which makes 20490. The three
    // blocks in between were never written and must read as zeros.
    file.SetLength(8192 + 3 * 4096);
    const uint8_t tail[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    file.Write(tail, 10, file.GetLength());
    file.Close();
    file.OpenFork(kFileReadPermission, false);
    std::vector<uint8_t> back(size_t(file.GetLength()));
    ASSERT_EQ(back.size(), 8192u + 3 * 4096 + 10);
    file.Read(back.data(), int32_t(back.size()), 0);
    EXPECT_TRUE(std::all_of(back.begin() + 8192, back.end() - 10, [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(back.back(), 10);
    file.Close();
}

// After shrinking, the header still ends the file, so the image opens again with its new length.
TEST_F(EncryptedImage, AShrunkImageStaysReadable)
{
    Write(Secret(40000));
    CEncryptedFile file(Spec(fImage), kPassphrase);
    file.OpenFork(kFileReadWritePermission, false);
    file.SetLength(6000);
    file.Close();
    // 40000 bytes took ten blocks and 6000 take two, so the file has to be cut and the header
    // moved up behind the second block.
    EXPECT_EQ(fs::file_size(fImage), 8192u + 1276u);
    file.OpenFork(kFileReadPermission, false);
    ASSERT_TRUE(file.IsOpenEncoded());
    EXPECT_EQ(file.GetLength(), 6000);
    std::vector<uint8_t> back(6000);
    file.Read(back.data(), 6000, 0);
    EXPECT_TRUE(back == Secret(6000));
    file.Close();
    // Growing again does not bring the old bytes back behind the new end.
    file.OpenFork(kFileReadWritePermission, false);
    // 8000 still lies in the second block, which held old data up to its end before the shrinking.
    // Without clearing the rest of that block, bytes 6000 to 7999 would come back.
    file.SetLength(8000);
    back.resize(2000);
    file.Read(back.data(), 2000, 6000);
    EXPECT_TRUE(std::all_of(back.begin(), back.end(), [](uint8_t b) { return b == 0; }));
    file.Close();
}

// A passphrase promises encryption: a file that is not empty and not encrypted is not written clear.
TEST_F(EncryptedImage, AFileGivenAPassphraseNeverReceivesClearData)
{
    WriteText(fImage, "an ordinary file");
    CEncryptedFile file(Spec(fImage), kPassphrase);
    EXPECT_NE(ErrorOf([&] { file.OpenFork(kFileReadWritePermission, false); }), kNoErr);
    // The refused open must leave the object closed and the file as it was, since the same object
    // is opened again below.
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(ReadText(fImage), "an ordinary file");
    // Read-only it is plain: the passphrase is of no use there, and nothing is written.
    file.OpenFork(kFileReadPermission, false);
    EXPECT_FALSE(file.IsOpenEncoded());
    file.Close();
}

TEST_F(EncryptedImage, ACompressedEncryptedImageRoundTripsWithoutClearData)
{
    std::vector<uint8_t> bytes = Secret(600 * 2048);
    {
        // The compressed file does its own encryption when given a passphrase, so the test never
        // touches CEncryptedFile here.
        CCompressedFile image(Spec(fImage), CCompressedFile::kFormatZlib, kPassphrase);
        image.OpenFork(kFileReadWritePermission, false);
        image.Write(bytes.data(), int32_t(bytes.size()), 0);
        image.Close();
    }
    EXPECT_FALSE(FileHolds(fImage, "MUST NOT REACH"));
    // The compressed format's own markers must be hidden as well, not just the data it carries.
    EXPECT_FALSE(FileHolds(fImage, "koly"));
    EXPECT_FALSE(FileHolds(fImage, "resource-fork"));

    std::unique_ptr<CImageReader> reader;
    ASSERT_EQ(CCompressedImageReader::Open(fImage.string(), reader, kPassphrase), kNoErr);
    EXPECT_STREQ(reader->Kind(), "encrypted compressed");
    std::vector<uint8_t> back(bytes.size());
    ASSERT_EQ(reader->Length(), int64_t(bytes.size()));
    EXPECT_EQ(reader->ReadAt(0, back), kNoErr);
    EXPECT_TRUE(back == bytes);
    // Open reports the wrong passphrase as a return value, with the same code that
    // CEncryptedFile::OpenFork raises.
    EXPECT_EQ(CCompressedImageReader::Open(fImage.string(), reader, "not it"), kErrNilPointer);
}

}  // namespace
