/*
 * Checks the mappings between the drawer's menu items and the stored settings, and the summary
 * text built from those settings. The mapping tests call their functions directly with numbers.
 * The summary function is given no preferences object, so DrawerPrefs installs one of its own
 * through gPrefs before each test and takes it out afterwards. A summary test first writes the
 * video choices with SetEncoding, then the sound choices straight into fPrefs, and then compares
 * the text. ErrorOf turns a thrown LException into its code, so that rejected values can be
 * compared like results.
 */
#include "videodisc/ui/VideoDrawerSettings.h"

#include "core/LException.h"
#include "core/prefs/CVeskoPrefs.h"
#include "media/convert/settings/TMediaSettingsPrefs.h"
#include "platform/Errors.h"

#include <QAction>
#include <QMenu>

#include <gtest/gtest.h>

namespace {

// The settings of one test, in memory, installed as the application's.
class DrawerPrefs : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The earlier pointer is kept for TearDown; without it gPrefs would go on pointing into a
        // fixture that has been destroyed.
        fBefore = gPrefs;
        gPrefs = &fPrefs;
    }
    void TearDown() override { gPrefs = fBefore; }

    void SetEncoding(bool fit, int32_t reEncoding, int32_t aspect, int32_t field, bool progressive)
    {
        TMediaSettingsPrefs settings;
        // Loading first keeps the stored values of the fields that are not set here, because the
        // whole object is saved back below.
        settings.LoadFromPrefs();
        settings.mFitToDisc = fit;
        settings.mReEncoding = reEncoding;
        settings.mAspectRatio = aspect;
        settings.mTopFieldFirst = field;
        settings.mProgressive = progressive;
        settings.SaveToPrefs();
    }

    CVeskoPrefs fPrefs{true};
    CVeskoPrefs* fBefore = nullptr;
};

// Gives 0 when the action throws nothing, so a test that expects kErrParam fails if the bad value
// is accepted. Exceptions of other types pass through to the test runner.
int32_t ErrorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const LException& error) {
        return error.GetErrorCode();
    }
    return 0;
}

}  // namespace

TEST(VideoDrawerSettings, AC3RatesMapToTheirItemsAndBack)
{
    using namespace videodrawer;
    // A rate between two items takes the lower one: 200 gives item 9, as 192 does. Below 64 the
    // answer is item 1 (63 gives 1, not the separator at 2), and above 640 it stays at the last
    // item, 17.
    const struct {
        int32_t rate;
        int32_t item;
    } cases[] = {{200, 9}, {192, 9}, {63, 1}, {0, 1}, {-1, 1}, {700, 17}, {640, 17}, {64, 3}, {448, 14}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        EXPECT_EQ(AC3BitRateToMenuIndex(c.rate), c.item);
    }
    // Items 1 and 2 both stand for no rate. Since 0 maps back to item 1, item 2 has no round trip,
    // and the loop below starts at the first real rate.
    EXPECT_EQ(AC3MenuIndexToBitRate(1), 0);
    EXPECT_EQ(AC3MenuIndexToBitRate(2), 0);
    for (int32_t item = kFirstAC3RateItem; item <= 17; ++item) {
        SCOPED_TRACE(item);
        EXPECT_EQ(AC3BitRateToMenuIndex(AC3MenuIndexToBitRate(item)), item);
    }
    // An item past the menu is a damaged control, not a rate.
    EXPECT_EQ(ErrorOf([] { AC3MenuIndexToBitRate(18); }), kErrParam);
}

TEST(VideoDrawerSettings, OnlyTheRatesEveryPlayerTakesAreOffered)
{
    QMenu menu;
    // Each item's text is its one-based position, so the texts left visible name the menu indexes
    // directly.
    for (int i = 1; i <= 17; ++i)
        menu.addAction(QString::number(i));
    videodrawer::PrepareAC3BitRateMenu(&menu);
    // Items are hidden, not removed, so the others keep the positions the mapping relies on. Items
    // 3 to 6 and 15 to 17 must be missing from this list.
    QStringList shown;
    for (QAction* action : menu.actions())
        if (action->isVisible())
            shown << action->text();
    // Automatic, the separator, and 128 to 448 kbit/s.
    EXPECT_EQ(shown, (QStringList{"1", "2", "7", "8", "9", "10", "11", "12", "13", "14"}));
}

