// The TiVo subview in a window: the recordings of the folder the desktop software names, one a row,
// offered for playing once the desktop has a player for them.
#include "browser/ui/tivo/TiVoMBSubView.h"

#include "browser/ui/frame/CMediaBrowserTestTable.h"
#include "support/Shell.h"
#include "support/TestFiles.h"
#include "support/ui/DesktopPlayer.h"

#include <gtest/gtest.h>

#include <QStandardPaths>

#include <filesystem>

namespace fs = std::filesystem;

TEST(TiVoSubView, TheRecordingsOfTheFolderAreRowsAndPlayWithThePlayer)
{
    const TempFolder work;
    const fs::path folder = work / "Recordings";
    fs::create_directories(folder);
    const fs::path config =
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation).toStdString();
    fs::create_directories(config);
    // The preference file lies outside the work folder and may remain from another test, so it is
    // removed to start from the state without the software. A missing file is no error here.
    fs::remove(config / "com.tivo.desktop.plist");
    EXPECT_FALSE(TiVoMBSubView::IsTiVoInstalled());
    ShellOutput(
        "python3 -c " +
        Quoted(
            "import plistlib, sys\nplistlib.dump({'VideoDirectory': sys.argv[2]}, open(sys.argv[1], 'wb'))") +
        " " + Quoted((config / "com.tivo.desktop.plist").string()) + " " + Quoted(folder.string()));
    EXPECT_TRUE(TiVoMBSubView::IsTiVoInstalled());
    // A recording: the magic, a format above 3, and a stream offset past a header without description.
    ShellOutput(
        "python3 -c " +
        Quoted(
            "import struct, sys\nopen(sys.argv[1], 'wb').write(b'TiVo' + struct.pack('>HIIH', 4, 0, 16, 0) "
            "+ bytes(4096))") +
        " " + Quoted((folder / "Harbour.tivo").string()));
    // Begins with the magic but has no header after it, and must not add a row: the count below
    // stays 1.
    WriteText(folder / "notes.txt", "TiVo");

    QWidget window;
    window.resize(400, 500);
    window.show();
    const TRect frame(0, 0, 400, 500);
    CHIView view = CreateTView<TiVoMBSubView>(&frame, &window);
    auto* subview = GetTViewFromControl<TiVoMBSubView>(view, true);
    // The test completes the creation itself before it asks for the table and its storage.
    subview->FinishCreate();
    ASSERT_NE(subview->GetTable(), nullptr);
    EXPECT_NE(view.FindSubview(TiVoMBSubView::kContentID, false).Get(), nullptr);
    CMediaBrowserStorage* storage = subview->GetTable()->GetStorage();
    ASSERT_EQ(storage->GetNumItems(), 1);
    // Rows count from 1. The header announces 0 chunks, so there is no description to give a title
    // and the file's name stands in.
    EXPECT_EQ(storage->GetItemTitle(1).UTF8(), "Harbour.tivo");
    EXPECT_FALSE(subview->HasSelection());

    subview->GetTable()->SelectCell(1, false, false);
    EXPECT_TRUE(subview->HasSelection());
    EXPECT_EQ(subview->GetFirstSelectedIndex(), 1);
    EXPECT_EQ(subview->GetItemStorage(), storage);
    // A selected recording is not enough while the desktop has no player. After the installation
    // the same selection becomes playable without being made again, so the answer must not be kept
    // from an earlier call.
    EXPECT_FALSE(subview->CanPlaySelection());
    InstallDesktopPlayer("video/x-tivo", work.Path(), work / "heard.txt");
    EXPECT_TRUE(subview->CanPlaySelection());
}
