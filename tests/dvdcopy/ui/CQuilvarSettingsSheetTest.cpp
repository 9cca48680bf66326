// The copy settings sheet on a generated disc of one long and two short titles in English and German:
// its layouts, what OK and Cancel hand back, the fit figures as the selection changes, and the rules of
// the DVD-ROM content and of several sources.
#include "dvdcopy/ui/CQuilvarSettingsSheet.h"

#include "SheetFixture.h"
#include "core/CProgressIndicator.h"
#include "core/LException.h"
#include "core/prefs/CVeskoPrefs.h"
#include "dvdcopy/QuilvarAlerts.h"
#include "dvdcopy/ui/TQuilvarTitlesTable.h"
#include "platform/Errors.h"
#include "support/dvd/TestDisc.h"
#include "support/recording/SimulatedRecorder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <gmock/gmock.h>

#include <functional>
#include <set>

using namespace sheetfixture;

namespace {

// Returns a cache holding the generated disc as its one source. A refused disc is reported as a
// failure but the cache still comes back, so a test that relies on the source asserts it as well.
// The last argument to AddSource counts the sectors of DVD-ROM content; with 0 here, a test that
// needs such content sets dvdromContentSectors itself.
std::unique_ptr<CQuilvarCache> CacheWithDisc(bool deviceExport = false)
{
    auto cache = std::make_unique<CQuilvarCache>(deviceExport);
    if (!cache->AddSource(TFSSpec::FromPOSIXPath(TestDisc(LongAndTwoShort()).string()), false, 0))
        ADD_FAILURE() << "the generated disc was not taken";
    return cache;
}

// Alerts that remember which were shown.
class SeenAlerts : public IQuilvarAlerts {
public:
    // Construction puts this object in place as the receiver of alerts and keeps the one it
    // displaced, which the destructor puts back. It has to be declared before the sheet whose
    // alerts it counts, so that it outlives it.
    SeenAlerts() : fPrevious(SetQuilvarAlerts(this)) {}
    ~SeenAlerts() override { SetQuilvarAlerts(fPrevious); }
    void PostMessage(int16_t, int16_t, const QuilvarParams&) override {}
    // Every alert is answered with its cancel item. A test can therefore tell a mere warning from
    // a question: if the choice survives this answer, the alert did not decide it.
    int16_t PresentAlert(int16_t alertID, int16_t cancelItem, const QuilvarParams&) override
    {
        alerts.push_back(alertID);
        return cancelItem;
    }
    std::unique_ptr<CProgressIndicator> MakeProgressSheet() override { return nullptr; }

