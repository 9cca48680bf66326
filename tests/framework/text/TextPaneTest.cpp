/*
 * Drives text panes through the calls an application would make: keys go to DoKeyDown, commands to
 * DoCommand, and Undo goes to the application, which holds the last task. The fixture builds an
 * application, a director and a pane without a window, so most tests need no event loop; those
 * about layout or destruction in a window build their own. The clipboard is shared by the tests,
 * so the fixture empties it. Results are read back as text, selection, styles, clipboard contents
 * and the identity of the last task.
 */
#include "framework/app/CApplication.h"
#include "framework/app/CBartender.h"
#include "framework/app/CDirector.h"
#include "framework/app/Commands.h"
#include "framework/app/Globals.h"
#include "framework/text/CEditText.h"
#include "framework/text/CStyleText.h"
#include "framework/text/CTask.h"
#include "framework/views/CClipboard.h"
#include "framework/views/CWindow.h"

#include "core/Failure.h"
#include "platform/windowing/Clipboard.h"
#include "platform/windowing/Events.h"
#include "support/ErrorOf.h"

#include <QCoreApplication>
#include <QTextDocument>
#include <QTextEdit>
#include <gmock/gmock.h>

#include <memory>

namespace {

constexpr uint8_t kForwardDelete = 117;
constexpr uint8_t kLeftArrowKey = 123;

// Builds the key event that goes with a DoKeyDown call, which takes the character and key code as
// separate arguments too.
EventRecord Key(char character, uint8_t keyCode = 0, uint16_t modifiers = 0)
{
    EventRecord event;
    event.what = keyDown;
    // The character fills the low byte and the key code the next one: 'a' (0x61) with code 123
    // (0x7B) gives 0x7B61. Going through uint8_t keeps a character above 127 from being
    // sign-extended over the key code.
    event.message = uint32_t(uint8_t(character)) | uint32_t(keyCode) << 8;
    event.modifiers = modifiers;
    return event;
}

// Records the dependents' notices.
class Listener : public CCollaborator {
public:
    // What info points to depends on the reason, so it is read as a ChangeRecord for kTextChanged
    // alone.
    void ProviderChanged(CCollaborator*, int32_t reason, void* info) override
    {
        fReasons.push_back(reason);
        if (reason == kTextChanged)
            fLast = *static_cast<CTextEditTask::ChangeRecord*>(info);
    }
    std::vector<int32_t> fReasons;
    // Overwritten by each text change, so a test must look at it before causing the next one.
    CTextEditTask::ChangeRecord fLast;
};

template <class Pane>
class TextFixture : public testing::Test {
protected:
    void SetUp() override
    {
        fApp = std::make_unique<CApplication>();
        // Tasks reach the application through a director, as a document's panes do.
        fDirector = new CDirector(fApp.get());
        // The null first argument means that no window encloses the pane.
        fPane =
            std::make_unique<Pane>(nullptr, fDirector, 300, 200, 0, 0, kSizingKeepLeft, kSizingKeepTop, 0);
        fPane->BecomeGopher(true);
        // The clipboard outlives a test, so text left by an earlier one could otherwise be pasted
        // here.
        platform::ClearClipboard();
    }
    void TearDown() override
    {
        // The pane goes first because it was built on a director that belongs to the application.
        // Resetting a pane that a test has already destroyed does nothing.
        fPane.reset();
        fApp.reset();
    }

    // Sends one key per character, with key code 0. The cast to char keeps the low eight bits, so
    // this suits plain ASCII text and not characters beyond one byte.
    void Type(const QString& text)
    {
        for (QChar c : text)
            fPane->DoKeyDown(char(c.unicode()), 0, Key(char(c.unicode())));
    }
    // One level that toggles: the first call undoes the last task, the next one redoes it.
    void Undo() { fApp->DoCommand(cmdUndo); }
    QString Text() const { return fPane->GetText(); }
    std::pair<int32_t, int32_t> Selection() const
    {
        int32_t start = 0;
        int32_t end = 0;
        fPane->GetSelection(&start, &end);
        return {start, end};
    }

    std::unique_ptr<CApplication> fApp;
    CDirector* fDirector = nullptr;  // the application's
    std::unique_ptr<Pane> fPane;
};

using EditText = TextFixture<CEditText>;
using StyleText = TextFixture<CStyleText>;

}  // namespace

