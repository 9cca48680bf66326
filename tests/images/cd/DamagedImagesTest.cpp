#include "CDImageFixtures.h"

#include "images/cd/CTrackImageReader.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// Opens the image and, when it opens, reads its whole volume: either works or fails cleanly.
void OpenAndRead(const std::filesystem::path& image)
{
    CImageFileInfo info;
    const int32_t result = CImageFileInfo::InitWithFile(Spec(image), info);
    if (result != kNoErr) {
        EXPECT_EQ(info.NumTracks(), 0);
        return;
    }
    EXPECT_LE(info.NumTracks(), 99);
    std::unique_ptr<CImageReader> reader;
    if (CTrackImageReader::Open(info, reader) != kNoErr)
        return;
    std::vector<uint8_t> sectors(64 * 2048);
    for (int64_t at = 0; at < reader->Length(); at += int64_t(sectors.size())) {
        const size_t count = size_t(std::min<int64_t>(int64_t(sectors.size()), reader->Length() - at));
        if (reader->ReadAt(at, std::span(sectors).first(count)) != kNoErr)
            break;
    }
}

std::vector<uint8_t> Mutate(std::vector<uint8_t> bytes, unsigned round, size_t from = 0)
{
    std::mt19937 random(round);
    for (int changes = 1 + int(random() % 8); changes > 0 && bytes.size() > from; --changes)
        bytes[from + random() % (bytes.size() - from)] = uint8_t(random());
    return bytes;
}

class DamagedImages : public testing::Test {
protected:
    TempFolder fFolder;
};

TEST_F(DamagedImages, CueSheetsAndSideFiles)
{
    const std::string sheet =
        "FILE \"disc.bin\" BINARY\r\nCDTEXTFILE \"disc.cdt\"\r\n  TRACK 01 MODE1/2352\r\n"
        "    INDEX 01 00:00:00\r\n  TRACK 02 AUDIO\r\n    INDEX 00 00:02:00\r\n"
        "    INDEX 01 00:04:00\r\n";
    const std::vector<uint8_t> packs = TitlePacks({"Disc", "One", "Two"});
    WriteBytes(fFolder / "disc.bin", NumberedSectors(600, 2352));
    for (size_t cut = 0; cut <= sheet.size(); cut += 3) {
        WriteText(fFolder / "disc.cue", sheet.substr(0, cut));
        WriteBytes(fFolder / "disc.cdt", std::span(packs).first(packs.size() * cut / sheet.size()));
        OpenAndRead(fFolder / "disc.cue");
    }
    const std::vector<uint8_t> text(sheet.begin(), sheet.end());
    for (unsigned round = 0; round < 300; ++round) {
        WriteBytes(fFolder / "disc.cue", Mutate(text, round));
        WriteBytes(fFolder / "disc.cdt", Mutate(packs, round));
        OpenAndRead(fFolder / "disc.cue");
    }
    // A data file cut short of what its sheet says.
    WriteText(fFolder / "disc.cue", sheet);
    WriteBytes(fFolder / "disc.bin", NumberedSectors(200, 2352));
    OpenAndRead(fFolder / "disc.cue");
}

TEST_F(DamagedImages, NeroImages)
{
    const std::vector<uint8_t> sectors = NumberedSectors(400, 2352);
    const std::vector<uint8_t> image = NeroImage(
        sectors, {{{0, 2352, 0, 0, 200 * 2352, ""}, {7, 2352, 200 * 2352, 250 * 2352, 400 * 2352, ""}}},
        TitlePacks({"Disc", "One", "Two"}));
    for (size_t keep = 0; keep <= image.size(); keep += image.size() / 97 + 1) {
        // Cut from the front too: the footer stays, the offsets it names go wrong.
        WriteBytes(fFolder / "disc.nrg", std::span(image).first(keep));
        OpenAndRead(fFolder / "disc.nrg");
        WriteBytes(fFolder / "disc.nrg", std::span(image).subspan(keep));
        OpenAndRead(fFolder / "disc.nrg");
    }
    for (unsigned round = 0; round < 300; ++round) {
        WriteBytes(fFolder / "disc.nrg", Mutate(image, round, sectors.size()));
        OpenAndRead(fFolder / "disc.nrg");
    }
}

}  // namespace
