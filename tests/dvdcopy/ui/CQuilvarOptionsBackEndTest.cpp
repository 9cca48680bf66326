// The rules by which the settings sheet's clicks become a custom selection: categories of titles, their
// states, the toggling of titles, and the tracks menu of a title with its marks and locked items.
#include "dvdcopy/ui/CQuilvarOptionsBackEnd.h"

#include "SheetFixture.h"
#include "core/LException.h"
#include "platform/Errors.h"

#include <QAction>
#include <QMenu>
#include <gmock/gmock.h>

#include <functional>

using namespace sheetfixture;
using Ref = CQuilvarOptionsBackEnd::TitleRef;
using testing::ElementsAre;
using testing::IsEmpty;

namespace {

// Texts, enabled states and marks of a menu's items, one string each: "+" enabled, "-" not, then the mark.
std::vector<std::string> Items(const QMenu& menu)
{
    // Items are counted from 1, as TrackItemMark and ItemAction count them, while Qt's action list
    // starts at 0, hence the `i - 1`. A separator takes a number too: after a heading and two
    // tracks it is item 4, so the next heading is item 5.
    std::vector<std::string> items;
    for (int32_t i = 1; i <= menu.actions().size(); ++i) {
        const QAction* const action = menu.actions()[i - 1];
        if (action->isSeparator()) {
            items.push_back("---");
            continue;
        }
        const int32_t mark = TrackItemMark(menu, i);
        std::string item = action->isEnabled() ? "+" : "-";
        // Both marks and the blank are two characters wide, so with the sign in front a text
        // starts at its fourth character whether or not the row is marked.
        item += mark == kTrackMarkCheck ? "v " : mark == kTrackMarkDiamond ? "o " : "  ";
        items.push_back(item + action->text().toStdString());
    }
    return items;
}

}  // namespace

// Category 0 gathers the main titles of all discs, and each disc then has a category of its own
// for the rest, in disc order. Two discs therefore make 1 + 2 = 3 categories.
TEST(CQuilvarOptionsBackEnd, TitlesAreGroupedIntoMainTitlesThenTheOtherTitlesOfEachDisc)
{
    // The flags mark the main titles. Disc 0 has them at 0 and 1 and disc 1 at 1, so category 0
    // mixes both discs and title 0 of disc 1 is left alone in category 2.
    auto cache = CacheOf({Disc({true, true, false, false, false}), Disc({false, true})});
    const CQuilvarOptionsBackEnd backEnd(cache.get());
    ASSERT_EQ(backEnd.GetCategoryCount(), 3);
    EXPECT_THAT(backEnd.GetCategoryTitles(0), ElementsAre(Ref(0, 0), Ref(0, 1), Ref(1, 1)));
    EXPECT_THAT(backEnd.GetCategoryTitles(1), ElementsAre(Ref(0, 2), Ref(0, 3), Ref(0, 4)));
    EXPECT_THAT(backEnd.GetCategoryTitles(2), ElementsAre(Ref(1, 0)));

    // A disc with nothing but main titles keeps its own category, which is then empty: 1 + 1 = 2.
    // Code that walks the categories has to cope with an empty one.
    auto onlyMain = CacheOf({Disc({true, true})});
    const CQuilvarOptionsBackEnd single(onlyMain.get());
    EXPECT_EQ(single.GetCategoryCount(), 2);
    EXPECT_THAT(single.GetCategoryTitles(1), IsEmpty());
}

