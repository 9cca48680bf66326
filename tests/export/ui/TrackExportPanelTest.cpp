// The export-track panel and the encoder settings dialogs: names proposed from tracks, the format menu
// of the panel's custom area, and the dialogs' controls. On a display, a track is exported through the
// panel with real clicks and keys, and the file is judged by flac.
#include "core/CProgressIndicator.h"
#include "core/LException.h"
#include "core/prefs/CVeskoPrefs.h"
#include "disc/CDataSound.h"
#include "disc/COtherDiscs.h"
#include "disc/CTrack.h"
#include "export/tracks/CAIFFTrackExporter.h"
#include "export/tracks/CFLACTrackExporter.h"
#include "export/tracks/COggVorbisTrackExporter.h"
#include "export/ui/COggVorbisSettingsDialog.h"
#include "export/ui/VeskoAudioExportSettings.h"
#include "framework/app/CApplication.h"
#include "platform/windowing/Answering.h"
#include "support/Shell.h"
#include "support/TestFiles.h"
#include "support/ThreadLayer.h"
#include "support/ui/XDisplay.h"

#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>

namespace fs = std::filesystem;

namespace {

using namespace trackformats;
namespace panel = VeskoAudioExportSettings;

// Rows count from zero and include separators, so an entry added higher up in the menu moves both
// numbers.
constexpr int kFLACRow = 9;
constexpr int kSeparatorRow = 4;

// A project with one track: a sound file a user would add, pink noise with a swept tone.
class Project {
public:
    // The track's name is `title`, as a user may type it or a tag may give it.
    explicit Project(const std::string& title = "Harbour Lights.wav", int seconds = 4)
    {
        ::setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1);
        // Made after XDG_CONFIG_HOME names the temporary folder, so that settings found through it
        // are not those of the person running the tests.
        prefs = std::make_unique<CVeskoPrefs>(true);
        gPrefs = prefs.get();
        song = files / "song.wav";
        // The file is called song.wav whatever the title is, so a proposed name that matches the
        // title can only come from the track.
        ShellOutput("sox -n -r 44100 -c 2 -b 16 " + Quoted(song.string()) + " synth " +
                    std::to_string(seconds) + " pinknoise sine 220-880 gain -3");
        auto* data = new CDataSound();
        const TFSSpec spec = TFSSpec::FromPOSIXPath(song.string());
        data->UseFSSpec(&spec, nullptr);
        const TCFString name(title);
        data->SetTrackTitle(&name);
        disc.AddTrack(new CCDDATrack(data), 1);
    }
    // The body runs before prefs is destroyed, so the global does not outlast the object it points
    // at.
    ~Project() { gPrefs = nullptr; }
    CTrack* Track() { return disc.NthTrack(1); }

    TempFolder config;
    TempFolder files;
    TempFolder out;
    std::unique_ptr<CVeskoPrefs> prefs;
    fs::path song;
    CAudioDisc disc;
};

// Answers the next chooser: `work` runs with it open, then `path` is chosen (or, empty, it is cancelled).
class PanelAnswerer : public IModalAnswerer {
public:
    // Installs itself for its lifetime and puts the former answerer back at the end, so nested
    // answerers must end in the reverse order of their making. A copy would put the former one
    // back a second time, hence no copying.
    PanelAnswerer() : fBefore(SetModalAnswerer(this)) {}
    ~PanelAnswerer() override { SetModalAnswerer(fBefore); }
    PanelAnswerer(const PanelAnswerer&) = delete;
    PanelAnswerer& operator=(const PanelAnswerer&) = delete;

