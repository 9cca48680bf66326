/*
 * Compares the texts that CQuilvarStrings makes for a copy job with expected ones. Title builds a
 * single title and Job puts one or more identical two-title discs into settings. The static
 * functions are given their track, title or number directly, while the summaries come from an
 * object built over a job's settings. Most expected texts are put together from the message list
 * by index, so rewording a message leaves those checks valid but renumbering the list does not. A
 * few checks look for literal English and do depend on the wording.
 */
#include "dvdcopy/CQuilvarStrings.h"

#include "dvdcopy/QuilvarAlerts.h"

#include <gmock/gmock.h>

#include <string>

namespace {

// Packs two letters into the upper two bytes and leaves the lower two zero: 'e', 'n' gives
// 0x656E0000. The casts to unsigned come before the shifts so that no bit is shifted into the sign
// of an int.
constexpr uint32_t Lang(char a, char b)
{
    return (static_cast<uint32_t>(a) << 24) | (static_cast<uint32_t>(b) << 16);
}

std::string M(int16_t index)
{
    return TCFString(kQuilvarMessagesList, index).UTF8();
}

const QuilvarAudioTrack kEnglish{Lang('e', 'n'), QuilvarAudioTrack::kAC3, 5, 0};
const QuilvarAudioTrack kGerman{Lang('d', 'e'), QuilvarAudioTrack::kMPEG, 1, 0};
const QuilvarAudioTrack kFrench{Lang('f', 'r'), QuilvarAudioTrack::kDTS, 6, 0};

QuilvarTitleInfo Title(int32_t number, bool isMain, double seconds, std::vector<QuilvarAudioTrack> audio)
{
    QuilvarTitleInfo title(number);
    title.isMain = isMain;
    title.duration = seconds;
    title.aspectRatio = 0.5625;
    title.videoStandard = 2;
    for (const auto& track : audio)
        title.audio.AddTrack(track);
    return title;
}

// Each source is the same disc: a main title of 3909.9 s with English and German audio, or with
// none if mainAudio is false, and another title of 59 s with French. French in a summary therefore
// shows that the other title was consulted.
QuilvarSettings Job(QuilvarSettings::CopyMode mode, int sources, bool mainAudio = true)
{
    QuilvarDiscInfoList discs;
    for (int d = 0; d < sources; ++d) {
        QuilvarDiscInfo disc;
        disc.titles.Add(Title(1, true, 3909.9,
                              mainAudio ? std::vector{kEnglish, kGerman} : std::vector<QuilvarAudioTrack>{}));
        disc.titles.Add(Title(2, false, 59, {kFrench}));
        discs.Add(disc);
    }
    return QuilvarSettings(false, discs, mode, true, true, true);
}

}  // namespace

TEST(CQuilvarStrings, DurationsAreTruncatedToSeconds)
{
    // 3909.9 s is 1 h, 5 min and 9.9 s; rounding would give 1:05:10. Hours are not padded, minutes
    // and seconds are.
    EXPECT_EQ(CQuilvarStrings::Duration(3909.9).UTF8(), "1:05:09");
    EXPECT_EQ(CQuilvarStrings::Duration(59).UTF8(), "0:00:59");
}

