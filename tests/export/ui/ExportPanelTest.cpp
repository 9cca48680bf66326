// The movie export panel: the output's description, the names it proposes, its format menu with the
// device resolution and unavailable formats, the check box that opens the finished file, and an
// export through the panel judged by ffprobe. On a display the panel is shown and photographed.
#include "export/ui/CVeskoExportPanel.h"

#include "core/LException.h"
#include "core/prefs/CVeskoPrefs.h"
#include "core/types/Formatting.h"
#include "export/atoms/PSPUtils.h"
#include "export/divx/CDivXExporter.h"
#include "export/launch/ExportLauncher.h"
#include "export/movies/CQTExporter.h"
#include "export/movies/UVeskoExportJob.h"
#include "export/movies/VeskoExportSettings.h"
#include "export/ui/CMovieExportOptionsDialog.h"
#include "framework/app/CApplication.h"
#include "media/convert/probe/CFileInfo.h"
#include "platform/Errors.h"
#include "platform/windowing/Answering.h"
#include "support/Shell.h"
#include "support/TestFiles.h"
#include "support/ThreadLayer.h"
#include "support/ui/AlertLog.h"
#include "support/ui/XDisplay.h"
#include "videodisc/UVeskoMediaAsset.h"
#include "videodisc/VeskoMediaAsset.h"
#include "videodisc/VeskoMediaAssetList.h"
#include "videodisc/extract/UVeskoAssetExtract.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>

namespace fs = std::filesystem;

namespace {

using platform::FourCharCode;

// Turns a four-character text into the number that the format and codec fields hold. The parameter
// is an array of exactly five characters, the four and the closing zero, so a text of any other
// length does not compile; this is why "PSP " is written with its blank.
constexpr uint32_t Code(const char (&text)[5])
{
    return uint32_t(FourCharCode(text));
}

// One second in the units of an item's length. DescribeExport takes its length in these units,
// while DurationText takes whole seconds.
constexpr int64_t kSecond = 90000;

// Rows of the format menu.
constexpr int kIPodSmallRow = 3;
// Rows count from zero and include separators and headings, which have rows of their own (9 and
// 10). A line put into the menu above one of these rows moves it, and the tests would then pick a
// different format.
constexpr int kPSPRow = 6;
constexpr int kSeparatorRow = 9;
constexpr int kHeadingRow = 10;
constexpr int kDVRow = 11;
constexpr int kMovieRow = 15;
constexpr int kMPEG4Row = 16;
constexpr int kDivXRow = 19;
// The four sound formats stand together from this row to kWAVERow, and one test walks through them
// as a range.
constexpr int kOggRow = 26;
constexpr int kWAVERow = 29;

// Answers the panel: `work` runs with it open, then `path` is chosen (or, empty, it is cancelled).
class PanelAnswerer : public IModalAnswerer {
public:
    // Takes the place of the answerer in force and remembers it; the destructor puts it back.
    // Answerers may therefore be nested, as some tests do with a second one, but they have to end
    // in the reverse order of their making, which local variables do by themselves.
    PanelAnswerer() : fBefore(SetModalAnswerer(this)) {}
    ~PanelAnswerer() override { SetModalAnswerer(fBefore); }
    PanelAnswerer(const PanelAnswerer&) = delete;
    PanelAnswerer& operator=(const PanelAnswerer&) = delete;

    // Called while the panel is open. The request is noted first, then `work` acts on the panel,
    // and `path` is read only after that, so `work` sees the panel before any answer has been
    // given.
    void Answer(QWidget& window, const ModalRequest& request) override
    {
        auto* chooser = dynamic_cast<QFileDialog*>(&window);
        if (chooser == nullptr)
            return;  // an alert of the panel's: the alert log answers it
        kinds.push_back(request.kind);
        titles.push_back(request.title);
        if (work)
            work(*chooser);
        // The early return keeps a cancelled panel from being accepted as well.
        if (path.isEmpty()) {
            chooser->reject();
            return;
        }
        chooser->selectFile(path);
        // QFileDialog declares accept() protected, QDialog has it public. The call is virtual, so
        // it still runs the file dialog's own accept.
        static_cast<QDialog*>(chooser)->accept();
    }

    // May stay empty, in which case the panel is answered at once. The tests' functions mostly
    // capture local variables by reference, which works because RunPanel returns only after the
    // panel has been answered.
    std::function<void(QFileDialog&)> work;
    QString path;
    std::vector<ModalKind> kinds;
    QStringList titles;

private:
    IModalAnswerer* fBefore = nullptr;
};

// The panel's controls are looked up by their object names, so these texts have to match the names
// the panel gives them.
QComboBox* Menu(QFileDialog& chooser)
{
    return chooser.findChild<QComboBox*>(QStringLiteral("Form"));
}

QString TypedName(QFileDialog& chooser)
{
    return chooser.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text();
}

// The label parts its lines with '\n', whereas DescribeExport returns them parted by '\r'; checks
// on the one or the other have to count the right character.
QString Description(QFileDialog& chooser)
{
    return chooser.findChild<QLabel*>(QStringLiteral("EDsc"))->text();
}

// What a person does with the menu: the row chosen, and the menu's command.
void Pick(QFileDialog& chooser, int row)
{
    QComboBox* menu = Menu(chooser);
    // Setting the index from code does not emit activated, which Qt keeps for a user's choice, so
    // the signal is sent by hand. The index is set first so that the panel finds the new row in
    // place when it is told. The panel may set another row in answer, so callers read the row
    // again after a pick.
    menu->setCurrentIndex(row);
    Q_EMIT menu->activated(row);
}

// What the panel answers.
struct PanelResult {
    // The tests unpack this struct by position into file, destination, open and exporter, so the
    // order of the members matters.
    TFSSpec file;
    VeskoDestInfo destination;
    bool open = false;
    std::unique_ptr<CVeskoExporter> exporter;
};

// Opens the panel and returns when the PanelAnswerer in force has answered it. A cancel leaves by
// an LException instead of a result. With `several` the panel asks for a folder, otherwise for a
// file.
PanelResult RunPanel(VeskoMediaAsset& asset, bool several)
{
    PanelResult result;
    // The file, the destination and the check box come back through references into `result`; only
    // the exporter is the return value, and it belongs to the caller.
    result.exporter =
        CVeskoExportPanel::NavSelectExport(result.file, asset, result.destination, several, result.open);
    return result;
}

// A project item made from a grainy 16:9 movie with sound, as a camcorder's footage comes, and the
// settings of a fresh user.
class ExportPanelTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { StartThreadLayer(); }

