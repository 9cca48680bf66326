/*
 * Runs the page of one copy mode: it builds the widgets, owns the items that hold the jobs, and
 * turns chosen or dropped sources into a job. Chosen files go through AddFiles and OpenFSSpec to
 * AssignVideoTSSpec, which fills the first item; dropped ones go to the document's OpenFile when
 * the document has one. UpdateSummary is the common end of these changes and brings items, texts,
 * fill indicator and host into step. The document is reached by dynamic_cast, and GetHost throws
 * where the others do without. Sources are not cleared by command, nor drops taken, while the host
 * is writing.
 */
#include "dvdcopy/ui/CVUIControllerQuilvar.h"

#include "dvdcopy/ui/CQuilvarSourceTable.h"
#include "dvdcopy/ui/SourceFileTypes.h"

#include "browser/ui/drags/UMediaBrowser.h"
#include "browser/ui/sources/CMediaBrowserSource.h"
#include "core/LException.h"
#include "core/prefs/CVeskoPrefs.h"
#include "core/ui/UMessenger.h"
#include "disc/CDisc.h"
#include "disc/DiscTypes.h"
#include "dvdcopy/CQuilvarDisc.h"
#include "dvdcopy/ui/CQuilvarDiscNameFilter.h"
#include "dvdcopy/ui/QuilvarUIStrings.h"
#include "framework/app/CApplication.h"
#include "framework/app/CBureaucrat.h"
#include "framework/app/CDocument.h"
#include "framework/app/Globals.h"
#include "framework/text/CTask.h"
#include "mainwindow/StSetBusy.h"
#include "platform/VolumeEvents.h"
#include "platform/windowing/Choosers.h"
#include "views/dnd/CDropArea.h"
#include "views/dnd/TDropContainerView.h"
#include "views/images/UMediaBrowserItems.h"

#include <QApplication>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {

using namespace quilvarlabels;

constexpr int kIconSize = 48;
// Room between the title label and the name field.
constexpr int kTitleGap = 8;

QString Label(int16_t index)
{
    return TCFString(kQuilvarLabelsList, index).Ref();
}

// The parameter goes into slot 0 of the alert's parameters; without one the slot holds an empty
// string.
void PostLabel(int16_t index, const TCFString& param = TCFString())
{
    AlertParams params;
    params[0] = param;
    UMessenger::PostError(kQuilvarLabelsList, index, params);
}

// The object name matters beyond styling: AddControllerSpecificGUI finds the icon label again by
// it. The parent owns the label.
QLabel* NamedLabel(const char* name, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

// The area that takes dropped folders and files and hands them to the mode as if opened. The mode is
// its filter: nothing is taken while a disc is written.
class CQuilvarDropView : public TDropContainerView {
public:
    static constexpr const char* kClassID = "com.quilvar.dvdcopy.DropView";
    static constexpr ControlKind kControlKind{uint32_t(platform::FourCharCode("Qlvr")),
                                              uint32_t(platform::FourCharCode("Drop"))};
    static constexpr bool kDragFlag = true;
    CQuilvarDropView(QWidget* view, bool dragAndDrop) : TDropContainerView(view, dragAndDrop) {}

    // The view borrows the controller. Until this is called, DropData ignores what is dropped.
    void SetController(CVUIControllerQuilvar* controller) { fController = controller; }

    void DropData(const std::shared_ptr<CDropData>& data) override
    {
        // The write may have begun between the drag's acceptance and its delivery.
        if (fController == nullptr || data == nullptr || !fController->DropContainerDropFilter(data.get()))
            return;
        // No exception may leave the event loop: a failure is told like any other.
        try {
            fController->DoAcceptDropData(data.get());
        } catch (...) {
            ReportHandlerException(std::current_exception());
        }
    }

private:
    CVUIControllerQuilvar* fController = nullptr;
};

// The first item of a media-browser drop, found through its source's id; no source when the drop holds
// no item or the item's source has gone.
struct SDroppedItem {
    // Kept beside the pointer so that the source can be looked up again after work that may have
    // closed it.
    uint64_t sourceID = 0;
    CMediaBrowserSource* source = nullptr;
    Int64 id = kMediaBrowserNoItem;
    // Chooses between the source's list calls and its item calls, as list and item ids are asked
    // about separately.
    bool isList = false;
};

// The first item stands for the whole drop; further ones are not looked at here. The result may
// carry an id and yet a null source, so callers test the source first.
SDroppedItem FirstDroppedItem(const CDropData& data)
{
    SDroppedItem dropped;
    const std::vector<MediaBrowserItem> items = UMediaBrowserItems::ItemsOf(data);
    if (items.empty())
        return dropped;
    dropped.sourceID = items.front().sourceID;
    dropped.source = CMediaBrowserSource::FindLiveSource(dropped.sourceID);
    dropped.id = Int64(int64_t(items.front().itemID));
    dropped.isList = items.front().container;
    return dropped;
}

// The source must not be null: it is used without a test, and both callers check it beforehand.
bool HasVideoTS(const SDroppedItem& item)
{
    return item.isList ? item.source->ListHasVIDEO_TS(item.id) : item.source->ItemHasVIDEO_TS(item.id);
}

// Wraps work started by Qt signals or the volume listener, where no caller could handle an
// exception. The failure is reported and ends here, so the code after the call runs on as if the
// action had succeeded.
void CallSafely(const std::function<void()>& action)
{
    try {
        action();
    } catch (...) {
        ReportHandlerException(std::current_exception());
    }
}

}  // namespace

