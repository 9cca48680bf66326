// The divided subview over a small library: its two forms of the upper pane, the lists of lists, the
// play and selection rules, and its lifetime against the source's callbacks.
#include "FakeDivider.h"
#include "core/prefs/CPreferences.h"

#include <QTest>
#include <gmock/gmock.h>

namespace {

// Runs the divided subview over a fake source with two lists, Movies with three items and Shows
// with one. Make stores a split height under the source's key and then builds the divider, which
// reads it to open as a pop-up or as a table. The tests choose lists, move the split or change the
// source, then check the current list, which widgets are visible and what the notify client heard.
// The divider owns the source, so a test may touch it only while the divider lives.
class Notes : public TMediaBrowserSubView::MediaBrowserSubViewNotifyClient {
public:
    void PlaylistHasChanged(Int64 list, bool clearSearch) override
    {
        changes.push_back(list);
        // Stays true once one change has asked for the search to be cleared.
        cleared = cleared || clearSearch;
    }
    void MediaPreviewDidClose() override { ++closed; }
    bool ValidateHICommand(const HICommandExtended&) override { return true; }
    std::vector<Int64> changes;
    bool cleared = false;
    int closed = 0;
};

class Divider : public testing::Test {
protected:
    void SetUp() override
    {
        source = new FakeMediaSource;
        FakeMediaSource::List& movies = source->AddList("Movies");
        movies.ejectable = true;
        for (const char* title : {"Beach", "Autumn", "City"})
            movies.members.push_back(source->AddItem({title, "", "", 0, 10, 100, "", false}));
        FakeMediaSource::List& shows = source->AddList("Shows");
        shows.members.push_back(source->AddItem({"Pilot", "", "", 0, 20, 200, "", false}));
        // The ids are read once both lists are in place, and the tests name lists by id from then
        // on.
        moviesID = source->lists[0].id;
        showsID = source->lists[1].id;
        window.resize(400, 500);
    }

    // For one call a test: a second divider would be handed the same source, which the first
    // already owns.
    FakeDivider* Make(float split)
    {
        source->key = uint32_t(platform::FourCharCode("fak1"));
        // Has to come before the view is created, and under the key just set, or the divider would
        // open without this split.
        TMediaBrowserSubViewDivider::StoreSplitPosition(source->key, split);
        FakeMediaSource* made = source;
        // The factory is static and outlives the test, so it captures a copy of the pointer and
        // not the fixture.
        FakeDivider::sMakeSource = [made] { return made; };
        const TRect frame(0, 0, 400, 500);
        CHIView view = CreateTView<FakeDivider>(&frame, &window);
        auto* divider = GetTViewFromControl<FakeDivider>(view, true);
        divider->FinishCreate();
        // Set after FinishCreate, so notes records only what happens once the divider is complete.
        divider->SetNotifyClient(&notes);
        return divider;
    }

    QWidget window;
    FakeMediaSource* source = nullptr;  // the divider owns it
    Int64 moviesID = 0;
    Int64 showsID = 0;
    Notes notes;
};

TEST_F(Divider, ASmallSplitOpensThePopUpOnTheFirstList)
{
    FakeDivider* divider = Make(30);
    EXPECT_TRUE(divider->IsPopupMode());
    ASSERT_NE(divider->GetListPopup(), nullptr);
    EXPECT_EQ(divider->GetListPopup()->count(), 2);
    EXPECT_TRUE(divider->GetListPopup()->isEnabled());
    EXPECT_EQ(divider->GetCurrentList(), moviesID);
    auto* items = dynamic_cast<CMediaBrowserTestTable*>(divider->GetItemTable());
    ASSERT_NE(items, nullptr);
    EXPECT_EQ(items->GetStorage()->GetNumItems(), 3);
    // Once placed, the strip keeps its height and the item table fills the rest.
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The layout settles in the event loop, so the height is waited for and not read at once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return divider->GetSubview1().Frame().Height() == 30; }));
    // A stored split is used as it stands: 30 stays 30 here, though SnappedHeight(30) gives 27.
    EXPECT_EQ(divider->GetSubview1().Frame().Height(), 30) << "the stored split";
    const TRect lower = divider->GetSubview2().Frame();
    // The window is 500 high and the strip takes 30, which leaves well over 400 for the lower
    // pane.
    EXPECT_GT(lower.Height(), 400);
    EXPECT_GT(float(items->GetView()->height()), lower.Height() - 25);
}

TEST_F(Divider, ATallSplitOpensTheListTableOnItsFirstRow)
{
    FakeDivider* divider = Make(120);
    EXPECT_FALSE(divider->IsPopupMode());
    // Rows count from 1, so the first row is Movies.
    EXPECT_EQ(divider->GetListTable()->GetFirstSelectedIndex(), 1);
    Int64 list = kMediaBrowserNoList;
    divider->GetSelectedPlaylist(&list, nullptr, false);
    EXPECT_EQ(list, moviesID);
}

TEST_F(Divider, SplitsSnapToThePopUpOrTheTable)
{
    // Low heights go to one of two stops, 27 for the pop-up or 47 for the smallest table, and 60
    // is tall enough to be kept.
    EXPECT_EQ(TMediaBrowserSubViewDivider::SnappedHeight(30), 27);
    EXPECT_EQ(TMediaBrowserSubViewDivider::SnappedHeight(40), 47);
    EXPECT_EQ(TMediaBrowserSubViewDivider::SnappedHeight(60), 60);
}

