#include "dvdcopy/CQuilvarCache.h"
#include "recording/CDemoRecorder.h"

#include "CopyDiscs.h"
#include "QuilvarBackEnd.h"
#include "support/Shell.h"
#include "support/TestFiles.h"
#include "support/dvd/TestDisc.h"

#include <gmock/gmock.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

TFSSpec Spec(const fs::path& path)
{
    return TFSSpec::FromPOSIXPath(path.string());
}

int Lines(const TCFString& text)
{
    const std::string s = text.UTF8();
    return 1 + static_cast<int>(std::count(s.begin(), s.end(), '\n'));
}

}  // namespace

TEST(CQuilvarCache, FoldersNormaliseToTheirVideoTSFolder)
{
    TempFolder work;
    WriteText(work / "Movie" / "VIDEO_TS" / "VIDEO_TS.IFO", "ifo");
    WriteText(work / "Empty" / "VIDEO_TS" / "VTS_01_0.IFO", "ifo");
    WriteText(work / "file.txt", "text");

    TFSSpec movie = Spec(work / "Movie");
    EXPECT_TRUE(CQuilvarCache::NormalizeVideoTSSpec(&movie));
    EXPECT_EQ(movie, Spec(work / "Movie" / "VIDEO_TS"));
    EXPECT_TRUE(CQuilvarCache::NormalizeVideoTSSpec(&movie)) << "a VIDEO_TS folder stays as it is";
    EXPECT_EQ(CQuilvarCache::GetDisplayNameForVideoTSSpec(movie).UTF8(), "Movie");

    for (const fs::path& unusable :
         {work / "Empty", work / "Empty" / "VIDEO_TS", work / "file.txt", work / "gone"}) {
        TFSSpec spec = Spec(unusable);
        EXPECT_FALSE(CQuilvarCache::NormalizeVideoTSSpec(&spec)) << unusable;
        EXPECT_EQ(spec, Spec(unusable)) << unusable;
    }
    EXPECT_EQ(CQuilvarCache::GetDisplayNameForVideoTSSpec(Spec(work / "gone")).UTF8(), "");
}

// A disc copied from a mount that lower-cases its ISO 9660 names is a source as the disc itself is.
TEST(CQuilvarCache, ALowerCasedCopyOfADiscIsASourceAsTheDiscIs)
{
    TempFolder work;
    const fs::path disc = TestDisc(TwoShortTitles());
    const fs::path copy = work / "Copied Disc";
    CopyLowerCased(disc, copy);
    ASSERT_TRUE(fs::exists(copy / "video_ts" / "video_ts.ifo"));
    TFSSpec folder = Spec(copy);
    ASSERT_TRUE(CQuilvarCache::NormalizeVideoTSSpec(&folder));
    EXPECT_EQ(folder, Spec(copy / "video_ts"));

    CQuilvarCache original(false);
    ASSERT_TRUE(original.AddSource(Spec(disc), false, 0));
    for (const fs::path& source : {copy, copy / "video_ts"}) {
        CQuilvarCache lowered(false);
        ASSERT_TRUE(lowered.AddSource(Spec(source), false, 0)) << source;
        EXPECT_EQ(lowered.GetAnalyzer()->discs[0].titles.Count(),
                  original.GetAnalyzer()->discs[0].titles.Count());
        EXPECT_EQ(lowered.GetAnalyzer()->discs[0].size, original.GetAnalyzer()->discs[0].size);
        EXPECT_EQ(lowered.GetTotalCachedOrigSize(), original.GetTotalCachedOrigSize());
    }
}

TEST(CQuilvarCache, ASourceThatCannotBeAddedFailsAndLeavesNoTrace)
{
    RecordedAlerts alerts;
    TempFolder work;
    WriteText(work / "Notes" / "VIDEO_TS" / "VIDEO_TS.IFO", "not an IFO at all");
    CQuilvarCache cache(false);
    ASSERT_TRUE(cache.AddSource(Spec(TestDisc(TwoShortTitles())), false, 0));
    const QuilvarSettings before = cache.settings;

    EXPECT_FALSE(cache.AddSource(Spec(work / "Notes"), false, 0));
    EXPECT_EQ(alerts.messages.size(), 1u) << "the user hears why";
    EXPECT_FALSE(cache.AddSource(Spec(work / "missing"), false, 0));
    EXPECT_EQ(cache.SourceCount(), 1);
    EXPECT_EQ(cache.GetAnalyzer()->Count(), 1);
    EXPECT_EQ(cache.settings.discs.Count(), 1);

    // However short its titles, a disc is a source: one of two-second titles is added without a word.
    alerts.messages.clear();
    EXPECT_TRUE(cache.AddSource(Spec(TestDisc()), false, 0));
    EXPECT_TRUE(alerts.messages.empty());
    EXPECT_EQ(cache.SourceCount(), 2);
}

