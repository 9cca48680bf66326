/*
 * Tests the cue sheet code in both directions: text parsed into a CImageFileInfo, and a
 * CImageFileInfo written back as text. The plain tests parse strings against a pretended data
 * length and touch no disk. The CueFiles tests write sheets and data files into a temporary folder
 * and go through the functions that look for partner files. Written sheets are also given to
 * cd-info, cueprint and bchunk, which must be installed, so that reader and writer cannot merely
 * agree on the same mistake. Times are minutes, seconds and frames, with 75 frames to the second
 * and one sector to the frame.
 */
#include "CDImageFixtures.h"

#include "images/cd/UCueUtils.h"
#include "support/ErrorOf.h"
#include "support/Shell.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <regex>

namespace {

constexpr int64_t kDataLength = 2352000;  // 1,000 raw sectors

// A cue sheet over a data file of `dataLength` bytes, read the way InitWithCueAndBinFile reads it.
int32_t Parse(const std::string& sheet, CImageFileInfo& info, int64_t dataLength = kDataLength)
{
    // Resetting lets a test use one info for several sheets without tracks left over from the
    // last.
    info.Reset();
    return UCueUtils::ParseCueSheet(sheet, dataLength, info);
}

std::string Sheet(const std::string& tracks, const std::string& type = "BINARY")
{
    return "FILE \"disc.bin\" " + type + "\r\n" + tracks;
}

TEST(CueSheet, OneDataTrackTakesTheWholeFile)
{
    CImageFileInfo info;
    // With no track after it, the track runs to the end of the data: 2,352,000 / 2352 is 1,000
    // sectors.
    ASSERT_EQ(Parse(Sheet("  TRACK 01 MODE1/2352\r\n    INDEX 01 00:00:00\r\n"), info), kNoErr);
    ASSERT_EQ(info.NumTracks(), 1);
    EXPECT_EQ(info.NumDataTracks(), 1);
    EXPECT_EQ(info.GetTrackOffset(1), 0);
    EXPECT_EQ(info.GetNumSectors(1), 1000u);
    // The pregap is counted although the file does not hold it, so the track still starts at
    // offset 0.
    EXPECT_EQ(info.GetPregapSize(1), 150);
    EXPECT_FALSE(info.HasPregapData(1));
    EXPECT_EQ(info.GetTrackFlags(1), 6);
    EXPECT_EQ(info.NumSectors(), 1000u);
}

TEST(CueSheet, GapsBetweenTracksFollowTheModes)
{
    CImageFileInfo info;
    // Two audio tracks with a stored pregap.
    ASSERT_EQ(
        Parse(
            Sheet(
                "TRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 02 AUDIO\nINDEX 00 03:00:00\nINDEX 01 03:02:00\n"),
            info, 20000 * 2352),
        kNoErr);
    // Track 1 ends at the INDEX 00 of track 2: 03:00:00 is 180 * 75 = 13,500. INDEX 01 lies 150
    // sectors later, at 13,650, and that is where track 2 begins.
    EXPECT_EQ(info.GetNumSectors(1), 13500u);
    EXPECT_EQ(info.GetPregapSize(2), 150);
    EXPECT_TRUE(info.HasPregapData(2));
    EXPECT_EQ(info.GetTrackOffset(2), 13650 * 2352);

    // Data then audio with equal indexes: the data track gets a postgap, the audio track a silent pregap.
    ASSERT_EQ(Parse(Sheet("TRACK 01 MODE1/2352\nINDEX 01 00:00:00\nTRACK 02 AUDIO\nINDEX 00 00:05:00\nINDEX "
                          "01 00:05:00\n"),
                    info),
              kNoErr);
    EXPECT_EQ(info.GetPostgapSize(1), 150);
    EXPECT_EQ(info.GetPregapSize(2), 150);
    EXPECT_FALSE(info.HasPregapData(2));

    // Two Mode 1 tracks: 150 sectors before the second belong to neither.
    ASSERT_EQ(Parse(Sheet("TRACK 01 MODE1/2048\nINDEX 01 00:00:00\nTRACK 02 MODE1/2048\nINDEX 01 00:10:00\n"),
                    info, 2000 * 2048),
              kNoErr);
    // The second track starts at 10 * 75 = 750, and the first ends 150 sectors before it, at 600.
    // The total still counts the gap: 600 + 150 + 1,250 is 2,000.
    EXPECT_EQ(info.GetNumSectors(1), 600u);
    EXPECT_EQ(info.GetTrackOffset(2), 750 * 2048);
    EXPECT_FALSE(info.HasPregapData(2));  // a data pregap is never taken from the file
    EXPECT_EQ(info.NumSectors(), 2000u);
}

TEST(CueSheet, LinesAndValues)
{
    struct Case {
        const char* body;
        int32_t result;
    };
    // The cases are bodies that follow a valid FILE line, so each result comes from the body
    // alone. A refused line fails the whole sheet; it is not skipped.
    const Case cases[] = {
        {"TRACK 1 mode1/2352\nINDEX 01 00:00:00\n", kNoErr},  // one digit, lower-case mode word
        {"TRACK 00 MODE1/2352\nINDEX 01 00:00:00\n", kErrParam},
        {"TRACK 100 MODE1/2352\nINDEX 01 00:00:00\n", kErrParam},
        {"TRACK 01 MODE3/2352\nINDEX 01 00:00:00\n", kErrParam},
        {"TRACK 01 AUDIO\nINDEX 01 00:60:00\n", kErrParam},  // 60 seconds
        {"TRACK 01 AUDIO\nINDEX 01 00:00:75\n", kErrParam},  // 75 frames
        {"TRACK 01 AUDIO\nPREGAP 0:02:00\nINDEX 01 00:00:00\n", kErrParam},
        {"TRACK 01 AUDIO\n", kErrParam},                          // no INDEX 01
        {"TRACK 01 AUDIO\nINDEX 01 00:00:00\nREM\n", kErrParam},  // REM without its space
        {"TRACK 01 AUDIO\nINDEX 01 00:00:00\nREM a comment\n", kNoErr},
        {"TRACK 01 AUDIO\nINDEX 01 00:00:00\nWHATEVER 1\n", kErrParam},
        {"TRACK 01 AUDIO\nINDEX 01 00:00:00\nFILE \"other.bin\" BINARY\n", kErrParam},
        {"TRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 02 AUDIO\nINDEX 01 00:00:00\nINDEX 00 00:00:00\n", kNoErr},
        {"TRACK 01 AUDIO\nINDEX 01 00:10:00\nTRACK 02 AUDIO\nINDEX 01 00:05:00\n",
         kErrParam},                                         // out of order
        {"TRACK 01 AUDIO\nINDEX 01 20:00:00\n", kErrParam},  // past the data file
        {"", kErrParam},
    };
    for (const Case& c : cases) {
        // A new info for each case keeps one sheet's tracks out of the next.
        CImageFileInfo info;
        EXPECT_EQ(Parse(Sheet(c.body), info), c.result) << c.body;
    }
    CImageFileInfo info;
    EXPECT_EQ(Parse(Sheet("TRACK 01 AUDIO\nINDEX 01 00:00:00\n", "WAVE"), info), kErrParam);
    // The file name may stand without quotes, and MOTOROLA makes the samples big-endian.
    ASSERT_EQ(Parse("FILE disc.bin MOTOROLA\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n", info), kNoErr);
    EXPECT_EQ(info.GetTrackEncoding(1), ImageFileTrackInfo::kBigEndian);

    ASSERT_EQ(Parse(Sheet("TITLE \"Lost\"\nCATALOG 12345678901234\nTRACK 01 AUDIO\nFLAGS DCP PRE XYZ\n"
                          "ISRC ABCDE1234567\nTITLE \"Two words\"\nINDEX 01 00:00:00\n"),
                    info),
              kNoErr);
    // DCP and PRE set one bit each; the unknown word XYZ is passed over without an error.
    EXPECT_EQ(info.GetTrackFlags(1) & 0x03, 0x03);
    // The sheet gives 14 digits and the first 13 are kept.
    EXPECT_STREQ(info.MCN(), "1234567890123");
    EXPECT_EQ(info.fDiscTitle[0], 0);  // disc texts come only from CD-Text
    TCFString title;
    info.GetTrackName(1, title);
    EXPECT_EQ(title, TCFString("Two words"));
    unsigned char isrc[16] = {};
    info.GetISRC(1, isrc);
    // The ISRC comes back with its length in the first byte and the characters after it.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(isrc + 1), isrc[0]), "ABCDE1234567");
}

TEST(CueSheet, AtMostNinetyNineTracks)
{
    std::string tracks;
    for (int t = 0; t < 100; ++t) {
        char line[80];
        // The starts are one sector apart, from 00:00:00 to 00:01:24 for t = 99. They rise and
        // stay inside the 1,000 sectors of data, so neither order nor length gives a reason to
        // refuse.
        std::snprintf(line, sizeof line, "TRACK 01 AUDIO\nINDEX 01 00:%02d:%02d\n", t / 75, t % 75);
        tracks += line;
    }
    CImageFileInfo info;
    EXPECT_EQ(Parse(Sheet(tracks), info), kErrParam);
}

TEST(CueSheet, LongLinesAreRefusedNotCut)
{
    CImageFileInfo info;
    // A short REM line with its space is accepted, so the length is what gets this one refused.
    EXPECT_EQ(Parse(Sheet("TRACK 01 AUDIO\nINDEX 01 00:00:00\nREM " + std::string(3000, 'x') + "\n"), info),
              kErrParam);
}

TEST(CueSheet, TimeText)
{
    char text[16];
    // 450,000 sectors are 6,000 seconds, or 100 minutes, which no longer fits two digits. The text
    // is written even so, and callers have to look at the result to notice.
    EXPECT_EQ(UCueUtils::LBAToMSFString(450000, text), kErrParam);
    EXPECT_STREQ(text, "100:00:00");
    EXPECT_EQ(UCueUtils::LBAToMSFString(13650, text), kNoErr);
    EXPECT_STREQ(text, "03:02:00");

    // A time cut short at the end of a line is refused without reading past the line.
    int32_t sector = 0;
    for (const char* cut : {"00:00", "00:0", "00:", "0"}) {
        const size_t size = std::strlen(cut) + 1;
        // The heap block ends right after the closing zero, so a memory checker can catch a read
        // beyond it. A string literal could have readable bytes behind it.
        const auto exact = std::make_unique<char[]>(size);
        std::memcpy(exact.get(), cut, size);
        EXPECT_EQ(UCueUtils::MSFStringToLBA(exact.get(), sector), kErrParam) << cut;
    }
    EXPECT_EQ(UCueUtils::MSFStringToLBA("03:02:00", sector), kNoErr);
    EXPECT_EQ(sector, 13650);
}

class CueFiles : public testing::Test {
protected:
    TempFolder fFolder;
};

TEST_F(CueFiles, PartnersAreFoundByName)
{
    WriteBytes(fFolder / "x.img", NumberedSectors(200, 2352));
    WriteText(fFolder / "x.cue", Sheet("TRACK 01 AUDIO\nINDEX 01 00:00:00\n"));
    TFSSpec bin;
    // With true the function looks for a data file that exists and finds x.img. With false it just
    // forms the usual name, and x.bin is not there.
    ASSERT_EQ(UCueUtils::CueSpecToBinSpec(Spec(fFolder / "x.cue"), bin, true), kNoErr);
    EXPECT_EQ(bin.GetName(), TCFString("x.img"));
    ASSERT_EQ(UCueUtils::CueSpecToBinSpec(Spec(fFolder / "x.cue"), bin, false), kNoErr);
    EXPECT_EQ(bin.GetName(), TCFString("x.bin"));
    TFSSpec cue;
    EXPECT_TRUE(UCueUtils::IsValidBinOrCueSpec(Spec(fFolder / "x.img"), nullptr, &cue));
    EXPECT_EQ(cue.GetName(), TCFString("x.cue"));
    EXPECT_EQ(UCueUtils::CueSpecToBinSpec(Spec(fFolder / "x.iso"), bin, false), kErrFileNotFound);

    CImageFileInfo info;
    ASSERT_EQ(CImageFileInfo::InitWithFile(Spec(fFolder / "x.img"), info), kNoErr);
    EXPECT_EQ(info.GetNumSectors(1), 200u);
    // The description names both files, although only the data file was passed in.
    EXPECT_EQ(info.GetDescription(), TCFString("x.cue/x.img"));
    TCFString name;
    // Number 0 stands for the disc. Without a title it takes the file name without its extension,
    // and an untitled track gets a name made from its number and kind.
    info.GetTrackName(0, name);
    EXPECT_EQ(name, TCFString("x"));
    info.GetTrackName(1, name);
    EXPECT_EQ(name, TCFString("1 Audio Track"));

    // A data file of 307,200 bytes is too small to be an image.
    WriteBytes(fFolder / "y.bin", std::vector<uint8_t>(307200));
    WriteText(fFolder / "y.cue", Sheet("TRACK 01 MODE1/2048\nINDEX 01 00:00:00\n"));
    EXPECT_EQ(CImageFileInfo::InitWithFile(Spec(fFolder / "y.cue"), info), kErrParam);
    // The info held the track of x.img from above, so this also shows that a failed call leaves it
    // empty.
    EXPECT_EQ(info.NumTracks(), 0);
}

TEST_F(CueFiles, CDTextComesFromBesideTheSheetOnly)
{
    const std::vector<uint8_t> packs = TitlePacks({"Album", "First", "Second"});
    const std::filesystem::path inner = fFolder / "inner";
    // A side file outside the sheet's folder that the name points at must not be read.
    WriteBytes(fFolder / "outside.cdt", packs);
    WriteText(inner / "disc.cue", Sheet("CDTEXTFILE \"../outside.cdt\"\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"
                                        "TRACK 02 AUDIO\nINDEX 01 00:05:00\n"));
    WriteBytes(inner / "disc.bin", NumberedSectors(1000, 2352));
    CImageFileInfo info;
    // The file exists at the place the sheet names, so finding no text shows that the path was not
    // followed.
    ASSERT_EQ(CImageFileInfo::InitWithFile(Spec(inner / "disc.cue"), info), kNoErr);
    EXPECT_FALSE(info.HasCDText());

    // The name's folder part is dropped: the file of that name beside the sheet is the one read.
    WriteBytes(inner / "outside.cdt", packs);
    ASSERT_EQ(CImageFileInfo::InitWithFile(Spec(inner / "disc.cue"), info), kNoErr);
    ASSERT_TRUE(info.HasCDText());
    TCFString text;
    info.GetTrackName(0, text);
    EXPECT_EQ(text, TCFString("Album"));
    // Entry 2 of the titles given to TitlePacks belongs to track 2, as entry 0 is the disc.
    info.GetTrackName(2, text);
    EXPECT_EQ(text, TCFString("Second"));

    // A missing side file falls back to the sheet's own .cdt.
    std::filesystem::rename(inner / "outside.cdt", inner / "disc.cdt");
    ASSERT_EQ(CImageFileInfo::InitWithFile(Spec(inner / "disc.cue"), info), kNoErr);
    EXPECT_EQ(info.GetCDTextFileName(), TCFString("disc.cdt"));
    EXPECT_TRUE(info.HasCDText());
}

// A data track of 400 sectors, an audio track of 300 with a stored pregap of 150, and an audio
// track of 300 without one. The tracks start at sectors 0, 550 and 850, and the disc has 1,150 in
// all. Inserting at 0 puts a track at the end here, so the calls follow disc order.
CImageFileInfo MixedDisc()
{
    CImageFileInfo info;
    info.SetBinName("mixed.bin");
    info.InsertTrack(0, TrackRecord(1, 2352, 400));
    ImageFileTrackInfo audio = TrackRecord(0, 2352, 300, 150, true);
    info.InsertTrack(0, audio);
    audio.pregapSize = 0;
    audio.hasPregapData = false;
    info.InsertTrack(0, audio);
    return info;
}

TEST_F(CueFiles, WrittenSheetsReadBackAndTheToolsAgree)
{
    const CImageFileInfo written = MixedDisc();
    const TFSSpec cue = Spec(fFolder / "mixed.cue");
    ASSERT_EQ(UCueUtils::SaveCueFile(cue, written, nullptr), kNoErr);
    // The data file must have exactly the described length, because the reader takes the length of
    // the last track from it.
    WriteBytes(fFolder / "mixed.bin", NumberedSectors(written.NumSectors(), 2352));

    const std::string text = ReadText(fFolder / "mixed.cue");
    // The pregap of track 2 starts at 400, which is 00:05:25, and the track at 550, which is
    // 00:07:25. Track 3 has no pregap and so gets no INDEX 00 line.
    EXPECT_EQ(text, "FILE \"mixed.bin\" BINARY\r\n  TRACK 01 MODE1/2352\r\n    INDEX 01 00:00:00\r\n"
                    "  TRACK 02 AUDIO\r\n    INDEX 00 00:05:25\r\n    INDEX 01 00:07:25\r\n"
                    "  TRACK 03 AUDIO\r\n    INDEX 01 00:11:25\r\n");

    CImageFileInfo read;
    ASSERT_EQ(CImageFileInfo::InitWithFile(cue, read), kNoErr);
    ASSERT_EQ(read.NumTracks(), 3);
    for (int16_t t = 1; t <= 3; ++t) {
        EXPECT_EQ(read.GetTrackOffset(t), written.GetTrackOffset(t)) << t;
        EXPECT_EQ(read.GetNumSectors(t), written.GetNumSectors(t)) << t;
        EXPECT_EQ(read.GetTrackMode(t), written.GetTrackMode(t)) << t;
    }

    // cd-info places every track where our description does.
    const std::string info = ShellOutput("cd-info --no-header --no-device-info --no-analyze --no-cddb -c " +
                                         Quoted(cue.GetPOSIXPath()) + " 2>&1");
    // Takes the start sector and the kind from each line of the track list. The lead-out matches
    // too, which makes four entries for three tracks.
    const std::regex line(R"(\n\s*(\d+): \d\d:\d\d:\d\d\s+(\d+) (data|audio|leadout))");
    std::vector<std::pair<int, std::string>> tracks;
    for (std::sregex_iterator it(info.begin(), info.end(), line), end; it != end; ++it)
        tracks.emplace_back(std::stoi((*it)[2]), (*it)[3]);
    ASSERT_EQ(tracks.size(), 4u) << info;
    for (int16_t t = 1; t <= 3; ++t) {
        EXPECT_EQ(tracks[size_t(t - 1)].first, read.GetTrackOffset(t) / 2352) << t;
        EXPECT_EQ(tracks[size_t(t - 1)].second, read.GetTrackMode(t) == 0 ? "audio" : "data") << t;
    }
    // The lead-out starts where the last track ends, so it equals the total of 1,150 sectors.
    EXPECT_EQ(tracks[3].first, int(read.NumSectors()));

    // cueprint understands the sheet.
    const std::string printed = ShellOutput("cueprint " + Quoted(cue.GetPOSIXPath()) + " 2>&1");
    EXPECT_NE(printed.find("no. of tracks:\t3"), std::string::npos) << printed;

    // bchunk splits the data file into the tracks we described.
    ShellOutput("cd " + Quoted(fFolder.Path().string()) + " && bchunk mixed.bin mixed.cue part 2>&1");
    // For the data track bchunk writes the 2048 user bytes of each raw sector. A size of exactly
    // 400 sectors shows that the pregap of track 2 was not added to it.
    EXPECT_EQ(std::filesystem::file_size(fFolder / "part01.iso"), 400u * 2048);
    EXPECT_EQ(std::filesystem::file_size(fFolder / "part03.cdr"), 300u * 2352);
    const std::vector<uint8_t> bin = ReadBytes(fFolder / "mixed.bin");
    const std::vector<uint8_t> third = ReadBytes(fFolder / "part03.cdr");
    // Audio sectors are copied whole, so the third part must equal the data file from byte 850 *
    // 2352 = 1,999,200 onwards.
    EXPECT_TRUE(std::equal(third.begin(), third.end(), bin.begin() + read.GetTrackOffset(3)));
}

TEST(CueSheet, ARewrittenSheetKeepsEveryTrackWhereItWas)
{
    // The first track starts 600 sectors into the file, and the second data track's pregap is stored.
    CImageFileInfo read;
    // The three starts are frames 600, 750 and 2,250.
    ASSERT_EQ(Parse(Sheet("TRACK 01 MODE1/2048\nINDEX 01 00:08:00\nTRACK 02 MODE1/2048\nINDEX 01 00:10:00\n"
                          "TRACK 03 AUDIO\nINDEX 01 00:30:00\n"),
                    read, 4000 * 2352),
              kNoErr);
    read.SetBinName("disc.bin");
    std::string text;
    ASSERT_EQ(UCueUtils::MakeCueSheet(read, false, text), kNoErr);
    CImageFileInfo again;
    // The same data length has to be given again, since the sheet says nothing about the end of
    // the last track.
    ASSERT_EQ(Parse(text, again, 4000 * 2352), kNoErr) << text;
    ASSERT_EQ(again.NumTracks(), 3);
    for (int16_t t = 1; t <= 3; ++t) {
        EXPECT_EQ(again.GetTrackOffset(t), read.GetTrackOffset(t)) << t << "\n" << text;
        EXPECT_EQ(again.GetNumSectors(t), read.GetNumSectors(t)) << t << "\n" << text;
    }

    // Two data tracks of one mode with nothing between them cannot be told by a sheet: the reader would
    // give the first track's last 150 sectors to the second's pregap.
    CImageFileInfo joined;
    joined.SetBinName("joined.bin");
    // Read back, the second track would start at 400 and the first would end at 400 - 150 = 250.
    // The writer refuses rather than lose those sectors.
    joined.InsertTrack(0, TrackRecord(1, 2048, 400));
    joined.InsertTrack(0, TrackRecord(1, 2048, 400));
    EXPECT_EQ(ErrorOf([&] { UCueUtils::MakeCueSheet(joined, false, text); }), kErrParam);
}

TEST_F(CueFiles, TheSheetTellsTheAudioByteOrder)
{
    CImageFileInfo info;
    info.SetBinName("be.bin");
    ImageFileTrackInfo audio = TrackRecord(0, 2352, 300);
    audio.encoding = ImageFileTrackInfo::kBigEndian;
    info.InsertTrack(0, audio);
    info.InsertTrack(0, audio);
    std::string text;
    ASSERT_EQ(UCueUtils::MakeCueSheet(info, false, text), kNoErr);
    // The text up to the first carriage return is the FILE line, the one place where the byte
    // order is told.
    EXPECT_EQ(text.substr(0, text.find('\r')), "FILE \"be.bin\" MOTOROLA");
    // One FILE line cannot tell two byte orders.
    audio.encoding = ImageFileTrackInfo::kLittleEndian;
    info.InsertTrack(0, audio);
    EXPECT_EQ(ErrorOf([&] { UCueUtils::MakeCueSheet(info, false, text); }), kErrParam);
    // MakeCueSheet fills a string and writes no file.
    EXPECT_FALSE(std::filesystem::exists(fFolder / "be.cue"));
}

TEST_F(CueFiles, WriterRefusals)
{
    CImageFileInfo info;
    info.SetBinName("bad.bin");
    // Mode 1 together with 2336-byte sectors is a pair the writer has no TRACK line for.
    info.InsertTrack(0, TrackRecord(1, 2336, 100));
    std::string text;
    EXPECT_EQ(ErrorOf([&] { UCueUtils::MakeCueSheet(info, false, text); }), kErrParam);

    // A failed write leaves the sheet that was there.
    WriteText(fFolder / "bad.cue", "old");
    // The same refusal comes through SaveCueFile, and it must come before the old sheet is
    // touched.
    EXPECT_EQ(ErrorOf([&] { UCueUtils::SaveCueFile(Spec(fFolder / "bad.cue"), info, nullptr); }), kErrParam);
    EXPECT_EQ(ReadText(fFolder / "bad.cue"), "old");

    CImageFileInfo withText = MixedDisc();
    // 36 bytes are two whole packs, and the file gets one byte more, 37. 40 bytes are not a
    // multiple of 18 and are written as they are. The bytes are plain filler, as the writer does
    // not check the packs.
    for (const int32_t size : {36, 40}) {
        const std::vector<uint8_t> packs(size_t(size), 0x41);
        withText.SetCDTextBuffer(packs.data(), size);
        withText.SetCDTextFileName("mixed.cdt");
        const TFSSpec cdt = Spec(fFolder / "mixed.cdt");
        ASSERT_EQ(UCueUtils::SaveCueFile(Spec(fFolder / "mixed.cue"), withText, &cdt), kNoErr);
        EXPECT_EQ(std::filesystem::file_size(fFolder / "mixed.cdt"), size % 18 == 0 ? size + 1u : size + 0u);
        EXPECT_NE(ReadText(fFolder / "mixed.cue").find("CDTEXTFILE \"mixed.cdt\"\r\n"), std::string::npos);
    }
}

}  // namespace