    std::vector<int16_t> alerts;

private:
    IQuilvarAlerts* fPrevious = nullptr;
};

// Looks through all descendants of the dialog for a widget of type T with this object name. A name
// that isn't there, or that belongs to another type, is logged with its text before the null
// pointer reaches the caller.
template <typename T>
T* Find(CQuilvarSettingsSheet& sheet, const char* name)
{
    T* const found = sheet.GetDialog()->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// Runs the sheet and does `drive` with it up; `drive` ends it.
QuilvarSettings RunWith(CQuilvarSettingsSheet& sheet, const std::function<void()>& drive)
{
    // Run blocks until the sheet ends, so the work has to be queued beforehand: a zero timer fires
    // on the first turn of the event loop. Capturing by reference is enough because the timer
    // fires while Run, and so this frame, is still active.
    QTimer::singleShot(0, [&] {
        drive();
        // Ends the sheet for a drive that pressed no button, or that left early through a failed
        // ASSERT, which returns from the lambda alone. After OK or Cancel the dialog is hidden and
        // is left as it ended, so the result is not overwritten.
        if (sheet.GetDialog()->isVisible())
            sheet.GetDialog()->reject();
    });
    return sheet.Run();
}

// Picks an item counted from 1, as CopyModeOfPopups counts them; item 3 is index 2. Qt emits
// activated when a user chooses, not on setCurrentIndex, so the signal is sent by hand to make the
// sheet react.
void Choose(QComboBox* popup, int item)
{
    popup->setCurrentIndex(item - 1);
    popup->activated(item - 1);
}

// The title rows in table order, with the headers left out by the cast. For the generated disc,
// index 0 is the long main title and 1 and 2 are the short ones.
std::vector<TQuilvarTitleCell*> TitleCells(const TQuilvarTitlesTable& table)
{
    std::vector<TQuilvarTitleCell*> cells;
    for (TQuilvarBaseCell* cell : table.Cells())
        if (auto* const title = dynamic_cast<TQuilvarTitleCell*>(cell))
            cells.push_back(title);
    return cells;
}

// Preferences of the test's own in place of the program's, for as long as it lives.
struct StTestPrefs {
    CVeskoPrefs prefs{true};
    // Taken by the member initializer, which runs before the constructor body replaces gPrefs; the
    // destructor can then put back what was there.
    CVeskoPrefs* before = gPrefs;
    StTestPrefs() { gPrefs = &prefs; }
    ~StTestPrefs() { gPrefs = before; }
    // A copy would reset gPrefs at its own end, while the first object is still meant to be in
    // force.
    StTestPrefs(const StTestPrefs&) = delete;
    StTestPrefs& operator=(const StTestPrefs&) = delete;
};

}  // namespace

TEST(CQuilvarSettingsSheet, FitFiguresFollowTheCompressionInfo)
{
    struct Case {
        double ratio;
        int32_t step;
        int32_t sources;
        int16_t compression, quality;
        int32_t percent;
        double meter;
    };
    // The messages count up from 101 and 112 by the step, and the percentage is what the ratio
    // takes away: ratio 0.756 at step 3 gives 104, 115 and 24. The meter falls by 0.04 a step from
    // 0.9 and gains a tenth of the ratio: 0.9 - 0.12 + 0.0756. Step 14 counts as 10, hence 111,
    // 122 and 0.5 + 0.01. Ratio 1.0 shows no percentage, which is -1. With two sources, step 7
    // gives quality text 167 and an empty meter, while step 5 still reads as for one source.
    const Case cases[] = {
        {1.0, 0, 1, 101, 112, -1, 1.0},
        {0.756, 3, 1, 104, 115, 24, 0.78 + 0.0756},
        {0.3, 7, 1, 108, 119, 70, 0.62 + 0.03},
        {0.3, 7, 2, 108, 167, 70, 0.0},
        {0.5, 5, 2, 106, 117, 50, 0.70 + 0.05},
        {0.1, 14, 1, 111, 122, 90, 0.5 + 0.01},  // a step past the last reads the last text
    };
    for (const Case& c : cases) {
        QuilvarCompressionInfo info;
        info.ratio = c.ratio;
        info.compressionStep = info.qualityStep = c.step;
        const QuilvarSheetFigures figures = ComputeSheetFigures(&info, c.sources);
        SCOPED_TRACE(testing::Message() << "ratio " << c.ratio << ", " << c.sources << " sources");
        EXPECT_EQ(figures.compressionMessage, c.compression);
        EXPECT_EQ(figures.qualityMessage, c.quality);
        EXPECT_EQ(figures.percent, c.percent);
        // The expected levels are sums of decimal fractions that a double cannot hold exactly, so
        // they are compared within a tolerance.
        EXPECT_NEAR(figures.meterLevel, c.meter, 1e-9);
    }
    // Without any compression info both texts are 123, the number after the last quality text, and
    // the meter stands at a fixed level.
    const QuilvarSheetFigures none = ComputeSheetFigures(nullptr, 1);
    EXPECT_EQ(none.compressionMessage, 123);
    EXPECT_EQ(none.qualityMessage, 123);
    EXPECT_NEAR(none.meterLevel, 0.56, 1e-9);
    // Step 10 alone would select text 111; the error has to be looked at before the step for 123
    // to come out.
    QuilvarCompressionInfo failed;
    failed.error = kErrIO;
    failed.ratio = 0;
    failed.compressionStep = failed.qualityStep = 10;
    EXPECT_EQ(ComputeSheetFigures(&failed, 1).compressionMessage, 123) << "an error is no fit";
}

// Checks the mapping both ways. Custom ignores the audio pop-up, so 3/1 and 3/2 give the same
// mode, and the way back can return just one of them.
TEST(CQuilvarSettingsSheet, ThePopupsNameTheCopyModes)
{
    const struct {
        int video, audio;
        QuilvarSettings::CopyMode mode;
    } cases[] = {
        {1, 1, QuilvarSettings::kCopyWholeDisc},  {1, 2, QuilvarSettings::kCopyWholeDiscFirstAudio},
        {2, 1, QuilvarSettings::kCopyMainTitles}, {2, 2, QuilvarSettings::kCopyMainTitlesFirstAudio},
        {3, 1, QuilvarSettings::kCopyCustom},     {3, 2, QuilvarSettings::kCopyCustom},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CopyModeOfPopups(c.video, c.audio), c.mode) << c.video << "/" << c.audio;
        // Skips the way back for 3/2, since the custom mode is shown as 3/1.
        if (c.mode != QuilvarSettings::kCopyCustom || c.audio == 1) {
            EXPECT_EQ(PopupsOfCopyMode(c.mode), std::make_pair(c.video, c.audio));
        }
    }
    // A mode that no pair stands for falls back to the first item of both pop-ups, the whole disc
    // with all its audio.
    EXPECT_EQ(PopupsOfCopyMode(17), std::make_pair(1, 1));
    // One step outside each range: video runs from 1 to 3 and audio from 1 to 2. Each pair has one
    // bad value beside a good one, so both arguments must be checked.
    for (const auto& [video, audio] : {std::pair{0, 1}, {4, 1}, {1, 3}, {2, 0}}) {
        try {
            CopyModeOfPopups(video, audio);
            ADD_FAILURE() << video << "/" << audio;
        } catch (const LException& e) {
            EXPECT_EQ(e.GetErrorCode(), kErrParam);
        }
    }
}

