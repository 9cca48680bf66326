#include "AppFixture.h"
#include "CopyModes.h"
#include "support/ui/OnScreenAlerts.h"

#include "app/CQuilvarDoc.h"
#include "app/MainModeControllers.h"

#include "core/Failure.h"
#include "core/LException.h"
#include "core/ScopeExit.h"
#include "core/prefs/CVeskoPrefs.h"
#include "core/threads/LXThread.h"
#include "core/types/UFSSpec.h"
#include "disc/CDVDDisc.h"
#include "disc/DiscTypes.h"
#include "dvdcopy/CQuilvarDisc.h"
#include "dvdcopy/QuilvarTempFolders.h"
#include "dvdcopy/ui/CVUIControllerQuilvarBinCue.h"
#include "dvdcopy/ui/CVUIControllerQuilvarFolder.h"
#include "dvdcopy/ui/CVUIControllerQuilvarImage.h"
#include "framework/app/Commands.h"
#include "framework/views/CWindow.h"
#include "images/UImageMounter.h"
#include "images/compressed/CImageFileFormats.h"
#include "platform/Errors.h"
#include "platform/Log.h"
#include "platform/MainLoop.h"
#include "recording/CDemoRecorder.h"
#include "support/ErrorOf.h"
#include "support/Shell.h"
#include "support/TestFiles.h"
#include "support/dvd/TestDisc.h"
#include "support/ui/XDisplay.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

namespace fs = std::filesystem;

namespace {

TFSSpec Spec(const fs::path& path)
{
    return TFSSpec::FromPOSIXPath(path.string());
}

// The copy document, with a hand on the write flag so that a write can be stood in for.
class TestQuilvarDoc : public CQuilvarDoc {
public:
    void SetWriting(bool writing) { fWriting = writing; }
    void EndWrite()
    {
        fWriting = false;
        RunAfterWrite();
    }
};

fs::path Sample()
{
    TestDiscOptions options;
    options.titles = 2;
    options.seconds = 6;
    return TestDisc(options);
}

// The sample as a DVD-Video image, as genisoimage lays it out.
fs::path SampleImage(const fs::path& folder)
{
    const fs::path image = folder / "Sample Image.iso";
    ShellOutput("genisoimage -quiet -dvd-video -V SAMPLE_DISC -o " + Quoted(image.string()) + " " +
                Quoted(Sample().string()));
    return image;
}

// The copy document in its window, with the copy modes of this version and its temporary items in a
// folder of the test's own.
class QuilvarDocument : public testing::Test {
protected:
    QuilvarDocument()
    {
        fDocument = new TestQuilvarDoc;
        fDocument->InitializeDoc(fApp.Get(), false);
    }
    ~QuilvarDocument() override
    {
        // The preferences keep the last disc type for the next document: leave the one a start gets.
        if (fDocument != nullptr)
            fDocument->SetDiscType(kFallbackDiscType);
        delete fDocument;
        if (gPrefs != nullptr)
            gPrefs->SetDiscType(kFallbackDiscType);
    }

    int32_t Open(const fs::path& path)
    {
        try {
            fDocument->OpenFile(Spec(path));
        } catch (const LException& failure) {
            return failure.GetErrorCode();
        }
        return 0;
    }
    template <class Controller>
    Controller* Current() const
    {
        return dynamic_cast<Controller*>(fDocument->GetCurrentUIController());
    }
    static bool Mounted(const fs::path& image)
    {
        std::string mountPoint;
        int16_t refNum = 0;
        return UImageMounter::FindMountedImage(image.string(), mountPoint, refNum) == 0;
    }
    static void Settle()
    {
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
    }
    // dvdauthor's disc of two titles in two languages with a menu, opened as the copy's source and then
    // its first title VOB cut short, to be saved as an image smaller than it: the titles are shrunk on
    // the copy's thread, which meets the cut.
    void OpenAndCutShort(const fs::path& source)
    {
        TestDiscOptions options;
        options.languages = 2;
        options.titles = 2;
        options.menu = true;
        options.sizeMB = 30;
        ASSERT_EQ(Shell("cp -r " + Quoted(TestDisc(options).string()) + " " + Quoted(source.string())).status,
                  0);
        ASSERT_EQ(Open(source), 0);
        auto* disc = dynamic_cast<CQuilvarDisc*>(fDocument->GetDisc());
        ASSERT_NE(disc, nullptr);
        const int64_t files =
            std::stoll(ShellOutput("du -b -s " + Quoted((source / "VIDEO_TS").string()) + " | cut -f1"));
        disc->SetImageSizeToReuse(CQuilvarTargetSize(files * 70 / 100 / 2048 * 2048));
        fs::resize_file(source / "VIDEO_TS" / "VTS_01_1.VOB", 100000);
    }
    std::vector<std::string> TemporaryItems() const
    {
        std::vector<std::string> left;
        for (const auto& entry : fs::recursive_directory_iterator(fTemporary))
            if (entry.path().filename().string().rfind(kQuilvarTempItemPrefix, 0) == 0)
                left.push_back(entry.path().string());
        return left;
    }