    void Answer(QWidget& window, const ModalRequest& request) override
    {
        title = request.title;
        auto* chooser = dynamic_cast<QFileDialog*>(&window);
        ASSERT_NE(chooser, nullptr);
        if (auto* name = chooser->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            offered = name->text();
        if (work)
            work(*chooser);
        if (path.isEmpty()) {
            chooser->reject();
            return;
        }
        chooser->selectFile(path);
        // QFileDialog makes accept() protected while QDialog has it public. The call is virtual,
        // so the cast still reaches the file dialog's own version with its checks.
        static_cast<QDialog*>(chooser)->accept();
    }

    std::function<void(QFileDialog&)> work;
    QString path;
    QString title;
    QString offered;

private:
    IModalAnswerer* fBefore = nullptr;
};

QComboBox* FormatMenu(QFileDialog& chooser)
{
    return chooser.findChild<QComboBox*>(QStringLiteral("Form"));
}

QString SaveName(QFileDialog& chooser)
{
    return chooser.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text();
}

void Pick(QFileDialog& chooser, int row)
{
    QComboBox* menu = FormatMenu(chooser);
    menu->setCurrentIndex(row);
    // setCurrentIndex() does not emit activated(), which Qt keeps for a person's choice, so the
    // signal is sent by hand to reach whatever listens for it.
    Q_EMIT menu->activated(row);
}

TEST(TrackExportNames, ATracksNameLosesOnlyAMediaExtension)
{
    struct Case {
        const char* file;
        const char* base;
    };
    // Only the last extension goes, and only if it belongs to media, in either letter case:
    // "Song.live.wav" keeps ".live" and "Song.live" loses nothing. A colon becomes a hyphen and a
    // slash an underscore, so "../AC/DC.ogg" gives ".._AC_DC", one file name and no path.
    for (const Case& c : {Case{"Song.mp3", "Song"}, Case{"Song.live.wav", "Song.live"},
                          Case{"Live.FLAC", "Live"}, Case{"Song.live", "Song.live"},
                          Case{"Side A: Intro", "Side A- Intro"}, Case{"../AC/DC.ogg", ".._AC_DC"}}) {
        Project project(c.file, 1);
        EXPECT_EQ(panel::GetDefaultBaseName(project.Track()).UTF8(), c.base) << c.file;
    }
    EXPECT_EQ(panel::GetExtensionForFormat(kFLAC).UTF8(), ".flac");
    // MooV is no format of the menu, and such a code falls back to AIFF here just as it does when
    // the panel opens.
    EXPECT_EQ(panel::GetExtensionForFormat(uint32_t(platform::FourCharCode("MooV"))).UTF8(), ".aif");
}

TEST(TrackExportPanel, TheFormatMenuRenamesTheFileAndMakesTheExporter)
{
    CApplication app;
    app.InitializeApp();
    Project project("Song.mp3", 1);
    PanelAnswerer answerer;
    std::vector<QString> names;
    QString description;
    bool optionsEnabled = false;
    // Runs inside NavSelectExport while the chooser is open. It fills the locals above by
    // reference, and they are checked after the panel has closed.
    answerer.work = [&](QFileDialog& chooser) {
        // A stored code that is no format of the menu opens with AIFF.
        names.push_back(SaveName(chooser));
        EXPECT_EQ(FormatMenu(chooser)->currentIndex(), 5);
        Pick(chooser, kFLACRow);
        names.push_back(SaveName(chooser));
        optionsEnabled = chooser.findChild<QPushButton*>(QStringLiteral("Opti"))->isEnabled();
        description = chooser.findChild<QLabel*>(QStringLiteral("EDsc"))->text();
        // The separator leaves FLAC chosen.
        Pick(chooser, kSeparatorRow);
        EXPECT_EQ(FormatMenu(chooser)->currentIndex(), kFLACRow);
        names.push_back(SaveName(chooser));
        if (const char* folder = getenv("TRACK_EXPORT_SHOTS"))
            chooser.grab().save(QString::fromUtf8(folder) + "/track-export-panel.png");
    };
    answerer.path = QString::fromStdString((project.out / "Song.flac").string());
    project.prefs->SetTrackExportFormat(uint32_t(platform::FourCharCode("MooV")));
    const std::unique_ptr<CTrackExporter> exporter =
        panel::NavSelectExport(&project.disc, project.Track(), false);
    EXPECT_EQ(names, (std::vector<QString>{"Song.aif", "Song.flac", "Song.flac"}));
    EXPECT_TRUE(optionsEnabled);
    EXPECT_TRUE(description.contains(QStringLiteral("compression level 5"))) << description.toStdString();
    ASSERT_NE(dynamic_cast<CFLACTrackExporter*>(exporter.get()), nullptr);
    EXPECT_EQ(exporter->GetTarget().GetPOSIXPath(), (project.out / "Song.flac").string());
    // The choice is the next panel's.
    EXPECT_EQ(project.prefs->GetTrackExportFormat(), kFLAC);
}

TEST(TrackExportPanel, ACancelledPanelLeavesNoExporterAndKeepsTheChoice)
{
    CApplication app;
    app.InitializeApp();
    Project project;
    PanelAnswerer answerer;
    answerer.work = [](QFileDialog& chooser) { Pick(chooser, 10); };
    try {
        // No path is set, so the answerer rejects the chooser. A cancel comes back as an
        // LException with code 1 and not as an empty exporter, so callers must be ready to catch
        // it.
        panel::NavSelectExport(&project.disc, project.Track(), false);
        ADD_FAILURE();
    } catch (const LException& error) {
        EXPECT_EQ(error.GetErrorCode(), 1);
    }
    // Row 10 is Ogg Vorbis. The picked format is stored even though the panel was then cancelled.
    EXPECT_EQ(project.prefs->GetTrackExportFormat(), kOggVorbis);
}

// With several tracks a folder is chosen and each file is named after its own track, a taken name with
// a number.
TEST(TrackExportPanel, AFolderGetsAFreeNameFromTheTrack)
{
    CApplication app;
    app.InitializeApp();
    Project project;
    WriteText(project.out / "Harbour Lights.wav", "taken");
    PanelAnswerer answerer;
    answerer.work = [](QFileDialog& chooser) { Pick(chooser, 1); };
    answerer.path = QString::fromStdString(project.out.Path().string());
    const std::unique_ptr<CTrackExporter> exporter =
        panel::NavSelectExport(&project.disc, project.Track(), true);
    // With true as the last argument the chosen path is a folder, and the file name is made from
    // the track. "Harbour Lights.wav" exists already, so the number goes in before the extension:
    // "Harbour Lights[1].wav".
    EXPECT_EQ(exporter->GetTarget().GetPOSIXPath(), (project.out / "Harbour Lights[1].wav").string());
    EXPECT_EQ(exporter->GetFormat(), kWAVEPreset);
}

TEST(EncoderSettingsDialogs, TheOggDialogKeepsTheMaximumAboveTheNominalRate)
{
    CApplication app;
    app.InitializeApp();
    TempFolder config;
    ::setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1);
    COggVorbisSettings settings(kOggVorbis);
    settings.IsVBR = false;
    settings.sampleRate = 11025;
    settings.channels = 7;  // on no menu item: the track's
    COggVorbisSettingsDialog dialog(settings);
    dialog.Initialize();
    using D = COggVorbisSettingsDialog;
    // currentIndex() counts from zero and ProcessCommand's items from one, hence the + 1. The rate
    // 11025 is item 4, and 7 channels, which no item offers, falls back to item 1.
    EXPECT_EQ(qobject_cast<QComboBox*>(dialog.Control(D::kSampleRateMenu))->currentIndex() + 1, 4);
    EXPECT_EQ(qobject_cast<QComboBox*>(dialog.Control(D::kChannelsMenu))->currentIndex() + 1, 1);
    // The test does not show the dialog, and a control in a hidden window is not isVisible().
    // isVisibleTo() tells whether the group would appear if its window did.
    EXPECT_TRUE(dialog.Control(D::kBitRateGroup)->isVisibleTo(dialog.Control(D::kBitRateGroup)->window()));
    auto* maximum = qobject_cast<QAbstractSlider*>(dialog.Control(D::kMaximumSlider));
    auto* nominal = qobject_cast<QAbstractSlider*>(dialog.Control(D::kNominalSlider));
    // Dragged below the nominal rate, the maximum takes it along; raised above the maximum, the nominal
    // rate pushes it up.
    maximum->setValue(96000);
    EXPECT_EQ(dialog.GetSettings().MaxBitRate, 96000);
    EXPECT_EQ(dialog.GetSettings().NominalBitRate, 96000);
    EXPECT_EQ(nominal->value(), 96000);
    // Both rates stand at 96000 by now, so a nominal rate of 256000 would pass the maximum, which
    // has to rise to 256000 with it. The slider is checked as well as the setting, since one could
    // be updated without the other.
    nominal->setValue(256000);
    EXPECT_EQ(dialog.GetSettings().MaxBitRate, 256000);
    EXPECT_EQ(maximum->value(), 256000);
    EXPECT_EQ(qobject_cast<QLabel*>(dialog.Control(D::kMaximumText))->text(), QStringLiteral("256 kbit/s"));
    // Quality 0.7 reads 7.0.
    dialog.Control(D::kModeGroup)->findChildren<QRadioButton*>().front()->setChecked(true);
    EXPECT_TRUE(dialog.GetSettings().IsVBR);
    qobject_cast<QAbstractSlider*>(dialog.Control(D::kQualitySlider))->setValue(70);
    EXPECT_EQ(qobject_cast<QLabel*>(dialog.Control(D::kQualityText))->text(), QStringLiteral("Quality 7.0"));
    // A menu item with no value (the separator) changes nothing.
    dialog.ProcessCommand(D::kSampleRateMenu, 2);
    EXPECT_EQ(dialog.GetSettings().sampleRate, 0);
    dialog.ProcessCommand(D::kSampleRateMenu, 7);
    EXPECT_EQ(dialog.GetSettings().sampleRate, 22050);
    dialog.ProcessCommand(D::kSampleRateMenu, 15);
    EXPECT_EQ(dialog.GetSettings().sampleRate, 22050);
    if (const QString folder = qEnvironmentVariable("TRACK_EXPORT_SHOTS"); !folder.isEmpty())
        dialog.Control(D::kQualitySlider)->window()->grab().save(QDir(folder).filePath("ogg-settings.png"));
}