TEST(CQuilvarStrings, TracksAreDescribedByLanguageFormatAndChannels)
{
    EXPECT_EQ(
        CQuilvarStrings::GetAudioTrackDescription({Lang('e', 'n'), QuilvarAudioTrack::kAC3, 6, 0}, false)
            .UTF8(),
        "English " + M(44) + " " + M(51));
    EXPECT_EQ(CQuilvarStrings::GetAudioTrackDescription(kGerman, true).UTF8(),
              "(German " + M(45) + " " + M(47) + ")");
    // The cast brings in a format by bare number, which must still get a name, message 54.
    EXPECT_EQ(CQuilvarStrings::GetAudioFormatName(static_cast<QuilvarAudioTrack::Format>(9)).UTF8(), M(54));

    QuilvarTrackList<QuilvarAudioTrack> three;
    for (const auto& track : {kEnglish, kGerman, kFrench})
        three.AddTrack(track);
    const auto describe = [](const QuilvarAudioTrack& t) {
        return CQuilvarStrings::GetAudioTrackDescription(t, false).UTF8();
    };
    const std::string all = describe(kEnglish) + M(30) + describe(kGerman) + M(30) + describe(kFrench);
    // The last argument limits the tracks listed. 0 means no limit, and a limit equal to the count
    // adds no ending; with 2 of 3 tracks, message 166 follows the second.
    EXPECT_EQ(CQuilvarStrings::GetAudioInfoForList(three, 0).UTF8(), all);
    EXPECT_EQ(CQuilvarStrings::GetAudioInfoForList(three, 3).UTF8(), all);
    EXPECT_EQ(CQuilvarStrings::GetAudioInfoForList(three, 2).UTF8(),
              describe(kEnglish) + M(30) + describe(kGerman) + M(166));
    EXPECT_EQ(CQuilvarStrings::GetAudioInfoForList({}, 0).UTF8(), M(144));
}

TEST(CQuilvarStrings, TitlesGetTheirDurationAspectAndStandard)
{
    QuilvarTitleInfo title = Title(1, true, 59, {});
    EXPECT_EQ(CQuilvarStrings::GetTitleDescription(title, false).UTF8(), "0:00:59" + M(15) + M(18));
    // Zero in either field drops its part of the text, leaving the bare duration.
    title.aspectRatio = 0;
    title.videoStandard = 0;
    EXPECT_EQ(CQuilvarStrings::GetTitleDescription(title, false).UTF8(), "0:00:59") << "never analysed";
    // Named by the title's own number, not by its place in its group: the disc's second title is the
    // first of the other titles, and still title 2.
    title.titleNumber = 3;
    title.ordinal = 2;
    EXPECT_EQ(CQuilvarStrings::GetTitleHeader(title, {}).UTF8(),
              TCFString(kQuilvarMessagesList, 146).PlugParams("3").UTF8());
    EXPECT_EQ(CQuilvarStrings::GetTitleHeader(title, "Intro").UTF8(),
              TCFString(kQuilvarMessagesList, 168).PlugParams("3", "Intro").UTF8());
    // This title tells number and place apart: its number is 2 but its ordinal plus one is 1,
    // whereas for the title above both come to 3.
    QuilvarTitleInfo second = Title(2, false, 30, {});
    second.ordinal = 0;
    EXPECT_EQ(CQuilvarStrings::GetTitleHeader(second, {}).UTF8(),
              TCFString(kQuilvarMessagesList, 147).PlugParams("2").UTF8());
}

TEST(CQuilvarStrings, TheVideoSummaryFollowsTheCopyMode)
{
    const QuilvarSettings whole = Job(QuilvarSettings::kCopyWholeDisc, 1);
    // The time covers both titles: 3909.9 + 59 = 3968.9 s, cut to 1:06:08.
    const std::string counts = TCFString(kQuilvarMessagesList, 10)
                                   .PlugParams(TCFString(kQuilvarMessagesList, 5).PlugParams("1"),
                                               TCFString(kQuilvarMessagesList, 7).PlugParams("1"), "1:06:08")
                                   .UTF8();
    EXPECT_EQ(CQuilvarStrings(whole).GetVideoInfo(true, false).UTF8(), M(9) + counts);

    const QuilvarSettings main = Job(QuilvarSettings::kCopyMainTitles, 1);
    EXPECT_EQ(CQuilvarStrings(main).GetVideoInfo(false, false).UTF8(),
              CQuilvarStrings::GetTitleDescription(main.GetDiscTitle(0, 0), true).UTF8())
        << "one main title is described itself";
    // Two sources give two main titles, so a count replaces the single description. The temporary
    // settings last until the end of the full expression, long enough for the strings that refer
    // to them.
    EXPECT_THAT(CQuilvarStrings(Job(QuilvarSettings::kCopyMainTitles, 2)).GetVideoInfo(false, false).UTF8(),
                testing::HasSubstr(TCFString(kQuilvarMessagesList, 6).PlugParams("2").UTF8()));
}