// States are 0 for no title chosen, 1 for all and 2 for some. GetCategoryState counts differently
// from GetCategoryTitles: the main titles are at -1 here and at 0 there, so the other titles of
// the first disc are state index 0 but title category 1.
TEST(CQuilvarOptionsBackEnd, CategoryStatesFollowTheCustomSelection)
{
    auto cache = CacheOf({Disc({true, true, false, false, false})});
    CQuilvarOptionsBackEnd backEnd(cache.get());
    // This is a reference to the settings being edited, so what the test changes through it is
    // what the back end's state queries see.
    QuilvarSettings& settings = backEnd.GetSettings();
    settings.customTitles = QuilvarSelectedTitleList();

    struct Case {
        std::vector<Ref> selected;
        int32_t mainState, otherState;
    };
    // In the fourth case both main titles are chosen, which gives 1, and one of the three others,
    // which gives 2. The third case has one main title of two, so the main state is 2 and the
    // other stays 0.
    const Case cases[] = {
        {{}, 0, 0},
        {{{0, 0}, {0, 1}}, 1, 0},
        {{{0, 1}}, 2, 0},
        {{{0, 0}, {0, 1}, {0, 3}}, 1, 2},
        {{{0, 2}, {0, 3}, {0, 4}}, 0, 1},
    };
    for (const Case& c : cases) {
        // Each case starts from an empty list; otherwise the titles of the case before would count
        // towards its states.
        settings.customTitles = QuilvarSelectedTitleList();
        for (const auto& [disc, title] : c.selected)
            settings.SelectCustomTitle(disc, title);
        SCOPED_TRACE(testing::Message() << c.selected.size() << " selected");
        EXPECT_EQ(backEnd.GetCategoryState(-1), c.mainState);
        EXPECT_EQ(backEnd.GetCategoryState(-5), c.mainState) << "every negative index names the main titles";
        EXPECT_EQ(backEnd.GetCategoryState(0), c.otherState);
        EXPECT_EQ(backEnd.GetCategoryState(1), 0) << "beyond the last category";
    }
}

TEST(CQuilvarOptionsBackEnd, CategoriesAndTitlesAreSwitchedOnAndOff)
{
    auto cache = CacheOf({Disc({true, false, false})});
    CQuilvarOptionsBackEnd backEnd(cache.get());
    QuilvarSettings& settings = backEnd.GetSettings();
    // The back end can start with titles already chosen, so the list is emptied first; the counts
    // below are of what the calls add and remove.
    settings.customTitles = QuilvarSelectedTitleList();

    // Index 0 means the other titles of disc 0, as in GetCategoryState: titles 1 and 2 are chosen
    // and the main title 0 is not, hence a count of 2.
    backEnd.SetCategoryState(0, true);
    EXPECT_EQ(settings.customTitles.Count(), 2);
    EXPECT_EQ(backEnd.GetCategoryState(0), 1);
    backEnd.SetCategoryState(0, true);
    EXPECT_EQ(settings.customTitles.Count(), 2) << "a title is never chosen twice";
    // MenuAction toggles one title. Title 0 was not chosen and is added; title 1 was and is
    // removed, which leaves one of the two others and state 2. Switching the category off then
    // removes title 2 and leaves title 0 alone in the list.
    backEnd.MenuAction(0, 0);
    EXPECT_EQ(settings.customTitles.ContainsTitle(0, 0), 1);
    backEnd.MenuAction(0, 1);
    EXPECT_EQ(backEnd.GetCategoryState(0), 2);
    backEnd.SetCategoryState(0, false);
    EXPECT_EQ(settings.customTitles.Count(), 1);
    EXPECT_EQ(settings.customTitles[0].title, 0);
    backEnd.SetCategoryState(7, true);
    EXPECT_EQ(settings.customTitles.Count(), 1) << "a category beyond the last changes nothing";

    // An empty category: no titles, state 0, and setting it changes nothing.
    auto mainOnly = CacheOf({Disc({true})});
    CQuilvarOptionsBackEnd onlyMain(mainOnly.get());
    // The count is compared with its value before the call and not with a fixed number, because
    // the selection may already hold the main title.
    const int32_t before = onlyMain.GetSettings().customTitles.Count();
    onlyMain.SetCategoryState(0, true);
    EXPECT_EQ(onlyMain.GetCategoryState(0), 0);
    EXPECT_EQ(onlyMain.GetSettings().customTitles.Count(), before);
}