TEST_F(EditText, TypingUndoesAndRedoesAsOneTask)
{
    fPane->SetTextPtr(QStringLiteral("abc"));
    fPane->SetSelection(1, 2, false);
    // X replaces the selected "b" and Y joins the same task, so one Undo takes back both keys and
    // the replacement.
    Type(QStringLiteral("XY"));
    EXPECT_EQ(Text(), QStringLiteral("aXYc"));
    Undo();
    EXPECT_EQ(Text(), QStringLiteral("abc"));
    EXPECT_EQ(Selection(), std::make_pair(1, 2));
    Undo();  // redo
    EXPECT_EQ(Text(), QStringLiteral("aXYc"));
    // After a redo the caret stands behind the typed text: start 1 plus two characters is 3. Undo
    // had restored the selected range instead.
    EXPECT_EQ(Selection(), std::make_pair(3, 3));
    // A key after an undone run starts a new task; the old one is gone.
    Undo();
    Type(QStringLiteral("Z"));
    EXPECT_EQ(Text(), QStringLiteral("aZc"));
    Undo();
    EXPECT_EQ(Text(), QStringLiteral("abc"));
}

TEST_F(EditText, BackspaceAndForwardDeleteOverTextThatWasThere)
{
    fPane->SetTextPtr(QStringLiteral("hello world"));
    fPane->SetSelection(5, 5, false);
    // From offset 5 the two backspaces take "lo", the forward delete takes the space after "hel",
    // and "p!" goes in at 3. Deletions on both sides of the caret and the typing all belong to one
    // task.
    for (int i = 0; i < 2; ++i)
        fPane->DoKeyDown(char(kBackspaceCharCode), kDeleteKeyCode,
                         Key(char(kBackspaceCharCode), kDeleteKeyCode));
    fPane->DoKeyDown(char(kDeleteCharCode), kForwardDelete, Key(char(kDeleteCharCode), kForwardDelete));
    Type(QStringLiteral("p!"));
    EXPECT_EQ(Text(), QStringLiteral("help!world"));
    Undo();
    EXPECT_EQ(Text(), QStringLiteral("hello world"));
    Undo();
    EXPECT_EQ(Text(), QStringLiteral("help!world"));

    // At the end a forward delete changes nothing and makes no task.
    fPane->SetSelection(fPane->GetLength(), fPane->GetLength(), false);
    fPane->SelectionChanged();
    // The task's address is compared, as the text alone would not show that an empty task had
    // replaced the last one.
    CTask* before = fApp->GetLastTask();
    fPane->DoKeyDown(char(kDeleteCharCode), kForwardDelete, Key(char(kDeleteCharCode), kForwardDelete));
    EXPECT_EQ(Text(), QStringLiteral("help!world"));
    EXPECT_EQ(fApp->GetLastTask(), before);
}

TEST_F(EditText, ArrowsEndTheTypingRun)
{
    fPane->SetTextPtr(QStringLiteral("ab"));
    fPane->SetSelection(2, 2, false);
    Type(QStringLiteral("c"));
    // The arrow moves the caret from 3 to 2, so "d" lands before "c". As the run has ended, "d" is
    // a task of its own and Undo leaves "c" in place.
    fPane->DoKeyDown(char(kLeftArrowCharCode), kLeftArrowKey, Key(char(kLeftArrowCharCode), kLeftArrowKey));
    Type(QStringLiteral("d"));
    EXPECT_EQ(Text(), QStringLiteral("abdc"));
    Undo();
    EXPECT_EQ(Text(), QStringLiteral("abc"));
}