namespace {
// The menu commands and the main window's Add and Remove buttons.
constexpr int32_t kCmdClear = 21;
constexpr int32_t kCmdSelectAll = 23;
constexpr int32_t kCmdAddSource = 25006;
constexpr int32_t kCmdRemoveSource = 25007;
}  // namespace

// Static storage lets SwapIn pass a span over this array without copying it.
const uint32_t kStealTheseButtonsQuilvarDeviceFiles[2] = {uint32_t(platform::FourCharCode("6Add")),
                                                          uint32_t(platform::FourCharCode("6Rmv"))};

CVUIControllerQuilvar::CVUIControllerQuilvar(CV5Document& document, int32_t discType,
                                             const TCFString& modeViewName, const QIcon& modeIcon)
    : CV5UIController(document, false, {}), fDiscType(discType), fModeViewName(modeViewName),
      fModeIcon(modeIcon)
{
    // The listener captures this, so the handle is kept and the destructor takes the listener off.
    // An event other than kMounted goes to the unmount handler, and the handlers' results are not
    // used.
    fVolumeListener = platform::AddVolumeListener([this](platform::VolumeEvent event, int16_t refNum) {
        CallSafely([&] {
            if (event == platform::VolumeEvent::kMounted)
                HandleVolumeMountedEvent(refNum);
            else
                HandleVolumeUnmountedEvent(refNum);
        });
    });
}

CVUIControllerQuilvar::~CVUIControllerQuilvar()
{
    // The listener goes first, so that no volume event reaches a controller whose items are being
    // destroyed. The items are then cleared by hand while the controller's own members still
    // exist, because each item was built with a reference to it.
    platform::RemoveVolumeListener(fVolumeListener);
    fItems.clear();
}

// For callers that cannot work without a mode host: it throws instead of answering null.
// UpdateSummary and the drop filter cast for themselves, so that a document of another kind is no
// error there.
IQuilvarModeHost& CVUIControllerQuilvar::GetHost() const
{
    auto* host = dynamic_cast<IQuilvarModeHost*>(&GetDocument());
    if (host == nullptr)
        LException::Throw(kErrNilPointer);
    return *host;
}

// The answer is handed to each new item and also decides the explanation in the background text
// and whether the compression preference counts.
bool CVUIControllerQuilvar::IsDeviceExportType() const
{
    switch (fDiscType) {
    case kDiscTypeCopyDiscToDevice:
    case kDiscTypeCopyImageToDevice:
    case kDiscTypeCopyFolderToDevice:
    case kDiscTypeBatchToDevice:
    case kDiscTypeExportToDevice: return true;
    default: return false;
    }
}

QIcon CVUIControllerQuilvar::GenericFolderIcon()
{
    return QFileIconProvider().icon(QFileIconProvider::Folder);
}

QIcon CVUIControllerQuilvar::GenericImageIcon()
{
    // The desktop's picture of a disc image, else of an optical disc: never that of a blank document.
    const QIcon disc = QIcon::fromTheme(QStringLiteral("media-optical"),
                                        QApplication::style()->standardIcon(QStyle::SP_DriveCDIcon));
    return QIcon::fromTheme(QStringLiteral("application-x-cd-image"), disc);
}

// The file is not examined here: each image gets the same generic picture.
QIcon CVUIControllerQuilvar::ImageIcon(const TFSSpec&)
{
    return GenericImageIcon();
}

QIcon CVUIControllerQuilvar::GenericDiscIcon()
{
    return QFileIconProvider().icon(QFileIconProvider::Drive);
}

// ---- the page

