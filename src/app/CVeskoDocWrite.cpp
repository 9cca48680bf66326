// The main document's ways to write its disc, and the window while a write runs.

#include "app/CCompletionNotices.h"
#include "app/CDeferredWriteChore.h"
#include "app/CVeskoDoc.h"
#include "app/SpannedImageNames.h"

#include "builders/CISOBuilder.h"
#include "core/CProgressIndicator.h"
#include "core/Failure.h"
#include "core/LException.h"
#include "core/types/TCFType.h"
#include "core/ui/UMessenger.h"
#include "disc/CDataFilesNFolders.h"
#include "disc/CDisc.h"
#include "disc/CDiscSpanner.h"
#include "disc/UDisc.h"
#include "disc/UVCDImage.h"
#include "dvdcopy/UVeskoConvertedItems.h"
#include "framework/app/CApplication.h"
#include "framework/app/CBartender.h"
#include "framework/app/Commands.h"
#include "framework/app/Globals.h"
#include "framework/views/CPane.h"
#include "framework/views/CWindow.h"
#include "mainwindow/CThermometerPane.h"
#include "platform/Errors.h"
#include "platform/Log.h"
#include "platform/windowing/Choosers.h"
#include "platform/windowing/WindowNotice.h"
#include "recording/CDemoRecorder.h"
#include "recording/CDiscWriteThread.h"
#include "recording/CRecorder.h"
#include "recording/WriteOptions.h"
#include "videodisc/disc/CVideoDisc.h"
#include "views/compositions/TZivaProgressView.h"
#include "views/nib/UIBCarbonRuntime.h"
#include "views/transitions/UWindowTransitions.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBoxLayout>
#include <QFileInfo>
#include <QLayout>
#include <QThread>
#include <QVBoxLayout>

#include <utility>

namespace {

using platform::FourCharCode;

constexpr THIViewID kContents{uint32_t(FourCharCode("8Div")), 0};
constexpr THIViewID kThermometerHolder{uint32_t(FourCharCode("TheV")), 0};
constexpr THIViewID kBurnPicture{uint32_t(FourCharCode("QzBu")), 0};
constexpr THIViewID kPlainCancel{uint32_t(FourCharCode("6Abo")), 0};
constexpr THIViewID kWriteButton{uint32_t(FourCharCode("6Rec")), 0};
// Hidden together when a write starts. An identifier without a view in the window is skipped.
constexpr uint32_t kBottomButtons[] = {
    FourCharCode("6NuD"), FourCharCode("6NuF"), FourCharCode("6Add"), FourCharCode("6Rmv"),
    FourCharCode("6Imp"), FourCharCode("6Exp"), FourCharCode("6Inf"), FourCharCode("6DvX"),
    FourCharCode("6FRw"), FourCharCode("6Ply"), FourCharCode("6Pau"), FourCharCode("6FFw"),
    FourCharCode("6Stp"), FourCharCode("6Tim"), FourCharCode("6AuW"), FourCharCode("8VUm"),
};
// Sent by both forms of the cancel button, the one in the animated picture and the plain one.
constexpr int32_t cmdCancelZiva = 25087;
// The write button's texts: a disc or image is written, files for a device are exported.
constexpr int16_t kWriteButtonTexts = 18178;
constexpr int16_t kWriteText = 13;
constexpr int16_t kExportText = 14;
constexpr int16_t kWriterPrefixes = 204;
constexpr int16_t kWritingImageIndex = 16;
constexpr uint32_t kTestImageNavFlags = 4261;
constexpr int kTestLoopPauseMs = 2000;  // 120 ticks

TCFString EntryText(int16_t index)
{
    return TCFString(writeentries::kList, index);
}

// The question before an image of a video disc larger than the disc it is made for is saved.
constexpr int16_t kAlertImageOverItsDisc = 654;
constexpr int16_t kSaveImageAllTheSame = 1;
constexpr int16_t kDontSaveImage = 2;

// An image larger than its disc cannot be written to one, as the write to a recorder refuses it before
// it starts: the user is asked before it is made.
void AskWhenOverItsDisc(CDisc& disc)
{
    // Only a video disc is made for a disc of known size, so other kinds pass without a question.
    const auto* video = dynamic_cast<const CVideoDisc*>(&disc);
    if (video == nullptr)
        return;
    const CVideoDisc::IntendedDisc intended = video->GetIntendedDisc();
    const int64_t size = disc.CalcDiscSize(true, true);
    // An intended size of 0 or less gives nothing to compare with, and an image that fills the
    // disc exactly still fits.
    if (intended.sectors <= 0 || size <= intended.sectors)
        return;
    // Adding half the divisor rounds to the nearest percent: 1005 sectors for a disc of 1000 give
    // (100500 + 500) / 1000 = 101.
    const int64_t percent = (size * 100 + intended.sectors / 2) / intended.sectors;
    platform::Log("image save: the project takes " + std::to_string(size) + " sectors of " +
                  std::to_string(intended.sectors));
    UMessenger::ParamText(TCFString::CFPrintf("%lld%%", static_cast<long long>(percent)), intended.name,
                          TCFString(), TCFString());
    // Any answer but the one to save all the same ends the save quietly.
    if (UMessenger::PresentStopAlert(kAlertImageOverItsDisc, kDontSaveImage) != kSaveImageAllTheSame)
        LException::Throw(kErrQuietCancel);
}

// Tells the user why something can't be done and leaves by a quiet cancel. As it never returns,
// callers with a result type need no return statement after it.
[[noreturn]] void NotAvailable(int16_t index)
{
    UMessenger::PostText(EntryText(index));
    LException::Throw(kErrQuietCancel);
}

}  // namespace

