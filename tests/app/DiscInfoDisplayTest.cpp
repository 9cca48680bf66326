#include "DiscInfoFixture.h"
#include "support/ui/GallerySupport.h"

#include "app/CDiscInfoDialog.h"
#include "app/CDiscInfoTable.h"
#include "framework/app/CApplication.h"
#include "platform/Log.h"
#include "support/ui/ChooserAnswerer.h"
#include "support/ui/EventLoopTools.h"
#include "support/ui/XDisplay.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QPalette>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyleFactory>
#include <QTimer>
#include <gmock/gmock.h>

#include <set>

using platform::scsi::MediumKind;

namespace {

constexpr const char* kDisplayVariable = "DISC_INFO_DISPLAY";

int CountRows(const CDiscInfoTable& table, bool (CDiscInfoTableItemID::*is)() const)
{
    return int(std::count_if(table.Rows().begin(), table.Rows().end(),
                             [&](const CDiscInfoTableItemID& id) { return (id.*is)(); }));
}
int SessionRows(const CDiscInfoTable& table)
{
    return CountRows(table, &CDiscInfoTableItemID::IsSessionID);
}
int TrackRows(const CDiscInfoTable& table)
{
    return CountRows(table, &CDiscInfoTableItemID::IsTrackID);
}

class OnDiscInfoDisplay : public DiscInfoDrive {
protected:
    void SetUp() override
    {
        if (!OnX())
            GTEST_SKIP() << "needs an X display";
        UseChildDisplay(kDisplayVariable);
        DiscInfoDrive::SetUp();
    }
    // Opens the window on the loaded medium and waits for its first gathering.
    std::unique_ptr<CDiscInfoDialog> Open()
    {
        auto dialog = std::make_unique<CDiscInfoDialog>(*fRecorder);
        dialog->SetFinishedListener([this] { ++fFinished; });
        EXPECT_TRUE(dialog->Begin());
        dialog->show();
        dialog->activateWindow();
        EXPECT_TRUE(xdisplay::WaitUntilSettled(dialog.get()));
        EXPECT_TRUE(xdisplay::WaitUntil([&] { return fFinished > 0; }));
        RunEventsFor(200);
        return dialog;
    }
    void Click(QWidget* widget) { xdisplay::ClickAt(widget, widget->width() / 2, widget->height() / 2); }
    // Clicks the erase question's answer of that name.
    void Answer(QWidget* question, const QString& name)
    {
        for (QPushButton* button : question->findChildren<QPushButton*>())
            if (button->text() == name)
                Click(button);
    }
    int fFinished = 0;
};

TEST_F(OnDiscInfoDisplay, RefreshCopyEraseAndCloseByRealClicks)
{
    Load(MediumKind::kDvdMinusRw, {{1, "TRAVEL", false}, {1, "PHOTOS", true}}, false);
    auto dialog = Open();
    auto* table = &dialog->Table();
    // One closed session: its tracks sit right under the sessions and tracks header.
    EXPECT_EQ(SessionRows(*table), 0);
    EXPECT_EQ(TrackRows(*table), 2);

    // Refresh gathers again.
    const int before = fFinished;
    Click(dialog->findChild<QPushButton*>("Refr"));
    ASSERT_TRUE(xdisplay::WaitUntil([&] { return fFinished > before; }));
    EXPECT_TRUE(xdisplay::WaitUntil([&] { return TrackRows(*table) == 2; })) << TrackRows(*table);

    // Rows selected by a click and the keyboard, copied as text onto the system clipboard.
    xdisplay::ClickAt(table->GetView(), 80, table->GetRowHeight() / 2);
    xdisplay::PressKey("ctrl+a");
    xdisplay::PressKey("ctrl+c");
    const std::string copied = RunTool("xclip", {"-o", "-selection", "clipboard"});
    EXPECT_THAT(copied, testing::HasSubstr("Track 1\t0\t"));
    EXPECT_THAT(copied, testing::HasSubstr("Track 2\t"));
    EXPECT_THAT(copied, testing::HasSubstr("ISO 9660, UDF"));
    EXPECT_THAT(copied, testing::HasSubstr("ISO 9660:\tPHOTOS"));
    xdisplay::Screenshot("disc-info-clicks-before-erase.png");

    // Erase asks first, naming the disc, and its default answer erases nothing: Return cancels. Erase
    // Quickly, clicked, erases, and the window shows the blank disc.
    int asked = 0;
    QString question;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        QWidget* box = QApplication::activeModalWidget();
        if (!box || box == dialog.get() || asked == 2)
            return;
        if (auto* message = box->findChild<QLabel*>("message"))
            question = message->text();
        if (++asked == 1) {
            xdisplay::Screenshot("disc-info-erase-question.png");
            xdisplay::PressKey("Return");
            return;
        }
        Answer(box, QStringLiteral("Erase Quickly"));
    });
    answer.start(100);
    Click(dialog->findChild<QPushButton*>("Eras"));
    ASSERT_TRUE(xdisplay::WaitUntil([&] { return asked == 1; }));
    RunEventsFor(1000);
    EXPECT_NE(dialog->Store().Facts().discStatus, 0) << "Return erased the disc";
    EXPECT_THAT(question.toStdString(), testing::HasSubstr("the DVD-RW \u201CTRAVEL\u201D in "));
    Click(dialog->findChild<QPushButton*>("Eras"));
    ASSERT_TRUE(
        xdisplay::WaitUntil([&] { return asked == 2 && dialog->Store().Facts().discStatus == 0; }, 20000));
    answer.stop();
    ASSERT_TRUE(xdisplay::WaitUntil([&] { return !dialog->Store().IsGathering(); }));
    EXPECT_TRUE(xdisplay::WaitUntil([&] { return State().status == platform::scsi::DiscStatus::kBlank; }));
    EXPECT_EQ(TrackRows(*table), 0);
    xdisplay::Screenshot("disc-info-clicks-after-erase.png");

    // Refresh and then OK at once: closing stops the gathering before the window goes.
    QPushButton* refresh = dialog->findChild<QPushButton*>("Refr");
    QPushButton* ok = dialog->findChild<QPushButton*>("OKbu");
    const QPoint r = refresh->mapToGlobal(refresh->rect().center());
    const QPoint o = ok->mapToGlobal(ok->rect().center());
    RunTool("xdotool", {"mousemove", QString::number(r.x()), QString::number(r.y()), "click", "1",
                        "mousemove", QString::number(o.x()), QString::number(o.y()), "click", "1"});
    ASSERT_TRUE(xdisplay::WaitUntil([&] { return !dialog->isVisible(); }));
    EXPECT_FALSE(dialog->Store().IsGathering());
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
}

