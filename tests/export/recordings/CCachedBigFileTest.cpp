#include "export/recordings/CCachedBigFile.h"
#include "SmallVolume.h"
#include "core/LException.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

int32_t ErrorOf(const std::function<void()>& call)
{
    try {
        call();
        return 0;
    } catch (const LException& failure) {
        return failure.GetErrorCode();
    }
}

std::unique_ptr<CCachedBigFile> Opened(const fs::path& path, int8_t permission)
{
    if (!fs::exists(path))
        WriteBytes(path, {});
    auto file = std::make_unique<CCachedBigFile>(TFSSpec::FromPOSIXPath(path.string()), false);
    file->OpenFork(permission, false);
    return file;
}

}  // namespace

TEST(CCachedBigFile, AppendsRereadsAndRefusesPositionsPastTheEnd)
{
    TempFolder folder;
    const fs::path path = folder.Path() / "out.bin";
    auto file = Opened(path, kFileReadWritePermission);
    const std::vector<uint8_t> big = RandomBytes(CCachedBigFile::kBufferSize + 12345, 7);
    file->WriteSome(big.data(), int32_t(big.size()));
    EXPECT_EQ(file->GetMark(), int64_t(big.size()));
    EXPECT_EQ(file->GetLength(), int64_t(big.size()));
    // At the length a write appends; one byte further there is nothing to write after.
    const uint8_t tail[3] = {1, 2, 3};
    file->Write(tail, 3, file->GetLength());
    EXPECT_EQ(ErrorOf([&] { file->Write(tail, 3, file->GetLength() + 1); }), -50);
    EXPECT_EQ(ErrorOf([&] { file->SetMark(file->GetLength() + 1); }), -50);
    // Bytes still buffered read back, and a header rewritten at the start lands there.
    uint8_t back[3] = {};
    file->Read(back, 3, int64_t(big.size()));
    EXPECT_EQ(std::vector<uint8_t>(back, back + 3), std::vector<uint8_t>(tail, tail + 3));
    const uint8_t header[4] = {'R', 'I', 'F', 'F'};
    file->Write(header, 4, 0);
    file->Close();

    std::vector<uint8_t> expected = big;
    expected.insert(expected.end(), tail, tail + 3);
    std::copy(header, header + 4, expected.begin());
    EXPECT_EQ(ReadBytes(path), expected);

    auto reading = Opened(path, kFileReadPermission);
    EXPECT_EQ(ErrorOf([&] { reading->Write(tail, 3, 0); }), -50);
    EXPECT_EQ(ErrorOf([&] { reading->SetLength(0); }), -50);
}

// A disk that fills up is an error of the write or of the close, never a short file taken for whole.
TEST(CCachedBigFile, AFullDiskIsThrown)
{
    TempFolder folder;
    const SmallVolume small(folder.Path(), 3 << 20);
    auto file = Opened(small / "out.bin", kFileReadWritePermission);
    const std::vector<uint8_t> block = RandomBytes(1 << 20, 3);
    const int32_t error = ErrorOf([&] {
        for (int i = 0; i < 5; ++i)
            file->WriteSome(block.data(), int32_t(block.size()));
        file->Close();
    });
    EXPECT_TRUE(error == -34 || error == -36) << error;
}