TEST(EncoderSettingsDialogs, TheFLACDialogShowsTheLevel)
{
    CApplication app;
    app.InitializeApp();
    TempFolder config;
    ::setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1);
    CFLACSettings settings(kFLAC);
    CFLACSettingsDialog dialog(settings);
    dialog.Initialize();
    EXPECT_EQ(qobject_cast<QLabel*>(dialog.Control(CFLACSettingsDialog::kLevelText))->text(),
              QStringLiteral("Compression level 5"));
    qobject_cast<QAbstractSlider*>(dialog.Control(CFLACSettingsDialog::kLevelSlider))->setValue(8);
    EXPECT_EQ(dialog.GetSettings().CompressionLevel, 8);
    // Item 3 of the channels menu stands for one channel: the item number is not the value that is
    // stored.
    dialog.ProcessCommand(CFLACSettingsDialog::kChannelsMenu, 3);
    EXPECT_EQ(dialog.GetSettings().channels, 1);
}

// ---- On a display -------------------------------------------------------------------------------------

// Runs `answer` once a visible top-level window whose title holds `title` is settled.
void WhenWindowUp(const QString& title, const std::function<void(QWidget&)>& answer)
{
    // The function is on the heap because it must outlive this call and hand itself to the next
    // timer.
    auto* poll = new std::function<void()>;
    *poll = [title, answer, poll] {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->isVisible() && window->windowTitle().contains(title) &&
                xdisplay::WaitUntilSettled(window)) {
                answer(*window);
                // The timer runs a copy, so deleting the stored function does not destroy the one
                // that is running. No new timer is set on this path, so `answer` runs once.
                delete poll;
                return;
            }
        QTimer::singleShot(50, *poll);
    };
    QTimer::singleShot(50, *poll);
}

