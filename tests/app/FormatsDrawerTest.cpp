#include "AppFixture.h"
#include "support/ui/GallerySupport.h"

#include "app/CQuilvarApp.h"
#include "app/CVeskoDoc.h"
#include "app/MainDiscTypes.h"

#include "disc/CDisc.h"
#include "disc/DiscTypes.h"
#include "dvdcopy/CQuilvarDisc.h"
#include "support/TestFiles.h"
#include "videodisc/disc/CVideoDisc.h"
#include "views/formats/TVeskoFormatsSelectorView.h"
#include "views/skins/V6FillIndicator.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QKeyEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using platform::FourCharCode;

// The main document in its window, with the drawer it lists its kinds of job in.
class FormatsDrawer : public testing::Test {
protected:
    FormatsDrawer()
    {
        InstallQuilvarDiscs();
        InstallVideoDiscs();
        fDocument = new CVeskoDoc;
        fDocument->InitializeDoc(fApp.Get(), false);
        const CHIView view = fDocument->GetHIView(THIViewID{uint32_t(FourCharCode("tFSv")), 0}, true);
        fDrawer = GetTViewFromControl<TVeskoFormatsSelectorView>(view, true);
    }
    ~FormatsDrawer() override { delete fDocument; }

    void Press(Qt::Key key)
    {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(fDrawer->GetView(), &press);
    }
    QStringList Names(int32_t tab) const
    {
        QStringList names;
        for (const TVeskoFormatsSelectorView::tFormatsEntry& entry : fDrawer->GetList(tab))
            names << entry.name.Ref() + (fDrawer->IsAvailable(entry) ? QString() : QStringLiteral(" (off)"));
        return names;
    }

    // A new user's settings: the disc size the gauge measures against is one an earlier case may have
    // chosen, and the choice outlives its application object.
    SavedHome fSavedHome;
    PrivateHome fHome;
    StartedApp<CZivaCommonApp> fApp;
    CVeskoDoc* fDocument = nullptr;
    TVeskoFormatsSelectorView* fDrawer = nullptr;
};

TEST_F(FormatsDrawer, ListsTheCopiesAndTheDeviceFilesItMakes)
{
    EXPECT_EQ(Names(1), (QStringList{"Copy a DVD", "Copy a disc image", "Copy a VIDEO_TS folder",
                                     "Copy several sources", "Compile titles onto one DVD", "Video disc"}));
    EXPECT_EQ(Names(2), (QStringList{"DVD to device files", "Disc image to device files",
                                     "VIDEO_TS to device files", "Sources to device files",
                                     "Compilation to device files", "Video files for a device"}));
    // The selection follows the disc type, also for the kinds the subtype table has no entry for.
    for (const auto& [type, subtype] : {std::pair{22, 25}, std::pair{24, 27}, std::pair{23, 26}}) {
        fDocument->SetDiscType(int16_t(type));
        EXPECT_EQ(fDrawer->GetSelectedSubtype(), subtype) << type;
        EXPECT_EQ(fDrawer->GetSelectedGroup(), 1);
    }
}

// In the smallest window every mode's rows stay whole, nothing of the mode's options lies over them, and
// the column scrolls as far as its last row and beyond it to the options: the program's own document,
// with the video disc's options under the rows.
TEST(MainWindowSmallest, EveryRowIsWholeAndInReach)
{
    StartedMainDocument<CQuilvarApp, CVeskoDoc> started;
    CVeskoDoc* const document = started.fDocument;
    QWidget* const window = started.ShownWindow();
    ASSERT_NE(window, nullptr);
    window->resize(640, 439);
    auto* drawer = GetTViewFromControl<TVeskoFormatsSelectorView>(
        document->GetHIView(THIViewID{uint32_t(FourCharCode("tFSv")), 0}, true), true);
    QWidget* rows = drawer->GetView();
    for (const int16_t type : {22, 18, 26, 30}) {
        SCOPED_TRACE(type);
        document->SetDiscType(type);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        QCoreApplication::processEvents();
        auto* column = window->findChild<QScrollArea*>(QStringLiteral("FomS"));
        ASSERT_NE(column, nullptr);
        ASSERT_TRUE(column->widget()->isAncestorOf(rows));
        // All twelve rows, at their full height.
        EXPECT_GT(rows->minimumHeight(), 12 * 18);
        EXPECT_EQ(rows->height(), rows->minimumHeight());
        const QRect rowsArea(rows->mapTo(column->widget(), QPoint(0, 0)), rows->size());
        for (QWidget* other : column->widget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (other != rows && other->isVisible() && !other->isAncestorOf(rows)) {
                EXPECT_FALSE(rowsArea.intersects(other->geometry())) << other->objectName().toStdString();
            }
        }
        // Scrolled to its end, the last row is in sight.
        column->verticalScrollBar()->setValue(column->verticalScrollBar()->maximum());
        QCoreApplication::processEvents();
        const int lastRowBottom = rows->mapTo(column->viewport(), QPoint(0, rows->height())).y();
        EXPECT_LE(lastRowBottom, column->viewport()->height());
        gallery::Keep(gallery::Snapshot(*window, 1.0),
                      QStringLiteral("smallest-window-scrolled-%1").arg(type), false, 1.0);
        column->verticalScrollBar()->setValue(0);
    }
}

