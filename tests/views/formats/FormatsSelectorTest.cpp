#include "FakeFormats.h"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <gmock/gmock.h>

namespace {

using namespace formats_test;

struct Selector {
    InstalledTable table;
    QWidget window;
    TVeskoFormatsSelectorView* view = nullptr;
    Selector()
    {
        window.resize(240, 320);
        const TRect frame(0, 0, 240, 50);
        view = CreateTViewPlus<TVeskoFormatsSelectorView>(&frame, &window);
        window.show();
        // The frame given at creation is put back to the content's height.
        QCoreApplication::processEvents();
    }
    // Draws the view once, as the hit test answers from the last drawing.
    void Draw()
    {
        QImage image(view->GetView()->size(), QImage::Format_ARGB32_Premultiplied);
        view->GetView()->render(&image);
    }
    int16_t Hit(float x, float y) { return view->HitTest(CGPoint{x, y}); }
};

TEST(FormatsSelector, ListsTheRowsOfBothTabsWithoutLegacyFormatsAndSizesItself)
{
    Selector s;
    ASSERT_EQ(s.view->GetList(1).size(), 3u);  // the legacy row is left out, the shared row is one
    EXPECT_EQ(s.view->GetList(1)[1].subtype, 1);
    EXPECT_EQ(s.view->GetList(1)[1].name, TCFString("DVD Copy"));
    ASSERT_EQ(s.view->GetList(2).size(), 3u);
    EXPECT_FLOAT_EQ(s.view->GetListHeight(1), 3 * 21 + 3);
    // Two headers and two row areas, at once without an animation.
    EXPECT_EQ(s.view->GetView()->height(), 2 * 36 + 2 * 66);
    EXPECT_EQ(s.view->GetView()->width(), 240);

    // A tab whose formats are all legacy keeps its header and a 3-point row area.
    struct LegacyOnly : FakeTable {
        bool IsLegacySubtype(int32_t subtype, int32_t*) const override { return subtype >= 10; }
    } legacy;
    CDiscSubtypeTable::Install(&legacy);
    s.view->ShowLegacyFormatsPrefsChanged();
    EXPECT_TRUE(s.view->GetList(2).empty());
    EXPECT_FLOAT_EQ(s.view->GetListHeight(2), 3);
    EXPECT_EQ(s.view->GetView()->height(), 2 * 36 + (4 * 21 + 3) + 3);  // the former legacy row is back
    CDiscSubtypeTable::Install(&s.table.table);
}

TEST(FormatsSelector, AnimatedResizesEaseByAFifthAndSnap)
{
    InstalledTable table;
    struct Growing : FakeTable {
        int32_t CountSubtypes(int32_t tab) const override { return tab == 1 ? rows : 0; }
        int32_t NthSubtype(int32_t n, int32_t) const override { return n; }
        int rows = 0;
    } growing;
    CDiscSubtypeTable::Install(&growing);
    QWidget window;
    const TRect frame(0, 0, 200, 10);
    auto* view = CreateTViewPlus<TVeskoFormatsSelectorView>(&frame, &window);
    EXPECT_FLOAT_EQ(view->GetListHeight(1), 3);
    // Five rows arrive (108 points); the view eases toward them.
    growing.rows = 5;
    const_cast<std::vector<TVeskoFormatsSelectorView::tFormatsEntry>&>(view->GetList(1)).resize(5);
    // Each tick goes a fifth of what is left, until a step is under 0.05 points.
    view->FormatsChanged(true);
    EXPECT_NEAR(view->GetListHeight(1), 3 + 105 * 0.2, 1e-3);
    EXPECT_TRUE(view->IsRepeating());
    float before = view->GetListHeight(1);
    int ticks = 1;
    while (view->IsRepeating() && ticks < 200) {
        view->SpendTime(EventRecord());
        const float now = view->GetListHeight(1);
        if (now != 108) {
            EXPECT_NEAR(now - before, (108 - before) * 0.2, 1e-3);
        }
        before = now;
        ++ticks;
    }
    EXPECT_FALSE(view->IsRepeating());
    EXPECT_FLOAT_EQ(view->GetListHeight(1), 108);
    EXPECT_GT(ticks, 20);
    EXPECT_LT(ticks, 60);
    CDiscSubtypeTable::Install(nullptr);
}

TEST(FormatsSelector, TheSelectionIsTheRowsOwnSubtypeAndItsTab)
{
    Selector s;
    s.view->SetSelectedSubtype(2, false);  // shares the row of subtype 1
    EXPECT_EQ(s.view->GetSelectedSubtype(), 1);
    EXPECT_EQ(s.view->GetSelectedGroup(), 1);
    s.view->SetSelectedSubtype(11, false);
    EXPECT_EQ(s.view->GetSelectedGroup(), 2);
    s.view->SetSelectedSubtype(30, false);  // in no tab
    EXPECT_EQ(s.view->GetSelectedGroup(), 0);
}

TEST(FormatsSelector, HitsFollowTheLastDrawingAndReachTheDocument)
{
    Selector s;
    s.Draw();
    // Headers at 0-36 and 102-138 from the top; rows of 21 below each.
    EXPECT_EQ(s.Hit(100, 10), 101);
    EXPECT_EQ(s.Hit(100, 36 + 21 + 5), 2);  // the second row: subtype 1
    EXPECT_EQ(s.Hit(100, 36 + 66 + 10), 102);
    EXPECT_EQ(s.Hit(100, 138 + 42 + 5), 13);  // the third device row: subtype 12
    EXPECT_EQ(s.Hit(100, 300), 0);

    // No document: nothing changes.
    EXPECT_EQ(s.view->ControlHit(2, 0), noErr);
    EXPECT_EQ(s.view->GetSelectedSubtype(), 0);
    RecordingDocument doc;
    s.view->SetVeskoDoc(&doc);
    s.view->ControlHit(13, 0);
    s.view->ControlHit(102, 0);
    EXPECT_EQ(doc.subtypes, std::vector<int32_t>{12});
    EXPECT_EQ(doc.marked, std::vector<bool>{true});
    EXPECT_EQ(doc.tabs, std::vector<int32_t>{2});
    EXPECT_EQ(s.view->GetSelectedSubtype(), 12);
}

// Subtype 11 ("Tablet", the second device row) is listed but cannot be made.
struct WithoutTablet : FakeTable {
    bool IsSubtypeAvailable(int32_t subtype) const override { return subtype != 11; }
};

void Press(QWidget* widget, Qt::Key key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &press);
}

