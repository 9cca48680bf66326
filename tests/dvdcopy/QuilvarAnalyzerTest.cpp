#include "dvdcopy/QuilvarAnalyzer.h"

#include "support/TestFiles.h"
#include "support/dvd/TestDisc.h"

#include <gmock/gmock.h>

#include <vector>

using namespace dvdengine;

namespace {

constexpr int32_t Lang(char a, char b)
{
    return (a << 8) | b;
}

// Titles of the given durations, each in sectors of its own.
DvdCheckDisc Record(std::vector<double> seconds)
{
    DvdCheckDisc record;
    for (size_t i = 0; i < seconds.size(); ++i) {
        DvdCheckTitle title;
        title.vtsNumber = 1;
        title.firstSector = static_cast<int32_t>(i) * 10000;
        title.lastSector = title.firstSector + 5000;
        title.playSeconds = seconds[i];
        title.cells.push_back(
            DvdCheckCell{title.firstSector, title.lastSector, title.lastSector, seconds[i], 1});
        title.cellCount = 1;
        record.titles.push_back(title);
    }
    record.titleCount = static_cast<int32_t>(seconds.size());
    return record;
}

struct Described {
    std::vector<int32_t> numbers;
    std::vector<bool> main;
    std::vector<int32_t> ordinals;
};

Described Describe(DvdCheckDisc record)
{
    CDvdCheck checker;
    QuilvarDiscInfo disc;
    BuildDiscInfo(checker, record, disc);
    Described result;
    for (int32_t t = 0; t < disc.titles.Count(); ++t) {
        result.numbers.push_back(disc.titles[t].titleNumber);
        result.main.push_back(disc.titles[t].isMain);
        result.ordinals.push_back(disc.titles[t].ordinal);
    }
    return result;
}

}  // namespace

TEST(QuilvarAnalyzer, MainTitlesLongestFirst)
{
    Described a = Describe(Record({7200, 1800, 1500}));
    EXPECT_EQ(a.main, (std::vector<bool>{true, false, false}));
    EXPECT_EQ(a.ordinals, (std::vector<int32_t>{0, 0, 1}));

    EXPECT_EQ(Describe(Record({7200, 6000, 2500, 2450})).main, (std::vector<bool>{true, true, true, true}));

    Described c = Describe(Record({3000, 2000, 2600}));
    EXPECT_EQ(c.numbers, (std::vector<int32_t>{1, 3, 2}));
    EXPECT_EQ(c.main, (std::vector<bool>{true, true, true}));

    // However short, a title is usable; the longest is the main title even when it lasts no time.
    Described d = Describe(Record({3, 600}));
    EXPECT_EQ(d.numbers, (std::vector<int32_t>{2, 1}));
    EXPECT_EQ(d.main, (std::vector<bool>{true, false}));
    EXPECT_EQ(Describe(Record({1})).main, (std::vector<bool>{true}));
    EXPECT_EQ(Describe(Record({0})).main, (std::vector<bool>{true}));
}

TEST(QuilvarAnalyzer, EveryStreamIsATrackOfItsOwnNumberedByItsPlace)
{
    DvdCheckDisc record = Record({600});
    DvdCheckStream english;
    english.format = 0x80;
    english.channels = 5;
    english.language = Lang('e', 'n');
    DvdCheckStream other = english;
    other.streamNumber = 1;
    record.titles[0].audio = {english, other};
    record.titles[0].audioCount = 2;
    record.titles[0].subpictures = {DvdCheckStream{}, DvdCheckStream{}};
    record.titles[0].attributes = kTitleIsWide | kTitleIsNotNtsc;
    CDvdCheck checker;
    QuilvarDiscInfo disc;
    BuildDiscInfo(checker, record, disc);
    ASSERT_EQ(disc.titles.Count(), 1);
    const QuilvarTitleInfo& title = disc.titles[0];
    // Alike in coding, channels and language, the two are still two tracks.
    ASSERT_EQ(title.audio.Count(), 2);
    ASSERT_EQ(title.subtitles.Count(), 2);
    for (int32_t i = 0; i < 2; ++i) {
        EXPECT_EQ(title.audio[i].language, static_cast<uint32_t>(Lang('e', 'n')) << 16);
        EXPECT_EQ(title.audio[i].format, QuilvarAudioTrack::kAC3);
        EXPECT_EQ(title.audio[i].streamNumber, static_cast<uint32_t>(i + 1));
        EXPECT_EQ(title.subtitles[i].streamNumber, static_cast<uint32_t>(i + 1));
    }
    EXPECT_FALSE(title.audio[0] == title.audio[1]);
    EXPECT_EQ(title.aspectRatio, 0.5625);
    EXPECT_EQ(title.videoStandard, 2);
}