    TempFolder fWork;
    fs::path fTemporary = fWork / "tmp";
    StartedApp<CZivaCommonApp> fApp;
    StCopyModes fModes{fTemporary};
    TestQuilvarDoc* fDocument = nullptr;
};

// An alert's details say where the program's log is and never name a place in the program; the log
// holds the place that raised the failure, which is answered ("dvdcopy/Copy.cpp:12 (Read)"), or nothing
// when the log lacks it.
std::string PlaceTheLogGives(const QString& details)
{
    EXPECT_TRUE(details.contains(QString::fromStdString(platform::LogPath()))) << details.toStdString();
    EXPECT_FALSE(details.contains(QRegularExpression(QStringLiteral("\\.(cpp|h)\\b|Raised at"))))
        << details.toStdString();
    std::ifstream in(platform::LogPath());
    const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const QRegularExpressionMatch place =
        QRegularExpression(
            QStringLiteral("failure shown: .*raised at ([a-z_]+(/[A-Za-z0-9_]+)+\\.(cpp|h):[0-9]+ \\S+)"))
            .match(QString::fromStdString(log));
    return place.hasMatch() ? place.captured(1).toStdString() : std::string();
}

}  // namespace

TEST_F(QuilvarDocument, EachCopyModeShowsItsOwnPageInTheMainWindowAndHidesTheOthers)
{
    const struct {
        int16_t type;
        const char* title;
        bool hasEject;
    } cases[] = {
        {24, "Copy a VIDEO_TS folder", false},
        {23, "Copy a DVD disc image", true},
    };
    std::vector<CVUIControllerQuilvar*> shown;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        fDocument->SetDiscType(c.type);
        auto* controller = Current<CVUIControllerQuilvar>();
        ASSERT_NE(controller, nullptr);
        ASSERT_TRUE(controller->GetCustomGUI());
        EXPECT_TRUE(controller->GetCustomGUI().Get()->isVisible());
        auto* title = controller->GetCustomGUI().Get()->findChild<QLabel*>(QStringLiteral("TitL"));
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->text(), QString::fromUtf8(c.title)) << "without a source the title is not renamable";
        const CHIView eject = controller->GetCustomGUI().FindSubview(quilvarviews::kEjectButton, true);
        EXPECT_EQ(eject.Get()->isVisibleTo(controller->GetCustomGUI().Get()), c.hasEject);
        for (CVUIControllerQuilvar* other : shown)
            EXPECT_FALSE(other->GetCustomGUI().Get()->isVisible()) << "one page at a time";
        shown.push_back(controller);
    }
    fDocument->SetDiscType(24);
    EXPECT_TRUE(shown.front()->GetCustomGUI().Get()->isVisible()) << "shown again, not built again";
    EXPECT_FALSE(shown[1]->GetCustomGUI().Get()->isVisible());
    // The factory makes no bin/cue disc, so that mode is never on show; it takes nothing.
    auto* binCue =
        dynamic_cast<CVUIControllerQuilvarBinCue*>(fDocument->GetController(EModeController::kQuilvarBinCue));
    ASSERT_NE(binCue, nullptr);
    EXPECT_FALSE(binCue->HasValidSource());
    EXPECT_FALSE(binCue->HasCopyOptions());
    EXPECT_FALSE(binCue->OpenFSSpec(Spec(Sample()))) << "the bin/cue mode takes no source";
}

TEST_F(QuilvarDocument, AFolderOpensInTheFolderModeWithItsSummaryAndItsJobOnTheDisc)
{
    const fs::path sample = Sample();
    ASSERT_EQ(Open(sample), 0);
    EXPECT_EQ(fDocument->GetDiscType(), 24);
    auto* folder = Current<CVUIControllerQuilvarFolder>();
    ASSERT_NE(folder, nullptr);
    EXPECT_TRUE(folder->HasValidSource());
    EXPECT_EQ(fDocument->GetWindow()->GetTitle().Ref(), QString::fromStdString(sample.filename().string()));
    const QString summary = folder->GetFirstItem()->GetSummaryController().GetShownText();
    EXPECT_TRUE(summary.contains(QStringLiteral("Video: ")) &&
                summary.contains(QStringLiteral("2 main titles")))
        << summary.toStdString();
    auto* disc = dynamic_cast<CQuilvarDisc*>(fDocument->GetDisc());
    ASSERT_NE(disc, nullptr);
    EXPECT_EQ(disc->GetQuilvarDetails().SourceCount(), 1) << "the job is on the disc before any write";

    // The disc name can be edited, but not emptied.
    TCFString name(QStringLiteral("Holiday 2024"));
    folder->CommitInlineEditData(name);
    EXPECT_EQ(name.Ref(), QStringLiteral("HOLIDAY_2024"));
    TCFString empty;
    folder->CommitInlineEditData(empty);
    EXPECT_EQ(empty.Ref(), QStringLiteral("HOLIDAY_2024"));

    folder->DoClear();
    EXPECT_FALSE(folder->HasValidSource());
    EXPECT_EQ(disc->GetQuilvarDetails().SourceCount(), 0) << "removing the source recomputes the job";
}