    void SetUp() override
    {
        fApplication.InitializeApp();
        ::setenv("XDG_CONFIG_HOME", fConfig.Path().c_str(), 1);
        // Made after XDG_CONFIG_HOME points to this test's own empty folder, so that the
        // preferences start as a new user's and the tests leave the real ones alone.
        fPrefs = std::make_unique<CVeskoPrefs>(true);
        gPrefs = fPrefs.get();
        // A known starting value: a test later checks that the resolution is back at 0 once the
        // panel has closed.
        VeskoExportSettings::SetIPodResolution(0);
    }
    // The global pointer is cleared here because fPrefs, to which it points, is destroyed with the
    // fixture right afterwards.
    void TearDown() override { gPrefs = nullptr; }

    // The movie is made on the first call of a test and used again by later ones, so `seconds`
    // counts only in that first call. The title belongs to the item and not to the file, so one
    // movie can serve many titles. A movie that gives no item throws, which googletest reports as
    // a failure of the test.
    std::unique_ptr<VeskoMediaAsset> Asset(const std::string& title, double seconds = 2)
    {
        const fs::path movie = fFiles / "camcorder.mp4";
        if (!fs::exists(movie))
            ShellOutput(
                "ffmpeg -v error -y -f lavfi -i testsrc2=size=720x480:rate=30000/1001:duration=" +
                std::to_string(seconds) +
                " -f lavfi -i \"sine=frequency=330:sample_rate=48000:duration=" + std::to_string(seconds) +
                "\" -vf noise=alls=20:allf=t+u,setdar=16/9 -c:v mpeg4 -q:v 4 -c:a aac -ac 2 " +
                Quoted(movie.string()));
        CFileInfo info(TFSSpec::FromPOSIXPath(movie.string()));
        std::unique_ptr<VeskoMediaAsset> asset = UVeskoMediaAsset::CreateMediaAsset(info, false);
        if (!asset)
            throw std::runtime_error("no item for the movie");
        // Description 1 is the title from which the panel makes the file name. An empty one leaves
        // it to the source file's name.
        asset->SetAssetDescription(1, TCFString(QString::fromStdString(title)));
        return asset;
    }

    CApplication fApplication;
    TempFolder fConfig;
    TempFolder fFiles;
    TempFolder fOut;
    // Declared last and so destroyed first, before the folder its settings live in.
    std::unique_ptr<CVeskoPrefs> fPrefs;
};

// Needs neither a panel nor an item: DescribeExport works from the destination's numbers and a
// length alone. Its text has three lines in a fixed order, for picture, sound and length.
TEST(ExportDescription, VideoSoundAndLengthLinesWithTheSizeEstimate)
{
    VeskoDestInfo ntsc;
    ntsc.videoCodec = Code("avc1");
    ntsc.width = 640;
    ntsc.height = 360;
    // The rate is a fixed-point number with 16 bits of fraction. 29.97 * 65536 is 1964113.92, cut
    // to 1964113, which is 29.96999 when divided again; the text has to round this to 29.97.
    ntsc.frameRate = int32_t(29.97 * 65536);
    ntsc.videoDataRate = 1500000;
    ntsc.audioFormat = Code("mp4a");
    ntsc.channels = 2;
    ntsc.sampleRate = 44100;
    ntsc.audioDataRate = 128000;
    const QStringList lines = CVeskoExportPanel::DescribeExport(ntsc, 65 * kSecond, true).Ref().split(u'\r');
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].startsWith(TCFString(kExportPanelStrings, 7).Ref())) << lines[0].toStdString();
    // Only the end of the line is compared in full, so the wording used for the codec is left
    // open.
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral(", 640 x 360, 29.97 fps"))) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral(", Stereo, 44100 Hz"))) << lines[1].toStdString();
    // 65 s at (1,500,000 + 128,000) / 8 bytes a second.
    const QString size = BytesToSmartMBString(Int64(int64_t(65) * 203500), false).Ref();
    // Both figures go through the formatter that the panel's text is compared with, so the test
    // fixes the amounts, 13,227,500 bytes in all and 203,500 a second, and not how they are
    // rounded or which unit is shown.
    const QString rate = BytesToSmartMBString(Int64(203500), false).Ref();
    EXPECT_TRUE(lines[2].contains(QStringLiteral("01:05"))) << lines[2].toStdString();
    EXPECT_TRUE(lines[2].contains(size) && lines[2].contains(rate)) << lines[2].toStdString();

    // A picture of the encoder's own quality: its size is not known, so none is guessed.
    VeskoDestInfo quality = ntsc;
    quality.videoDataRate = 0;
    // The sound's data rate is still set here. The line must nevertheless be the one that holds
    // just the length, since a size made from the sound alone would be far too small.
    EXPECT_EQ(CVeskoExportPanel::DescribeExport(quality, 65 * kSecond, true).Ref().split(u'\r')[2],
              TCFString(kExportPanelStrings, 6).PlugParams(TCFString("01:05")).Ref());

    VeskoDestInfo pal = ntsc;
    // A whole rate is shown without decimals: 1638400 / 65536 gives "25 fps", not "25.00 fps".
    pal.frameRate = 25 * 65536;
    EXPECT_TRUE(CVeskoExportPanel::DescribeExport(pal, 0, false).Ref().split(u'\r')[0].endsWith(", 25 fps"));

    // Sound only: the video line says so, the length has its hours.
    VeskoDestInfo sound;
    // Only the sound's fields are filled in; the missing picture is what makes the first line say
    // that there is no video.
    sound.audioFormat = Code("mp4a");
    sound.channels = 1;
    sound.sampleRate = 22050;
    const QStringList soundLines =
        CVeskoExportPanel::DescribeExport(sound, 3725 * kSecond, false).Ref().split(u'\r');
    EXPECT_EQ(soundLines[0],
              TCFString(kExportPanelStrings, 7).Ref() + TCFString(kExportPanelStrings, 4).Ref());
    EXPECT_TRUE(soundLines[1].endsWith(QStringLiteral(", Mono, 22050 Hz"))) << soundLines[1].toStdString();
    EXPECT_TRUE(soundLines[2].contains(QStringLiteral("1:02:05"))) << soundLines[2].toStdString();
    // 3725 seconds are 1 hour, 2 minutes and 5 seconds. The check above would also accept
    // "01:02:05", because that text contains "1:02:05", so this one makes sure that the hour has
    // no leading zero.
    EXPECT_FALSE(soundLines[2].contains(QStringLiteral("01:02:05")));

    struct Length {
        int64_t seconds;
        const char* text;
    };
    // The lengths lie on both sides of the change of form. Up to 3599 seconds there are minutes
    // and seconds, each with two digits; from 3600 on the hours come in front. 36061 seconds are
    // 10 hours, 1 minute and 1 second.
    for (const Length& c : {Length{0, "00:00"}, Length{59, "00:59"}, Length{3599, "59:59"},
                            Length{3600, "1:00:00"}, Length{36000 + 61, "10:01:01"}})
        EXPECT_EQ(CVeskoExportPanel::DurationText(c.seconds).UTF8(), c.text);
}