// Makes the same edits in two sheets over one cache, ending the first with OK and the second with
// Cancel. The edits expect the simple layout at their start, so the second run also shows that OK
// returns its result without storing it in the cache.
TEST(CQuilvarSettingsSheet, OKHandsBackTheEditedTitlesAndTracksAndCancelTheJobAsItWas)
{
    auto cache = CacheWithDisc();
    ASSERT_EQ(cache->settings.discs.Count(), 1);
    ASSERT_EQ(cache->settings.GetDiscTitleCount(0), 3);
    const QuilvarSettings before = cache->settings;
    ASSERT_EQ(before.copyMode, QuilvarSettings::kCopyWholeDisc);

    const auto edit = [&](CQuilvarSettingsSheet& sheet) {
        EXPECT_EQ(sheet.GetLayout(), CQuilvarSettingsSheet::kLayoutSimple);
        EXPECT_FALSE(Find<QWidget>(sheet, "CusC")->isVisibleTo(sheet.GetDialog()));
        EXPECT_TRUE(Find<QComboBox>(sheet, "AudM")->isEnabled());
        Choose(Find<QComboBox>(sheet, "VidM"), 3);
        EXPECT_EQ(sheet.GetLayout(), CQuilvarSettingsSheet::kLayoutCustom);
        EXPECT_TRUE(Find<QWidget>(sheet, "CusC")->isVisibleTo(sheet.GetDialog()));
        // In the custom layout the tracks are picked title by title, so the pop-up that sets the
        // audio for the whole copy is switched off.
        EXPECT_FALSE(Find<QComboBox>(sheet, "AudM")->isEnabled());
        EXPECT_GE(sheet.GetDialog()->minimumHeight(), 500);

        const auto cells = TitleCells(*sheet.GetTitlesTable());
        ASSERT_EQ(cells.size(), 3u);
        EXPECT_EQ(sheet.GetTitlesTable()->GetNumItems(), 5) << "two headers and three titles";
        // Each title is named by its own number: the disc's second title heads the other titles.
        const auto header = [](TQuilvarTitleCell* cell) { return cell->SummaryText().section(u'\n', 0, 0); };
        EXPECT_EQ(header(cells[0]), QStringLiteral("Main title 1"));
        EXPECT_EQ(header(cells[1]), QStringLiteral("Title 2"));
        EXPECT_EQ(header(cells[2]), QStringLiteral("Title 3"));
        // Untick the first short title, and take German away from the main title.
        ASSERT_TRUE(cells[1]->GetCheckbox()->isEnabled());
        cells[1]->GetCheckbox()->click();
        EXPECT_FALSE(cells[1]->GetCheckbox()->isChecked());
        // The track entries are reached by position. The text of the third is checked before it is
        // triggered, so a change in the menu's order shows up as such and not as a wrong track
        // count later.
        QMenu* const tracks = cells[0]->GetTracksButton()->menu();
        ASSERT_NE(tracks, nullptr);
        QAction* const german = tracks->actions().at(2);
        EXPECT_THAT(german->text().toStdString(), testing::HasSubstr("German"));
        german->trigger();
        // The line break belongs to the pattern: it proves that no second track follows the
        // English one on that line.
        EXPECT_THAT(cells[0]->SummaryText().toStdString(),
                    testing::HasSubstr("Audio: English Dolby Digital stereo\n"));
    };

    {
        CQuilvarSettingsSheet sheet(nullptr, cache.get(), false);
        const QuilvarSettings result = RunWith(sheet, [&] {
            edit(sheet);
            Find<QPushButton>(sheet, "ok  ")->click();
        });
        EXPECT_EQ(result.copyMode, QuilvarSettings::kCopyCustom);
        EXPECT_EQ(result.customTitles.Count(), 2);
        // Titles are indexed from 0 here, so index 1 is the row headed "Title 2" that was
        // unticked; 0 means it is not in the selection.
        EXPECT_EQ(result.customTitles.ContainsTitle(0, 1), 0);
        const QuilvarSelectedTitle* const main = result.GetSelectedCustomTitle(0, 0);
        ASSERT_NE(main, nullptr);
        EXPECT_EQ(main->audio.Count(), 1);
        EXPECT_EQ(main->audio[0].language, Lang('e', 'n'));
    }
    {
        CQuilvarSettingsSheet sheet(nullptr, cache.get(), false);
        const QuilvarSettings result = RunWith(sheet, [&] {
            edit(sheet);
            Find<QPushButton>(sheet, "not!")->click();
        });
        // The edits had already changed the mode, the titles and a track in the sheet; Cancel must
        // return what the cache held when the sheet was made.
        EXPECT_EQ(result.copyMode, before.copyMode);
        EXPECT_TRUE(result.customTitles == before.customTitles);
    }
}

