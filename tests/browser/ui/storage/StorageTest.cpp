// The item and list storages over a small library: the first list, searching, sorting, refills after
// a change at the source (the search text still applies, the selection stays on its items), the
// playing mark, and leaving the source clean.
#include "browser/ui/frame/CMediaBrowserTestTable.h"
#include "browser/ui/storage/CMediaBrowserPlaylistStorage.h"
#include "browser/ui/thumbnails/CThumbnailCache.h"
#include "support/browser/FakeMediaSource.h"
#include "views/scroll/TScrollingView.h"

#include <QWidget>
#include <gmock/gmock.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Counts how often the storage asks the source for titles, to see what a search or a sort reads.
class CountingSource : public FakeMediaSource {
public:
    // The counters are not reset between steps, so tests compare a count with one taken earlier.
    TCFString GetItemTitle(Int64 id) override
    {
        ++titleQueries;
        return FakeMediaSource::GetItemTitle(id);
    }
    Int64 GetItemID(Int64 list, STableIndex index) override
    {
        ++idQueries;
        return FakeMediaSource::GetItemID(list, index);
    }
    int titleQueries = 0;
    int idQueries = 0;
};

// Four songs whose titles, artists, tracks and times each give a different order, so a sort by the
// wrong column shows. The artist "Seastone" belongs to "Mountain", whose title does not contain
// "sea", which lets a search by artist be told from one by title.
class Storage : public testing::Test {
protected:
    void SetUp() override
    {
        FakeMediaSource::List& songs = source.AddList("Songs");
        songs.members = {
            source.AddItem({"Sea Breeze", "Marin", "Coast", 2, 200, 1000, "/tmp/a", false}),
            source.AddItem({"Mountain", "Seastone", "Peaks", 1, 100, 2000, "/tmp/b", false}),
            source.AddItem({"café au lait", "Marin", "Coast", 1, 300, 3000, "/tmp/c", false}),
            source.AddItem({"Desert Wind", "Dune", "Sand", 3, 50, 4000, "/tmp/d", false}),
        };
        FakeMediaSource::List& other = source.AddList("Other");
        other.members = {source.AddItem({"Lonely", "", "", 0, 1, 1, "", false})};
    }

    // Storage rows count from 1 up to and including GetNumItems(). Each row read here costs one
    // title query at the source, which the sorting test takes into account.
    std::vector<std::string> Titles(CMediaBrowserStorage& storage)
    {
        std::vector<std::string> titles;
        for (STableIndex row = 1; row <= storage.GetNumItems(); ++row)
            titles.push_back(storage.GetItemTitle(row).UTF8());
        return titles;
    }

    // As a member of the fixture it outlives the storages made in the test bodies, which have a
    // callback registered with it.
    CountingSource source;
};

TEST_F(Storage, AStorageWithoutAListShowsTheFirstListAndAnswersEmptyOutsideIt)
{
    // A storage works without a table. With -1 as the last argument it takes the source's first
    // list.
    CMediaBrowserStorage storage(nullptr, &source, nullptr, nullptr, true, -1);
    EXPECT_EQ(storage.GetCurrentList(), source.lists[0].id);
    EXPECT_EQ(storage.GetNumItems(), 4);
    // The valid rows are 1 to 4, so 0 and 5 lie just outside them.
    for (const STableIndex row : {0, -1, 5}) {
        EXPECT_EQ(storage.GetItemID(row), -1);
        EXPECT_TRUE(storage.GetItemTitle(row).IsEmpty());
        EXPECT_FALSE(storage.GetItemFSSpec(row).IsValid());
    }
    CMediaBrowserStorage none(nullptr, nullptr, nullptr, nullptr, true, -1);
    EXPECT_EQ(none.GetNumItems(), 0);
    TFSSpec file;
    // Without a source there is nothing to export from, and the storage answers an error code
    // itself.
    EXPECT_EQ(none.ExportToFile(1, file, nullptr), -50);
}

