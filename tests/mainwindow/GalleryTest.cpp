// The progress view at the stages of a write and every dialog of the main window's share, drawn at 100%
// and 200% on the light palette. The pictures go to QUILVAR_GALLERY_DIR when it is set, for people to
// look at.
#include "disc/CDisc.h"
#include "disc/UDisc.h"
#include "dvdcopy/CQuilvarDisc.h"
#include "framework/app/CApplication.h"
#include "framework/app/Globals.h"
#include "framework/views/CWindow.h"
#include "mainwindow/CBlocksizeDLOG.h"
#include "mainwindow/CDiscPane.h"
#include "mainwindow/CImageFileFormatDLOG.h"
#include "mainwindow/CProgressDLOG.h"
#include "mainwindow/CRawSCSIBlocksDLOG.h"
#include "mainwindow/CSelectXATracksDLOG.h"
#include "mainwindow/CThermometerPane.h"
#include "mainwindow/IDialogAnswerer.h"
#include "mainwindow/IDiscPaneDocument.h"
#include "mainwindow/MultiSessionDLOG.h"
#include "views/compositions/TZivaProgressView.h"

#include "support/ui/GallerySupport.h"

#include <QCoreApplication>
#include <gmock/gmock.h>

#include <chrono>
#include <functional>

namespace {

constexpr int64_t kDualLayerSectors = 4'173'824;
constexpr qreal kRatios[] = {1, 2};

// A picture must show something: more than the background colour in a fair share of its pixels.
bool ShowsSomething(const QImage& picture, const QColor& background)
{
    // Every second pixel of every second row is looked at, about a quarter of the picture, and
    // more than 1/400 of the full pixel count must differ. A 520 by 96 picture has 49920 pixels,
    // so at least 125 of its 12480 samples must differ. An empty picture fails, as 0 is not more
    // than 0.
    int differing = 0;
    for (int y = 0; y < picture.height(); y += 2)
        for (int x = 0; x < picture.width(); x += 2)
            differing += picture.pixelColor(x, y) != background ? 1 : 0;
    return differing > (picture.width() * picture.height()) / 400;
}

// The window is shown (on the offscreen screen) so that every pane draws as it would for a person.
void KeepBoth(QWidget& window, const QString& topic)
{
    // The palette is set before the window is drawn, and the background is later read from the
    // same window, so ShowsSomething compares with the colour that was really painted.
    window.setPalette(gallery::Palette(false));
    window.show();
    // Showing a window only queues its layout and paint events; they are handled here, before the
    // first snapshot.
    QCoreApplication::processEvents();
    for (const qreal ratio : kRatios) {
        const QImage picture = gallery::Snapshot(window, ratio);
        EXPECT_TRUE(ShowsSomething(picture, window.palette().color(QPalette::Window))) << topic.toStdString();
        gallery::Keep(picture, topic, false, ratio);
    }
}

// Draws each dialog as it is about to be shown, then cancels it.
class Photographer : public IDialogAnswerer {
public:
    // Installs itself for its own lifetime and puts the former answerer back when destroyed, so
    // dialogs run after its scope are not photographed.
    Photographer() { fBefore = SetDialogAnswerer(this); }
    ~Photographer() override { SetDialogAnswerer(fBefore); }
    std::optional<int32_t> AnswerDialog(int16_t dlogID, CDLOGDirector& dialog) override
    {
        QWidget* window = dialog.GetDLOGDialog()->GetMacWindow();
        // The dialog has not been shown yet, so its style is applied now instead of at the first
        // show.
        window->ensurePolished();
        KeepBoth(*window, QStringLiteral("dialog-%1").arg(dlogID));
        return 101;
    }

private:
    IDialogAnswerer* fBefore = nullptr;
};

}  // namespace