// A Video CD's stream track, chosen by a click, enables Extract beside Erase, and its mnemonic asks
// where the stream goes.
// A drive that fails partway through the window's erase: the alert gives the drive's words and, under
// its details, the place in the erase that met the failure; the window then shows the disc as the drive
// reports it, still holding its track.
TEST_F(OnDiscInfoDisplay, AFailedEraseTellsWhereItFailedAndTheDiscStaysAsTheDriveReportsIt)
{
    Load(MediumKind::kDvdMinusRw, {{1, "TRAVEL", false}}, false, 40000,
         [](platform::scsi::SimulatedState& s) { s.eraseErrors = {8}; });
    auto dialog = Open();
    QString told, details;
    bool alerted = false;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        QWidget* box = QApplication::activeModalWidget();
        if (!box || box == dialog.get() || alerted)
            return;
        if (auto* failure = qobject_cast<QMessageBox*>(box)) {
            alerted = true;
            told = failure->text();
            details = failure->detailedText();
            for (QAbstractButton* button : failure->buttons())
                if (failure->buttonRole(button) == QMessageBox::ActionRole)
                    button->click();
            xdisplay::WaitUntilSettled(failure);
            xdisplay::Screenshot("disc-info-failed-erase.png");
            xdisplay::PressKey("Return");
            return;
        }
        Answer(box, QStringLiteral("Erase Completely"));
    });
    answer.start(100);
    Click(dialog->findChild<QPushButton*>("Eras"));
    ASSERT_TRUE(xdisplay::WaitUntil(
        [&] { return alerted && !qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); }, 20000));
    answer.stop();
    ASSERT_TRUE(xdisplay::WaitUntil([&] { return !dialog->Store().IsGathering(); }));
    EXPECT_THAT(told.toStdString(), testing::HasSubstr("could not erase the disc"));
    // The details point to the log, which names the place in the program; the alert never does.
    EXPECT_TRUE(details.contains(QString::fromStdString(platform::LogPath()))) << details.toStdString();
    EXPECT_FALSE(details.contains(QRegularExpression(QStringLiteral("\\.(cpp|h)\\b|Raised at"))))
        << details.toStdString();
    EXPECT_EQ(State().status, platform::scsi::DiscStatus::kComplete);
    EXPECT_EQ(TrackRows(dialog->Table()), 1);
    xdisplay::Screenshot("disc-info-after-failed-erase.png");
    Click(dialog->findChild<QPushButton*>("OKbu"));
    EXPECT_TRUE(xdisplay::WaitUntil([&] { return !dialog->isVisible(); }));
}