TEST_F(Storage, TheSearchFindsTitleOrArtistInAnyCaseAndNarrowsWithoutRereading)
{
    CMediaBrowserStorage storage(nullptr, &source, nullptr, nullptr, true, -1);
    struct Case {
        const char* text;
        std::vector<std::string> titles;
    };
    // The texts run one after another on the same storage, so each also tests the step from the
    // one before. "sea b" has left a single row when "Café" must bring back one that was dropped,
    // and the empty text must bring back all four.
    const Case cases[] = {
        {"SEA", {"Sea Breeze", "Mountain"}},  // the artist "Seastone" keeps "Mountain"
        {"sea b", {"Sea Breeze"}},
        {"Café", {"café au lait"}},
        {"", {"Sea Breeze", "Mountain", "café au lait", "Desert Wind"}},
        {"zzz", {}},
    };
    for (const Case& c : cases) {
        storage.Filter(TCFString(QString::fromUtf8(c.text)));
        EXPECT_EQ(Titles(storage), c.titles) << c.text;
    }
    // A longer text of the same search narrows the rows it has: the source is not asked for ids.
    storage.Filter(TCFString("M"));
    // "M" keeps three rows: "Mountain" by its title and the two songs by Marin. "Ma" then drops
    // "Mountain", which can be decided from the rows at hand without new ids.
    const int ids = source.idQueries;
    storage.Filter(TCFString("Ma"));
    EXPECT_EQ(source.idQueries, ids);
    EXPECT_EQ(Titles(storage), (std::vector<std::string>{"Sea Breeze", "café au lait"}));
    // The same text twice does nothing; a shorter one rebuilds.
    storage.Filter(TCFString("Ma"));
    EXPECT_EQ(source.idQueries, ids);
    // Here "Mountain" must return, and since the narrowed rows no longer hold it, the ids have to
    // be read again.
    storage.Filter(TCFString("M"));
    EXPECT_GT(source.idQueries, ids);
    EXPECT_EQ(Titles(storage).size(), 3u);
}

TEST_F(Storage, SortingByAColumnAndReversingItInPlace)
{
    CMediaBrowserStorage storage(nullptr, &source, nullptr, nullptr, true, -1);
    storage.Sort(CMediaBrowserStorage::kColumnTitle, true, false);
    // Case does not count: by plain character codes "café" would come after all the capitals.
    EXPECT_EQ(Titles(storage),
              (std::vector<std::string>{"café au lait", "Desert Wind", "Mountain", "Sea Breeze"}));
    // Taken after the first sort and its read-back, so the difference below covers only the
    // reversal and the four titles that Titles() reads. The reversal itself must ask for none.
    const int asked = source.titleQueries;
    storage.Sort(CMediaBrowserStorage::kColumnTitle, false, false);
    EXPECT_EQ(Titles(storage),
              (std::vector<std::string>{"Sea Breeze", "Mountain", "Desert Wind", "café au lait"}));
    EXPECT_EQ(source.titleQueries - asked, 4) << "only the titles read back above";
    // Artist, then album, then track.
    storage.Sort(CMediaBrowserStorage::kColumnArtist, true, false);
    // Dune comes before Marin and Marin before Seastone. Both Marin songs are on the album Coast,
    // so the track decides: "café au lait" is 1 and "Sea Breeze" is 2.
    EXPECT_EQ(Titles(storage),
              (std::vector<std::string>{"Desert Wind", "café au lait", "Sea Breeze", "Mountain"}));
    storage.Sort(CMediaBrowserStorage::kColumnTime, true, false);
    // The times are 50, 100, 200 and 300.
    EXPECT_EQ(Titles(storage),
              (std::vector<std::string>{"Desert Wind", "Mountain", "Sea Breeze", "café au lait"}));
    // No sort column keeps the last order.
    storage.Sort(0, true, false);
    EXPECT_EQ(Titles(storage),
              (std::vector<std::string>{"Desert Wind", "Mountain", "Sea Breeze", "café au lait"}));
}