void CVUIControllerQuilvar::CreateCustomGUI()
{
    // The order of the steps matters. The page needs its layout before BuildTitleLine adds to it,
    // and fDrop must be set before BuildModeView, which uses it as parent. The mode's own widgets
    // come last, once the named widgets they look up exist.
    const CHIView container = GetCustomGUIContainer();
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("QlvV"));
    auto* layout = new QVBoxLayout(page);
    BuildTitleLine(page);
    const CHIView dropView = CreateTView<CQuilvarDropView>(nullptr, nullptr);
    auto* const dropTarget = GetTViewFromControl<CQuilvarDropView>(dropView, true);
    QWidget* const drop = dropView.Get();
    drop->setObjectName(QStringLiteral("Drop"));
    dropTarget->SetController(this);
    dropTarget->ActivateInterface(TView::kDragAndDrop);
    // The two flavors match the two branches of DoAcceptDropData: media-browser items are resolved
    // through their source, files are opened directly.
    dropTarget->AcceptFlavors({flavors::kFiles, flavors::kMediaBrowserItems});
    // Makes DropContainerDropFilter the test for a drag over this view; DropData runs the same
    // test again on delivery.
    dropTarget->SetAcceptFilterClass(this);
    auto* dropLayout = new QVBoxLayout(drop);
    dropLayout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(drop, 1);
    fPage = page;
    fDrop = drop;
    // A mode without a view name gets no source picker, so the icon, the name caption and the
    // eject button are then missing from the page.
    if (!fModeViewName.Ref().isEmpty())
        dropLayout->addWidget(BuildModeView());
    fBackground = NamedLabel("BEtt", drop);
    fBackground->setWordWrap(true);
    fBackground->setAlignment(Qt::AlignCenter);
    fBackground->setEnabled(false);
    dropLayout->addWidget(fBackground);
    // The busy box floats over the page, outside its layout.
    auto* busy = NamedLabel("BUSY", page);
    busy->setText(Label(kBusy));
    busy->setAlignment(Qt::AlignCenter);
    busy->setAutoFillBackground(true);
    busy->setFrameShape(QFrame::StyledPanel);
    // No layout sizes this label, so it is sized by hand. The margins count on both sides: a hint
    // of 100 by 20 becomes 148 by 44.
    busy->resize(busy->sizeHint().grownBy(QMargins(24, 12, 24, 12)));

    if (container->layout() != nullptr)
        container->layout()->addWidget(page);
    else
        page->setParent(container.Get());
    // Registered before the try block, so that DestroyCustomGUI has a page to take down if a later
    // step throws.
    SetCustomGUI(CHIView(page));
    try {
        AddControllerSpecificGUI(page, drop);
        // Added after the mode's own widgets, so the spare room falls below them.
        dropLayout->addStretch(1);
        SetUpBusyBox();
    } catch (...) {
        // The half-built page is removed before the exception goes on to the caller.
        DestroyCustomGUI();
        throw;
    }
}

void CVUIControllerQuilvar::BuildTitleLine(QWidget* page)
{
    auto* line = new QHBoxLayout;
    line->setSpacing(kTitleGap);
    fStaticTitle = NamedLabel("TitL", page);
    fTitleLabel = NamedLabel("Titl", page);
    QFont font = fStaticTitle->font();
    font.setBold(true);
    // A title font of 10 points becomes 12. The name field takes the same font, so title and name
    // read as one line.
    font.setPointSizeF(font.pointSizeF() * 1.2);
    fStaticTitle->setFont(font);
    fTitleLabel->setFont(font);
    fName = new QLineEdit(page);
    fName->setObjectName(QStringLiteral("Name"));
    fName->setFont(font);
    CQuilvarDiscNameFilter::Attach(CHIView(fName.data()));
    fTitleLabel->setBuddy(fName);
    // The field is written back after the commit, because CommitInlineEditData may change the
    // text: a blank entry returns as the disc's present name or the default one.
    QObject::connect(fName.data(), &QLineEdit::editingFinished, fName.data(), [this] {
        CallSafely([this] {
            TCFString text(fName->text());
            CommitInlineEditData(text);
            fName->setText(text.Ref());
        });
    });
    line->addWidget(fStaticTitle);
    line->addWidget(fTitleLabel);
    line->addWidget(fName, 1);
    line->addStretch(0);
    // The cast holds because CreateCustomGUI gives the page a QVBoxLayout before it calls this.
    static_cast<QVBoxLayout*>(page->layout())->addLayout(line);
}

QWidget* CVUIControllerQuilvar::BuildModeView()
{
    // Parented to fDrop, which must already be set. The caller places the returned widget in the
    // drop area's layout.
    auto* mode = new QWidget(fDrop);
    mode->setObjectName(QStringLiteral("Cont"));
    auto* row = new QHBoxLayout(mode);
    auto* icon = NamedLabel("Cicn", mode);
    icon->setFixedSize(kIconSize, kIconSize);
    auto* caption = NamedLabel("Crfr", mode);
    caption->setText(Label(kSourceLabel));
    QWidget* const name = NewSourceNameCaption(mode, false);
    name->setMinimumWidth(120);
    auto* select = new QPushButton(Label(kChooseButton), mode);
    select->setObjectName(QStringLiteral("CSel"));
    auto* eject = new QPushButton(Label(kMountButton), mode);
    eject->setObjectName(QStringLiteral("CEje"));
    // Just the image selector shows this button. It starts disabled and waits for SetEjectEnabled.
    eject->setVisible(fModeViewName.Ref() == QLatin1String("ImageSelector"));
    eject->setEnabled(false);
    fEject = eject;
    // Both buttons send a command instead of calling the action, so a click takes the same path
    // through ProcessHICommand as the command itself, including the fallback to the base class.
    QObject::connect(select, &QPushButton::clicked, select,
                     [this] { CallSafely([this] { ProcessHICommand(quilvarviews::kSelectCommand); }); });
    QObject::connect(eject, &QPushButton::clicked, eject,
                     [this] { CallSafely([this] { ProcessHICommand(quilvarviews::kEjectCommand); }); });
    row->addWidget(icon);
    row->addWidget(caption);
    row->addWidget(name, 1);
    row->addWidget(select);
    row->addWidget(eject);
    fModeView = mode;
    return mode;
}