TEST_F(OnDiscInfoDisplay, AVideoCDTrackChosenByAClickCanBeExtractedByKey)
{
    // The progress window of the extraction is the application's.
    CApplication app;
    app.InitializeApp();
    LoadVideoCD({MakeStream(8, "testsrc")});
    auto dialog = Open();
    CDiscInfoTable& table = dialog->Table();
    QPushButton* extract = dialog->findChild<QPushButton*>("Extr");
    QPushButton* erase = dialog->findChild<QPushButton*>("Eras");
    ASSERT_NE(extract, nullptr);
    EXPECT_FALSE(extract->isEnabled());
    EXPECT_EQ(extract->x(), erase->x() + erase->width() + 8);
    const auto found =
        std::find_if(table.Rows().begin(), table.Rows().end(),
                     [](const CDiscInfoTableItemID& id) { return id.IsTrackID() && id.Track() == 2; });
    ASSERT_NE(found, table.Rows().end());
    const STableIndex row = STableIndex(found - table.Rows().begin() + 1);
    table.ScrollToIndex(row);
    RunEventsFor(200);
    TTableViewCell* cell = table.GetCell(row);
    ASSERT_NE(cell, nullptr);
    const QPoint center = cell->GetView()->mapTo(table.GetView(), cell->GetView()->rect().center());
    xdisplay::ClickAt(table.GetView(), 80, center.y());
    ASSERT_TRUE(xdisplay::WaitUntil([&] { return extract->isEnabled(); }));
    RunEventsFor(200);
    xdisplay::Screenshot("disc-info-video-cd-extract.png");

    ChooserAnswerer chooser;  // cancels
    xdisplay::PressKey("alt+x");
    ASSERT_TRUE(xdisplay::WaitUntil([&] { return !chooser.kinds.empty(); }));
    EXPECT_EQ(chooser.kinds.front(), ModalKind::kSaveChooser);
    EXPECT_EQ(chooser.offeredNames.value(0), TCFString(CDiscInfoDialog::kTrackNames, 6).Ref() + "2.mpeg");

    // Chosen, the stream is written while the progress window is up.
    const auto target = fFolder / "chosen.mpeg";
    chooser.path = QString::fromStdString(target.string());
    bool seen = false;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (!seen && window->isVisible() &&
                window->windowTitle() == TCFString(CDiscInfoDialog::kExtractStrings, 4).Ref()) {
                seen = true;
                window->repaint();
                xdisplay::Screenshot("disc-info-video-cd-extracting.png");
            }
    });
    look.start(5);
    xdisplay::PressKey("alt+x");
    ASSERT_TRUE(xdisplay::WaitUntil([&] { return std::filesystem::exists(target); }, 20000));
    look.stop();
    EXPECT_EQ(ReadBytes(target).size() % kVideoCDStreamBytes, 0u);
    dialog->accept();
    RunEventsFor(100);
}