TEST_F(EditText, CutCopyPasteThroughTheClipboardAndTheirUndo)
{
    Listener listener;
    fPane->AddDependent(&listener);
    fPane->SetTextPtr(QStringLiteral("one two three"));
    // Gives the undo of the copy something to put back.
    platform::SetClipboard(QStringLiteral("before"));
    fPane->SetSelection(4, 7, false);
    fPane->DoCommand(cmdCopy);
    EXPECT_EQ(platform::GetClipboardText(), QStringLiteral("two"));
    // A copy is a task too: undoing it exchanges the clipboard's contents and leaves the text
    // alone.
    Undo();
    EXPECT_EQ(platform::GetClipboardText(), QStringLiteral("before"));
    EXPECT_EQ(Text(), QStringLiteral("one two three"));
    Undo();
    EXPECT_EQ(platform::GetClipboardText(), QStringLiteral("two"));

    // The range takes in the space after "one", which is why the clipboard then holds four
    // characters.
    fPane->SetSelection(0, 4, false);
    fPane->DoCommand(cmdCut);
    EXPECT_EQ(Text(), QStringLiteral("two three"));
    EXPECT_EQ(platform::GetClipboardText(), QStringLiteral("one "));
    // The notice carries the text that was taken out, and isDo tells a change being made from one
    // being undone.
    EXPECT_FALSE(listener.fLast.replaced.text->isEmpty());
    EXPECT_TRUE(listener.fLast.isDo);
    fPane->SetSelection(fPane->GetLength(), fPane->GetLength(), false);
    fPane->DoCommand(cmdPaste);
    EXPECT_EQ(Text(), QStringLiteral("two threeone "));
    Undo();
    EXPECT_EQ(Text(), QStringLiteral("two three"));
    EXPECT_FALSE(listener.fLast.isDo);
    // The listener is a local that dies before TearDown destroys the pane, so it must not stay
    // registered.
    fPane->RemoveDependent(&listener);
    // Another system's line ends and a no-break space arrive as they are meant.
    platform::SetClipboard(QString::fromUtf8("a\r\nb\rc\u00a0d"));
    // The pair \r\n becomes one line end, not two, and a lone \r becomes one as well. The text
    // lands at the end because undoing the last paste put the caret back there.
    fPane->DoCommand(cmdPaste);
    EXPECT_EQ(Text(), QString::fromUtf8("two threea\nb\nc\u00a0d"));
}

TEST_F(EditText, APaneThatCannotBeEditedRefusesCutAndPaste)
{
    fPane->SetTextPtr(QStringLiteral("fixed"));
    // With these flags the text can still be selected and copied, but not changed.
    fPane->Specify(false, true, false);
    platform::SetClipboard(QStringLiteral("kept"));
    fPane->SelectAll(false);
    CTask* before = fApp->GetLastTask();
    fPane->DoCommand(cmdCut);
    fPane->DoCommand(cmdPaste);
    Type(QStringLiteral("x"));
    EXPECT_EQ(Text(), QStringLiteral("fixed"));
    EXPECT_EQ(platform::GetClipboardText(), QStringLiteral("kept"));
    // The refused commands and the key must not submit a task, or Undo would lose the one it held.
    EXPECT_EQ(fApp->GetLastTask(), before);
    // Copy still works, and style commands do nothing.
    fPane->DoCommand(cmdCopy);
    EXPECT_EQ(platform::GetClipboardText(), QStringLiteral("fixed"));
    TextStyle style;
    int16_t mode = doAll;
    fPane->DoCommand(cmdBold);
    fPane->GetTextStyle(&mode, &style);
    EXPECT_EQ(style.face, 0);
}

TEST_F(EditText, TheLengthLimitRefusesBeforeAnythingChanges)
{
    // One character below the limit: pasting two would pass it by one, while pasting one reaches
    // it exactly.
    const QString full(kMaxTextLength - 1, u'a');
    fPane->SetTextPtr(full);
    fPane->SetSelection(0, 0, false);
    platform::SetClipboard(QStringLiteral("bc"));
    EXPECT_EQ(ErrorOf([&] { fPane->DoCommand(cmdPaste); }), kErrParam);
    // An unchanged length shows that the paste was refused whole, not cut down to the one
    // character that would fit.
    EXPECT_EQ(fPane->GetLength(), kMaxTextLength - 1);
    // The refused paste leaves no task behind to undo.
    EXPECT_EQ(fApp->GetLastTask(), nullptr);
    platform::SetClipboard(QStringLiteral("b"));
    fPane->DoCommand(cmdPaste);
    EXPECT_EQ(fPane->GetLength(), kMaxTextLength);
    // Typing over a selection of ten at the limit fits.
    fPane->SetSelection(100, 110, false);
    fPane->SelectionChanged();
    // The replaced characters are counted off before the limit applies: the maximum, less ten,
    // plus one, is the maximum less nine.
    Type(QStringLiteral("z"));
    EXPECT_EQ(fPane->GetLength(), kMaxTextLength - 9);
}

