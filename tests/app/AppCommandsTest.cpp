/*
 * Drives a started application through its commands and key handler, and checks what the menus,
 * the documents and the recorder state show afterwards. Every test makes its own StartedApp; two
 * of the recent-project tests end one and start another, to see what is kept between launches.
 * Enabled and checked states are read after UpdateAllMenus, which a test has to call first. The
 * current recorder and the simulated drives do not belong to the app object, so the test that sets
 * them up also puts them back.
 */
#include "AppFixture.h"

#include "app/CRecorderSettingsDialog.h"
#include "app/CVeskoApp.h"
#include "app/CVeskoDoc.h"
#include "app/CZivaCommonDoc.h"

#include "framework/app/CBartender.h"
#include "platform/Errors.h"
#include "platform/scsi/SimulatedDrive.h"
#include "recording/CRecorder.h"
#include "recording/URecorder.h"
#include "support/TestFiles.h"
#include "support/ui/ChooserAnswerer.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QSpinBox>
#include <QTimer>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using testing::ElementsAre;

namespace {

std::string Touch(const fs::path& path)
{
    fs::create_directories(path.parent_path());
    // The unnamed stream closes at the end of this statement, so the content is on disk before the
    // path is returned.
    std::ofstream(path) << "project";
    return path.string();
}

// What the recent menu shows, top down, separators as "-".
std::vector<QString> MenuItems()
{
    std::vector<QString> items;
    // Texts are taken as the action holds them, so an ampersand in a project's name comes out
    // doubled.
    for (const QAction* action : gBartender->FindMacMenu(kRecentMenuID)->actions())
        items.push_back(action->isSeparator() ? QStringLiteral("-") : action->text());
    return items;
}

}  // namespace

// The list runs from oldest to newest and the menu the other way. Adding summer, party, winter
// gives that list, but a menu of winter, party, summer. The two Holiday projects show full paths
// because their names alone would look the same.
TEST(RecentProjects, ProjectsOfOneNameShowTheirPathsAndEachIsListedOnce)
{
    TempFolder folder;
    const std::string summer = Touch(folder / "2024" / "Holiday.disc");
    const std::string winter = Touch(folder / "2025" / "Holiday.disc");
    const std::string party = Touch(folder / "Party & Friends.disc");
    StartedApp<CVeskoApp> app;
    EXPECT_THAT(MenuItems(), ElementsAre(QStringLiteral("Clear Menu")));
    gBartender->UpdateAllMenus();
    EXPECT_FALSE(gBartender->IsCmdEnabled(cmdClearRecent)) << "nothing to clear";

    EXPECT_TRUE(app->NewRecentProject(summer));
    // While no other project has this name, the menu shows it without folder and extension.
    EXPECT_THAT(MenuItems(),
                ElementsAre(QStringLiteral("Holiday"), QStringLiteral("-"), QStringLiteral("Clear Menu")));
    EXPECT_TRUE(app->NewRecentProject(party));
    EXPECT_TRUE(app->NewRecentProject(winter));
    // A path already listed is refused and keeps its place: summer is still the oldest entry in
    // the list checked below.
    EXPECT_FALSE(app->NewRecentProject(summer)) << "already listed";
    EXPECT_FALSE(app->NewRecentProject((folder / "2024").string())) << "a folder is no project";
    EXPECT_FALSE(app->NewRecentProject((folder / "gone.disc").string()));
    EXPECT_THAT(app->GetRecentProjects(), ElementsAre(summer, party, winter));
    // Qt takes a single ampersand in a menu text as a shortcut mark; two of them show as one.
    EXPECT_THAT(MenuItems(), ElementsAre(QString::fromStdString(winter), QStringLiteral("Party && Friends"),
                                         QString::fromStdString(summer), QStringLiteral("-"),
                                         QStringLiteral("Clear Menu")));
    gBartender->UpdateAllMenus();
    EXPECT_TRUE(gBartender->IsCmdEnabled(cmdClearRecent));
    // The commands for recent projects are numbered in a row, so with three projects the last one
    // is at offset 2.
    EXPECT_TRUE(gBartender->IsCmdEnabled(cmdOpenRecentFirst + 2));

    app->DoCommand(cmdClearRecent);
    EXPECT_TRUE(app->GetRecentProjects().empty());
    EXPECT_THAT(MenuItems(), ElementsAre(QStringLiteral("Clear Menu")));
}