namespace {

TEST(CueSheet, TextsAreShiftJISElseWindowsLatin)
{
    CImageFileInfo info;
    // The first title is three katakana letters of two bytes each. In the second, E9 would begin a
    // two-byte Shift JIS character but nothing follows it, so the text is read as Windows Latin,
    // where E9 is an accented e.
    ASSERT_EQ(Parse(Sheet("TRACK 01 AUDIO\nTITLE \"\x83\x65\x83\x58\x83\x67\"\nINDEX 01 00:00:00\n"
                          "TRACK 02 AUDIO\nTITLE \"Caf\xe9\"\nINDEX 01 00:10:00\n"),
                    info),
              kNoErr);
    TCFString title;
    info.GetTrackName(1, title);
    EXPECT_EQ(title, TCFString("\xe3\x83\x86\xe3\x82\xb9\xe3\x83\x88", kCFStringEncodingUTF8));
    info.GetTrackName(2, title);
    EXPECT_EQ(title, TCFString("Caf\xc3\xa9", kCFStringEncodingUTF8));

    // The writer names the data file in the first encoding that holds it.
    info.SetBinName(TCFString("\xe3\x83\x86\xe3\x82\xb9\xe3\x83\x88.bin", kCFStringEncodingUTF8));
    std::string text;
    ASSERT_EQ(UCueUtils::MakeCueSheet(info, false, text), kNoErr);
    // Six characters before the name, six bytes of Shift JIS and five for the extension and the
    // quote make 17. The UTF-8 name would have taken nine bytes.
    EXPECT_EQ(text.substr(0, 17), "FILE \"\x83\x65\x83\x58\x83\x67.bin\"");
}

}  // namespace
