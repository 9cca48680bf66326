// The formats drawer on a real display, switched by real clicks and keys. The test runs in a child of
// this program under Xvfb and openbox of its own; run on its own, without a display, it skips.
#include "FakeFormats.h"
#include "support/ui/XDisplay.h"
#include "views/nib/UIBCarbonRuntime.h"

#include <gmock/gmock.h>

namespace {

using namespace formats_test;
using namespace xdisplay;

constexpr int kFirstRows = 36;  // below the first header
constexpr int kSecondHeader = 102;
constexpr int kSecondRows = 138;

TEST(OnFormatsSelectorDisplay, TheDrawerSwitchesFormatsByMouseAndByKeyboard)
{
    if (!OnX())
        GTEST_SKIP();
    UseChildDisplay("FORMATS_SELECTOR_DISPLAY");
    InstalledTable table;
    TViewRegistrar<TVeskoFormatsSelectorView>::RegisterClass();
    const std::unique_ptr<QWidget> drawer =
        UIBCarbonRuntime::CreateWindowFromNib(TCFString("Formats"), TCFString("Drawer"));
    const CHIView view =
        CHIView(drawer.get()).FindSubview(THIViewID{uint32_t(platform::FourCharCode("fmts")), 1}, true);
    auto* selector = GetTViewFromControl<TVeskoFormatsSelectorView>(view, true);
    RecordingDocument doc(selector);
    selector->SetVeskoDoc(&doc);
    selector->SetSelectedSubtype(0, false);
    drawer->show();
    ASSERT_TRUE(WaitUntilSettled(drawer.get()));
    drawer->activateWindow();
    RunEventsFor(300);

    // The second row of the first tab, then the second tab's header.
    ClickAt(view.Get(), 100, kFirstRows + 21 + 10);
    ASSERT_TRUE(WaitUntil([&] { return doc.subtypes.size() == 1; }));
    EXPECT_EQ(doc.subtypes[0], 1);
    EXPECT_TRUE(doc.marked[0]);
    EXPECT_EQ(selector->GetSelectedSubtype(), 1);
    ClickAt(view.Get(), 100, kSecondHeader + 10);
    ASSERT_TRUE(WaitUntil([&] { return doc.tabs.size() == 1; }));
    EXPECT_EQ(doc.tabs[0], 2);
    EXPECT_EQ(selector->GetSelectedGroup(), 2);
    EXPECT_EQ(selector->GetSelectedSubtype(), 10);

    // The click gave the drawer the keyboard: down and up the rows, across the tabs.
    ASSERT_TRUE(view->hasFocus());
    PressKey("Down");
    PressKey("Down");
    EXPECT_EQ(selector->GetSelectedSubtype(), 12);
    PressKey("Up");
    PressKey("Up");
    PressKey("Up");
    EXPECT_EQ(selector->GetSelectedSubtype(), 3);  // the last row of the first tab
    EXPECT_EQ(selector->GetSelectedGroup(), 1);
    PressKey("Right");
    EXPECT_EQ(doc.tabs.back(), 2);
    EXPECT_EQ(selector->GetSelectedGroup(), 2);
    PressKey("Home");
    EXPECT_EQ(selector->GetSelectedSubtype(), 0);
    Screenshot("formats-selector.png");
    EXPECT_EQ(doc.subtypes, (std::vector<int32_t>{1, 11, 12, 11, 10, 3, 0}));

    // A click on a row while nothing can take it changes nothing.
    selector->SetVeskoDoc(nullptr);
    ClickAt(view.Get(), 100, kSecondRows + 42 + 10);
    EXPECT_EQ(selector->GetSelectedSubtype(), 0);
}

TEST(FormatsSelectorDisplay, UnderXvfbWithAWindowManager)
{
    RunChildOnXvfb("OnFormatsSelectorDisplay.*", "FORMATS_SELECTOR_DISPLAY", 1730,
                   {"Xvfb", "openbox", "xdotool"});
}

}  // namespace