TEST_F(QuilvarDocument, WhatHoldsNoDvdIsRefusedWithItsNameAndLeavesEverythingAsItWas)
{
    ASSERT_EQ(Open(Sample()), 0);
    fs::create_directories(fWork / "Holiday Photos");
    // A VIDEO_TS folder whose files are no DVD: the copy engine refuses it.
    WriteText(fWork / "Broken" / "VIDEO_TS" / "VIDEO_TS.IFO", "not an IFO");
    WriteText(fWork / "notes.txt", "not a disc");
    for (const char* refused : {"Holiday Photos", "notes.txt", "Broken"}) {
        SCOPED_TRACE(refused);
        AlertsSeen alerts;
        EXPECT_EQ(Open(fWork / refused), kErrQuietCancel);
        ASSERT_EQ(alerts.fTexts.size(), 1u) << "told once";
        EXPECT_EQ(alerts.fTypes.front(), kAlertStopAlert) << "a refusal shows the error icon";
        if (std::string(refused) != "Broken") {
            EXPECT_TRUE(alerts.fTexts.front().contains(QString::fromUtf8(refused)))
                << alerts.fTexts.front().toStdString();
        }
    }
    EXPECT_TRUE(fs::is_empty(fWork / "Holiday Photos"));
    EXPECT_EQ(ReadText(fWork / "Broken" / "VIDEO_TS" / "VIDEO_TS.IFO"), "not an IFO");
    EXPECT_TRUE(TemporaryItems().empty());

    // Several chosen at once: those that fail are counted in one message.
    auto* folder = Current<CVUIControllerQuilvarFolder>();
    ASSERT_NE(folder, nullptr);
    AlertsSeen alerts;
    folder->AddFiles({Spec(fWork / "Holiday Photos"), Spec(fWork / "notes.txt"), Spec(Sample())});
    ASSERT_EQ(alerts.fTexts.size(), 1u);
    EXPECT_TRUE(alerts.fTexts.front().startsWith(QStringLiteral("2 ")))
        << alerts.fTexts.front().toStdString();
    EXPECT_TRUE(folder->HasValidSource()) << "the last good folder is the source";
}

// The copy's own failures reach the user as errors, not as notices: a title set whose information file
// and its backup are both cut short.
TEST_F(QuilvarDocument, ADamagedSourceIsToldWithTheErrorIcon)
{
    const fs::path damaged = fWork / "Damaged";
    ASSERT_EQ(Shell("cp -r " + Quoted(Sample().string()) + " " + Quoted(damaged.string())).status, 0);
    for (const char* file : {"VTS_01_0.IFO", "VTS_01_0.BUP"})
        fs::resize_file(damaged / "VIDEO_TS" / file, 1000);
    AlertsSeen alerts;
    EXPECT_NE(Open(damaged), 0);
    ASSERT_EQ(alerts.fTexts.size(), 1u) << "told once";
    EXPECT_TRUE(alerts.fTexts.front().contains(QStringLiteral("VTS_01_0.BUP")))
        << alerts.fTexts.front().toStdString();
    EXPECT_EQ(alerts.fTypes.front(), kAlertStopAlert);
}

// A disc image whose contents break its format is told by its name and its fault, as the mounter found
// it, and with what to choose instead.
TEST_F(QuilvarDocument, ADamagedDiscImageIsToldByItsNameAndFault)
{
    std::vector<uint8_t> image(8192, 0);
    std::memcpy(&image[image.size() - 512], "koly", 4);
    WriteBytes(fWork / "Holiday.dmg", image);
    AlertsSeen alerts;
    EXPECT_NE(Open(fWork / "Holiday.dmg"), 0);
    Settle();
    ASSERT_EQ(alerts.fTexts.size(), 1u) << "told once";
    const QString told = alerts.fTexts.front() + alerts.fExplanations.front();
    EXPECT_TRUE(told.contains(QStringLiteral("\u201CHoliday.dmg\u201D is damaged: its trailer")))
        << told.toStdString();
    EXPECT_FALSE(told.contains(QStringLiteral("parameter"))) << told.toStdString();
    EXPECT_TRUE(told.contains(QStringLiteral("Choose a DVD disc image"))) << "and what to do instead";
}