void CVUIControllerQuilvar::AddControllerSpecificGUI(QWidget*, QWidget* drop)
{
    CQuilvarIconAndName iconAndName;
    // Object names are matched by case, so this does not find the fixed caption, which is named
    // "Crfr". Both lookups give null when the page has no mode view.
    iconAndName.name = drop->findChild<QWidget*>(QStringLiteral("CRFr"));
    iconAndName.icon = drop->findChild<QLabel*>(QStringLiteral("Cicn"));
    AddQuilvarItem(drop, iconAndName);
}

// The items are held by pointer, so the returned reference stays good when the list grows, until
// that item is removed. A new item starts with the mode's icon and the nothing-selected name.
CQuilvarItem& CVUIControllerQuilvar::AddQuilvarItem(QWidget* container,
                                                    const CQuilvarIconAndName& iconAndName)
{
    auto item = std::make_unique<CQuilvarItem>(*this, IsDeviceExportType());
    item->Init(container, iconAndName);
    item->SetIconRef(fModeIcon);
    item->SetDisplayName(TCFString(kQuilvarLabelsList, kNothingSelected));
    fItems.push_back(std::move(item));
    return *fItems.back();
}

void CVUIControllerQuilvar::RemoveQuilvarItem(int index)
{
    // An index outside the list is ignored: with two items, 2 and -1 both change nothing.
    if (index < 0 || index >= int(fItems.size()))
        return;
    fItems.erase(fItems.begin() + index);
    // The disc keeps the job it was handed last, with its analyser: it must not keep the one that
    // went. It takes the last job left, or none.
    CQuilvarBaseDisc* const disc = GetQuilvarBaseDisc();
    if (disc == nullptr)
        return;
    if (!fItems.empty())
        fItems.back()->UpdateDiscsDetails();
    else
        disc->SetQuilvarDetails(CQuilvarDetails(IsDeviceExportType()), nullptr);
}

void CVUIControllerQuilvar::DestroyCustomGUI()
{
    // The items live on with their sources; only their views go with the page.
    for (const std::unique_ptr<CQuilvarItem>& item : fItems)
        item->SwapOut(true);
    CV5UIController::DestroyCustomGUI();
}

CPane* CVUIControllerQuilvar::SwapIn()
{
    // Types 31 to 34 pass the two button codes. Other types pass an empty span, so a mode does not
    // keep the codes of another.
    SetStealTheseButtons(fDiscType >= 31 && fDiscType <= 34
                             ? std::span<const uint32_t>(kStealTheseButtonsQuilvarDeviceFiles)
                             : std::span<const uint32_t>());
    CPane* pane = CV5UIController::SwapIn();
    UpdateTexts();
    for (const std::unique_ptr<CQuilvarItem>& item : fItems) {
        // Handing over the details in list order leaves the disc with the last item's job, the
        // same one RemoveQuilvarItem falls back to.
        item->UpdateDiscsDetails();
        item->SwapIn();
    }
    AdjustButtons();
    // Comes last, since it ends in UpdateSummary, which reads the items swapped in above.
    RefreshContentsPane();
    return pane;
}

void CVUIControllerQuilvar::SwapOut(bool destroy)
{
    for (const std::unique_ptr<CQuilvarItem>& item : fItems)
        item->SwapOut(destroy);
    CV5UIController::SwapOut(destroy);
}

void CVUIControllerQuilvar::RefreshContentsPane()
{
    CV5UIController::RefreshContentsPane();
    UpdateSummary();
}

int32_t CVUIControllerQuilvar::ProcessHICommand(uint32_t command)
{
    // Starts as not handled, so an unknown command reaches the base class, and so does one that
    // DoEjectSource declines. DoSelectSource answers 0 even when the chooser is cancelled, which
    // keeps the base class from handling it a second time.
    int32_t result = kEventNotHandledErr;
    if (command == quilvarviews::kEjectCommand)
        result = DoEjectSource();
    else if (command == quilvarviews::kSelectCommand)
        result = DoSelectSource();
    if (result == kEventNotHandledErr)
        result = CV5UIController::ProcessHICommand(command);
    return result;
}

void CVUIControllerQuilvar::DoCommand(int32_t command)
{
    switch (command) {
    case kCmdSelectAll:
        if (fTable != nullptr)
            fTable->SelectAll(false);
        return;
    case kCmdAddSource:
    case kCmdClear:
    case kCmdRemoveSource:
        // Nothing changes the job while its disc is written.
        if (GetHost().IsWriting())
            return;
        if (command == kCmdAddSource)
            DoSelectSource();
        else
            ClearUndoably();
        return;
    default: CV5UIController::DoCommand(command);
    }
}

// ---- texts

void CVUIControllerQuilvar::SetBackgroundAndTitleText(const TCFString& title, const TCFString& emptyText,
                                                      const TCFString& explanation)
{
    // A device export shares its page with a copy of the same source, not the copy's heading.
    int16_t device = 0;
    switch (fDiscType) {
    case kDiscTypeCopyDiscToDevice: device = kDeviceDiscTitle; break;
    case kDiscTypeCopyImageToDevice: device = kDeviceImageTitle; break;
    case kDiscTypeCopyFolderToDevice: device = kDeviceFolderTitle; break;
    case kDiscTypeBatchToDevice: device = kDeviceBatchTitle; break;
    case kDiscTypeExportToDevice: device = kDeviceCompilationTitle; break;
    default: break;
    }
    // Zero means that the type has no heading of its own, and the caller's title is used. A batch
    // to a device, for example, gets kDeviceBatchTitle whatever title was passed.
    fTitleText = device != 0 ? TCFString(kQuilvarLabelsList, device) : title;
    // SetTable copies this text and the explanation into the table, so they should be set before
    // the table is attached. UpdateTexts brings just the page's labels up to date.
    fEmptyTableText = emptyText;
    fTableExplanationText = explanation;
    UpdateTexts();
}

