/*
 * Tests file access with 64-bit positions, to a data fork and a separate resource fork, on real
 * files, and the check for free space on a volume. Most cases start from OpenFile, which leaves
 * the data fork open for reading and writing. They write, move the mark and read back, and some
 * compare the outcome with what shell tools or a second opening report. Failures arrive as
 * exceptions, compared by their error codes.
 */
#include "core/types/CBigFile.h"

#include "core/types/Formatting.h"
#include "core/types/UFSSpec.h"
#include "core/types/UHFS.h"
#include "support/ErrorOf.h"
#include "support/Shell.h"
#include "support/TestFiles.h"

#include <gmock/gmock.h>

#include <array>

namespace {

constexpr int64_t kFourGB = int64_t(4) << 30;
constexpr int64_t kFiveGB = int64_t(5) << 30;

TFSSpec SpecOf(const std::filesystem::path& path)
{
    return TFSSpec::FromPOSIXPath(path.string());
}

// A file in a temporary folder, created and open for reading and writing.
struct OpenFile {
    // The order of these members matters: the path is formed from the folder, and the file from
    // the path. Destruction runs backwards, so the file goes before the folder that holds it.
    TempFolder folder;
    std::filesystem::path path = folder / "image.iso";
    CBigFile file{SpecOf(path), false};