TEST_F(ExportPanelTest, ATitleBecomesOneSafeNameWithTheFormatsExtension)
{
    struct Case {
        const char* title;
        const char* format;
        const char* name;
    };
    // The extension is added to the title as it stands, so "Holiday.mp4" as a DV stream becomes
    // "Holiday.mp4.dv". Slashes and line ends turn into underscores while dots stay:
    // "../../etc/passwd" has three slashes and comes out as the single name
    // ".._.._etc_passwd.mp4", which cannot lead out of the folder.
    for (const Case& c :
         {Case{"Holiday", "mpg4", "Holiday.mp4"}, Case{"Holiday", "MooV", "Holiday.mov"},
          Case{"Holiday.mp4", "dvc!", "Holiday.mp4.dv"},
          Case{"../../etc/passwd", "mpg4", ".._.._etc_passwd.mp4"}, Case{"a/b\nc", "3gpp", "a_b_c.3gp"}}) {
        SCOPED_TRACE(c.title);
        const auto asset = Asset(c.title);
        // Code() wants an array whose length the compiler knows, and here there is only a pointer.
        // The first letter goes into the highest byte, so "mpg4" gives 0x6D706734. Each letter is
        // made unsigned before the shift so that no sign bits can spread into the other bytes.
        const uint32_t format = uint32_t(uint8_t(c.format[0])) << 24 | uint32_t(uint8_t(c.format[1])) << 16 |
                                uint32_t(uint8_t(c.format[2])) << 8 | uint32_t(uint8_t(c.format[3]));
        const TCFString name = CVeskoExportPanel::DefaultNameForAsset(*asset, format);
        EXPECT_EQ(name.UTF8(), c.name);
    }
    // No title: the source file's name.
    const auto untitled = Asset("");
    EXPECT_EQ(CVeskoExportPanel::DefaultNameForAsset(*untitled, Code("mpg4")).UTF8(), "camcorder.mp4");
    // Unlike the name made from a title, WithExtension replaces an extension that is already there
    // and adds one only where there is none.
    EXPECT_EQ(CVeskoExportPanel::WithExtension(TCFString("Holiday.mov"), TCFString(".mp4")).UTF8(),
              "Holiday.mp4");
    EXPECT_EQ(CVeskoExportPanel::WithExtension(TCFString("Holiday"), TCFString(".dv")).UTF8(), "Holiday.dv");
}