TEST_F(EditText, StringValueLinesAndSpacing)
{
    fPane->SetTextPtr(QString(300, u'x'));
    // The string form holds at most 255 bytes, so a longer text is cut.
    EXPECT_EQ(fPane->GetTextString().Ref().size(), 255);
    // A range whose start lies behind its end gives an empty string.
    EXPECT_TRUE(fPane->GetTextRange(10, 5).IsEmpty());
    // Bytes of the default encoding, whole characters: 200 two-byte characters give 127.
    fPane->SetTextPtr(QString(200, QChar(0xE9)));
    // 127 characters take 254 bytes; the one byte left over stays unused, as half a character
    // would be invalid.
    EXPECT_EQ(fPane->GetTextString().Ref(), QString(127, QChar(0xE9)));
    fPane->SetTextPtr(QStringLiteral("abc\n"));
    EXPECT_EQ(fPane->GetNumLines(), 2);
    EXPECT_EQ(fPane->FindLine(4), 1);
    const int32_t single = fPane->Get1Height(0);
    // The argument is either an amount added to the single line height, as 7 is here, or a spacing
    // command, as below.
    fPane->SetSpacingCmd(7);
    EXPECT_EQ(fPane->Get1Height(0), single + 7);
    fPane->SetSpacingCmd(cmdDoubleSpace);
    EXPECT_GT(fPane->Get1Height(0), single + 7);
}

TEST_F(EditText, PagesBreakBetweenLinesAndPrintTheirOwnText)
{
    QString text;
    for (int line = 1; line <= 60; ++line)
        text += QStringLiteral("line %1\n").arg(line);
    // Without the last line end there are exactly 60 lines and no empty one after them.
    text.chop(1);
    fPane->SetTextPtr(text);
    const int32_t lineHeight = fPane->Get1Height(1);
    int16_t pages = 0;
    // A page is ten and a half lines high. As a line is not split, ten fit, and 60 lines make 6
    // pages. Multiplying before dividing keeps the half line in integer arithmetic.
    fPane->Paginate(300, lineHeight * 21 / 2, &pages);
    EXPECT_EQ(pages, 6);
    const std::vector<int32_t>& breaks = fPane->GetPageBreaks();
    ASSERT_EQ(breaks.size(), 6u);
    for (size_t n = 1; n + 1 < breaks.size(); ++n)
        EXPECT_EQ(breaks[n + 1] - breaks[n], 10 * lineHeight);
    // Each page shows its own lines: the second begins with line 11.
    auto inked = [&](int16_t page) {
        // Half a line taller than the page, so the whole page fits in the picture.
        QImage image(300, lineHeight * 11, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        fPane->PrintPage(page, 300, int16_t(lineHeight * 21 / 2), &painter);
        painter.end();
        // Counts the pixel rows with some dark pixel; the break leaves a row at its first one.
        int rows = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qGray(image.pixel(x, y)) < 128) {
                    ++rows;
                    break;
                }
        return rows;
    };
    // Pages are numbered from 1, so 6 is the last one.
    EXPECT_GT(inked(2), 0);
    EXPECT_GT(inked(6), 0);
    LongPt top;
    top.v = breaks[1] + 1;
    top.h = 1;
    EXPECT_EQ(fPane->GetCharOffset(&top), text.indexOf(QStringLiteral("line 11")));
}

TEST_F(EditText, FaceCommandsUndoAndRedo)
{
    fPane->SetTextPtr(QStringLiteral("styled"));
    TextStyle style;
    int16_t mode = doAll;
    fPane->DoCommand(cmdBold);
    fPane->GetTextStyle(&mode, &style);
    EXPECT_EQ(style.face, kFaceBold);
    Undo();
    fPane->GetTextStyle(&mode, &style);
    EXPECT_EQ(style.face, 0);
    Undo();
    fPane->GetTextStyle(&mode, &style);
    EXPECT_EQ(style.face, kFaceBold);

    fPane->DoCommand(cmdItalic);
    // Plain clears bold and italic together in one task, so a single Undo must bring both back.
    fPane->DoCommand(cmdPlain);
    fPane->GetTextStyle(&mode, &style);
    EXPECT_EQ(style.face, 0);
    Undo();
    fPane->GetTextStyle(&mode, &style);
    EXPECT_EQ(style.face, kFaceBold | kFaceItalic);
    // This redoes Plain. It does not step back to the italic command, since only the last task is
    // held.
    Undo();
    fPane->GetTextStyle(&mode, &style);
    EXPECT_EQ(style.face, 0);
}

