/*
 * Checks the byte stores on real files in a temporary folder: ranges over a parent store, arrays
 * that join several ranges, DV ranges that count frames, and temporary files. Ranges and arrays
 * hold no bytes of their own here; reads and writes pass through to the file, so the tests write
 * through one store and read back through another. The stores are reference counted and handed
 * around in TRackPtr.
 */
#include "videodisc/dv/FWDV_Store.h"

#include "../AssetFixtures.h"
#include "media/streams/video/DVFrameParameters.h"
#include "platform/Errors.h"
#include "support/Shell.h"
#include "support/TestFiles.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <numeric>

namespace fs = std::filesystem;

namespace {

// Each byte tells its own offset, modulo 256 because uint8_t wraps: with `first` at 0, offset 300
// holds 44.
std::vector<uint8_t> Counting(size_t n, uint8_t first = 0)
{
    std::vector<uint8_t> bytes(n);
    std::iota(bytes.begin(), bytes.end(), first);
    return bytes;
}

TRackPtr<FWDV_Store> FileOf(const fs::path& file, size_t bytes)
{
    WriteBytes(file, Counting(bytes));
    return TRackPtr<FWDV_Store>(new FWDV_FileStore(AssetFixtures::Spec(file)));
}

class FWDVStoreTest : public ::testing::Test {
protected:
    TempFolder fFolder;
};

TEST_F(FWDVStoreTest, RangesKeepInsideTheirParentAndGrowOnlyAtItsEnd)
{
    const TRackPtr<FWDV_Store> file = FileOf(fFolder / "tape.dv", 1000);
    // A start beyond the parent is pulled back to its end, which leaves an empty range at 1000.
    FWDV_Store pastEnd(file, 1200, kStoreToEnd);
    EXPECT_EQ(pastEnd.GetStart(), 1000);
    EXPECT_EQ(pastEnd.GetLength(), 0);

    FWDV_Store middle(file, 100, 50);
    uint8_t buffer[200] = {};
    // 40 + 20 is 60, past the range's 50 bytes, although the file itself goes on.
    EXPECT_EQ(middle.Read(buffer, 40, 20), kErrParam);
    EXPECT_EQ(middle.Write(buffer, 40, 20), kErrParam);  // the range does not end where the file ends
    ASSERT_EQ(middle.Read(buffer, 10, 5), kNoErr);
    // Offset 10 in a range that starts at 100 is file offset 110.
    EXPECT_EQ(buffer[0], 110);
    EXPECT_EQ(middle.Read(buffer, -1, 5), kErrParam);

    TRackPtr<FWDV_Store> scene(new FWDV_Store(file, 900, kStoreToEnd));
    const std::vector<uint8_t> more = Counting(200, 7);
    // The range covers 900 to 1000, the end of the file. Writing 200 bytes at its offset 100
    // therefore appends, and both lengths grow by 200.
    ASSERT_EQ(scene->Write(more.data(), 100, 200), kNoErr);
    EXPECT_EQ(scene->GetLength(), 300);
    EXPECT_EQ(file->GetLength(), 1200);
    EXPECT_EQ(fs::file_size(fFolder / "tape.dv"), 1200u);
    ASSERT_EQ(file->Read(buffer, 1000, 200), kNoErr);
    EXPECT_TRUE(std::equal(more.begin(), more.end(), buffer));
    // A plain store counts each byte as one frame.
    EXPECT_EQ(scene->GetFrameCount(), 300);
    EXPECT_EQ(scene->GetFrameSize(), 1);
    EXPECT_EQ(scene->GetRoundedFrameBasis(), 30);
}

TEST_F(FWDVStoreTest, ArraysSpreadOverTheirMembersAndNeverResize)
{
    const TRackPtr<FWDV_Store> file = FileOf(fFolder / "tape.dv", 100);
    TRackPtr<FWDV_Store> a(new FWDV_Store(file, 0, 10));
    TRackPtr<FWDV_Store> empty(new FWDV_Store(file, 10, 0));
    TRackPtr<FWDV_Store> c(new FWDV_Store(file, 50, 5));
    TRackPtr<FWDV_StoreArray> array(new FWDV_StoreArray());
    EXPECT_TRUE(array->InsertMember(a, 0));
    EXPECT_TRUE(array->InsertMember(c, 1));
    // With two members the highest index allowed is 2, which appends; 3 would leave a gap.
    EXPECT_FALSE(array->InsertMember(empty, 3));
    EXPECT_EQ(array->GetMemberCount(), 2);
    EXPECT_TRUE(array->InsertMember(empty, 1));
    EXPECT_EQ(array->GetLength(), 15);
    EXPECT_EQ(array->GetMember(1).Get(), empty.Get());
    EXPECT_EQ(array->GetMember(3).Get(), nullptr);

    uint8_t bytes[4] = {};
    // Four bytes from offset 8 take 8 and 9 from the first member, pass over the empty one and go
    // on at file offset 50.
    ASSERT_EQ(array->Read(bytes, 8, 4), kNoErr);
    EXPECT_THAT(bytes, ::testing::ElementsAre(8, 9, 50, 51));
    const uint8_t changed[4] = {1, 2, 3, 4};
    ASSERT_EQ(array->Write(changed, 8, 4), kNoErr);
    ASSERT_EQ(file->Read(bytes, 50, 2), kNoErr);
    EXPECT_EQ(bytes[0], 3);

    // 14 + 4 is 18, past the 15 bytes. Growing or cutting a member would shift the offsets of
    // those behind it, so members are locked too.
    EXPECT_EQ(array->Write(changed, 14, 4), kStoreInUseErr);
    EXPECT_EQ(c->SetEOF(2), kStoreInUseErr);
    EXPECT_EQ(array->SetEOF(0), kStoreInUseErr);
    EXPECT_EQ(array->GetLength(), 15);
}

TEST_F(FWDVStoreTest, DVStoresCountFramesOfTheirSystem)
{
    const fs::path dv = fFolder / "clip.dv";
    ShellOutput("ffmpeg -v error -y -f lavfi -i testsrc2=size=720x480:rate=30000/1001,noise=alls=15:allf=t "
                "-frames:v 3 -target ntsc-dv " +
                Quoted(dv.string()));
    const TRackPtr<FWDV_Store> file(new FWDV_FileStore(AssetFixtures::Spec(dv)));
    FWDV_DVStore one(file, 0, kDVFrameBytesNTSC);
    EXPECT_EQ(one.GetFrameSize(), kDVFrameBytesNTSC);
    EXPECT_EQ(one.GetRoundedFrameBasis(), 30);
    EXPECT_EQ(one.GetFrameCount(), 1);
    FWDV_DVStore all(file, 0, kStoreToEnd);
    EXPECT_EQ(all.GetFrameCount(), 3);

    // An NTSC frame has 120000 bytes, so this range holds no whole frame. The error comes back in
    // place of the size or count.
    FWDV_DVStore tooShort(file, 0, 100000);
    EXPECT_EQ(tooShort.GetFrameSize(), kErrParam);
    EXPECT_EQ(tooShort.GetFrameCount(), kErrParam);

    // A copy reads the same bytes and keeps the system it learnt.
    const TRackPtr<CRack> copy = all.Dup();
    auto* dvCopy = dynamic_cast<FWDV_DVStore*>(copy.Get());
    ASSERT_NE(dvCopy, nullptr);
    EXPECT_EQ(dvCopy->GetFrameCount(), 3);
}

TEST_F(FWDVStoreTest, ATemporaryFileStoreGoesWithItsLastReference)
{
    // The path is copied out because the store, and its file with it, is gone after the block.
    std::string path;
    {
        TRackPtr<FWDV_FileStore> store(new FWDV_FileStore());
        path = store->GetFile().GetPOSIXPath();
        const std::vector<uint8_t> bytes = Counting(300);
        ASSERT_EQ(store->Write(bytes.data(), 0, 300), kNoErr);
        EXPECT_EQ(fs::file_size(path), 300u);
    }
    EXPECT_FALSE(fs::exists(path));
}

}  // namespace
