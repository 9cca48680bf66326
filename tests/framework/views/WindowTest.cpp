/*
 * Checks windows and the clipboard against the real Qt widgets, screens and system clipboard
 * beneath them. The window tests cover size limits, state kept in preferences, closing, sheets,
 * modality, resources and zooming, comparing the framework's own answers with those of the widget
 * where both exist. The clipboard tests put text, pictures and raw data in and read them back,
 * then follow what the clipboard's window displays. State is shared through the preferences and
 * the system clipboard, so the tests use key names of their own and set the contents they check.
 */
#include "core/LException.h"
#include "core/prefs/CPreferences.h"
#include "framework/views/CClipboard.h"
#include "framework/views/CPane.h"
#include "framework/views/CPicture.h"
#include "framework/views/CWindow.h"
#include "framework/views/WindowResource.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <gmock/gmock.h>

#include <memory>

TEST(FrameworkWindow, ChangeSizeHoldsTheSizeLimits)
{
    const Rect bounds{100, 100, 300, 400};
    CWindow window(&bounds, false, CWindow::kDocumentProc, true, true, nullptr);
    // Not a place on screen but a pair of limits: top and left are the least height and width,
    // bottom and right the greatest.
    const Rect limits{100, 100, 600, 800};
    window.SetSizeRect(&limits);
    // ChangeSize takes width first: 50 is raised to 100 and 5000 is cut to 600. The interior below
    // is given as top, left, bottom, right, so the height of 600 comes before the width of 100.
    window.ChangeSize(50, 5000);
    LongRect interior;
    window.GetInterior(&interior);
    EXPECT_EQ(interior, (LongRect{0, 0, 600, 100}));
    LongRect frame;
    window.GetFrame(&frame);
    // The frame lies one pixel outside the interior on every side.
    EXPECT_EQ(frame, (LongRect{-1, -1, 601, 101}));
}

TEST(FrameworkWindow, PositionAndSizeComeBackFromThePreferences)
{
    const TCFString positionKey(QStringLiteral("TestWindowPosition"));
    const TCFString sizeKey(QStringLiteral("TestWindowSize"));
    {
        const Rect bounds{120, 150, 320, 450};
        CWindow window(&bounds, false, CWindow::kDocumentProc, true, true, nullptr);
        // The names must be set while the window lives. The test makes no explicit call to save,
        // and expects the values to be stored once this block has ended and the window is gone.
        window.SetWindowPositionPrefsPropertyName(positionKey);
        window.SetWindowSizePrefsPropertyName(sizeKey);
        window.ChangeSize(420, 260);
    }
    Point stored;
    ASSERT_TRUE(CPreferences::RestoreNamedPoint(stored, sizeKey));
    // Point holds the vertical value first, so a width of 420 and a height of 260 are stored as
    // 260, 420.
    EXPECT_EQ(stored, (Point{260, 420}));

    // These bounds differ from the first window's in place and size, so a match below can only
    // come from the preferences.
    const Rect other{40, 40, 140, 140};
    CWindow again(&other, false, CWindow::kDocumentProc, true, true, nullptr);
    again.SetWindowPositionPrefsPropertyName(positionKey);
    again.SetWindowSizePrefsPropertyName(sizeKey);
    again.RestoreWindowStateFromPreferences(false);
    Rect restored;
    again.GetBounds(&restored);
    // The position 120, 150 comes from the first window's bounds and the size from its later
    // ChangeSize: 120 + 260 = 380 and 150 + 420 = 570.
    EXPECT_EQ(restored, (Rect{120, 150, 380, 570}));
    EXPECT_FALSE(again.IsVisible());  // no visible key: visibility unchanged
}

TEST(FrameworkWindow, AWindowOffEveryScreenIsBroughtBack)
{
    // Plants a position directly under the key, as if a window had been left on a screen that is
    // no longer attached.
    CPreferences::SaveNamedPoint(Point{-5000, -5000}, TCFString(QStringLiteral("FarAway")));
    const Rect bounds{100, 100, 300, 400};
    CWindow window(&bounds, false, CWindow::kDocumentProc, true, true, nullptr);
    window.SetWindowPositionPrefsPropertyName(TCFString(QStringLiteral("FarAway")));
    window.RestoreWindowStateFromPreferences(false);
    Rect placed;
    window.GetBounds(&placed);
    QRect screens;
    for (QScreen* screen : QGuiApplication::screens())
        screens = screens.united(screen->availableGeometry());
    // Asks only that the top 40 rows of the window overlap the screens, not that the whole window
    // fits.
    EXPECT_TRUE(screens.intersects(QRect(placed.left, placed.top, 300, 40)));
}

