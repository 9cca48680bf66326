// The file browser's panel driven as a person does: Up climbs one folder a press, the path pop-up opens
// the folder chosen, a double-click opens a folder, and the folder shown last comes back next time.
#include "browser/ui/files/FileBrowserMBSubView.h"

#include "browser/ui/frame/CMediaBrowserTestTable.h"
#include "core/prefs/CVeskoPrefs.h"
#include "core/types/UFSSpec.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>

#include <filesystem>
#include <memory>
#include <utility>

namespace fs = std::filesystem;

namespace {

// Lays out a folder tree on disk, Films/2024/Spring with one file in it, and drives the panel over
// it through its buttons, pop-up and table. Private preferences name Spring as the folder last
// shown, so a panel from Make starts there, which is why SetUp installs them first. An action goes
// to the panel and on to its source, and the tests read the outcome back from the source as a
// path, next to what the pop-up and the table then show.
class FileBrowserPanel : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(fFolder / "Films" / "2024" / "Spring");
        WriteText(fFolder / "Films" / "2024" / "Spring" / "blossom.mpg", "x");
        fSaved = std::exchange(gPrefs, &fPrefs);
        fPrefs.SetMBLastFileBrowserFolder(Spec(fFolder / "Films" / "2024" / "Spring"));
    }
    void TearDown() override
    {
        // The view is let go while gPrefs still points at fPrefs, so nothing it does on its way
        // out can reach the restored preferences.
        fView = CHIView();
        gPrefs = fSaved;
    }

    static TFSSpec Spec(const fs::path& path) { return TFSSpec::FromPOSIXPath(path.string()); }

    // The panel belongs to the control held in fView, so the reference is good until TearDown or
    // another Make.
    FileBrowserMBSubView& Make()
    {
        const TRect frame(0, 0, 300, 400);
        fView = CreateTView<FileBrowserMBSubView>(&frame, nullptr);
        auto* panel = GetTViewFromControl<FileBrowserMBSubView>(fView, true);
        panel->FinishCreate();
        return *panel;
    }
    std::string Shown(FileBrowserMBSubView& panel) const
    {
        return panel.GetSource()->ShownFolder().GetPOSIXPath();
    }

    TempFolder fFolder;
    CVeskoPrefs fPrefs{true};
    CVeskoPrefs* fSaved = nullptr;
    CHIView fView;
};

}  // namespace

TEST_F(FileBrowserPanel, UpClimbsOneFolderAtEachPress)
{
    FileBrowserMBSubView& panel = Make();
    const fs::path spring = fFolder / "Films" / "2024" / "Spring";
    EXPECT_EQ(Shown(panel), spring.string());
    ASSERT_NE(panel.GetPathPopup(), nullptr);
    EXPECT_EQ(panel.GetPathPopup()->itemText(0), "Spring");
    // The pop-up has one entry for each of the source's lists, the shown folder first and its
    // parents after it.
    EXPECT_EQ(panel.GetPathPopup()->count(), panel.GetSource()->GetNumLists(false));

    auto* up =
        qobject_cast<QAbstractButton*>(fView.FindSubview(FileBrowserMBSubView::kUpButtonID, true).Get());
    ASSERT_NE(up, nullptr);
    up->click();
    EXPECT_EQ(Shown(panel), (fFolder / "Films" / "2024").string());
    EXPECT_EQ(panel.GetPathPopup()->itemText(0), "2024");
    up->click();
    EXPECT_EQ(Shown(panel), (fFolder / "Films").string());
    // The folder shown is remembered at once.
    EXPECT_EQ(fPrefs.GetMBLastFileBrowserFolder().GetPOSIXPath(), (fFolder / "Films").string());

    // Above the volume's root lies the computer level, and nothing above that.
    for (int press = 0; press < 64 && panel.GetSource()->ShownFolder().IsValid(); ++press)
        up->click();
    // The computer level has no folder of its own, so its spec is invalid. The bound of 64 presses
    // ends the climb even if Up stops having an effect.
    EXPECT_FALSE(panel.GetSource()->ShownFolder().IsValid());
    EXPECT_EQ(panel.GetPathPopup()->count(), 1);
    up->click();
    EXPECT_FALSE(panel.GetSource()->ShownFolder().IsValid());
    EXPECT_GT(panel.GetSource()->GetNumItems(0), 0);
}

TEST_F(FileBrowserPanel, ThePathPopupAndADoubleClickOpenFolders)
{
    FileBrowserMBSubView& panel = Make();
    QComboBox* path = panel.GetPathPopup();
    ASSERT_NE(path, nullptr);
    // Entries run upwards from the shown folder: 0 is Spring, 1 is 2024, 2 is Films. Qt emits
    // activated only for a user's choice, not for setCurrentIndex, so the signal is sent by hand.
    path->setCurrentIndex(2);
    Q_EMIT path->activated(2);
    EXPECT_EQ(Shown(panel), (fFolder / "Films").string());

    // The table lists "2024"; opening its row shows it.
    CMediaBrowserTestTable* table = panel.GetTable();
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->GetNumRows(), 1);
    // Table rows count from 1, while the pop-up's entries count from 0.
    panel.DoDoubleClickInDirectoryContentTable(1);
    EXPECT_EQ(Shown(panel), (fFolder / "Films" / "2024").string());
    EXPECT_EQ(table->GetNumRows(), 1);

    // Home shows the home folder.
    auto* home =
        qobject_cast<QAbstractButton*>(fView.FindSubview(FileBrowserMBSubView::kHomeButtonID, true).Get());
    ASSERT_NE(home, nullptr);
    home->click();
    EXPECT_EQ(panel.GetSource()->ShownFolder(), UFSSpec::GetHomeFolder());

    // The search field filters the table by name.
    panel.SetDirectory(Spec(fFolder / "Films" / "2024" / "Spring"));
    // Written after Spring was opened, so the second row depends on the check for updates.
    WriteText(fFolder / "Films" / "2024" / "Spring" / "rain.mpg", "x");
    panel.DoCheckForUpdates();
    EXPECT_EQ(table->GetNumRows(), 2);
    // Case is ignored: this keeps blossom.mpg and drops rain.mpg.
    panel.DoFilter(TCFString("BLOSS"));
    EXPECT_EQ(table->GetNumRows(), 1);
    panel.DoFilter(TCFString());
    EXPECT_EQ(table->GetNumRows(), 2);
}