// Follows one panel from its opening to the finished file. Five names are gathered on the way, one
// at the opening and one after each change of format that has to take effect; the picks of the
// separator and the heading add none.
TEST_F(ExportPanelTest, TheMenuRenamesTheFileKeepsTheDeviceResolutionToThePanelAndExportsThroughIt)
{
    const auto asset = Asset("Holiday");
    fPrefs->SetExportFormat(Code("mpg4"));
    fPrefs->SetOpenFileWhenDoneExporting(true);
    PanelAnswerer answerer;
    QStringList names;
    QString movieDescription;
    // Starts at a value the check below does not accept, so the test also fails if the panel never
    // opened and `work` never ran. The two flags after it start as false for the same reason.
    int32_t resolutionInPanel = -1;
    bool separatorKept = false;
    bool headingKept = false;
    answerer.work = [&](QFileDialog& chooser) {
        names << TypedName(chooser);
        // The panel opens on the row of the format kept in the preferences, which was set to
        // "mpg4" above.
        EXPECT_EQ(Menu(chooser)->currentIndex(), kMPEG4Row);
        Pick(chooser, kMovieRow);
        names << TypedName(chooser);
        movieDescription = Description(chooser);
        Pick(chooser, kPSPRow);
        names << TypedName(chooser);
        Pick(chooser, kIPodSmallRow);
        // Has to be read while the panel is open, because the value is set back when it closes.
        resolutionInPanel = VeskoExportSettings::GetIPodResolution();
        names << TypedName(chooser);
        // Neither the separator nor a heading can be chosen: the device format stays.
        Pick(chooser, kSeparatorRow);
        // Pick has already moved the menu to the separator, so finding the device's row here means
        // that the panel moved it back.
        separatorKept = Menu(chooser)->currentIndex() == kIPodSmallRow;
        Pick(chooser, kHeadingRow);
        headingKept = Menu(chooser)->currentIndex() == kIPodSmallRow;
        // Back to MPEG-4 for the export itself.
        Pick(chooser, kMPEG4Row);
        names << TypedName(chooser);
        // A picture is saved only when the variable names a folder; without it the test leaves no
        // picture behind.
        if (const char* folder = std::getenv("EXPORT_PANEL_SHOTS"))
            chooser.grab().save(QString::fromUtf8(folder) + "/export-panel-offscreen.png");
    };
    const fs::path target = fOut / "Holiday.mp4";
    answerer.path = QString::fromStdString(target.string());
    // Not const, because the exporter is moved out of the result further down. Tests that leave
    // the exporter where it is take the result as const.
    auto [file, destination, open, exporter] = RunPanel(*asset, false);

    EXPECT_EQ(answerer.kinds, (std::vector<ModalKind>{ModalKind::kSaveChooser}));
    // The player's name comes from its counter, which other panels of this run may have moved on.
    ASSERT_EQ(names.size(), 5);
    EXPECT_TRUE(PSPUtils::IsValidUniqueFileName(TCFString(names[2]), false)) << names[2].toStdString();
    // The name was checked for its form just above. A fixed text now takes its place, so that the
    // whole list can be compared in one go.
    names[2] = QStringLiteral("M4V");
    EXPECT_EQ(names, (QStringList{"Holiday.mp4", "Holiday.mov", "M4V", "Holiday.m4v", "Holiday.mp4"}));
    EXPECT_TRUE(movieDescription.contains(QStringLiteral("00:02"))) << movieDescription.toStdString();
    // Two line ends mean three lines: picture, sound and length.
    EXPECT_EQ(movieDescription.count(u'\n'), 2) << movieDescription.toStdString();
    EXPECT_EQ(resolutionInPanel, 1);
    EXPECT_TRUE(separatorKept);
    EXPECT_TRUE(headingKept);
    // The low resolution lasted only while the panel was open.
    EXPECT_EQ(VeskoExportSettings::GetIPodResolution(), 0);
    EXPECT_EQ(fPrefs->GetExportFormat(), Code("mpg4"));
    ASSERT_NE(exporter, nullptr);
    EXPECT_EQ(exporter->GetExportFormat(), Code("mpg4"));
    EXPECT_EQ(file.GetPOSIXPath(), target.string());
    EXPECT_GT(destination.width, 0);
    EXPECT_NE(destination.audioFormat, 0u);
    // The opener is offered where the desktop has one.
    EXPECT_EQ(open, ExportLauncher::GetLauncherForFormat(Code("mpg4"))->CanLaunch());
    // The exporter carries a launcher exactly when the answer is to open the file, so the two must
    // agree on a desktop with an opener and on one without.
    EXPECT_EQ(exporter->GetLauncher() != nullptr, open);

    // The exporter the panel made writes the file: MPEG-4 video and AAC sound, as long as the item.
    exporter->SetLauncher(nullptr);
    // The launcher was taken off first, so that the finished file does not start a program on the
    // desktop. The job takes over the exporter, which is empty here afterwards, and the file is
    // complete when Run returns.
    UVeskoExportJob::Run(*asset, std::move(exporter), file, nullptr);
    EXPECT_EQ(ShellOutput("ffprobe -v error -show_entries stream=codec_name -of default=nw=1:nk=1 " +
                          Quoted(target.string())),
              "mpeg4\naac\n");
    const double seconds = std::stod(ShellOutput("ffprobe -v error -show_entries format=duration "
                                                 "-of default=nw=1:nk=1 " +
                                                 Quoted(target.string())));
    // The length cannot be exactly 2 seconds: at 30000/1001 pictures a second, 60 pictures last
    // 2.002 seconds.
    EXPECT_NEAR(seconds, 2.0, 0.1);
}

TEST_F(ExportPanelTest, TheDivXLineMakesAnAVIOfDX50VideoAndMP3SoundThroughTheJob)
{
    UVeskoExportJob::InstallExporters();
    // Without these encoders the panel could not keep the DivX row, so the test is skipped and
    // does not fail. The skip leaves the test before any panel is opened.
    if (!CDivXExporter::DivXAvailable())
        GTEST_SKIP() << "the codec library lacks the MPEG-4 or MP3 encoder";
    const auto asset = Asset("Holiday");
    fPrefs->SetExportFormat(Code("mpg4"));
    AlertLog alerts;
    PanelAnswerer answerer;
    QString name;
    QString description;
    answerer.work = [&](QFileDialog& chooser) {
        Pick(chooser, kDivXRow);
        name = TypedName(chooser);
        description = Description(chooser);
        // A refused format would have put the menu back on the MPEG-4 row.
        EXPECT_EQ(Menu(chooser)->currentIndex(), kDivXRow);
        if (const char* folder = std::getenv("EXPORT_PANEL_SHOTS"))
            chooser.grab().save(QString::fromUtf8(folder) + "/export-panel-divx.png");
    };
    const fs::path target = fOut / "Holiday.divx";
    answerer.path = QString::fromStdString(target.string());
    auto [file, destination, open, exporter] = RunPanel(*asset, false);
    // googletest evaluates the text after << only when the check fails, and then the list has a
    // first message to show.
    EXPECT_TRUE(alerts.messages.empty()) << alerts.messages.front().toStdString();
    EXPECT_EQ(name, QStringLiteral("Holiday.divx"));
    EXPECT_TRUE(description.contains(QStringLiteral("00:02"))) << description.toStdString();
    EXPECT_EQ(fPrefs->GetExportFormat(), Code("DivX"));
    ASSERT_NE(exporter, nullptr);
    EXPECT_EQ(exporter->GetExportFormat(), Code("DivX"));
    EXPECT_EQ(destination.videoCodec, Code("DX50"));
    EXPECT_EQ(destination.audioFormat, Code(".mp3"));
    // No size was set by the test, so the picture keeps the 720 x 480 of the source movie.
    EXPECT_EQ(destination.width, 720);
    EXPECT_EQ(destination.height, 480);

    exporter->SetLauncher(nullptr);
    UVeskoExportJob::Run(*asset, std::move(exporter), file, nullptr);
    // The codec and its tag are two different things: the stream is MPEG-4 video, and DX50 is the
    // name under which the AVI file lists it.
    EXPECT_EQ(
        ShellOutput("ffprobe -v error -select_streams v -show_entries stream=codec_name,codec_tag_string "
                    "-of default=nw=1:nk=1 " +
                    Quoted(target.string())),
        "mpeg4\nDX50\n");
    EXPECT_EQ(ShellOutput("ffprobe -v error -select_streams a -show_entries stream=codec_name,channels "
                          "-of default=nw=1:nk=1 " +
                          Quoted(target.string())),
              "mp3\n2\n");
    EXPECT_EQ(ShellOutput("ffprobe -v error -show_entries format=format_name -of default=nw=1:nk=1 " +
                          Quoted(target.string())),
              "avi\n");
    const double seconds = std::stod(ShellOutput("ffprobe -v error -show_entries format=duration "
                                                 "-of default=nw=1:nk=1 " +
                                                 Quoted(target.string())));
    EXPECT_NEAR(seconds, 2.0, 0.15);
    // Asks a second tool that does not share ffprobe's reader, so the tag and the picture size do
    // not rest on one program's view.
    EXPECT_EQ(ShellOutput("mediainfo --Inform='Video;%Format%/%CodecID%/%Width%x%Height%' " +
                          Quoted(target.string())),
              "MPEG-4 Visual/DX50/720x480\n");
    EXPECT_EQ(ShellOutput("mediainfo --Inform='Audio;%Format%/%Channels%' " + Quoted(target.string())),
              "MPEG Audio/2\n");
}

