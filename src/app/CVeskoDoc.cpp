#include "app/CVeskoDoc.h"
#include "app/CDiscAE.h"

#include "app/CZivaCommonApp.h"
#include "app/MainDiscTypes.h"
#include "app/MainModeControllers.h"

#include "core/LException.h"
#include "core/prefs/CVeskoPrefs.h"
#include "core/ui/UMessenger.h"
#include "disc/CDisc.h"
#include "disc/UDisc.h"
#include "disc/UDiscImage.h"
#include "framework/app/CApplication.h"
#include "framework/app/CBartender.h"
#include "framework/app/Commands.h"
#include "framework/app/Globals.h"
#include "framework/views/CPane.h"
#include "framework/views/CWindow.h"
#include "mainwindow/UDiscSubType.h"
#include "platform/Errors.h"
#include "recording/CRecorder.h"
#include "recording/devices/UDevices.h"
#include "views/formats/TVeskoFormatsSelectorView.h"
#include "views/nib/UIBCarbonRuntime.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QScrollArea>
#include <QSplitter>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>

namespace {

using platform::FourCharCode;

// The window opens at the size its pages were laid out for, or smaller on a small screen, and can be made
// as small as a netbook's screen leaves room for: its layouts take the rest.
constexpr int16_t kMinWidth = 640;
constexpr int16_t kMinHeight = 420;
constexpr int16_t kMaxWidth = 30000;
constexpr int16_t kMaxHeight = 3000;
constexpr int16_t kStartWidth = 881;
constexpr int16_t kStartHeight = 630;
constexpr int16_t kStartPlace = 80;

constexpr int16_t kOpenMessagesList = 8171;
constexpr int16_t kNotASourceIndex = 1;

constexpr THIViewID kFormatsList{uint32_t(FourCharCode("tFSv")), 0};
constexpr THIViewID kDivider{uint32_t(FourCharCode("8Div")), 0};
constexpr THIViewID kClassicPaneHost{uint32_t(FourCharCode("6Ctr")), 0};
constexpr THIViewID kRecorderName{uint32_t(FourCharCode("6ReP")), 0};
constexpr THIViewID kEjectButton{uint32_t(FourCharCode("6Rdz")), 0};
constexpr THIViewID kWriteButton{uint32_t(FourCharCode("6Rec")), 0};

// A recorder's name never gets less room than this.
constexpr int kRecorderNameMinWidth = 120;

bool IsVideoTSFolder(const QString& path)
{
    const QDir folder(path);
    if (folder.dirName().compare(QStringLiteral("VIDEO_TS"), Qt::CaseInsensitive) == 0)
        return true;
    for (const QString& name : folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (name.compare(QStringLiteral("VIDEO_TS"), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Keeps a label's text (its tool tip holds the whole) shortened in the middle to the label's width.
class KeepElided : public QObject {
public:
    explicit KeepElided(QLabel* label) : QObject(label), fLabel(label) { label->installEventFilter(this); }
    void Apply() const
    {
        fLabel->setText(
            fLabel->fontMetrics().elidedText(fLabel->toolTip(), Qt::ElideMiddle, fLabel->width()));
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Resize)
            Apply();
        return false;
    }

private:
    QLabel* fLabel;
};

}  // namespace

// What the formats drawer tells the document: a pick, a tab, or a format this build cannot make.
class CMainFormatsReporter : public CFormatsDocument {
public:
    explicit CMainFormatsReporter(CVeskoDoc& document) : fDocument(document) {}
    void SetDiscSubtype(int32_t subtype, bool markChanged) override
    {
        Guarded([&] { fDocument.SetDiscSubtype(subtype, markChanged); });
    }
    void DoSetFormatTab(int32_t tab) override
    {
        // A tab whose last kind of job this build cannot make says so and leaves the job in place.
        const MainFormat* format = CMainFormatsTable::RowForDisc(fDocument.GetLastTypeOfTab(tab), 0);
        if (format != nullptr && !format->available)
            ExplainUnavailableSubtype(format->subtype);
        else
            Guarded([&] { fDocument.DoSetFormatTab(tab); });
    }
    void ExplainUnavailableSubtype(int32_t subtype) override
    {
        UMessenger::PostText(CMainFormatsTable::UnavailableText(subtype));
    }

private:
    // A switch that fails says why and leaves the drawer showing the kind of job still in place.
    template <class Action>
    void Guarded(Action action)
    {
        try {
            action();
        } catch (...) {
            ReportHandlerException(std::current_exception());
            fDocument.UpdateFormatsDrawer();
        }
    }
    CVeskoDoc& fDocument;
};

// The widgets of the window that stand in for views the toolkit does not have yet: the divider is a
// splitter.
class CMainWindowViews {
public:
    QWidget* root = nullptr;
    TVeskoFormatsSelectorView* formats = nullptr;
    std::unique_ptr<CMainFormatsReporter> formatsReporter;
    QSplitter* divider = nullptr;
    QLabel* recorderName = nullptr;
    KeepElided* recorderNameShortener = nullptr;
};

CVeskoDoc::CVeskoDoc()
{
    MakeControllers();
}

CVeskoDoc::~CVeskoDoc()
{
    // The window outlives this body a little; its drawer must not call back into a document that goes.
    if (fViews && fViews->formats != nullptr)
        fViews->formats->SetVeskoDoc(nullptr);
    ReleaseRecorder();
    if (fController != nullptr)
        fController->SwapOut(true);
    if (fDisc != nullptr && gPrefs != nullptr)
        gPrefs->SetDiscType(fDisc->GetDiscType());
    SetDisc(nullptr);
    fController = nullptr;
    for (std::unique_ptr<CV5UIController>& controller : fControllers)
        controller.reset();
    for (std::unique_ptr<CDisc>& disc : fDiscs)
        disc.reset();
}

void CVeskoDoc::MakeControllers()
{
    for (int i = 0; i < kModeControllerCount; ++i)
        fControllers[size_t(i)] = MakeModeController(*this, EModeController(i));
}

CV5UIController* CVeskoDoc::GetController(EModeController role) const
{
    return fControllers[size_t(role)].get();
}

void CVeskoDoc::InitializeDoc(CZivaCommonApp* application, bool printable)
{
    CZivaCommonDoc::InitializeDoc(application, printable);
    fDiscAE = std::make_unique<CDiscAE>(this);
    // A write a script queued ends its request on the disc's scripting object.
    SetAsyncWriteReporter([discAE = fDiscAE.get()](int32_t code) {
        discAE->AsyncWriteEventDone(int16_t(std::clamp<int32_t>(code, INT16_MIN, INT16_MAX)));
    });
    SetDisc(nullptr);
    fController = nullptr;
    fContentPane = nullptr;
    BuildWindow();
    int16_t type = gPrefs != nullptr ? gPrefs->GetDiscType() : kFallbackDiscType;
    if (type < 1 || type > kLastDiscType || !UDisc::DiscTypeSupported(type))
        type = kFallbackDiscType;
    SetDiscType(type);
    AdjustWindowTitle();
    UpdateFormatsDrawer();
    if (gPrefs != nullptr)
        DoSetFormatTab(gPrefs->GetQuilvarTab());
    GetWindow()->Select();
    // The list of jobs is where the keyboard starts.
    fViews->formats->GetView()->setFocus(Qt::OtherFocusReason);
    fInitialized = true;
    StartRepeating();
}

namespace {

// The bounds are the content's: above it go the menu bar and the window's title bar, and around it the
// frame and the desktop's panels, which the available area may not count.
constexpr int kRoomAbove = 48;
constexpr int kRoomAround = 16;

Rect StartBounds()
{
    QRect screen(0, 0, kStartPlace + kStartWidth, kStartPlace + kStartHeight);
    if (const QScreen* primary = QGuiApplication::primaryScreen())
        screen = primary->availableGeometry();
    const int left = std::clamp<int>(screen.width() - kRoomAround - kStartWidth, kRoomAround, kStartPlace);
    const int top = std::clamp<int>(screen.height() - kRoomAround - kStartHeight, kRoomAbove, kStartPlace);
    const int width = std::clamp<int>(screen.width() - kRoomAround - left, kMinWidth, kStartWidth);
    const int height = std::clamp<int>(screen.height() - kRoomAround - top, kMinHeight, kStartHeight);
    return Rect{int16_t(screen.top() + top), int16_t(screen.left() + left),
                int16_t(screen.top() + top + height), int16_t(screen.left() + left + width)};
}

}  // namespace

namespace {

// The formats column's scroll area is never narrower than the column with the scroll bar beside it: the
// bar takes its width from the scroll area, never from the rows' names.
class FormatsColumnScroller : public QScrollArea {
public:
    QSize minimumSizeHint() const override
    {
        const QWidget* column = widget();
        const int columnWidth =
            column != nullptr ? std::max(column->minimumWidth(), column->minimumSizeHint().width()) : 0;
        return {columnWidth + BarWidth(), QScrollArea::minimumSizeHint().height()};
    }
    int BarWidth() const { return style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this); }
};

// The formats column scrolls as a whole in a window too short for its rows and a mode's options: the
// rows are never squeezed under the options, and the last of them stays in reach.
void ScrollFormatsColumn(QSplitter& divider)
{
    QWidget* column = divider.widget(0);
    if (column == nullptr)
        return;
    auto* scroller = new FormatsColumnScroller;
    scroller->setObjectName(QStringLiteral("FomS"));
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setWidgetResizable(true);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->setMaximumWidth(column->maximumWidth() + scroller->BarWidth());
    divider.replaceWidget(0, scroller);
    scroller->setWidget(column);
}

}  // namespace

void CVeskoDoc::BuildWindow()
{
    const Rect bounds = StartBounds();
    auto* window = new CWindow(&bounds, false, CWindow::kDocumentProc, true, true, this);
    SetWindow(window);
    window->SetWindowPositionPrefsPropertyName(TCFString(QStringLiteral("main window position")));
    window->SetWindowSizePrefsPropertyName(TCFString(QStringLiteral("main window size")));
    const Rect limits{kMinHeight, kMinWidth, kMaxHeight, kMaxWidth};
    window->SetSizeRect(&limits);

    // The drawer lists its formats as it is made from the nib.
    CMainFormatsTable::InstallOnce();
    std::unique_ptr<QWidget> nib = UIBCarbonRuntime::CreateWindowFromNib(
        TCFString(QStringLiteral("VeskoMain")), TCFString(QStringLiteral("Main")));
    QWidget* holder = window->GetWidget() != nullptr ? window->GetWidget() : window->GetMacWindow();
    fViews = std::make_unique<CMainWindowViews>();
    fViews->root = nib.release();
    fViews->root->setParent(holder);
    fViews->root->setWindowFlags(Qt::Widget);
    QLayout* layout = holder->layout() != nullptr ? holder->layout() : new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(fViews->root);
    fViews->root->show();

    fViews->formats = GetTViewFromControl<TVeskoFormatsSelectorView>(GetHIView(kFormatsList, true), false);
    fViews->divider = qobject_cast<QSplitter*>(GetHIView(kDivider, true).Get());
    fViews->recorderName = qobject_cast<QLabel*>(GetHIView(kRecorderName, true).Get());
    if (fViews->formats == nullptr || fViews->divider == nullptr || fViews->recorderName == nullptr)
        LException::Throw(kErrNilPointer);
    fViews->recorderName->setMinimumWidth(kRecorderNameMinWidth);
    // How full the disc will be is measured once a job has a source; until then there is nothing to show.
    InstallFillIndicator();
    fViews->recorderNameShortener = new KeepElided(fViews->recorderName);
    fViews->divider->setStretchFactor(0, 0);
    fViews->divider->setStretchFactor(1, 1);
    fViews->divider->setSizes({kFormatsMinWidth, kStartWidth});
    CreateWindowContents();
    ScrollFormatsColumn(*fViews->divider);
    UpdateRecorderPane();
    window->SetTitle(TCFString(QStringLiteral("Quilvar")));
}

void CVeskoDoc::CreateWindowContents()
{
    fViews->formatsReporter = std::make_unique<CMainFormatsReporter>(*this);
    fViews->formats->SetVeskoDoc(fViews->formatsReporter.get());
    // Its rows never change, so its height is set once; the options below take what is left.
    fViews->formats->GetView()->setFixedHeight(int(fViews->formats->Frame().Height()));
    // The bottom buttons that a mode takes over send their signatures as commands; the mode or the
    // document carries them out. The player's buttons are the track player's own.
    for (const uint32_t signature :
         {uint32_t(FourCharCode("6Add")), uint32_t(FourCharCode("6Rmv")), uint32_t(FourCharCode("6Imp")),
          uint32_t(FourCharCode("6Exp")), uint32_t(FourCharCode("6Inf")), uint32_t(FourCharCode("6DvX"))})
        if (auto* button = qobject_cast<QAbstractButton*>(GetHIView(THIViewID{signature, 0}, false).Get()))
            QObject::connect(button, &QAbstractButton::clicked, button,
                             [this, signature] { ProcessHICommand(signature); });
    if (auto* eject = qobject_cast<QAbstractButton*>(GetHIView(kEjectButton, true).Get()))
        QObject::connect(eject, &QAbstractButton::clicked, eject, [] {
            try {
                if (gApplication != nullptr)
                    gApplication->DoCommand(cmdEject);
            } catch (...) {
                ReportHandlerException(std::current_exception());
            }
        });
    if (auto* write = qobject_cast<QAbstractButton*>(GetHIView(kWriteButton, true).Get()))
        QObject::connect(write, &QAbstractButton::clicked, write,
                         [this] { ProcessHICommand(uint32_t(FourCharCode("6Rec"))); });
    fFillDirty = true;
    fFormatsDirty = true;
}

CHIView CVeskoDoc::GetHIView(const THIViewID& id, bool required)
{
    if (!fViews || fViews->root == nullptr) {
        if (required)
            LException::Throw(kErrNilPointer);
        return CHIView();
    }
    return CHIView(fViews->root).FindSubview(id, required);
}

void CVeskoDoc::SetHIViewVisible(const THIViewID& id, bool visible)
{
    CZivaCommonDoc::SetHIViewVisible(id, visible);
}

CPane* CVeskoDoc::GetCenterPane()
{
    // The classic panes of the data and audio kinds would live here; this product makes none.
    return nullptr;
}

CPane* CVeskoDoc::CreateNewContentPane(int16_t)
{
    return nullptr;
}

int16_t CVeskoDoc::GetDiscType() const
{
    return fDisc != nullptr ? fDisc->GetDiscType() : 0;
}

int32_t CVeskoDoc::GetDiscSubtype()
{
    return fDisc != nullptr ? fDisc->GetDiscSubtype() : 0;
}

CDisc* CVeskoDoc::PeekDiscForType(int16_t type) const
{
    return type >= 1 && type <= kLastDiscType ? fDiscs[size_t(type)].get() : nullptr;
}

CDisc* CVeskoDoc::GetDiscForType(int16_t type)
{
    if (type < 1 || type > kLastDiscType)
        return nullptr;
    std::unique_ptr<CDisc>& slot = fDiscs[size_t(type)];
    if (!slot) {
        slot.reset(UDisc::NewDisc(type));
        // What a kind of disc sets up for itself is no change of the user's.
        if (slot)
            slot->SetChanged(false);
    }
    return slot.get();
}

CV5UIController* CVeskoDoc::GetUIControllerForType(int16_t type)
{
    const MainDiscType what = DescribeDiscType(type);
    return what.controller ? GetController(*what.controller) : nullptr;
}

bool CVeskoDoc::IsQuilvarDeviceDiscType() const
{
    return FormatsTabOfDiscType(GetDiscType()) == 2;
}

int16_t CVeskoDoc::GetLastTypeOfTab(int32_t tab) const
{
    return tab >= 0 && tab < int32_t(fLastTypeOfTab.size()) ? fLastTypeOfTab[size_t(tab)] : 0;
}

void CVeskoDoc::DoSetFormatTab(int32_t tab)
{
    if (tab == 1 || tab == 2)
        SetDiscType(fLastTypeOfTab[size_t(tab)]);
}

void CVeskoDoc::SetDiscType(int16_t type)
{
    if (type < 1 || type > kLastDiscType)
        LException::Throw(kErrParam);
    if (fDisc != nullptr && fDisc->GetDiscType() == type && fController != nullptr) {
        UpdateWatermark(fDisc->GetDiscSubtype(), true);
        return;
    }
    // A type the factory refuses shows the copy from a disc, with the disc that type already has:
    // the disc on show and its tracks are never replaced by a fresh one. The kinds the write path makes
    // for itself are never shown.
    CDisc* disc = UDisc::DiscTypeSupported(type) ? GetDiscForType(type) : nullptr;
    if (disc == nullptr) {
        type = kFallbackDiscType;
        disc = GetDiscForType(type);
        if (disc == nullptr)
            LException::Throw(kErrUnimplemented);
        if (disc == fDisc && fController != nullptr) {
            UpdateWatermark(fDisc->GetDiscSubtype(), true);
            UpdateFormatsDrawer();
            return;
        }
    }
    CV5UIController* controller = GetUIControllerForType(type);
    if (controller == nullptr)
        controller = GetController(EModeController::kOther);

    CDisc* const previousDisc = fDisc;
    CV5UIController* const previousController = fController;
    if (previousController != nullptr && previousController != controller)
        previousController->SwapOut(false);
    try {
        fDisc = disc;
        fController = controller;
        fContentPane = CreateNewContentPane(type);
        CPane* gopher = controller->SwapIn();
        const bool ownGUI = bool(controller->GetCustomGUI());
        SetHIViewVisible(kClassicPaneHost, !ownGUI);
        SetHIViewVisible(mainviews::kCustomGUIContainer, ownGUI);
        controller->TakeCommands(gopher);
    } catch (...) {
        // The window goes back to what it showed; the new type's disc stays in its table entry.
        controller->SwapOut(false);
        fDisc = previousDisc;
        fController = previousController;
        if (previousController != nullptr && previousController != controller)
            previousController->SwapIn();
        throw;
    }
    if (previousDisc != nullptr && previousDisc != disc) {
        if (gPrefs != nullptr)
            gPrefs->SetDiscType(type);
        // The options go with the user to the new kind of disc; carrying them changes nothing of it.
        tDiscOptions options;
        previousDisc->GetDiscOptions(&options);
        const bool changed = disc->WasChanged(GetFile() != nullptr);
        disc->SetDiscOptions(&options);
        if (!changed)
            disc->SetChanged(false);
    }
    UpdateWatermark(disc->GetDiscSubtype(), true);
    if (const int32_t tab = FormatsTabOfDiscType(type); tab != 0)
        fLastTypeOfTab[size_t(tab)] = type;
    UpdateWriteButton();
    AdjustWindowTitle();
    UpdateFormatsDrawer();
    fFillDirty = true;
    fFormatsDirty = true;
    if (auto* application = dynamic_cast<CZivaCommonApp*>(gApplication))
        application->InformMediaBrowserDiskTypeHasChanged();
}

void CVeskoDoc::SetDiscSubtype(int32_t subtype, bool markModified)
{
    if (fDisc == nullptr)
        return;
    // A subtype with a row of its own belongs to that row's disc type; one without a row (the table
    // answers for its first row then) is no claim on a type, and the disc keeps its own.
    const MainFormat* format = CMainFormatsTable::Find(subtype);
    const bool ownRow = CMainFormatsTable::IsDiscSubtype(subtype);
    if (format != nullptr || ownRow) {
        const int16_t type =
            int16_t(format != nullptr ? format->discType : UDiscSubType::DiscTypeFromDiscSubtype(subtype));
        if (type != fDisc->GetDiscType())
            SetDiscType(type);
    }
    // The drawer's rows of a disc type without a subtype of its own name only the type.
    if (format != nullptr && !ownRow) {
        UpdateFormatsDrawer();
        return;
    }
    if (fDisc->GetDiscSubtype() != subtype) {
        const bool changed = fDisc->WasChanged(true);
        fDisc->SetDiscSubtype(subtype);
        if (!markModified)
            fDisc->SetChanged(changed);
        AdjustWindowTitle();
        RefreshContentsPane(false, true);
        UpdateFormatsDrawer();
        fFormatsDirty = true;
    }
    fFillDirty = true;
    UpdateWatermark(subtype, true);
}

void CVeskoDoc::UpdateWatermark(int32_t, bool)
{
    // The window has no watermark view yet; the mode's own page says what it is.
}

void CVeskoDoc::UpdateFormatsDrawer()
{
    if (fViews && fViews->formats != nullptr && fDisc != nullptr) {
        const MainFormat* row = CMainFormatsTable::RowForDisc(fDisc->GetDiscType(), fDisc->GetDiscSubtype());
        fViews->formats->SetSelectedSubtype(row != nullptr ? row->subtype : 0, true);
    }
    if (fController != nullptr)
        fController->UpdateFormatsDrawer();
}

void CVeskoDoc::RefreshContentsPane(bool recreate, bool refreshController)
{
    if (fController != nullptr) {
        if (recreate)
            fController->TakeCommands(fController->SwapIn());
        if (refreshController)
            fController->RefreshContentsPane();
    }
    fFillDirty = true;
}

void CVeskoDoc::AdjustWindowTitle()
{
    CWindow* window = GetWindow();
    if (window == nullptr)
        return;
    // The desktop adds the application's name to a window's own: the window names what it shows.
    TCFString title(QStringLiteral("Quilvar"));
    if (auto* application = dynamic_cast<CZivaCommonApp*>(gApplication);
        application != nullptr && !application->GetAppName().Ref().isEmpty())
        title = application->GetAppName();
    if (FileIsOfShownDisc())
        title = GetName();
    else if (const TFSSpec& source = GetSource(); !source.GetPOSIXPath().empty())
        title = TCFString(QFileInfo(QString::fromStdString(source.GetPOSIXPath())).fileName());
    // A modified window keeps the place of its mark.
    if (window->GetMacWindow() != nullptr && window->GetMacWindow()->isWindowModified())
        title = TCFString(title.Ref() + QStringLiteral("[*]"));
    window->SetTitle(title);
}

void CVeskoDoc::UpdateRecorderPane()
{
    if (!fViews || fViews->recorderName == nullptr)
        return;
    TCFString text;
    bool withRecorder = false;
    if (fRecorderPaneScanning) {
        text = TCFString(kRecorderPaneList, kScanningIndex);
    } else if (gRecorder != nullptr) {
        withRecorder = true;
        TCFString name;
        TCFString detail;
        gRecorder->GetDescription(name, detail);
        // The name, then its detail and the simulation mark, each after the separator.
        const QString separator =
            QStringLiteral(" %1 ").arg(TCFString(kRecorderPaneList, kDetailSeparatorIndex).Ref());
        QString shown = name.Ref();
        if (!detail.Ref().isEmpty() && UDevices::GetDeviceBusType(gRecorder->GetDeviceRef()) != 1)
            shown += separator + detail.Ref();
        if (CRecorder::GetSimulationMode() && !gRecorder->IsVirtual())
            shown += separator + TCFString(kRecorderPaneList, kSimulationIndex).Ref();
        text = TCFString(shown);
    } else {
        text = TCFString(kDocumentMessagesList, kNoRecorderNameIndex);
    }
    QLabel* label = fViews->recorderName;
    label->setToolTip(text.Ref());
    fViews->recorderNameShortener->Apply();
    label->setStyleSheet(fRecorderPaneScanning ? QStringLiteral("color: rgb(250, 0, 0);") : QString());
    SetHIViewVisible(kEjectButton, withRecorder && CanShowRecorderPaneIcon());
}

QWidget* CVeskoDoc::GetWindowWidget() const
{
    return GetWindow() != nullptr ? GetWindow()->GetMacWindow() : nullptr;
}

bool CVeskoDoc::IsFormatsWidthStorable(double width)
{
    return width >= kFormatsMinWidth && width <= kFormatsMaxWidth;
}

void CVeskoDoc::SaveMainWindowFormatsWidth()
{
    if (!fViews || fViews->divider == nullptr || gPrefs == nullptr)
        return;
    const QList<int> sizes = fViews->divider->sizes();
    if (!sizes.isEmpty() && IsFormatsWidthStorable(sizes.front()))
        gPrefs->SetMainWindowFormatsWidth(sizes.front());
}

void CVeskoDoc::OpenFile(const TFSSpec& spec)
{
    if (IsProjectFile(spec)) {
        OpenDisc(spec);
        return;
    }
    const QString path = QString::fromStdString(spec.GetPOSIXPath());
    const QFileInfo info(path);
    int16_t type = 0;
    if (info.isDir() && IsVideoTSFolder(path))
        type = 24;
    else if (info.isFile() && UDiscImage::IsDiskImageSpec(spec))
        type = 23;
    if (type == 0) {
        // Told here, in words of its own; the caller only learns that nothing was opened.
        AlertParams params;
        params[0] = TCFString(info.fileName());
        UMessenger::PostError(kOpenMessagesList, kNotASourceIndex, params);
        LException::Throw(kErrQuietCancel);
    }
    SetDiscType(type);
    SetSource(spec);
}

const TFSSpec& CVeskoDoc::GetSource() const
{
    static const TFSSpec kNone;
    const auto found = fSources.find(GetDiscType());
    return found != fSources.end() ? found->second : kNone;
}

void CVeskoDoc::SetSource(const TFSSpec& spec)
{
    fSources[GetDiscType()] = spec;
    AdjustWindowTitle();
}

void CVeskoDoc::ForgetSource()
{
    fSources.erase(GetDiscType());
}

bool CVeskoDoc::Close(bool quitting)
{
    if (fWriting) {
        AskToStopAndClose();
        return false;
    }
    SaveMainWindowFormatsWidth();
    if (!CZivaCommonDoc::Close(quitting))
        return false;
    // Closing the main window ends the program.
    if (auto* application = dynamic_cast<CZivaCommonApp*>(gApplication))
        application->StopRunning();
    return true;
}
