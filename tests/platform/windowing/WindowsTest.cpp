/*
 * Checks window attributes, drawer and dialog placement, and zooming on real widgets, reading the
 * results back from Qt or from the rectangles passed in. Expected positions are worked out from
 * GetMainScreen() and the parent's geometry, so the placement tests do not depend on one screen
 * size. The template test installs its own dialog templates in a shared slot and puts the previous
 * ones back at the end.
 */
#include "platform/windowing/Windows.h"

#include "core/LException.h"
#include "platform/windowing/Answering.h"
#include "platform/windowing/Choosers.h"
#include "platform/windowing/Clipboard.h"
#include "platform/windowing/Desktop.h"
#include "platform/windowing/DragDrop.h"
#include "platform/windowing/EventHandlers.h"
#include "platform/windowing/Events.h"
#include "platform/windowing/Graphics.h"
#include "platform/windowing/MenuUtils.h"
#include "platform/windowing/ModalAlerts.h"
#include "platform/windowing/Printing.h"
#include "platform/windowing/Sheets.h"

#include <QWidget>
#include <gmock/gmock.h>

TEST(Windows, AttributesFollowTheKindAndChanges)
{
    QWidget document;
    platform::MakeTopLevel(&document, platform::WindowKind::kDocument);
    // The last argument asks for all of the given attributes when true and for one of them at
    // least when false. Once the close box is cleared below, the same pair therefore fails the
    // first way and still passes the second, as the window stays resizable.
    EXPECT_TRUE(TestWindowAttributes(&document, kWindowCloseBoxAttribute | kWindowResizableAttribute, true));
    EXPECT_EQ(0, ChangeWindowAttributes(&document, 0, kWindowCloseBoxAttribute));
    EXPECT_FALSE(TestWindowAttributes(&document, kWindowCloseBoxAttribute | kWindowResizableAttribute, true));
    EXPECT_TRUE(TestWindowAttributes(&document, kWindowCloseBoxAttribute | kWindowResizableAttribute, false));
    EXPECT_FALSE(document.windowFlags().testFlag(Qt::WindowCloseButtonHint));

    QWidget sheet;
    platform::MakeTopLevel(&sheet, platform::WindowKind::kSheet, &document);
    EXPECT_EQ(Qt::WindowModal, sheet.windowModality());
    EXPECT_FALSE(TestWindowAttributes(&sheet, kWindowCloseBoxAttribute, false));
    EXPECT_THROW(platform::MakeTopLevel(&sheet, platform::WindowKind::kDrawer, nullptr), LException);

    QWidget parent;
    QWidget child(&parent);
    // A widget inside another is no window, so asking for its attributes throws just as it does
    // for null.
    EXPECT_THROW(TestWindowAttributes(&child, kWindowCloseBoxAttribute, false), LException);
    EXPECT_THROW(TestWindowAttributes(nullptr, kWindowCloseBoxAttribute, false), LException);
}

TEST(Windows, ADrawerFollowsTheRightEdgeOfItsParent)
{
    QWidget parent;
    platform::MakeTopLevel(&parent, platform::WindowKind::kDocument);
    parent.setGeometry(100, 80, 300, 200);
    parent.show();
    QWidget drawer;
    drawer.resize(120, 10);
    platform::MakeTopLevel(&drawer, platform::WindowKind::kDrawer, &parent);
    drawer.show();
    // A lambda, so that the rectangle is worked out afresh after the parent moves. The left edge
    // comes from the frame, but top and height come from the content. Left plus width is used
    // because QRect::right() is one pixel less.
    const auto expected = [&] {
        return QRect(parent.frameGeometry().left() + parent.frameGeometry().width(), parent.geometry().top(),
                     120, parent.geometry().height());
    };
    EXPECT_EQ(expected(), drawer.geometry());
    parent.setGeometry(150, 90, 320, 260);
    EXPECT_EQ(expected(), drawer.geometry());
    parent.hide();
    EXPECT_FALSE(drawer.isVisible());
}

TEST(Windows, PositionedDialogIsCentredAThirdDown)
{
    const platform::ScreenArea screen = platform::GetMainScreen();
    // The fields run top, left, bottom, right.
    Rect bounds{10, 20, 110, 220};  // 200 wide, 100 high
    PositionDialogRect(bounds);
    EXPECT_EQ(200, bounds.right - bounds.left);
    EXPECT_EQ(100, bounds.bottom - bounds.top);
    EXPECT_EQ(screen.bounds.left() + (screen.bounds.width() - 200) / 2, bounds.left);
    EXPECT_EQ(std::max(screen.bounds.top() + (screen.bounds.height() - 100) / 3, screen.available.top() + 1),
              bounds.top);

    // Taller than the screen, so a third of the spare height is negative and the lower limit for
    // the top decides.
    Rect tall{0, 0, 30000, 100};
    PositionDialogRect(tall);
    EXPECT_EQ(screen.available.top() + 1, tall.top);
}

namespace {

class Templates : public IDialogTemplates {
public:
    std::map<int16_t, Rect> bounds;
    std::optional<Rect> GetBounds(uint32_t type, int16_t id) override
    {
        // The id is looked up with count() first because operator[] would add an empty rectangle
        // for an unknown one.
        if (type != 0x444C4F47 || bounds.count(id) == 0)
            return std::nullopt;
        return bounds[id];
    }
    void SetBounds(uint32_t, int16_t id, const Rect& rect) override { bounds[id] = rect; }
};

}  // namespace

TEST(Windows, DialogTemplatesArePositionedAndAlertsLeftAlone)
{
    EXPECT_THROW(PositionDialog(0x444C4F47, 128), LException);  // none installed
    Templates templates;
    templates.bounds[128] = Rect{0, 0, 100, 200};
    IDialogTemplates* previous = SetDialogTemplates(&templates);
    PositionDialog(0x444C4F47, 128);
    Rect expected{0, 0, 100, 200};
    PositionDialogRect(expected);
    EXPECT_EQ(expected, templates.bounds[128]);
    // Templates answers nothing for this type, so a lookup would end like the one for id 129
    // below, which throws.
    PositionDialog(0x414C5254, 128);  // 'ALRT': nothing asked
    EXPECT_THROW(PositionDialog(0x444C4F47, 129), LException);
    SetDialogTemplates(previous);
}

TEST(Windows, ZoomOutFitsTheScreenAndZoomInRestores)
{
    QWidget window;
    platform::MakeTopLevel(&window, platform::WindowKind::kDocument);
    window.setGeometry(50, 60, 200, 150);
    const QRect user = window.geometry();
    const Rect limit{0, 0, 300, 400};
    UWindowZoom::ZoomTheWindow(&window, inZoomOut, &limit);
    EXPECT_EQ(QSize(400, 300), window.geometry().size());
    // The window is already zoomed here. The zoom in below must still return to the 200 by 150
    // geometry, so this second zoom out may not remember the 400 by 300 one as the user's.
    UWindowZoom::ZoomTheWindow(&window, inZoomOut, nullptr);
    const QRect available = platform::GetMainScreen().available;
    EXPECT_TRUE(available.contains(window.geometry())) << window.geometry().width();
    EXPECT_EQ(available.width(), window.geometry().width());
    UWindowZoom::ZoomTheWindow(&window, inZoomIn, nullptr);
    EXPECT_EQ(user, window.geometry());
}