TEST(TextMenus, EditItemsAreEnabledByWhatThePaneHolds)
{
    CApplication app;
    // Set before InitializeApp, so that starting up brings no new document into the test.
    app.SetNewDocAtStartup(false);
    app.InitializeApp();
    auto* director = new CDirector(&app);
    // Declared after the application, the pane is destroyed before it, the same order as in the
    // fixture's TearDown.
    CEditText pane(nullptr, director, 200, 100, 0, 0, kSizingKeepLeft, kSizingKeepTop, 0);
    pane.BecomeGopher(true);
    pane.SetTextPtr(QStringLiteral("menu"));
    platform::ClearClipboard();
    auto enabled = [](std::initializer_list<int32_t> commands) {
        // The items' states are worked out by this update; without it IsCmdEnabled would answer
        // for the pane's earlier state.
        gBartender->UpdateAllMenus();
        std::vector<bool> states;
        for (int32_t command : commands)
            states.push_back(gBartender->IsCmdEnabled(command));
        return states;
    };
    // With no selection and an empty clipboard, only Select All has something to act on.
    EXPECT_EQ(enabled({cmdCopy, cmdCut, cmdClear, cmdPaste, cmdSelectAll}),
              (std::vector<bool>{false, false, false, false, true}));
    pane.SetSelection(0, 2, false);
    platform::SetClipboard(QStringLiteral("x"));
    EXPECT_EQ(enabled({cmdCopy, cmdCut, cmdClear, cmdPaste}), (std::vector<bool>{true, true, true, true}));
    pane.Specify(false, true, false);
    EXPECT_EQ(enabled({cmdCopy, cmdCut, cmdClear, cmdPaste}), (std::vector<bool>{true, false, false, false}));
    // Undo is enabled once a task was notified, and its command undoes it.
    pane.Specify(true, true, true);
    // The selection from 0 to 2 has survived both Specify calls, so Clear removes "me".
    pane.DoCommand(cmdClear);
    EXPECT_EQ(pane.GetText(), QStringLiteral("nu"));
    EXPECT_EQ(enabled({cmdUndo}), (std::vector<bool>{false}));  // no window in front for the task
    // Sent straight to the application, the command works although its menu item is disabled.
    app.DoCommand(cmdUndo);
    EXPECT_EQ(pane.GetText(), QStringLiteral("menu"));
}

TEST_F(EditText, UndoNamesFollowTheFirstTaskIndex)
{
    fPane->SetTextPtr(QStringLiteral("abc"));
    fPane->SelectAll(false);
    fPane->DoCommand(cmdCopy);
    EXPECT_EQ(fApp->GetLastTask()->GetNameIndex(), 0);
    // The base is added to a fixed offset for each kind of task: copy has 0, cut 1 and bold 5, so
    // with a base of 10 cut gives 11 and bold 15.
    CAbstractText::cFirstTaskIndex = 10;
    fPane->DoCommand(cmdCut);
    EXPECT_EQ(fApp->GetLastTask()->GetNameIndex(), 11);
    fPane->DoCommand(cmdBold);
    EXPECT_EQ(fApp->GetLastTask()->GetNameIndex(), 15);
    // The index is static and would otherwise shift the names in later tests.
    CAbstractText::cFirstTaskIndex = 0;
}

TEST_F(EditText, ATaskOutlivingItsPaneDoesNothing)
{
    fPane->SetTextPtr(QStringLiteral("abc"));
    Type(QStringLiteral("d"));
    ASSERT_NE(fApp->GetLastTask(), nullptr);
    // The application still holds the typing task after this, so both directions, undo and then
    // redo, are tried on it.
    fPane.reset();
    Undo();  // must not reach the pane that is gone
    Undo();
}