// ---- chores

CDeferredWriteChore::CDeferredWriteChore(CVeskoDoc& document, const tWriteOptions& options)
    : fDocument(document), fDocumentLife(document.GetLifeToken()), fOptions(options)
{
}

// Runs the write that WriteCD put off and passes its result to the reporter, as the caller got its
// answer long before.
void CDeferredWriteChore::Perform(int32_t*)
{
    // The document may have been closed between queuing and now. The token is tested before
    // fDocument, a plain reference, is touched.
    if (fDocumentLife.expired())
        return;
    const bool asynchronous = fOptions.fAsynchronous;
    // Must be cleared before the call, or WriteCD would queue another chore instead of writing.
    // The old value is kept above to decide on the report.
    fOptions.fAsynchronous = false;
    int32_t code = kNoErr;
    try {
        code = fDocument.WriteCD(&fOptions);
    } catch (const LException& failure) {
        ErrorAlert(failure, 0);
        code = failure.GetErrorCode();
    }
    if (asynchronous && fDocument.GetAsyncWriteReporter())
        fDocument.GetAsyncWriteReporter()(code);
}

void CQuitAppChore::Perform(int32_t*)
{
    if (gApplication != nullptr)
        gApplication->DoCommand(cmdQuit);
}

// ---- entries

int32_t CVeskoDoc::WriteCD(tWriteOptions* options)
{
    // A deferred write passes this test twice, on being queued and again when the chore calls
    // back, since the state may differ by then.
    if (!CheckCanWrite())
        return kErrQuietCancel;
    // For a deferred write kNoErr means only that it was queued; how it ended goes to the
    // reporter.
    if (options != nullptr && options->fAsynchronous) {
        if (gApplication == nullptr)
            LException::Throw(kErrNilPointer);
        // The chore copies the options, so the caller's need not outlive this call.
        gApplication->AssignUrgentChore(new CDeferredWriteChore(*this, *options));
        return kNoErr;
    }
    // The flow tells the user about any failure itself; its code goes back to whoever asked.
    const int32_t result = DoWrite(options, false, TCFString());
    // A write that failed or was stopped doesn't quit the program, even if that was asked for.
    if (result != kNoErr || options == nullptr)
        return result;
    if (options->fQuitAfterWriting && gApplication != nullptr) {
        // Set before the quit is queued, so that no question about saving holds it up.
        CDocument::SetSaveOption(kSaveOptionNo);
        gApplication->AssignUrgentChore(new CQuitAppChore);
    }
    return kNoErr;
}