TEST_F(Divider, MovingTheSplitterAcrossTheThresholdSwitchesTheUpperForm)
{
    FakeDivider* divider = Make(30);
    window.show();
    QTest::qWait(20);
    // Shows is not the first list, so a switch that merely reset the choice would land on Movies
    // and be caught.
    divider->SelectedPlaylist(showsID, true);
    divider->SetSize1(120);
    EXPECT_FALSE(divider->IsPopupMode());
    EXPECT_TRUE(divider->GetListTable()->GetView()->isVisibleTo(divider->GetView()));
    EXPECT_FALSE(divider->GetListPopup()->isVisibleTo(divider->GetView()));
    Int64 list = kMediaBrowserNoList;
    divider->GetSelectedPlaylist(&list, nullptr, false);
    EXPECT_EQ(list, showsID) << "the list stays chosen in the other form";
    divider->SetSize1(27);
    EXPECT_TRUE(divider->IsPopupMode());
    EXPECT_TRUE(divider->GetListPopup()->isVisibleTo(divider->GetView()));
    EXPECT_EQ(divider->GetCurrentList(), showsID);
    EXPECT_EQ(divider->GetSplitPosition(), 27);
}

TEST_F(Divider, PlayNeedsExactlyOneItem)
{
    FakeDivider* divider = Make(30);
    EXPECT_FALSE(divider->CanPlaySelection());
    // The second argument tells whether the selection is extended: false selects row 1 alone, true
    // below adds row 2 to it.
    divider->GetItemTable()->SelectCell(1, false, false);
    EXPECT_TRUE(divider->CanPlaySelection());
    EXPECT_TRUE(divider->HasSelection());
    divider->GetItemTable()->SelectCell(2, true, false);
    EXPECT_FALSE(divider->CanPlaySelection());
    // Two items can't be played together, but they can be dragged together.
    const std::unique_ptr<CMediaBrowserDropData> drop = divider->CreateDropDataFromSelection();
    ASSERT_NE(drop, nullptr);
    EXPECT_EQ(drop->Entries().size(), 2u);
}

TEST_F(Divider, AChangeAtTheSourceRebuildsTheListsAndAGoneListFallsBack)
{
    FakeDivider* divider = Make(30);
    divider->SelectedPlaylist(showsID, false);
    EXPECT_EQ(divider->GetCurrentList(), showsID);
    // The fake is changed behind the divider's back; only the callback on the next line tells it
    // to read the lists again.
    source->lists.pop_back();
    source->CallCallbacks(showsID);
    EXPECT_EQ(divider->GetListPopup()->count(), 1);
    // With a single list left there is nothing to choose between, so the pop-up is disabled.
    EXPECT_FALSE(divider->GetListPopup()->isEnabled());
    EXPECT_EQ(divider->GetCurrentList(), moviesID);
}

TEST_F(Divider, AListOfListsShowsItsListsAndADoubleClickOpensOne)
{
    FakeMediaSource::List& discs = source->AddList("All Discs");
    // The members are ids of lists and not of items, which makes this a list of lists. It is
    // filled before Make so that the divider finds it on its first read.
    discs.members = {moviesID, showsID};
    const Int64 discsID = discs.id;
    FakeDivider* divider = Make(30);
    divider->SelectedPlaylist(discsID, true);
    Int64 list = kMediaBrowserNoList;
    bool listOfLists = false;
    divider->GetSelectedPlaylist(&list, &listOfLists, false);
    ASSERT_EQ(list, discsID);
    EXPECT_TRUE(listOfLists);
    EXPECT_TRUE(divider->GetListOfListsTable()->GetView()->isVisibleTo(divider->GetView()));
    EXPECT_FALSE(divider->GetItemTable()->GetView()->isVisibleTo(divider->GetView()));
    EXPECT_FALSE(divider->CanPlaySelection());
    // Row 2 is the second member, Shows, whose one item then fills the item table.
    divider->DoDoubleClickInListTable(2);
    EXPECT_EQ(divider->GetCurrentList(), showsID);
    EXPECT_TRUE(divider->GetItemTable()->GetView()->isVisibleTo(divider->GetView()));
    EXPECT_EQ(dynamic_cast<CMediaBrowserTestTable*>(divider->GetItemTable())->GetStorage()->GetNumItems(), 1);
    EXPECT_EQ(notes.changes.back(), showsID);
}

TEST_F(Divider, TheEjectButtonShowsOnlyInThePopUpAndOnlyForEjectableLists)
{
    FakeDivider* divider = Make(30);
    ASSERT_NE(divider->GetEjectButton(), nullptr);
    // isVisibleTo asks whether the button would show if the divider did, so the window need not be
    // shown.
    EXPECT_TRUE(divider->GetEjectButton()->isVisibleTo(divider->GetView())) << "the movies can be ejected";
    divider->DoEject();
    EXPECT_EQ(source->ejected, std::vector<Int64>{moviesID});
    divider->SelectedPlaylist(showsID, true);
    EXPECT_FALSE(divider->GetEjectButton()->isVisibleTo(divider->GetView()));
}

TEST_F(Divider, TheSourceIsLeftCleanWhenTheSubviewGoes)
{
    FakeDivider* divider = Make(30);
    // The id is taken now because the source goes with the divider. Afterwards it can only be
    // looked up by id, as the pointer is no longer valid.
    const uint64_t id = source->GetSourceID();
    // Shows that the divider did register with the source, so there is something to undo when it
    // goes.
    EXPECT_GT(source->CallbackCount(), 0u);
    delete divider->GetView();
    EXPECT_EQ(CMediaBrowserSource::FindLiveSource(id), nullptr);
}

}  // namespace