TEST(TextInAWindow, PaneAndWindowGoInEitherOrder)
{
    for (const bool paneFirst : {true, false}) {
        const Rect bounds{40, 40, 200, 300};
        auto* window = new CWindow(&bounds, false, CWindow::kDocumentProc, true, true, nullptr);
        auto* pane = new CEditText(window, window, 200, 100, 5, 5, kSizingStretch, kSizingStretch, 0);
        // Called for its effect, as the result is dropped: the editor is asked for only
        // afterwards.
        pane->GetWidget();
        ASSERT_NE(pane->GetEditor(), nullptr);
        pane->SetTextPtr(QStringLiteral("gone soon"));
        if (paneFirst)
            delete pane;
        // In the second round this is the only delete, and the test does not touch the pane again.
        delete window;
        // Delivers events still waiting in the queue, so that one meant for a destroyed pane or
        // window would show up here.
        QCoreApplication::processEvents();
    }
}

TEST(TextInAWindow, WholeLinesShowNoPartOfALine)
{
    const Rect bounds{40, 40, 240, 340};
    CWindow window(&bounds, false, CWindow::kDocumentProc, true, true, nullptr);
    auto* pane = new CEditText(&window, &window, 200, 100, 5, 5, kSizingKeepLeft, kSizingKeepTop, 0);
    pane->GetWidget();
    QTextEdit* editor = pane->GetEditor();
    ASSERT_NE(editor, nullptr);
    const int32_t line = pane->Get1Height(0);
    auto shownRest = [&] {
        // The height below the top margin, modulo the line height, is the part of a line left
        // showing. With lines of 15 and a margin of 4, a viewport of 94 leaves 90, six whole lines
        // and a rest of 0.
        return (editor->viewport()->height() - int(pane->GetDocument()->documentMargin())) % line;
    };
    pane->SetWholeLines(true);
    EXPECT_EQ(shownRest(), 0);
    // A viewport no taller than its margin would also give a rest of 0; this rules it out.
    EXPECT_GT(editor->viewport()->height(), line);
    pane->SetWholeLines(false);
    // Back to the full height given to the constructor.
    EXPECT_EQ(editor->viewport()->height(), 100);
}

TEST_F(StyleText, BoldOnAWordChangesOnlyThatWord)
{
    fPane->SetTextPtr(QStringLiteral("one two three"));
    fPane->SetSelection(4, 7, false);
    fPane->DoCommand(cmdBold);
    TextStyle style;
    // Offsets 3 and 7 are the spaces on either side of "two": the selection's end is exclusive, so
    // neither may turn bold.
    fPane->GetCharStyle(3, &style);
    EXPECT_EQ(style.face, 0);
    fPane->GetCharStyle(5, &style);
    EXPECT_EQ(style.face, kFaceBold);
    fPane->GetCharStyle(7, &style);
    EXPECT_EQ(style.face, 0);
    Undo();
    fPane->GetCharStyle(5, &style);
    EXPECT_EQ(style.face, 0);
    Undo();
    fPane->GetCharStyle(5, &style);
    EXPECT_EQ(style.face, kFaceBold);

    // Plain over mixed runs, undone, brings each run back.
    fPane->SelectAll(false);
    fPane->DoCommand(cmdPlain);
    fPane->GetCharStyle(5, &style);
    EXPECT_EQ(style.face, 0);
    Undo();
    fPane->GetCharStyle(5, &style);
    EXPECT_EQ(style.face, kFaceBold);
    fPane->GetCharStyle(1, &style);
    EXPECT_EQ(style.face, 0);
    // Redoing Plain must clear the bold run again.
    Undo();
    fPane->GetCharStyle(5, &style);
    EXPECT_EQ(style.face, 0);
}

TEST_F(StyleText, BackspacedCharactersComeBackWithTheirSizes)
{
    fPane->SetTextPtr(QStringLiteral("abcd"));
    fPane->SetSelection(1, 2, false);
    fPane->SetFontSize(20);
    fPane->SetSelection(2, 3, false);
    fPane->SetFontSize(30);
    fPane->SetSelection(3, 3, false);
    // The backspaces take "c" (size 30) and then "b" (size 20), so the saved text grows at its
    // front. The styles have to grow the same way, or undo would give the two sizes back swapped.
    for (int i = 0; i < 2; ++i)
        fPane->DoKeyDown(char(kBackspaceCharCode), kDeleteKeyCode,
                         Key(char(kBackspaceCharCode), kDeleteKeyCode));
    EXPECT_EQ(Text(), QStringLiteral("ad"));
    Undo();
    EXPECT_EQ(Text(), QStringLiteral("abcd"));
    TextStyle style;
    fPane->GetCharStyle(1, &style);
    EXPECT_EQ(style.size, 20);
    fPane->GetCharStyle(2, &style);
    EXPECT_EQ(style.size, 30);
    fPane->GetCharStyle(3, &style);
    // "d" was never deleted and keeps the default size, so the restored styles have not spilled
    // over it.
    EXPECT_EQ(style.size, 12);
}