TEST_F(Storage, ARefillAfterAChangeKeepsTheSearchAndTheSortAndTellsTheOwner)
{
    std::vector<Int64> heard;
    // A lambda without captures converts to a plain function pointer, so the vector has to come in
    // through the data pointer.
    auto owner = [](Int64 list, void* data) { static_cast<std::vector<Int64>*>(data)->push_back(list); };
    CMediaBrowserStorage storage(nullptr, &source, owner, &heard, true, -1);
    storage.Sort(CMediaBrowserStorage::kColumnTitle, true, false);
    storage.Filter(TCFString("marin"));
    EXPECT_EQ(Titles(storage), (std::vector<std::string>{"café au lait", "Sea Breeze"}));
    // This one matches "marin" by its title and the next one does not match at all, so the refill
    // has to apply the filter to new items too.
    source.lists[0].members.push_back(source.AddItem({"Another Marin Tune", "", "", 0, 0, 0, "", false}));
    source.lists[0].members.push_back(source.AddItem({"Unrelated", "", "", 0, 0, 0, "", false}));
    source.CallCallbacks(source.lists[0].id);
    EXPECT_EQ(Titles(storage), (std::vector<std::string>{"Another Marin Tune", "café au lait", "Sea Breeze"}))
        << "the search field still shows its text: the rows must match it";
    // Exactly one entry: neither the sort nor the filter above told the owner anything, only the
    // change at the source did.
    EXPECT_EQ(heard, std::vector<Int64>{source.lists[0].id});
}

TEST_F(Storage, TheSelectionStaysOnItsItemsOverARefill)
{
    QWidget window;
    window.resize(400, 300);
    CMediaBrowserTestTable* table = CMediaBrowserTestTable::Create(CHIView(&window), {'Test', 1});
    table->AddColumn(CColumnDescriptor(CMediaBrowserStorage::kColumnTitle, CColumnDescriptor::kKindText, 200,
                                       true, false, TCFString("Title"), 50));
    // Not deleted here: the table takes the storage over, and it goes when the table lets go of
    // it.
    auto* storage = new CMediaBrowserStorage(table, &source, nullptr, nullptr, true, -1);
    table->SetTableStorage(storage, true);
    table->UpdateTable();
    table->SelectCell(3, false, false);  // "café au lait"
    const Int64 selected = storage->GetItemID(3);
    // Two items arrive in front of it.
    auto& members = source.lists[0].members;
    // Each insertion is at the front, so the list ends as "New 2", "New 1" and then the four old
    // songs.
    members.insert(members.begin(), source.AddItem({"New 1", "", "", 0, 0, 0, "", false}));
    members.insert(members.begin(), source.AddItem({"New 2", "", "", 0, 0, 0, "", false}));
    source.CallCallbacks(source.lists[0].id);
    // The selection must move, not grow: were the old row kept as well, there would be two
    // selected cells.
    ASSERT_EQ(table->GetNumSelectedCells(), 1);
    EXPECT_EQ(storage->GetItemID(table->GetFirstSelectedIndex()), selected);
    // Row 3 plus the two rows that came in front of it.
    EXPECT_EQ(table->GetFirstSelectedIndex(), 5);
}

TEST_F(Storage, TypingSelectsByTitleStart)
{
    CMediaBrowserStorage storage(nullptr, &source, nullptr, nullptr, true, -1);
    EXPECT_EQ(storage.FindFirstLineStartingWith(TCFString("des")), 4);
    EXPECT_EQ(storage.FindFirstLineStartingWith(TCFString("x")), -1);
    // The lookup is tried with the fifth argument false as well, and the case of the typed text
    // makes no difference.
    CMediaBrowserStorage passing(nullptr, &source, nullptr, nullptr, false, -1);
    EXPECT_EQ(passing.FindFirstLineStartingWith(TCFString("MOUN")), 2);
    std::vector<long> rows;
    passing.GetIndicesOfItemIDs({{source.lists[0].members[3], {}, {}, 0}, {999, {}, {}, 0}}, rows);
    // The unknown id 999 adds nothing to the result, so the rows found need not line up with the
    // ids asked for.
    EXPECT_EQ(rows, std::vector<long>{4});
}