void CVeskoDoc::RunImageWriteTest()
{
    TFSSpec file;
    bool replacing = false;
    if (!UNavigation::AskSaveFile(EntryText(writeentries::kTestImageTitle), TCFString("testimage.vesko"),
                                  fDisc != nullptr ? fDisc->GetImageFileType() : 0, file, &replacing,
                                  kTestImageNavFlags))
        return;
    // Ends with the first write that fails or is stopped, whose exception tells why.
    for (;;) {
        // Each round writes to the same chosen name.
        DoSaveAsImage(file, false, false);
        QThread::msleep(kTestLoopPauseMs);
    }
}

namespace {

// Encodes the disc as a write does and writes it as the bin/cue pair that `chosen` names, while the main
// thread serves the progress; a stop leaves neither file.
void SaveVideoCDImage(CDisc& disc, CProgressIndicator* progress, const TFSSpec& chosen)
{
    // The names of both files are derived from this path, so an empty one is refused before any
    // encoding starts.
    if (chosen.GetPOSIXPath().empty())
        LException::Throw(kErrParam, TCFString("There is no place to save the disc image."));
    std::string binPath, cuePath;
    UVCDImage::BinCueNames(chosen.GetPOSIXPath(), binPath, cuePath);
    const QString cue = QString::fromStdString(cuePath), bin = QString::fromStdString(binPath);
    const StWriteFailureText failureText;
    // The lambda holds its locals by reference, which works because EncodeAndRun comes back only
    // with the result of the run.
    const int32_t result = CDiscWriteThread::EncodeAndRun(&disc, progress, [&](CProgressIndicator* worker) {
        UVCDImage::WriteBinCue(disc, bin.toStdString(), cue.toStdString(), worker);
        return kNoErr;
    });
    // Both codes stand for a stop by the user, so neither becomes a failure message.
    if (result == 1 || result == kErrUserCanceled)
        LException::Throw(kErrQuietCancel);
    if (result != kNoErr)
        failureText.Throw(result);
}

}  // namespace

// Starts with an empty file spec, as no name has been chosen yet.
void CVeskoDoc::SaveAsImageCommand(bool flag)
{
    DoSaveAsImage(TFSSpec(), false, flag);
}