void Shot(QWidget& window, const QString& name)
{
    // The condition never holds, so this simply runs out its limit of 200 and gives the window
    // time to paint.
    xdisplay::WaitUntil([] { return false; }, 200);
    const QString folder = qEnvironmentVariable("TRACK_EXPORT_SHOTS");
    if (!folder.isEmpty())
        window.grab().save(QDir(folder).filePath(name + ".png"));
}

// Everything a person does: the format menu, the options with a slider dragged and a menu chosen, OK,
// a name typed, Return; then the export, judged by flac and soxi.
TEST(OnTrackExportDisplay, ATrackIsExportedThroughThePanel)
{
    if (!OnX())
        GTEST_SKIP() << "needs an X display";
    // Comes before the application object, since Qt connects to its display when that object is
    // made and does not change it later.
    UseChildDisplay("TRACK_EXPORT_DISPLAY");
    StartThreadLayer();
    CApplication app;
    app.InitializeApp();
    Project project;
    bool sawOptions = false;
    // Unlike PanelAnswerer, this driver neither accepts nor rejects the chooser: the panel has to
    // be closed by the Return key at the end.
    struct PanelDriver : IModalAnswerer {
        std::function<void(QWidget&)> answer;
        void Answer(QWidget& window, const ModalRequest&) override { answer(window); }
    } driver;
    IModalAnswerer* before = SetModalAnswerer(&driver);
    driver.answer = [&](QWidget& window) {
        auto& chooser = dynamic_cast<QFileDialog&>(window);
        ASSERT_TRUE(xdisplay::WaitUntilSettled(&chooser));
        QComboBox* menu = FormatMenu(chooser);
        xdisplay::ClickMiddle(menu);
        xdisplay::WaitUntil([menu] { return menu->view()->isVisible(); });
        // Down to FLAC: the keys pass over the separator and the formats this build cannot write.
        auto* items = qobject_cast<QStandardItemModel*>(menu->model());
        ASSERT_NE(items, nullptr);
        // One Down for each row the keys can stop on. Opened at row 5 with row 7 disabled, say,
        // that is 6, 8 and 9: three presses. A press for each row passed would run beyond FLAC.
        for (int i = menu->currentIndex() + 1; i <= kFLACRow; ++i)
            if (items->item(i) != nullptr && items->item(i)->isEnabled() && items->item(i)->isSelectable())
                xdisplay::PressKey(QStringLiteral("Down"));
        xdisplay::PressKey(QStringLiteral("Return"));
        xdisplay::WaitUntil([menu] { return menu->currentIndex() == kFLACRow; });
        Shot(chooser, QStringLiteral("panel-flac"));
        // Set up before the click, because the click opens the dialog and the timer then answers
        // it from whatever event loop is running.
        WhenWindowUp(QStringLiteral("FLAC Settings"), [&](QWidget& dialog) {
            sawOptions = true;
            auto* level = dialog.findChild<QAbstractSlider*>(QStringLiteral("FLcS"));
            level->setFocus();
            xdisplay::PressKey(QStringLiteral("End"));
            auto* rate = dialog.findChild<QComboBox*>(QStringLiteral("SmpR"));
            // Index 6 is the seventh item, 22050, half the source's 44100, so soxi's answer at the
            // end shows that the choice reached the file. As in Pick, activated() is sent by hand.
            rate->setCurrentIndex(6);
            Q_EMIT rate->activated(6);
            Shot(dialog, QStringLiteral("flac-settings"));
            xdisplay::ClickMiddle(dialog.findChild<QPushButton*>(QStringLiteral("okay")));
        });
        xdisplay::ClickMiddle(chooser.findChild<QPushButton*>(QStringLiteral("Opti")));
        xdisplay::WaitUntil([&] { return sawOptions; }, 8000);
        // sawOptions is set when the answer begins, not when OK has worked. The pause lets the
        // dialog close and the panel take the settings.
        RunEventsFor(300);
        Shot(chooser, QStringLiteral("panel-after-options"));
        auto* name = chooser.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        name->setFocus();
        // Selects the proposed name so that typing replaces it. The typed text is a full path, so
        // the folder the panel opened in does not matter.
        xdisplay::PressKey(QStringLiteral("ctrl+a"));
        xdisplay::TypeText(QString::fromStdString((project.out / "Evening.flac").string()));
        xdisplay::PressKey(QStringLiteral("Return"));
    };
    std::unique_ptr<CTrackExporter> exporter = panel::NavSelectExport(&project.disc, project.Track(), false);
    SetModalAnswerer(before);
    ASSERT_TRUE(sawOptions);
    ASSERT_NE(exporter, nullptr);
    CProgressIndicator progress;
    exporter->ExtractTrack(&project.disc, project.Track(), &progress);
    const fs::path file = project.out / "Evening.flac";
    EXPECT_EQ(Shell("flac -s -t " + Quoted(file.string())).status, 0);
    EXPECT_EQ(ShellOutput("soxi -r " + Quoted(file.string())), "22050\n");
    EXPECT_NE(ShellOutput("metaflac --list " + Quoted(file.string())).find("maximum blocksize: 4608 samples"),
              std::string::npos);
}

TEST(TrackExportDisplay, UnderXvfbWithAWindowManager)
{
    // The child runs only the OnTrackExportDisplay tests, which skip themselves where there is no
    // X display. This test's own name does not match that filter, so the child does not start
    // another child.
    RunChildOnXvfb("OnTrackExportDisplay.*", "TRACK_EXPORT_DISPLAY", 5710, {"Xvfb", "openbox", "xdotool"});
}

}  // namespace