TEST_F(ExportPanelTest, AFormatThatCannotBeWrittenIsRefusedWithItsReasonAndTheChoiceStays)
{
    const auto asset = Asset("Holiday");
    fPrefs->SetExportFormat(Code("MooV"));
    // The first shown line whose format this computer cannot write (or that no exporter takes).
    int refusedRow = -1;
    const auto table = VeskoExportSettings::GetFormatTable();
    UVeskoExportJob::InstallExporters();
    // Stops at the first match. Lines with format 0 are passed over, as they stand for no format.
    // The index found here is used as a row of the menu below, so the table and the menu must have
    // the same lines in the same order.
    for (size_t i = 0; i < table.size() && refusedRow < 0; ++i)
        if (table[i].format != 0 && (!VeskoExportSettings::IsFormatAvailable(table[i].format) ||
                                     !CVeskoExporter::HasMaker(table[i].format)))
            refusedRow = int(i);
    // Which formats can be written depends on the computer, so there may be nothing to refuse.
    if (refusedRow < 0)
        GTEST_SKIP() << "every format can be written here";
    AlertLog alerts;
    PanelAnswerer answerer;
    int rowAfter = -1;
    QString nameAfter;
    answerer.work = [&](QFileDialog& chooser) {
        Pick(chooser, refusedRow);
        rowAfter = Menu(chooser)->currentIndex();
        nameAfter = TypedName(chooser);
    };
    answerer.path = QString::fromStdString((fOut / "Holiday.mov").string());
    const auto [file, destination, open, exporter] = RunPanel(*asset, false);
    // Exactly one alert, and checked with ASSERT because the next line reads the first message.
    ASSERT_EQ(alerts.messages.size(), 1u);
    EXPECT_FALSE(alerts.messages[0].isEmpty());
    // The menu is back on the row it had before the pick, and the proposed name has not taken the
    // refused format's extension.
    EXPECT_EQ(rowAfter, kMovieRow);
    EXPECT_EQ(nameAfter, QStringLiteral("Holiday.mov"));
    ASSERT_NE(exporter, nullptr);
    EXPECT_EQ(exporter->GetExportFormat(), Code("MooV"));

    // Kept from another computer, such a format gives way to the DV stream when the panel opens.
    fPrefs->SetExportFormat(table[size_t(refusedRow)].format);
    // Takes over from `answerer`, which is still alive, and gives the place back to it at the end
    // of the test.
    PanelAnswerer again;
    int openedRow = -1;
    again.work = [&](QFileDialog& chooser) { openedRow = Menu(chooser)->currentIndex(); };
    again.path = QString::fromStdString((fOut / "Holiday.dv").string());
    const auto dv = RunPanel(*asset, false);
    EXPECT_EQ(openedRow, kDVRow);
    ASSERT_NE(dv.exporter, nullptr);
    EXPECT_EQ(dv.exporter->GetExportFormat(), Code("dvc!"));
}

TEST_F(ExportPanelTest, TheSoundFileFormatsAreOfferedAndWriteTheItemsSound)
{
    const auto asset = Asset("Holiday");
    fPrefs->SetExportFormat(Code("mpg4"));
    AlertLog alerts;
    PanelAnswerer answerer;
    std::vector<std::pair<QString, QString>> offered;
    answerer.work = [&](QFileDialog& chooser) {
        // The menu's text and the name are read directly after each pick. The last row picked is
        // WAVE, so this is the format the panel is accepted with and the exporter is made for.
        for (int row = kOggRow; row <= kWAVERow; ++row) {
            Pick(chooser, row);
            offered.emplace_back(Menu(chooser)->currentText(), TypedName(chooser));
        }
    };
    const fs::path target = fOut / "Holiday.wav";
    answerer.path = QString::fromStdString(target.string());
    auto [file, destination, open, exporter] = RunPanel(*asset, false);

    // Every row was taken: none was refused as a format this computer cannot write.
    EXPECT_EQ(alerts.messages.size(), 0u);
    ASSERT_EQ(offered.size(), 4u);
    const QString names[] = {"Holiday.ogg", "Holiday.flac", "Holiday.aif", "Holiday.wav"};
    for (size_t i = 0; i < offered.size(); ++i) {
        // The order of the rows is checked too: each name has to carry the extension of its own
        // row. A row that was refused would still show the name of the row before it.
        EXPECT_EQ(offered[i].second, names[i]) << offered[i].first.toStdString();
        EXPECT_FALSE(offered[i].first.isEmpty());
    }
    ASSERT_NE(exporter, nullptr);
    EXPECT_EQ(exporter->GetExportFormat(), Code("WAVE"));
    EXPECT_EQ(fPrefs->GetExportFormat(), Code("WAVE"));
    // The item has a picture, but a sound format takes none of it, so the destination has no
    // width.
    EXPECT_EQ(destination.width, 0);

    // The chosen exporter writes the item's sound: a wave file as long as the item, judged by sox.
    exporter->SetLauncher(nullptr);
    UVeskoExportJob::Run(*asset, std::move(exporter), file, nullptr);
    EXPECT_EQ(ShellOutput("soxi -t " + Quoted(target.string())), "wav\n");
    // Both channels of the movie's sound arrive in the file; nothing is mixed down on the way.
    EXPECT_EQ(ShellOutput("soxi -c " + Quoted(target.string())), "2\n");
    EXPECT_NEAR(std::stod(ShellOutput("soxi -D " + Quoted(target.string()))), 2.0, 0.05);
}