// Saves the disc on show as one image, as several when it must be spread, or as a bin/cue pair for
// a Video CD. A nested call is a step of a larger job: it skips the question about size, the
// preparation, the beep and the notices, and on success leaves the progress view up. A disc with
// nothing to write returns silently, while a failure or a stop is cleaned up and thrown.
void CVeskoDoc::DoSaveAsImage(const TFSSpec& chosen, bool nested, bool flag)
{
    if (IsQuilvarDeviceDiscType()) {
        QApplication::beep();
        return;
    }
    CDisc* disc = fDisc;
    // A video disc's size is known once the trial encodes of its estimate have ended.
    if (disc == nullptr || disc->GetNumTracks() == 0 || !CVideoDisc::HasSomethingToWrite(disc) ||
        disc->CalcDiscSize(true, true) == 0)
        return;
    // Asked before any state changes, so a refusal can simply throw with nothing to undo.
    if (!nested)
        AskWhenOverItsDisc(*disc);
    // The state is kept to be put back by the restore lambda on both ways out.
    const uint32_t menus = gBartender != nullptr ? gBartender->GetMenuBarState() : 0;
    if (gBartender != nullptr)
        gBartender->SetMenuBarState(0);
    fZivaCancelled = false;
    const int32_t spanSectors = fImageSpanSectors;
    // A save inside a running write must leave the flag set when it ends, so the old value is
    // restored and not simply false.
    const bool wasWriting = fWriting;
    std::unique_ptr<CImageFileRecorder> recorder;
    CThermometerPane* pane = nullptr;
    const auto restore = [&] {
        fWriting = wasWriting;
        if (gBartender != nullptr)
            gBartender->SetMenuBarState(menus);
    };
    // The write reports only a code; what went wrong, and with which file, is in its text.
    const StWriteFailureText failureText;
    try {
        // Set before the interface is disabled, because the Write button dims by this flag. While
        // it is set, dropped files are refused and media-asset announcements wait.
        fWriting = true;
        DisableUIForWriting();
        recorder = std::make_unique<CImageFileRecorder>(flag || disc->IsDVDDisc());
        if (!nested)
            disc->PrepareToWrite(nullptr);
        RefreshContentsPane(false, true);
        pane = static_cast<CThermometerPane*>(CreateV5ThermometerPane(true));
        pane->SetIndString(kWriterPrefixes, kWritingImageIndex);
        // A plain pointer to a view that DoneWriting lets go, hence cleared on both ways out.
        fCurrentProgress = pane;
        pane->Update();

        DiskImageOptions options;
        CDiscSpanner spanner;
        spanner.SetOriginalDisc(disc);
        // Both are needed: a size for each part and a disc whose content can be divided. Otherwise
        // the whole disc goes into one image.
        if (spanSectors > 0 && spanner.CanSpanDisc()) {
            spanner.SetDestinationDiscSizeSectors(spanSectors);
            spanner.CreateDiscsToWrite(recorder.get());
            if (!spanner.GetUserConfirmation())
                LException::Throw(kErrQuietCancel);
            // A folder is no name for an image, so it is replaced by an empty spec.
            TFSSpec file =
                QFileInfo(QString::fromStdString(chosen.GetPOSIXPath())).isDir() ? TFSSpec() : chosen;
            const int32_t count = spanner.GetNumSpannedDiscs();
            const QString part = EntryText(writeentries::kSpannedImagePart).Ref();
            for (int32_t i = 0; i < count; ++i) {
                CDisc* piece = spanner.GetSpannedDisc(i);
                // Each part is a disc of its own and needs its own preparation, besides the one
                // the original had.
                piece->PrepareToWrite(nullptr);
                if (const int32_t result = recorder->CreateDiscImage(piece, pane, file, options); result != 0)
                    failureText.Throw(result);
                // A stop is asked for apart from the result code, so that no further part is
                // started after it.
                if (recorder->IsCancelled())
                    LException::Throw(kErrQuietCancel);
                // After the last part no further name is needed, and without a valid first name
                // there is none to derive.
                if (i + 1 < count && file.IsValid()) {
                    // The user chose the first name only: a later image takes a free name beside it.
                    const std::string path = file.GetPOSIXPath();
                    const QString next = NextSpannedImageName(QString::fromStdString(path), part, i, count);
                    file = TFSSpec::FromPOSIXPath(FreeImagePath(next).toStdString());
                }
            }
        } else if (auto* video = dynamic_cast<CVideoDisc*>(disc); video != nullptr && video->IsVideoCD()) {
            // Leaves the image recorder aside, as this format is a pair of files.
            SaveVideoCDImage(*disc, pane, chosen);
        } else if (const int32_t result = recorder->CreateDiscImage(disc, pane, chosen, options);
                   result != 0) {
            failureText.Throw(result);
        }
        // A stop can come with a result of 0, so it is checked before the save counts as done.
        if (recorder->IsCancelled())
            LException::Throw(kErrQuietCancel);
        if (!nested)
            QApplication::beep();
        // Asked while the progress is still up: once it goes, the focus takes a moment to come back.
        const bool seen = IsWindowInFront(GetWindowWidget());
        recorder.reset();
        // Must come before DoneWriting, which updates the Write button: with fWriting still set
        // the button would stay dimmed.
        restore();
        disc->DoneWriting();
        RefreshContentsPane(false, true);
        if (!nested)
            DoneWriting();
        fCurrentProgress = nullptr;
        UVeskoConvertedItems::CleanConvertedItemsFolder(1);
        // Without a chosen file the log and the notice name the disc.
        const TCFString savedName = chosen.IsValid() ? chosen.GetName() : disc->GetDiscName();
        platform::Log("image save ended: " + savedName.UTF8() + ", saved");
        // A save the user asked for is told when done, with a way to the image.
        if (!nested)
            CCompletionNotices::Get().PostJobEnded(GetWindowWidget(), seen, kNoticeImageSaved,
                                                   savedName.Ref(),
                                                   chosen.IsValid() ? chosen.GetPOSIXPath() : std::string());
    } catch (...) {
        // The stop or failure is settled, so a further press of Cancel during the cleanup would
        // have nothing to act on.
        DeactivateCancelZivaButton();
        disc->DoneWriting();
        RefreshContentsPane(false, true);
        recorder.reset();
        // Before DoneWriting here too, for the sake of the Write button.
        restore();
        // Done for a nested save as well, unlike on success, as the job it belongs to gets the
        // exception and won't go on.
        DoneWriting();
        fCurrentProgress = nullptr;
        UVeskoConvertedItems::CleanConvertedItemsFolder(1);
        // A failure is logged with its words and the place that raised it, on the write thread or here.
        platform::Log(
            "image save ended: " + (chosen.IsValid() ? chosen.GetName() : disc->GetDiscName()).UTF8() +
            (fZivaCancelled ? std::string(", stopped") : ", failed: " + platform::DescribeCaught()));
        // The user has just confirmed the stop in this window: it is told there.
        if (fZivaCancelled && !nested) {
            const TCFString name = chosen.IsValid() ? chosen.GetName() : disc->GetDiscName();
            CCompletionNotices::Get().PostJobEnded(GetWindowWidget(), true, kNoticeImageStopped, name.Ref());
        }
        // Passed on after the cleanup, so that a caller such as
        // CreateCompressedAndEncryptedDiscImageDisc can remove its unfinished file.
        throw;
    }
}

