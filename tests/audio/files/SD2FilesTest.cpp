/*
 * Builds Sound Designer II files from raw samples made by sox and checks what the readers give
 * back: CD audio, regions, markers and refusals. Samples go from RawSamples into MakeSD2, which
 * stores format, region and marker resources beside them, and the result is opened through
 * CSoundFile, CSD2File or CSD2Region. Sound is compared with sox's own conversion or with a slice
 * of the whole file. Damaged and impossible files must end in kErrBadFileFormat.
 */
#include "SD2Files.h"

#include "audio/files/CSD2File.h"
#include "support/ErrorOf.h"

using namespace sd2;

namespace {

// The samples of `source` as big-endian raw data of `options`, by sox.
std::vector<uint8_t> RawSamples(const std::string& name, const std::string& options)
{
    // Make returns an existing file of that name without looking at the options, so each set of
    // options needs a name of its own.
    return ReadBytes(SoxFiles::Shared().Make(name, "-t raw -B -e signed " + options));
}

std::vector<uint8_t> AsCDBytes(const std::filesystem::path& file)
{
    // The temporary reader lives until the end of the full expression, so it outlasts ReadWhole.
    return ReadWhole(*CSoundFile::OpenSoundFile(Spec(file), kSoundModeCD));
}

std::unique_ptr<CSoundFile> OpenRegion(const std::filesystem::path& file, int32_t id)
{
    // The constructor only takes the id; a missing or damaged region shows up as an error thrown
    // by Initialize, and the unique_ptr then frees the reader.
    auto region = std::make_unique<CSD2Region>(id, kSoundModeCD);
    region->Initialize(Spec(file));
    return region;
}

}  // namespace

TEST(SD2Files, SamplesReadAsSoxReadsTheSameRawData)
{
    TempFolder folder;
    SoxFiles& sox = SoxFiles::Shared();
    struct Case {
        const char* name;
        const char* soxOptions;  // of the raw samples
        SD2Format format;
        bool rateChanges;
    };
    // The rates are written both with and without decimals, and both spellings must be understood.
    const Case cases[] = {
        {"s16-stereo", "-b 16 -c 2", {"2", "44100.000", "2"}, false},
        {"s24-mono", "-b 24 -c 1", {"3", "44100", "1"}, false},
        {"s32-stereo", "-b 32 -c 2", {"4", "44100.000", "2"}, false},
        {"s16-48k", "-b 16 -c 2 -r 48000", {"2", "48000.000", "2"}, true},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> samples = RawSamples(std::string(c.name) + ".raw", c.soxOptions);
        const std::filesystem::path file =
            MakeSD2(folder / (std::string(c.name) + ".sd2"), samples, c.format);
        std::unique_ptr<CSoundFile> reader = CSoundFile::OpenSoundFile(Spec(file), kSoundModeCD);
        // The cast gives null both when nothing was opened and when another kind of reader took
        // the file.
        ASSERT_NE(dynamic_cast<CSD2File*>(reader.get()), nullptr) << c.name;
        const std::vector<uint8_t> ours = ReadWhole(*reader);
        // sox is told the format the resources give, since it cannot read them itself.
        const std::string rate = c.rateChanges ? "48000" : "44100";
        const std::string channels = c.format.channels.value();
        // The resource counts bytes where sox wants bits: "3" becomes 24.
        const std::string bits = std::to_string(std::stoi(c.format.sampleBytes.value()) * 8);
        const std::filesystem::path described = folder / (std::string(c.name) + ".wav");
        ShellOutput("sox -t raw -B -e signed -b " + bits + " -c " + channels + " -r " + rate + " " +
                    Quoted((folder / (std::string(c.name) + ".sd2")).string()) + " " +
                    Quoted(described.string()));
        const std::vector<uint8_t> theirs = sox.AsCDAudio(described);
        // At an unchanged rate there is one right answer, so the bytes must match exactly. Two
        // resamplers may differ slightly, so there the length and the level of the difference are
        // checked instead.
        if (!c.rateChanges) {
            EXPECT_EQ(ours, theirs) << c.name;
        } else {
            const int64_t frames = int64_t(samples.size() / 4);
            // A 16-bit stereo frame is 4 bytes. Adding 24000, half the divisor, rounds to the
            // nearest frame: 144000 frames at 48 kHz become 132300.
            EXPECT_EQ(int64_t(ours.size() / 4), (frames * 44100 + 24000) / 48000) << c.name;
            // -60 dB is an RMS difference of a thousandth of full scale, about 33 steps of 32768.
            // DifferenceLevel compares only the shorter length, hence the separate check of the
            // length.
            EXPECT_LT(DifferenceLevel(ours, theirs), -60) << c.name;
        }
    }
}

