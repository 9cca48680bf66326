// The TV recorder's subview in a window over a hand-made archive: its playlists in the pop-up, the
// list of all playlists among them, and the recordings of the first playlist below.
#include "browser/ui/kavri/KavriMediaBrowserSubView.h"

#include "browser/ui/frame/CMediaBrowserTestTable.h"
#include "browser/ui/kavri/CMediaBrowserKavriSource.h"
#include "support/TestFiles.h"
#include "support/streams/KavriArchive.h"

#include <gtest/gtest.h>

#include <QStandardPaths>

#include <filesystem>

namespace fs = std::filesystem;

TEST(KavriSubView, PlaylistsShowOverTheirRecordings)
{
    // Declared first so that the folder is removed only after the window and its subview are gone.
    const TempFolder work;
    const fs::path archive = work / "Archive";
    fs::create_directories(archive);
    const fs::path config =
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation).toStdString();
    fs::create_directories(config);
    // Both this property list and the archive must be in place before the subview makes its
    // source.
    WriteKavriPropertyList(config / "com.marvok.kavri.plist", "{'archive path': '" + archive.string() + "'}");
    // "Evening" names recording 2 before recording 1, so its rows can tell the playlist's order
    // from the archive's. The ids 4 and 5 also differ from the playlists' positions.
    WriteKavriArchive(archive, R"({'Recordings': {'1': {'Location': A + '/One.kavri', 'Display Title': 'One'},
        '2': {'Location': A + '/Two.kavri', 'Display Title': 'Two'}},
      'Playlists': [{'Playlist ID': 4, 'Name': 'Evening', 'Playlist Items': [{'Recording ID': 2}, {'Recording ID': 1}]},
                    {'Playlist ID': 5, 'Name': 'Morning', 'Playlist Items': [{'Recording ID': 1}]}]})");

    QWidget window;
    window.resize(400, 500);
    const TRect frame(0, 0, 400, 500);
    CHIView view = CreateTView<KavriMediaBrowserSubView>(&frame, &window);
    auto* subview = GetTViewFromControl<KavriMediaBrowserSubView>(view, true);
    // The source, the pop-up and the item table are asked for only after this call.
    subview->FinishCreate();
    ASSERT_NE(subview->GetSource(), nullptr);
    EXPECT_EQ(subview->GetSource()->SourceType(), kMediaSourceKavri);
    ASSERT_NE(subview->GetListPopup(), nullptr);
    // Two playlists and the list of all playlists, which takes index 1, between them.
    ASSERT_EQ(subview->GetListPopup()->count(), 3);
    // Trimmed because the entry's text may carry spaces around the name.
    EXPECT_EQ(subview->GetListPopup()->itemText(1).trimmed().toStdString(), "All Playlists");
    EXPECT_EQ(subview->GetCurrentList(), CMediaBrowserKavriSource::ListIDOfPlaylist(4));
    auto* items = dynamic_cast<CMediaBrowserTestTable*>(subview->GetItemTable());
    ASSERT_NE(items, nullptr);
    ASSERT_EQ(items->GetStorage()->GetNumItems(), 2);
    // Storage rows count from 1, and the first entry of "Evening" is recording 2.
    EXPECT_EQ(items->GetStorage()->GetItemTitle(1).UTF8(), "Two");
    EXPECT_EQ(items->GetNumColumns(), 1u);
    // These values only fill the descriptor until GetColumnDescriptor overwrites it. The empty
    // title could not pass for the expected one.
    CColumnDescriptor column(1, CColumnDescriptor::kKindText, 1, false, false, TCFString(), 1);
    ASSERT_TRUE(items->GetColumnDescriptor(CMediaBrowserStorage::kColumnTitle2, column));
    EXPECT_EQ(column.title.UTF8(), "Recording");
}