void CVUIControllerQuilvar::SetBackgroundTextVisible(bool visible)
{
    fBackgroundTextVisible = visible;
    UpdateTexts();
}

void CVUIControllerQuilvar::UpdateTexts()
{
    // Without a page there is nothing to fill. The stored texts stay and are used by the next call
    // that finds one.
    if (!fPage)
        return;
    if (fBackground) {
        // Builds up to three lines: the empty text, the explanation and the drop hint. A device
        // export leaves out the explanation, and with both texts empty the hint stands alone
        // without a leading line break.
        QString text = fEmptyTableText.Ref();
        if (!IsDeviceExportType() && !fTableExplanationText.Ref().isEmpty())
            text += QStringLiteral("\n") + fTableExplanationText.Ref();
        if (!text.isEmpty())
            text += QStringLiteral("\n");
        text += Label(kDropHint);
        fBackground->setText(text);
        fBackground->setVisible(fBackgroundTextVisible);
    }
    // Types 31 and 33 keep the fixed title even where TitleIsRenamable says yes. The static title
    // and the pair of label and name field are never visible together.
    const bool renamable = TitleIsRenamable() && fDiscType != 31 && fDiscType != 33;
    fStaticTitle->setVisible(!renamable);
    fTitleLabel->setVisible(renamable);
    fName->setVisible(renamable);
    if (!renamable) {
        fStaticTitle->setText(fTitleText.Ref());
        return;
    }
    fTitleLabel->setText(QString(Label(kTitleFormat)).replace(QStringLiteral("^0"), fTitleText.Ref()));
    const TCFString name = GetDiscName();
    // The default name is just displayed here. It is not written to the disc, whose name stays
    // empty.
    fName->setText(name.Ref().isEmpty() ? Label(kDefaultDiscName) : name.Ref());
}

// Nothing to adjust at this level; SwapIn and DoClear call it once the items have changed.
void CVUIControllerQuilvar::AdjustButtons() {}

void CVUIControllerQuilvar::SetEjectEnabled(bool enabled)
{
    if (fEject)
        fEject->setEnabled(enabled);
}

void CVUIControllerQuilvar::SetEjectTitleToMountOrUnmount(bool mount)
{
    if (fEject)
        fEject->setText(Label(mount ? kMountButton : kUnmountButton));
}

// ---- sources

bool CVUIControllerQuilvar::HasVideoTSSpec() const
{
    for (const std::unique_ptr<CQuilvarItem>& item : fItems)
        if (item->GetCache().HaveAnyValidSource())
            return true;
    return false;
}

bool CVUIControllerQuilvar::QuilvarCompressionDisabled() const
{
    // The preference does not apply to device exports, which therefore never report compression as
    // disabled. Missing preferences count as compression being on.
    if (IsDeviceExportType())
        return false;
    return gPrefs != nullptr && gPrefs->GetDisableQuilvarCompression();
}

bool CVUIControllerQuilvar::OpenFSSpec(const TFSSpec& spec)
{
    // Delivers waiting events before the source is taken, so other handlers can run at this point,
    // before the job has changed.
    QCoreApplication::processEvents();
    // Clears the mark of an earlier failure, so that SourceFailureShown afterwards speaks of this
    // source alone. AddFiles relies on that for each file.
    ForgetSourceFailure();
    bool result = HasVideoTSSpec();
    TFSSpec folder = spec;
    // Works on a copy, because the call may change the folder it is given. A source it refuses
    // never reaches the job.
    if (CQuilvarCache::NormalizeVideoTSSpec(&folder)) {
        result = AssignVideoTSSpec(folder, false);
        // The name changes just when the source joined the job, so a refused folder does not lend
        // the item its name.
        if (result)
            SetDisplayName(CQuilvarCache::GetDisplayNameForVideoTSSpec(folder));
    } else {
        result = false;
    }
    SetIconRef(result ? GenericFolderIcon() : fModeIcon);
    UpdateTexts();
    UpdateSummary();
    return result;
}

void CVUIControllerQuilvar::AddFiles(const std::vector<TFSSpec>& files)
{
    int failures = 0;
    TFSSpec failed;
    {
        // The inner block ends the busy state before an alert is posted. One refused file does not
        // stop the ones after it.
        StSetBusy busy(this, true);
        for (const TFSSpec& file : files)
            // A failure whose error the job has shown already gets no second alert.
            if (!OpenFSSpec(file) && !SourceFailureShown()) {
                ++failures;
                // Holds the latest failure, and is used just when there was exactly one. With
                // three files of which two fail unannounced, the alert gets the number 2 instead
                // of a name.
                failed = file;
            }
    }
    if (failures == 0)
        return;
    // The items that could not be opened, named when there is one.
    if (failures == 1)
        PostLabel(kNotAFolderSource, failed.GetName());
    else
        PostLabel(kSourceNotAdded, TCFString(QString::number(failures)));
}