// Every tab's and row's name is drawn whole beside the column's scroll bar, in the smallest window and at
// the size a first start opens with: the bar once took its width from the rows and cut "Compile titles
// into one DVD" in the middle.
TEST(MainWindowSmallest, EveryNameIsWholeBesideTheScrollBar)
{
    StartedMainDocument<CQuilvarApp, CVeskoDoc> started;
    CVeskoDoc* const document = started.fDocument;
    QWidget* const window = started.ShownWindow();
    ASSERT_NE(window, nullptr);
    auto* drawer = GetTViewFromControl<TVeskoFormatsSelectorView>(
        document->GetHIView(THIViewID{uint32_t(FourCharCode("tFSv")), 0}, true), true);
    QWidget* rows = drawer->GetView();
    const QSize firstStart = window->size();
    for (const QSize size : {QSize(640, 439), firstStart}) {
        SCOPED_TRACE(size.width());
        for (const int16_t type : {22, 18, 26}) {
            SCOPED_TRACE(type);
            document->SetDiscType(type);
            window->resize(size);
            ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
            QCoreApplication::processEvents();
            EXPECT_EQ(window->size(), size);
            auto* column = window->findChild<QScrollArea*>(QStringLiteral("FomS"));
            ASSERT_NE(column, nullptr);
            // The longest name is wider than a third of the smallest window's width: a real measure.
            EXPECT_GT(drawer->WidthForWholeNames(), 640 / 3);
            EXPECT_GE(rows->width(), drawer->WidthForWholeNames());
            // The rows end left of the scroll bar, inside the column's sight.
            const int rowsRight = rows->mapTo(column->viewport(), QPoint(rows->width(), 0)).x();
            EXPECT_LE(rowsRight, column->viewport()->width());
            QScrollBar* bar = column->verticalScrollBar();
            if (bar->isVisible()) {
                EXPECT_LE(column->viewport()->mapTo(column, QPoint(rowsRight, 0)).x(),
                          bar->mapTo(column, QPoint(0, 0)).x());
            }
        }
        gallery::Keep(gallery::Snapshot(*window, 1.0), QStringLiteral("names-whole-%1").arg(size.width()),
                      false, 1.0);
    }
}

// The video disc's options stand whole under the rows: in the smallest window and in a tall one, each of
// their pop-ups, scrolled to as the keyboard's focus scrolls, is in sight whole. A scroll area of their
// own once showed a few of them in 200 pixels and cut the Theme pop-up off.
TEST(MainWindowSmallest, EachOfTheVideoDiscsOptionsComesIntoSightWhole)
{
    StartedMainDocument<CQuilvarApp, CVeskoDoc> started;
    CVeskoDoc* const document = started.fDocument;
    QWidget* const window = started.ShownWindow();
    ASSERT_NE(window, nullptr);
    document->SetDiscType(18);
    for (const QSize size : {QSize(640, 439), QSize(900, 860)}) {
        SCOPED_TRACE(size.height());
        window->resize(size);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        QCoreApplication::processEvents();
        auto* column = window->findChild<QScrollArea*>(QStringLiteral("FomS"));
        ASSERT_NE(column, nullptr);
        const QList<QComboBox*> popups = column->widget()->findChildren<QComboBox*>();
        ASSERT_GE(popups.size(), 3);
        for (QComboBox* popup : popups) {
            if (!popup->isVisibleTo(window))
                continue;
            column->ensureWidgetVisible(popup);
            QCoreApplication::processEvents();
            EXPECT_EQ(popup->visibleRegion().boundingRect(), popup->rect())
                << popup->objectName().toStdString();
        }
    }
}

TEST_F(FormatsDrawer, TheKeyboardChoosesTheJobInEitherTab)
{
    AlertsSeen alerts;
    // The order the scripts of the program count on: disc, image, folder, several sources, compilation,
    // then the video disc.
    Press(Qt::Key_Home);
    EXPECT_EQ(fDocument->GetDiscType(), 22);
    const int16_t expected[] = {23, 24, 31, 32, 18};
    for (const int16_t type : expected) {
        Press(Qt::Key_Down);
        EXPECT_EQ(fDocument->GetDiscType(), type);
    }
    EXPECT_TRUE(alerts.fTexts.empty());
    EXPECT_EQ(fDrawer->GetSelectedSubtype(), 12);
    // The device tab, by key: its kinds follow in the same order.
    Press(Qt::Key_Right);
    EXPECT_EQ(fDocument->GetDiscType(), 26);
    for (const int16_t type : {27, 28, 33, 34, 30}) {
        Press(Qt::Key_Down);
        EXPECT_EQ(fDocument->GetDiscType(), type);
    }
    EXPECT_TRUE(alerts.fTexts.empty());
    Press(Qt::Key_Up);
    EXPECT_EQ(fDocument->GetDiscType(), 34);
}