TEST_F(OnDiscInfoDisplay, EveryMediumOnScreen)
{
    const QString mode = QString::fromUtf8(getenv("DISC_INFO_LOOK") ? getenv("DISC_INFO_LOOK") : "light-100");
    if (mode.startsWith("dark"))
        QApplication::setPalette(gallery::DarkPalette());
    struct Medium {
        const char* name;
        MediumKind kind;
        std::vector<tFixtureTrack> tracks;
        bool appendable;
    } media[] = {
        {"blank", MediumKind::kDvdPlusR, {}, false},
        {"data", MediumKind::kDvdPlusR, {{1, "HOLIDAY_2026", true}}, false},
        {"multisession", MediumKind::kDvdPlusR, {{1, "FIRST", false}, {2, "SECOND", true}}, true},
        {"rewritable", MediumKind::kDvdMinusRw, {{1, "BACKUP", false}}, false},
    };
    for (const auto& medium : media) {
        Load(medium.kind, medium.tracks, medium.appendable);
        auto dialog = Open();
        EXPECT_EQ(TrackRows(dialog->Table()), int(medium.tracks.size()) + (medium.appendable ? 1 : 0));
        EXPECT_EQ(SessionRows(dialog->Table()),
                  medium.appendable ? int(medium.tracks.back().session) + 1 : 0);
        RunEventsFor(200);
        xdisplay::Screenshot(QString("disc-info-%1-%2.png").arg(medium.name, mode));
        dialog->accept();
        RunEventsFor(100);
    }

    // An audio CD with CD-Text: the disc's texts among its contents, each track's under it.
    using State = platform::scsi::SimulatedState;
    Load(MediumKind::kCdR, {}, false, 40000, [](State& s) {
        s.tracks = {{1, 0, 300, 300, State::TrackState::kClosed, true},
                    {1, 300, 450, 750, State::TrackState::kClosed, true}};
        s.status = platform::scsi::DiscStatus::kComplete;
        s.written = 750;
        s.cdTextTitles = {{0, "Small Hours"}, {1, "Opening"}, {2, "Last Call"}};
        s.cdTextPerformers = {{0, "The Lanterns"}, {2, "Mira Quell"}};
    });
    auto dialog = Open();
    ASSERT_TRUE(xdisplay::WaitUntil([&] {
        return !dialog->Store().Facts().tracks.empty() &&
               !dialog->Store().Facts().tracks[1].cdTextTitle.empty();
    }));
    RunEventsFor(300);
    QStringList shown;
    const CDiscInfoTable& table = dialog->Table();
    for (const CDiscInfoTableItemID& id : table.Rows())
        shown << table.GetTextForColumn(id, CDiscInfoTable::kTitleColumn);
    for (const char* text : {"Small Hours", "The Lanterns", "Opening", "Last Call", "Mira Quell"})
        EXPECT_TRUE(shown.filter(text).size() == 1) << text << " in " << shown.join('|').toStdString();
    xdisplay::Screenshot(QString("disc-info-audio-cd-%1.png").arg(mode));
    dialog->accept();
    RunEventsFor(100);
}

// The simulated recorder erases: its Erase button is there for every medium, and works once the facts of
// a rewritable one are in.
TEST_F(DiscInfoDrive, EraseIsOfferedByARecorderThatErasesAndWorksOnRewritableMedia)
{
    struct Case {
        MediumKind kind;
        bool enabled;
    } cases[] = {{MediumKind::kDvdPlusR, false}, {MediumKind::kDvdMinusRw, true}, {MediumKind::kBdR, false}};
    for (const Case& c : cases) {
        Load(c.kind, {{1, "SOME_DATA", false}}, false);
        int finished = 0;
        CDiscInfoDialog dialog(*fRecorder);
        dialog.SetFinishedListener([&] { ++finished; });
        ASSERT_TRUE(dialog.Begin());
        ASSERT_TRUE(xdisplay::WaitUntil([&] { return finished > 0; }, 30000));
        const auto* erase = dialog.findChild<QPushButton*>("Eras");
        ASSERT_NE(erase, nullptr);
        EXPECT_TRUE(dialog.Store().Facts().recorderCanBlank);
        EXPECT_FALSE(erase->isHidden()) << int(c.kind);
        EXPECT_EQ(erase->isEnabled(), c.enabled) << int(c.kind);
    }
}