TEST(RecentProjects, AProjectDeletedOrReplacedByAFolderIsGoneAtTheNextStart)
{
    TempFolder folder;
    const std::string kept = Touch(folder / "Kept.disc");
    const std::string deleted = Touch(folder / "Deleted.disc");
    const std::string replaced = Touch(folder / "Replaced.disc");
    {
        // The first app ends with this block, so the second can know the three projects only from
        // what was stored.
        StartedApp<CVeskoApp> app;
        for (const std::string& path : {kept, deleted, replaced})
            EXPECT_TRUE(app->NewRecentProject(path));
        app->Exit();
    }
    fs::remove(deleted);
    fs::remove(replaced);
    // The path exists again, but as a folder. A check for mere existence at the start would keep
    // it.
    fs::create_directory(replaced);
    StartedApp<CVeskoApp> app;
    EXPECT_THAT(app->GetRecentProjects(), ElementsAre(kept));
    EXPECT_THAT(MenuItems(),
                ElementsAre(QStringLiteral("Kept"), QStringLiteral("-"), QStringLiteral("Clear Menu")));
    app->Exit();
}

// Projects saved and opened are listed as the user meets them, the newest on top and each once, are kept
// for the next start, and choosing one opens it.
TEST(RecentProjects, SavedAndOpenedProjectsAreListedAndChoosingOneOpensIt)
{
    TempFolder folder;
    const fs::path trip = folder / "Trip.disc";
    const fs::path party = folder / "Party.disc";
    {
        StartedApp<CVeskoApp> app;
        app->CreateDocument();
        auto* document = CZivaCommonDoc::GetMain<CVeskoDoc>(true);
        // Saving twice under different names leaves two project files and the document on the
        // second, Party.
        ASSERT_TRUE(document->DoSaveAs(TFSSpec::FromPOSIXPath(trip.string())));
        ASSERT_TRUE(document->DoSaveAs(TFSSpec::FromPOSIXPath(party.string())));
        EXPECT_THAT(app->GetRecentProjects(), ElementsAre(trip.string(), party.string()));
        EXPECT_THAT(MenuItems(), ElementsAre(QStringLiteral("Party"), QStringLiteral("Trip"),
                                             QStringLiteral("-"), QStringLiteral("Clear Menu")));
        gBartender->UpdateAllMenus();
        // The offset counts in the order of GetRecentProjects, not of the menu. With the list
        // Trip, Party, offset 0 is Trip, the lower of the two menu items.
        ASSERT_TRUE(gBartender->IsCmdEnabled(cmdOpenRecentFirst));
        // The older project, chosen from the menu, opens and moves to the top.
        app->DoCommand(cmdOpenRecentFirst);
        // The project opens into the main document that is already there, so the pointer taken
        // before is still the one to ask.
        ASSERT_NE(document->GetFile(), nullptr);
        EXPECT_EQ(document->GetFile()->GetFSSpec().GetPOSIXPath(), trip.string());
        EXPECT_THAT(app->GetRecentProjects(), ElementsAre(party.string(), trip.string()));
        EXPECT_THAT(MenuItems(), ElementsAre(QStringLiteral("Trip"), QStringLiteral("Party"),
                                             QStringLiteral("-"), QStringLiteral("Clear Menu")));
        // Saving again lists it once.
        ASSERT_TRUE(document->DoSave());
        EXPECT_EQ(app->GetRecentProjects().size(), 2u);
        app->Exit();
    }
    StartedApp<CVeskoApp> next;
    EXPECT_THAT(next->GetRecentProjects(), ElementsAre(party.string(), trip.string()));
    next->Exit();
}

TEST(AppKeys, OptionSTogglesSimulatedWritingOnlyWithARecorderThatCan)
{
    TempFolder folder;
    const std::string state = (folder / "drive.state").string();
    // The simulated drive is a state file named by an environment variable. Both must be in place
    // before the recorders are looked for.
    ASSERT_EQ(platform::scsi::CreateSimulatedMedium(state, platform::scsi::MediumKind::kDvdMinusRw, 4096),
              kNoErr);
    ::setenv(platform::scsi::kSimulatedDrivesVariable, state.c_str(), 1);
    StartedApp<CVeskoApp> app;
    EventRecord optionS;
    optionS.modifiers = kOptionKeyMask;

    URecorder::SetCurrentRecorder(nullptr);
    app->DoKeyDown('s', 1, optionS);
    EXPECT_FALSE(CRecorder::GetSimulationMode()) << "no recorder";

    app->InitRecorders();
    ASSERT_NE(gRecorder, nullptr);
    // The expectations follow what the recorder says of itself, so they hold for one that can
    // simulate and for one that cannot, where the key changes nothing.
    const bool can = gRecorder->HasSimulationMode();
    app->DoKeyDown('s', 1, optionS);
    EXPECT_EQ(CRecorder::GetSimulationMode(), can);
    gBartender->UpdateAllMenus();
    EXPECT_EQ(gBartender->IsCmdEnabled(cmdSimulationMode), can);
    EXPECT_EQ(gBartender->IsCmdChecked(cmdSimulationMode), can);
    EXPECT_TRUE(gBartender->IsCmdEnabled(cmdEject));
    EXPECT_TRUE(gBartender->IsCmdEnabled(cmdDiscInfo));
    EXPECT_TRUE(gBartender->IsCmdEnabled(cmdCompare));
    EXPECT_TRUE(gBartender->IsCmdEnabled(cmdRecorderInfo));
    // No update address is set: there is nothing to check for, and no command for it.
    int16_t updatesMenu = 0, updatesItem = 0;
    EXPECT_FALSE(gBartender->FindMenuItem(cmdCheckForUpdates, &updatesMenu, &updatesItem));
    EXPECT_EQ(gBartender->IsCmdEnabled(cmdEraseDisc), gRecorder->CanBlank());
    // The second press takes the mode back, which also leaves this static setting off for later
    // tests.
    app->DoKeyDown('s', 1, optionS);
    EXPECT_FALSE(CRecorder::GetSimulationMode());
    // The recorder is let go before the simulated drives it was found on.
    URecorder::SetCurrentRecorder(nullptr);
    ForgetSimulatedDrives();
}