TEST(CQuilvarOptionsBackEnd, OnlyChosenTitlesHaveASelectionAndTheResultIsTheEditOnlyWhenAccepted)
{
    auto cache = CacheOf({Disc({true, false})}, QuilvarSettings::kCopyWholeDisc);
    CQuilvarOptionsBackEnd backEnd(cache.get());
    QuilvarSettings& settings = backEnd.GetSettings();
    settings.customTitles = QuilvarSelectedTitleList();
    settings.SelectCustomTitle(0, 1);
    // The selection is looked up by disc and title index, not by its place in the list: title 1 is
    // the sole entry, at position 0.
    EXPECT_EQ(backEnd.GetSelectedTitle(0, 1).title, 1);
    // The exception is caught by hand, and not merely expected, so that its error code can be
    // checked as well.
    try {
        backEnd.GetSelectedTitle(0, 0);
        ADD_FAILURE() << "a title that is not chosen has no selection";
    } catch (const LException& e) {
        EXPECT_EQ(e.GetErrorCode(), kErrNilPointer);
    }

    settings.copyMode = QuilvarSettings::kCopyCustom;
    // Edits stay in the back end until they are accepted. GetResult(true) hands them out, while
    // GetResult(false) answers with the settings the cache held, so the cache's own settings must
    // not change during the edit.
    EXPECT_EQ(backEnd.GetResult(true).copyMode, QuilvarSettings::kCopyCustom);
    EXPECT_EQ(backEnd.GetResult(true).customTitles.Count(), 1);
    const QuilvarSettings cancelled = backEnd.GetResult(false);
    EXPECT_EQ(cancelled.copyMode, QuilvarSettings::kCopyWholeDisc);
    EXPECT_TRUE(cancelled.customTitles == cache->settings.customTitles);
}

TEST(CQuilvarTracksMenu, TheLastChosenTrackOfAListIsLockedAndChoosingAnotherFreesIt)
{
    QuilvarDiscInfo disc;
    disc.titles.Add(Title(1, true, {kEnglish, kGerman}, {kDutch, kSpanish}));
    // With both flags true the selection starts with one audio and one subtitle track, the first
    // of each list. With both false, as in the test of alike tracks, it starts with all of them.
    QuilvarSelectedTitle selected(0, 0, disc.titles[0], true, true);
    ASSERT_EQ(selected.audio.Count(), 1);
    ASSERT_EQ(selected.subtitles.Count(), 1);

    CQuilvarTracksMenu menu(nullptr, disc, 'TPBc', selected, false);
    // Item 1 is the audio heading, 2 and 3 are the audio tracks, 4 is the separator and 5 the
    // subtitle heading, so the first subtitle is item 6. The item numbers used below follow from
    // this.
    EXPECT_EQ(menu.GetFirstSubtitleItem(), 6);
    // A locked track is marked but disabled ("-v"): it is the last one chosen in its list, and a
    // click must not leave the list empty. Audio and subtitles are locked separately.
    EXPECT_THAT(Items(*menu.GetMenu()), ElementsAre("-  Audio tracks", "-v English Dolby Digital 6.1",
                                                    "+  German Dolby Digital stereo", "---",
                                                    "-  Subtitle tracks", "-v Dutch", "+  Spanish"));

    // ItemAction changes `selected` and also brings the menu's marks and locks up to date, so the
    // same menu object can be read again. With German added, English is no longer the last track
    // and becomes enabled.
    EXPECT_TRUE(menu.ItemAction(selected, 3));
    EXPECT_EQ(selected.audio.Count(), 2);
    EXPECT_THAT(Items(*menu.GetMenu()), ElementsAre("-  Audio tracks", "+v English Dolby Digital 6.1",
                                                    "+v German Dolby Digital stereo", "---",
                                                    "-  Subtitle tracks", "-v Dutch", "+  Spanish"));
    EXPECT_TRUE(menu.ItemAction(selected, 2));
    EXPECT_EQ(selected.audio.Count(), 1);
    EXPECT_EQ(selected.audio[0], kGerman);
    EXPECT_TRUE(menu.ItemAction(selected, 7));
    EXPECT_EQ(selected.subtitles.Count(), 2);
    EXPECT_FALSE(menu.ItemAction(selected, 1)) << "a heading is no track";
    // The menu has seven items, so 9 is past its end. A refused item answers false and leaves the
    // selection as it was, which the two counts below confirm.
    EXPECT_FALSE(menu.ItemAction(selected, 9));
    EXPECT_EQ(selected.audio.Count(), 1);
    EXPECT_EQ(selected.subtitles.Count(), 2);
}