TEST(FrameworkWindow, HideOnCloseOnlyHides)
{
    const Rect bounds{100, 100, 300, 400};
    CWindow window(&bounds, false, CWindow::kDocumentProc, true, true, nullptr);
    window.SetHideOnClose(true);
    window.Select();
    EXPECT_TRUE(window.GetMacWindow()->isVisible());
    // Closing the widget must not destroy the window, which is a local here and is asked for its
    // state afterwards.
    window.GetMacWindow()->close();  // as the close box does
    EXPECT_FALSE(window.IsVisible());
    EXPECT_FALSE(window.GetMacWindow()->isVisible());
}

TEST(FrameworkClipboard, TextAndPicturesGoThroughTheSystemClipboard)
{
    CClipboard clipboard;
    clipboard.PutString(TCFString(QStringLiteral("Disc \u00e9t\u00e9 ^1")));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Disc \u00e9t\u00e9 ^1"));
    // The text has 11 characters, each of them one 16-bit unit, so 22 bytes without a terminator.
    EXPECT_EQ(clipboard.DataSize(CClipboard::kUnicodeType), 2 * 11);
    EXPECT_EQ(clipboard.GetString().Ref(), QStringLiteral("Disc \u00e9t\u00e9 ^1"));

    QImage image(3, 2, QImage::Format_RGB32);
    image.fill(Qt::green);
    clipboard.PutPicture(image);
    QImage back;
    // An assertion rather than an expectation, since the checks below read pixels of the image it
    // fills.
    ASSERT_TRUE(clipboard.GetPicture(back));
    EXPECT_EQ(back.size(), QSize(3, 2));
    EXPECT_EQ(back.pixelColor(1, 1), QColor(Qt::green));
    // Adding the picture kept the text.
    EXPECT_EQ(clipboard.GetString().Ref(), QStringLiteral("Disc \u00e9t\u00e9 ^1"));

    clipboard.EmptyScrap();
    EXPECT_EQ(clipboard.DataSize(CClipboard::kTextType), 0);
    std::vector<uint8_t> data;
    EXPECT_FALSE(clipboard.GetData(CClipboard::kPictureType, data));
    // A type the framework gives no meaning to must come back byte for byte under the same code.
    clipboard.PutData('abcd', {1, 2, 3});
    ASSERT_TRUE(clipboard.GetData('abcd', data));
    EXPECT_EQ(data, (std::vector<uint8_t>{1, 2, 3}));
    // One type has been put since the scrap was emptied.
    EXPECT_EQ(clipboard.Status(), 1);
}

TEST(FrameworkWindow, ProcIdsGiveTheirAttributesAndSheetsAreModalToTheirParent)
{
    const Rect bounds{100, 100, 300, 400};
    CWindow document(&bounds, false, CWindow::kZoomDocProc, true, true, nullptr);
    EXPECT_TRUE(document.TestWindowAttributes(CWindow::kCloseBoxAttribute | CWindow::kResizableAttribute |
                                              CWindow::kFullZoomAttribute));
    CWindow dialog(&bounds, false, CWindow::kDialogProc, false, false, nullptr);
    EXPECT_FALSE(dialog.TestWindowAttributes(CWindow::kResizableAttribute));
    EXPECT_FALSE(dialog.TestWindowAttributes(CWindow::kCloseBoxAttribute));
    dialog.ChangeSize(500, 500);  // a fixed window still takes a size it is given
    LongRect interior;
    dialog.GetInterior(&interior);
    EXPECT_EQ(interior, (LongRect{0, 0, 500, 500}));

    document.Select();
    // Declared after its parent, so it is destroyed first. Qt deletes child widgets along with
    // their parent, and the sheet's widget becomes a child of the document's.
    CWindow sheet(&bounds, false, CWindow::kDocumentProc, false, false, nullptr);
    sheet.SetSheetWindowParent(&document);
    EXPECT_TRUE(sheet.IsSheet());
    // A sheet blocks its parent window only, unlike the application-wide modality of StSetModal.
    EXPECT_EQ(sheet.GetMacWindow()->windowModality(), Qt::WindowModal);
    EXPECT_EQ(sheet.GetMacWindow()->parentWidget(), document.GetMacWindow());
    sheet.ShowSheetWindow(false);
    EXPECT_TRUE(sheet.GetMacWindow()->isVisible());
    sheet.HideSheetWindow();
    EXPECT_FALSE(sheet.GetMacWindow()->isVisible());
    CWindow loose(&bounds, false, CWindow::kDocumentProc, false, false, nullptr);
    // Without a parent there is nothing to attach the sheet to, so showing it has to throw.
    EXPECT_ANY_THROW(loose.ShowSheetWindow(false));
}

TEST(FrameworkWindow, ModalityForAScope)
{
    const Rect bounds{100, 100, 300, 400};
    CWindow window(&bounds, false, CWindow::kDocumentProc, true, true, nullptr);
    {
        // The inner block ends the object's life, and its destructor is what takes the modality
        // back.
        StSetModal modal(&window);
        EXPECT_TRUE(window.IsModal());
        EXPECT_EQ(window.GetMacWindow()->windowModality(), Qt::ApplicationModal);
    }
    EXPECT_FALSE(window.IsModal());
    EXPECT_EQ(window.GetMacWindow()->windowModality(), Qt::NonModal);
    // A null window is accepted: both constructor and destructor must pass over it.
    StSetModal nothing(nullptr);
}