// Returns a data disc, owned by the caller, whose content is the image file of the given disc. An
// image the disc already has is used again; otherwise one is made first by a nested save.
std::unique_ptr<CDisc> CVeskoDoc::CreateCompressedAndEncryptedDiscImageDisc(CDisc* disc)
{
    if (disc == nullptr)
        LException::Throw(kErrNilPointer);
    TFSSpec image;
    bool madeImage = false;
    if (!disc->GetImageFile(image)) {
        // A disc without an image file has no image name either: the file is named after the disc, and a
        // name is never a path.
        QString base = disc->GetDiscName().Ref();
        // A slash would read as a folder: "Mix 1/2" becomes "Mix 1-2".
        base.replace(QLatin1Char('/'), QLatin1Char('-'));
        // A blank name would leave only the extension, and a leading dot would hide the file:
        // ".mix" becomes "Disc.mix", an empty name "Disc".
        if (base.trimmed().isEmpty() || base.startsWith(QLatin1Char('.')))
            base = QStringLiteral("Disc") + base;
        image = UVeskoConvertedItems::GetUniqueItemSpec(TCFString(base + QStringLiteral(".dmg")), 0);
        try {
            DoSaveAsImage(image, true, false);
        } catch (...) {
            // What a failed or stopped save has written is no usable image and would otherwise
            // stay behind.
            std::remove(image.GetPOSIXPath().c_str());
            throw;
        }
        madeImage = true;
        // Remembered on the disc, so that a second call finds the image and doesn't build it
        // again.
        disc->SetImageFile(image);
        disc->SetChanged(false);
    }
    try {
        std::unique_ptr<CDisc> data(UDisc::NewDisc(kDiscTypeData));
        if (!data)
            NotAvailable(writeentries::kNoDataDiscs);
        data->ChooseData(&image, nullptr);
        // The volume is named after the image it carries.
        if (auto* to = dynamic_cast<CDataFilesNFolders*>(data->GetDataTrackData()))
            if (CISOBuilder* builder = to->GetBuilder(); builder && builder->GetRoot())
                if (const int32_t result = builder->Rename(builder->GetRoot(), 0, image.GetName());
                    result != 0)
                    LException::Throw(result);
        data->SetDiscName(disc->GetDiscName());
        data->PrepareToWrite(nullptr);
        return data;
    } catch (...) {
        // Removes only an image made by this call; one the disc came with belongs to the user.
        if (madeImage)
            std::remove(image.GetPOSIXPath().c_str());
        throw;
    }
}

// This and the next three methods do no work: each posts its text and throws a quiet cancel.
void CVeskoDoc::DoWriteToTape(const DeviceRef&, uint8_t)
{
    NotAvailable(writeentries::kNoTapeRecorder);
}

void CVeskoDoc::DoWriteToSCSIDisk(const DeviceRef&, uint8_t)
{
    NotAvailable(writeentries::kNoHardDiskRecorder);
}

