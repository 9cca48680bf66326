#include "ItemFiles.h"

#include "audio/items/CAC3Item.h"
#include "audio/items/CMP2Item.h"
#include "audio/items/CMP3Item.h"
#include "audio/items/CQTSoundItem.h"
#include "platform/Errors.h"
#include "platform/media/Ac3Codec.h"
#include "support/ErrorOf.h"

#include <gmock/gmock.h>

#include <functional>

namespace {

// A file cut off at 60% of its length, in the middle of a frame, as an interrupted download leaves it:
// the item is made, and what the file still holds sounds as it did before the cut; past it, silence.
// Read in one piece the length of the whole file.
TEST(DamagedItems, ACutFileSoundsAsItDidUpToTheCut)
{
    SoxFiles& sox = SoxFiles::Shared();
    using Make = std::function<CSoundItemSource*(const TFSSpec&)>;
    const struct {
        const char* name;
        const char* options;
        Make make;
        int tolerance;  // a seek into MP3 may land a step off, as the reader's own tests allow
    } cases[] = {
        {"cut.mp3", "-b:a 192k -c:a libmp3lame -write_xing 0",
         [](const TFSSpec& f) { return new CMP3Item(f); }, 1},
        {"cut.mp2", "-b:a 192k -c:a mp2 -f mp2", [](const TFSSpec& f) { return new CMP2Item(f); }, 0},
        {"cut.mka", "-ar 48000 -c:a flac", [](const TFSSpec& f) { return new CQTSoundItem(f); }, 0},
    };
    TempFolder folder;
    for (const auto& c : cases) {
        const std::filesystem::path whole = sox.Encoded(std::string("whole-") + c.name, c.options);
        std::vector<uint8_t> bytes = ReadBytes(whole);
        bytes.resize(bytes.size() * 6 / 10 + 7);
        const std::filesystem::path cut = folder / c.name;
        WriteBytes(cut, bytes);

        TRackPtr<CSoundItemSource> intact(c.make(Spec(whole)));
        TRackPtr<CSoundItemSource> damaged(c.make(Spec(cut)));
        const std::vector<int16_t> before = ReadInOrder<int16_t>(*intact, 4410);
        std::vector<int16_t> after(before.size(), 1);
        ASSERT_EQ(damaged->Read(after.data(), int32_t(intact->GetFrameCount()), 0), intact->GetFrameCount())
            << c.name;
        // Half of the sound is surely before the cut.
        const auto half = int64_t(before.size() / 2);
        EXPECT_LE(LargestSampleDifference(std::vector<int16_t>(before.begin(), before.begin() + half),
                                          std::vector<int16_t>(after.begin(), after.begin() + half)),
                  c.tolerance)
            << c.name;
        // The last 30% lie past it (a container that tells its length keeps it, in silence).
        EXPECT_TRUE(std::all_of(after.begin() + int64_t(after.size()) * 7 / 10, after.end(), [](int16_t s) {
            return s == 0;
        })) << c.name;
    }
    // An MPEG-4 file whose index, at its end, was cut off holds no sound that can be found.
    std::vector<uint8_t> movie = ReadBytes(sox.Encoded("whole-cut.m4a", "-c:a aac -b:a 128k"));
    movie.resize(movie.size() * 6 / 10);
    WriteBytes(folder / "cut.m4a", movie);
    EXPECT_EQ(ErrorOf([&] { CQTSoundItem item(Spec(folder / "cut.m4a")); }), kErrBadFileFormat);
}

TEST(DamagedItems, ACutAC3FileSoundsAsItDidUpToTheCut)
{
    if (!platform::media::Ac3Decoder::IsAvailable())
        GTEST_SKIP() << "this system's codec library has no AC-3 decoder";
    const std::filesystem::path whole =
        SoxFiles::Shared().Encoded("whole-cut.ac3", "-b:a 192k -c:a ac3 -f ac3");
    std::vector<uint8_t> bytes = ReadBytes(whole);
    bytes.resize(bytes.size() * 6 / 10 + 7);
    TempFolder folder;
    WriteBytes(folder / "cut.ac3", bytes);
    TRackPtr<CAC3Item> intact(new CAC3Item(Spec(whole), 2, false));
    TRackPtr<CAC3Item> damaged(new CAC3Item(Spec(folder / "cut.ac3"), 2, false));
    const std::vector<double> before = ReadInOrder<double>(*intact, 4410);
    std::vector<double> after(before.size(), 1.0);
    ASSERT_EQ(damaged->Read(after.data(), int32_t(intact->GetFrameCount()), 0), intact->GetFrameCount());
    const auto half = int64_t(before.size() / 2);
    EXPECT_TRUE(std::equal(before.begin(), before.begin() + half, after.begin()));
    EXPECT_LT(damaged->GetFrameCount(), intact->GetFrameCount());
    EXPECT_TRUE(std::all_of(after.begin() + int64_t(after.size()) * 7 / 10, after.end(),
                            [](double s) { return s == 0; }));
}

}  // namespace