TEST_F(ExportPanelTest, SeveralItemsGoIntoTheChosenFolderAndACancelKeepsTheChoices)
{
    // A title with a parent folder, a colon and a slash in it, to show what is left of each in the
    // file name.
    const auto asset = Asset("../Summer: Part 1/2");
    fPrefs->SetExportFormat(Code("mpg4"));
    PanelAnswerer answerer;
    answerer.work = [](QFileDialog& chooser) { Pick(chooser, kMovieRow); };
    // The answer is a folder here, because the panel is asked for several items. The file's name
    // is then made from the title and the extension of the format picked.
    answerer.path = QString::fromStdString(fOut.Path().string());
    const auto [file, destination, open, exporter] = RunPanel(*asset, true);
    EXPECT_EQ(answerer.kinds, (std::vector<ModalKind>{ModalKind::kFolderChooser}));
    ASSERT_NE(exporter, nullptr);
    // One name inside the folder, whatever the title said.
    EXPECT_EQ(fs::path(file.GetPOSIXPath()).parent_path(), fOut.Path());
    // Both slashes became underscores, while the colon and the blanks stayed.
    EXPECT_EQ(fs::path(file.GetPOSIXPath()).filename().string(), ".._Summer: Part 1_2.mov");

    // A cancel throws the quiet code and still keeps the format and the check box.
    PanelAnswerer cancelling;
    // `path` is left empty, which makes the answerer cancel the panel once these clicks are done.
    cancelling.work = [](QFileDialog& chooser) {
        Pick(chooser, kPSPRow);
        auto* box = chooser.findChild<QCheckBox*>(QStringLiteral("Laun"));
        if (box->isEnabled())
            box->click();
    };
    // Both values are taken before the panel opens, as the click inside it changes the first. The
    // launcher is asked about "PSP ", the format in force at the cancel, because the format
    // decides whether the box can be clicked.
    const bool launchBefore = fPrefs->GetOpenFileWhenDoneExporting();
    const bool canLaunch = ExportLauncher::GetLauncherForFormat(Code("PSP "))->CanLaunch();
    try {
        RunPanel(*asset, false);
        // Reached only when no exception came. It records the failure without ending the test, so
        // the checks of the preferences below still run.
        ADD_FAILURE() << "the cancel went unnoticed";
    } catch (const LException& error) {
        EXPECT_EQ(error.GetErrorCode(), 1);
    }
    EXPECT_EQ(fPrefs->GetExportFormat(), Code("PSP "));
    // Where the box was enabled, one click has turned the setting round; where it was disabled
    // nothing was clicked and the old value has to stand.
    EXPECT_EQ(fPrefs->GetOpenFileWhenDoneExporting(), canLaunch ? !launchBefore : launchBefore);
}

// While it lives, fills in the movie options dialog whenever it comes up, as a user would, and presses
// its OK button.
class OptionsFiller {
public:
    explicit OptionsFiller(std::function<void(QWidget&)> fill) : fFill(std::move(fill))
    {
        // The click that opens the dialog does not return until the dialog is closed, so the test
        // cannot fill it in from the outside. The timer runs inside the dialog's own event loop
        // and does it from there. The filler must therefore exist before the button is pressed.
        QObject::connect(&fTimer, &QTimer::timeout, [this] {
            for (QWidget* window : QApplication::topLevelWidgets()) {
                // The dialog is known by its width field. Windows without one, hidden ones and
                // those already dealt with are passed over.
                auto* width = window->findChild<QSpinBox*>(QStringLiteral("VWid"));
                if (width == nullptr || !window->isVisible() || fHandled.contains(window))
                    continue;
                // Noted before it is filled in, because `fFill` may run the event loop itself, as
                // the test on a real display does. The timer can then fire again in the middle of
                // the work and would otherwise start on the same window a second time.
                fHandled << window;
                fFill(*window);
                ++filled;
                window->findChild<QPushButton*>(QStringLiteral("okay"))->click();
            }
        });
        fTimer.start(50);
    }
    // Tests compare this with 1, which shows both that the dialog came up and that it did so just
    // once.
    int filled = 0;

private:
    std::function<void(QWidget&)> fFill;
    QTimer fTimer;
    // The pointers are only compared and never followed, so a window may be gone while its entry
    // is still here.
    QList<QWidget*> fHandled;
};