// A title VOB of dvdauthor's disc cut short once the copy took it: the copy fails on its own thread; the
// alert that says so names the file, and the log, not the alert, the file and line of the program that
// raised it.
TEST_F(QuilvarDocument, ACopyThatFailsOnItsThreadLogsWhereAndItsAlertNamesTheFile)
{
    OpenAndCutShort(fWork / "Cut Short");
    if (HasFatalFailure())
        return;
    AlertsSeen alerts;
    EXPECT_EQ(ErrorOf([&] { fDocument->DoSaveAsImage(Spec(fWork / "Copy.iso"), false, false); }),
              kErrQuietCancel);
    Settle();
    ASSERT_EQ(alerts.fTexts.size(), 1u) << "told once";
    EXPECT_TRUE(alerts.fTexts.front().contains(QStringLiteral("VTS_01_1.VOB")))
        << alerts.fTexts.front().toStdString();
    EXPECT_EQ(alerts.fTypes.front(), kAlertStopAlert);
    const std::string place = PlaceTheLogGives(alerts.fDetails.front());
    EXPECT_FALSE(place.empty());
    EXPECT_EQ(place.find("CQuilvarDisc.cpp"), std::string::npos) << place;
    EXPECT_FALSE(fs::exists(fWork / "Copy.iso"));
    EXPECT_TRUE(TemporaryItems().empty());
}

// The same failure on a real display: the alert comes up with its Details closed; a click opens them,
// and they say where the log is, which names the file and line; Return closes the alert.
TEST_F(QuilvarDocument, OnCopyFailureDisplayTheAlertsDetailsNameWhereTheCopyFailed)
{
    if (!OnX())
        GTEST_SKIP() << "needs an X display";
    UseChildDisplay("COPY_FAILURE_DISPLAY");
    OpenAndCutShort(fWork / "Cut Short");
    if (HasFatalFailure())
        return;
    QString message;
    QString details;
    bool closedAtFirst = false;
    onscreen::WhenReady(
        [] { return onscreen::Alert() != nullptr && xdisplay::WaitUntilSettled(onscreen::Alert()); },
        [&] {
            QWidget* alert = onscreen::Alert();
            if (auto* label = alert->findChild<QLabel*>(QStringLiteral("message")))
                message = label->text();
            auto* shown = alert->findChild<QLabel*>(QStringLiteral("details"));
            auto* disclosure = alert->findChild<QWidget*>(QStringLiteral("disclosure"));
            closedAtFirst = shown != nullptr && !shown->isVisible();
            if (disclosure != nullptr)
                xdisplay::ClickMiddle(disclosure);
            xdisplay::WaitUntil([shown] { return shown == nullptr || shown->isVisible(); });
            if (shown != nullptr && shown->isVisible())
                details = shown->text();
            xdisplay::WaitUntilSettled(alert);
            xdisplay::Screenshot(QStringLiteral("copy-failure-details.png"));
            xdisplay::PressKey(QStringLiteral("Return"));
        });
    EXPECT_EQ(ErrorOf([&] { fDocument->DoSaveAsImage(Spec(fWork / "Copy.iso"), false, false); }),
              kErrQuietCancel);
    EXPECT_TRUE(message.contains(QStringLiteral("VTS_01_1.VOB"))) << message.toStdString();
    EXPECT_TRUE(closedAtFirst);
    EXPECT_FALSE(PlaceTheLogGives(details).empty());
    EXPECT_FALSE(fs::exists(fWork / "Copy.iso"));
}

TEST(CopyFailureDisplay, UnderXvfbWithAWindowManager)
{
    RunChildOnXvfb("QuilvarDocument.OnCopyFailureDisplay*", "COPY_FAILURE_DISPLAY", 3812,
                   {"Xvfb", "openbox", "xdotool", "dvdauthor", "ffmpeg"});
}

// A movie cut short after it was chosen for a device export, on a real display: the export fails on
// its threads; the alert that the application shows of it points, under its details, to the log, which
// names the file and line that raised the failure there rather than the thread or the converter that
// handed it on.
TEST_F(QuilvarDocument, OnExportFailureDisplayTheAlertsDetailsNameWhereTheExportFailed)
{
    if (!OnX())
        GTEST_SKIP() << "needs an X display";
    UseChildDisplay("EXPORT_FAILURE_DISPLAY");
    const fs::path whole = fWork / "whole.mkv";
    ASSERT_EQ(Shell("ffmpeg -v error -y -f lavfi -i \"mandelbrot=size=352x288:rate=25,noise=alls=12:allf=t\" "
                    "-f lavfi -i sine=frequency=440 -t 6 -c:v libx264 -preset ultrafast -c:a aac " +
                    Quoted(whole.string()))
                  .status,
              0);
    const fs::path cut = fWork / "Garden.mkv";
    std::vector<TFSSpec> files{Spec(cut)};
    ASSERT_TRUE(WriteFirstThird(whole.string(), cut.string()));
    const fs::path out = fWork / "out";
    fs::create_directory(out);
    const TFSSpec folder = Spec(out);
    QString details;
    onscreen::WhenReady(
        [] { return onscreen::Alert() != nullptr && xdisplay::WaitUntilSettled(onscreen::Alert()); },
        [&] {
            QWidget* alert = onscreen::Alert();
            auto* shown = alert->findChild<QLabel*>(QStringLiteral("details"));
            if (auto* disclosure = alert->findChild<QWidget*>(QStringLiteral("disclosure")))
                xdisplay::ClickMiddle(disclosure);
            xdisplay::WaitUntil([shown] { return shown == nullptr || shown->isVisible(); });
            if (shown != nullptr && shown->isVisible())
                details = shown->text();
            xdisplay::WaitUntilSettled(alert);
            xdisplay::Screenshot(QStringLiteral("export-failure-details.png"));
            xdisplay::PressKey(QStringLiteral("Return"));
        });
    // As the application's event loop tells a command's failure, one it goes on after.
    LXThread::BeginMainEventLoop();
    ScopeExit running([] { LXThread::EndMainEventLoop(); });
    try {
        fDocument->DoQuilvarExport(uint32_t(platform::FourCharCode("mpg4")), false, files, &folder);
        ADD_FAILURE() << "the export of a cut movie ended well";
    } catch (const LException& failure) {
        ErrorAlert(failure, 0);
    }
    const std::string place = PlaceTheLogGives(details);
    EXPECT_FALSE(place.empty());
    for (const char* handsOn : {"CMediaConverter.cpp", "CMediaThread.cpp", "Q2ExporterExport.cpp"})
        EXPECT_EQ(place.find(handsOn), std::string::npos) << place;
    EXPECT_TRUE(fs::is_empty(out));
}