TEST(SD2Files, ARegionIsItsStretchOfTheFileWithItsName)
{
    TempFolder folder;
    const std::vector<uint8_t> samples = RawSamples("region.raw", "-b 16 -c 2");
    const std::vector<Region> regions = {{3, 100, 9000, "Intro"}, {7, 20000, 70001, "Chorus"}};
    const std::filesystem::path file =
        MakeSD2(folder / "take.sd2", samples, {}, {{kRegions, RegionList(regions)}});

    const std::vector<uint8_t> whole = AsCDBytes(file);
    std::unique_ptr<CSoundFile> chorus = OpenRegion(file, 7);
    // The end is exclusive: 20000 to 70001 is 50001 frames, or 200004 bytes of CD audio.
    EXPECT_EQ(ReadWhole(*chorus), std::vector<uint8_t>(whole.begin() + 20000 * 4, whole.begin() + 70001 * 4));
    TCFString name, kind;
    chorus->GetDescription(name, kind);
    EXPECT_EQ(name.UTF8(), "Chorus");
    EXPECT_THAT(kind.UTF8(), testing::HasSubstr("take.sd2"));
    EXPECT_EQ(dynamic_cast<CSD2File&>(*chorus).GetRegionName().UTF8(), "Chorus");

    EXPECT_EQ(ErrorOf([&] { OpenRegion(file, 8); }), kErrBadFileFormat) << "no such region";
    // A region that ends before it starts, or a list cut inside an entry, is refused, not read as noise.
    const std::filesystem::path backwards =
        MakeSD2(folder / "backwards.sd2", samples, {}, {{kRegions, RegionList({{7, 5000, 4000, "Back"}})}});
    EXPECT_EQ(ErrorOf([&] { OpenRegion(backwards, 7); }), kErrBadFileFormat);
    std::vector<uint8_t> cut = RegionList(regions);
    // This keeps the 10-byte head, the whole 40-byte entry of region 3 and 20 bytes of region 7's
    // entry.
    cut.resize(10 + 40 + 20);
    const std::filesystem::path shortList = MakeSD2(folder / "short.sd2", samples, {}, {{kRegions, cut}});
    EXPECT_EQ(ErrorOf([&] { OpenRegion(shortList, 7); }), kErrBadFileFormat);
    // A cut later in the list must not cost the regions stored whole before it.
    EXPECT_NO_THROW(OpenRegion(shortList, 3));
}