TEST(QuilvarAnalyzer, FitOfASource)
{
    // The video's room is what the copy's converter is given of the target once the fixed sectors are
    // set aside (15,000 sectors less on a layer, a hundred-and-fiftieth on a small blank), less what it
    // keeps back for a shrink (1,024 and 11,000 on a layer, a four-hundredth on a small blank).
    struct Case {
        int32_t source;
        int64_t fixed;
        int32_t target;
        int64_t size;
        double ratio;
        int32_t step;
    };
    const Case cases[] = {
        {2000000, 0, 2294922, 4096000000, 1.0, 0},
        {4000000, 0, 2294922, (2294922 - 15000 - 1024 - 11000) * 2048LL, 2267898.0 / 4000000, 5},
        // Fixed sectors larger than the target leave the video nothing.
        {1000, 300000, 200000, 614400000, 0, 10},
        // A short clip on small blanks: one that holds it and its volume as they are, one a sector
        // smaller, and one two-thirds its size.
        {2770, 303, 3073, 3073 * 2048, 1.0, 0},
        {2770, 303, 3072, (303 + 2769 - 18 - 6) * 2048, 2745.0 / 2770, 1},
        {2770, 303, 2000, (303 + 1697 - 11 - 4) * 2048, 1682.0 / 2770, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.source << " on " << c.target);
        QuilvarCompressionInfo info = QuilvarAnalyzer::FitOf(c.source, c.fixed, c.target);
        EXPECT_EQ(info.size, c.size);
        EXPECT_DOUBLE_EQ(info.ratio, c.ratio);
        EXPECT_EQ(info.compressionStep, c.step);
        EXPECT_EQ(info.qualityStep, c.step);
    }
    // Without sources there is no size, and nothing is claimed to fit.
    QuilvarAnalyzer empty(false);
    QuilvarCompressionInfo none = empty.TrySettings(QuilvarSettings(), 2294922, 0);
    EXPECT_EQ(none.error, kNoSource);
    EXPECT_EQ(none.size, 0);
    EXPECT_LT(none.ratio, 1.0);
}

TEST(QuilvarAnalyzer, AnalysesARealDisc)
{
    TestDiscOptions options;
    options.titles = 2;
    options.seconds = 6;
    options.languages = 2;
    const std::string root = TestDisc(options).string();
    QuilvarAnalyzer analyzer(false);
    TempFolder empty;
    EXPECT_NE(analyzer.AddDisc(empty.Path().string().c_str()), 0);
    EXPECT_EQ(analyzer.Count(), 0);
    ASSERT_EQ(analyzer.AddDisc(root.c_str()), 0);
    ASSERT_EQ(analyzer.discs.Count(), 1);
    const QuilvarDiscInfo& disc = analyzer.discs[0];
    ASSERT_EQ(disc.titles.Count(), 2);
    EXPECT_EQ(disc.titles[0].audio.Count(), 2);
    EXPECT_GT(disc.size, 0);

    QuilvarSettings settings(false, analyzer.discs, QuilvarSettings::kCopyWholeDisc, true, true, true);
    int32_t dropped = -1, kept = -1;
    double seconds = 0;
    EXPECT_EQ(analyzer.GetAudioSize(settings, &dropped, &kept, &seconds), 0);
    EXPECT_EQ(dropped, 0);
    EXPECT_GT(kept, 0);
    // A whole disc is the size of its files.
    int32_t size = analyzer.GetTotalSourceSize(settings, nullptr, nullptr);
    EXPECT_EQ(size, disc.size / 2048);
    QuilvarCompressionInfo info = analyzer.TrySettings(settings, size / 2, 0);
    EXPECT_EQ(info.error, 0);
    EXPECT_LT(info.ratio, 0.6);

    analyzer.RemoveDisc(5);
    analyzer.RemoveDisc(0);
    EXPECT_EQ(analyzer.Count(), 0);
    EXPECT_EQ(analyzer.discs.Count(), 0);
}