// When an information file and its backup both fail their checks, the one alert says which.
TEST(CQuilvarCache, AnInformationFileDamagedWithItsBackupIsNamedAtOpen)
{
    for (const char* stem : {"VIDEO_TS", "VTS_01_0"}) {
        RecordedAlerts alerts;
        TempFolder work;
        const fs::path source = work / "disc";
        ASSERT_EQ(Shell("cp -r " + Quoted(TestDisc(ShortMenuDisc()).string()) + " " + Quoted(source.string()))
                      .status,
                  0);
        for (const char* extension : {".IFO", ".BUP"})
            ASSERT_EQ(Shell("truncate -s 1000 " +
                            Quoted((source / "VIDEO_TS" / (stem + std::string(extension))).string()))
                          .status,
                      0);
        CQuilvarCache cache(false);
        EXPECT_FALSE(cache.AddSource(Spec(source), false, 0)) << stem;
        EXPECT_EQ(cache.SourceCount(), 0);
        EXPECT_TRUE(cache.FailureShown());
        ASSERT_EQ(alerts.texts.size(), 1u) << stem;
        EXPECT_THAT(alerts.texts[0], testing::HasSubstr("“" + std::string(stem) + ".IFO”"))
            << alerts.texts[0];
        EXPECT_THAT(alerts.texts[0], testing::HasSubstr("“" + std::string(stem) + ".BUP”"))
            << alerts.texts[0];
    }
}

// Title VOBs that the title set's information file needs and the folder lacks are named at open.
// A title VOB gone, or cut short under the information file that describes it (as a copy that ran out
// of room leaves one), is named at open.
TEST(CQuilvarCache, MissingOrCutTitleVobsAreNamedAtOpen)
{
    const struct {
        bool removed;
        const char* said;
    } cases[] = {
        {true, "“VTS_01_1.VOB” of the source is missing"},
        {false, "“VTS_01_1.VOB” of the source is cut short"},
    };
    for (const auto& c : cases) {
        RecordedAlerts alerts;
        TempFolder work;
        const fs::path source = work / "disc";
        fs::copy(TestDisc(ShortMenuDisc()), source, fs::copy_options::recursive);
        const fs::path vob = source / "VIDEO_TS" / "VTS_01_1.VOB";
        if (c.removed)
            fs::remove(vob);
        else
            fs::resize_file(vob, fs::file_size(vob) / 4);
        CQuilvarCache cache(false);
        EXPECT_FALSE(cache.AddSource(Spec(source), false, 0));
        EXPECT_TRUE(cache.FailureShown());
        ASSERT_EQ(alerts.texts.size(), 1u) << c.said;
        EXPECT_THAT(alerts.texts[0], testing::HasSubstr(c.said));
    }
}