TEST(MainWindowGallery, TheProgressViewAtEachStageOfAWrite)
{
    // A made-up clock that moves on by 1'000'000 microseconds, one second, at each reading. What
    // the pane works out from time then doesn't depend on how fast the machine is.
    CThermometerPane::SetMicrosecondClock([] {
        static int64_t now = 0;
        return now += 1'000'000;
    });
    QWidget window;
    window.resize(520, 96);
    const TRect frame(0, 0, 520, 96);
    auto* pane = CreateTViewPlus<CThermometerPane>(&frame, &window);
    pane->Reset();
    // The stages run in this order on one pane and build on each other: a setting that a stage
    // doesn't touch is carried over from the one before. Verifying, for instance, sets no timer of
    // its own.
    const std::vector<std::pair<QString, std::function<void()>>> stages = {
        {QStringLiteral("preparing"),
         [&] {
             // There is nothing to count in this stage, so the total is negative and no progress
             // is reported.
             pane->SetTotalToDo(-1);
             pane->SetString(TCFString(QStringLiteral("Preparing the copy of “Holiday 2019”")), false);
         }},
        {QStringLiteral("converting"),
         [&] {
             // 4200 of 10'000 is the 42% that the status text names.
             pane->SetTotalToDo(10'000);
             pane->SetStageString(TCFString(QStringLiteral("Title 1 of 3: video at 78% of its size")));
             pane->SetString(TCFString(QStringLiteral("Converting title 1: 42%")), false);
             pane->SetTimer(4);
             pane->SetProgress(4200);
         }},
        {QStringLiteral("writing"),
         [&] {
             // Clears the line about the title left by the converting stage, which would otherwise
             // still stand under the writing.
             pane->SetStageString(TCFString());
             pane->SetTotalToDo(kDualLayerSectors);
             pane->SetTimer(700 * 4);
             pane->SetString(TCFString(QStringLiteral("Writing the disc")), true);
             // Three small steps, 5600, 11200 and 16800, come before the jump to a third of the
             // disc, sector 1'391'274. One more step of 5600 follows, so the last report is again
             // an ordinary one.
             for (int report = 1; report <= 3; ++report)
                 pane->SetProgress(report * 5600);
             pane->SetProgress(kDualLayerSectors / 3);
             pane->SetProgress(kDualLayerSectors / 3 + 5600);
         }},
        {QStringLiteral("verifying"),
         [&] {
             pane->SetTotalToDo(kDualLayerSectors);
             pane->SetString(TCFString(QStringLiteral("Checking the written data")), false);
             // Multiplying first keeps the remainder: 3'756'441 sectors, where dividing first
             // would give 3'756'438.
             pane->SetProgress(kDualLayerSectors * 9 / 10);
         }},
    };
    for (const auto& [name, stage] : stages) {
        stage();
        KeepBoth(window, QStringLiteral("thermometer-") + name);
    }
    // The clock belongs to the class, so the made-up one must be taken out again before other
    // tests use the pane.
    CThermometerPane::SetMicrosecondClock(nullptr);
}

// The same write with the toolkit's burn-progress picture in place of the pane's own controls.
TEST(MainWindowGallery, TheBurnProgressPictureDuringAWrite)
{
    // Initialised before the question whether compositions are supported; where they are not, the
    // test is skipped and doesn't fail.
    TQuartzComposerView::InitializeQuartzComposer();
    if (!TQuartzComposerView::IsQuartzComposerSupported())
        GTEST_SKIP() << "compositions cannot be played here";
    QWidget window;
    window.resize(520, 140);
    const TRect frame(0, 0, 520, 140);
    auto* pane = CreateTViewPlus<CThermometerPane>(&frame, &window);
    auto* burn = CreateTViewPlus<TZivaProgressView>(&frame, &window);
    ASSERT_TRUE(burn->LoadCompositionResource(QStringLiteral("ZivaProgress.qtz")));
    // The button captions are the document's to set when it loads the picture.
    burn->SetStringValueForInputKey(
        TCFString(TZivaProgressView::kProgressStrings, TZivaProgressView::kCaptionText),
        TCFString("Caption"));
    burn->SetStringValueForInputKey(
        TCFString(TZivaProgressView::kProgressStrings, TZivaProgressView::kPauseText),
        TCFString("pause_Caption"));
    burn->SetNumberValueForInputKey(TCFNumber(1), TCFString("pause_Enable"));
    pane->Reset();
    // The picture is attached once its captions are set, and before the pane is given its total,
    // timer and texts.
    pane->SetQuartzComposerView(burn);
    pane->SetTotalToDo(kDualLayerSectors);
    pane->SetTimer(700 * 4);
    pane->SetStageString(TCFString(QStringLiteral("Holiday 2019: DVD+R DL")));
    pane->SetString(TCFString(QStringLiteral("Writing the disc")), true);
    pane->SetProgress(kDualLayerSectors / 3);
    // The text waits for the picture's first frame, as it does between the replays of a write.
    window.show();
    QCoreApplication::processEvents();
    burn->RenderAndDraw();
    pane->UpdateQtzString();
    // The new status text slides in; the picture is taken once it stands.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1200);
    // Runs on real time, not on a made-up clock, and draws frame after frame so that the slide of
    // the text can finish within the 1200 ms.
    while (std::chrono::steady_clock::now() < until) {
        burn->RenderAndDraw();
        QCoreApplication::processEvents();
    }
    KeepBoth(window, QStringLiteral("thermometer-picture-writing"));
}

// The classic disc summary of the copy kinds, empty.
class OneDisc : public IDiscPaneDocument {
public:
    // Owns the disc and lends it out as a plain pointer. The pointer is null if NewDisc made
    // nothing for the type, which the test checks before using it.
    explicit OneDisc(int16_t type) : fDisc(UDisc::NewDisc(type)) {}
    CDisc* GetPaneDisc() const override { return fDisc.get(); }
    bool IsWriting() const override { return false; }
    void AcceptDropData(CDropData*) override {}
    void DoPaneCommand(int32_t) override {}

private:
    std::unique_ptr<CDisc> fDisc;
};

TEST(MainWindowGallery, TheDiscSummary)
{
    CApplication app;
    app.InitializeApp();
    // Comes before the OneDisc objects, since NewDisc must be able to make types 22 and 23.
    InstallQuilvarDiscs();
    for (const int16_t type : {int16_t(22), int16_t(23)}) {
        // 190 - 40 by 360 - 40 gives 150 by 320, the size of the pane's own rectangle, so the pane
        // fills the window.
        const Rect bounds{40, 40, 190, 360};
        CWindow window(&bounds, false, CWindow::kDocumentProc, false, false, nullptr);
        OneDisc document(type);
        ASSERT_NE(document.GetPaneDisc(), nullptr);
        // The pane is given pointers to the window and the document. It is declared last and
        // therefore destroyed first, while both still exist.
        std::unique_ptr<CDiscPane> pane(
            CDiscPane::NewDiscPane(type, &window, &window, &document, Rect{0, 0, 150, 320}));
        KeepBoth(*window.GetMacWindow(), QStringLiteral("disc-summary-%1").arg(type));
    }
}

TEST(MainWindowGallery, EveryDialog)
{
    CApplication app;
    app.InitializeApp();
    {
        // This dialog is filled and photographed directly, without going through AnswerDialog, so
        // its picture name is written out in the same "dialog-" form.
        auto* progress = new CProgressDLOG;
        progress->IProgressDLOG(0, true, true);
        // This is kDualLayerSectors times 2048, the data bytes of a DVD sector: the dialog is
        // given bytes where the pane tests gave sectors.
        progress->SetTotalToDo(8'547'991'552);
        progress->SetString(TCFString(QStringLiteral("Making the disc image “Holiday 2019.iso”")), false);
        progress->SetTimer(1'385'000.0 * 4);
        progress->SetProgress(3'000'000'000);
        KeepBoth(*progress->GetDLOGDialog()->GetMacWindow(), QStringLiteral("dialog-7200"));
        delete progress;
    }
    // From here to the end of the test the dialogs are answered by the photographer, so the calls
    // below return without a person. Their results are not checked; the pictures are what counts.
    Photographer photographer;
    CBlocksizeDLOG sizes;
    sizes.IBlocksizeDLOG(&app);
    int16_t size = 2336;
    sizes.DoBlocksizeDLOG(&size);
    CRawSCSIBlocksDLOG range;
    range.IRawSCSIBlocksDLOG(&app);
    uint32_t count = 0, start = 0;
    range.DoRawSCSIBlocksDLOG(
        {TCFString(QStringLiteral("Card Reader")), TCFString(QStringLiteral("usb:3")), 512, 31'116'288},
        &count, &start);
    CImageFileFormatDLOG layout;
    layout.IImageFileFormatDLOG();
    tRawImageLayout file{734'003'200, 2352, 0, 0, true};
    layout.DoImageFileFormatDLOG(TCFString(QStringLiteral("Old backup.img")), file);
    int16_t choice = 1;
    RunMultiSessionDLOG(TCFString(QStringLiteral("Photos 2019")), choice);
    CSelectXATracksDLOG tracks;
    tracks.ISelectXATracksDLOG(&app);
    std::vector<CTrack*> none;
    tracks.DoSelectXATracksDLOG({}, &none);
}