TEST(SD2Files, MarkersInsideTheRegionAndBeforeItsLastSecond)
{
    TempFolder folder;
    const std::vector<uint8_t> samples = RawSamples("markers.raw", "-b 16 -c 2");  // three seconds
    // The positions are out of order on purpose, since the reader must return them sorted. The
    // sound has 132300 frames, so its last second starts at 88200 and the marker at 100000 is
    // dropped.
    const std::vector<Marker> markers = {{1, 80000, "verse"},      {2, 30000, "loop"},
                                         {1, 10, "count-in"},      {1, 100000, "in the last second"},
                                         {3, 50000, "other kind"}, {1, 60000, "bridge"}};
    const std::filesystem::path file =
        MakeSD2(folder / "marked.sd2", samples, {},
                {{kMarkers, MarkerList(markers)}, {kRegions, RegionList({{2, 5000, 132300, "Most"}})}});
    std::unique_ptr<CSoundFile> whole = CSoundFile::OpenSoundFile(Spec(file), kSoundModeCD);
    uint32_t positions[8] = {};
    // The first argument selects kinds by bit: 3 takes kinds 1 and 2, but not the marker whose
    // kind is 3.
    ASSERT_EQ(whole->GetMarkers(3, 8, positions), 4);
    EXPECT_THAT(std::vector<uint32_t>(positions, positions + 4),
                testing::ElementsAre(10, 30000, 60000, 80000));
    EXPECT_EQ(whole->GetMarkers(2, 8, positions), 1);
    EXPECT_EQ(positions[0], 30000u);

    // Relative to the region's start; the count-in lies before it and the region's last second is shorter.
    std::unique_ptr<CSoundFile> region = OpenRegion(file, 2);
    // The region is 127300 frames long, so its last second starts at 83200. The verse lies at
    // 80000 - 5000 = 75000 and stays; the marker at 100000 would be at 95000 and goes.
    ASSERT_EQ(region->GetMarkers(1, 8, positions), 2);
    EXPECT_THAT(std::vector<uint32_t>(positions, positions + 2), testing::ElementsAre(55000, 75000));
    // With no array to fill, the call still returns a count.
    EXPECT_EQ(region->GetMarkers(1, 1, nullptr), 1) << "at most the count asked for";

    // A list cut short gives the markers before the cut.
    std::vector<uint8_t> cut = MarkerList(markers);
    // The head is 8 bytes and an entry is 20 plus its name, so "verse" takes 25 and "loop" 24. The
    // head still promises six markers, and the third's position survives the cut, yet an
    // incomplete entry must not count.
    cut.resize(8 + 25 + 24 + 10);  // inside the third
    const std::filesystem::path cutFile = MakeSD2(folder / "cut.sd2", samples, {}, {{kMarkers, cut}});
    EXPECT_EQ(CSoundFile::OpenSoundFile(Spec(cutFile), kSoundModeCD)->GetMarkers(3, 8, positions), 2);
}

TEST(SD2Files, FormatsThatCannotBeReadAreRefused)
{
    TempFolder folder;
    const std::vector<uint8_t> samples = RawSamples("refused.raw", "-b 16 -c 2");
    // Each row spoils one of the three texts and leaves the others good; nullopt leaves that
    // resource out. "nan" needs its own row because it compares false with everything, so a test
    // for rate <= 0 would not catch it.
    const SD2Format refused[] = {
        {std::nullopt, "44100", "2"},
        {"2", std::nullopt, "2"},
        {"2", "44100", std::nullopt},
        {"0", "44100", "2"},
        {"5", "44100", "2"},
        {"2", "44100", "-3"},
        {"2", "0", "2"},
        {"2", "nan", "2"},
        {"2", "44100", "0"},
    };
    int n = 0;
    for (const SD2Format& format : refused) {
        const std::filesystem::path file =
            MakeSD2(folder / ("bad" + std::to_string(n++) + ".sd2"), samples, format);
        tSoundInfo info;
        int64_t size = 0;
        uint32_t compression = 0;
        // The same file is tried both ways: the check answers false without throwing, while
        // Initialize throws.
        EXPECT_FALSE(CSD2File::IsValidSD2File(Spec(file), info, size, compression)) << file;
        CSD2File reader(kSoundModeCD);
        EXPECT_EQ(ErrorOf([&] { reader.Initialize(Spec(file)); }), kErrBadFileFormat) << file;
    }
    // Samples without their resources, and too little sound to be a recording.
    WriteBytes(folder / "bare.sd2", samples);
    CSD2File bare(kSoundModeCD);
    EXPECT_EQ(ErrorOf([&] { bare.Initialize(Spec(folder / "bare.sd2")); }), kErrBadFileFormat);
    // 4000 bytes are 1000 stereo frames, about 23 ms, with a format that is otherwise good.
    const std::filesystem::path tiny =
        MakeSD2(folder / "tiny.sd2", std::vector<uint8_t>(samples.begin(), samples.begin() + 4000), {});
    CSD2File small(kSoundModeCD);
    EXPECT_EQ(ErrorOf([&] { small.Initialize(Spec(tiny)); }), kErrBadFileFormat);
    EXPECT_EQ(ReadBytes(folder / "bare.sd2"), samples) << "a refused file is left as it was";
}