// Two tracks that read alike, as an analysed disc of two MPEG tracks without a language gives them, are
// two rows told apart by their numbers; either can be dropped, and dropping one drops exactly that one.
TEST(CQuilvarTracksMenu, TracksThatReadAlikeAreRowsOfTheirOwnNumberedAsTheDiscNumbersThem)
{
    // The two tracks differ in their last value alone, the number that the menu puts before the
    // name when names are the same.
    const QuilvarAudioTrack first{0, QuilvarAudioTrack::kMPEG, 1, 1};
    const QuilvarAudioTrack second{0, QuilvarAudioTrack::kMPEG, 1, 2};
    const QuilvarSubtitleTrack subtitles[] = {{Lang('e', 'n'), 1}, {Lang('e', 'n'), 2}};
    QuilvarDiscInfo disc;
    disc.titles.Add(Title(1, true, {first, second}, {subtitles[0], subtitles[1]}));
    for (const uint32_t dropped : {1u, 2u}) {
        SCOPED_TRACE(testing::Message() << "track " << dropped << " dropped");
        QuilvarSelectedTitle selected(0, 0, disc.titles[0], false, false);
        CQuilvarTracksMenu menu(nullptr, disc, 'TPBc', selected, false);
        EXPECT_THAT(Items(*menu.GetMenu()),
                    ElementsAre("-  Audio tracks", "+v 1: Unknown language MPEG audio stereo",
                                "+v 2: Unknown language MPEG audio stereo", "---", "-  Subtitle tracks",
                                "+v 1: English", "+v 2: English"));
        // `dropped` counts from 1, so 1 is the first audio row and 2 the row after it.
        EXPECT_TRUE(menu.ItemAction(selected, CQuilvarTracksMenu::kFirstAudioItem + int32_t(dropped) - 1));
        ASSERT_EQ(selected.audio.Count(), 1);
        EXPECT_EQ(selected.audio[0], dropped == 1 ? second : first);
        // The one left is the title's last audio track: it stays.
        const std::string kept = dropped == 1 ? "2" : "1";
        // The vector starts at 0 with the heading, so track 1 is at index 1 and track 2 at index
        // 2. The remaining track keeps its number because the dropped one is still listed, only
        // without its mark.
        EXPECT_THAT(Items(*menu.GetMenu())[size_t(kept == "1" ? 1 : 2)],
                    "-v " + kept + ": Unknown language MPEG audio stereo");
        EXPECT_TRUE(menu.ItemAction(selected, menu.GetFirstSubtitleItem() + int32_t(dropped) - 1));
        ASSERT_EQ(selected.subtitles.Count(), 1);
        // The numbers are 1 and 2, so the one left is 3 minus the one dropped: 2 after dropping 1,
        // and 1 after dropping 2.
        EXPECT_EQ(selected.subtitles[0].streamNumber, 3 - dropped);
    }
}