TEST(CQuilvarCache, SourcesKeepTheJobInStep)
{
    CQuilvarCache cache(false);
    EXPECT_EQ(cache.GetAdjustedSettings().discs.Count(), 0) << "before the first source";
    cache.UpdateSummary();
    EXPECT_EQ(cache.GetSummary().UTF8(), TCFString(kQuilvarMessagesList, 2).UTF8());

    const fs::path first = TestDisc(TwoShortTitles());
    ASSERT_TRUE(cache.AddSource(Spec(first), false, 12));
    ASSERT_EQ(cache.SourceCount(), 1);
    EXPECT_EQ(cache.GetTotalCachedOrigSize(), cache.GetAnalyzer()->discs[0].size + 5242880);
    EXPECT_EQ(cache.settings.dvdromContentSectors, 12);
    EXPECT_EQ(cache.conversion, QuilvarCompressionInfo::kConversionWholeFits);
    cache.UpdateSummary();
    EXPECT_EQ(Lines(cache.GetSummary()), 5);

    ASSERT_TRUE(cache.AddSource(Spec(TestDisc(MainAndShortTitle())), false, 30));
    EXPECT_EQ(cache.GetFullSettings().discs.Count(), 2);
    EXPECT_EQ(cache.settings.dvdromContentSectors, 0) << "no DVD-ROM content from several sources";
    EXPECT_EQ(cache.conversion, QuilvarCompressionInfo::kConversionWholeFits);
    cache.conversion = QuilvarCompressionInfo::kConversionPartialCompressed;  // as a stale job would say

    cache.RemoveSource(5);
    EXPECT_EQ(cache.SourceCount(), 2);
    cache.RemoveSource(1);
    EXPECT_EQ(cache.SourceCount(), 1);
    EXPECT_EQ(cache.GetAnalyzer()->Count(), 1);
    EXPECT_EQ(cache.conversion, QuilvarCompressionInfo::kConversionWholeFits) << "the job is sized again";
    EXPECT_EQ(cache.settings.dvdromContentSectors, 12);

    // At full size the copy takes everything, whatever was chosen.
    QuilvarSettings chosen = cache.settings;
    chosen.copyMode = QuilvarSettings::kCopyCustom;
    cache.SetQuilvarSettings(chosen);
    cache.compressionDisabled = true;
    EXPECT_EQ(cache.GetAdjustedSettings().copyMode, QuilvarSettings::kCopyWholeDisc);
    cache.UpdateSummary();
    EXPECT_EQ(Lines(cache.GetSummary()), 4) << "no fit line at full size";
}

TEST(CQuilvarCache, DescriptionsDifferByTheirSourcesNotTheirSettings)
{
    CQuilvarDetails a(false);
    CQuilvarDetails b(false);
    a.sources.emplace_back(TFSSpec::FromPOSIXPath("/"), 0, CQuilvarTargetSize(4000000000));
    b.sources = a.sources;
    b.settings.copyMode = QuilvarSettings::kCopyCustom;
    EXPECT_FALSE(a != b);
    b.sources[0].originalSize = CQuilvarTargetSize(4000000001);
    EXPECT_TRUE(a != b);
    EXPECT_EQ(a.GetTotalCachedOrigSize(), 4000000000);
    a.RemoveSource(3);
    a.RemoveSource(0);
    EXPECT_EQ(a.SourceCount(), 0);
}