TEST_F(ExportPanelTest, TheOptionsChangeTheDescriptionAndTheFileThatIsWritten)
{
    const auto asset = Asset("Holiday");
    fPrefs->SetExportFormat(Code("mpg4"));
    OptionsFiller filler([](QWidget& options) {
        options.findChild<QSpinBox*>(QStringLiteral("VWid"))->setValue(320);
        options.findChild<QSpinBox*>(QStringLiteral("VHei"))->setValue(180);
        options.findChild<QComboBox*>(QStringLiteral("ARat"))->setCurrentIndex(0);  // 22,050 Hz
        options.findChild<QComboBox*>(QStringLiteral("AChn"))->setCurrentIndex(0);  // mono
        if (const char* folder = std::getenv("EXPORT_PANEL_SHOTS"))
            options.grab().save(QString::fromUtf8(folder) + "/export-options-offscreen.png");
    });
    PanelAnswerer answerer;
    QString before;
    QString after;
    answerer.work = [&](QFileDialog& chooser) {
        before = Description(chooser);
        // Returns after the filler has pressed OK, so the description read next already has the
        // new settings in it.
        chooser.findChild<QPushButton*>(QStringLiteral("Opti"))->click();
        after = Description(chooser);
    };
    const fs::path target = fOut / "Small.mp4";
    answerer.path = QString::fromStdString(target.string());
    auto [file, destination, open, exporter] = RunPanel(*asset, false);
    // Without this check a dialog that never opened would show up only as wrong sizes further
    // down.
    EXPECT_EQ(filler.filled, 1);
    EXPECT_FALSE(before.contains(QStringLiteral("320 x 180"))) << before.toStdString();
    EXPECT_TRUE(after.contains(QStringLiteral(", 320 x 180, "))) << after.toStdString();
    EXPECT_TRUE(after.contains(QStringLiteral(", Mono, 22050 Hz"))) << after.toStdString();
    EXPECT_EQ(destination.width, 320);
    ASSERT_NE(exporter, nullptr);
    exporter->SetLauncher(nullptr);
    UVeskoExportJob::Run(*asset, std::move(exporter), file, nullptr);
    // ffprobe is asked to print the keys as well here, so width and height cannot be mistaken for
    // each other.
    EXPECT_EQ(ShellOutput("ffprobe -v error -select_streams v -show_entries stream=codec_name,width,height "
                          "-of default=nw=1 " +
                          Quoted(target.string())),
              "codec_name=mpeg4\nwidth=320\nheight=180\n");
    EXPECT_EQ(
        ShellOutput("ffprobe -v error -select_streams a -show_entries stream=codec_name,sample_rate,channels "
                    "-of default=nw=1 " +
                    Quoted(target.string())),
        "codec_name=aac\nsample_rate=22050\nchannels=1\n");
}

// Works on exporters without any panel. Read gives a copy of an exporter's options, changes to
// that copy do nothing by themselves, and Apply puts them into the exporter and returns an error
// code.
TEST_F(ExportPanelTest, DVOptionsSwitchBetweenThePlainAndTheWideKind)
{
    UVeskoExportJob::InstallExporters();
    const auto asset = Asset("Holiday");
    std::unique_ptr<CVeskoExporter> exporter =
        CVeskoExporter::CreateExporter(asset.get(), Code("dvc!"), nullptr);
    auto* dv = dynamic_cast<CQTExporter*>(exporter.get());
    ASSERT_NE(dv, nullptr);
    MovieExportOptions options = MovieExportOptions::Read(*dv);
    EXPECT_TRUE(options.isDV);
    options.wide = true;
    ASSERT_EQ(MovieExportOptions::Apply(*dv, options), 0);
    // The plain and the wide kind are two formats with codes of their own, so applying the option
    // changes the exporter's format. The way back is tested too, since the same exporter has to be
    // able to return to the plain code.
    EXPECT_EQ(dv->GetExportFormat(), Code("Dvc+"));
    EXPECT_TRUE(MovieExportOptions::Read(*dv).wide);
    options.wide = false;
    ASSERT_EQ(MovieExportOptions::Apply(*dv, options), 0);
    EXPECT_EQ(dv->GetExportFormat(), Code("dvc!"));

    // Values the encoders cannot take are refused and the exporter keeps what it had.
    std::unique_ptr<CVeskoExporter> movie =
        CVeskoExporter::CreateExporter(asset.get(), Code("mpg4"), nullptr);
    auto* mp4 = dynamic_cast<CQTExporter*>(movie.get());
    ASSERT_NE(mp4, nullptr);
    const int32_t width = mp4->GetOutputWidth();
    MovieExportOptions odd = MovieExportOptions::Read(*mp4);
    // The only value that differs from what Read gave, so the refusal can come from nothing but
    // the odd width. The error is returned and not thrown.
    odd.width = 321;
    EXPECT_EQ(MovieExportOptions::Apply(*mp4, odd), kErrParam);
    EXPECT_EQ(mp4->GetOutputWidth(), width);
}

// The player's names and the export of one and the same run share a counter; a name proposed for the
// chosen folder names none of its files.
TEST_F(ExportPanelTest, APlayerNameForTheFolderSkipsItsFilesAndFollowsTheOneCounter)
{
    const auto asset = Asset("Holiday");
    fPrefs->SetExportFormat(Code("mpg4"));
    const std::string last = PSPUtils::GetUniqueFileName(false).UTF8();
    ASSERT_TRUE(PSPUtils::IsValidUniqueFileName(TCFString(last.c_str()), false)) << last;
    // The digits follow the three letters: "M4V00012.MP4" gives "00012" and so 12.
    const int number = std::stoi(last.substr(3, 5));
    // Builds the name for a number, filled up with zeros to five digits: 12 gives "M4V00012.MP4".
    // A multiple of 10000 gives 1, because there is no name with the number 0.
    const auto nameOf = [](int n) {
        return QStringLiteral("M4V%1.MP4").arg(n % 10000 == 0 ? 1 : n % 10000, 5, 10, QLatin1Char('0'));
    };
    // The panel itself takes the next number before it knows the folder; the two after it are taken there.
    for (int n : {number + 2, number + 3})
        WriteText(fOut / nameOf(n).toStdString(), "taken");
    PanelAnswerer answerer;
    QStringList names;
    answerer.work = [&](QFileDialog& chooser) {
        // The folder is set before the first pick, so that the second proposal can be held against
        // the files in it.
        chooser.setDirectory(QString::fromStdString(fOut.Path().string()));
        Pick(chooser, kPSPRow);
        names << TypedName(chooser);
        // With "Trip" typed, the field no longer holds a player's name. Leaving the format and
        // coming back to it must then propose a new one.
        chooser.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(QStringLiteral("Trip"));
        Pick(chooser, kMPEG4Row);
        Pick(chooser, kPSPRow);
        names << TypedName(chooser);
    };
    answerer.path = QString::fromStdString((fOut / "Other.mp4").string());
    RunPanel(*asset, false);
    // If the counter stood at 12, the files 14 and 15 exist. The first proposal is 13, and the
    // second passes over both files and is 16.
    EXPECT_EQ(names, (QStringList{nameOf(number + 1), nameOf(number + 4)}));
}