TEST(CQuilvarSettingsSheet, AChoiceThatLeavesTheDiscsMenusOutSaysSo)
{
    // The disc's menus are dvdauthor's: a video manager menu with a button for each title.
    TestDiscOptions options = LongAndTwoShort();
    options.menu = true;
    auto cache = std::make_unique<CQuilvarCache>(false);
    ASSERT_TRUE(cache->AddSource(TFSSpec::FromPOSIXPath(TestDisc(options).string()), false, 0));
    ASSERT_TRUE(cache->settings.discs[0].hasMenus);

    CQuilvarSettingsSheet sheet(nullptr, cache.get(), false);
    RunWith(sheet, [&] {
        QLabel* const menus = Find<QLabel>(sheet, "MenT");
        QLabel* const note = Find<QLabel>(sheet, "MenN");
        // Kept to compare with later: the text has to change when the menus are lost and return
        // exactly when they are kept again.
        const QString withTheDisc = menus->text();
        EXPECT_EQ(withTheDisc, QStringLiteral("the disc's menus"));
        EXPECT_FALSE(note->isVisibleTo(sheet.GetDialog())) << "the whole disc keeps its menus";

        // One language taken from one title: the copy loses the menus, and the sheet tells why.
        Choose(Find<QComboBox>(sheet, "VidM"), 3);
        EXPECT_FALSE(note->isVisibleTo(sheet.GetDialog())) << "every title with all its tracks still";
        const auto cells = TitleCells(*sheet.GetTitlesTable());
        ASSERT_EQ(cells.size(), 3u);
        // The same action is triggered twice, off and on again, so the track menu has to keep its
        // actions alive while the selection changes.
        QAction* const german = cells[0]->GetTracksButton()->menu()->actions().at(2);
        german->trigger();
        EXPECT_NE(menus->text(), withTheDisc);
        EXPECT_TRUE(note->isVisibleTo(sheet.GetDialog()));
        EXPECT_THAT(note->text().toStdString(), testing::HasSubstr("the copy has no menus"));

        // The language back: the whole disc again, with its menus and without the note.
        german->trigger();
        EXPECT_EQ(menus->text(), withTheDisc);
        EXPECT_FALSE(note->isVisibleTo(sheet.GetDialog()));
    });
}

// Follows the figures through three states of one sheet: all titles, the long one removed, and all
// titles again.
TEST(CQuilvarSettingsSheet, TheCompressionFigureFollowsTheSelection)
{
    auto cache = CacheWithDisc();
    // DVD-ROM content that leaves room for only part of the video makes the fit depend on the titles.
    const int32_t source = int32_t(cache->settings.discs[0].size / 2048);
    ASSERT_GT(source, 0);
    // Leaves half the disc's sectors on a single layer. For a disc of 10,000 sectors the content
    // takes all but 5,000, so the video must shrink once the content is chosen. The content is not
    // ticked yet, which is why the first figure below still reports a fit.
    cache->settings.dvdromContentSectors = kSingleLayerSectors - source / 2;
    cache->settings.copyMode = QuilvarSettings::kCopyCustom;

    CQuilvarSettingsSheet sheet(nullptr, cache.get(), false);
    RunWith(sheet, [&] {
        // 101 is the text for step 0, so a higher number in the checks below stands for
        // compression.
        EXPECT_EQ(sheet.GetFigures().compressionMessage, 101) << "without the DVD-ROM content it fits";
        Find<QCheckBox>(sheet, "VRco")->click();
        EXPECT_TRUE(Find<QLabel>(sheet, "IncX")->isVisibleTo(sheet.GetDialog()));
        const QuilvarSheetFigures all = sheet.GetFigures();
        EXPECT_GT(all.compressionMessage, 101);
        EXPECT_GT(all.percent, 0);
        // The label must carry the same percentage as the figures, so the two cannot drift apart.
        EXPECT_THAT(Find<QLabel>(sheet, "tCmp")->text().toStdString(),
                    testing::HasSubstr(std::to_string(all.percent) + "%"));

        const auto cells = TitleCells(*sheet.GetTitlesTable());
        cells[0]->GetCheckbox()->click();  // the long title goes
        const QuilvarSheetFigures fewer = sheet.GetFigures();
        // With fewer sectors to fit into the same room, less has to be taken from each: the
        // percentage drops and the meter rises.
        EXPECT_LT(fewer.percent, all.percent);
        EXPECT_GT(fewer.meterLevel, all.meterLevel);
        cells[0]->GetCheckbox()->click();
        // Ticking the title again gives the first percentage back, so the fit depends on the
        // present selection and not on the clicks that led to it.
        EXPECT_EQ(sheet.GetFigures().percent, all.percent);
    });
}

