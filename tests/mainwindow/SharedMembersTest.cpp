// The small shared members of the main window: the progress interface's defaults and how calls through
// it reach the displays, the progress view's levels, the data-disc kinds' menu texts and the
// controller base's defaults.
#include "DataDiscFixture.h"
#include "core/CProgressIndicator.h"
#include "core/LException.h"
#include "framework/app/CApplication.h"
#include "framework/app/CBartender.h"
#include "framework/app/Globals.h"
#include "mainwindow/CProgressDLOG.h"
#include "mainwindow/CThermometerPane.h"
#include "mainwindow/CV5UIControllerDVD.h"
#include "mainwindow/MainWindowShared.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using datadiscfixture::Document;

constexpr int16_t kAppleMenu = 1;

// A display that shows nothing and only counts its own destruction.
class CountedIndicator : public CProgressIndicator {
public:
    // The counter belongs to the test and must outlive the indicator, whose destructor writes to
    // it.
    explicit CountedIndicator(int* destroyed) : fDestroyed(destroyed) {}
    ~CountedIndicator() override { ++*fDestroyed; }

private:
    int* fDestroyed;
};

TEST(ProgressInterface, EveryDefaultIsSilentAndDestroyReleasesOnlyARealObject)
{
    int destroyed = 0;
    // Held by a plain pointer because DestroyIfAny releases it at the end. The calls below include
    // a check after Cancel, which must stay silent here though a dialog would throw, and one Pop
    // more than there were Pushes.
    CProgressIndicator* indicator = new CountedIndicator(&destroyed);
    // None of the defaults may throw: a job hands a plain indicator when nobody watches.
    EXPECT_NO_THROW({
        indicator->CheckCancelCondition();
        indicator->Cancel();
        indicator->CheckCancelCondition();
        indicator->SetTotalToDo(4'173'824);
        indicator->UpdateProgress(16);
        indicator->SetProgress(32);
        indicator->DelayProgressUpdate();
        indicator->UpdateQtzString();
        indicator->Update();
        indicator->Push();
        indicator->Pop();
        indicator->Pop();
        indicator->SetString(TCFString("Writing"), true);
        indicator->SetIndString(8162, 1);
        indicator->WaitUntilStringWasVisible();
        indicator->SetMediaStructureType(2);
        indicator->StartCounting(1, 10);
        indicator->SetCounter(5);
        indicator->UpdateCounter(1);
        indicator->StopCounting();
        indicator->SetTimer(1.5);
        indicator->BringUp();
        indicator->BringDown();
    });
    // Neither Cancel nor BringDown may release the object; that is left to DestroyIfAny.
    EXPECT_EQ(destroyed, 0);
    // Null is accepted and leaves the count alone, so the 1 below comes from the real object.
    CProgressIndicator::DestroyIfAny(nullptr);
    CProgressIndicator::DestroyIfAny(indicator);
    EXPECT_EQ(destroyed, 1) << "the object's own destructor runs";
}