// The darkest text of a row: its alpha over the window's background, from the drawn picture.
int Strongest(const QImage& image, int top)
{
    int strongest = 0;
    for (int y = top + 2; y < top + 19; ++y)
        for (int x = 40; x < image.width() - 20; ++x)
            strongest = std::max(strongest, 255 - qGray(image.pixel(x, y)));
    return strongest;
}

TEST(FormatsSelector, UnavailableFormatsAreDimmedPointedAtAndExplainedButNeverSelected)
{
    Selector s;
    WithoutTablet table;
    CDiscSubtypeTable::Install(&table);
    s.view->BuildFormatsLists();
    RecordingDocument doc(s.view);
    s.view->SetVeskoDoc(&doc);
    s.view->SetSelectedSubtype(10, false);
    QWidget* widget = s.view->GetView();

    // Down points at the unavailable row without choosing it; Return explains it.
    Press(widget, Qt::Key_Down);
    EXPECT_EQ(s.view->GetPointedSubtype(), 11);
    EXPECT_EQ(s.view->GetSelectedSubtype(), 10);
    Press(widget, Qt::Key_Return);
    Press(widget, Qt::Key_Space);
    EXPECT_EQ(doc.explained, (std::vector<int32_t>{11, 11}));
    EXPECT_TRUE(doc.subtypes.empty());
    // The next available row is picked as the keyboard reaches it; Up points back at the dimmed one.
    Press(widget, Qt::Key_Down);
    EXPECT_EQ(s.view->GetSelectedSubtype(), 12);
    Press(widget, Qt::Key_Up);
    EXPECT_EQ(s.view->GetPointedSubtype(), 11);
    EXPECT_EQ(s.view->GetSelectedSubtype(), 12);
    // A click on it explains it too; the selection stays.
    s.view->ControlHit(12, 0);
    EXPECT_EQ(doc.explained.size(), 3u);
    EXPECT_EQ(s.view->GetSelectedSubtype(), 12);
    // Home and End reach the ends of both tabs; Return on an available row already chosen does nothing.
    Press(widget, Qt::Key_Home);
    EXPECT_EQ(s.view->GetSelectedSubtype(), 0);
    Press(widget, Qt::Key_End);
    EXPECT_EQ(s.view->GetSelectedSubtype(), 12);
    Press(widget, Qt::Key_Return);
    EXPECT_EQ(doc.subtypes, (std::vector<int32_t>{12, 0, 12}));
    EXPECT_EQ(doc.explained.size(), 3u);

    // Drawn fainter than its neighbours (rows of the second tab start 138 from the top).
    QImage image(widget->size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    widget->render(&image);
    EXPECT_LT(Strongest(image, 138 + 21), Strongest(image, 138 + 42) * 2 / 3);
    EXPECT_GT(Strongest(image, 138 + 21), 0);
    CDiscSubtypeTable::Install(&s.table.table);
}

}  // namespace