// The fit is told for the medium chosen in the window's size pop-up, in the box's title and in its
// figures: what must be compressed for one layer fits two.
TEST(CQuilvarSettingsSheet, TheFitFollowsTheChosenMedium)
{
    // Declared ahead of the cache and the sheet, so the test's preferences are in force for as
    // long as either exists.
    StTestPrefs installed;
    CVeskoPrefs& prefs = installed.prefs;
    const struct {
        int32_t fillType;
        const char* title;
        bool compressed;
    } cases[] = {{1, "Fit on one single-layer DVD", true},
                 {2, "Fit on one dual-layer DVD", false},
                 {3, "Fit on one Blu-ray disc", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        // Set before the cache and the sheet are made, so that both see this medium from the
        // start.
        prefs.SetFillIndicatorType(c.fillType);
        auto cache = CacheWithDisc();
        const int32_t source = int32_t(cache->settings.discs[0].size / 2048);
        // Content and video together exceed a single layer by half the disc: for 10,000 sectors,
        // the content is the layer less 5,000 and the video adds 10,000. That small excess fits
        // easily on the two larger media.
        cache->settings.dvdromContentSectors = kSingleLayerSectors - source / 2;
        cache->settings.copyDVDROMContent = true;
        CQuilvarSettingsSheet sheet(nullptr, cache.get(), false);
        RunWith(sheet, [&] {
            EXPECT_EQ(Find<QGroupBox>(sheet, "QuCo")->title().toStdString(), c.title);
            EXPECT_EQ(sheet.GetFigures().compressionMessage > 101, c.compressed);
        });
    }
}

// A blank in the recorder is what the copy is written on: the fit is told for it, whatever size the
// window's pop-up names.
TEST(CQuilvarSettingsSheet, TheFitIsForTheBlankInTheRecorderWhenThereIsOne)
{
    StTestPrefs installed;
    CVeskoPrefs& prefs = installed.prefs;
    prefs.SetFillIndicatorType(2);  // a dual-layer DVD, which the whole disc fits at once
    // Stands in for the drive; the loop below changes its medium before each sheet is built.
    SimulatedRecorder drive;
    auto cache = CacheWithDisc();
    const int64_t source = cache->settings.discs[0].size / 2048;
    // Blanks are sized from the disc itself: for 10,000 sectors, 7,500 forces compression and
    // 20,000 does not. The last case passes the small size again but with nothing loaded, so the
    // size must be ignored and the title falls back to the preference set above.
    const struct {
        const char* what;
        uint64_t blank;  // sectors
        bool loaded;
        const char* title;
        bool compressed;
    } cases[] = {
        {"a blank smaller than the disc", uint64_t(source * 3 / 4), true, "Fit on the disc in the recorder",
         true},
        {"a blank larger than the disc", uint64_t(source * 2), true, "Fit on the disc in the recorder",
         false},
        {"an empty drive", uint64_t(source * 3 / 4), false, "Fit on one dual-layer DVD", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(drive.Load(platform::scsi::MediumKind::kDvdMinusR, c.blank, c.loaded));
        CQuilvarSettingsSheet sheet(nullptr, cache.get(), false);
        RunWith(sheet, [&] {
            EXPECT_EQ(Find<QGroupBox>(sheet, "QuCo")->title().toStdString(), c.title);
            EXPECT_EQ(sheet.GetFigures().compressionMessage > 101, c.compressed);
        });
        // The window's summary tells the same fit.
        cache->UpdateSummary();
        // The cache works out its own conversion, so it is refreshed first and then has to agree
        // with the sheet on whether the whole disc is compressed.
        EXPECT_EQ(cache->conversion == QuilvarCompressionInfo::kConversionWholeCompressed, c.compressed);
    }
}

TEST(CQuilvarSettingsSheet, TheLastChosenTitleAndCategoryCannotBeSwitchedOff)
{
    auto cache = CacheWithDisc();
    cache->settings.copyMode = QuilvarSettings::kCopyCustom;
    // The list is emptied before the one title is added, so that the main title is certain to be
    // the sole choice.
    cache->settings.customTitles = QuilvarSelectedTitleList();
    cache->settings.SelectCustomTitle(0, 0);
    CQuilvarSettingsSheet sheet(nullptr, cache.get(), false);
    RunWith(sheet, [&] {
        const auto cells = TitleCells(*sheet.GetTitlesTable());
        // CellAt counts rows from 1: the main header is 1, its title 2, the header of the other
        // titles 3, and the two short titles 4 and 5.
        auto* const mainHeader = dynamic_cast<TQuilvarHeaderCell*>(sheet.GetTitlesTable()->CellAt(1));
        auto* const otherHeader = dynamic_cast<TQuilvarHeaderCell*>(sheet.GetTitlesTable()->CellAt(3));
        ASSERT_TRUE(mainHeader && otherHeader);
        // A sole remaining title is locked, and so is its header, which would otherwise clear it
        // by another way. Boxes that can add a title stay enabled.
        EXPECT_FALSE(cells[0]->GetCheckbox()->isEnabled());
        EXPECT_FALSE(mainHeader->GetCheckbox()->isEnabled());
        EXPECT_TRUE(cells[1]->GetCheckbox()->isEnabled());

        // Ticking the header adds both short titles, 1 + 2 = 3, and with others chosen the main
        // title and its header are released.
        otherHeader->GetCheckbox()->click();
        EXPECT_EQ(sheet.GetSettings().customTitles.Count(), 3);
        EXPECT_TRUE(cells[0]->GetCheckbox()->isEnabled());
        EXPECT_TRUE(mainHeader->GetCheckbox()->isEnabled());
        // One of the header's two titles remains, so the header shows the mixed state instead of
        // on or off.
        cells[1]->GetCheckbox()->click();
        EXPECT_EQ(otherHeader->GetCheckbox()->checkState(), Qt::PartiallyChecked);

        // Closing a category hides its rows; opening shows them again.
        otherHeader->GetTriangle()->click();
        // Visibility is asked relative to the table's view, so the answer depends on the rows and
        // not on the windows around it.
        QWidget* const table = sheet.GetTitlesTable()->GetView();
        EXPECT_FALSE(cells[1]->GetView()->isVisibleTo(table));
        EXPECT_EQ(cells[1]->Frame().Height(), 0) << "a closed category's rows take no room";
        EXPECT_TRUE(cells[0]->GetView()->isVisibleTo(table));
        otherHeader->GetTriangle()->click();
        EXPECT_TRUE(cells[1]->GetView()->isVisibleTo(table));
        EXPECT_EQ(cells[1]->Frame().Height(), cells[1]->GetFullHeight());
    });
}

TEST(CQuilvarSettingsSheet, LargeDVDROMContentIsWarnedAboutAndStaysChosen)
{
    // The two sides of the limit: 102,400 sectors of 2048 bytes are exactly 200 MB and pass
    // silently, and one sector more brings the alert.
    for (const int32_t sectors : {102400, 102401}) {
        // Made anew for each size, so the count starts at zero, and declared first, so it is still
        // in place when OK is pressed.
        SeenAlerts alerts;
        auto cache = CacheWithDisc();
        cache->settings.dvdromContentSectors = sectors;
        CQuilvarSettingsSheet sheet(nullptr, cache.get(), false);
        const QuilvarSettings result = RunWith(sheet, [&] {
            Find<QCheckBox>(sheet, "VRco")->click();
            Find<QPushButton>(sheet, "ok  ")->click();
        });
        // Holds for both sizes: the alert is answered with its cancel item, and yet the content
        // stays in the result.
        EXPECT_TRUE(result.copyDVDROMContent) << sectors;
        EXPECT_EQ(alerts.alerts.size(), sectors > 102400 ? 1u : 0u) << sectors;
        if (!alerts.alerts.empty()) {
            EXPECT_EQ(alerts.alerts[0], 4428);
        }
    }
}

TEST(CQuilvarSettingsSheet, ADeviceExportHasNoFitAndOneAudioTrack)
{
    // The device export is a property of the cache, set when it is made; the sheet takes its
    // layout from there.
    auto cache = CacheWithDisc(true);
    ASSERT_TRUE(cache->settings.deviceExport);
    CQuilvarSettingsSheet sheet(nullptr, cache.get(), false);
    RunWith(sheet, [&] {
        EXPECT_EQ(sheet.GetLayout(), CQuilvarSettingsSheet::kLayoutDevice);
        EXPECT_FALSE(Find<QGroupBox>(sheet, "QuCo")->isVisibleTo(sheet.GetDialog()));
        EXPECT_FALSE(Find<QCheckBox>(sheet, "VRco")->isVisibleTo(sheet.GetDialog()));
        // The audio pop-up is off even before the custom layout is chosen, unlike in the sheet for
        // a disc copy, where the simple layout leaves it on.
        EXPECT_FALSE(Find<QComboBox>(sheet, "AudM")->isEnabled());
        Choose(Find<QComboBox>(sheet, "VidM"), 3);
        for (TQuilvarTitleCell* cell : TitleCells(*sheet.GetTitlesTable()))
            EXPECT_FALSE(
                cell->GetView()->findChild<QLabel*>(QStringLiteral("CDn3"))->isVisibleTo(cell->GetView()));
    });
}

TEST(CQuilvarSettingsSheet, SeveralSourcesCopyNoDVDROMContentAndNameTheirDiscs)
{
    auto cache = CacheWithDisc();
    // The same folder is added a second time and must count as a source of its own; the row count
    // below depends on that.
    ASSERT_TRUE(cache->AddSource(TFSSpec::FromPOSIXPath(TestDisc(LongAndTwoShort()).string()), false, 0));
    // Switched on beforehand, so that the unticked box and the false result prove that the sheet
    // drops the choice when there are several sources.
    cache->settings.copyDVDROMContent = true;
    cache->settings.copyMode = QuilvarSettings::kCopyCustom;
    CQuilvarSettingsSheet sheet(nullptr, cache.get(), true);
    const QuilvarSettings result = RunWith(sheet, [&] {
        EXPECT_FALSE(Find<QCheckBox>(sheet, "VRco")->isEnabled());
        EXPECT_FALSE(Find<QCheckBox>(sheet, "VRco")->isChecked());
        EXPECT_FALSE(Find<QLabel>(sheet, "MThm")->isVisibleTo(sheet.GetDialog())) << "a compilation";
        // Main titles of both, then the other titles of each source under its name.
        EXPECT_EQ(sheet.GetTitlesTable()->GetNumItems(), 3 + 3 + 3);
        Find<QPushButton>(sheet, "ok  ")->click();
    });
    EXPECT_FALSE(result.copyDVDROMContent);
}

TEST(CQuilvarSettingsSheet, ThumbnailsAreMadeOneAtATimeForTheRowsShownLast)
{
    auto cache = CacheWithDisc();
    cache->settings.copyMode = QuilvarSettings::kCopyCustom;
    CQuilvarSettingsSheet sheet(nullptr, cache.get(), false);
    std::vector<int32_t> made;
    RunWith(sheet, [&] {
        TQuilvarTitlesTable* const table = sheet.GetTitlesTable();
        const std::vector<TQuilvarTitleCell*> cells = TitleCells(*table);
        // Replaces the decoding with a plain white picture and notes each title number, so the
        // order and the number of requests can be read off.
        table->SetThumbnailSource([&made](int32_t, int32_t titleNumber) {
            made.push_back(titleNumber);
            QImage image(40, 30, QImage::Format_RGB32);
            image.fill(Qt::white);
            return TCGImage(image);
        });
        // Grabbing a view paints it, and painting is what puts its title in line for a thumbnail.
        for (TQuilvarTitleCell* cell : cells)
            cell->GetView()->grab();
        cells[1]->GetView()->grab();  // drawn last: first in line
        // Each call makes one thumbnail. After the grabs 0, 1, 2, 1 the second title is served
        // first, and two calls leave one of the three still waiting.
        sheet.SpendTime();
        sheet.SpendTime();
        ASSERT_EQ(made.size(), 2u);
        EXPECT_EQ(made[0], sheet.GetSettings().GetDiscTitle(0, 1).titleNumber);
        // -1 means the title is not in line. It must stay so after the repaint below, since the
        // picture is already there.
        EXPECT_EQ(cells[1]->GetThumbnailQueueOrder(), -1);
        cells[1]->GetView()->grab();
        EXPECT_EQ(cells[1]->GetThumbnailQueueOrder(), -1) << "each title is decoded once";
        // The first of these calls makes the last waiting thumbnail; the second finds nobody in
        // line, so the total stays at 3.
        sheet.SpendTime();
        sheet.SpendTime();
        EXPECT_EQ(made.size(), 3u);
        EXPECT_EQ(cells[0]->GetThumbnail()->pixmap().toImage().pixelColor(5, 5), QColor(Qt::white));
    });
}

// Uses the sheet's own thumbnail source, so real pictures have to be found and decoded from a
// folder that merely contains VIDEO_TS.
TEST(CQuilvarSettingsSheet, ThumbnailsShowTheTitlesOfASourceGivenByTheFolderAroundVideoTS)
{
    auto cache = CacheWithDisc();
    cache->settings.copyMode = QuilvarSettings::kCopyCustom;
    CQuilvarSettingsSheet sheet(nullptr, cache.get(), false);
    RunWith(sheet, [&] {
        const auto cells = TitleCells(*sheet.GetTitlesTable());
        for (TQuilvarTitleCell* cell : cells)
            cell->GetView()->grab();
        // One call for each row, since a call makes a single thumbnail.
        for (size_t i = 0; i < cells.size(); ++i)
            sheet.SpendTime();
        for (TQuilvarTitleCell* cell : cells) {
            const QImage picture = cell->GetThumbnail()->pixmap().toImage();
            std::set<QRgb> colours;
            // Samples every third pixel and drops the low four bits of each channel, so 0x121212
            // and 0x1F1F1F count as one colour. Slight noise on a flat picture therefore adds
            // little, and a picture in one colour yields a single entry.
            for (int y = 0; y < picture.height(); y += 3)
                for (int x = 0; x < picture.width(); x += 3)
                    colours.insert(picture.pixel(x, y) & 0xF0F0F0);
            EXPECT_GT(colours.size(), 8u) << "a picture of the title, not the black stand-in";
        }
        // The name comes from the folder the source was given by, not from the VIDEO_TS folder
        // inside it.
        EXPECT_EQ(sheet.GetDiscName(0).UTF8(), TestDisc(LongAndTwoShort()).filename().string());
    });
}

TEST(CQuilvarSettingsSheet, LeavingTheCustomChoiceRestoresTheSimpleSizeAndRemembersTheCustomOne)
{
    auto cache = CacheWithDisc();
    CQuilvarSettingsSheet sheet(nullptr, cache.get(), false);
    RunWith(sheet, [&] {
        QDialog* const dialog = sheet.GetDialog();
        // Measured before any choice, as the height that the simple layout must return to.
        const QSize simple = dialog->size();
        EXPECT_EQ(dialog->minimumHeight(), dialog->maximumHeight()) << "the simple layout keeps its height";
        Choose(Find<QComboBox>(sheet, "VidM"), 3);
        EXPECT_GT(dialog->height(), simple.height());
        EXPECT_LT(dialog->minimumHeight(), dialog->maximumHeight()) << "the custom layout can be resized";
        // A height the custom layout would not take by itself, so finding 560 again at the end
        // shows that it was remembered.
        dialog->resize(dialog->width(), 560);
        Choose(Find<QComboBox>(sheet, "VidM"), 2);
        EXPECT_EQ(sheet.GetLayout(), CQuilvarSettingsSheet::kLayoutSimple);
        EXPECT_EQ(sheet.GetSettings().copyMode, QuilvarSettings::kCopyMainTitles);
        EXPECT_EQ(dialog->height(), simple.height());
        Choose(Find<QComboBox>(sheet, "AudM"), 2);
        EXPECT_EQ(sheet.GetSettings().copyMode, QuilvarSettings::kCopyMainTitlesFirstAudio);
        // Two simple choices lie between leaving the custom layout and coming back; neither may
        // replace the remembered height.
        Choose(Find<QComboBox>(sheet, "VidM"), 3);
        EXPECT_EQ(dialog->height(), 560);
    });
}

// The custom view starts from the simple choices made just before it: the main titles with their first
// audio track, chosen in the pop-ups, are what is ticked when the titles and tracks are shown one by one.
TEST(CQuilvarSettingsSheet, TheCustomChoiceStartsFromTheSimpleChoicesMadeJustBefore)
{
    auto cache = CacheWithDisc();
    CQuilvarSettingsSheet sheet(nullptr, cache.get(), false);
    RunWith(sheet, [&] {
        // Both pop-ups have to be set before the custom item is chosen, because the audio pop-up
        // is disabled from then on.
        Choose(Find<QComboBox>(sheet, "VidM"), 2);
        Choose(Find<QComboBox>(sheet, "AudM"), 2);
        ASSERT_EQ(sheet.GetSettings().copyMode, QuilvarSettings::kCopyMainTitlesFirstAudio);
        Choose(Find<QComboBox>(sheet, "VidM"), 3);
        const QuilvarSettings& settings = sheet.GetSettings();
        EXPECT_EQ(settings.copyMode, QuilvarSettings::kCopyCustom);
        EXPECT_EQ(settings.customTitles.Count(), 1) << "the main title alone";
        const QuilvarSelectedTitle* const main = settings.GetSelectedCustomTitle(0, 0);
        ASSERT_NE(main, nullptr);
        EXPECT_EQ(main->audio.Count(), 1) << "its first audio track alone";
        const auto cells = TitleCells(*sheet.GetTitlesTable());
        ASSERT_EQ(cells.size(), 3u);
        // The boxes must show the same selection as the settings: the main title ticked, the two
        // short ones clear.
        EXPECT_TRUE(cells[0]->GetCheckbox()->isChecked());
        EXPECT_FALSE(cells[1]->GetCheckbox()->isChecked());
        EXPECT_FALSE(cells[2]->GetCheckbox()->isChecked());
    });
}
