// The about box: one window per form, the About command with and without Alt switching between them,
// and, on a real display, pictures of both forms.
#include "app/CVeskoApp.h"
#include "app/ZivaCommonAboutBox.h"

#include "AppFixture.h"

#include "framework/app/Commands.h"
#include "support/ui/XDisplay.h"

#include <QCoreApplication>
#include <QLabel>
#include <QTextBrowser>
#include <gmock/gmock.h>

namespace {

using namespace xdisplay;

// Gives the text of the label with this object name. A missing or hidden label gives an empty
// string, so a wrong name fails the comparison instead of crashing. isHidden() is about the label
// itself, so the window need not be on screen.
QString Line(ZivaCommonAboutBox* box, const char* name)
{
    auto* label = box->GetNibDialog()->GetMacWindow()->findChild<QLabel*>(name);
    return label != nullptr && !label->isHidden() ? label->text() : QString();
}

TEST(AboutBox, AboutTwiceBringsTheSameWindowAndAltSwitchesTheForm)
{
    StartedApp<CVeskoApp> app;
    QCoreApplication::setApplicationVersion("1.0.0");
    ZivaCommonAboutBox* regular = ZivaCommonAboutBox::DoAbout(app.Get(), false);
    EXPECT_EQ(ZivaCommonAboutBox::DoAbout(app.Get(), false), regular);
    EXPECT_EQ(regular->GetNibDialog()->GetMacWindow()->windowTitle(), "About " + app->GetAppName().Ref());
    EXPECT_EQ(Line(regular, "Lin1"), app->GetAppName().Ref());
    EXPECT_EQ(Line(regular, "Lin2"), "Version " + QCoreApplication::applicationVersion());
    EXPECT_FALSE(Line(regular, "Lin3").isEmpty());

    regular->DoAboutCommand(false);  // without Alt the regular box stays as it is
    EXPECT_EQ(ZivaCommonAboutBox::GetSecret(), nullptr);
    regular->DoAboutCommand(true);
    ZivaCommonAboutBox* secret = ZivaCommonAboutBox::GetSecret();
    ASSERT_NE(secret, nullptr);
    EXPECT_TRUE(secret->IsSecret());
    auto* credits = secret->GetNibDialog()->GetMacWindow()->findChild<QTextBrowser*>("Cred");
    ASSERT_NE(credits, nullptr);
    EXPECT_THAT(credits->toPlainText().toStdString(), testing::HasSubstr("Made with"));
    // Both checks look for parts of the text, so the rest of the credits can change without
    // breaking them.
    EXPECT_THAT(credits->toPlainText().toStdString(), testing::Not(testing::HasSubstr("Press any key")));
    secret->DoAboutCommand(false);
    EXPECT_EQ(ZivaCommonAboutBox::GetRegular(), regular);

    // Closing forgets the box; the next About makes a new one.
    secret->DoCommand(cmdOK);
    // Only the closed form is forgotten. The regular box is still open here, and the next line
    // uses it.
    EXPECT_EQ(ZivaCommonAboutBox::GetSecret(), nullptr);
    regular->DoCommand(cmdOK);
    EXPECT_EQ(ZivaCommonAboutBox::GetRegular(), nullptr);
}

// Meant for the child process that the last test starts on its own display; elsewhere it skips
// itself.
TEST(OnAboutBoxDisplay, BothFormsOnScreen)
{
    if (!OnX())
        GTEST_SKIP();
    UseChildDisplay("ABOUT_BOX_DISPLAY");
    StartedApp<CVeskoApp> app;
    QCoreApplication::setApplicationVersion("1.0.0");
    ZivaCommonAboutBox* regular = ZivaCommonAboutBox::DoAbout(app.Get(), false);
    QWidget* window = regular->GetNibDialog()->GetMacWindow();
    ASSERT_TRUE(WaitUntil([window] { return window->isVisible(); }));
    // A window can be visible before it is laid out and painted, so the picture waits.
    WaitUntilSettled(window);
    RunEventsFor(300);
    Screenshot("about.png");
    PressKey("Return");  // Close
    // The key arrives as an event, so the box goes away only after events have run.
    EXPECT_TRUE(WaitUntil([] { return ZivaCommonAboutBox::GetRegular() == nullptr; }));

    ZivaCommonAboutBox* secret = ZivaCommonAboutBox::DoAbout(app.Get(), true);
    QWidget* credits = secret->GetNibDialog()->GetMacWindow();
    ASSERT_TRUE(WaitUntil([credits] { return credits->isVisible(); }));
    WaitUntilSettled(credits);
    RunEventsFor(1500);
    Screenshot("about-credits.png");
    PressKey("Escape");
    RunEventsFor(300);
    // Escape may already have closed the box, so it is asked for anew instead of using the older
    // pointer.
    if (ZivaCommonAboutBox::GetSecret() != nullptr)
        ZivaCommonAboutBox::GetSecret()->DoCommand(cmdOK);
}

TEST(AboutBoxDisplay, UnderXvfbWithAWindowManager)
{
    // The filter picks the test above.
    RunChildOnXvfb("OnAboutBoxDisplay.*", "ABOUT_BOX_DISPLAY", 1400, {"Xvfb", "openbox", "xdotool"});
}

}  // namespace
