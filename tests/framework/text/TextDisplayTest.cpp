// A styled text pane in a real window under Xvfb with a window manager: keys typed by xdotool reach
// the pane, the shortcuts reach Undo, Cut and Paste through the command chain, and another program
// sees and fills the system clipboard. Run on their own, without a display, the OnDisplay tests skip.
#include "framework/app/CApplication.h"
#include "framework/app/CDesktop.h"
#include "framework/app/CDirector.h"
#include "framework/app/Commands.h"
#include "framework/app/Globals.h"
#include "framework/text/CStyleText.h"
#include "framework/views/CWindow.h"

#include "support/Shell.h"
#include "support/ui/EventLoopTools.h"
#include "support/ui/XDisplay.h"

#include <QTest>
#include <QTextEdit>
#include <gmock/gmock.h>

namespace {

// A tool's output once this program has drawn what it asked for.
std::string Tool(const QStringList& arguments)
{
    const std::string output = RunTool(arguments.front(), arguments.mid(1));
    RunEventsFor(150);
    return output;
}

}  // namespace

TEST(OnDisplay, TypingUndoCutAndPasteThroughTheCommandChain)
{
    if (!OnX())
        GTEST_SKIP() << "needs an X display";
    UseChildDisplay("TEXT_DISPLAY");
    auto* app = new CApplication;
    app->SetNewDocAtStartup(false);
    app->InitializeApp();
    auto* director = new CDirector(app);
    const Rect bounds{80, 80, 330, 560};
    auto* window = new CWindow(&bounds, false, CWindow::kDocumentProc, true, true, director);
    director->SetWindow(window);
    window->SetTitle(TCFString(QStringLiteral("Styled text")));
    auto* pane = new CStyleText(window, director, 460, 230, 10, 10, kSizingStretch, kSizingStretch, 0);
    window->Select();
    QWidget* widget = window->GetMacWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(widget));
    pane->GetWidget();
    auto* editor = pane->GetEditor();
    ASSERT_NE(editor, nullptr);
    editor->setFocus();
    RunEventsFor(300);

    Tool({"xdotool", "type", "--delay", "30", "Cafe noir"});
    EXPECT_EQ(pane->GetText(), QStringLiteral("Cafe noir"));
    EXPECT_EQ(gGopher, pane);
    // One run of typing is one task: Ctrl+Z takes it all back, and again brings it back.
    Tool({"xdotool", "key", "ctrl+z"});
    EXPECT_EQ(pane->GetText(), QString());
    Tool({"xdotool", "key", "ctrl+z"});
    EXPECT_EQ(pane->GetText(), QStringLiteral("Cafe noir"));

    // Cut reaches the other program; what it puts on the clipboard is pasted.
    pane->SetSelection(0, 5, false);
    Tool({"xdotool", "key", "ctrl+x"});
    EXPECT_EQ(pane->GetText(), QStringLiteral("noir"));
    EXPECT_EQ(Tool({"xclip", "-o", "-selection", "clipboard"}), "Cafe ");
    Shell("printf 'Th\\303\\251 ' | xclip -selection clipboard -i >/dev/null 2>&1");
    RunEventsFor(300);
    pane->SetSelection(0, 0, false);
    Tool({"xdotool", "key", "ctrl+v"});
    EXPECT_EQ(pane->GetText(), QString::fromUtf8("Th\u00e9 noir"));
    Tool({"xdotool", "key", "ctrl+z"});
    EXPECT_EQ(pane->GetText(), QStringLiteral("noir"));

    // A click puts the caret where it lands and ends the typing run: Undo then takes back only what
    // was typed after it.
    pane->SetSelection(4, 4, false);
    Tool({"xdotool", "type", "--delay", "30", "!"});
    const QPoint start =
        editor->viewport()->mapToGlobal(editor->cursorRect(QTextCursor(editor->document())).center());
    Tool({"xdotool", "mousemove", "--sync", QString::number(start.x()), QString::number(start.y()), "click",
          "1"});
    EXPECT_EQ(pane->Cursor().position(), 0);
    Tool({"xdotool", "type", "--delay", "30", "X"});
    EXPECT_EQ(pane->GetText(), QStringLiteral("Xnoir!"));
    Tool({"xdotool", "key", "ctrl+z"});
    EXPECT_EQ(pane->GetText(), QStringLiteral("noir!"));

    // Styles for the picture: a bold word, a larger one, then a line typed after them.
    pane->SetTextPtr(QStringLiteral("Styled text keeps fonts, sizes and styles.\n"));
    pane->SetSelection(0, 6, false);
    pane->DoCommand(cmdBold);
    pane->SetSelection(7, 11, false);
    pane->SetFontSize(20);
    pane->SetSelection(25, 30, false);
    pane->DoCommand(cmdItalic);
    pane->SetSelection(pane->GetLength(), pane->GetLength(), false);
    Tool({"xdotool", "type", "--delay", "20", "Typed under Xvfb."});
    EXPECT_THAT(pane->GetText().toStdString(), testing::EndsWith("Typed under Xvfb."));
    RunEventsFor(300);
    if (const char* shot = getenv("TEXT_SCREENSHOT"))
        Tool({"import", "-window", "root", QString::fromUtf8(shot)});
    delete director;
    delete app;
}

TEST(Display, TextUnderXvfbWithAWindowManager)
{
    RunChildOnXvfb("OnDisplay.*", "TEXT_DISPLAY", 300, {"Xvfb", "openbox", "xdotool", "xclip"});
}