// What Disc Info shows of a DVD+R and a DVD+RW, read row by row against what the simulated drive holds:
// the medium's kind, its free space, the counts of tracks and sessions, and, in blocks, where each track
// starts and how long it is. Cases: a DVD+R of two sessions left open for a third, a DVD+R of an odd size
// closed after one, and a DVD+RW, which drives report as one track over the whole formatted medium: the
// window shows the volume it holds as its track and the rest of the medium as free. genisoimage makes the
// volumes.
TEST_F(DiscInfoDrive, TheWindowShowsTheMediumsFiguresAsTheDriveHoldsThem)
{
    struct Case {
        MediumKind kind;
        std::vector<tFixtureTrack> tracks;
        bool appendable;
        uint64_t capacity;
        const char* medium;
        const char* freeSpace;
    } cases[] = {
        {MediumKind::kDvdPlusR,
         {{1, "FIRST", false}, {2, "SECOND", true}},
         true,
         2'295'104,
         "DVD+R",
         "4.7 GB"},
        {MediumKind::kDvdPlusR,
         {{1, "HOLIDAY_2026", true}},
         false,
         1'234'567,
         "DVD+R",
         "none; the disc is full or closed"},
        {MediumKind::kDvdPlusRw, {{1, "BACKUP", false}}, false, 2'295'104, "DVD+RW", "4.7 GB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.medium) + " of " + std::to_string(c.capacity));
        Load(c.kind, c.tracks, c.appendable, c.capacity);
        platform::scsi::SimulatedState held;
        ASSERT_EQ(platform::scsi::ReadStateFile(fState.string(), held), kNoErr);
        int finished = 0;
        CDiscInfoDialog dialog(*fRecorder);
        dialog.SetFinishedListener([&] { ++finished; });
        ASSERT_TRUE(dialog.Begin());
        ASSERT_TRUE(xdisplay::WaitUntil([&] { return finished > 0; }, 30000));
        const CDiscInfoTable& table = dialog.Table();
        const auto shown = [&](uint32_t column) {
            QStringList texts;
            for (const CDiscInfoTableItemID& id : table.Rows())
                texts << table.GetTextForColumn(id, column);
            return texts;
        };
        const QStringList titles = shown(CDiscInfoTable::kTitleColumn);
        const std::string all = titles.join(u'|').toStdString();
        std::set<uint32_t> sessions;
        for (const auto& track : held.tracks)
            sessions.insert(track.session);
        for (const QString& row :
             {QStringLiteral("Medium:\t") + c.medium, QStringLiteral("Free space:\t") + c.freeSpace,
              QStringLiteral("Tracks:\t%1").arg(held.tracks.size()),
              QStringLiteral("Sessions:\t%1").arg(sessions.size())})
            EXPECT_TRUE(titles.contains(row)) << row.toStdString() << " in " << all;

        // In blocks, each track's row tells the drive's start and length of it.
        auto* const units = dialog.findChild<QComboBox*>("Unit");
        ASSERT_NE(units, nullptr);
        units->setCurrentIndex(1);
        const QStringList starts = shown(CDiscInfoTable::kStartColumn);
        const QStringList sizes = shown(CDiscInfoTable::kSizeColumn);
        for (size_t k = 0; k < held.tracks.size(); ++k) {
            const auto& track = held.tracks[k];
            const qsizetype row = titles.indexOf(QStringLiteral("Track %1").arg(k + 1));
            ASSERT_GE(row, 0) << "track " << k + 1 << " in " << all;
            EXPECT_EQ(starts[row], QString::number(track.start)) << "track " << k + 1;
            const bool open = track.state != platform::scsi::SimulatedState::TrackState::kClosed;
            // The one track of a DVD+RW spans the medium as the drive reports it, and holds its volume.
            const uint64_t length = c.kind == MediumKind::kDvdPlusRw ? held.written : track.size;
            if (open)
                EXPECT_EQ(sizes[row], QStringLiteral("Not yet written")) << "track " << k + 1;
            else
                EXPECT_EQ(sizes[row], QString::number(length)) << "track " << k + 1;
        }
    }
}

TEST(DiscInfoDisplay, RefreshCopyEraseAndCloseUnderXvfb)
{
    RunChildOnXvfb("OnDiscInfoDisplay.RefreshCopyEraseAndCloseByRealClicks", kDisplayVariable, 3170,
                   {"Xvfb", "openbox", "xdotool", "xclip"});
}

TEST(DiscInfoDisplay, AFailedEraseTellsWhereItFailedUnderXvfb)
{
    RunChildOnXvfb("OnDiscInfoDisplay.AFailedErase*", kDisplayVariable, 3170, {"Xvfb", "openbox", "xdotool"});
}

TEST(DiscInfoDisplay, AVideoCDTrackIsExtractedByKeyUnderXvfb)
{
    RunChildOnXvfb("OnDiscInfoDisplay.AVideoCDTrackChosenByAClickCanBeExtractedByKey", kDisplayVariable, 3170,
                   {"Xvfb", "openbox", "xdotool"});
}

TEST(DiscInfoDisplay, EveryMediumLightAndDarkAtOneAndTwoTimes)
{
    for (const char* look : {"light-100", "dark-100", "light-200", "dark-200"}) {
        setenv("DISC_INFO_LOOK", look, 1);
        if (std::string(look).ends_with("200"))
            setenv("QT_SCALE_FACTOR", "2", 1);
        else
            unsetenv("QT_SCALE_FACTOR");
        RunChildOnXvfb("OnDiscInfoDisplay.EveryMediumOnScreen", kDisplayVariable, 3170,
                       {"Xvfb", "openbox", "xdotool"});
    }
    unsetenv("QT_SCALE_FACTOR");
    unsetenv("DISC_INFO_LOOK");
}

}  // namespace