TEST_F(FormatsDrawer, ASubtypeSwitchesToItsDiscTypeAndCanLeaveTheProjectUnmodified)
{
    fDocument->SetDiscType(24);
    fDocument->SetDiscSubtype(26, false);
    EXPECT_EQ(fDocument->GetDiscType(), 23);
    EXPECT_EQ(fDocument->GetDisc()->GetDiscSubtype(), 26);
    EXPECT_FALSE(fDocument->GetDisc()->WasChanged(true));
    EXPECT_EQ(fDrawer->GetSelectedSubtype(), 26);
    // The folder's row names only its type: the disc keeps the subtype it has.
    fDocument->SetDiscSubtype(27, true);
    EXPECT_EQ(fDocument->GetDiscType(), 24);
    EXPECT_EQ(fDrawer->GetSelectedSubtype(), 27);
    EXPECT_NE(fDocument->GetDisc()->GetDiscSubtype(), 27);
}

}  // namespace

namespace {

// The window with the compilation chosen, in both palettes and at both densities; the pictures go where
// the gallery's go, for people to look at.
TEST_F(FormatsDrawer, TheWindowShowsTheChosenJobAndTheDimmedOneInBothPalettesAndDensities)
{
    fDocument->SetDiscType(32);
    fDrawer->GetView()->setFocus(Qt::OtherFocusReason);
    QWidget* window = fDocument->GetWindowWidget();
    ASSERT_NE(window, nullptr);
    window->resize(881, 630);
    for (const bool dark : {false, true}) {
        window->setPalette(gallery::Palette(dark));
        QCoreApplication::processEvents();
        for (const qreal ratio : {1.0, 2.0}) {
            const QImage picture = gallery::Snapshot(*window, ratio);
            gallery::Keep(picture, QStringLiteral("main-window-formats"), dark, ratio);
            // The drawer's rows: the chosen one stands out from its neighbours, the dimmed one is faint.
            QImage drawer(fDrawer->GetView()->size() * ratio, QImage::Format_RGB32);
            drawer.setDevicePixelRatio(ratio);
            drawer.fill(window->palette().color(QPalette::Window));
            fDrawer->GetView()->render(&drawer);
            const QRgb background = window->palette().color(QPalette::Window).rgb();
            auto contrast = [&](int row) {
                int strongest = 0;
                const int top = int((36 + row * 21 + 4) * ratio), bottom = int((36 + row * 21 + 17) * ratio);
                for (int y = top; y < bottom; ++y)
                    for (int x = int(40 * ratio); x < drawer.width() - int(20 * ratio); ++x)
                        strongest =
                            std::max(strongest, std::abs(qGray(drawer.pixel(x, y)) - qGray(background)));
                return strongest;
            };
            SCOPED_TRACE(testing::Message() << (dark ? "dark " : "light ") << ratio);
            EXPECT_GT(contrast(4), 100) << "the chosen compilation reads clearly";
            EXPECT_GT(contrast(5), 100) << "the video disc reads as a job that can be chosen";
        }
    }
}

}  // namespace

// The size button names the medium the video disc goes on: a Video CD or Super Video CD goes on a CD,
// whatever DVD the button remembers for DVDs, and its gauge measures against an 80-minute CD.
TEST_F(FormatsDrawer, TheSizeButtonOfAVideoDiscNamesItsFormat)
{
    fDocument->SetDiscType(kDiscTypeVideo);
    auto* button = qobject_cast<QAbstractButton*>(
        fDocument->GetHIView(THIViewID{uint32_t(FourCharCode("6FiC")), 0}, true).Get());
    ASSERT_NE(button, nullptr);
    const int32_t before = gPrefs->GetVideoFormat();
    struct Case {
        int32_t format;
        const char* text;
        int32_t capacity;
    };
    const Case cases[] = {{1, "Video CD", 360000},
                          {2, "Super Video CD", 360000},
                          {3, "DVD", gPrefs->GetFillIndicatorDVDSectors()},
                          {1, "Video CD", 360000}};
    for (const Case& each : cases) {
        SCOPED_TRACE(each.format);
        gPrefs->SetVideoFormat(each.format);
        fDocument->UpdateFillIndicator();
        EXPECT_EQ(button->text(), QString::fromLatin1(each.text));
        int32_t used = 0, capacity = 0, discs = 0;
        fDocument->GetFillIndicator()->GetSizes(&used, &capacity, &discs);
        EXPECT_EQ(capacity, each.capacity);
    }
    gPrefs->SetVideoFormat(before);
}