    OpenFile()
    {
        file.CreateNew(0, 0);
        file.Open(kFileReadWritePermission);
    }
};

TEST(CBigFile, SparseFileBeyondFourGigabytesRoundTrips)
{
    OpenFile open;
    const std::array<uint8_t, 10> tail{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    const std::array<uint8_t, 3> middle{0xAA, 0xBB, 0xCC};
    // A position cut to 32 bits would put these bytes at offset 1.
    open.file.Write(middle.data(), int32_t(middle.size()), kFourGB + 1);
    open.file.Write(tail.data(), int32_t(tail.size()), kFiveGB);
    EXPECT_EQ(open.file.GetLength(), kFiveGB + 10);
    EXPECT_EQ(open.file.GetMark(), kFiveGB + 10);
    EXPECT_TRUE(open.file.IsDirty());
    open.file.Close();

    EXPECT_EQ(ShellOutput("stat -c %s " + Quoted(open.path.string())), std::to_string(kFiveGB + 10) + "\n");
    // du counts the blocks in use, while stat above gives the nominal length, so less than 1024 KB
    // for over 5 GB means the gaps take no room.
    const long usedKilobytes = std::stol(ShellOutput("du -k " + Quoted(open.path.string())));
    EXPECT_LT(usedKilobytes, 1024) << "the holes were written out";

    open.file.Open(kFileReadPermission);
    EXPECT_FALSE(open.file.IsDirty());
    std::array<uint8_t, 10> readTail{};
    std::array<uint8_t, 3> readMiddle{};
    open.file.Read(readMiddle.data(), 3, kFourGB + 1);
    // ReadSome takes no position and reads from the mark, so the mark has to be set first.
    open.file.SetMark(kFiveGB);
    open.file.ReadSome(readTail.data(), 10);
    EXPECT_EQ(readTail, tail);
    EXPECT_EQ(readMiddle, middle);
    // Filled with nines, so that a read delivering nothing cannot pass for the zeros of a hole.
    // The four bytes end just below 4 GB, where nothing was written.
    std::array<uint8_t, 4> hole{9, 9, 9, 9};
    open.file.Read(hole.data(), 4, kFourGB - 4);
    EXPECT_EQ(hole, (std::array<uint8_t, 4>{}));
    open.file.Close();
}

TEST(CBigFile, WritingToAFullDiskFailsWithDiskFull)
{
    // On Linux each write to this device fails for lack of space, so no real disk has to be
    // filled.
    CBigFile file(TFSSpec("/dev/full"), false);
    file.Open(kFileReadWritePermission);
    const std::array<uint8_t, 4096> bytes{};
    EXPECT_EQ(ErrorOf([&] { file.Write(bytes.data(), int32_t(bytes.size()), 0); }), kErrDiskFull);
    // A failed write does not count as a change.
    EXPECT_FALSE(file.IsDirty());
    file.Close();
}

TEST(CBigFile, OpeningAMissingFileFailsWithFileNotFound)
{
    TempFolder folder;
    CBigFile file(SpecOf(folder / "missing.bin"), false);
    EXPECT_EQ(ErrorOf([&] { file.Open(kFileReadPermission); }), kErrFileNotFound);
    // With the file itself missing, the resource fork gives the same code as the data fork.
    EXPECT_EQ(ErrorOf([&] { file.OpenResFork(kFileReadPermission); }), kErrFileNotFound);
    EXPECT_FALSE(file.IsOpen());
}

TEST(CBigFile, ReadsCheckTheirCountsAndTheEnd)
{
    OpenFile open;
    const std::array<uint8_t, 8> bytes{1, 2, 3, 4, 5, 6, 7, 8};
    open.file.Write(bytes.data(), 8, 0);
    std::array<uint8_t, 8> into{};
    // A read of no bytes still moves the mark to the position given.
    open.file.Read(into.data(), 0, 5);
    EXPECT_EQ(open.file.GetMark(), 5);
    EXPECT_EQ(ErrorOf([&] { open.file.Read(into.data(), -1, 0); }), kErrParam);
    // Only 4 bytes remain after position 4, and a read that cannot deliver its full count is an
    // error.
    EXPECT_EQ(ErrorOf([&] { open.file.Read(into.data(), 8, 4); }), kErrEndOfFile);
    EXPECT_TRUE(open.file.SetUseCache(false));
    open.file.Read(into.data(), 8, 0);
    EXPECT_EQ(into, bytes);
    EXPECT_EQ(open.file.ReserveBandwidth(1000, 0), 0);
    EXPECT_EQ(open.file.ClearBandwidthReservation(), 0);
}

TEST(CBigFile, ClosedFilesRefuseWorkAndCloseTwiceQuietly)
{
    OpenFile open;
    open.file.Close();
    open.file.Close();
    std::array<uint8_t, 1> byte{};
    EXPECT_EQ(ErrorOf([&] { open.file.Read(byte.data(), 1, 0); }), kErrFileNotOpen);
    EXPECT_EQ(ErrorOf([&] { open.file.GetLength(); }), kErrFileNotOpen);
}

TEST(CBigFile, ReadOnlyForksRefuseWrites)
{
    OpenFile open;
    open.file.Open(kFileReadPermission);  // closes the first fork
    const std::array<uint8_t, 1> byte{7};
    EXPECT_EQ(ErrorOf([&] { open.file.Write(byte.data(), 1, 0); }), kErrPermission);
}

TEST(CBigFile, TheResourceForkIsKeptApartFromTheData)
{
    OpenFile open;
    const std::array<uint8_t, 4> data{1, 2, 3, 4};
    open.file.Write(data.data(), 4, 0);
    // The same object now works on the resource fork, which is empty although the data fork holds
    // 4 bytes.
    open.file.OpenResFork(kFileReadWritePermission);
    EXPECT_EQ(open.file.GetLength(), 0);
    const std::array<uint8_t, 10> fork{9, 8, 7, 6, 5, 4, 3, 2, 1, 0};
    open.file.Write(fork.data(), 10, 0);
    open.file.Close();

    const TFSSpec spec = SpecOf(open.path);
    EXPECT_EQ(UFSSpec::GetLength(spec, true), 10);
    EXPECT_EQ(UFSSpec::GetLength(spec, false), 4);
    open.file.OpenResFork(kFileReadPermission);
    std::array<uint8_t, 10> back{};
    open.file.Read(back.data(), 10, 0);
    EXPECT_EQ(back, fork);
}

TEST(CBigFile, FollowsAFileThatWasRenamedWhileOpen)
{
    OpenFile open;
    // The rename bypasses the file object, which is expected to know the new name after
    // UpdateFileInfo.
    std::filesystem::rename(open.path, open.folder / "renamed.iso");
    open.file.UpdateFileInfo();
    EXPECT_EQ(open.file.GetName().UTF8(), "renamed.iso");
}

}  // namespace

namespace {

// Too little room is refused before anything is written, with the sizes in the message.
TEST(FileUtilities, AnOperationThatCannotFitIsRefusedWithTheSizes)
{
    TempFolder folder;
    const TFSSpec spec = SpecOf(folder.Path());
    const int16_t volume = spec.GetVolume();
    // One byte fits. The call below differs only in the size, so its refusal comes from the size
    // and not from the other arguments.
    EXPECT_NO_THROW(FileUtilities::CheckVolumeFreeSpace(1, nullptr, volume, 8127, 1));
    const int64_t needed = int64_t(1) << 60;  // an exbibyte
    try {
        FileUtilities::CheckVolumeFreeSpace(needed, nullptr, volume, 8127, 1);
        // Reached only when nothing was thrown; without it the test would pass in that case.
        ADD_FAILURE() << "an exbibyte fitted";
    } catch (const LException& failure) {
        EXPECT_EQ(failure.GetErrorCode(), kErrDiskFull);
        EXPECT_THAT(failure.GetErrorString().UTF8(),
                    testing::HasSubstr(BytesToSmartMBString(Int64(needed), true).UTF8()));
    }
}

}  // namespace
