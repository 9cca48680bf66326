/*
 * Checks how a choice of titles and tracks on one or more source discs is stored, compared, sorted
 * and turned into a copy mode. The helpers build small discs and title lists from a few fixed
 * tracks, so the expected counts can be worked out by hand from Disc(). Selections address discs
 * and titles by zero-based position, while a title also carries a number of its own, starting at 1
 * here. The effective copy mode is compared with bare numbers, so renumbering the modes breaks
 * these tests.
 */
#include "dvdcopy/QuilvarSettings.h"

#include <gmock/gmock.h>

#include <utility>
#include <vector>

namespace {

// Packs two letters into the upper half of a 32-bit code and leaves the lower 16 bits zero: 'e'
// and 'n' give 0x656E0000.
constexpr uint32_t Lang(char a, char b)
{
    return (static_cast<uint32_t>(a) << 24) | (static_cast<uint32_t>(b) << 16);
}

const QuilvarAudioTrack kEnglish{Lang('e', 'n'), QuilvarAudioTrack::kAC3, 6, 0};
const QuilvarAudioTrack kFrench{Lang('f', 'r'), QuilvarAudioTrack::kAC3, 6, 0};
const QuilvarAudioTrack kGerman{Lang('d', 'e'), QuilvarAudioTrack::kDTS, 6, 0};
const QuilvarSubtitleTrack kDutch{Lang('n', 'l'), 0};

QuilvarTitleInfo Title(int32_t number, bool isMain, std::vector<QuilvarAudioTrack> audio,
                       std::vector<QuilvarSubtitleTrack> subtitles = {})
{
    QuilvarTitleInfo title(number);
    title.isMain = isMain;
    for (const auto& track : audio)
        title.audio.AddTrack(track);
    for (const auto& track : subtitles)
        title.subtitles.AddTrack(track);
    return title;
}

// A main title with English and French and an extra with English.
QuilvarDiscInfo Disc()
{
    QuilvarDiscInfo disc;
    disc.titles.Add(Title(1, true, {kEnglish, kFrench}, {kDutch}));
    disc.titles.Add(Title(2, false, {kEnglish}));
    return disc;
}

// The pairs go in as given and are not sorted here, which the sorting test needs. The track sets
// stay empty because only disc and title matter to the order.
QuilvarSelectedTitleList Pairs(std::vector<std::pair<int32_t, int32_t>> pairs)
{
    QuilvarSelectedTitleList list;
    for (auto [disc, title] : pairs)
        list.Add(QuilvarSelectedTitle(disc, title, QuilvarTrackSet{}, false, false));
    return list;
}

// Plain pairs let a test compare the whole order at once.
std::vector<std::pair<int32_t, int32_t>> PairsOf(const QuilvarSelectedTitleList& list)
{
    std::vector<std::pair<int32_t, int32_t>> pairs;
    for (int32_t i = 0; i < list.Count(); ++i)
        pairs.emplace_back(list[i].disc, list[i].title);
    return pairs;
}

}  // namespace

TEST(QuilvarArray, GrowsBy16ThenDoublesAndCopiesDeeply)
{
    TQuilvarArray<QuilvarSubtitleTrack> array;
    array.Add(kDutch);
    EXPECT_EQ(array.Capacity(), 16);
    // Sixteen more items follow the first, so the seventeenth is the one that no longer fits and
    // forces the step from 16 to 32.
    for (int i = 1; i < 17; ++i)
        array.Add(QuilvarSubtitleTrack{static_cast<uint32_t>(i), 0});
    EXPECT_EQ(array.Capacity(), 32);
    TQuilvarArray<QuilvarSubtitleTrack> copy = array;
    // Writing to the copy must leave the original's first item Dutch, which shows that the two do
    // not share storage.
    copy[0].language = 7;
    EXPECT_EQ(array[0], kDutch);
    EXPECT_EQ(copy.Count(), 17);
    // A limit below the count also cuts the contents: 14 of the 17 items go and the capacity
    // shrinks to 3.
    copy.SetMax(3);
    EXPECT_EQ(copy.Count(), 3);
    EXPECT_EQ(copy.Capacity(), 3);
    const auto& itself = copy;
    // Assigning an array to itself must not free its items before they are copied.
    copy = itself;
    EXPECT_EQ(copy.Count(), 3);
}

