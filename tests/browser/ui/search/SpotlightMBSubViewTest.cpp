// The search panel as a person uses it: typing fills the table with what find finds and counts it in the
// status line; the kind pop-up narrows the search and is remembered; an empty text hides the status.
#include "browser/ui/search/SpotlightMBSubView.h"

#include "browser/ui/frame/CMediaBrowserTestTable.h"
#include "core/prefs/CVeskoPrefs.h"
#include "support/Shell.h"
#include "support/TestFiles.h"
#include "support/ui/ChooserAnswerer.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <filesystem>
#include <sstream>
#include <utility>

namespace fs = std::filesystem;

namespace {

// Each test gets its own folder tree and its own preferences object, which stands in for the
// global one so that the panel starts with the place, folder and kind set here.
class SearchPanel : public ::testing::Test {
protected:
    void SetUp() override
    {
        ShellOutput("cd " + Quoted(fTree.Path().string()) +
                    " && mkdir -p Trips/Lakes && touch Trips/Lakes/lake.mp3 Trips/Lakes/Lakeside.mov"
                    " Trips/flake.jpg Trips/notes.txt");
        // The old pointer is kept for TearDown to put back. This comes before Make(), because the
        // panel takes its starting place from gPrefs.
        fSaved = std::exchange(gPrefs, &fPrefs);
        fPrefs.SetMBSpotlightWhere(CMBSpotlightSource::kPlaceFolder);
        fPrefs.SetMBSpotlightWhereFolder(TFSSpec::FromPOSIXPath(fTree.Path().string()));
        // Kind 0 narrows nothing: the first search in the test below finds a folder, a song, a
        // movie and a picture alike.
        fPrefs.SetMBSpotlightKind(0);
    }
    void TearDown() override
    {
        // The fixture lets go of the panel while gPrefs still points at fPrefs, and only then puts
        // the earlier preferences back.
        fView = CHIView();
        gPrefs = fSaved;
    }

