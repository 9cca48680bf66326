/*
 * Checks how DVD segment files such as VTS_01_1.VOB are named, found and joined into one long
 * file. The tests write small segments with recognisable fill bytes, open the set through one
 * member and look at the length, the bytes and the files on disk. Read-only sets may start at a
 * later segment or at a later pack, while writable ones need segment 1 and are split at a size the
 * test chooses.
 */
#include "CDImageFixtures.h"

#include "images/cd/CVOBFile.h"
#include "support/ErrorOf.h"

#include <gtest/gtest.h>

namespace {

// A DVD pack: an MPEG-2 pack header, then either the packets of a navigation pack or video filler.
std::vector<uint8_t> Pack(bool navigation, uint8_t fill)
{
    std::vector<uint8_t> pack(2048, fill);
    // 00 00 01 BA is the pack start code, and the leading bits 01 of 0x44 mark the header as
    // MPEG-2.
    const uint8_t header[] = {0, 0, 1, 0xBA, 0x44};
    std::copy(std::begin(header), std::end(header), pack.begin());
    if (navigation)
        for (const size_t at : {size_t(14), size_t(38), size_t(1024)}) {
            // A navigation pack has a system header (BB) right after the 14-byte pack header, then
            // two private stream 2 packets (BF) at 38 and 1,024. Just the start codes are set; the
            // bytes between keep the fill value.
            pack[at] = pack[at + 1] = 0;
            pack[at + 2] = 1;
            pack[at + 3] = at == 14 ? 0xBB : 0xBF;
        }
    return pack;
}

class VOBFiles : public testing::Test {
protected:
    void Segment(const char* name, size_t size, uint8_t fill)
    {
        // One fill value per segment lets a single byte tell which file it was read from.
        WriteBytes(fFolder / name, std::vector<uint8_t>(size, fill));
    }
    TempFolder fFolder;
};

TEST(VOBNames, SegmentNamesAndSets)
{
    EXPECT_EQ(CVOBFile::GetSegmentName("VTS_03_1.VOB", 4), TCFString("VTS_03_4.VOB"));
    // A final 0 is not taken for a segment number, so the new number is added to the whole stem,
    // as with clip.mpg below.
    EXPECT_EQ(CVOBFile::GetSegmentName("VTS_03_0.VOB", 1), TCFString("VTS_03_01.VOB"));
    EXPECT_EQ(CVOBFile::GetSegmentName("TITLET07.EVO", 12), TCFString("TITLET12.EVO"));
    EXPECT_EQ(CVOBFile::GetSegmentName("clip.mpg", 2), TCFString("clip2.mpg"));
    // The VTS pattern has one digit for the segment, so 10 does not fit. The T pattern has two
    // digits, and both 0 and 100 are refused for it.
    EXPECT_EQ(ErrorOf([] { CVOBFile::GetSegmentName("VTS_01_1.VOB", 10); }), kErrParam);
    EXPECT_EQ(ErrorOf([] { CVOBFile::GetSegmentName("A T01.EVO", 0); }), kErrParam);
    EXPECT_EQ(ErrorOf([] { CVOBFile::GetSegmentName("A T01.EVO", 100); }), kErrParam);
    // Starting from -1 shows that a rejected name still sets the number, to 0.
    int32_t number = -1;
    EXPECT_FALSE(CVOBFile::IsValidSegmentName("AVSEQ01.DAT", &number));
    EXPECT_EQ(number, 0);
    EXPECT_TRUE(CVOBFile::IsValidSegmentName("clip_1.vob", &number));
    EXPECT_EQ(number, 1);
    EXPECT_FALSE(CVOBFile::IsValidSegmentName("CLIPT00.EVO", nullptr));
    EXPECT_TRUE(CVOBFile::IsValidSegmentName("CLIPT42.EVO", &number));
    EXPECT_EQ(number, 42);

    TempFolder folder;
    const auto spec = [&](const char* name) { return Spec(folder / name); };
    EXPECT_FALSE(CVOBFile::InSameSet(spec("VTS_01_1.VOB"), spec("VTS_02_1.VOB")));
    EXPECT_TRUE(CVOBFile::InSameSet(spec("VTS_01_1.VOB"), spec("VTS_01_4.VOB")));
    // The comparison is case-sensitive: an extension in small letters belongs to another set.
    EXPECT_FALSE(CVOBFile::InSameSet(spec("VTS_01_1.VOB"), spec("VTS_01_1.vob")));
}

TEST_F(VOBFiles, ReadOnlySetsBeginWhereTheyCan)
{
    Segment("VTS_01_2.VOB", 4096, 2);
    Segment("VTS_01_3.VOB", 4096, 3);
    CVOBFile set(Spec(fFolder / "VTS_01_2.VOB"));
    set.Open(kFileReadPermission);
    // Segment 1 is missing, but a read-only set may begin at segment 2: 4,096 + 4,096 = 8,192
    // bytes.
    EXPECT_EQ(set.GetLength(), 8192);
    std::vector<uint8_t> bytes(8192);
    set.Read(bytes.data(), 8192, 0);  // up to the end exactly
    EXPECT_EQ(bytes[0], 2);
    EXPECT_EQ(bytes[8191], 3);
    EXPECT_EQ(ErrorOf([&] { set.Read(bytes.data(), 1, 8192); }), kErrParam);
    EXPECT_EQ(ErrorOf([&] { set.Write(bytes.data(), 1, 0); }), -61);
    set.Close();
    CVOBFile writable(Spec(fFolder / "VTS_01_2.VOB"));
    EXPECT_EQ(ErrorOf([&] { writable.Open(kFileReadWritePermission); }), kErrFileNotFound);  // no segment 1
    EXPECT_FALSE(writable.IsOpen());

    // A gap ends the set.
    Segment("VTS_02_1.VOB", 4096, 1);
    Segment("VTS_02_3.VOB", 4096, 3);
    CVOBFile gapped(Spec(fFolder / "VTS_02_1.VOB"));
    gapped.Open(kFileReadPermission);
    // Segment 3 exists but cannot be reached without segment 2, so just the first file counts.
    EXPECT_EQ(gapped.GetLength(), 4096);
}

TEST_F(VOBFiles, ReadOnlySetsStartAtTheFirstNavigationPack)
{
    std::vector<uint8_t> first;
    for (int i = 0; i < 4; ++i) {
        // Fill bytes 0x10 to 0x13 tell the four leading packs from each other and from the
        // navigation pack.
        const std::vector<uint8_t> pack = Pack(false, uint8_t(0x10 + i));
        first.insert(first.end(), pack.begin(), pack.end());
    }
    const std::vector<uint8_t> navigation = Pack(true, 0x77);
    first.insert(first.end(), navigation.begin(), navigation.end());
    WriteBytes(fFolder / "VTS_01_1.VOB", first);
    Segment("VTS_01_2.VOB", 2048, 9);
    CVOBFile set(Spec(fFolder / "VTS_01_1.VOB"));
    set.Open(kFileReadPermission);
    // The four packs before the navigation pack, 8,192 bytes, are left out. Of six packs in two
    // files, two remain: 4,096 bytes.
    EXPECT_EQ(set.GetLength(), 5 * 2048 + 2048 - 8192);
    std::vector<uint8_t> pack(2048);
    set.Read(pack.data(), 2048, 0);
    EXPECT_EQ(pack, navigation);
    // The mark counts from the shifted start, not from the start of the first file.
    EXPECT_EQ(set.GetMark(), 2048);
    set.Close();

    // Bytes that are no DVD pack leave the start where it is.
    Segment("VTS_03_1.VOB", 8192, 0x42);
    CVOBFile other(Spec(fFolder / "VTS_03_1.VOB"));
    other.Open(kFileReadPermission);
    EXPECT_EQ(other.GetLength(), 8192);
}

TEST_F(VOBFiles, WritingGrowsTheSetSegmentBySegment)
{
    // The empty first segment has to exist, because a set opened for writing needs segment 1.
    Segment("VTS_01_1.VOB", 0, 0);
    // With 1,000 bytes to a segment, the 2,500 bytes written below become files of 1,000, 1,000
    // and 500 bytes.
    CVOBFile set(Spec(fFolder / "VTS_01_1.VOB"), 1000);
    set.Open(kFileReadWritePermission);
    const std::vector<uint8_t> bytes = RandomBytes(2500);
    set.Write(bytes.data(), 2500, 0);
    EXPECT_EQ(set.GetLength(), 2500);
    EXPECT_EQ(std::filesystem::file_size(fFolder / "VTS_01_1.VOB"), 1000u);
    EXPECT_EQ(std::filesystem::file_size(fFolder / "VTS_01_3.VOB"), 500u);
    std::vector<uint8_t> back(2500);
    set.Read(back.data(), 2500, 0);
    EXPECT_EQ(back, bytes);

    set.SetLength(1200);
    EXPECT_EQ(set.GetLength(), 1200);
    // 1,200 bytes fill segment 1 and leave 200 in segment 2.
    EXPECT_EQ(std::filesystem::file_size(fFolder / "VTS_01_2.VOB"), 200u);
    EXPECT_EQ(ErrorOf([&] { set.SetLength(-1); }), kErrParam);
    set.Close();

    CVOBFile renamed(Spec(fFolder / "VTS_01_1.VOB"), 1000);
    // The new name is given for segment 1, and the others follow with their own numbers. ThrowOut
    // likewise removes the whole set.
    renamed.ChangeName("VTS_05_1.VOB");
    EXPECT_TRUE(std::filesystem::exists(fFolder / "VTS_05_1.VOB"));
    EXPECT_TRUE(std::filesystem::exists(fFolder / "VTS_05_2.VOB"));
    EXPECT_EQ(renamed.GetName(), TCFString("VTS_05_1.VOB"));
    renamed.ThrowOut();
    EXPECT_FALSE(std::filesystem::exists(fFolder / "VTS_05_1.VOB"));
    EXPECT_FALSE(std::filesystem::exists(fFolder / "VTS_05_2.VOB"));
}

TEST_F(VOBFiles, OtherNamesAreOneFile)
{
    WriteText(fFolder / "clip.mpg", "plain bytes");
    CVOBFile file(Spec(fFolder / "clip.mpg"));
    file.Open(kFileReadPermission);
    EXPECT_EQ(file.GetLength(), 11);
    // Six zeroed bytes leave a terminator behind the five that are read.
    char text[6] = {};
    file.Read(text, 5, 0);
    EXPECT_STREQ(text, "plain");
}

}  // namespace