TEST(QuilvarTrackList, IsASetWhoseOrderDoesNotCount)
{
    QuilvarTrackList<QuilvarAudioTrack> ab, ba, a;
    ab.AddTrack(kEnglish);
    ab.AddTrack(kFrench);
    // The second English track is a duplicate and is dropped, so the count below is 2 and not 3.
    ab.AddTrack(kEnglish);
    ba.AddTrack(kFrench);
    ba.AddTrack(kEnglish);
    a.AddTrack(kEnglish);
    EXPECT_EQ(ab.Count(), 2);
    EXPECT_TRUE(ab == ba);
    EXPECT_FALSE(ab == a);
    EXPECT_TRUE(a.IsContainedBy(ab));

    QuilvarTrackSet tracks;
    tracks.audio = ab;
    // With the fourth argument set, the selection keeps just the first audio track, English out of
    // English and French. With no tracks at all there is nothing to keep, and the count stays 0.
    EXPECT_EQ(QuilvarSelectedTitle(0, 0, tracks, true, false).audio.Count(), 1);
    EXPECT_EQ(QuilvarSelectedTitle(0, 0, tracks, true, false).audio[0], kEnglish);
    EXPECT_EQ(QuilvarSelectedTitle(0, 0, QuilvarTrackSet{}, true, true).audio.Count(), 0);
}

TEST(QuilvarTrackSelector, CarriesStreamCodeChannelsAndLanguage)
{
    TrackSelector selector;
    kGerman.ConvertToTrackSelector(selector);
    EXPECT_EQ(selector.streamCode, 0x88);
    EXPECT_EQ(selector.channels, 6);
    // The selector holds the two letters in its low 16 bits, so 0x64650000 for German arrives as
    // 0x6465.
    EXPECT_EQ(selector.language, ('d' << 8) | 'e');
    // The selector is used again without being cleared, so a subtitle has to overwrite the 0x88
    // left by the DTS track with 0.
    kDutch.ConvertToTrackSelector(selector);
    EXPECT_EQ(selector.streamCode, 0);
    EXPECT_EQ(selector.language, ('n' << 8) | 'l');
    for (auto format : {QuilvarAudioTrack::kAC3, QuilvarAudioTrack::kMPEG, QuilvarAudioTrack::kLPCM,
                        QuilvarAudioTrack::kDTS})
        EXPECT_EQ(QuilvarAudioTrack::FormatOfStreamCode(QuilvarAudioTrack::StreamCodeOf(format)), format);
}

TEST(QuilvarSelectedTitleList, SortsByDiscThenTitle)
{
    using P = std::vector<std::pair<int32_t, int32_t>>;
    // The disc outranks the title: {1, 0} comes after {0, 3} although its title is lower. The last
    // case checks that an empty list is accepted.
    const std::pair<P, P> cases[] = {
        {{{0, 3}, {0, 1}}, {{0, 1}, {0, 3}}},
        {{{1, 0}, {0, 3}}, {{0, 3}, {1, 0}}},
        {{{0, 3}, {1, 0}, {0, 1}}, {{0, 1}, {0, 3}, {1, 0}}},
        {{{2, 1}, {1, 5}, {2, 0}, {0, 9}, {1, 2}}, {{0, 9}, {1, 2}, {1, 5}, {2, 0}, {2, 1}}},
        {{}, {}},
    };
    for (const auto& [input, expected] : cases) {
        QuilvarSelectedTitleList list = Pairs(input);
        list.SortByDiscAndTitle();
        EXPECT_EQ(PairsOf(list), expected);
    }
}

TEST(QuilvarSettings, EffectiveCopyModeFollowsTheCustomSelection)
{
    QuilvarDiscInfoList discs;
    discs.Add(Disc());
    QuilvarSettings settings(false, discs, QuilvarSettings::kCopyCustom, true, true, true);
    // Built with all three flags on, the custom selection covers both titles with their tracks,
    // and that counts as mode 0.
    EXPECT_EQ(settings.ComputeEffectiveCopyMode(), 0);

    settings.customTitles = QuilvarSelectedTitleList();  // empty stands for the whole first source
    EXPECT_EQ(settings.ComputeEffectiveCopyMode(), 0);
    EXPECT_EQ(settings.GetNormalizedTitleList(nullptr)->Count(), 2);

    QuilvarTrackSet english;
    english.audio.AddTrack(kEnglish);
    english.subtitles.AddTrack(kDutch);
    // Only the main title is chosen, with English and Dutch but without French, so its tracks are
    // incomplete and the mode is 3.
    settings.customTitles.Add(QuilvarSelectedTitle(0, 0, english, false, false));
    EXPECT_EQ(settings.ComputeEffectiveCopyMode(), 3);

    // French completes the main title's tracks while the extra is still left out, which moves the
    // mode from 3 to 2.
    settings.customTitles[0].audio.AddTrack(kFrench);
    EXPECT_EQ(settings.ComputeEffectiveCopyMode(), 2);

    settings.SelectCustomTitle(0, 1);
    // Selecting the same title twice must not add it twice. With both titles complete the mode is
    // 0 again.
    settings.SelectCustomTitle(0, 1);
    EXPECT_EQ(settings.customTitles.Count(), 2);
    EXPECT_EQ(settings.ComputeEffectiveCopyMode(), 0);

    settings.customTitles[0].subtitles.RemoveAll();
    // The main title still has one subtitle track, but Swedish is not on the disc's title.
    // Comparing track counts alone would miss this; the sets differ, so the mode is 4.
    settings.customTitles[0].subtitles.AddTrack(QuilvarSubtitleTrack{Lang('s', 'v'), 0});
    EXPECT_EQ(settings.ComputeEffectiveCopyMode(), 4);

    // The same empty selection gives mode 1 when the first argument is true, and the main title's
    // two audio tracks are cut to one.
    QuilvarSettings device(true, discs, QuilvarSettings::kCopyCustom, true, true, true);
    device.customTitles = QuilvarSelectedTitleList();
    EXPECT_EQ(device.ComputeEffectiveCopyMode(), 1);
    EXPECT_EQ((*device.GetNormalizedTitleList(nullptr))[0].audio.Count(), 1);
}