TEST_F(StyleText, ForwardDeleteInTheSameStyleAddsNoRun)
{
    fPane->SetTextPtr(QStringLiteral("abcdef"));
    fPane->SetSelection(2, 2, false);
    for (int i = 0; i < 2; ++i)
        fPane->DoKeyDown(char(kDeleteCharCode), kForwardDelete, Key(char(kDeleteCharCode), kForwardDelete));
    // A styled pane's typing task is of the styled kind, which also holds the style runs of what
    // it removed.
    auto* task = dynamic_cast<CStyleTEEditTask*>(fPane->GetTypingTask());
    ASSERT_NE(task, nullptr);
    // "c" and "d" share one style, so the second deletion extends the first run instead of adding
    // another.
    EXPECT_EQ(task->GetScrap(CTextEditTask::kRangeReplaced).size(), 1u);
    EXPECT_EQ(Text(), QStringLiteral("abef"));
    Undo();
    EXPECT_EQ(Text(), QStringLiteral("abcdef"));
}

TEST_F(StyleText, PasteKeepsTheClipboardsStylesAndUndoOfCutRestoresThem)
{
    fPane->SetTextPtr(QStringLiteral("big small"));
    fPane->SetSelection(0, 3, false);
    fPane->SetFontStyle(kFaceItalic);
    // One character more than the italic range, so the copy carries two runs: "big" in italic and
    // a plain space.
    fPane->SetSelection(0, 4, false);
    fPane->DoCommand(cmdCopy);
    ASSERT_TRUE(platform::GetClipboardFlavor(CClipboard::kStyleType).has_value());
    fPane->SetSelection(9, 9, false);
    fPane->DoCommand(cmdPaste);
    EXPECT_EQ(Text(), QStringLiteral("big smallbig "));
    TextStyle style;
    // The paste starts at 9, so 10 is the "i" of "big" and 12 is the space behind it.
    fPane->GetCharStyle(10, &style);
    EXPECT_EQ(style.face, kFaceItalic);
    fPane->GetCharStyle(12, &style);
    EXPECT_EQ(style.face, 0);

    // The clipboard before a cut comes back, with its styles, when the cut is undone.
    const auto stylesBefore = platform::GetClipboardFlavor(CClipboard::kStyleType);
    fPane->SetSelection(4, 9, false);
    fPane->DoCommand(cmdCut);
    EXPECT_EQ(platform::GetClipboardText(), QStringLiteral("small"));
    Undo();
    EXPECT_EQ(platform::GetClipboardText(), QStringLiteral("big "));
    // The style data is compared whole, so undo must bring back the earlier contents exactly and
    // not just a text that matches.
    EXPECT_EQ(platform::GetClipboardFlavor(CClipboard::kStyleType), stylesBefore);
    EXPECT_EQ(Text(), QStringLiteral("big smallbig "));
}

TEST(StyleScrap, WireFormRoundTripsAndRefusesShortData)
{
    StyleScrap scrap(2);
    scrap[0].style.face = kFaceBold;
    scrap[1].start = 5;
    scrap[1].style.size = 24;
    scrap[1].style.color.red = 0xFFFF;
    const std::vector<uint8_t> bytes = FlattenStyleScrap(scrap);
    // Two bytes stand ahead of the runs, and each run has a fixed size.
    EXPECT_EQ(bytes.size(), 2 + 2 * kStyleRunSize);
    const StyleScrap back = UnflattenStyleScrap(bytes);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[1].start, 5);
    EXPECT_EQ(back[1].style, scrap[1].style);
    // With its last byte missing, the second run is incomplete; the data is refused with an error
    // instead of giving back just the first run.
    EXPECT_EQ(ErrorOf([&] { UnflattenStyleScrap(std::span(bytes).first(bytes.size() - 1)); }), -1702);
}