TEST(FrameworkWindow, AWindowFromItsResourceAndResourcesThatCannotBeRead)
{
    // This constructor takes a resource number in place of bounds and attributes, so the title,
    // bounds and zoom box checked below all come from the resource.
    CWindow window(200, false, nullptr, nullptr);
    EXPECT_EQ(window.GetTitle().Ref(), QStringLiteral("Clipboard"));
    Rect bounds;
    window.GetBounds(&bounds);
    EXPECT_EQ(bounds, (Rect{60, 40, 300, 440}));
    EXPECT_FALSE(window.IsVisible());
    EXPECT_TRUE(window.TestWindowAttributes(CWindow::kFullZoomAttribute));

    EXPECT_THROW(CWindow(31999, false, nullptr, nullptr), LException);
    // In turn: three numbers where four are needed, a bottom of 5 above a top of 10, a proc that
    // is not a number, an unknown key, and a line without a colon. The text is added to the
    // failure message to tell which one was accepted.
    for (const char* text :
         {"bounds: 1 2 3\n", "bounds: 10 10 5 50\n", "proc: many\n", "colour: red\n", "no colon\n"})
        EXPECT_THROW(ParseWindowResource(text), LException) << text;
    // Comment lines and blank lines are skipped, and a field that is not given keeps its default.
    EXPECT_EQ(ParseWindowResource("# nothing\n\n").procID, 0);
}

TEST(FrameworkClipboard, TheWindowShowsThePictureFirstAndClosingOnlyHidesIt)
{
    CClipboard clipboard(true);
    ASSERT_NE(clipboard.GetWindow(), nullptr);
    EXPECT_FALSE(clipboard.GetWindow()->IsVisible());
    clipboard.PutString(TCFString(QStringLiteral("Some text")));
    clipboard.Toggle();
    EXPECT_TRUE(clipboard.IsShown());
    EXPECT_TRUE(clipboard.GetWindow()->IsVisible());
    // With the view known to exist, a null cast below means it is of another type, not that it is
    // missing.
    ASSERT_NE(clipboard.GetClipView(), nullptr);
    EXPECT_EQ(dynamic_cast<CPicture*>(clipboard.GetClipView()), nullptr);

    QImage image(2, 2, QImage::Format_RGB32);
    image.fill(Qt::red);
    clipboard.PutPicture(image);  // the text stays beside it
    // Text and picture are both on the clipboard now, and the picture wins. The open window has
    // changed its view without being toggled again.
    EXPECT_NE(dynamic_cast<CPicture*>(clipboard.GetClipView()), nullptr);

    // The window is hidden but kept, so it can still be asked for its visibility and its view.
    EXPECT_TRUE(clipboard.Close(false));
    EXPECT_FALSE(clipboard.IsShown());
    EXPECT_FALSE(clipboard.GetWindow()->IsVisible());
    clipboard.PutString(TCFString(QStringLiteral("later")));  // not shown: nothing is rebuilt
    EXPECT_NE(dynamic_cast<CPicture*>(clipboard.GetClipView()), nullptr);
}

TEST(FrameworkWindow, ZoomingOutAndInComesBackToTheUserState)
{
    const Rect bounds{100, 100, 300, 400};
    CWindow window(&bounds, false, CWindow::kZoomDocProc, true, true, nullptr);
    auto* pane = new CPane(&window, &window, 100, 100, 0, 0, kSizingStretch, kSizingStretch);
    window.Select();
    // The same call zooms both ways: the first goes out from the user's bounds, the second returns
    // to them.
    window.Zoom(0);
    EXPECT_EQ(window.GetZoomState(), CWindow::kInZoomOut);
    Rect zoomed;
    window.GetBounds(&zoomed);
    EXPECT_GT(zoomed.right - zoomed.left, 300);
    int16_t w = 0;
    int16_t h = 0;
    pane->GetLengths(&w, &h);
    // A stretching pane takes on the whole change in width: if the window grew from 300 to 800,
    // the pane would go from 100 to 600.
    EXPECT_EQ(w, 100 + (zoomed.right - zoomed.left) - 300);  // the panes followed
    window.Zoom(0);
    EXPECT_EQ(window.GetZoomState(), CWindow::kInZoomIn);
    Rect back;
    window.GetBounds(&back);
    // The bounds from before the first zoom must return exactly, and the pane must shrink by as
    // much as it grew.
    EXPECT_EQ(back, bounds);
    pane->GetLengths(&w, &h);
    EXPECT_EQ(w, 100);
}