void CVeskoDoc::DoStartVeskoAnywhereServerZiva(const TCFString&)
{
    NotAvailable(writeentries::kNoReceivedProjects);
}

std::unique_ptr<CDisc> CVeskoDoc::DoReceiveVeskoAnywhereDisc(tWriteOptions&)
{
    NotAvailable(writeentries::kNoReceivedProjects);
}

void CVeskoDoc::ApplyReceivedSimulation(bool simulate)
{
    // Set, never toggled: a toggle from a state that changed meanwhile would burn a test for real.
    CRecorder::SetSimulationMode(simulate);
}

// ---- the window while writing

CProgressIndicator* CVeskoDoc::CreateV5ThermometerPane(bool isDiscImage)
{
    // A document without its window writes without a display.
    QWidget* contents = GetHIView(kContents, false).Get();
    QWidget* root = contents != nullptr ? contents->parentWidget() : nullptr;
    if (root == nullptr || root->layout() == nullptr)
        LException::Throw(kErrParam);
    // Built on first use and kept until EnableUIAfterWriting takes it down, so a nested save finds
    // the one already up.
    if (fProgressContainer == nullptr) {
        std::unique_ptr<QWidget> nib = UIBCarbonRuntime::CreateWindowFromNib(
            TCFString(QStringLiteral("VeskoMain")), TCFString(QStringLiteral("ZivaProgress")));
        // Held by a plain pointer from here on; the layout gives it a parent, and
        // EnableUIAfterWriting deletes it.
        fProgressContainer = nib.release();
        // The nib yields a window of its own, and this flag makes it an ordinary child that can
        // sit in the layout.
        fProgressContainer->setWindowFlags(Qt::Widget);
        fProgressContainer->hide();
        // In the place of the contents, above the recorder area.
        if (auto* column = qobject_cast<QBoxLayout*>(root->layout()))
            column->insertWidget(column->indexOf(contents) + 1, fProgressContainer, 1);
        else
            root->layout()->addWidget(fProgressContainer);
        QWidget* holder = CHIView(fProgressContainer).FindSubview(kThermometerHolder, true).Get();
        const TRect frame(0, 0, holder->width(), holder->height());
        fThermometer = CreateTViewPlus<CThermometerPane>(&frame, holder);
        QLayout* layout = holder->layout() != nullptr ? holder->layout() : new QVBoxLayout(holder);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(fThermometer->GetView());
        fThermometer->GetView()->show();
        // Catches the cancel command that the animated picture sends, while the plain button is
        // connected directly below.
        fProgressCommands =
            std::make_unique<views::TViewEventHandler<CVeskoDoc>>(this, &CVeskoDoc::HandleProgressCommand);
        fProgressCommands->Install(fProgressContainer, {{ev::kClassCommand, kEventCommandProcess}});
        if (auto* cancel = qobject_cast<QAbstractButton*>(
                CHIView(fProgressContainer).FindSubview(kPlainCancel, true).Get()))
            QObject::connect(cancel, &QAbstractButton::clicked, cancel, [this] {
                // Qt doesn't support exceptions leaving a slot, so they are reported here.
                try {
                    DoCommand(cmdCancelZiva);
                } catch (...) {
                    ReportHandlerException(std::current_exception());
                }
            });
    }
    const CHIView container(fProgressContainer);
    CHIView picture = container.FindSubview(kBurnPicture, false);
    auto* burn = picture ? GetTViewFromControl<TZivaProgressView>(picture, false) : nullptr;
    TQuartzComposerView::InitializeQuartzComposer();
    bool animated = false;
    // The animated picture needs its view, the support for it and a composition that loads. If one
    // is lacking, the plain cancel button takes over.
    if (burn != nullptr && TQuartzComposerView::IsQuartzComposerSupported() &&
        burn->LoadCompositionResource(QStringLiteral("ZivaProgress.qtz"))) {
        fThermometer->SetIsDiscImage(isDiscImage);
        burn->SetStringValueForInputKey(
            TCFString(TZivaProgressView::kProgressStrings, TZivaProgressView::kCaptionText),
            TCFString("Caption"));
        burn->SetStringValueForInputKey(
            TCFString(TZivaProgressView::kProgressStrings, TZivaProgressView::kPauseText),
            TCFString("pause_Caption"));
        burn->SetNumberValueForInputKey(TCFNumber(1), TCFString("pause_Enable"));
        picture.Show();
        burn->RenderAndDraw();
        fThermometer->SetQuartzComposerView(burn);
        // The picture has a cancel button of its own, and two would be confusing.
        container.FindSubview(kPlainCancel, true).Hide();
        animated = true;
    } else {
        if (picture)
            picture.Hide();
        // Cleared, as a reused thermometer might still point to a picture that is now hidden.
        fThermometer->SetQuartzComposerView(nullptr);
        fThermometer->SetIsDiscImage(isDiscImage);
        CHIView cancel = container.FindSubview(kPlainCancel, true);
        cancel.Show();
        // An earlier stop may have dimmed the button in this same container.
        cancel.Get()->setEnabled(true);
    }
    // Already visible means a nested save: swapping again would replace the saved bounds with
    // those taken during the write.
    if (!fProgressContainer->isVisible()) {
        CWindow* window = GetWindow();
        QWidget* frame = window != nullptr ? window->GetMacWindow() : nullptr;
        if (frame != nullptr) {
            // Taken before the swap, so that DoneWriting can give the window its old size back.
            fSavedBounds = UWindowTransitions::GetWindowContentBounds(frame);
            TransitionViewsAndWindowSize(GetHIView(kContents, true), container, fSavedBounds);
        } else {
            fProgressContainer->show();
        }
        // Comes after the container is shown, because the buttons are placed by the thermometer's
        // width.
        if (animated)
            burn->InitializeButtons(float(fThermometer->GetView()->width()));
    }
    // A thermometer used before still shows the progress of the last job.
    fThermometer->Reset();
    return fThermometer;
}