TEST(QuilvarSettings, DenormalizedListIsCompact)
{
    QuilvarDiscInfoList discs;
    discs.Add(Disc());
    QuilvarSettings settings(false, discs, QuilvarSettings::kCopyWholeDisc, true, true, true);
    EXPECT_EQ(settings.GetDenormalizedTitleList(nullptr)->Count(), 0);

    // A second source makes the list explicit: two discs of two titles give four entries. Their
    // track lists stay empty although the titles have tracks.
    settings.AddDisc(Disc(), true, true, true);
    auto both = settings.GetDenormalizedTitleList(nullptr);
    ASSERT_EQ(both->Count(), 4);
    for (int32_t i = 0; i < both->Count(); ++i) {
        EXPECT_EQ((*both)[i].audio.Count(), 0);
        EXPECT_EQ((*both)[i].subtitles.Count(), 0);
    }

    settings.copyMode = QuilvarSettings::kCopyCustom;
    settings.customTitles = QuilvarSelectedTitleList();
    QuilvarTrackSet reversed, french;
    reversed.audio.AddTrack(kFrench);
    reversed.audio.AddTrack(kEnglish);
    french.audio.AddTrack(kFrench);
    // Disc 1 is added before disc 0, so the result below also shows that the list comes back
    // sorted.
    settings.customTitles.Add(QuilvarSelectedTitle(1, 0, french, false, false));
    settings.customTitles.Add(QuilvarSelectedTitle(0, 0, reversed, false, false));
    // Starts as true so that the check for false proves the call wrote to it.
    bool firstAudio = true;
    auto custom = settings.GetDenormalizedTitleList(&firstAudio);
    EXPECT_FALSE(firstAudio);
    ASSERT_EQ(custom->Count(), 2);
    EXPECT_EQ((*custom)[0].disc, 0);
    // French and English in reverse order are still the title's full audio set, so the entry is
    // shortened to an empty list. French alone is not the full set and stays written out.
    EXPECT_EQ((*custom)[0].audio.Count(), 0);
    EXPECT_EQ((*custom)[1].audio.Count(), 1);
}

TEST(QuilvarSettings, RemovingASourceSpellsOutAnEmptySelectionFirst)
{
    QuilvarDiscInfoList discs;
    discs.Add(Disc());
    discs.Add(Disc());
    QuilvarSettings settings(false, discs, QuilvarSettings::kCopyCustom, true, true, true);
    settings.customTitles = QuilvarSelectedTitleList();
    // Positions outside 0 to 1 are ignored, and both sources stay.
    settings.RemoveDisc(-1);
    settings.RemoveDisc(2);
    EXPECT_EQ(settings.discs.Count(), 2);
    settings.RemoveDisc(0);
    EXPECT_EQ(settings.discs.Count(), 1);
    // The remaining source moves from position 1 to 0, and its stored index has to follow.
    EXPECT_EQ(settings.discs[0].index, 0);
    EXPECT_EQ(settings.customTitles.Count(), 0);

    QuilvarSettings two(false, discs, QuilvarSettings::kCopyCustom, false, true, true);
    EXPECT_EQ(two.customTitles.Count(), 2);  // main titles only
    two.RemoveDisc(0);
    // The entry for disc 0 goes with its source, and the one for disc 1 is renumbered to 0.
    // Without that it would point past the end of the source list.
    ASSERT_EQ(two.customTitles.Count(), 1);
    EXPECT_EQ(two.customTitles[0].disc, 0);
}

TEST(QuilvarCompressionInfo, ConversionClass)
{
    QuilvarSettings settings;
    QuilvarCompressionInfo info;
    EXPECT_EQ(info.GetConversion(settings), QuilvarCompressionInfo::kConversionWholeFits);
    // The limit for a copy that fits lies just under 1: 0.999995 still counts as fitting, while
    // 0.99999 counts as compressed.
    info.ratio = 0.999995;
    EXPECT_EQ(info.GetConversion(settings), QuilvarCompressionInfo::kConversionWholeFits);
    info.ratio = 0.99999;
    EXPECT_EQ(info.GetConversion(settings), QuilvarCompressionInfo::kConversionWholeCompressed);
    settings.copyMode = QuilvarSettings::kCopyCustom;
    EXPECT_EQ(info.GetConversion(settings), QuilvarCompressionInfo::kConversionPartialCompressed);
}