int32_t CVUIControllerQuilvar::DoSelectSource()
{
    std::vector<TFSSpec> chosen;
    const TCFString title(kQuilvarLabelsList, kChooseFolderPrompt);
    const LFileTypeList types = SourceFileTypes();
    // Cancelling adds nothing and still answers 0, so the command counts as handled.
    if (UNavigation::AskChooseObjects(chosen, 0, &title, nullptr, 0, &types))
        AddFiles(chosen);
    return 0;
}

namespace {

// The name of Edit › Clear's task in the Edit menu's Undo item.
constexpr int16_t kClearTaskName = 1;

// Edit › Clear of a mode's sources: undone by opening the sources again with the titles and tracks that
// were chosen for them, redone by clearing them again.
class ClearSourceTask : public CTask {
public:
    // The task can outlive the mode it refers to, so it takes a weak pointer along with the
    // reference and tests it before the mode is used.
    ClearSourceTask(CVUIControllerQuilvar& mode, std::weak_ptr<bool> alive,
                    std::vector<CVUIControllerQuilvar::ClearedSource> sources)
        : CTask(kClearTaskName), fMode(mode), fAlive(std::move(alive)), fSources(std::move(sources))
    {
    }
    void Undo() override
    {
        CTask::Undo();
        if (!fAlive.expired())
            fReopened = fMode.Reopen(fSources);
    }
    void Redo() override
    {
        CTask::Undo();
        if (fAlive.expired())
            return;
        // The sources opened again are the last rows; those are what is cleared again.
        fMode.SelectLastSources(fReopened);
        // Calls DoClear and not ClearUndoably, which would post a second task while this one is
        // being redone.
        fMode.DoClear();
    }

private:
    CVUIControllerQuilvar& fMode;
    std::weak_ptr<bool> fAlive;
    std::vector<CVUIControllerQuilvar::ClearedSource> fSources;
    // How many sources the last Undo brought back, 0 or 1 as Reopen answers, and so how many rows
    // Redo selects.
    int32_t fReopened = 0;
};

}  // namespace

std::vector<CVUIControllerQuilvar::ClearedSource> CVUIControllerQuilvar::SourcesToReopen() const
{
    const CQuilvarItem* const item = GetFirstItem();
    // Undo is offered for the plain case alone: one item with one source. For a job of two sources
    // the list comes back empty, and the clear cannot be undone.
    if (item == nullptr || !HasValidSource() || GetQuilvarItemList().size() != 1 ||
        item->GetCache().SourceCount() != 1)
        return {};
    TFSSpec source = item->GetCache().GetVideoTSSpec(0);
    // The source as the user gave it, a folder that holds VIDEO_TS say, names the window again.
    if (const auto* const host = dynamic_cast<const IQuilvarModeHost*>(&GetDocument()))
        if (const TFSSpec opened = host->GetOpenedSource(); opened.IsValid())
            source = opened;
    // The settings are stored with the source because clearing the item empties the job they
    // belong to.
    return {{source, item->GetCache().settings}};
}

// Reads just the first entry, as SourcesToReopen gives at most one. Answers 1 when the item has a
// valid source afterwards, else 0.
int32_t CVUIControllerQuilvar::Reopen(const std::vector<ClearedSource>& sources)
{
    if (sources.empty())
        return 0;
    const ClearedSource& source = sources.front();
    // Opened as the user opened it, so that the window is named after it again.
    if (auto* const document = dynamic_cast<CDocument*>(&GetDocument())) {
        try {
            document->OpenFile(source.spec);
        } catch (const LException&) {
            // A source gone since is told by the open; the job stays empty.
            return 0;
        }
    } else {
        AddFiles({source.spec});
    }
    // The item is asked for its state because neither way of opening returns whether the source
    // joined the job.
    CQuilvarItem* const item = GetFirstItem();
    if (item == nullptr || !item->HasValidSource())
        return 0;
    // The choices go back with the source they were made for, as it was analysed then.
    if (source.settings && item->GetCache().settings.discs.Count() == source.settings->discs.Count()) {
        // Reached just when both analyses have the same number of discs. If the source had one
        // disc when cleared and shows two now, the old choices no longer fit and the fresh
        // settings stay.
        item->GetCache().settings = *source.settings;
        UpdateSummary();
    }
    return 1;
}

void CVUIControllerQuilvar::ClearUndoably()
{
    // Must come before DoClear, which empties the item this reads from.
    std::vector<ClearedSource> sources = SourcesToReopen();
    DoClear();
    if (sources.empty())
        return;
    // A document that is no CBureaucrat cannot hold the task; the clear then stands without an
    // undo.
    if (auto* const document = dynamic_cast<CBureaucrat*>(&GetDocument()))
        document->Notify(new ClearSourceTask(*this, fAlive, std::move(sources)));
}

void CVUIControllerQuilvar::DoClear()
{
    // An invalid spec is the request to empty the first item. The false it answers is no failure
    // here.
    AssignVideoTSSpec(TFSSpec(), false);
    SetIconRef(fModeIcon);
    SetDisplayName(TCFString(kQuilvarLabelsList, kNothingSelected));
    AdjustButtons();
    UpdateTexts();
    UpdateSummary();
}

