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

// Whether the pane's text becomes `want`: the tool's keys reach the window only when it next reads its
// events, late on a loaded machine.
testing::AssertionResult TextBecomes(const CStyleText& pane, const QString& want)
{
    if (xdisplay::WaitUntil([&] { return pane.GetText() == want; }))
        return testing::AssertionSuccess();
    return testing::AssertionFailure()
           << "the text is \"" << pane.GetText().toStdString() << "\", not \"" << want.toStdString() << '"';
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
    EXPECT_TRUE(TextBecomes(*pane, QStringLiteral("Cafe noir")));
    EXPECT_EQ(gGopher, pane);
    // One run of typing is one task: Ctrl+Z takes it all back, and again brings it back.
    Tool({"xdotool", "key", "ctrl+z"});
    EXPECT_TRUE(TextBecomes(*pane, QString()));
    Tool({"xdotool", "key", "ctrl+z"});
    EXPECT_TRUE(TextBecomes(*pane, QStringLiteral("Cafe noir")));

    // Cut reaches the other program; what it puts on the clipboard is pasted.
    pane->SetSelection(0, 5, false);
    Tool({"xdotool", "key", "ctrl+x"});
    EXPECT_TRUE(TextBecomes(*pane, QStringLiteral("noir")));
    EXPECT_EQ(Tool({"xclip", "-o", "-selection", "clipboard"}), "Cafe ");
    Shell("printf 'Th\\303\\251 ' | xclip -selection clipboard -i >/dev/null 2>&1");
    // The other program has the clipboard once it hands the text back.
    EXPECT_TRUE(xdisplay::WaitUntil([] {
        return Tool({"xclip", "-o", "-selection", "clipboard"}) == "Th\u00e9 ";
    }));
    pane->SetSelection(0, 0, false);
    Tool({"xdotool", "key", "ctrl+v"});
    EXPECT_TRUE(TextBecomes(*pane, QString::fromUtf8("Th\u00e9 noir")));
    Tool({"xdotool", "key", "ctrl+z"});
    EXPECT_TRUE(TextBecomes(*pane, QStringLiteral("noir")));

    // A click puts the caret where it lands and ends the typing run: Undo then takes back only what
    // was typed after it.
    pane->SetSelection(4, 4, false);
    Tool({"xdotool", "type", "--delay", "30", "!"});
    const QPoint start =
        editor->viewport()->mapToGlobal(editor->cursorRect(QTextCursor(editor->document())).center());
    Tool({"xdotool", "mousemove", "--sync", QString::number(start.x()), QString::number(start.y()), "click",
          "1"});
    xdisplay::WaitUntil([&] { return pane->Cursor().position() == 0; });
    EXPECT_EQ(pane->Cursor().position(), 0);
    Tool({"xdotool", "type", "--delay", "30", "X"});
    EXPECT_TRUE(TextBecomes(*pane, QStringLiteral("Xnoir!")));
    Tool({"xdotool", "key", "ctrl+z"});
    EXPECT_TRUE(TextBecomes(*pane, QStringLiteral("noir!")));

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
    xdisplay::WaitUntil([&] { return pane->GetText().endsWith(QStringLiteral("Typed under Xvfb.")); });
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
