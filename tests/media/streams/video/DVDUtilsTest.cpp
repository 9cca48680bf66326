/*
 * Checks the recognition of DVD packs, the walk over a title's video units and the CRC of
 * transport stream sections, using material written by other tools. A PAL title is authored once
 * for the whole suite, and the tests read it either straight from the file or as bytes in memory.
 * Tests that need damage patch their own copy at the navfield offsets, so the shared file stays as
 * authored and the order of tests does not matter. Pack lengths are also tried on a pack built by
 * hand, and the CRC on a known check value.
 */
#include "media/streams/video/DVDUtils.h"

#include "media/streams/video/UCRC.h"
#include "support/Shell.h"
#include "support/TestFiles.h"

#include <gmock/gmock.h>

#include <cstring>

namespace {

using namespace dvdutils;
namespace fs = std::filesystem;

// Durations count in units of 1/90000 second, so one frame is 90000 / 25 = 3600.
constexpr int64_t kFrameTicks = 3600;  // 25 frames/s

// Two programmes of grainy pictures and a tone, one after the other in one title: two VOBs in one file.
class AuthoredVob : public testing::Test {
protected:
    // Encoding and authoring are slow, so they run once, and the static members share the result
    // with each test. The commands are chained with &&, so a failing step stops those after it.
    // The lengths of 2 and 1.4 seconds are what the duration test adds up.
    static void SetUpTestSuite()
    {
        sFolder = std::make_unique<TempFolder>();
        const fs::path& at = sFolder->Path();
        ShellOutput(
            "cd " + Quoted(at.string()) +
            " && ffmpeg -v error -f lavfi -i testsrc2=size=720x576:rate=25,noise=alls=20:allf=t"
            " -f lavfi -i sine=frequency=1000:sample_rate=48000 -t 2 -target pal-dvd -b:v 4M a.mpg"
            " && ffmpeg -v error -f lavfi -i mandelbrot=size=720x576:rate=25,noise=alls=20:allf=t"
            " -f lavfi -i sine=frequency=500:sample_rate=48000 -t 1.4 -target pal-dvd -b:v 4M b.mpg"
            " && printf '%s' '<dvdauthor dest=\"D\"><vmgm/><titleset><titles><pgc><vob file=\"a.mpg\"/>"
            "<vob file=\"b.mpg\"/></pgc></titles></titleset></dvdauthor>' > d.xml"
            " && VIDEO_FORMAT=PAL dvdauthor -x d.xml");
        // dvdauthor puts the first title set's video under this name, with both programmes in it.
        sVob = at / "D" / "VIDEO_TS" / "VTS_01_1.VOB";
    }
    static void TearDownTestSuite() { sFolder.reset(); }

    static std::unique_ptr<TempFolder> sFolder;
    static fs::path sVob;
};
std::unique_ptr<TempFolder> AuthoredVob::sFolder;
fs::path AuthoredVob::sVob;

// The index counts packs, not bytes, and must lie inside the buffer because nothing checks it
// here.
ConstPack PackAt(const std::vector<uint8_t>& bytes, size_t index)
{
    return ConstPack(bytes.data() + index * kPackSize, kPackSize);
}

// Writes the high byte first, as MPEG and DVD fields are stored: a value of 1 becomes 00 00 00 01.
// The four bytes must already exist.
void PutU32(std::vector<uint8_t>& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + size_t(i)] = uint8_t(value >> (24 - 8 * i));
}

TEST_F(AuthoredVob, EveryPackIsADVDPackAndTheUnitsStartWithNavigationPacks)
{
    const std::vector<uint8_t> bytes = ReadBytes(sVob);
    ASSERT_EQ(bytes.size() % kPackSize, 0u);
    size_t navPacks = 0;
    for (size_t i = 0; i < bytes.size() / kPackSize; ++i) {
        const ConstPack pack = PackAt(bytes, i);
        EXPECT_TRUE(DVDUtils::IsDVDPack(pack)) << "pack " << i;
        // The expected answer is worked out independently: a system header start code, 00 00 01
        // BB, right behind the 14-byte pack header. In this title just the navigation packs have
        // one.
        const bool hasSystemHeader = pack[14] == 0 && pack[15] == 0 && pack[16] == 1 && pack[17] == 0xBB;
        EXPECT_EQ(DVDUtils::IsNavPack(pack), hasSystemHeader) << "pack " << i;
        EXPECT_FALSE(DVDUtils::IsHDNavPack(pack));
        navPacks += DVDUtils::IsNavPack(pack);
    }
    // 3.4 seconds hold six full half seconds.
    EXPECT_GE(navPacks, 6u);  // one per half second at least

    FilePackSource file(sVob.string());
    EXPECT_EQ(DVDUtils::FindFirstNavPack(file), 0);
    // -1 stands for not found, since 0 is a valid position.
    EXPECT_EQ(DVDUtils::FindFirstHDNavPack(file), -1);
}