// Enters where a delivered drop goes on after its filter. It checks for data, a host and a running
// write itself, and ignores the second argument.
void CVUIControllerQuilvar::DoSimulateDrop(CDropData* drop, int)
{
    auto* const host = dynamic_cast<IQuilvarModeHost*>(&GetDocument());
    if (drop == nullptr || host == nullptr || host->IsWriting())
        return;
    CallSafely([&] { DoAcceptDropData(drop); });
}

void CVUIControllerQuilvar::DoAcceptDropData(CDropData* data)
{
    if (data == nullptr)
        return;
    if (data->kind != flavors::kMediaBrowserItems) {
        // The document sees the dropped files first, and what OpenDroppedProjects returns is
        // opened as sources.
        OpenDroppedFiles(GetDocument().OpenDroppedProjects(data->files));
        return;
    }
    const SDroppedItem item = FirstDroppedItem(*data);
    if (item.source == nullptr)
        return;
    TFSSpec file;
    // A VIDEO_TS folder is preferred over single files. If there is none and the source is not a
    // DVD-Video, the first flat file of the drag is used and the others are left.
    if (HasVideoTS(item))
        file =
            item.isList ? item.source->GetVIDEO_TSForList(item.id) : item.source->GetVIDEO_TSForItem(item.id);
    // A title of a disc is copied with its disc, never alone.
    if (!file.IsValid() && item.source->SourceType() != kMediaSourceDVDVideo) {
        std::vector<TFSSpec> files;
        UMediaBrowser::GetFlatFilesFromDrag(data, files, nullptr);
        if (!files.empty())
            file = files.front();
    }
    // Making the files may have let the browser close the source.
    CMediaBrowserSource* const source = CMediaBrowserSource::FindLiveSource(item.sourceID);
    if (file.IsValid() && source != nullptr)
        OpenMediaBrowserFile(file, *source, item.id);
}

void CVUIControllerQuilvar::OpenDroppedFiles(const std::vector<TFSSpec>& files)
{
    // A drop opens what Open opens: the document picks the mode that copies each item (a folder dropped
    // on the page of a disc in a drive is a folder copy) and names the window after it. Each refusal is
    // told by the open; the items after it are still opened.
    auto* const document = dynamic_cast<CDocument*>(&GetDocument());
    if (document == nullptr) {
        // With nothing left to open, AddFiles is skipped, and with it the busy state.
        if (!files.empty())
            AddFiles(files);
        return;
    }
    for (const TFSSpec& file : files)
        CallSafely([&] { document->OpenFile(file); });
}

// The source and the item id are not needed here, since the file alone says what to open.
void CVUIControllerQuilvar::OpenMediaBrowserFile(const TFSSpec& file, CMediaBrowserSource&, Int64)
{
    // The document picks the mode that copies what the file is, as if it had been opened there.
    if (auto* const document = dynamic_cast<CDocument*>(&GetDocument()))
        document->OpenFile(file);
    else
        AddFiles({file});
}

// AddFiles asks this so as not to alert twice. The mode keeps a flag of its own beside the one in
// the first item's cache, and ForgetSourceFailure resets both.
bool CVUIControllerQuilvar::SourceFailureShown() const
{
    const CQuilvarItem* item = GetFirstItem();
    return fGoneItemFailureShown || (item != nullptr && item->GetCache().FailureShown());
}

void CVUIControllerQuilvar::ForgetSourceFailure()
{
    fGoneItemFailureShown = false;
    if (CQuilvarItem* item = GetFirstItem())
        item->GetCache().ForgetFailure();
}

bool CVUIControllerQuilvar::AssignVideoTSSpec(const TFSSpec& folder, bool quiet)
{
    CQuilvarItem* item = GetFirstItem();
    if (item == nullptr)
        return false;
    // An invalid folder empties the item, so false can mean cleared as well as refused. Callers
    // that care must know which they asked for.
    if (!folder.IsValid()) {
        item->Clear();
        return false;
    }
    // Whether the source joined the job, not merely whether it was given.
    return item->SetVideoTSSpec(folder, quiet);
}

// The new value is not used. Each item hands its details to the disc again, and the summary is
// then rebuilt from them.
void CVUIControllerQuilvar::QuilvarCompressionPrefChanged(bool)
{
    for (const std::unique_ptr<CQuilvarItem>& item : fItems)
        item->UpdateDiscsDetails();
    UpdateSummary();
}

// ---- summary, name and disc

void CVUIControllerQuilvar::UpdateSummary()
{
    bool anyValid = false;
    for (const std::unique_ptr<CQuilvarItem>& item : fItems) {
        // Each item is refreshed before it is asked whether it is valid. A single valid item is
        // enough to keep the display name and hide the background text.
        item->UpdateSummary();
        anyValid = anyValid || item->HasValidSource();
    }
    if (!anyValid)
        SetDisplayName(TCFString(kQuilvarLabelsList, kNothingSelected));
    UpdateFillIndicator();
    // Also runs UpdateTexts, so the title and the name field are filled again on each summary
    // update.
    SetBackgroundTextVisible(!anyValid);
    UpdateFormatsDrawer();
    // The host is told last, when the items and texts already agree. A document that is no mode
    // host is passed over.
    if (auto* const host = dynamic_cast<IQuilvarModeHost*>(&GetDocument()))
        host->SourcesChanged();
}