TEST(ExportFailureDisplay, UnderXvfbWithAWindowManager)
{
    RunChildOnXvfb("QuilvarDocument.OnExportFailureDisplay*", "EXPORT_FAILURE_DISPLAY", 3832,
                   {"Xvfb", "openbox", "xdotool", "ffmpeg"});
}

TEST_F(QuilvarDocument, AnImageIsMountedForItsModeAndUnmountedByEjectClearOrTheDocumentsEnd)
{
    const fs::path image = SampleImage(fWork.Path());
    ASSERT_EQ(Open(image), 0);
    EXPECT_EQ(fDocument->GetDiscType(), 23);
    auto* mode = Current<CVUIControllerQuilvarImage>();
    ASSERT_NE(mode, nullptr);
    EXPECT_EQ(mode->GetState(), CVUIControllerQuilvarImage::kMounted);
    EXPECT_TRUE(mode->QuilvarCompressionPossible());
    EXPECT_TRUE(Mounted(image));
    EXPECT_EQ(mode->GetDiscName().Ref(), QStringLiteral("SAMPLE_DISC")) << "named after the image's volume";

    mode->ProcessHICommand(quilvarviews::kEjectCommand);
    Settle();
    EXPECT_FALSE(Mounted(image));
    EXPECT_EQ(mode->GetState(), CVUIControllerQuilvarImage::kNoImage);
    EXPECT_FALSE(mode->HasValidSource());

    ASSERT_TRUE(mode->OpenFSSpec(Spec(image)));
    ASSERT_TRUE(mode->OpenFSSpec(Spec(image))) << "a second open clears the first";
    EXPECT_TRUE(Mounted(image));
    mode->DoClear();
    EXPECT_FALSE(Mounted(image));

    // An image whose volume is no DVD is refused, with nothing mounted.
    const fs::path data = fWork / "Data.iso";
    WriteText(fWork / "files" / "readme.txt", "text");
    ShellOutput("genisoimage -quiet -udf -o " + Quoted(data.string()) + " " +
                Quoted((fWork / "files").string()));
    AlertsSeen alerts;
    EXPECT_FALSE(mode->OpenFSSpec(Spec(data)));
    ASSERT_EQ(alerts.fTexts.size(), 1u);
    EXPECT_TRUE(alerts.fTexts.front().contains(QStringLiteral("Data.iso")));
    EXPECT_FALSE(Mounted(data));

    // Mounted before, as by another program: taken at once, and left mounted when the mode lets go.
    int16_t refNum = 0;
    std::string why;
    ASSERT_EQ(UImageMounter::InspectAndMount(image.string(), refNum, why), 0) << why;
    ASSERT_TRUE(mode->OpenFSSpec(Spec(image)));
    EXPECT_EQ(mode->GetMountedVolume(), refNum);
    mode->DoClear();
    EXPECT_TRUE(Mounted(image));
    UImageMounter::EjectImage(image.string());
    Settle();

    ASSERT_TRUE(mode->OpenFSSpec(Spec(image)));
    delete fDocument;
    fDocument = nullptr;
    EXPECT_FALSE(Mounted(image)) << "no mount of ours outlives the document";
}