void CVeskoDoc::TransitionViewsAndWindowSize(const CHIView& from, const CHIView& to, const Rect& bounds)
{
    // The swap happens at once: a cross-fade of pictures of the two views stretches the smaller one
    // over the window, and its loop lets keys through while the document cannot close, so that a
    // Quit pressed then would be lost.
    if (from)
        from.Hide();
    if (to)
        to.Show();
    CWindow* window = GetWindow();
    QWidget* frame = window != nullptr ? window->GetMacWindow() : nullptr;
    // Bounds that already match are left alone, which spares the window a needless resize.
    if (frame != nullptr && frame->isVisible() && UWindowTransitions::GetWindowContentBounds(frame) != bounds)
        UWindowTransitions::SetWindowContentBounds(frame, bounds);
}

void CVeskoDoc::DisableUIForWriting()
{
    CZivaCommonDoc::DisableUIForWriting();
    DeactivatePanesForWriting();
    if (fController != nullptr)
        fController->DisableUIForWriting();
    if (CWindow* window = GetWindow(); window != nullptr && window->GetMacWindow() != nullptr)
        window->GetMacWindow()->update();
}

// DoneWriting undoes these steps. The Write button dims here only if fWriting is already set.
void CVeskoDoc::DeactivatePanesForWriting()
{
    if (CPane* center = GetCenterPane())
        center->Deactivate();
    HideAllBottomV5Buttons();
    UpdateWriteButton();
    UpdateRecorderPane();
}

void CVeskoDoc::HideAllBottomV5Buttons()
{
    for (const uint32_t id : kBottomButtons)
        if (GetHIView(THIViewID{id, 0}, false))
            SetHIViewVisible(THIViewID{id, 0}, false);
}

OSStatus CVeskoDoc::HandleProgressCommand(views::HICallRef /*call*/, TCarbonEvent& event)
{
    HICommandExtended command;
    event.GetParameter(ev::kParamDirectObject, command);
    // Other commands are declined, so that the event can travel on to whoever handles them.
    if (command.commandID != TZivaProgressView::kCancelBurnCommand)
        return eventNotHandledErr;
    try {
        DoCommand(cmdCancelZiva);
    } catch (...) {
        ReportHandlerException(std::current_exception());
    }
    // The command counts as handled even when it failed, since the failure has been reported.
    return noErr;
}