TEST(CQuilvarStrings, AudioFallsBackToAllTitlesAndMenusNeedOneSource)
{
    // With no audio on the main title, the only track left to report is the other title's French
    // one.
    const QuilvarSettings noMainAudio = Job(QuilvarSettings::kCopyWholeDisc, 1, false);
    EXPECT_EQ(CQuilvarStrings(noMainAudio).GetAudioInfo(false, false, 0).UTF8(),
              CQuilvarStrings::GetAudioTrackDescription(kFrench, false).UTF8());
    // A limit of 1 lists English and closes with message 166 for the German track; French stays
    // out because the main title has audio of its own.
    EXPECT_EQ(CQuilvarStrings(Job(QuilvarSettings::kCopyWholeDisc, 1)).GetAudioInfo(true, true, 1).UTF8(),
              M(24) + M(25) + M(29) + CQuilvarStrings::GetAudioTrackDescription(kEnglish, false).UTF8() +
                  M(166) + M(31));

    // Starts as the opposite of the expected answer, so the call must write it. It then enters the
    // loop as true, which makes the first mode prove that false is written too.
    bool included = false;
    EXPECT_EQ(CQuilvarStrings(Job(QuilvarSettings::kCopyWholeDisc, 1)).GetMenusIncluded(&included).UTF8(),
              M(149));
    EXPECT_TRUE(included);
    for (auto mode :
         {QuilvarSettings::kCopyWholeDisc, QuilvarSettings::kCopyMainTitles, QuilvarSettings::kCopyCustom}) {
        EXPECT_EQ(CQuilvarStrings(Job(mode, 2)).GetMenusIncluded(&included).UTF8(), M(151)) << mode;
        EXPECT_FALSE(included);
    }
    EXPECT_EQ(CQuilvarStrings::GetAutoFit(QuilvarCompressionInfo::kConversionWholeCompressed, true).UTF8(),
              M(71) + M(75));
}

TEST(CQuilvarStrings, SummariesNeverContradictTheMenusLineNorCountZero)
{
    // Two sources copied whole: no menus come along, and the video line must not promise them.
    // The strings refer to their settings, which must outlive them.
    const QuilvarSettings twoSources = Job(QuilvarSettings::kCopyWholeDisc, 2);
    const CQuilvarStrings two(twoSources);
    EXPECT_EQ(two.GetMenusInfo().UTF8(), M(148) + M(151));
    EXPECT_THAT(two.GetVideoInfo(false, false).UTF8(), testing::Not(testing::HasSubstr("menus")));
    // Shows that the word does appear for one source, without which its absence above would prove
    // nothing.
    EXPECT_THAT(CQuilvarStrings(Job(QuilvarSettings::kCopyWholeDisc, 1)).GetVideoInfo(false, false).UTF8(),
                testing::HasSubstr("menus"));

    // A source with a main title only, and one with other titles only: no "0 ... titles".
    QuilvarDiscInfoList discs;
    // Both discs last 60 s in all, one title of 60 s against two of 30 s, so the two texts differ
    // only in their title counts.
    QuilvarDiscInfo mainOnly;
    mainOnly.titles.Add(Title(1, true, 60, {kEnglish}));
    discs.Add(mainOnly);
    QuilvarDiscInfo extrasOnly;
    extrasOnly.titles.Add(Title(1, false, 30, {kEnglish}));
    extrasOnly.titles.Add(Title(2, false, 30, {kEnglish}));
    discs.Add(extrasOnly);
    const QuilvarSettings job(false, discs, QuilvarSettings::kCopyWholeDisc, true, true, true);
    const CQuilvarStrings strings(job);
    EXPECT_EQ(strings.GetCompilationDiscInfo(0).UTF8(), "1 main title and no other titles, 0:01:00 in all");
    EXPECT_EQ(strings.GetCompilationDiscInfo(1).UTF8(), "no main title and 2 other titles, 0:01:00 in all");
}