namespace {

// VIDEO_TS with `files` small files beside it, spread over a chain of `levels` folders.
fs::path DiscWithData(const fs::path& where, int files, int levels)
{
    fs::create_directories(where);
    fs::copy(Sample() / "VIDEO_TS", where / "VIDEO_TS", fs::copy_options::recursive);
    fs::path folder = where / "DATA";
    for (int level = 0, file = 0; level < levels; ++level, folder /= "level" + std::to_string(level)) {
        fs::create_directories(folder);
        for (; file < files * (level + 1) / levels; ++file)
            WriteText(folder / ("file" + std::to_string(file) + ".txt"), "file " + std::to_string(file));
    }
    return where;
}

// The program's own DVD-Video image of a folder that holds VIDEO_TS, as its image builder saves one.
fs::path OwnImage(const fs::path& folder, const fs::path& image)
{
    CDVDDisc disc(kDiscTypeDVDFromVideoTS);
    disc.AddTrack(disc.CreateNewDataTrack(), 1);
    const TFSSpec spec = Spec(folder);
    disc.ChooseData(&spec, nullptr);
    CImageFileRecorder recorder(true);
    EXPECT_EQ(recorder.CreateDiscImage(&disc, nullptr, Spec(image), DiskImageOptions()), 0);
    return image;
}

}  // namespace

// Images of DVD folders with data beside VIDEO_TS, of whatever layout and maker: each is mounted and
// opened as the copy's source.
TEST_F(QuilvarDocument, EveryDvdImageThatMountsOpensInTheImageMode)
{
    const fs::path issue = DiscWithData(fWork / "Eighty in twenty", 80, 20);
    const struct {
        const char* name;
        std::function<fs::path(const fs::path&)> make;
    } rows[] = {
        {"own, 80 files in 20 levels", [&](const fs::path& image) { return OwnImage(issue, image); }},
        {"own, 80 files in 8 levels",
         [&](const fs::path& image) { return OwnImage(DiscWithData(fWork / "Eight", 80, 8), image); }},
        {"own, 30 files in 40 levels",
         [&](const fs::path& image) { return OwnImage(DiscWithData(fWork / "Forty", 30, 40), image); }},
        {"genisoimage",
         [&](const fs::path& image) {
             ShellOutput("genisoimage -quiet -dvd-video -udf -o " + Quoted(image.string()) + " " +
                         Quoted(issue.string()) + " 2>&1");
             return image;
         }},
        {"xorriso",
         [&](const fs::path& image) {
             ShellOutput("xorriso -as mkisofs -quiet -J -o " + Quoted(image.string()) + " " +
                         Quoted(issue.string()) + " 2>&1");
             return image;
         }},
    };
    ASSERT_EQ(Open(SampleImage(fWork.Path())), 0);
    auto* mode = Current<CVUIControllerQuilvarImage>();
    ASSERT_NE(mode, nullptr);
    int n = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const fs::path image = row.make(fWork / ("image" + std::to_string(++n) + ".iso"));
        AlertsSeen alerts;
        EXPECT_TRUE(mode->OpenFSSpec(Spec(image)));
        EXPECT_EQ(mode->GetState(), CVUIControllerQuilvarImage::kMounted);
        EXPECT_TRUE(mode->QuilvarCompressionPossible());
        EXPECT_TRUE(alerts.fTexts.empty()) << alerts.fTexts.front().toStdString();
        mode->DoClear();
        EXPECT_FALSE(Mounted(image));
    }
}

TEST_F(QuilvarDocument, AFolderDroppedOnTheModeIsOpenedAndADropDuringAWriteIsRefused)
{
    fDocument->SetDiscType(24);
    auto* folder = Current<CVUIControllerQuilvarFolder>();
    ASSERT_NE(folder, nullptr);
    QWidget* drop = folder->GetDropView();
    ASSERT_NE(drop, nullptr);
    const auto dropSample = [&] {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(QString::fromStdString(Sample().string()))});
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(drop, &enter);
        if (!enter.isAccepted())
            return false;
        QDropEvent dropped(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(drop, &dropped);
        return true;
    };
    fDocument->SetWriting(true);
    EXPECT_FALSE(dropSample());
    // The drop is handed over once the drag has ended, from the event loop.
    RunEventsFor(200);
    EXPECT_FALSE(folder->HasValidSource());
    fDocument->SetWriting(false);
    EXPECT_TRUE(dropSample());
    EXPECT_TRUE(xdisplay::WaitUntil([folder] { return folder->HasValidSource(); }));
}

TEST_F(QuilvarDocument, AnUnmountDuringAWriteStopsTheWriteAndKeepsTheSourceUntilItHasEnded)
{
    const fs::path image = SampleImage(fWork.Path());
    ASSERT_EQ(Open(image), 0);
    auto* mode = Current<CVUIControllerQuilvarImage>();
    ASSERT_NE(mode, nullptr);

    fDocument->SetWriting(true);
    ASSERT_EQ(UImageMounter::EjectImage(image.string()), 0) << "the volume goes from outside";
    // The word that the volume has gone comes from the mount watcher, in its own time.
    ASSERT_TRUE(xdisplay::WaitUntil([this] { return fDocument->WasCancelled(); }))
        << "the write is told to stop";
    EXPECT_EQ(mode->GetState(), CVUIControllerQuilvarImage::kMounted) << "the job is kept while it runs";
    EXPECT_EQ(mode->GetQuilvarCache()->SourceCount(), 1);
    fDocument->EndWrite();
    EXPECT_EQ(mode->GetState(), CVUIControllerQuilvarImage::kNoImage) << "let go of once the write ended";
    EXPECT_EQ(mode->GetQuilvarCache()->SourceCount(), 0);

    // The eject button during a write waits the same way.
    ASSERT_TRUE(mode->OpenFSSpec(Spec(image)));
    fDocument->SetWriting(true);
    mode->ProcessHICommand(quilvarviews::kEjectCommand);
    EXPECT_TRUE(Mounted(image));
    fDocument->EndWrite();
    EXPECT_FALSE(Mounted(image));
}