// The title's row says which of two alike tracks the copy keeps, as the tracks menu numbers them;
// tracks that read apart keep their plain names.
TEST(CQuilvarOptionsBackEnd, ARowNamesWhichOfTwoAlikeTracksItKeeps)
{
    const QuilvarAudioTrack first{0, QuilvarAudioTrack::kMPEG, 1, 1};
    const QuilvarAudioTrack second{0, QuilvarAudioTrack::kMPEG, 1, 2};
    const QuilvarAudioTrack german{Lang('d', 'e'), QuilvarAudioTrack::kAC3, 2, 3};
    QuilvarDiscInfo disc;
    disc.titles.Add(Title(1, true, {first, second, german}, {{Lang('e', 'n'), 1}, {Lang('e', 'n'), 2}}));
    auto cache = CacheOf({disc}, QuilvarSettings::kCopyCustom);
    CQuilvarOptionsBackEnd backEnd(cache.get());
    QuilvarSettings& settings = backEnd.GetSettings();
    settings.customTitles = QuilvarSelectedTitleList();
    settings.SelectCustomTitle(0, 0);
    EXPECT_EQ(backEnd.GetTitleAudioInfo(0, 0).UTF8(),
              "1: Unknown language MPEG audio stereo, 2: Unknown language MPEG audio stereo, German Dolby "
              "Digital stereo");
    // A reference into the back end's selection is needed here: the menu changes this entry, and
    // the row texts below are made from it. A copy would leave them unchanged.
    QuilvarSelectedTitle& selected = backEnd.GetSelectedTitle(0, 0);
    CQuilvarTracksMenu menu(nullptr, cache->settings.discs[0], 'TPBc', selected, false);
    ASSERT_TRUE(menu.ItemAction(selected, CQuilvarTracksMenu::kFirstAudioItem));
    // Rows stand for the disc's tracks, not the chosen ones, so they do not move up when the first
    // is dropped: German is still the third row.
    ASSERT_TRUE(menu.ItemAction(selected, CQuilvarTracksMenu::kFirstAudioItem + 2));
    ASSERT_TRUE(menu.ItemAction(selected, menu.GetFirstSubtitleItem()));
    // The number stays although one track is left, because the title on the disc still has two
    // that read alike.
    EXPECT_EQ(backEnd.GetTitleAudioInfo(0, 0).UTF8(), "2: Unknown language MPEG audio stereo");
    EXPECT_EQ(backEnd.GetTitleSubtitleInfo(0, 0).UTF8(), "2: English");
}

TEST(CQuilvarTracksMenu, ADeviceGetsOneAudioTrackNoDTSAndNoSubtitles)
{
    QuilvarDiscInfo disc;
    disc.titles.Add(Title(1, true, {kFrenchDTS, kEnglish}, {kDutch}));
    QuilvarSelectedTitle selected(0, 0, disc.titles[0], true, false);
    // The audio list is set by hand, so the test does not depend on which track the constructor
    // picks when the first one is DTS.
    selected.audio.RemoveAll();
    selected.audio.AddTrack(kEnglish);

    CQuilvarTracksMenu menu(nullptr, disc, 'TPBc', selected, true);
    // Items count from 1, so 0 cannot be mistaken for a row and means that there is no subtitle
    // part.
    EXPECT_EQ(menu.GetFirstSubtitleItem(), 0);
    // The single choice is shown with a diamond in place of a check mark, and the chosen track
    // stays enabled though it is the only one. The DTS track is listed but cannot be chosen.
    EXPECT_THAT(Items(*menu.GetMenu()),
                ElementsAre("-  Audio tracks", "-  French DTS 6.1", "+o English Dolby Digital 6.1"));
    // Clicking the track already chosen is accepted but does not drop it, so the count stays at 1.
    EXPECT_TRUE(menu.ItemAction(selected, 3));
    EXPECT_THAT(selected.audio.tracks.Count(), 1);
    EXPECT_FALSE(menu.ItemAction(selected, 4)) << "no subtitle part";
}

TEST(CQuilvarTracksMenu, ATitleWithoutTracksSaysSoAndItsItemsChangeNothing)
{
    QuilvarDiscInfo disc;
    disc.titles.Add(Title(1, true, {}, {}));
    QuilvarSelectedTitle selected(0, 0, disc.titles[0], false, false);
    QMenu own;
    // This item has to be gone afterwards: a menu that is passed in is emptied and filled anew, or
    // the item numbers would be off by what it held.
    own.addAction(QStringLiteral("left over"));
    CQuilvarTracksMenu menu(&own, disc, 'TPBc', selected, false);
    EXPECT_EQ(menu.GetMenu(), &own);
    EXPECT_THAT(Items(own),
                ElementsAre("-  Audio tracks", "-  none", "---", "-  Subtitle tracks", "-  none"));
    // With no tracks this is the number of the "none" row, so a valid number here does not promise
    // a track. ItemAction has to refuse that row, and the audio one at 2, by itself.
    EXPECT_EQ(menu.GetFirstSubtitleItem(), 5);
    EXPECT_FALSE(menu.ItemAction(selected, 5));
    EXPECT_FALSE(menu.ItemAction(selected, 2));
}

