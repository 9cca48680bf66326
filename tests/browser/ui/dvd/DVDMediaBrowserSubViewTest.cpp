// The DVD-Video pane over a dvdauthor disc in the Movies folder: its tables' columns, its lists, and
// titles that are added to projects but never played in the pane.
#include "browser/ui/dvd/DVDMediaBrowserSubView.h"

#include "browser/ui/dvd/CMediaBrowserDVDVideoSource.h"
#include "browser/ui/frame/CMediaBrowserTestTable.h"
#include "browser/ui/storage/CMediaBrowserStorage.h"
#include "core/types/UFSSpec.h"
#include "support/TestFiles.h"

#include "../../dvd/DvdFixtures.h"

#include <gmock/gmock.h>

namespace {

// Drives a real pane over a two-title disc copied into the Movies folder. SetUp gets the server to
// find the disc before a view exists, Make builds the pane inside the fixture's window, and
// TearDown takes the pane down before the server. The test reads the tables' columns first, then
// switches the chosen list and checks what the item table holds.
class DVDSubView : public testing::Test {
protected:
    void SetUp() override
    {
        // Set before the server's first check, so that a disc mounted on the machine cannot shift
        // the list positions the test relies on.
        CDVDVideoServer::SetVolumeFilter([](const std::string&) { return false; });
        dvdfixtures::CopyVideoTS(dvdfixtures::TwoTitleSets(), UFSSpec::GetMoviesFolder(true).GetPOSIXPath());
        CDVDVideoServer::GetDVDServer()->CheckNow();
        window.resize(400, 500);
    }
    void TearDown() override
    {
        // The view goes while the server still exists; if Make was never reached, fView is null
        // and the delete does nothing.
        delete fView;
        CDVDVideoServer::DeleteDVDServer();
        CDVDVideoServer::SetVolumeFilter(nullptr);
    }

    // Call it once per test: fView holds one view, and a second call would overwrite the pointer
    // that TearDown deletes.
    DVDMediaBrowserSubView* Make(float split)
    {
        TMediaBrowserSubViewDivider::StoreSplitPosition(kThumbnailKeyDVDVideo, split);
        const TRect frame(0, 0, 400, 500);
        CHIView view = CreateTView<DVDMediaBrowserSubView>(&frame, &window);
        auto* subview = GetTViewFromControl<DVDMediaBrowserSubView>(view, true);
        fView = subview->GetView();
        subview->FinishCreate();
        return subview;
    }

    // Asks the table for four ids in turn and keeps those it accepts, so the result follows the
    // order of this probe list, not the order of the columns on screen.
    static std::vector<uint32_t> Columns(TMediaBrowserTable* table)
    {
        std::vector<uint32_t> ids;
        for (uint32_t id : {CMediaBrowserStorage::kColumnTitle, CMediaBrowserStorage::kColumnTitle2,
                            CMediaBrowserStorage::kColumnCount, CMediaBrowserStorage::kColumnTime}) {
            // A new descriptor for each id, because the table fills it in and nothing may carry
            // over to the next.
            CColumnDescriptor column(id, CColumnDescriptor::kKindText, 1, false, false, TCFString(), 1);
            if (table->GetColumnDescriptor(id, column))
                ids.push_back(id);
        }
        return ids;
    }

    PrivateHome fHome;
    QWidget window;
    QWidget* fView = nullptr;
};

}  // namespace

TEST_F(DVDSubView, ItsTablesShowTheDiscsTitlesAndChapters)
{
    DVDMediaBrowserSubView* subview = Make(120);
    auto* source = dynamic_cast<CMediaBrowserDVDVideoSource*>(subview->GetSource());
    ASSERT_NE(source, nullptr);
    EXPECT_GT(source->CallbackCount(), 0u);
    ASSERT_NE(subview->GetListOfListsTable(), nullptr);
    EXPECT_EQ(Columns(subview->GetListTable()), std::vector<uint32_t>{CMediaBrowserStorage::kColumnTitle});
    EXPECT_EQ(Columns(subview->GetItemTable()), std::vector<uint32_t>{CMediaBrowserStorage::kColumnTitle2});
    // The parentheses keep the comma between the braces from splitting the macro's argument.
    EXPECT_EQ(
        Columns(subview->GetListOfListsTable()),
        (std::vector<uint32_t>{CMediaBrowserStorage::kColumnTitle, CMediaBrowserStorage::kColumnCount}));
    EXPECT_TRUE(subview->GetItemTable()->GetSupportsColumnDragging());
    CColumnDescriptor name(CMediaBrowserStorage::kColumnTitle2, CColumnDescriptor::kKindText, 1, false, false,
                           TCFString(), 1);
    ASSERT_TRUE(subview->GetItemTable()->GetColumnDescriptor(CMediaBrowserStorage::kColumnTitle2, name));
    EXPECT_EQ(name.title, TCFString(8133, 13));
    EXPECT_GE(name.width, 80);

    // The second title's chapters, chosen among the lists; one selected chapter is still not played here.
    const Int64 disc = source->GetListID(1, true);
    // The lists run root, disc, title 1, title 2, so index 3 is the second title.
    const Int64 title2 = source->GetListID(3, true);
    EXPECT_EQ(source->GetListTitle(title2).UTF8(), "Title 2");
    subview->SelectedPlaylist(title2, false);
    // Starts as no list, so a call that leaves it unset fails the comparison.
    Int64 shown = kMediaBrowserNoList;
    subview->GetSelectedPlaylist(&shown, nullptr, false);
    EXPECT_EQ(shown, title2);
    auto* items = dynamic_cast<CMediaBrowserTestTable*>(subview->GetItemTable());
    ASSERT_NE(items, nullptr);
    EXPECT_EQ(items->GetStorage()->GetNumItems(), 3);
    items->SelectCell(1, false, false);
    EXPECT_TRUE(subview->HasSelection());
    EXPECT_FALSE(subview->CanPlaySelection());
    const std::unique_ptr<CMediaBrowserDropData> drop = subview->CreateDropDataFromSelection();
    ASSERT_NE(drop, nullptr);
    // One entry for the one selected chapter, though the list holds three.
    EXPECT_EQ(drop->Entries().size(), 1u);

    // Choosing the disc refills the same item table: three chapters give way to two titles.
    subview->SelectedPlaylist(disc, false);
    EXPECT_EQ(items->GetStorage()->GetNumItems(), 2);
}