TEST_F(AuthoredVob, DurationIsTheSumOfTheVobs)
{
    FilePackSource file(sVob.string());
    int64_t duration = 0;
    // The stray 7 shows that the call empties the list instead of adding to it.
    std::vector<uint16_t> angles{7};
    ASSERT_EQ(DVDUtils::GetVobAngleInfo(file, duration, angles), 0);
    EXPECT_TRUE(angles.empty());
    // 3.4 * 90000 = 306000, with two frames or 7200 ticks allowed for rounding at the ends of the
    // programmes.
    EXPECT_NEAR(double(duration), 3.4 * 90000, double(2 * kFrameTicks));

    // Leading empty sectors are passed over.
    std::vector<uint8_t> padded(2 * kPackSize, 0);
    const std::vector<uint8_t> bytes = ReadBytes(sVob);
    padded.insert(padded.end(), bytes.begin(), bytes.end());
    MemoryPackSource memory(padded);
    int64_t again = 0;
    ASSERT_EQ(DVDUtils::GetVobAngleInfo(memory, again, angles), 0);
    // The file and memory sources must agree exactly, as both hold the same units.
    EXPECT_EQ(again, duration);
}

TEST_F(AuthoredVob, ZeroSearchDistancesDoNotStallTheWalk)
{
    // Every forward entry a distance of 0 (with the flag bit that marks a unit holding video).
    std::vector<uint8_t> bytes = ReadBytes(sVob);
    FilePackSource file(sVob.string());
    int64_t expected = 0;
    std::vector<uint16_t> angles;
    ASSERT_EQ(DVDUtils::GetVobAngleInfo(file, expected, angles), 0);
    // Only navigation packs carry the search table, so other packs must stay untouched.
    for (size_t i = 0; i < bytes.size() / kPackSize; ++i) {
        if (!DVDUtils::IsNavPack(PackAt(bytes, i)))
            continue;
        // Entries are 4 bytes apart. With the flag bit masked off the distance is 0, which taken
        // literally would lead the walk back to the unit it is already on.
        for (int entry = 0; entry < navfield::kForwardEntries; ++entry)
            PutU32(bytes, i * kPackSize + navfield::kForwardSearch + 4 * size_t(entry), 0x80000000u);
    }
    MemoryPackSource memory(bytes);
    int64_t duration = 0;
    EXPECT_EQ(DVDUtils::GetVobAngleInfo(memory, duration, angles), 0);
    EXPECT_GT(duration, 0);
    // The upper bound shows that units are not counted repeatedly on the way.
    EXPECT_LE(duration, expected + 2 * kFrameTicks);
}

TEST_F(AuthoredVob, DamagedFilesAreRefused)
{
    const std::vector<uint8_t> bytes = ReadBytes(sVob);
    int64_t duration = 0;
    std::vector<uint16_t> angles;

    // Not a whole number of packs, or only one pack.
    std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + 1000000);
    MemoryPackSource odd(cut);
    EXPECT_EQ(DVDUtils::FindFirstNavPack(odd), -1);
    std::vector<uint8_t> one(bytes.begin(), bytes.begin() + kPackSize);
    MemoryPackSource single(one);
    EXPECT_EQ(DVDUtils::GetVobAngleInfo(single, duration, angles), kErrNoVobAngleInfo);

    // A unit's end pointing at a pack that is no navigation pack.
    std::vector<uint8_t> misled = bytes;
    // The first pack of the file is a navigation pack, so the field offset can be used without
    // adding a pack position. Pack 1 holds no navigation data.
    PutU32(misled, navfield::kVobuEndAddress, 1);
    // With the forward entries marked as absent, the walk has only the false end address to go by.
    for (int entry = 0; entry < navfield::kForwardEntries; ++entry)
        PutU32(misled, navfield::kForwardSearch + 4 * size_t(entry), navfield::kNoSearchEntry);
    MemoryPackSource damaged(misled);
    EXPECT_EQ(DVDUtils::GetVobAngleInfo(damaged, duration, angles), kErrNoVobAngleInfo);

    // A first pack that is not a DVD pack ends the search.
    std::vector<uint8_t> foreign = bytes;
    // Changing the first byte breaks the start code 00 00 01 BA.
    foreign[0] = 0x47;
    MemoryPackSource other(foreign);
    EXPECT_EQ(DVDUtils::FindFirstNavPack(other), -1);
    EXPECT_EQ(DVDUtils::GetVobAngleInfo(other, duration, angles), kErrNoVobAngleInfo);

    FilePackSource missing((sFolder->Path() / "none.vob").string());
    EXPECT_EQ(DVDUtils::FindFirstNavPack(missing), -1);
}