// Takes the progress view down and brings the contents back. Without a progress view it still
// shows the contents and enables the controller.
void CVeskoDoc::EnableUIAfterWriting()
{
    // The handler is installed on the container, so it goes first.
    fProgressCommands.reset();
    if (fProgressContainer != nullptr) {
        fProgressContainer->hide();
        // Taking the parent away removes it from the window at once, though its deletion comes
        // later.
        fProgressContainer->setParent(nullptr);
        // The thermometer sits inside the container and goes with it, so the pointer must not
        // outlive it.
        fThermometer = nullptr;
        // Put off until control is back in the event loop, as a press of the container's own
        // cancel button may still be on the stack.
        fProgressContainer->deleteLater();
        fProgressContainer = nullptr;
    }
    SetHIViewVisible(kContents, true);
    if (fController != nullptr)
        fController->EnableUIAfterWriting();
}

// Ends the writing state of the window. The caller must have put fWriting back first, since the
// buttons updated here depend on it.
void CVeskoDoc::DoneWriting()
{
    // The swap and the old bounds make sense only if the progress view was really shown;
    // fSavedBounds is set at that moment.
    if (fProgressContainer != nullptr && fProgressContainer->isVisible() && GetWindow() != nullptr &&
        GetWindow()->GetMacWindow() != nullptr) {
        TransitionViewsAndWindowSize(CHIView(fProgressContainer), GetHIView(kContents, true), fSavedBounds);
    }
    EnableUIAfterWriting();
    if (CPane* center = GetCenterPane())
        center->Activate();
    UpdateWriteButton();
    UpdateRecorderPane();
    if (fController != nullptr)
        fController->UpdateFormatsDrawer();
}

// Dims both forms of the cancel button, as either may be the one on show.
void CVeskoDoc::DeactivateCancelZivaButton()
{
    if (fProgressContainer == nullptr)
        return;
    const CHIView container(fProgressContainer);
    if (CHIView picture = container.FindSubview(kBurnPicture, false))
        if (auto* burn = GetTViewFromControl<TZivaProgressView>(picture, false))
            burn->DeactivateCancelZivaButton();
    if (CHIView cancel = container.FindSubview(kPlainCancel, false))
        cancel.Get()->setEnabled(false);
}

void CVeskoDoc::ReactivateCancelZivaButton()
{
    if (fProgressContainer == nullptr)
        return;
    if (CHIView cancel = CHIView(fProgressContainer).FindSubview(kPlainCancel, false))
        cancel.Get()->setEnabled(true);
}

// Only the animated picture has a pause button, so with the plain form there is nothing to do.
void CVeskoDoc::DeactivatePauseEncodeButton()
{
    if (fProgressContainer == nullptr)
        return;
    if (CHIView picture = CHIView(fProgressContainer).FindSubview(kBurnPicture, false))
        if (auto* burn = GetTViewFromControl<TZivaProgressView>(picture, false))
            burn->DeactivatePauseEncodeButton();
}

// Decides both whether a write may be asked for and whether the button is enabled. A running write
// rules out everything else.
bool CVeskoDoc::CanChooseWrite()
{
    if (fWriting)
        return false;
    // Files for a device need no recorder: Write exports them.
    if (IsQuilvarDeviceDiscType())
        return HasDeviceExportData();
    // A job ready to write can be asked for without a recorder: the write then tells what is missing
    // and what to do instead, rather than leaving the command dimmed without a word.
    return fDisc != nullptr && fDisc->GetNumTracks() > 0 && fDisc->IsReadyToWrite();
}

// Called when a write starts and ends, and from idle time after the contents have changed, so it
// reads the state afresh each time.
void CVeskoDoc::UpdateWriteButton()
{
    CHIView button = GetHIView(kWriteButton, false);
    if (!button)
        return;
    // The button stands for the Write command and dims with it.
    const bool device = IsQuilvarDeviceDiscType();
    // Without a window or a button the method has returned by now, so the view is there.
    button.Get()->setEnabled(CanChooseWrite());
    if (auto* write = qobject_cast<QAbstractButton*>(button.Get()))
        write->setText(TCFString(kWriteButtonTexts, device ? kExportText : kWriteText).Ref());
}
