// The slideshow editor: its duration menu, its commands, keys and idle previews over slideshows of
// grainy photographs made by ImageMagick, and once under Xvfb with real clicks and keys. The
// SlideshowEditorDisplay suite runs the OnSlideshowEditorDisplay test in a child on Xvfb and openbox;
// pictures go into the folder that EDITORS_SHOTS names, when it is set.
#include "videodisc/ui/CSlideshowDialog.h"

#include "EditorFixtures.h"
#include "framework/app/CApplication.h"
#include "framework/views/CWindow.h"
#include "platform/windowing/Events.h"
#include "support/TestFiles.h"
#include "support/ui/AlertLog.h"
#include "videodisc/VeskoMediaAssetList.h"
#include "videodisc/VeskoMediaAssetSlideshow.h"
#include "videodisc/ui/MediaAssetEditors.h"
#include "videodisc/ui/TMediaAssetTable.h"
#include "views/dnd/CDropArea.h"
#include "views/tables/TTableViewCell.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListView>
#include <QTabBar>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <fstream>

namespace {

namespace fs = std::filesystem;
using namespace listeditor;
using Dialog = CSlideshowDialog;

// The two directions are not inverses. Items 3 and 5 both give 5 seconds, but 5 seconds shows as
// item 3, so a value stored through item 5 comes back as item 3.
TEST(SlideshowEditor, TheDurationMenuMapsItemsToSecondsAndBack)
{
    const std::pair<int32_t, int32_t> chosen[] = {{1, 1}, {2, 3}, {3, 5}, {4, 10}, {5, 5}, {6, -1}};
    for (const auto& [item, seconds] : chosen)
        EXPECT_EQ(Dialog::SecondsForDurationItem(item), seconds) << item;
    // Stored values need not be ones the menu offers, so these cases pin the cut-offs: 2 still
    // shows as 1 second, 4 and 7 show as 5 seconds, and 8 and above show as 10. Both negative
    // values show as item 6, and 0 shows as the shortest time.
    const std::pair<int32_t, int32_t> shown[] = {{-1, 6}, {-7, 6}, {0, 1}, {1, 1}, {2, 1},  {3, 2},
                                                 {4, 3},  {5, 3},  {7, 3}, {8, 4}, {10, 4}, {60, 4}};
    for (const auto& [seconds, item] : shown)
        EXPECT_EQ(Dialog::DurationItemForSeconds(seconds), item) << seconds;
}

// A slideshow of numbered pictures in a folder of the test's own, and the application of the sheet.
struct Show {
    explicit Show(int slides)
    {
        app.InitializeApp();
        for (int slide = 1; slide <= slides; ++slide)
            slideshow.AddSlide(editors::AssetOf(Picture(slide)));
        slideshow.SetSecondsBetweenSlides(5);
    }
    // Makes the picture on the first call for a number and afterwards just returns its path. That
    // is why a test can call this again to damage or copy a slide's file without a new picture
    // being drawn. Odd numbers are landscape and even ones portrait.
    fs::path Picture(int number)
    {
        // Adding 100 keeps the numbers at three digits, so sorting by name also sorts by number: 9
        // becomes "Beach 109.jpg". Without it "Beach 10" would sort before "Beach 9".
        const fs::path file = temp / ("Beach " + std::to_string(100 + number) + ".jpg");
        if (!fs::exists(file))
            editors::MakePicture(file, number, number % 2 ? "400x300" : "300x400");
        return file;
    }
    VeskoMediaAssetList& Slides() { return *slideshow.GetSlideList(); }
    // Members are destroyed in reverse order, so the slideshow goes first, then the folder with
    // its files, and the application last.
    CApplication app;
    TempFolder temp;
    VeskoMediaAssetSlideshow slideshow;
};

// Sets up the sheet without running it, so the tests call its handlers directly. The dialog goes
// on changing the slideshow it was given, so a test declares its Show first and the Editor is
// destroyed before it.
struct Editor {
    explicit Editor(Show& show) { dialog.ISlideshowDialog(show.slideshow, false, false); }
    TMediaAssetTable& Table() { return *dialog.GetTable(); }
    CHIView View(const THIViewID& id) { return dialog.GetNibDialog()->FindHIView(id, true); }
    // Sends a key press straight to the dialog. The key code is passed as 0, so in these tests the
    // dialog can tell keys apart only by character and modifiers.
    void Key(char character, uint16_t modifiers = 0)
    {
        EventRecord event;
        event.what = keyDown;
        event.modifiers = modifiers;
        dialog.DoKeyDown(character, 0, event);
    }
    Dialog dialog;
};

TEST(SlideshowEditor, PreviewsAreMadeOneAnIdleTurnAndAPictureThatFailsIsNotRetried)
{
    Show show(4);
    // The second picture was damaged after it was added: its preview cannot be made.
    std::ofstream(show.Picture(2), std::ios::trunc) << "not a picture any more";
    Editor editor(show);
    // Whatever previews were made while adding slides or opening the sheet are dropped, so all
    // four are due when the idle turns begin.
    for (int slide = 1; slide <= 4; ++slide)
        show.Slides().GetNthAsset(slide)->ForgetPreview();
    int32_t sleep = 0;
    // Four slides take exactly four busy turns. The damaged second one uses up a turn like the
    // others, and its failure must not stop slides 3 and 4 from being reached.
    for (int turn = 1; turn <= 4; ++turn) {
        editor.dialog.Dawdle(&sleep);
        EXPECT_EQ(sleep, kBusyIdleTicks) << turn;
    }
    // The fifth turn is the proof that the failure is remembered: slide 2 still has no preview,
    // yet the dialog rests. If it were tried again, this turn would report busy.
    editor.dialog.Dawdle(&sleep);
    EXPECT_EQ(sleep, kRestingIdleTicks);
    EXPECT_TRUE(show.Slides().GetNthAsset(2)->GetPreview().isNull());
    for (int slide : {1, 3, 4})
        EXPECT_FALSE(show.Slides().GetNthAsset(slide)->GetPreview().isNull()) << slide;
    // A picture added later still gets its turn.
    std::vector<TFSSpec> more{TFSSpec::FromPOSIXPath(show.Picture(5).string())};
    editor.Table().DoAddTFSSpecList(more, -1, kMostItems, nullptr, true, nullptr, false);
    // Adding the file may already have produced a preview, which would leave the next idle turn
    // with nothing to do.
    show.Slides().GetNthAsset(5)->ForgetPreview();
    editor.dialog.Dawdle(&sleep);
    EXPECT_EQ(sleep, kBusyIdleTicks);
    EXPECT_FALSE(show.Slides().GetNthAsset(5)->GetPreview().isNull());
    editor.dialog.Dawdle(&sleep);
    EXPECT_EQ(sleep, kRestingIdleTicks);
}

TEST(SlideshowEditor, TheButtonsFollowTheSelectionAndRemoveTakesSlidesFromTheBottomUp)
{
    Show show(5);
    Editor editor(show);
    ASSERT_EQ(editor.Table().GetNumRows(), 5);
    const CHIView remove = editor.View(kRemoveID);
    const CHIView menuSlide = editor.View(kMenuItemID);
    EXPECT_FALSE(remove.IsEnabled());
    EXPECT_FALSE(menuSlide.IsEnabled());
    // The second argument of SelectCell decides whether the row replaces the selection (false) or
    // joins it (true).
    editor.Table().SelectCell(2, false, true);
    EXPECT_TRUE(remove.IsEnabled());
    EXPECT_TRUE(menuSlide.IsEnabled());
    // Rows 2, 4 and 5 are now selected, with a gap at 3. Removing works for several slides, but
    // the menu's slide has to be a single one, so that button goes off.
    editor.Table().SelectCell(4, true, true);
    editor.Table().SelectCell(5, true, true);
    EXPECT_TRUE(remove.IsEnabled());
    EXPECT_FALSE(menuSlide.IsEnabled());

    // The pointers are kept to compare identity after the removal. Slides 1 and 3 are not
    // selected, so they stay alive.
    VeskoMediaAsset* const first = show.Slides().GetNthAsset(1);
    VeskoMediaAsset* const third = show.Slides().GetNthAsset(3);
    // The order matters because each removal renumbers the slides below it. Going 5, 4, 2 leaves
    // slides 1 and 3. Going from the top, removing 2 would move the old slide 5 to place 4, so the
    // next step would take that one and the old slide 4 would survive.
    editor.dialog.ProcessHICommand(kCmdRemove);
    ASSERT_EQ(show.slideshow.GetNumberOfItems(), 2);
    EXPECT_EQ(show.Slides().GetNthAsset(1), first);
    EXPECT_EQ(show.Slides().GetNthAsset(2), third);
    EXPECT_EQ(editor.Table().GetNumRows(), 2);
    // The selection went with the removed rows, so the button has nothing left to act on.
    EXPECT_FALSE(remove.IsEnabled());
    // The slideshow's lines follow at once.
    EXPECT_EQ(editor.View(assetinfo::kDescription2ID).GetEditText().Ref(),
              show.slideshow.GetAssetDescription(2).Ref());
}

TEST(SlideshowEditor, DurationMenuSlideAndPictureClickReachTheSlideshow)
{
    Show show(3);
    show.slideshow.SetSecondsBetweenSlides(7);
    Editor editor(show);
    const CHIView duration = editor.View(kDurationID);
    EXPECT_EQ(duration.GetValue(), 3);  // 7 seconds shows as 5
    // Setting the control's value is followed by the command that a real choice would send. Item 4
    // stands for 10 seconds.
    duration.SetValue(4);
    editor.dialog.ProcessHICommand(kCmdDuration);
    EXPECT_EQ(show.slideshow.GetSecondsBetweenSlides(), 10);
    EXPECT_EQ(editor.View(assetinfo::kDescription3ID).GetEditText().Ref(),
              show.slideshow.GetAssetDescription(3).Ref());
    // The hidden items only show stored values.
    auto* const menu = qobject_cast<QComboBox*>(duration.Get());
    auto* const rows = qobject_cast<QListView*>(menu->view());
    ASSERT_NE(rows, nullptr);
    // Rows count from 0 and menu items from 1, so row 3 is item 4 (10 seconds), while the hidden
    // rows 4 and 5 are items 5 and 6, which give 5 and -1.
    EXPECT_FALSE(rows->isRowHidden(3));
    EXPECT_TRUE(rows->isRowHidden(4));
    EXPECT_TRUE(rows->isRowHidden(5));

    editor.Table().SelectCell(3, false, true);
    editor.dialog.ProcessHICommand(kCmdMenuItem);
    EXPECT_EQ(show.slideshow.KeySlide(), 3);
    EXPECT_EQ(show.slideshow.GetPreview(), show.Slides().GetNthAsset(3)->GetPreview());
    // Selecting slide 1 first makes the next check meaningful: the command for a click on the
    // picture has to bring the selection back to key slide 3, and replace slide 1 rather than join
    // it.
    editor.Table().SelectCell(1, false, true);
    editor.dialog.ProcessHICommand(kCmdPreview);
    EXPECT_EQ(editor.Table().GetFirstSelectedIndex(), 3);
    EXPECT_EQ(editor.Table().GetNumSelectedCells(), 1);
}

TEST(SlideshowEditor, ArrowsMoveAndExtendTheSelectionAndDeleteRemovesOnlyOnThePicturesTab)
{
    Show show(4);
    Editor editor(show);
    auto* const tabs = qobject_cast<QTabWidget*>(editor.View(kTabsID).Get());
    // The tab constants count from 1 and QTabWidget from 0, hence the subtraction here and below.
    tabs->setCurrentIndex(kListTab - 1);
    editor.Table().SelectCell(1, false, true);
    editor.Key(char(kDownArrowCharCode));
    EXPECT_EQ(editor.Table().GetFirstSelectedIndex(), 2);
    // With Shift the selection grows from row 2 to rows 2 and 3. The plain Up that follows must
    // shrink it to one row, so the backspace then takes one slide of the four.
    editor.Key(char(kDownArrowCharCode), shiftKey);
    EXPECT_EQ(editor.Table().GetNumSelectedCells(), 2);
    EXPECT_EQ(editor.Table().GetLastSelectedIndex(), 3);
    editor.Key(char(kUpArrowCharCode));
    EXPECT_EQ(editor.Table().GetNumSelectedCells(), 1);
    editor.Key(char(kBackspaceCharCode));
    EXPECT_EQ(show.slideshow.GetNumberOfItems(), 3);
    // An auto-repeated key with Ctrl held is dropped.
    EventRecord held;
    held.what = autoKey;
    held.modifiers = cmdKey;
    editor.dialog.DoAutoKey(char(kBackspaceCharCode), 0, held);
    EXPECT_EQ(show.slideshow.GetNumberOfItems(), 3);

    tabs->setCurrentIndex(kInfoTab - 1);
    // A slide is selected here on purpose. With an empty selection the count would stay at 3
    // whatever the tab, so the check would prove nothing.
    editor.Table().SelectCell(1, false, true);
    editor.Key(char(kBackspaceCharCode));
    EXPECT_EQ(show.slideshow.GetNumberOfItems(), 3);
}

TEST(SlideshowEditor, DroppedFilesJoinWhereTheyLandSortedByNameUpToNinetyNine)
{
    AlertLog alerts;
    Show show(2);
    Editor editor(show);
    CDropData drop;
    drop.kind = flavors::kFiles;
    // Index 2 puts the files in front of the present second slide, which therefore ends up last.
    drop.insertionIndex = 2;
    // The files are handed over out of order, so the ascending names below can come only from
    // sorting.
    for (int number : {9, 7, 8})
        drop.files.push_back(TFSSpec::FromPOSIXPath(show.Picture(number).string()));
    editor.dialog.DoAcceptDropData(&drop, drop.insertionIndex);
    ASSERT_EQ(show.slideshow.GetNumberOfItems(), 5);
    const char* const order[] = {"Beach 101.jpg", "Beach 107.jpg", "Beach 108.jpg", "Beach 109.jpg",
                                 "Beach 102.jpg"};
    for (int slide = 1; slide <= 5; ++slide)
        EXPECT_EQ(show.Slides().GetNthAsset(slide)->GetFileInfo()->GetFSSpec().GetName().UTF8(),
                  order[slide - 1]);

    // Another flavour adds nothing.
    CDropData text;
    text.kind = uint32_t(platform::FourCharCode("TEXT"));
    editor.dialog.DoAcceptDropData(&text, 1);
    EXPECT_EQ(show.slideshow.GetNumberOfItems(), 5);

    // A full slideshow takes no more than 99 pictures.
    std::vector<TFSSpec> many;
    // Five slides are there already, so 96 more would make 101. The last two must be turned away
    // while the other 94 still join.
    for (int copy = 1; copy <= 96; ++copy) {
        const fs::path file = show.temp / ("Copy " + std::to_string(copy) + ".jpg");
        fs::copy_file(show.Picture(1), file);
        many.push_back(TFSSpec::FromPOSIXPath(file.string()));
    }
    CDropData full;
    full.kind = flavors::kFiles;
    full.files = many;
    editor.dialog.DoAcceptDropData(&full, -1);
    EXPECT_EQ(show.slideshow.GetNumberOfItems(), kMostItems);
    // The table must stop at the same count as the slideshow, or its rows would no longer match
    // the slides.
    EXPECT_EQ(editor.Table().GetNumRows(), kMostItems);
}

TEST(SlideshowEditor, TheSlideshowsEditorRunsFromTheItemAndRemembersItsTab)
{
    Show show(2);
    InstallMediaAssetEditors();
    // One run of the editor: the command that ends it, the tab in front at that moment, and what
    // DoEdit must then return.
    struct Case {
        uint32_t command;
        int tab;
        int32_t navigation;
    };
    const Case cases[] = {{assetinfo::kCmdNext, kInfoTab, assetinfo::kGoNext},
                          {CDialogDirector::kHICommandOK, kListTab, assetinfo::kStay}};
    int openedOn = 0;
    for (const Case& c : cases) {
        // The steps are handed over before DoEdit because DoEdit does not return until the editor
        // is closed. They run while it is up, and the command at their end closes it.
        editors::WhenUp([] { return VeskoMediaAssetInfoDialog::GetCurrent(); },
                        [&](CNibDialog& window) {
                            auto* const tabs =
                                qobject_cast<QTabWidget*>(window.FindHIView(kTabsID, true).Get());
                            // Each run overwrites this, so after the loop it holds the tab on
                            // which the second run opened.
                            openedOn = tabs->currentIndex() + 1;
                            tabs->setCurrentIndex(c.tab - 1);
                            window.FindHIView(assetinfo::kDescription1ID, true)
                                .SetEditText(TCFString("Summer by the sea"));
                            VeskoMediaAssetInfoDialog::GetCurrent()->ProcessHICommand(c.command);
                        });
        EXPECT_EQ(show.slideshow.DoEdit(true, true), c.navigation);
        EXPECT_EQ(Dialog::GetRememberedTab(), c.tab);
        // The new description must be kept whether the user leaves with Next or with OK.
        EXPECT_EQ(show.slideshow.GetAssetDescription(1).UTF8(), "Summer by the sea");
    }
    EXPECT_EQ(openedOn, kInfoTab);  // the second run opened where the first ended
}

TEST(OnSlideshowEditorDisplay, PicturesAreChosenRemovedAndTimedWithRealInput)
{
    if (!OnX())
        GTEST_SKIP() << "needs an X display";
    UseChildDisplay("SLIDESHOW_EDITOR_DISPLAY");
    Show show(6);
    show.slideshow.SetAssetDescription(1, TCFString("Summer by the sea"));
    const Rect bounds{60, 60, 620, 820};
    CWindow parent(&bounds, false, CWindow::kDocumentProc, false, false, nullptr);
    parent.GetMacWindow()->setWindowTitle(QStringLiteral("Holiday"));
    parent.GetMacWindow()->show();
    ASSERT_TRUE(xdisplay::WaitUntilSettled(parent.GetMacWindow()));

    // These are filled in while the dialog is up and checked after it has closed. They must
    // therefore outlive the steps, which hold them by reference.
    int rowsSeen = 0;
    int32_t modeSeen = 0;
    bool infoShown = false;
    editors::WhenUp([] { return VeskoMediaAssetInfoDialog::GetCurrent(); },
                    [&](CNibDialog& window) {
                        // The cast is unchecked. It holds because the slideshow's editor is the
                        // one dialog this test opens.
                        auto* const editor = static_cast<Dialog*>(VeskoMediaAssetInfoDialog::GetCurrent());
                        TMediaAssetTable& table = *editor->GetTable();
                        rowsSeen = table.GetNumRows();
                        RunEventsFor(300);
                        editors::Shot(window.GetMacWindow(), "slideshow-editor");
                        xdisplay::Screenshot(QStringLiteral("slideshow-editor-screen.png"));
                        // Click the second picture, extend to the third with Shift+Down and delete both.
                        QWidget* second = table.GetCell(2)->GetView();
                        xdisplay::ClickAt(second, second->width() - 40, second->height() / 2);
                        RunEventsFor(400);  // past the double-click time
                        // Rows 2 and 3 are selected after this, so one Delete brings six slides
                        // down to four. It has to happen before the information tab is opened,
                        // since Delete removes slides only on the pictures tab.
                        xdisplay::PressKey(QStringLiteral("shift+Down"));
                        RunEventsFor(100);
                        xdisplay::PressKey(QStringLiteral("Delete"));
                        RunEventsFor(200);
                        // Each picture for ten seconds: the menu by keyboard.
                        editors::Click(window, kDurationID);
                        // The slideshow starts at 5 seconds, so the 10 seconds checked at the end
                        // show that these keys landed on item 4 and that the choice was stored.
                        xdisplay::PressKey(QStringLiteral("End"));
                        xdisplay::PressKey(QStringLiteral("Up"));
                        xdisplay::PressKey(QStringLiteral("Return"));
                        RunEventsFor(200);
                        // The list layout.
                        QWidget* modes = window.FindHIView(kViewModeID, true).Get();
                        // Three quarters of the way across lies in the right half of the control,
                        // where the list layout is chosen.
                        xdisplay::ClickAt(modes, modes->width() * 3 / 4, modes->height() / 2);
                        RunEventsFor(300);
                        editors::Shot(window.GetMacWindow(), "slideshow-editor-list");
                        modeSeen = table.GetTableMode();
                        // The information tab, by a click on its title.
                        auto* const tabs = qobject_cast<QTabWidget*>(window.FindHIView(kTabsID, true).Get());
                        // tabRect answers in the tab bar's own coordinates, so the click is aimed
                        // at the tab bar and not at the tab widget.
                        const QRect infoTab = tabs->tabBar()->tabRect(0);
                        xdisplay::ClickAt(tabs->tabBar(), infoTab.center().x(), infoTab.center().y());
                        RunEventsFor(200);
                        infoShown = tabs->currentIndex() == 0;
                        editors::Shot(window.GetMacWindow(), "slideshow-editor-info");
                        editors::Click(window, THIViewID{uint32_t(platform::FourCharCode("okay")), 0});
                    });
    // Blocks until the click on OK in the steps above, so the checks below see the finished
    // slideshow.
    EXPECT_EQ(Dialog::DoSlideshowDialog(show.slideshow, false, false), assetinfo::kStay);
    EXPECT_EQ(rowsSeen, 6);
    EXPECT_EQ(show.slideshow.GetNumberOfItems(), 4);
    EXPECT_EQ(show.slideshow.GetSecondsBetweenSlides(), 10);
    EXPECT_EQ(modeSeen, assettable::kListMode);
    EXPECT_TRUE(infoShown);
    EXPECT_EQ(Dialog::GetRememberedTab(), kInfoTab);
}

TEST(SlideshowEditorDisplay, UnderXvfbWithAWindowManager)
{
    // The variable's name must be the one the child test passes to UseChildDisplay, and the filter
    // must match that test's suite.
    RunChildOnXvfb("OnSlideshowEditorDisplay.*", "SLIDESHOW_EDITOR_DISPLAY", 5230,
                   {"Xvfb", "openbox", "xdotool"});
}

}  // namespace
