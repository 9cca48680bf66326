/*
 * Builds Sound Designer II files in a temporary folder, opens them as sound items and checks what
 * comes back byte for byte against sox's raw output. The same sample bytes go into the file and
 * into the expected result, and the regions and markers are written beside them as resources. One
 * test covers whole files and their regions, the other a stereo sound split over two mono files.
 * Both also check the error code for input that must be refused.
 */
#include "../files/SD2Files.h"
#include "ItemFiles.h"

#include "audio/items/CSd2FileItem.h"
#include "audio/items/CSplitSoundItem.h"
#include "support/ErrorOf.h"

#include <gmock/gmock.h>

using namespace sd2;

namespace {

constexpr platform::ResType kRegions = platform::MakeResType("ddRL");
constexpr platform::ResType kMarkers = platform::MakeResType("sdML");

// Big-endian samples of the grainy music by sox, of `options`, through the `effects`.
std::vector<uint8_t> Samples(const std::string& name, const std::string& options,
                             const std::string& effects = "")
{
    SoxFiles& sox = SoxFiles::Shared();
    const std::filesystem::path raw = sox.Folder() / name;
    // Raw output has no header, so the bytes can serve both as a file's sample data and as the
    // expected result. Sox takes effects after the output name, hence their place at the end.
    ShellOutput("sox " + Quoted(sox.Make("sd2-source.wav", "-b 24 -e signed").string()) +
                " -t raw -B -e signed " + options + " " + Quoted(raw.string()) + " " + effects);
    return ReadBytes(raw);
}

// Reads from the current position to the end, so the source must not have been read before. The
// last piece is cut to what is left: 50001 frames take sixteen reads of 3000 and one of 2001.
std::vector<uint8_t> AllBytes(CSoundPullSocket& source)
{
    std::vector<uint8_t> bytes(size_t(source.GetFrameCount() * source.GetFrameSize()));
    for (int64_t at = 0; at < source.GetFrameCount(); at += 3000) {
        const auto count = int32_t(std::min<int64_t>(3000, source.GetFrameCount() - at));
        EXPECT_EQ(
            source.Read(bytes.data() + at * source.GetFrameSize(), count, CDataSocket::kCurrentPosition),
            count);
    }
    return bytes;
}

std::vector<uint32_t> Positions(const CSoundItemSource& item)
{
    std::vector<QelMarkerRec> markers;
    item.GetMarkers(markers);
    std::vector<uint32_t> positions;
    for (const QelMarkerRec& marker : markers)
        positions.push_back(marker.position);
    return positions;
}

TEST(Sd2SoundItems, TheWholeFileAndItsRegionsWithTheirMarkers)
{
    TempFolder folder;
    const std::vector<uint8_t> samples = Samples("sd2-item.raw", "-b 24 -c 2");
    // The third marker differs in its last field, 6, and is expected to be left out of the item's
    // list; those with 4 and 5 are kept.
    const std::vector<Marker> markers = {
        {1, 1500, "", 4}, {2, 30000, "Verse", 5}, {3, 40000, "other kind", 6}};
    // A region gives its ID, start, end and name. The end is exclusive: 1000 to 2000 is 1000
    // frames. Regions 4 and 5 are there to be refused.
    const std::filesystem::path file = MakeSD2(folder / "Take.sd2", samples, {"3", "44100.000", "2"},
                                               {{kMarkers, MarkerList(markers)},
                                                {kRegions, RegionList({{7, 1000, 2000, "Count"},
                                                                       {9, 20000, 70001, "Chorus"},
                                                                       {4, 9000, 8000, "Back"},
                                                                       {5, 100000, 200000, "Past"}})}});

    TRackPtr<CSd2FileItem> whole(new CSd2FileItem(Spec(file)));
    EXPECT_EQ(whole->GetSampleType(), CSampleType::kSwapped24Bit);
    // A frame is 6 bytes: 3 for each sample, times 2 channels.
    EXPECT_EQ(whole->GetFrameCount(), int64_t(samples.size() / 6));
    EXPECT_EQ(AllBytes(*whole), samples);
    EXPECT_THAT(Positions(*whole), testing::ElementsAre(1500, 30000));
    TCFString name, detail;
    whole->GetDescription(name, detail);
    EXPECT_EQ(name.UTF8(), "Take");
    EXPECT_EQ(detail.UTF8(), "Sound Designer II file");

    // A region's markers count from its start.
    TRackPtr<CSd2Region> count(new CSd2Region(Spec(file), 7));
    EXPECT_EQ(count->GetFrameCount(), 1000);
    EXPECT_EQ(count->GetFileStartFrame(), 1000);
    // 1500 - 1000 = 500; the marker at 30000 lies beyond the region's end at 2000 and is dropped.
    EXPECT_THAT(Positions(*count), testing::ElementsAre(500));
    TRackPtr<CSd2Region> chorus(new CSd2Region(Spec(file), 9));
    EXPECT_EQ(AllBytes(*chorus),
              std::vector<uint8_t>(samples.begin() + 20000 * 6, samples.begin() + 70001 * 6));
    EXPECT_EQ(chorus->GetItemName().UTF8(), "Chorus");
    EXPECT_TRUE(chorus->GetSoundItemSpec() == CSoundItemSpec(Spec(file), 9));

    // A region the file lacks is reported; one that ends before it starts or beyond the samples is
    // refused rather than read.
    try {
        TRackPtr<CSd2Region>(new CSd2Region(Spec(file), 8));
        // Reached only if the constructor did not throw.
        ADD_FAILURE() << "no region 8";
    } catch (const LException& failure) {
        EXPECT_EQ(failure.GetErrorCode(), 1);
        EXPECT_THAT(failure.GetErrorString().UTF8(), testing::HasSubstr("Take.sd2"));
    }
    EXPECT_EQ(ErrorOf([&] { TRackPtr<CSd2Region>(new CSd2Region(Spec(file), 4)); }), kErrBadFileFormat);
    EXPECT_EQ(ErrorOf([&] { TRackPtr<CSd2Region>(new CSd2Region(Spec(file), 5)); }), kErrBadFileFormat);
    // One channel of 6-byte samples makes the same 6-byte frame as before, so the data still
    // divides evenly and the sample size alone is grounds for refusal.
    const std::filesystem::path wide = MakeSD2(folder / "wide.sd2", samples, {"6", "44100", "1"});
    EXPECT_EQ(ErrorOf([&] { TRackPtr<CSd2FileItem>(new CSd2FileItem(Spec(wide))); }), kErrBadFileFormat);
}

TEST(Sd2SoundItems, ASplitPairInterleavesItsTwoFiles)
{
    TempFolder folder;
    const std::vector<uint8_t> left = Samples("sd2-left.raw", "-b 16", "remix 1");
    const std::vector<uint8_t> right = Samples("sd2-right.raw", "-b 16", "remix 2");
    // Both halves carry the same region, the second from 44100 to 88200.
    const std::map<platform::ResType, std::vector<uint8_t>> regions = {
        {kRegions, RegionList({{3, 44100, 88200, "Middle"}})}};
    MakeSD2(folder / "Vox.L", left, {"2", "44100", "1"}, regions);
    MakeSD2(folder / "Vox.R", right, {"2", "44100", "1"}, regions);
    std::vector<uint8_t> stereo;
    for (size_t i = 0; i + 1 < left.size(); i += 2)
        stereo.insert(stereo.end(), {left[i], left[i + 1], right[i], right[i + 1]});

    // Opened by its right half, the pair still delivers the left channel first; the region below
    // is opened by the left half.
    TRackPtr<CSd2SplitFile> pair(new CSd2SplitFile(Spec(folder / "Vox.R")));
    EXPECT_EQ(pair->GetSoundItemType(), kSd2SplitFileType);
    EXPECT_EQ(pair->GetChannels(), 2);
    EXPECT_EQ(AllBytes(*pair), stereo);
    TRackPtr<CSd2SplitRegion> middle(new CSd2SplitRegion(Spec(folder / "Vox.L"), 3));
    // Two channels of 2 bytes make a 4-byte frame, so the region starts at byte 176400.
    EXPECT_EQ(AllBytes(*middle),
              std::vector<uint8_t>(stereo.begin() + 44100 * 4, stereo.begin() + 88200 * 4));
    EXPECT_EQ(middle->GetItemName().UTF8(), "Middle");

    // A stereo partner of the same length is no half of a pair.
    MakeSD2(folder / "Vox.R", right, {"1", "44100", "2"}, regions);
    // One byte times two channels is again 2 bytes a frame, so the frame count matches the left
    // half's and length cannot be what rules the partner out.
    EXPECT_EQ(ErrorOf([&] { TRackPtr<CSd2SplitFile>(new CSd2SplitFile(Spec(folder / "Vox.L"))); }), 1);
}

}  // namespace