TCFString CVUIControllerQuilvar::GetUpdatedSummary() const
{
    CQuilvarItem* item = GetFirstItem();
    if (item == nullptr)
        return TCFString();
    // The cache rebuilds its summary before it is read; otherwise the text could describe the job
    // before its last change.
    item->GetCache().UpdateSummary();
    return item->GetCache().GetSummary();
}

// Answers null when the document has no disc for this type or one of another class, and callers
// test for that. A document that is no mode host makes GetHost throw instead.
CQuilvarBaseDisc* CVUIControllerQuilvar::GetQuilvarBaseDisc() const
{
    return dynamic_cast<CQuilvarBaseDisc*>(GetHost().GetDiscForType(int16_t(fDiscType)));
}

TCFString CVUIControllerQuilvar::GetDiscName() const
{
    CQuilvarBaseDisc* disc = GetQuilvarBaseDisc();
    return disc != nullptr ? disc->GetQuilvarDiscName() : TCFString();
}

void CVUIControllerQuilvar::SetDiscName(const TCFString& name)
{
    // Without a disc the name is dropped silently, and GetDiscName goes on answering an empty
    // string.
    if (CQuilvarBaseDisc* disc = GetQuilvarBaseDisc())
        disc->SetQuilvarDiscName(name);
}

void CVUIControllerQuilvar::SetIconRef(const QIcon& icon)
{
    if (CQuilvarItem* item = GetFirstItem())
        item->SetIconRef(icon);
}

void CVUIControllerQuilvar::SetDisplayName(const TCFString& name)
{
    if (CQuilvarItem* item = GetFirstItem())
        item->SetDisplayName(name);
}

// Runs while a drag is being judged and again when it is delivered, because a write can start in
// between. It answers without changing the job.
bool CVUIControllerQuilvar::DropContainerDropFilter(CDropData* data)
{
    auto* const host = dynamic_cast<IQuilvarModeHost*>(&GetDocument());
    if (data == nullptr || host == nullptr || host->IsWriting())
        return false;
    if (data->kind != flavors::kMediaBrowserItems)
        return !data->files.empty();
    const SDroppedItem item = FirstDroppedItem(*data);
    if (item.source == nullptr)
        return false;
    // A DVD-Video source is accepted just when the item has a VIDEO_TS and the mode takes it.
    // Items of other sources are accepted even without one, since DoAcceptDropData can fall back
    // to their files.
    if (HasVideoTS(item) && TakesMediaBrowserVideoTS(*item.source, item.id))
        return true;
    return item.source->SourceType() != kMediaSourceDVDVideo;
}

// The text is both input and output: it comes back as the name the disc now has. An entry of
// blanks leaves the disc's name alone. Trimming serves the test alone, so " A " is passed on with
// its spaces.
int32_t CVUIControllerQuilvar::CommitInlineEditData(TCFString& text)
{
    if (!text.Ref().trimmed().isEmpty())
        SetDiscName(text);
    text = GetDiscName();
    if (text.Ref().isEmpty())
        text = TCFString(kQuilvarLabelsList, kDefaultDiscName);
    return 0;
}

// Mounting means nothing to the plain mode, so the event is answered as not handled.
int32_t CVUIControllerQuilvar::HandleVolumeMountedEvent(int16_t)
{
    return kEventNotHandledErr;
}

int32_t CVUIControllerQuilvar::HandleVolumeUnmountedEvent(int16_t)
{
    return kEventNotHandledErr;
}

CQuilvarCache* CVUIControllerQuilvar::GetQuilvarCache() const
{
    CQuilvarItem* item = GetFirstItem();
    // The cache belongs to the item. The pointer is borrowed and must not be kept beyond the
    // item's removal.
    return item != nullptr ? &item->GetCache() : nullptr;
}

// ---- the source list

void CVUIControllerQuilvar::SetTable(CQuilvarSourceTable* table)
{
    fTable = table;
    // Kept beside the table pointer because GetTable tells from the view whether the table may
    // still be used. Passing null detaches both.
    fTableView = table != nullptr ? table->GetView() : nullptr;
    if (table == nullptr)
        return;
    table->SetController(this);
    table->SetEraseBackground(false);
    table->SetAllowedSelections(TTableView::kMultipleSelection);
    table->SetTableStorage(new CQuilvarSourceTableStorage(table), true);
    // The table receives the texts as they stand now, so SetBackgroundAndTitleText has to run
    // before this.
    table->SetEmptyTableDescriptor(fEmptyTableText);
    table->SetEmptyTableExplanation(fTableExplanationText);
}

CQuilvarSourceTable* CVUIControllerQuilvar::GetTable() const
{
    // The table goes with the page; its view tells whether it is still there.
    return fTableView ? fTable : nullptr;
}

CHIView CVUIControllerQuilvar::MakeSourceCell(int32_t)
{
    // The plain mode supplies no cell of its own: the empty view is the answer for each row.
    return CHIView();
}
