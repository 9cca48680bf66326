// A track of a two-track bin/cue image as the data of a CD-ROM track: the sectors it gives are the
// bytes bchunk cuts out of the same image.
#include "support/images/ImageFixtures.h"

#include "core/LException.h"
#include "disc/CDataBinCue.h"
#include "recording/CRecorder.h"
#include "support/Shell.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>

namespace {

namespace fs = std::filesystem;

constexpr int32_t kRaw = 2352;
constexpr int32_t kUser = 2048;
constexpr int64_t kStandardPregap = 150;

// Mode 1 raw sectors around the user data: sync, a header with the sector's address, no error codes.
void AppendRawMode1(std::vector<uint8_t>& bin, const std::vector<uint8_t>& iso, int64_t firstAddress)
{
    for (size_t at = 0; at < iso.size(); at += kUser) {
        const int64_t lba = firstAddress + int64_t(at / kUser) + 150;
        const auto bcd = [](int64_t value) { return uint8_t((value / 10) << 4 | value % 10); };
        const uint8_t header[16] = {0,
                                    0xFF,
                                    0xFF,
                                    0xFF,
                                    0xFF,
                                    0xFF,
                                    0xFF,
                                    0xFF,
                                    0xFF,
                                    0xFF,
                                    0xFF,
                                    0,
                                    bcd(lba / 4500),
                                    bcd(lba / 75 % 60),
                                    bcd(lba % 75),
                                    1};
        bin.insert(bin.end(), header, header + 16);
        bin.insert(bin.end(), iso.begin() + int64_t(at), iso.begin() + int64_t(at) + kUser);
        bin.insert(bin.end(), size_t(kRaw - 16 - kUser), uint8_t(0));
    }
}

std::string MSF(int64_t sectors)
{
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", int(sectors / 4500), int(sectors / 75 % 60),
                  int(sectors % 75));
    return text;
}

// The user data of track `track` read through CDataBinCue in chunks of an odd size.
std::vector<uint8_t> ReadTrack(const fs::path& cue, intptr_t track, int64_t sectors)
{
    CDataBinCue data;
    const TFSSpec spec = TFSSpec::FromPOSIXPath(cue.string());
    data.UseFSSpec(&spec, reinterpret_cast<void*>(track));
    EXPECT_EQ(data.GetSectorSize(), kUser);
    std::vector<uint8_t> bytes;
    constexpr int32_t kChunk = 7;
    for (int64_t first = 0; first < sectors; first += kChunk) {
        // Exactly the chunk's 2,048-byte sectors: the raw ones never land in it whole.
        std::vector<uint8_t> chunk(size_t(kChunk) * kUser, 0xEE);
        data.ReadSectors(chunk.data(), first, kChunk);
        const int64_t keep = std::min<int64_t>(kChunk, sectors - first);
        bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + keep * kUser);
        const bool pastTheEnd = sectors == data.GetNumSectors();
        for (size_t i = size_t(keep) * kUser; pastTheEnd && i < chunk.size(); ++i)
            if (chunk[i] != 0)
                ADD_FAILURE() << "sectors past the track's end are zeros";
    }
    return bytes;
}