// What the engine is given after the sheet's clicks: the chosen titles with the languages left to them.
TEST(CQuilvarOptionsBackEnd, ClicksBecomeTheTitlesAndLanguagesOfTheEnginesSelectors)
{
    struct Case {
        const char* what;
        std::function<void(CQuilvarOptionsBackEnd&)> clicks;
        std::vector<int32_t> titles;         // engine numbers handed on
        std::vector<int32_t> mainLanguages;  // audio selectors of title 1, two letters each
        std::vector<int32_t> mainSubtitles;
    };
    // A language is its two letters in one number, the first in the high byte: 'e' is 0x65 and 'n'
    // is 0x6E, so English is 0x656E.
    constexpr int32_t en = ('e' << 8) | 'n', de = ('d' << 8) | 'e', nl = ('n' << 8) | 'l',
                      es = ('e' << 8) | 's';
    // The clicks use indices from 0 and the expected titles are engine numbers from 1: unticking
    // index 2 takes away number 3 and leaves {1, 2}.
    const Case cases[] = {
        {"as preselected", [](CQuilvarOptionsBackEnd&) {}, {1, 2, 3}, {en, de}, {nl, es}},
        {"an extra unticked",
         [](CQuilvarOptionsBackEnd& b) { b.MenuAction(0, 2); },
         {1, 2},
         {en, de},
         {nl, es}},
        {"the extras off",
         [](CQuilvarOptionsBackEnd& b) { b.SetCategoryState(0, false); },
         {1},
         {en, de},
         {nl, es}},
        {"English taken away",
         [](CQuilvarOptionsBackEnd& b) {
             auto menu = b.MakeTitleTracksMenu(nullptr, 0, 0, 'TPBc');
             menu->ItemAction(b.GetSelectedTitle(0, 0), CQuilvarTracksMenu::kFirstAudioItem);
         },
         {1, 2, 3},
         {de},
         {nl, es}},
        {"Spanish subtitles taken away",
         [](CQuilvarOptionsBackEnd& b) {
             auto menu = b.MakeTitleTracksMenu(nullptr, 0, 0, 'TPBc');
             // Spanish was appended after Dutch, so it is the second subtitle row.
             menu->ItemAction(b.GetSelectedTitle(0, 0), menu->GetFirstSubtitleItem() + 1);
         },
         {1, 2, 3},
         {en, de},
         {nl}},
    };
    for (const Case& c : cases) {
        QuilvarDiscInfo disc = Disc({true, false, false});
        // A second subtitle track is added before the cache is built. With Dutch alone, the track
        // would be the last of its list and locked, and no click could take a subtitle away.
        disc.titles[0].subtitles.AddTrack(kSpanish);
        auto cache = CacheOf({disc});
        CQuilvarOptionsBackEnd backEnd(cache.get());
        c.clicks(backEnd);
        const std::unique_ptr<QuilvarSelectedTitleList> job =
            backEnd.GetResult(true).GetNormalizedTitleList(nullptr);
        std::vector<int32_t> titles, audio, subtitles;
        for (int32_t i = 0; i < job->Count(); ++i) {
            const QuilvarSelectedTitle& title = (*job)[i];
            // The entry holds an index into the disc's titles; the engine's number is looked up
            // there, so index 0 gives 1.
            titles.push_back(disc.titles[title.title].titleNumber);
            // The number is noted before this check, so all titles are compared, but languages are
            // gathered for the first title alone.
            if (title.title != 0)
                continue;
            for (int32_t a = 0; a < title.audio.Count(); ++a) {
                TrackSelector selector;
                title.audio[a].ConvertToTrackSelector(selector);
                audio.push_back(selector.language);
            }
            for (int32_t s = 0; s < title.subtitles.Count(); ++s) {
                TrackSelector selector;
                title.subtitles[s].ConvertToTrackSelector(selector);
                subtitles.push_back(selector.language);
            }
        }
        // Titles must come in the expected order, whereas the languages may come in any order,
        // provided none is missing, extra or repeated.
        EXPECT_EQ(titles, c.titles) << c.what;
        EXPECT_THAT(audio, testing::UnorderedElementsAreArray(c.mainLanguages)) << c.what;
        EXPECT_THAT(subtitles, testing::UnorderedElementsAreArray(c.mainSubtitles)) << c.what;
    }
}