TEST(DVDUtilsTest, PacksMustEndExactlyAtTheirEnd)
{
    std::vector<uint8_t> pack(kPackSize, 0);
    PutU32(pack, 0, kPackStartCode);
    // One padding packet from byte 14: 6 bytes of header and `length` bytes.
    auto padding = [&](uint16_t length) {
        PutU32(pack, 14, kPaddingStartCode);
        pack[18] = uint8_t(length >> 8);
        pack[19] = uint8_t(length);
        return DVDUtils::IsDVDPack(ConstPack(pack.data(), kPackSize));
    };
    // 14 + 6 + 2028 = 2048, the exact end of the pack.
    EXPECT_TRUE(padding(2048 - 20));
    EXPECT_FALSE(padding(2048 - 21));  // ends at byte 2,047
    EXPECT_FALSE(padding(2048 - 19));  // runs past the pack
    EXPECT_FALSE(padding(0xFFFF));
}

TEST_F(AuthoredVob, NavigationPacksNeedTheirExactPacketLengths)
{
    const std::vector<uint8_t> bytes = ReadBytes(sVob);
    std::vector<uint8_t> pack(bytes.begin(), bytes.begin() + kPackSize);
    ASSERT_TRUE(DVDUtils::IsNavPack(ConstPack(pack.data(), kPackSize)));
    // The lengths are 16 bits wide, high byte first, so + 1 reaches the low byte. 980 is 0x03D4
    // and 1018 is 0x03FA, so taking 1 from the low byte needs no borrow.
    for (const size_t at : {navfield::kPciLength + 1, navfield::kDsiLength + 1}) {
        std::vector<uint8_t> changed = pack;
        --changed[at];  // 979 or 1017
        EXPECT_FALSE(DVDUtils::IsNavPack(ConstPack(changed.data(), kPackSize)));
    }
    // The lengths are right here, so the substream number alone must cause the refusal.
    std::vector<uint8_t> substream = pack;
    substream[navfield::kDsiSubstream] = 0;
    EXPECT_FALSE(DVDUtils::IsNavPack(ConstPack(substream.data(), kPackSize)));
}

TEST(UCRCTest, MatchesTheCheckValueAndTheSectionsOfATransportStream)
{
    const char digits[] = "123456789";
    // The length of 9 leaves out the string's terminating zero.
    EXPECT_EQ(UCRC::CalculateCRC32(digits, 9, 0xFFFFFFFF), 0x0376E6E7u);
    // Continuing gives the same as one call.
    EXPECT_EQ(UCRC::CalculateCRC32(digits + 4, 5, UCRC::CalculateCRC32(digits, 4, 0xFFFFFFFF)), 0x0376E6E7u);

    // The program association and program map sections of another writer: over a section and its
    // CRC the remainder is 0.
    const TempFolder folder;
    const fs::path ts = folder / "a.ts";
    ShellOutput("ffmpeg -v error -f lavfi -i testsrc2=size=320x240:rate=25 -t 0.2 -c:v mpeg2video " +
                Quoted(ts.string()));
    const std::vector<uint8_t> bytes = ReadBytes(ts);
    int sections = 0;
    // Transport packets are 188 bytes long. The loop stops at an incomplete packet or after four
    // sections.
    for (size_t at = 0; at + 188 <= bytes.size() && sections < 4; at += 188) {
        const uint16_t pid = uint16_t((bytes[at + 1] & 0x1F) << 8 | bytes[at + 2]);
        const bool unitStart = bytes[at + 1] & 0x40;
        // Sections start only in packets with the unit start flag. PID 0 carries the program
        // association, and 0x1000 is where ffmpeg puts the program map by default.
        if (!unitStart || (pid != 0 && pid != 0x1000))
            continue;
        // Byte 4 is the pointer field, which gives the number of bytes to skip before the section
        // begins.
        const size_t start = at + 5 + bytes[at + 4];
        // The 12-bit length counts what follows the first 3 bytes, CRC included. A length of 13
        // therefore makes a section of 16 bytes.
        const size_t length = 3 + (size_t(bytes[start + 1] & 0x0F) << 8 | bytes[start + 2]);
        // The CRC is taken over contiguous bytes, so a section must not continue into the next
        // packet.
        ASSERT_LE(start + length, at + 188);
        EXPECT_EQ(UCRC::CalculateCRC32(bytes.data() + start, int64_t(length), 0xFFFFFFFF), 0u)
            << "pid " << pid;
        ++sections;
    }
    EXPECT_GE(sections, 2);
}

}  // namespace