TEST_F(Storage, ThePlayingRowShowsThePlayingPictureInsteadOfItsThumbnail)
{
    // members counts from 0 and rows from 1, so this is "Mountain" in row 2.
    source.items[source.lists[0].members[1]].picture = true;
    // The cache is shared by the whole process; a picture left by an earlier test would answer the
    // first request and nothing would be queued.
    CThumbnailCache::GetThumbnailCache().Clear();
    CMediaBrowserStorage storage(nullptr, &source, nullptr, nullptr, true, -1);
    EXPECT_FALSE(storage.GetItemImage(2)) << "not made yet: queued";
    // Gives the renderer its turn by hand, which makes the queued picture and puts it into the
    // cache.
    CThumbnailRenderer::GetRenderer().SpendTime(EventRecord{});
    const TCGImage thumbnail = storage.GetItemImage(2);
    ASSERT_TRUE(thumbnail);
    storage.SetPlayingItem(2);
    const TCGImage playing = storage.GetItemImage(2);
    ASSERT_TRUE(playing);
    EXPECT_FALSE(playing.SameAs(thumbnail));
    storage.ClearPlayingItem();
    // The playing picture only covers the thumbnail while the row plays; the cached one is still
    // there afterwards.
    EXPECT_TRUE(storage.GetItemImage(2).SameAs(thumbnail));
}

TEST_F(Storage, AStorageThatGoesLeavesNoCallbackAndNoQueuedPictureBehind)
{
    for (const Int64 id : source.lists[0].members)
        source.items[id].picture = true;
    CThumbnailCache::GetThumbnailCache().Clear();
    QWidget window;
    CMediaBrowserTestTable* table = CMediaBrowserTestTable::Create(CHIView(&window), {'Test', 2});
    {
        auto* storage = new CMediaBrowserStorage(table, &source, nullptr, nullptr, true, -1);
        table->SetTableStorage(storage, true);
        EXPECT_EQ(source.CallbackCount(), 1u);
        // Asking for a picture that is not cached queues a request, so four rows leave four
        // requests waiting.
        for (STableIndex row = 1; row <= 4; ++row)
            storage->GetItemImage(row);
        EXPECT_EQ(CThumbnailRenderer::QueueLength(), 4u);
        // Taking the storage away from the table ends its life, and with it must go its callback
        // and its requests.
        table->SetTableStorage(nullptr, true);
    }
    EXPECT_EQ(source.CallbackCount(), 0u);
    EXPECT_EQ(CThumbnailRenderer::QueueLength(), 0u)
        << "the finished pictures would redraw a table that is gone";
    // With no listener left this must do nothing; a callback left behind would run into the
    // deleted storage.
    source.CallCallbacks(1);
}

TEST_F(Storage, TheListStorageShowsListsWithTheirEjectButtonsAndOwnPictures)
{
    source.lists[1].ejectable = true;
    source.lists[1].indent = 2;
    CMediaBrowserPlaylistStorage lists(nullptr, &source, nullptr, nullptr);
    ASSERT_EQ(lists.GetNumItems(), 2);
    EXPECT_EQ(lists.GetItemTitle(2).UTF8(), "Other");
    EXPECT_FALSE(lists.ShowEjectButton(1));
    EXPECT_TRUE(lists.ShowEjectButton(2));
    EXPECT_EQ(lists.IndentLevel(2), 2);
    // One list that can be ejected is enough, although row 1 has no button.
    EXPECT_TRUE(lists.NeedEjectButtons());
    lists.DoEjectItem(2);
    // The storage turns the row into the id of its list before it passes the request on.
    EXPECT_EQ(source.ejected, std::vector<Int64>{source.lists[1].id});
    source.AddList("Third");
    // The callback makes the storage read the lists again, so the third one counts from here on.
    source.CallCallbacks(0);
    EXPECT_EQ(lists.GetNumItems(), 3);
}

}  // namespace
