// The copy settings sheet on a real window under Xvfb, driven by real clicks and keys: the custom video
// choice picked from its popup by keys, a title unticked, a language taken away in the tracks menu, then
// OK; and Escape, which leaves the job as it was. The SettingsSheetDisplay suite starts Xvfb and openbox
// and runs the OnSettingsSheetDisplay tests in a child of this program; run alone, without a display,
// those skip. DISPLAY_DARK in the environment gives the windows a dark palette for their pictures.
#include "dvdcopy/ui/CQuilvarSettingsSheet.h"

#include "SheetFixture.h"

#include "dvdcopy/CQuilvarCache.h"
#include "dvdcopy/ui/TQuilvarTitlesTable.h"
#include "support/dvd/TestDisc.h"
#include "support/ui/GallerySupport.h"
#include "support/ui/XDisplay.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QMainWindow>
#include <QMenu>
#include <QPalette>
#include <QPushButton>
#include <QScreen>
#include <QStyleFactory>
#include <QTimer>
#include <QToolButton>
#include <gmock/gmock.h>

#include <cstdlib>
#include <functional>

using sheetfixture::LongAndTwoShort;

namespace {

void UseDarkPaletteWhenAsked()
{
    if (!getenv("DISPLAY_DARK"))
        return;
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setPalette(gallery::DarkPalette());
}

struct Document {
    Document()
    {
        UseDarkPaletteWhenAsked();
        cache = std::make_unique<CQuilvarCache>(false);
        EXPECT_TRUE(cache->AddSource(TFSSpec::FromPOSIXPath(TestDisc(LongAndTwoShort()).string()), false, 0));
        window.setWindowTitle(QStringLiteral("Copy of a DVD"));
        window.resize(760, 700);
        window.show();
        window.activateWindow();
        EXPECT_TRUE(xdisplay::WaitUntilSettled(&window));
    }