// On a real display: the panel as a user sees it, photographed with each of three formats.
TEST_F(ExportPanelTest, OnExportPanelDisplayThePanelShowsItsCustomArea)
{
    // In the ordinary run there is no display and the test ends here. The last test of this
    // namespace starts it again in a child process that has one.
    if (!OnX())
        GTEST_SKIP() << "needs an X display";
    UseChildDisplay("EXPORT_PANEL_DISPLAY");
    const auto asset = Asset("Holiday");
    fPrefs->SetExportFormat(Code("mpg4"));
    PanelAnswerer answerer;
    bool shown = false;
    QString pspName;
    answerer.work = [&](QFileDialog& chooser) {
        shown = xdisplay::WaitUntilSettled(&chooser);
        // Gives the window time to paint before the picture is taken; the same holds for the other
        // waits here.
        RunEventsFor(300);
        xdisplay::Screenshot(QStringLiteral("export-panel-mpeg4.png"));
        // The name field has the keyboard, as when the user has just typed a name.
        chooser.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setFocus();
        Pick(chooser, kPSPRow);
        RunEventsFor(300);
        pspName = TypedName(chooser);
        xdisplay::Screenshot(QStringLiteral("export-panel-psp.png"));
        // The menu opened, as a click shows it.
        Menu(chooser)->showPopup();
        RunEventsFor(400);
        xdisplay::Screenshot(QStringLiteral("export-panel-menu.png"));
        // The opened list is closed again, or it would still lie over the panel during the picks
        // that follow.
        Menu(chooser)->hidePopup();
        Pick(chooser, kMovieRow);
        RunEventsFor(200);
        chooser.findChild<QPushButton*>(QStringLiteral("Opti"))->click();
    };
    // Photographs the dialog and changes nothing in it. The filler itself presses OK afterwards,
    // which lets the click on the options button return.
    OptionsFiller filler([](QWidget& options) {
        xdisplay::WaitUntilSettled(&options);
        RunEventsFor(300);
        xdisplay::Screenshot(QStringLiteral("export-options.png"));
    });
    answerer.path = QString::fromStdString((fOut / "Holiday.mov").string());
    const auto [file, destination, open, exporter] = RunPanel(*asset, false);
    EXPECT_TRUE(shown);
    // The number can be fixed here, unlike in the tests above: the child process runs this one
    // test alone with new preferences, so no other panel has moved the counter on.
    EXPECT_EQ(pspName, QStringLiteral("M4V00001.MP4"));
    EXPECT_EQ(filler.filled, 1);
    ASSERT_NE(exporter, nullptr);
    EXPECT_EQ(exporter->GetExportFormat(), Code("MooV"));
}

TEST(ExportPanelDisplay, UnderXvfbWithAWindowManager)
{
    // The pattern has to match the name of the test above, and the variable has to be the one that
    // test hands to UseChildDisplay; otherwise the child would run nothing or find no display.
    RunChildOnXvfb("ExportPanelTest.OnExportPanelDisplay*", "EXPORT_PANEL_DISPLAY", 57,
                   {"Xvfb", "openbox", "xdotool"});
}

}  // namespace

// A movie's sound alone, exported as the window does it: the panel's exporters through the extraction of
// the video disc's items, which writes each file aside and names it when whole. FLAC, Ogg Vorbis, AIFF
// and WAVE each failed there with -43 (the sound's exporter made a second aside file where the first one
// already stood), and nothing was written.
TEST_F(ExportPanelTest, TheSoundOfAMovieIsExportedInEverySoundFormat)
{
    UVeskoExportJob::InstallExporters();
    // For each format the extension of its file and the codec name ffprobe prints. AIFF and WAVE
    // both hold 16-bit samples and differ in byte order, big-endian for AIFF and little-endian for
    // WAVE.
    const struct {
        uint32_t format;
        const char* extension;
        const char* codec;
    } cases[] = {{Code("flac"), ".flac", "flac"},
                 {Code("oggv"), ".ogg", "vorbis"},
                 {Code("AIFF"), ".aif", "pcm_s16be"},
                 {Code("WAVE"), ".wav", "pcm_s16le"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extension);
        VeskoMediaAssetList list;
        // The list takes over the released item, and positions in it count from 1. The item is
        // then fetched back from the list, because the exporter needs a pointer to it while the
        // list keeps it.
        list.InsertAsset(Asset("Holiday").release(), 1);
        VeskoMediaAsset* asset = list.GetNthAsset(1);
        ASSERT_NE(asset, nullptr);
        std::unique_ptr<CVeskoExporter> exporter = CVeskoExporter::CreateExporter(asset, c.format, nullptr);
        ASSERT_NE(exporter, nullptr);
        const fs::path target = fOut / (std::string("Holiday") + c.extension);
        // The exporter is handed to a factory, from which the extraction gets it for item 1. One
        // path per written file comes back.
        const std::vector<TFSSpec> written = UVeskoAssetExtract::ExtractAssets(
            list, {1}, TFSSpec::FromPOSIXPath(target.string()),
            CVeskoExportPanel::MakeExporterFactory(std::move(exporter), VeskoDestInfo()), nullptr);
        ASSERT_EQ(written.size(), 1u);
        EXPECT_EQ(written[0].GetPOSIXPath(), target.string());
        EXPECT_EQ(ShellOutput("ffprobe -v error -select_streams a -show_entries stream=codec_name "
                              "-of default=nw=1:nk=1 " +
                              Quoted(target.string())),
                  std::string(c.codec) + "\n");
        const double seconds =
            std::stod(ShellOutput("ffprobe -v error -show_entries format=duration -of default=nw=1:nk=1 " +
                                  Quoted(target.string())));
        EXPECT_NEAR(seconds, 2.0, 0.1);
        // Only the finished file: nothing aside is left.
        size_t files = 0;
        // The four rounds share one folder, so files of earlier rounds are still there. Counting
        // by extension leaves them out: in the AIFF round the folder also holds a .flac and an
        // .ogg file, and the count is still 1.
        for (const auto& entry : fs::directory_iterator(fOut.Path()))
            files += entry.path().extension() == c.extension;
        EXPECT_EQ(files, 1u);
    }
}