TEST_F(QuilvarDocument, AnImageVanishingDuringARealSaveEndsItWithNothingLeftBehind)
{
    const fs::path image = SampleImage(fWork.Path());
    ASSERT_EQ(Open(image), 0);
    auto* mode = Current<CVUIControllerQuilvarImage>();
    ASSERT_NE(mode, nullptr);
    const fs::path copy = fWork / "Copy.iso";
    QTimer::singleShot(0, [&] { UImageMounter::EjectImage(image.string()); });
    AlertsSeen alerts;
    int32_t code = 0;
    try {
        fDocument->DoSaveAsImage(Spec(copy), false, false);
    } catch (const LException& failure) {
        code = failure.GetErrorCode();
    }
    Settle();
    // The volume can go after the last sector was read; then the image is whole, else there is none.
    if (code == 0) {
        EXPECT_EQ(ShellOutput("lsdvd " + Quoted(copy.string()) + " 2>/dev/null | grep -c '^Title: '"), "2\n");
    } else {
        EXPECT_EQ(code, kErrQuietCancel) << "stopped or failed, and said so at most once";
        EXPECT_FALSE(fs::exists(copy));
    }
    EXPECT_TRUE(TemporaryItems().empty());
    EXPECT_FALSE(Mounted(image));
    EXPECT_EQ(mode->GetState(), CVUIControllerQuilvarImage::kNoImage);
    EXPECT_FALSE(fDocument->IsWriting());
}

TEST_F(QuilvarDocument, AStoppedSaveKeepsTheFileThatWasThereAndTheImageSourceUntilItsModeLetsGo)
{
    const fs::path image = SampleImage(fWork.Path());
    ASSERT_EQ(Open(image), 0);
    const fs::path copy = fWork / "Copy.iso";
    WriteText(copy, "an older file of that name");
    bool ranAfter = false;
    // The stop comes from within the write, as the Stop button's would.
    QTimer::singleShot(0,
                       [&] { fDocument->CancelWriteAndThen([&] { ranAfter = !fDocument->IsWriting(); }); });
    int32_t code = 0;
    try {
        fDocument->DoSaveAsImage(Spec(copy), false, false);
    } catch (const LException& failure) {
        code = failure.GetErrorCode();
    }
    EXPECT_TRUE(ranAfter) << "what waited ran once the write had ended";
    // A stop can come after the last sector; then the image is whole. Otherwise the old file stays.
    if (code == 0) {
        EXPECT_EQ(ShellOutput("lsdvd " + Quoted(copy.string()) + " 2>/dev/null | grep -c '^Title: '"), "2\n");
    } else {
        EXPECT_EQ(code, kErrQuietCancel) << "a stop is no failure to tell";
        EXPECT_EQ(ReadText(copy), "an older file of that name");
    }
    EXPECT_TRUE(TemporaryItems().empty());
    EXPECT_TRUE(Mounted(image)) << "the source stays while its mode holds it";
    EXPECT_EQ(Current<CVUIControllerQuilvarImage>()->GetState(), CVUIControllerQuilvarImage::kMounted);
    fDocument->SetDiscType(24);
    fDocument->SetDiscType(23);
    EXPECT_TRUE(Mounted(image)) << "switching modes keeps each mode's source";
    delete fDocument;
    fDocument = nullptr;
    EXPECT_FALSE(Mounted(image));
}

TEST_F(QuilvarDocument, SavingAFolderMakesAnImageThatTheDvdToolsRead)
{
    ASSERT_EQ(Open(Sample()), 0);
    const fs::path copy = fWork / "Copy.iso";
    WriteText(copy, "an older file of that name");
    fDocument->DoSaveAsImage(Spec(copy), false, false);
    EXPECT_EQ(fs::file_size(copy) % 2048, 0u);
    EXPECT_EQ(ShellOutput("lsdvd " + Quoted(copy.string()) + " 2>/dev/null | grep -c '^Title: '"), "2\n");
    EXPECT_EQ(Shell("udfinfo " + Quoted(copy.string()) + " >/dev/null 2>&1").status, 0);
    EXPECT_TRUE(TemporaryItems().empty());
    EXPECT_FALSE(fDocument->IsWriting());
    EXPECT_FALSE(fDocument->GetChanged()) << "the copy document never asks to be saved";

    // Nothing to save: said so, and no file.
    auto* folder = Current<CVUIControllerQuilvarFolder>();
    folder->DoClear();
    AlertsSeen alerts;
    fDocument->SaveAsImageCommand(false);
    EXPECT_EQ(alerts.fTexts.size(), 1u);
}