    QMainWindow window;
    std::unique_ptr<CQuilvarCache> cache;
};

template <typename T>
T* Find(CQuilvarSettingsSheet& sheet, const char* name)
{
    T* const found = sheet.GetDialog()->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

using xdisplay::ClickMiddle;

// Opens a popup by a click and waits for its list, so that the keys that follow go to it.
void OpenPopup(QComboBox* popup)
{
    ClickMiddle(popup);
    EXPECT_TRUE(xdisplay::WaitUntil([popup] { return popup->view()->isVisible(); }));
    RunEventsFor(200);
}

std::vector<TQuilvarTitleCell*> TitleCells(const TQuilvarTitlesTable& table)
{
    std::vector<TQuilvarTitleCell*> cells;
    for (TQuilvarBaseCell* cell : table.Cells())
        if (auto* const title = dynamic_cast<TQuilvarTitleCell*>(cell))
            cells.push_back(title);
    return cells;
}

// Runs the sheet on the document window; `drive` ends it as a person would.
QuilvarSettings RunWith(CQuilvarSettingsSheet& sheet, const std::function<void()>& drive)
{
    QTimer::singleShot(0, [&] {
        EXPECT_TRUE(xdisplay::WaitUntilSettled(sheet.GetDialog()));
        drive();
        if (!xdisplay::WaitUntil([&] { return !sheet.GetDialog()->isVisible(); })) {
            ADD_FAILURE() << "the sheet was still open after the last click or key";
            sheet.GetDialog()->reject();  // let a failed test end
        }
    });
    return sheet.Run();
}

}  // namespace

TEST(OnSettingsSheetDisplay, TitlesAndLanguagesChosenByClicksAndKeysComeBackOnOK)
{
    if (!OnX())
        GTEST_SKIP() << "needs an X display";
    UseChildDisplay("SETTINGS_SHEET_DISPLAY");
    Document document;
    const QuilvarSettings before = document.cache->settings;

    CQuilvarSettingsSheet sheet(&document.window, document.cache.get(), false);
    const QuilvarSettings result = RunWith(sheet, [&] {
        EXPECT_EQ(sheet.GetDialog()->windowModality(), Qt::WindowModal);
        EXPECT_EQ(sheet.GetDialog()->parentWidget(), &document.window);
        xdisplay::Screenshot(QStringLiteral("settings-sheet-simple.png"));

        // The custom choice, by keys in the open popup.
        OpenPopup(Find<QComboBox>(sheet, "VidM"));
        xdisplay::PressKey(QStringLiteral("Down"));
        xdisplay::PressKey(QStringLiteral("Down"));
        xdisplay::PressKey(QStringLiteral("Return"));
        ASSERT_TRUE(
            xdisplay::WaitUntil([&] { return sheet.GetLayout() == CQuilvarSettingsSheet::kLayoutCustom; }));
        RunEventsFor(300);
        const auto cells = TitleCells(*sheet.GetTitlesTable());
        ASSERT_EQ(cells.size(), 3u);
        ASSERT_TRUE(xdisplay::WaitUntil([&] {
            sheet.SpendTime();
            return cells.back()->GetThumbnailQueueOrder() == -1;
        }));
        RunEventsFor(200);
        xdisplay::Screenshot(QStringLiteral("settings-sheet-custom.png"));
        // Grown by the switch, the sheet still has its buttons on the screen.
        const QRect screen = sheet.GetDialog()->screen()->availableGeometry();
        for (const char* name : {"ok  ", "not!"}) {
            QPushButton* const button = Find<QPushButton>(sheet, name);
            const QRect global(button->mapToGlobal(QPoint(0, 0)), button->size());
            EXPECT_TRUE(screen.contains(global))
                << name << " reaches down to " << global.bottom() << " of " << screen.bottom();
        }

        // Untick the first short title.
        ClickMiddle(cells[1]->GetCheckbox());
        EXPECT_TRUE(xdisplay::WaitUntil([&] { return !cells[1]->GetCheckbox()->isChecked(); }));

        // German goes from the main title, in its tracks menu, which stays up for the next track until
        // Escape puts it away. The open menu runs a loop of its own until it closes, so the click on its
        // item is made from inside that loop.
        QMenu* const menu = cells[0]->GetTracksButton()->menu();
        ASSERT_NE(menu, nullptr);
        bool clicked = false;
        bool stayed = false;
        const auto shown = QObject::connect(menu, &QMenu::aboutToShow, menu, [&] {
            QTimer::singleShot(300, menu, [&] {
                xdisplay::Screenshot(QStringLiteral("settings-sheet-tracks.png"));
                QAction* const german = menu->actions().at(2);
                EXPECT_THAT(german->text().toStdString(), testing::HasSubstr("German"));
                const QRect item = menu->actionGeometry(german);
                xdisplay::ClickAt(menu, item.center().x(), item.center().y());
                xdisplay::WaitUntil([german] { return !german->isChecked(); });
                stayed = menu->isVisible();
                xdisplay::Screenshot(QStringLiteral("settings-sheet-tracks-unticked.png"));
                xdisplay::PressKey(QStringLiteral("Escape"));
                clicked = true;
            });
        });
        ClickMiddle(cells[0]->GetTracksButton());
        // The menu lets go of the pointer after it hides; a click made before that only closes it.
        EXPECT_TRUE(xdisplay::WaitUntil(
            [&] { return clicked && !menu->isVisible() && QApplication::activePopupWidget() == nullptr; }));
        QObject::disconnect(shown);
        EXPECT_TRUE(stayed) << "the menu stays up after a track is ticked off";
        RunEventsFor(300);

        ClickMiddle(Find<QPushButton>(sheet, "ok  "));
    });

    EXPECT_EQ(result.copyMode, QuilvarSettings::kCopyCustom);
    EXPECT_EQ(result.customTitles.ContainsTitle(0, 1), 0);
    EXPECT_EQ(result.customTitles.Count(), 2);
    const QuilvarSelectedTitle* const main = result.GetSelectedCustomTitle(0, 0);
    ASSERT_NE(main, nullptr);
    ASSERT_EQ(main->audio.Count(), 1);
    EXPECT_EQ(main->audio[0].language, uint32_t('e') << 24 | uint32_t('n') << 16);
    EXPECT_EQ(document.cache->settings.copyMode, before.copyMode)
        << "the sheet hands back; it does not write";

    // Escape after the same kind of change leaves the job as it was.
    CQuilvarSettingsSheet again(&document.window, document.cache.get(), false);
    const QuilvarSettings cancelled = RunWith(again, [&] {
        OpenPopup(Find<QComboBox>(again, "VidM"));
        xdisplay::PressKey(QStringLiteral("Down"));
        xdisplay::PressKey(QStringLiteral("Return"));
        EXPECT_TRUE(xdisplay::WaitUntil(
            [&] { return again.GetSettings().copyMode == QuilvarSettings::kCopyMainTitles; }));
        xdisplay::PressKey(QStringLiteral("Escape"));
    });
    EXPECT_EQ(cancelled.copyMode, before.copyMode);
    EXPECT_TRUE(cancelled.customTitles == before.customTitles);
}

TEST(SettingsSheetDisplay, UnderXvfbWithAWindowManager)
{
    RunChildOnXvfb("OnSettingsSheetDisplay.*", "SETTINGS_SHEET_DISPLAY", 730, {"Xvfb", "openbox", "xdotool"});
}