TEST(AppKeys, CommandOptionControlDeleteMakesAFreshMainDocument)
{
    StartedApp<CVeskoApp> app;
    app->CreateDocument();
    CZivaCommonDoc* first = CZivaCommonDoc::GetMain(true);
    EventRecord reset;
    reset.modifiers = kOptionKeyMask | kControlKeyMask;
    app->DoKeyDown(8, 51, reset);
    EXPECT_EQ(CZivaCommonDoc::GetMain(true), first) << "without the command key nothing happens";
    reset.modifiers |= kCommandKeyMask;
    app->DoKeyDown(8, 51, reset);
    // The new document is not compared with the first, because a new object may get the address of
    // a deleted one. Exactly one document, with a window, is checked instead.
    ASSERT_EQ(CZivaCommonDoc::GetDocuments().size(), 1u);
    EXPECT_NE(CZivaCommonDoc::GetMain<CVeskoDoc>(true)->GetWindow(), nullptr);
}

TEST(AppCommands, RecorderSettingsOpensTheRecorderSheetAlsoWithoutARecorder)
{
    StartedApp<CVeskoApp> app;
    URecorder::SetCurrentRecorder(nullptr);
    gBartender->UpdateAllMenus();
    EXPECT_TRUE(gBartender->IsCmdEnabled(cmdRecorderInfo));
    bool shown = false;
    // Both flags start at the value that fails, so the test cannot pass if the timer's function
    // never reaches the sheet.
    bool copiesEnabled = true;
    // The command returns only after the sheet is closed. The timer is therefore set before it,
    // fires while the sheet is up, and ends it with reject().
    QTimer::singleShot(300, [&] {
        auto* sheet = dynamic_cast<CRecorderSettingsDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(sheet, nullptr);
        shown = true;
        auto* copies = sheet->findChild<QSpinBox*>("Rcps");
        ASSERT_NE(copies, nullptr);
        copiesEnabled = copies->isEnabled();
        sheet->reject();
    });
    app->DoCommand(cmdRecorderInfo);
    EXPECT_TRUE(shown);
    EXPECT_FALSE(copiesEnabled) << "the number of copies belongs to a disc, and none is being written";
}

// The choosers are titled in plain words, and Open offers the kinds of image this program reads, by the
// names they have here: no other system's name for a plain image.
TEST(AppCommands, TheChoosersOfferWhatTheProgramOpensUnderTitlesInPlainWords)
{
    StartedApp<CVeskoApp> app;
    // Answers the choosers in place of a user and records what each one offered. Both calls below
    // return false, so the chosen file is not looked at.
    ChooserAnswerer seen;
    TFSSpec chosen;
    EXPECT_FALSE(app->ChooseFile(&chosen));
    app->CreateDocument();
    EXPECT_FALSE(CZivaCommonDoc::GetMain(true)->PickFileName(&chosen));
    // Entry 0 is the Open chooser and entry 1 the save chooser, in the order of the calls.
    ASSERT_EQ(seen.titles.size(), 2u);
    for (const QString& title : seen.titles)
        EXPECT_FALSE(title.endsWith(u':')) << title.toStdString();
    // A new document copies a DVD; its save offers projects, under a name that is one.
    EXPECT_EQ(seen.titles[1], QStringLiteral("Save Copy Project"));
    EXPECT_THAT(seen.filters[1].toStdString(), testing::StartsWith("Projects (*.disc)"));
    EXPECT_TRUE(seen.offeredNames[1].endsWith(QStringLiteral(".disc"))) << seen.offeredNames[1].toStdString();
    const std::string open = seen.filters[0].toStdString();
    for (const char* offered : {"*.iso", "*.img", "*.udf", "*.dmg", "*.nrg"})
        EXPECT_THAT(open, testing::HasSubstr(offered));
    for (const char* foreign : {"*.toast", "*.cdr", "*.dvd"})
        EXPECT_THAT(open, testing::Not(testing::HasSubstr(foreign)));
}