// One DVD plays video of one standard only. A source of the other standard is refused, whichever came
// first, with a message that names both discs and what to do; the job stays as it was, and a device
// export, which converts, takes both.
TEST(CQuilvarCache, AJobTakesVideoOfOneStandardOnly)
{
    RecordedAlerts alerts;
    TempFolder work;
    // However short the disc of the other standard, that is what it is refused for.
    TestDiscOptions ntsc = TwoShortTitles();
    ntsc.format = TestDiscOptions::Format::Ntsc;
    ntsc.titles = 1;
    ntsc.seconds = 4;
    fs::copy(TestDisc(TwoShortTitles()), work / "Alpine Summer", fs::copy_options::recursive);
    fs::copy(TestDisc(ntsc), work / "Prairie Winter", fs::copy_options::recursive);
    fs::copy(TestDisc(MainAndShortTitle()), work / "Harbour", fs::copy_options::recursive);
    const struct {
        const char* first;
        const char* second;
        const char* firstStandard;
        const char* secondStandard;
    } cases[] = {{"Alpine Summer", "Prairie Winter", "PAL", "NTSC"},
                 {"Prairie Winter", "Alpine Summer", "NTSC", "PAL"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        alerts.texts.clear();
        CQuilvarCache cache(false);
        ASSERT_TRUE(cache.AddSource(Spec(work / c.first), false, 0));
        const QuilvarSettings before = cache.settings;
        EXPECT_FALSE(cache.AddSource(Spec(work / c.second / "VIDEO_TS"), false, 0));
        // The one alert of the refusal: the window adds none of its own.
        EXPECT_TRUE(cache.FailureShown());
        ASSERT_EQ(alerts.texts.size(), 1u);
        const std::string& text = alerts.texts[0];
        EXPECT_THAT(text, testing::HasSubstr(std::string("“") + c.second + "” holds " + c.secondStandard));
        EXPECT_THAT(text, testing::HasSubstr(std::string("“") + c.first + "” holds " + c.firstStandard));
        EXPECT_THAT(text, testing::HasSubstr("same standard"));
        EXPECT_EQ(cache.SourceCount(), 1);
        EXPECT_EQ(cache.GetAnalyzer()->Count(), 1);
        EXPECT_EQ(cache.settings.discs.Count(), before.discs.Count());
    }
    // Discs of one standard compile as before.
    CQuilvarCache same(false);
    EXPECT_TRUE(same.AddSource(Spec(work / "Alpine Summer"), false, 0));
    EXPECT_TRUE(same.AddSource(Spec(work / "Harbour"), false, 0));
    CQuilvarCache device(true);
    EXPECT_TRUE(device.AddSource(Spec(work / "Alpine Summer"), false, 0));
    EXPECT_TRUE(device.AddSource(Spec(work / "Prairie Winter"), false, 0));
}

// The summary tells the menus that are there: a disc authored without menus is copied whole without
// any, and its summary says so; one with a menu says it comes along.
TEST(CQuilvarCache, TheSummaryDescribesTheMenusTheDiscHas)
{
    const std::string menus = TCFString(kQuilvarMessagesList, 148).UTF8();
    const std::string withMenus = TCFString(kQuilvarMessagesList, 149).UTF8();
    const std::string none = TCFString(kQuilvarMessagesList, 151).UTF8();
    const std::string wholeWithMenus = TCFString(kQuilvarMessagesList, 10).UTF8();
    TestDiscOptions plain = MainAndShortTitle();
    plain.format = TestDiscOptions::Format::Ntsc;
    TestDiscOptions menu = plain;
    menu.menu = true;
    const struct {
        TestDiscOptions options;
        bool menus;
    } cases[] = {{plain, false}, {menu, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.menus ? "with a menu" : "without menus");
        CQuilvarCache cache(false);
        ASSERT_TRUE(cache.AddSource(Spec(TestDisc(c.options)), false, 0));
        ASSERT_EQ(cache.settings.copyMode, QuilvarSettings::kCopyWholeDisc);
        cache.UpdateSummary();
        const std::string summary = cache.GetSummary().UTF8();
        EXPECT_THAT(summary, testing::HasSubstr(menus + (c.menus ? withMenus : none))) << summary;
        EXPECT_EQ(summary.find(wholeWithMenus.substr(0, wholeWithMenus.find('^'))) != std::string::npos,
                  c.menus)
            << summary;
    }
}

namespace {

// A drive with a DVD+R blank of `sectors` in it, as the summary's fit measures against.
class BlankOfSize : public CDemoRecorder {
public:
    explicit BlankOfSize(int64_t sectors) : fSectors(sectors) {}
    bool IsVirtual() override { return false; }
    int32_t GetFreeSpace(int64_t* sectors) override
    {
        *sectors = fSectors;
        return kNoErr;
    }
    uint8_t GetMediaType() override { return kMediaDVDPlusR; }

private:
    int64_t fSectors;
};

}  // namespace

// The Fit line measures the job against the blank in the recorder chosen: whole on a large one,
// compressed on a smaller one, and on one too small for even the strongest compression it says that
// the copy does not fit, as the write would then refuse it, instead of promising a compressed fit.
TEST(CQuilvarCache, TheFitLineTellsACopyThatCannotFitTheBlank)
{
    TestDiscOptions options;
    options.seconds = 60;
    CQuilvarCache cache(false);
    ASSERT_TRUE(cache.AddSource(Spec(TestDisc(options)), false, 0));
    const int64_t sectors = cache.GetTotalCachedOrigSize() / 2048;
    const struct {
        int64_t blank;
        QuilvarCompressionInfo::Conversion conversion;
        const char* fit;
    } cases[] = {
        {sectors * 2, QuilvarCompressionInfo::kConversionWholeFits, "Fit: the whole disc fits without"},
        {sectors * 6 / 10, QuilvarCompressionInfo::kConversionWholeCompressed,
         "Fit: the whole disc is compressed"},
        {sectors / 5, QuilvarCompressionInfo::kConversionTooLarge,
         "Fit: it does not fit the disc in the recorder"},
    };
    for (const auto& c : cases) {
        BlankOfSize recorder(c.blank);
        StCurrentRecorder current(&recorder);
        cache.UpdateSummary();
        EXPECT_EQ(cache.conversion, c.conversion) << c.blank;
        EXPECT_THAT(cache.GetSummary().UTF8(), testing::HasSubstr(c.fit)) << c.blank;
    }
}