TEST(VideoDrawerSettings, AudioFormatsOfOlderProjectsShowTheFirstItem)
{
    using namespace videodrawer;
    EXPECT_EQ(AudioFormatToMenuIndex(1), 1);
    // Format 4 shares item 1 with format 1, so a trip through the menu turns 4 into 1, as the
    // check further down confirms.
    EXPECT_EQ(AudioFormatToMenuIndex(4), 1);
    EXPECT_EQ(AudioFormatToMenuIndex(2), 2);
    EXPECT_EQ(AudioFormatToMenuIndex(3), 3);
    EXPECT_EQ(MenuIndexToAudioFormat(AudioFormatToMenuIndex(4)), 1);
    // 0 and 5 lie just outside the accepted range of 1 to 4.
    for (const int32_t bad : {0, 5, -1})
        EXPECT_EQ(ErrorOf([bad] { AudioFormatToMenuIndex(bad); }), kErrParam) << bad;
    EXPECT_EQ(ErrorOf([] { MenuIndexToAudioFormat(4); }), kErrParam);
}

TEST_F(DrawerPrefs, AFittedDiscAlwaysSaysAC3At192)
{
    // Fitting is on while the preferences ask for format 1, 448 kbit/s and dynamic range
    // compression. None of the three may show in the text.
    SetEncoding(true, 0, 0, 0, false);
    fPrefs.SetAudioFormat(1);
    fPrefs.SetAC3Bitrate(448);
    fPrefs.SetAC3DynRng(true);
    const QString summary = videodrawer::BuildEncodingSettingsSummary(false).Ref();
    const QStringList lines = summary.split(QLatin1Char('\n'));
    // An assertion, not an expectation, because the lines are indexed right after it.
    ASSERT_EQ(lines.size(), 2) << summary.toStdString();
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Video: "))) << summary.toStdString();
    EXPECT_EQ(lines[1], QStringLiteral("Audio: AC-3 192 kbit/s"));
    // With true the summary is the sound line alone, without a line break.
    EXPECT_EQ(videodrawer::BuildEncodingSettingsSummary(true).Ref(), lines[1]);
}

TEST_F(DrawerPrefs, TheSummaryFollowsTheSoundAndVideoChoices)
{
    const struct {
        const char* name;
        int32_t audioFormat;
        int32_t pcmMode;
        int32_t ac3Rate;
        bool dynamicRange;
        const char* audio;
    } audioCases[] = {
        {"PCM mode 0 reads as 48 kHz, 16 bits", 1, 0, 0, false, "Audio: PCM 48 kHz, 16 bits"},
        {"PCM 96 kHz", 1, 0x1601802, 0, false, "Audio: PCM 96 kHz, 24 bits"},
        {"PCM 48 kHz, 24 bits", 1, 0x1301802, 0, false, "Audio: PCM 48 kHz, 24 bits"},
        {"AC-3 without a rate is 192", 2, 0, 0, false, "Audio: AC-3 192 kbit/s"},
        {"AC-3 with its rate and note", 2, 0, 384, true, "Audio: AC-3 384 kbit/s dynamic range compressed"},
        {"MPEG", 3, 0, 0, false, "Audio: MPEG"},
    };
    // Fitting must be off here, or the sound choices of the table would be overridden by the fixed
    // AC-3 line.
    SetEncoding(false, 0, 0, 0, false);
    for (const auto& c : audioCases) {
        SCOPED_TRACE(c.name);
        fPrefs.SetAudioFormat(c.audioFormat);
        fPrefs.SetDVDPCMMode(c.pcmMode);
        fPrefs.SetAC3Bitrate(c.ac3Rate);
        fPrefs.SetAC3DynRng(c.dynamicRange);
        EXPECT_EQ(videodrawer::BuildEncodingSettingsSummary(true).Ref(), QString::fromUtf8(c.audio));
    }

    // Each tail lists just the choices that add words: re-encoding 0 and aspect 0 add none, and a
    // progressive picture leaves out its field order even when one is set.
    const struct {
        const char* name;
        int32_t reEncoding;
        int32_t aspect;
        int32_t field;
        bool progressive;
        const char* tail;
    } videoCases[] = {
        {"progressive wins over the field order", 1, 0, 1, true, ", re-encoded where needed, progressive"},
        {"bottom field first and 4:3", 2, 2, 2, false, ", always re-encoded, bottom field first, 4:3"},
        {"top field first", 0, 1, 1, false, ", top field first, 16:9"},
    };
    for (const auto& c : videoCases) {
        SCOPED_TRACE(c.name);
        SetEncoding(false, c.reEncoding, c.aspect, c.field, c.progressive);
        // The section before the first line break is the video line.
        const QString video =
            videodrawer::BuildEncodingSettingsSummary(false).Ref().section(QLatin1Char('\n'), 0, 0);
        EXPECT_TRUE(video.endsWith(QString::fromUtf8(c.tail))) << video.toStdString();
        EXPECT_TRUE(video.contains(QStringLiteral(" average, "))) << video.toStdString();
    }
}