TEST(ProgressInterface, CallsThroughTheInterfaceReachTheDisplays)
{
    CApplication app;
    app.InitializeApp();

    auto* dialog = new CProgressDLOG;
    dialog->IProgressDLOG(0, false, false);
    // The same pointer serves both displays in turn. After the dialog is deleted, it must not be
    // used until it points at the pane.
    CProgressIndicator* asIndicator = dialog;
    asIndicator->SetTotalToDo(8'547'991'552);
    // The size needs 64 bits: cut to 32 it would read 4,253,024,256.
    EXPECT_EQ(dialog->GetTotalToDo(), 8'547'991'552) << "a dual-layer disc in bytes keeps its size";
    EXPECT_NO_THROW(asIndicator->CheckCancelCondition());
    delete dialog;

    QWidget window;
    const TRect frame(0, 0, 480, 90);
    CThermometerPane* pane = CreateTViewPlus<CThermometerPane>(&frame, &window);
    pane->Reset();
    asIndicator = pane;
    asIndicator->SetTotalToDo(4'173'824);
    asIndicator->SetProgress(100);
    // An assertion that ends the test, because front() of an empty container is undefined.
    ASSERT_FALSE(pane->Levels().empty());
    EXPECT_EQ(pane->Levels().front().totalToDo, 4'173'824);
    EXPECT_EQ(pane->Levels().front().done, 100);
}

TEST(ProgressInterface, ADialogAskedToCancelThrowsAtItsNextCheckOnly)
{
    CApplication app;
    app.InitializeApp();
    CProgressDLOG dialog;
    dialog.IProgressDLOG(0, false, false);
    CProgressIndicator& indicator = dialog;
    for (int check = 0; check < 3; ++check)
        EXPECT_NO_THROW(indicator.CheckCancelCondition()) << "before the cancel, check " << check;
    indicator.Cancel();
    EXPECT_TRUE(dialog.IsStopRequested());
    // The request is not used up by being reported: the second check has to throw as well, so a
    // job that swallows the first exception is still stopped.
    for (int check = 0; check < 2; ++check) {
        try {
            indicator.CheckCancelCondition();
            ADD_FAILURE() << "the cancel was not reported at check " << check;
        } catch (const LException& failure) {
            // Code 1 marks a stop by the user, which callers tell apart from a real failure by
            // this number.
            EXPECT_EQ(failure.GetErrorCode(), 1);
        }
    }

    // Both settings start off after an initialisation with false. Each is then switched on, and
    // the second also off again.
    EXPECT_FALSE(dialog.GetRequestInteractionWhenDone());
    EXPECT_FALSE(dialog.GetUseStandardEventProcessing());
    dialog.RequestInteractionWhenDone(true);
    dialog.UseStandardEventProcessing(true);
    EXPECT_TRUE(dialog.GetRequestInteractionWhenDone());
    EXPECT_TRUE(dialog.GetUseStandardEventProcessing());
    dialog.UseStandardEventProcessing(false);
    EXPECT_FALSE(dialog.GetUseStandardEventProcessing());
}

TEST(ProgressView, LevelsArePushedAtTheFrontStartEmptyAndPopBackToTheOuterOne)
{
    CApplication app;
    app.InitializeApp();
    // A default level has to be all zeros with no text, since Push relies on such a fresh start.
    const CThermometerPane::tThermoInfo fresh;
    EXPECT_EQ(fresh.totalToDo, 0);
    EXPECT_EQ(fresh.done, 0);
    EXPECT_EQ(fresh.rate, 0);
    EXPECT_EQ(fresh.lastShownSeconds, 0);
    EXPECT_TRUE(fresh.text.IsEmpty());

    QWidget window;
    const TRect frame(0, 0, 480, 90);
    CThermometerPane* pane = CreateTViewPlus<CThermometerPane>(&frame, &window);
    pane->Reset();
    pane->SetTotalToDo(1000);
    pane->SetString(TCFString("Copying the titles"), false);
    // Levels are counted relative to this, so the test does not depend on how many Reset leaves.
    const size_t outer = pane->Levels().size();
    pane->Push();
    ASSERT_EQ(pane->Levels().size(), outer + 1);
    EXPECT_EQ(pane->Levels().front().totalToDo, 0) << "a new level starts from nothing";
    // A different total on the inner level, so that finding 1000 after Pop proves the outer level
    // was kept apart from it.
    pane->SetTotalToDo(20);
    pane->Pop();
    ASSERT_EQ(pane->Levels().size(), outer);
    EXPECT_EQ(pane->Levels().front().totalToDo, 1000);

    CThermometerPane::tThermoInfo copy = pane->Levels().front();
    EXPECT_EQ(copy.text.Ref(), pane->Levels().front().text.Ref()) << "a copy keeps its text";
}

// The menu text of 25072 changes only while the disc has no root folder yet.
TEST(DVDController, RenamesTheNewFolderCommandOnlyWhileTheDiscHasNoRootFolder)
{
    CApplication app;
    app.InitializeApp();
    ASSERT_NE(gBartender, nullptr);
    struct Case {
        bool withRoot;
        const char* expected;
    };
    for (const Case& c : {Case{false, "New DVD Folder"}, Case{true, "New Folder"}}) {
        SCOPED_TRACE(c.withRoot ? "with a root folder" : "without a root folder");
        // Inserted anew in each round and removed at its end, so that a rename in the first round
        // cannot carry over into the second.
        gBartender->InsertMenuCmd(CV5UIControllerData::cmdNewFolder, TCFString("New Folder"), kAppleMenu, 1);
        Document document;
        if (c.withRoot)
            document.builder->AddDirectory(nullptr, TCFString("HOLIDAY"));
        // Makes sure the round really has the state it is named for before the menu text is
        // judged.
        ASSERT_EQ(document.builder->GetRoot() != nullptr, c.withRoot);
        CV5UIControllerDVD controller(document, document);
        controller.UpdateMenus();
        EXPECT_EQ(gBartender->GetCmdText(CV5UIControllerData::cmdNewFolder).Ref().toStdString(), c.expected);
        gBartender->RemoveMenuCmd(CV5UIControllerData::cmdNewFolder);
    }
}

TEST(MP3Pane, ItsFileSystemIsWhatTheFileSystemCommandSaysNow)
{
    CApplication app;
    app.InitializeApp();
    ASSERT_NE(gBartender, nullptr);
    CV5MP3Pane pane;
    EXPECT_TRUE(pane.GetFileSystemOptionName(0).IsEmpty()) << "no such command in the menus yet";

    gBartender->InsertMenuCmd(CV5MP3Pane::cmdMP3FileSystem, TCFString("ISO 9660 + Joliet"), kAppleMenu, 1);
    for (const uint8_t type : {uint8_t(0), uint8_t(1), uint8_t(255)})
        EXPECT_EQ(pane.GetFileSystemOptionName(type).Ref().toStdString(), "ISO 9660 + Joliet")
            << "the kind asked for does not matter, type " << int(type);
    // The pane is not told of the change, so it has to look the text up again at each call.
    gBartender->SetCmdText(CV5MP3Pane::cmdMP3FileSystem, TCFString("UDF"));
    EXPECT_EQ(pane.GetFileSystemOptionName(0).Ref().toStdString(), "UDF") << "the current text, not a copy";
    // The bartender is global, so the command is taken out again.
    gBartender->RemoveMenuCmd(CV5MP3Pane::cmdMP3FileSystem);
}

TEST(ModeController, BaseDefaultsAndTheStealListIsKeptNotCopied)
{
    CApplication app;
    app.InitializeApp();
    Document document;
    // The base itself: the data kinds let the media browser add items.
    CV5UIController controller(document, true, {});
    // -1 is no valid kind and gets the same answer as the others.
    for (const int32_t kind : {0, 1, 2, -1})
        EXPECT_FALSE(controller.MediaBrowserCanAddItems(kind)) << kind;
    // The base hooks do nothing, and a drop with a null pointer and 0 must pass through without an
    // exception.
    EXPECT_NO_THROW({
        controller.Suspend();
        controller.PrepareToPreCache();
        controller.DoSimulateDrop(nullptr, 0);
        controller.CreateCustomGUI();
    });
    // Static because the controller keeps a view of this array and no copy: the list must live as
    // long as it is set, and the comparison of data() below depends on it.
    static constexpr uint32_t kButtons[] = {mainviews::kNewFolderButton, mainviews::kPlayerGroup};
    controller.SetStealTheseButtons(kButtons);
    EXPECT_EQ(controller.GetStealTheseButtons().data(), kButtons);
    EXPECT_EQ(controller.GetStealTheseButtons().size(), 2u);
    // An empty list replaces the earlier one; nothing is added up.
    controller.SetStealTheseButtons({});
    EXPECT_TRUE(controller.GetStealTheseButtons().empty());
}

TEST(SummaryColour, SixteenBitLevelsRoundAndStayInRange)
{
    struct Case {
        float component;
        uint16_t level;
    };
    // 0.9 x 65535 is 58981.5 and must become 58982, where cutting off would give 58981. Values
    // below 0 or above 1 are held at the ends and do not wrap round in 16 bits.
    for (const Case& c :
         {Case{0.0f, 0}, Case{1.0f, 65535}, Case{0.9f, 58982}, Case{-0.5f, 0}, Case{2.0f, 65535}}) {
        const RGBColor color = ToRGBColor(tPaneColor{c.component, c.component, c.component, 1});
        EXPECT_EQ(color.red, c.level) << c.component;
        EXPECT_EQ(color.blue, c.level) << c.component;
    }
    // Compares the components with one another, so the shade may change as long as it stays a
    // grey.
    const RGBColor summary = ToRGBColor(k8SummaryTextColor);
    EXPECT_EQ(summary.red, summary.green);
    EXPECT_EQ(summary.green, summary.blue);
}

}  // namespace
