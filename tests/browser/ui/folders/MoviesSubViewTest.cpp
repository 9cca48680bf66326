// The movie folders' subview in a window: the folder tree over its movies, columns titled from the
// column-title list, and a subview that goes before its source's first read of the tree.
#include "browser/ui/folders/MoviesMediaBrowserSubView.h"

#include "browser/ui/folders/CFolderSource.h"
#include "browser/ui/frame/CMediaBrowserTestTable.h"
#include "core/threads/EventRecord.h"
#include "core/threads/LPeriodical.h"
#include "platform/MainLoop.h"
#include "support/Shell.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <QStandardPaths>

#include <chrono>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Serves the main loop until `ready` holds; the test's own time limit ends a wait that never does.
template <class Ready>
void ServeUntil(Ready ready)
{
    while (!ready()) {
        platform::WaitForEvents(20);
        LPeriodical::DevoteTimeToRepeaters(MakeCurrentEvent());
    }
}

std::string ColumnTitle(TMultiColumnTableView* table, uint32_t id)
{
    CColumnDescriptor column(id, CColumnDescriptor::kKindText, 1, false, false, TCFString(), 1);
    return table->GetColumnDescriptor(id, column) ? column.title.UTF8() : "(none)";
}

MoviesMediaBrowserSubView* Make(QWidget& window)
{
    const TRect frame(0, 0, 400, 500);
    CHIView view = CreateTView<MoviesMediaBrowserSubView>(&frame, &window);
    auto* subview = GetTViewFromControl<MoviesMediaBrowserSubView>(view, true);
    subview->FinishCreate();
    return subview;
}

}  // namespace

TEST(MoviesSubView, TheFolderTreeShowsOverItsMovies)
{
    const fs::path movies = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation).toStdString();
    fs::remove_all(movies);
    fs::create_directories(movies / "Trips");
    ShellOutput("ffmpeg -v error -y -f lavfi -i testsrc2=size=160x120:rate=25:duration=1 -c:v mpeg2video " +
                Quoted((movies / "Harbour.mpg").string()));
    fs::copy_file(movies / "Harbour.mpg", movies / "Trips/Ferry.mpg");

    QWidget window;
    window.resize(400, 500);
    MoviesMediaBrowserSubView* subview = Make(window);
    EXPECT_EQ(subview->GetSpotlightParameter().UTF8(), "kind:movie");
    ServeUntil(
        [&] { return subview->GetSource() != nullptr && subview->GetSource()->GetNumLists(true) == 3; });
    CMediaBrowserSource* source = subview->GetSource();
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->SourceType(), kMediaSourceMovieFolders);
    EXPECT_EQ(source->GetNumLists(true), 3);
    ASSERT_NE(subview->GetListPopup(), nullptr);
    EXPECT_EQ(subview->GetListPopup()->count(), 3);
    ASSERT_NE(subview->GetListOfListsTable(), nullptr);

    // The tree read after the subview was made opens on its first list: all folders, in the lower table.
    Int64 shown = kMediaBrowserNoList;
    subview->GetSelectedPlaylist(&shown, nullptr, false);
    EXPECT_EQ(shown, CFolderSource::kAllFoldersID);
    auto* lists = dynamic_cast<CMediaBrowserTestTable*>(subview->GetListOfListsTable());
    ASSERT_NE(lists, nullptr);
    ASSERT_EQ(lists->GetStorage()->GetNumItems(), 2);
    EXPECT_EQ(lists->GetStorage()->GetItemTitle(2).UTF8(), "Trips");
    EXPECT_EQ(lists->GetStorage()->GetCountSubitems(2).UTF8(), "1");
    ASSERT_EQ(lists->GetNumColumns(), 2u);
    EXPECT_EQ(ColumnTitle(lists, CMediaBrowserStorage::kColumnTitle), "Folder");
    EXPECT_EQ(ColumnTitle(lists, CMediaBrowserStorage::kColumnCount), "Items");

    // The root folder's movies in the item table.
    subview->GetListPopup()->setCurrentIndex(1);
    subview->PlaylistChanged(true);
    auto* items = dynamic_cast<CMediaBrowserTestTable*>(subview->GetItemTable());
    ASSERT_NE(items, nullptr);
    EXPECT_EQ(items->GetNumColumns(), 1u);
    EXPECT_EQ(ColumnTitle(items, CMediaBrowserStorage::kColumnTitle), "Name");
    ASSERT_EQ(items->GetStorage()->GetNumItems(), 1);
    EXPECT_EQ(items->GetStorage()->GetItemTitle(1).UTF8(), "Harbour.mpg");
    fs::remove_all(movies);
}

TEST(MoviesSubView, ASubviewThatGoesBeforeItsSourcesFirstReadLeavesNothingBehind)
{
    QWidget window;
    window.resize(400, 500);
    const fs::path movies = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation).toStdString();
    fs::remove_all(movies);
    fs::create_directories(movies / "Trips");
    MoviesMediaBrowserSubView* first = Make(window);
    delete first->GetView();
    // The source's pending first read runs in the next pass of the repeaters and must find the source
    // gone: one that reached it would read freed memory, which the sanitized build reports.
    LPeriodical::DevoteTimeToRepeaters(MakeCurrentEvent());
    // Nothing of the first is left to disturb the next subview, which reads its tree as the first would
    // have.
    MoviesMediaBrowserSubView* second = Make(window);
    ServeUntil([&] { return second->GetSource() != nullptr && second->GetSource()->GetNumLists(true) == 3; });
    EXPECT_EQ(second->GetSource()->SourceType(), kMediaSourceMovieFolders);
    delete second->GetView();
    fs::remove_all(movies);
}
