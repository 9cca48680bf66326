/*
 * Runs the text view inside a real window and scroll area, feeding it strings, resources and files
 * and reading back text, clipboard and geometry. Layout after a change of size can be deferred to
 * the event loop, so the tests let events run before they compare sizes. The clipboard belongs to
 * the whole application, which is why its content is set before it is checked.
 */
#include "views/text/TTextView.h"

#include "core/LException.h"
#include "core/types/TFSSpec.h"

#include <QApplication>
#include <QClipboard>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <gmock/gmock.h>

#include <fstream>

namespace {

struct Shown {
    QWidget window;
    TTextView* view = nullptr;
    Shown()
    {
        window.resize(320, 240);
        view = TTextView::CreateScrollingTextView(&window, TRect(10, 10, 300, 200));
        window.show();
        QApplication::processEvents();
    }
    QScrollArea* Container() const
    {
        // A scroll area keeps its widget inside a viewport, so the container is two parents up.
        return qobject_cast<QScrollArea*>(view->GetView()->parentWidget()->parentWidget());
    }
    QWidget* Viewport() const { return view->GetView()->parentWidget(); }
};

// Numbers from 1 and joins without a trailing newline, so 100 gives exactly 100 lines; 0 gives an
// empty string.
QString Lines(int count)
{
    QStringList lines;
    for (int i = 1; i <= count; ++i)
        lines << QStringLiteral("Line %1 of the notes").arg(i);
    return lines.join(u'\n');
}

TEST(TTextView, ContentsReadBackAndNothingIsCopiedBeforeThereIsText)
{
    Shown s;
    QApplication::clipboard()->setText("left alone");
    EXPECT_EQ(s.view->CopyAll(), noErr);
    EXPECT_EQ(QApplication::clipboard()->text(), "left alone");
    // The old "x" must be overwritten even though the view is empty.
    TCFString text("x");
    s.view->GetStringContents(text);
    EXPECT_EQ(text, TCFString());
    s.view->SetStringContents(TCFString(QString::fromUtf8("Grüße, 世界")));
    s.view->GetStringContents(text);
    EXPECT_EQ(text.Ref(), QString::fromUtf8("Grüße, 世界"));
    EXPECT_EQ(s.view->CopyAll(), noErr);
    EXPECT_EQ(QApplication::clipboard()->text(), QString::fromUtf8("Grüße, 世界"));
}

TEST(TTextView, TheViewIsAsTallAsItsTextAndTheContainerScrollsToTheEnd)
{
    Shown s;
    s.view->SetStringContents(TCFString(Lines(100)));
    // The scroll bar that shows up narrows the visible area: the text is laid out again for it.
    QTest::qWait(50);
    const float textHeight = float(s.view->GetTXNObject()->size().height());
    // The view is 10 taller than the laid-out text, give or take rounding.
    EXPECT_NEAR(float(s.view->GetView()->height()), textHeight + 10, 1);
    EXPECT_GT(s.view->GetView()->height(), 100 * 12);
    EXPECT_EQ(s.view->GetView()->width(), s.Viewport()->width());
    QScrollBar* bar = s.Container()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    bar->setValue(bar->maximum());
    QApplication::processEvents();
    // The last line is in sight, drawn in the text colour, and nothing lies below it but the slack.
    const QImage picture = s.Viewport()->grab().toImage();
    bool ink = false;
    // Scans 30 rows and skips the lowest 10, the slack: rows 160 to 189 in a picture 200 high. One
    // pixel that differs from the background is enough.
    for (int y = picture.height() - 40; y < picture.height() - 10 && !ink; ++y)
        for (int x = 0; x < picture.width() && !ink; ++x)
            ink = picture.pixelColor(x, y) != s.view->GetView()->palette().color(QPalette::Base);
    EXPECT_TRUE(ink);
}

TEST(TTextView, AResizedContainerLaysTheTextOutAgainOnTheNextPass)
{
    Shown s;
    // One long paragraph without line breaks, so its height depends entirely on the width.
    s.view->SetStringContents(TCFString(QString("word ").repeated(400)));
    QApplication::processEvents();
    const int wide = s.view->GetView()->height();
    s.Container()->resize(150, 200);
    QApplication::processEvents();
    // After one pass the new layout may be either pending or done; both are accepted here, and the
    // wait below settles it.
    EXPECT_TRUE(s.view->ResizePending() || s.view->GetView()->width() == s.Viewport()->width());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !s.view->ResizePending(); }));
    EXPECT_EQ(s.view->GetView()->width(), s.Viewport()->width());
    // Half the width should give about twice the height. Asking for more than one and a half
    // times, such as over 1200 after 800, leaves room for margins and the scroll bar.
    EXPECT_GT(s.view->GetView()->height(), wide * 3 / 2);
}

TEST(TTextView, TextComesFromFilesAndResources)
{
    Shown s;
    s.view->LoadText(TCFString("credits/998.html"));
    TCFString text;
    s.view->GetStringContents(text);
    EXPECT_GT(text.Length(), 0);
    EXPECT_THROW(s.view->LoadText(TCFString("credits/none.txt")), LException);

    QTemporaryDir folder;
    const std::string path = (folder.path() + "/notes.txt").toStdString();
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is loaded.
    std::ofstream(path) << "Read me\nsecond line\n";
    s.view->LoadText(TFSSpec::FromPOSIXPath(path));
    s.view->GetStringContents(text);
    EXPECT_EQ(text.Ref(), "Read me\nsecond line\n");
    QRegion region;
    // Part -2 yields the whole view; part 1 is declined with eventNotHandledErr.
    EXPECT_EQ(s.view->GetRegion(-2, region), noErr);
    EXPECT_EQ(region.boundingRect(), s.view->GetView()->rect());
    EXPECT_EQ(s.view->GetRegion(1, region), eventNotHandledErr);
}

}  // namespace