namespace {

// Marks the packets of every pack from `fromShare` of the VOB onwards as scrambled, as a protected
// disc's are; answers how many packs were marked.
int ScramblePacks(const std::filesystem::path& vob, double fromShare)
{
    std::vector<uint8_t> bytes = ReadBytes(vob);
    constexpr size_t kPack = 2048;
    int marked = 0;
    const size_t packs = bytes.size() / kPack;
    for (size_t n = static_cast<size_t>(static_cast<double>(packs) * fromShare); n < packs; ++n) {
        uint8_t* pack = bytes.data() + n * kPack;
        if (pack[0] != 0 || pack[1] != 0 || pack[2] != 1 || pack[3] != 0xBA)
            continue;
        uint8_t* pes = pack + 14 + (pack[13] & 7);
        if (pes[0] == 0 && pes[1] == 0 && pes[2] == 1 && (pes[3] == 0xE0 || pes[3] == 0xBD)) {
            pes[6] |= 0x10;
            ++marked;
        }
    }
    WriteBytes(vob, bytes);
    return marked;
}

}  // namespace

TEST(QuilvarAnalyzer, AProtectedSourceIsRefusedWhereverItsScrambledPacksBegin)
{
    TestDiscOptions options;
    options.seconds = 6;
    for (const double from : {0.0, 0.6}) {
        SCOPED_TRACE(from);
        TempFolder temp;
        const std::filesystem::path source = temp / "Protected";
        std::filesystem::copy(TestDisc(options), source, std::filesystem::copy_options::recursive);
        ASSERT_GT(ScramblePacks(source / "VIDEO_TS" / "VTS_01_1.VOB", from), 10);
        QuilvarAnalyzer analyzer(false);
        EXPECT_EQ(analyzer.AddDisc(source.string().c_str()), static_cast<int32_t>(0x80000100u));
        EXPECT_EQ(analyzer.Count(), 0);
    }
}

// A job that names a title its source does not have cannot be sized: the error comes back as an
// error, and nothing is said to fit, however much room there is.
TEST(QuilvarAnalyzer, AnErrorIsNeverTakenForASize)
{
    TestDiscOptions two;
    two.titles = 2;
    two.seconds = 6;
    TestDiscOptions one;
    one.seconds = 6;
    QuilvarAnalyzer larger(false);
    QuilvarAnalyzer smaller(false);
    ASSERT_EQ(larger.AddDisc(TestDisc(two).string().c_str()), 0);
    ASSERT_EQ(smaller.AddDisc(TestDisc(one).string().c_str()), 0);
    const QuilvarSettings settings(false, larger.discs, QuilvarSettings::kCopyWholeDisc, true, true, true);
    EXPECT_LT(smaller.GetTotalSourceSize(settings, nullptr, nullptr), 0);
    const QuilvarCompressionInfo info = smaller.TrySettings(settings, INT32_MAX, 0);
    EXPECT_NE(info.error, 0);
    EXPECT_EQ(info.ratio, 0);
    EXPECT_EQ(info.size, 0);

    QuilvarAnalyzer empty(false);
    EXPECT_LT(empty.GetTotalSourceSize(settings, nullptr, nullptr), 0);
}