TEST(DataBinCue, EachTrackOfATwoTrackImageGivesTheBytesBchunkCutsOut)
{
    if (Shell("command -v bchunk >/dev/null && command -v genisoimage >/dev/null").status != 0)
        GTEST_SKIP() << "needs bchunk and genisoimage";
    TempFolder temp;
    WriteText(temp / "one" / "first.txt", std::string(70000, 'a'));
    WriteText(temp / "two" / "second.txt", std::string(5000, 'b'));
    const std::vector<uint8_t> first = ReadBytes(MakeISO(temp, "one.iso", "-V FIRST", temp / "one"));
    const std::vector<uint8_t> second = ReadBytes(MakeISO(temp, "two.iso", "-J -V SECOND", temp / "two"));
    ASSERT_GT(first.size(), 0u);
    const int64_t firstSectors = int64_t(first.size() / kUser);
    std::vector<uint8_t> bin;
    AppendRawMode1(bin, first, 0);
    AppendRawMode1(bin, second, firstSectors);
    WriteBytes(temp / "two.bin", bin);
    WriteText(temp / "two.cue", "FILE \"two.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n"
                                "  TRACK 02 MODE1/2352\n    INDEX 01 " +
                                    MSF(firstSectors) + "\n");
    ASSERT_EQ(
        Shell("cd " + Quoted(temp.Path().string()) + " && bchunk two.bin two.cue cut >/dev/null").status, 0);
    const std::vector<uint8_t> cut1 = ReadBytes(temp / "cut01.iso");
    const std::vector<uint8_t> cut2 = ReadBytes(temp / "cut02.iso");
    ASSERT_EQ(cut1, first) << "bchunk read the image as it was meant";

    // Without an INDEX 00 the layout gives the second track of a mode the standard two seconds of
    // pregap from the end of the first, which bchunk leaves with the first track.
    const TFSSpec spec = TFSSpec::FromPOSIXPath((temp / "two.cue").string());
    CDataBinCue track1;
    track1.UseFSSpec(&spec, reinterpret_cast<void*>(intptr_t(1)));
    CDataBinCue track2;
    track2.UseFSSpec(&spec, reinterpret_cast<void*>(intptr_t(2)));
    const int64_t own1 = firstSectors - kStandardPregap;
    const int64_t own2 = int64_t(cut2.size() / kUser);
    EXPECT_EQ(ReadTrack(temp / "two.cue", 1, own1),
              std::vector<uint8_t>(cut1.begin(), cut1.begin() + own1 * kUser));
    EXPECT_EQ(ReadTrack(temp / "two.cue", 2, own2), cut2);
    // A track number outside the image is its first track.
    EXPECT_EQ(ReadTrack(temp / "two.cue", 0, 40),
              std::vector<uint8_t>(cut1.begin(), cut1.begin() + 40 * kUser));

    // The first track leaves room for the spacing before the next; the last keeps all its sectors.
    int32_t pregap = 0;
    int32_t postgap = 0;
    CRecorder::GetRecorderDataTrackSpacing(nullptr, &pregap, &postgap);
    EXPECT_EQ(track1.GetNumSectors(), own1 - pregap);
    EXPECT_EQ(track2.GetNumSectors(), own2);
    EXPECT_EQ(track2.Description().isoName.UTF8(), "SECOND");
}

TEST(DataBinCue, ChoosingAnImageAsksTheInstalledChooserWithTheBinCueFilter)
{
    TempFolder temp;
    WriteBytes(temp / "a.bin", std::vector<uint8_t>(size_t(kRaw) * 400, 0));
    WriteText(temp / "a.cue", "FILE \"a.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n");
    WriteText(temp / "lonely.bin", "no cue sheet beside it");
    // The chooser is the program's; no other test meets the one of this test.
    struct StNoChooser {
        StNoChooser() { CDataBinCue::SetImageChooser({}); }
        ~StNoChooser() { CDataBinCue::SetImageChooser({}); }
    } noChooser;
    CDataBinCue data;
    EXPECT_THROW(data.SelectData(), LException) << "no chooser: not available";

    bool offered = false;
    bool refused = true;
    CDataBinCue::SetImageChooser([&](TFSSpec& chosen, CNavigationFilter& filter) {
        offered = filter.FileAcceptedNoInfo(TFSSpec::FromPOSIXPath((temp / "a.cue").string()));
        refused = !filter.FileAcceptedNoInfo(TFSSpec::FromPOSIXPath((temp / "lonely.bin").string()));
        chosen = TFSSpec::FromPOSIXPath((temp / "a.cue").string());
        return true;
    });
    data.SelectData();
    EXPECT_TRUE(offered);
    EXPECT_TRUE(refused);
    EXPECT_EQ(data.GetNumSectors(), 400);

    CDataBinCue::SetImageChooser([](TFSSpec&, CNavigationFilter&) { return false; });
    try {
        data.SelectData();
        ADD_FAILURE() << "a cancel throws";
    } catch (const LException& error) {
        EXPECT_EQ(error.GetErrorCode(), 1);
    }
    EXPECT_EQ(data.GetNumSectors(), 400) << "a cancel keeps the image";
}

}  // namespace