    // Preferences that a test wants the panel to start with must be set before this call. The
    // returned reference is good only as long as fView holds the view.
    SpotlightMBSubView& Make()
    {
        const TRect frame(0, 0, 300, 400);
        fView = CreateTView<SpotlightMBSubView>(&frame, nullptr);
        auto* panel = GetTViewFromControl<SpotlightMBSubView>(fView, true);
        panel->FinishCreate();
        return *panel;
    }
    // The results come in through the event loop, so it is turned until the source says that the
    // search is over. After 20 seconds the wait is given up, and a search that hangs shows as a
    // failed expectation instead of a test that does not end.
    static void Type(SpotlightMBSubView& panel, const char* text)
    {
        panel.DoFilter(TCFString(text));
        QElapsedTimer clock;
        clock.start();
        while (panel.GetSource()->IsInProgress() && clock.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    // The count comes from the shell's find and so does not depend on the code under test. The
    // word goes into the quoted pattern as it is, so only plain letters fit here. -mindepth 1
    // leaves out the temporary folder itself, whose name could match by chance.
    int FindCount(const char* word)
    {
        const std::string found = ShellOutput("find " + Quoted(fTree.Path().string()) +
                                              " -mindepth 1 -iname '*" + word + "*' | wc -l");
        // stoi skips the blanks that some versions of wc print before the number, and throws if
        // the shell gave no number at all.
        return std::stoi(found);
    }

    TempFolder fTree;
    CVeskoPrefs fPrefs{true};
    CVeskoPrefs* fSaved = nullptr;
    CHIView fView;
};

}  // namespace

TEST_F(SearchPanel, TypingFillsTheTableAndCountsWhatFindFinds)
{
    SpotlightMBSubView& panel = Make();
    EXPECT_EQ(panel.GetSource()->GetWhere(), CMBSpotlightSource::kPlaceFolder);
    ASSERT_NE(panel.GetPlacePopup(), nullptr);
    // The places, a separator and the entry that chooses a folder; the chosen folder is selected.
    EXPECT_EQ(panel.GetPlacePopup()->count(), panel.GetSource()->GetNumLists(true) + 2);
    // The two extra entries stand after the places, so an index in the source's list is also the
    // index in the pop-up.
    EXPECT_EQ(panel.GetPlacePopup()->currentIndex(),
              panel.GetSource()->GetIndexOfListID(CMBSpotlightSource::kPlaceFolder));
    ASSERT_NE(panel.GetStatusText(), nullptr);
    EXPECT_TRUE(panel.GetStatusText()->isHidden());

    Type(panel, "LAKE");
    const int expected = FindCount("lake");
    // The folder Lakes, lake.mp3, Lakeside.mov and flake.jpg; notes.txt does not match. The fixed
    // number keeps a find that returns nothing from agreeing with an empty table.
    ASSERT_EQ(expected, 4);
    EXPECT_EQ(panel.GetTable()->GetNumRows(), expected);
    EXPECT_FALSE(panel.GetStatusText()->isHidden());
    EXPECT_EQ(panel.GetStatusText()->text().toStdString(), "4 items found");

    Type(panel, "lakesi");
    EXPECT_EQ(panel.GetTable()->GetNumRows(), FindCount("lakesi"));
    EXPECT_EQ(panel.GetStatusText()->text().toStdString(), "1 item found");
    Type(panel, "lakesiz");
    EXPECT_EQ(panel.GetStatusText()->text().toStdString(), "Nothing found");

    // Music only, and remembered.
    Type(panel, "lake");
    QComboBox* kind = panel.GetKindPopup();
    ASSERT_NE(kind, nullptr);
    // In Qt, setCurrentIndex does not emit activated, which stands for a choice made by the user.
    // The signal is therefore emitted by hand.
    kind->setCurrentIndex(CFolderSearch::kMusic);
    Q_EMIT kind->activated(CFolderSearch::kMusic);
    // Typing the text again also waits for the narrowed search, which leaves lake.mp3 alone of the
    // four.
    Type(panel, "lake");
    EXPECT_EQ(panel.GetTable()->GetNumRows(), 1);
    EXPECT_EQ(fPrefs.GetMBSpotlightKind(), CFolderSearch::kMusic);

    Type(panel, "");
    EXPECT_EQ(panel.GetTable()->GetNumRows(), 0);
    EXPECT_TRUE(panel.GetStatusText()->isHidden());
}

// A folder chosen from the pop-up's last entry becomes the searched place: the pop-up names it, it is
// remembered, and the search finds only what lies in it. A cancelled chooser keeps the place.
TEST_F(SearchPanel, AChosenFolderIsShownSearchedAndRemembered)
{
    // Replaces the folder that SetUp chose, so that the choice made below is a real change of
    // place.
    fPrefs.SetMBSpotlightWhere(CMBSpotlightSource::kPlaceHome);
    SpotlightMBSubView& panel = Make();
    QComboBox* places = panel.GetPlacePopup();
    ASSERT_NE(places, nullptr);
    EXPECT_EQ(places->currentText().toStdString(), "Home");
    const int chooseEntry = places->count() - 1;
    EXPECT_EQ(places->itemText(chooseEntry).toStdString(), "Choose a Folder…");

    const fs::path lakes = fTree / "Trips" / "Lakes";
    {
        // It has to be alive while the signal is emitted, since the chooser opens and is answered
        // within that call.
        ChooserAnswerer chooser;
        chooser.path = QString::fromStdString(lakes.string());
        places->setCurrentIndex(chooseEntry);
        Q_EMIT places->activated(chooseEntry);
        ASSERT_EQ(chooser.kinds, (std::vector<ModalKind>{ModalKind::kFolderChooser}));
    }
    EXPECT_EQ(places->currentText().toStdString(), "Folder “Lakes”");
    EXPECT_EQ(panel.GetSource()->GetWhere(), CMBSpotlightSource::kPlaceFolder);
    EXPECT_EQ(fPrefs.GetMBSpotlightWhere(), CMBSpotlightSource::kPlaceFolder);
    EXPECT_EQ(fPrefs.GetMBSpotlightWhereFolder().GetPOSIXPath(), lakes.string());
    Type(panel, "lake");
    // lake.mp3 and Lakeside.mov. Lakes itself is now the root of the search and is not counted,
    // although its name matches.
    EXPECT_EQ(panel.GetTable()->GetNumRows(), 2) << "flake.jpg lies outside";

    {
        ChooserAnswerer cancelled;
        // Counted again, since the first choice may have changed the number of entries.
        const int entry = places->count() - 1;
        places->setCurrentIndex(entry);
        Q_EMIT places->activated(entry);
        ASSERT_EQ(cancelled.kinds.size(), 1u);
    }
    // setCurrentIndex had already moved the pop-up to the choosing entry, so after the cancel the
    // panel must set it back to the folder.
    EXPECT_EQ(places->currentText().toStdString(), "Folder “Lakes”");
    EXPECT_EQ(panel.GetTable()->GetNumRows(), 2);
}