TEST_F(QuilvarDocument, ASaveIntoAFullDiskSaysSoInWordsAndLeavesTheOldFileAlone)
{
    const fs::path small = fWork / "small";
    const SmallFileSystem mounted(small, "1m");
    if (!mounted.Mounted())
        GTEST_SKIP() << "no small file system can be mounted here";

    ASSERT_EQ(Open(Sample()), 0);
    const fs::path copy = small / "Copy.iso";
    WriteText(copy, "an older file of that name");
    AlertsSeen alerts;
    EXPECT_EQ(ErrorOf([&] { fDocument->DoSaveAsImage(Spec(copy), false, false); }), kErrQuietCancel);
    Settle();
    ASSERT_EQ(alerts.fTexts.size(), 1u) << "told once";
    const QString& text = alerts.fTexts.front();
    EXPECT_TRUE(text.contains(QStringLiteral("full"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("-34"))) << "no bare error number: " << text.toStdString();
    EXPECT_EQ(alerts.fTypes.front(), kAlertStopAlert) << "a failure shows the error icon";
    EXPECT_EQ(ReadText(copy), "an older file of that name");
    for (const fs::directory_entry& entry : fs::directory_iterator(small))
        EXPECT_EQ(entry.path(), copy);
    EXPECT_TRUE(TemporaryItems().empty());
    EXPECT_FALSE(fDocument->IsWriting());
}

// Edit › Clear takes the source away, and Edit › Undo brings it back with the titles chosen for it; a
// second Undo clears it again. An image is mounted again for the undo, and let go of by the clear.
TEST_F(QuilvarDocument, EditClearIsUndoneByEditUndo)
{
    const fs::path image = SampleImage(fWork.Path());
    for (const fs::path& source : {Sample(), image}) {
        SCOPED_TRACE(source.filename().string());
        ASSERT_EQ(Open(source), 0);
        auto* const mode = Current<CVUIControllerQuilvar>();
        ASSERT_NE(mode, nullptr);
        ASSERT_TRUE(mode->HasValidSource());
        const TCFString name = mode->GetDiscName();
        const TCFString title = fDocument->GetWindow()->GetTitle();
        mode->GetFirstItem()->GetCache().settings.copyMode = QuilvarSettings::kCopyMainTitles;
        const bool isImage = source == image;

        fDocument->DoCommand(cmdClear);
        EXPECT_FALSE(mode->HasValidSource());
        if (isImage) {
            Settle();
            EXPECT_FALSE(Mounted(image));
        }
        ASSERT_NE(fApp->GetLastTask(), nullptr) << "the clear can be undone";

        fApp->DoCommand(cmdUndo);
        Settle();
        ASSERT_TRUE(mode->HasValidSource());
        EXPECT_EQ(mode->GetDiscName().Ref(), name.Ref());
        EXPECT_EQ(fDocument->GetWindow()->GetTitle().Ref(), title.Ref()) << "named after the source again";
        EXPECT_EQ(mode->GetFirstItem()->GetCache().settings.copyMode, QuilvarSettings::kCopyMainTitles);
        if (isImage) {
            EXPECT_TRUE(Mounted(image));
        }

        fApp->DoCommand(cmdUndo);
        Settle();
        EXPECT_FALSE(mode->HasValidSource()) << "undoing the undo clears again";
        mode->DoClear();
    }
}

TEST_F(QuilvarDocument, ASaveIntoAReadOnlyFolderNamesTheFolderAndLeavesNothingThere)
{
    // Room enough for the copy: only the folder's being read-only stands in the way.
    const fs::path shelf = fWork / "Archive Shelf";
    const SmallFileSystem mounted(shelf, "256m", "ro");
    if (!mounted.Mounted())
        GTEST_SKIP() << "no read-only file system can be mounted here";

    ASSERT_EQ(Open(Sample()), 0);
    AlertsSeen alerts;
    EXPECT_EQ(ErrorOf([&] { fDocument->DoSaveAsImage(Spec(shelf / "Copy.iso"), false, false); }),
              kErrQuietCancel);
    Settle();
    ASSERT_EQ(alerts.fTexts.size(), 1u) << "told once";
    const QString& text = alerts.fTexts.front();
    EXPECT_TRUE(text.contains(QStringLiteral("“Archive Shelf” is read-only"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("locked"))) << text.toStdString();
    EXPECT_EQ(alerts.fTypes.front(), kAlertStopAlert);
    EXPECT_TRUE(fs::is_empty(shelf));
    EXPECT_TRUE(TemporaryItems().empty());
    EXPECT_FALSE(fDocument->IsWriting());
}
