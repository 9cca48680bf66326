/*
 * Runs a video disc project's mode in the main window: the item table, the disc's title and
 * summary, and the choices in the formats drawer. Clicks on views become command numbers for
 * ProcessHICommand, menu commands enter through DoCommand and keys through DoKeyDown. Disc and
 * list are looked up through the document at each use and can be null; fTable is a plain pointer
 * that lives with the GUI. Drawer choices go mostly to the preferences, UpdateGUI spreads them and
 * MarkDiscChanged flags the project. Added files, chosen or dropped, all end in DoAddTFSSpecList.
 */
#include "videodisc/ui/CVUIControllerVideo.h"

#include "authoring/menus/UDVDMenuPage.h"
#include "authoring/themes/CVeskoTheme.h"
#include "authoring/themes/UVeskoThemes.h"
#include "browser/ui/sources/CMediaBrowserSource.h"
#include "core/LException.h"
#include "core/graphics/TCGImage.h"
#include "core/prefs/CVeskoPrefs.h"
#include "core/types/CCollaborator.h"
#include "core/types/UTimeConversion.h"
#include "core/ui/UMessenger.h"
#include "core/ui/UVeskoGUI.h"
#include "export/divx/CDivXExporter.h"
#include "export/launch/ExportLauncher.h"
#include "export/ui/CVeskoExportPanel.h"
#include "framework/app/CApplication.h"
#include "framework/app/CBartender.h"
#include "framework/app/CBureaucrat.h"
#include "framework/app/Globals.h"
#include "framework/text/CTask.h"
#include "framework/views/CWindow.h"
#include "mainwindow/CProgressDLOG.h"
#include "mainwindow/StSetBusy.h"
#include "mainwindow/URecordingSound.h"
#include "media/convert/settings/TMediaSettingsPrefs.h"
#include "platform/Errors.h"
#include "platform/windowing/Choosers.h"
#include "platform/windowing/Events.h"
#include "recording/CThreadSafeProgressIndicator.h"
#include "videodisc/CTrialEncodes.h"
#include "videodisc/VeskoMediaAsset.h"
#include "videodisc/VeskoMediaAssetList.h"
#include "videodisc/VideoDiscStringLists.h"
#include "videodisc/disc/CDataMediaAssetList.h"
#include "videodisc/disc/CVideoDisc.h"
#include "videodisc/disc/CVideoDiscSettings.h"
#include "videodisc/extract/UVeskoAssetExtract.h"
#include "videodisc/ui/CCameraNotAnsweringNotice.h"
#include "videodisc/ui/CDivXProfileDialog.h"
#include "videodisc/ui/CVideoSettingsSheet.h"
#include "videodisc/ui/ComboThemesMenu.h"
#include "videodisc/ui/MediaAssetEditors.h"
#include "videodisc/ui/TMediaAssetCell.h"
#include "videodisc/ui/TMediaAssetTable.h"
#include "videodisc/ui/TMediaAssetTableStorage.h"
#include "videodisc/ui/VideoDrawerSettings.h"
#include "videodisc/ui/VideoDropFiles.h"
#include "views/attachments/HIViewBroadcaster.h"
#include "views/dnd/CDropArea.h"
#include "views/events/TCarbonEvent.h"
#include "views/hiview/TViewRegistrar.h"
#include "views/images/UCGImagePool.h"
#include "views/images/UMediaBrowserItems.h"
#include "views/nib/UIBCarbonRuntime.h"
#include "views/scroll/TScrollingView.h"
#include "views/skins/UAlertSound.h"
#include "views/skins/V6Picture.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QLayout>
#include <QListView>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <functional>

using namespace videocmd;

namespace {

using platform::FourCharCode;

// A view's four-letter signature with number 0, the form in which the drawer's and window's views
// are looked up here.
constexpr THIViewID Sig(uint32_t signature)
{
    return THIViewID{signature, 0};
}

// Texts of the window.
constexpr int16_t kAssetTexts = 8117;
constexpr int16_t kTooManyAssets = 15;
constexpr int16_t kSummarySeveral = 43;
constexpr int16_t kSummaryOne = 44;
constexpr int16_t kUntitledMenu = 100;
constexpr int16_t kDiscKinds = 8119;
constexpr int16_t kVideoCDKind = 1;
constexpr int16_t kSuperVideoCDKind = 2;
constexpr int16_t kDVDKind = 3;
constexpr int16_t kAlbumKind = 11;
constexpr int16_t kDivXKind = 13;
constexpr int16_t kDevicesKind = 14;
constexpr int16_t kDropTexts = 8133;
constexpr int16_t kAddChooserTitle = 6;
constexpr int16_t kAddDeviceFilesChooserTitle = 8;

// Disc subtypes of a video disc.
constexpr int32_t kSubtypeVideoCD = 10;
constexpr int32_t kSubtypeSuperVideoCD = 11;
constexpr int32_t kSubtypeDVD = 12;
constexpr int32_t kSubtypeAlbum = 18;
constexpr int32_t kSubtypeDivX = 28;
constexpr int32_t kSubtypeDVDOther = 29;
constexpr int32_t kSubtypeDevices = 30;
constexpr int16_t kAlbumDiscType = 20;

// The array messages of the asset list.
constexpr int32_t kItemInserted = FourCharCode("ARR0");
constexpr int32_t kItemDeleted = FourCharCode("ARR1");
constexpr int32_t kItemMoved = FourCharCode("ARR2");
constexpr int32_t kItemChanged = FourCharCode("ARR4");

// UVeskoGUI notifications.
constexpr int32_t kGUIFormatsDrawer = 1;
constexpr int32_t kGUIFillIndicator = 4;
constexpr int32_t kGUIDrawerAndFill = 5;
constexpr int32_t kGUIAll = 0xFFFF;

// The views' keys.
constexpr char kEnter = 3;
constexpr char kBackspace = 8;
constexpr char kDelete = 0x7F;  // the forward delete key, which removes as Backspace does
constexpr char kReturn = 13;
constexpr char kEscape = 27;
constexpr char kUpArrow = 30;
constexpr char kDownArrow = 31;

// The summary and the view mode come back every second.
constexpr int32_t kDawdleTicks = 60;
// The theme popup: "No menu", a separator, then the themes.
constexpr int32_t kThemeMenuNone = 1;
// Items count from 1 and theme indexes from 0, so theme 4 is item 7. The separator is item 2,
// which is row 1 of the popup's model.
constexpr int32_t kFirstThemeItem = 3;
// Tabs of the video settings sheet.
constexpr int32_t kMenuTab = 2;
constexpr int32_t kEncodingTab = 3;
// The open panel's preference key.
constexpr uint32_t kAddFilesPanel = 165;

// The characters a drawer popup shows at least.
constexpr int kPopupMinimumCharacters = 8;
// The size of the theme's preview in the drawer.
constexpr int kPreviewWidth = 176;
constexpr int kPreviewHeight = 132;

constexpr uint32_t kViewIcons = uint32_t(FourCharCode("ViwI"));
constexpr uint32_t kViewList = uint32_t(FourCharCode("ViwL"));

// The view toolkit's error for a view that is not there.
constexpr int32_t kErrViewNotFound = -30584;
// Texts of writing items to files.
constexpr int16_t kExportMenuText = 5;

// Wraps what Qt signals and view events start: an exception must not travel through Qt's event
// code, so whatever is thrown is reported here and goes no further.
void CallSafely(const std::function<void()>& action)
{
    try {
        action();
    } catch (...) {
        ReportHandlerException(std::current_exception());
    }
}

// Turns a click on a label or a picture into an action.
class ClickForwarder : public QObject {
public:
    // The parent owns the forwarder. Callers pass the watched view itself, so the filter and its
    // captured action go when that view goes.
    ClickForwarder(QObject* parent, std::function<void()> action)
        : QObject(parent), fAction(std::move(action))
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonRelease) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            // Acts when the left button is released and swallows that event; other buttons and
            // events reach the view as usual.
            if (mouse->button() == Qt::LeftButton) {
                fAction();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> fAction;
};

// A picture of the image pool as a button's icon; an empty icon when the pool lacks it.
QIcon PoolIcon(const char* name)
{
    // The image is dereferenced only when the pool had it, so a lacking picture costs a button its
    // icon and nothing more.
    const TCGImage image = UCGImagePool::GetImage(TCFString(QString::fromLatin1(name)));
    return image ? QIcon(QPixmap::fromImage(*image.Get())) : QIcon();
}

// Hands the wheel turns over a control without the focus to the scroll area it sits in.
class WheelToScroller : public QObject {
public:
    // Owned by the scroll area, so fScroller cannot outlive the area it points to.
    explicit WheelToScroller(QScrollArea* scroller) : QObject(scroller), fScroller(scroller) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Wheel) {
            auto* control = qobject_cast<QWidget*>(watched);
            // Without the focus the turn goes to the vertical scroll bar and is swallowed, or the
            // popup would change its value under a scrolling user. With the focus the popup gets
            // it.
            if (control != nullptr && !control->hasFocus()) {
                QCoreApplication::sendEvent(fScroller->verticalScrollBar(), event);
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QScrollArea* fScroller = nullptr;
};

CVeskoPrefs& Prefs()
{
    // Missing preferences are an error here, not a case for defaults: the drawer's handlers write
    // through this reference, and their changes would be lost.
    if (gPrefs == nullptr)
        LException::Throw(kErrNilPointer);
    return *gPrefs;
}

// Shows or hides a drawer control with the label that names it.
void SetControlVisible(const CHIView& control, bool visible)
{
    control.SetVisible(visible);
    // A label belongs to the control when it is its buddy. Labels are searched below the control's
    // direct parent, so a label placed elsewhere keeps its state.
    if (QWidget* parent = control->parentWidget())
        for (QLabel* label : parent->findChildren<QLabel*>())
            if (label->buddy() == control.Get())
                label->setVisible(visible);
}

// The kind text of a "video format" value.
int16_t KindOfVideoFormat(int32_t format)
{
    // Formats 1 to 5 have a text; another value throws instead of showing a wrong kind. Format 3,
    // for instance, gives text 3, but format 4 gives text 13, so the numbers cannot be used
    // directly.
    switch (format) {
    case 1: return kVideoCDKind;
    case 2: return kSuperVideoCDKind;
    case 3: return kDVDKind;
    case 4: return kDivXKind;
    case 5: return kDevicesKind;
    default: LException::Throw(kErrParam);
    }
}

}  // namespace

// AdjustButtons reads these by index: 1 is remove, 2 export and 3 the DivX button. Keep the order
// when adding one.
const uint32_t CVUIControllerVideo::kButtons[4] = {
    uint32_t(FourCharCode("6Add")), uint32_t(FourCharCode("6Rmv")), uint32_t(FourCharCode("6Exp")),
    uint32_t(FourCharCode("6DvX"))};

// The disc type chooses the document's disc this mode works on, and the signature becomes the
// table's view ID. The trial encodes' listener captures nothing of this object, so it may still be
// called after the mode is gone.
CVUIControllerVideo::CVUIControllerVideo(CV5Document& document, std::span<const uint32_t> buttons,
                                         int16_t discType, uint32_t tableSignature)
    : CV5UIController(document, false, buttons), fDiscType(discType), fTableViewID{tableSignature, 0}
{
    InstallMediaAssetEditors();
    CCameraNotAnsweringNotice::Install();
    // The disc's size shown follows each trial encode of its estimate as it ends.
    CTrialEncodes::SetEndListener([] { UVeskoGUI::UpdateGUI(kGUIFillIndicator); });
}

// The options panel sits in the document's drawer, outside the mode's own GUI, so it has to be
// taken out explicitly.
CVUIControllerVideo::~CVUIControllerVideo()
{
    RemoveDrawerOptions();
}

// ---- lookups

IVideoDiscModeHost* CVUIControllerVideo::GetHost() const
{
    // Null when the document does not offer the host interface; GetVideoDisc then answers null as
    // well, and the callers treat that as a mode without a disc.
    return dynamic_cast<IVideoDiscModeHost*>(&GetDocument());
}

CVideoDisc* CVUIControllerVideo::GetVideoDisc() const
{
    IVideoDiscModeHost* host = GetHost();
    // Also null when the document's disc of this type is not a video disc. The pointer belongs to
    // the document and is fetched again at each use instead of being kept.
    return host != nullptr ? dynamic_cast<CVideoDisc*>(host->GetDiscForType(fDiscType)) : nullptr;
}

VeskoMediaAssetList* CVUIControllerVideo::GetAssetList() const
{
    CVideoDisc* disc = GetVideoDisc();
    return disc != nullptr ? disc->GetAssets(false) : nullptr;
}

// Finds the table by its ID through the document's view tree instead of handing out fTable, so the
// mode's GUI has to stand in the custom container.
TMediaAssetTable* CVUIControllerVideo::GetAssetTable() const
{
    const CHIView centre = GetDocument().GetHIView(mainviews::kCustomGUIContainer, true);
    const CHIView view = centre.FindSubview(fTableViewID, true);
    return GetTViewFromControl<TMediaAssetTable>(view, true);
}

bool CVUIControllerVideo::IsQuilvar2Devices() const
{
    CVideoDisc* disc = GetVideoDisc();
    return disc != nullptr && disc->GetDiscSubtype() == kSubtypeDevices;
}

bool CVUIControllerVideo::IsDivX() const
{
    CVideoDisc* disc = GetVideoDisc();
    // Either sign is enough: a disc may carry the DivX subtype or say by itself that it is DivX.
    return disc != nullptr && (disc->GetDiscSubtype() == kSubtypeDivX || disc->IsDivX());
}

bool CVUIControllerVideo::IsDVDAlbum() const
{
    CVideoDisc* disc = GetVideoDisc();
    return disc != nullptr && disc->GetDiscSubtype() == kSubtypeAlbum;
}

// Answers how many items can be written out and, when `positions` is given, where they are in the
// list. Without selectedOnly the whole list is asked. With it the selected rows are handed over;
// an empty selection is still passed as a selection, so it does not turn into the whole list.
int32_t CVUIControllerVideo::GetAssetsToExtract(std::vector<int16_t>* positions, bool selectedOnly,
                                                bool mpeg4TSOnly) const
{
    VeskoMediaAssetList* list = GetAssetList();
    if (list == nullptr)
        return 0;
    if (!selectedOnly)
        return UVeskoAssetExtract::GetAssetsToExtract(*list, nullptr, positions, mpeg4TSOnly);
    AssetPositions selection;
    if (fTable != nullptr)
        for (STableIndex row = fTable->GetNextSelectedIndex(0); row > 0;
             row = fTable->GetNextSelectedIndex(row))
            selection.push_back(int16_t(row));
    return UVeskoAssetExtract::GetAssetsToExtract(*list, &selection, positions, mpeg4TSOnly);
}

// Entry for commands the views send. Drops, selection changes, moved rows and the end of the busy
// state are answered here with noErr; everything else goes on to the next handler.
OSStatus CVUIControllerVideo::HandleViewCommand(views::HICallRef call, TCarbonEvent& event)
{
    HICommandExtended command;
    if (event.GetParameter(ev::kParamDirectObject, command) != noErr)
        return views::CallNextEventHandler(call, event);
    switch (command.commandID) {
    case kForwardedDrop: {
        // The drop comes as a shared pointer, and the lambda keeps its own copy, so the data lives
        // until the drop has been taken in. A command without usable data is still answered as
        // done.
        EventParamValue value;
        if (event.GetParameter(ev::kParamDropData, ev::kTypeDropData, value) == noErr)
            if (const auto* data = std::get_if<std::shared_ptr<CDropData>>(&value); data != nullptr && *data)
                CallSafely([this, drop = *data] { DoAcceptDropData(drop.get()); });
        return noErr;
    }
    case kTableSelectionChanged:
    case kTableRowsMoved:
    case kLeaveBusy: CallSafely([this, id = command.commandID] { ProcessHICommand(id); }); return noErr;
    default: return views::CallNextEventHandler(call, event);
    }
}

void CVUIControllerVideo::MarkDiscChanged()
{
    if (CVideoDisc* disc = GetVideoDisc())
        disc->SetChanged(true);
}

void CVUIControllerVideo::StopNameEdit()
{
    // Called before the name or its kind is rewritten, so that an open edit field does not stay
    // over text that has changed beneath it.
    if (IsInlineEditing())
        KillInlineEdit();
}

// ---- window life

void CVUIControllerVideo::CreateCustomGUI()
{
    const CHIView container = GetCustomGUIContainer();
    const CHIView gui = UIBCarbonRuntime::CreateContainerViewFromNib(
        TCFString(QStringLiteral("VeskoMain")), TCFString(QStringLiteral("Video")), nullptr, 0);
    // Handed over before the rest is built, so that the catch block below can take a half-built
    // GUI down through DestroyCustomGUI.
    SetCustomGUI(gui);
    // A container with a layout must get the view through it, or the layout would not size it.
    if (container->layout() != nullptr)
        container->layout()->addWidget(gui.Get());
    else
        container.AddSubview(gui);
    try {
        // The table in its scroll view, filling the table's area.
        fTable = UTableView::CreateTableView<TMediaAssetTable>(gui.FindSubview(videoviews::kTableArea, true),
                                                               fTableViewID, false);
        fTable->SetIsMusicDiscTable(fDiscType == kAlbumDiscType);
        // Files come as the toolkit's file flavour. Every drag of this program carries its token, which
        // also reads as media-browser items: rows of the table itself come first, then files.
        fTable->AcceptFlavors({assettable::kFlavorRows, flavors::kFiles, flavors::kMediaBrowserItems,
                               assettable::kFlavorPlaylists, assettable::kFlavorRecordings});
        // The storage joins the table to the list, so that insertions into the list add rows. A
        // disc that reports no assets leaves the table without storage.
        CVideoDisc* disc = GetVideoDisc();
        if (VeskoMediaAssetList* list = GetAssetList();
            list != nullptr && (disc == nullptr || disc->HasAssets()))
            fTable->SetTableStorage(new TMediaAssetTableStorage(fTable, list), true);

        // The kind of disc and its name.
        fTitle = gui.FindSubview(videoviews::kTitle, true);
        QFont bold = fTitle->font();
        bold.setBold(true);
        fTitle->setFont(bold);
        fName = gui.FindSubview(videoviews::kName, true);
        fName->setFont(bold);
        // Files for devices have no disc, so there is no disc name to show or edit.
        fName.SetVisible(!IsQuilvar2Devices());
        if (disc != nullptr)
            fName.SetStaticText(disc->GetDiscName());
        UpdateDiscTypeDisplay();

        // The view mode.
        const CHIView viewMode = gui.FindSubview(videoviews::kViewMode, true);
        auto* icons = gui.FindSubview(Sig(kViewIcons), true).Get();
        auto* list = gui.FindSubview(Sig(kViewList), true).Get();
        auto* iconButton = qobject_cast<QToolButton*>(icons);
        auto* listButton = qobject_cast<QToolButton*>(list);
        // Both buttons must be tool buttons in the nib; otherwise building ends here and the catch
        // block clears up.
        if (iconButton == nullptr || listButton == nullptr)
            LException::Throw(kErrParam);
        iconButton->setIcon(PoolIcon("IconListView.png"));
        listButton->setIcon(PoolIcon("ListView.png"));
        auto* group = new QButtonGroup(viewMode.Get());
        group->setExclusive(true);
        group->addButton(iconButton, 1);
        group->addButton(listButton, 2);
        // The group's button numbers are the table modes. A stored 0 becomes 1 and a stored 7
        // becomes 2, so group->button always finds a button.
        const int32_t mode = std::clamp(Prefs().GetVideoViewOption(), 1, 2);
        group->button(mode)->setChecked(true);
        viewMode->setProperty("controlValue", mode);
        fTable->SetTableMode(mode);
        QObject::connect(group, &QButtonGroup::idClicked, viewMode.Get(), [this, w = viewMode.Get()](int id) {
            // The new number is put on the view before the command goes out, because
            // ViewOptionChanged reads the mode back from the view.
            w->setProperty("controlValue", id);
            CallSafely([this] { ProcessHICommand(kViewModeCommand); });
        });

        // The summary line.
        fSummary = gui.FindSubview(videoviews::kSummary, true);
        // No change count equals -1, so the first UpdateSummary does its work even when there is
        // no list and the count is 0.
        fLastSummaryCount = -1;
        UpdateSummary();

        fViewCommands = std::make_unique<views::TViewEventHandler<CVUIControllerVideo>>(
            this, &CVUIControllerVideo::HandleViewCommand);
        fViewCommands->Install(gui.Get(), {{ev::kClassCommand, kEventCommandProcess}});

        // The name is edited in place.
        SInlineParams params;
        // This object is the edit's client: a finished edit of the name comes back through
        // CommitInlineEditData.
        params.client = this;
        CInlineText(fName, params, false);

        // Shown only when everything is in place, so a failure above never shows half a window.
        gui.Show();
        SetUpBusyBox();
    } catch (...) {
        // Drops the pointers and the drawer panel too, so the mode is as it was before the call
        // when the error goes on to the caller.
        DestroyCustomGUI();
        throw;
    }
}

// The order matters. The command handler goes first, so that no view command arrives during the
// teardown; open edits end while their views still exist; and the pointers are cleared before the
// base class takes down the views they refer to.
void CVUIControllerVideo::DestroyCustomGUI()
{
    fViewCommands.reset();
    if (fTable != nullptr && fTable->IsInlineEditing())
        fTable->KillInlineEdit();
    StopNameEdit();
    RemoveDrawerOptions();
    fTable = nullptr;
    fTitle = CHIView();
    fName = CHIView();
    fSummary = CHIView();
    CV5UIController::DestroyCustomGUI();
}

CPane* CVUIControllerVideo::SwapIn()
{
    CPane* pane = CV5UIController::SwapIn();
    // Does nothing when the panel from an earlier showing is still there; SwapOut only hides it.
    BuildDrawerOptions();
    if (fDrawerOptions)
        fDrawerOptions->show();
    // Preferences and project may have changed while the mode was off, so everything shown is read
    // again.
    UpdateFormatsDrawer();
    AdjustButtons();
    UpdateSummary();
    // The timer is a child of the GUI and goes with it. While the GUI lives, a later SwapIn starts
    // the same timer again instead of connecting a second one.
    if (!fIdleTimer) {
        // While the mode is on show its summary follows the list, a second late at most.
        fIdleTimer = new QTimer(GetCustomGUI().Get());
        QObject::connect(fIdleTimer.data(), &QTimer::timeout, fIdleTimer.data(), [this] {
            CallSafely([this] {
                int32_t next = 0;
                Dawdle(&next);
            });
        });
    }
    fIdleTimer->start(1000);
    return pane;
}

void CVUIControllerVideo::SwapOut(bool destroy)
{
    // Stopped and hidden before the base class runs, since with `destroy` the views that the
    // timer's work touches may go.
    if (fIdleTimer)
        fIdleTimer->stop();
    if (fDrawerOptions)
        fDrawerOptions->hide();
    CV5UIController::SwapOut(destroy);
}

void CVUIControllerVideo::RefreshContentsPane()
{
    // The table's flags are set before the base class refreshes, so that the rows are drawn for
    // the right kind of disc.
    if (fTable != nullptr) {
        fTable->SetIsDivXDiscTable(IsDivX());
        fTable->SetIsQuilvar2DevicesTable(IsQuilvar2Devices());
    }
    CV5UIController::RefreshContentsPane();
}

void CVUIControllerVideo::Resume()
{
    CV5UIController::Resume();
    // Camcorder rows would start their pictures again here; no camcorder reaches this version, so no
    // project holds one.
}

void CVUIControllerVideo::Suspend()
{
    CV5UIController::Suspend();
}

void CVUIControllerVideo::Dawdle(int32_t* maxSleep)
{
    // Cheap enough for every second, because UpdateSummary stops at once when the list's change
    // count is the same.
    UpdateSummary();
    if (maxSleep != nullptr)
        *maxSleep = kDawdleTicks;
}

void CVUIControllerVideo::ProviderChanged(CCollaborator* provider, int32_t message, void* data)
{
    // Compares the sender with the current list, so messages of another provider do not flag the
    // project. Insert, delete, move and change count as edits; this is also how Remove and
    // Duplicate mark the disc without calling MarkDiscChanged themselves.
    if (provider != nullptr && provider == GetAssetList() &&
        (message == kItemInserted || message == kItemDeleted || message == kItemMoved ||
         message == kItemChanged))
        MarkDiscChanged();
    CV5UIController::ProviderChanged(provider, message, data);
}

// ---- display

void CVUIControllerVideo::UpdateSummary()
{
    // The change count, not the number of items, decides whether to redraw: replacing an item by a
    // longer one leaves the number alone but changes the duration. Without a list the count is
    // taken as 0.
    VeskoMediaAssetList* list = GetAssetList();
    const int32_t count = list != nullptr ? list->GetChangeCount() : 0;
    if (!fSummary || count == fLastSummaryCount)
        return;
    fLastSummaryCount = count;
    // An empty list hides the line instead of showing zero items; the next change shows it again.
    if (list == nullptr || list->GetNumItems() == 0) {
        fSummary.Hide();
        return;
    }
    const int32_t assets = list->GetNumItems();
    // One item takes the singular text, several the plural one. The number is the first parameter
    // of the text and the duration the second.
    const TCFString format(kAssetTexts, assets > 1 ? kSummarySeveral : kSummaryOne);
    const TCFString text = format.PlugParams(TCFString(QString::number(assets)),
                                             UTimeConversion::SecondsToString(list->GetDurationSeconds()),
                                             TCFString(), TCFString());
    fSummary.SetStaticText(text);
    fSummary.Show();
}

void CVUIControllerVideo::UpdateDiscTypeDisplay()
{
    // Chooses the text that names the kind of disc. An album is settled at once; otherwise the
    // disc's subtype decides, and for the general video disc, or without a disc, the preferred
    // video format.
    StopNameEdit();
    int16_t message = 0;
    CVideoDisc* disc = GetVideoDisc();
    if (IsDVDAlbum()) {
        message = kAlbumKind;
    } else {
        if (disc != nullptr) {
            switch (disc->GetDiscSubtype()) {
            case kSubtypeVideoCD: message = kVideoCDKind; break;
            case kSubtypeSuperVideoCD: message = kSuperVideoCDKind; break;
            case kSubtypeDVDOther: message = kDVDKind; break;
            // The video disc keeps one subtype while its format is the "video format" choice.
            case kSubtypeDVD: message = KindOfVideoFormat(Prefs().GetVideoFormat()); break;
            case kSubtypeAlbum: message = kAlbumKind; break;
            case kSubtypeDivX: message = kDivXKind; break;
            case kSubtypeDevices: message = kDevicesKind; break;
            default: LException::Throw(kErrParam);
            }
        } else {
            message = KindOfVideoFormat(Prefs().GetVideoFormat());
        }
        // The flags follow the text just chosen, not the subtype: a video disc of subtype 12 whose
        // format is 4 gets a DivX table as well.
        if (fTable != nullptr) {
            fTable->SetIsDivXDiscTable(message == kDivXKind);
            fTable->SetIsQuilvar2DevicesTable(message == kDevicesKind);
        }
    }
    if (fTitle)
        fTitle.SetStaticText(TCFString(kDiscKinds, message));
    // The name follows the kind in the title line's layout.
    if (fName && disc != nullptr)
        fName.SetStaticText(disc->GetDiscName());
}

void CVUIControllerVideo::AdjustButtons()
{
    CV5Document& document = GetDocument();
    const THIViewID divx = Sig(kButtons[3]);
    const THIViewID exportButton = Sig(kButtons[2]);
    const THIViewID remove = Sig(kButtons[1]);
    // The DivX button is also hidden while the mode is busy, so its visibility has to be worked
    // out again after the busy state ends.
    document.SetHIViewVisible(divx, IsDivX() && !IsBusy());
    document.SetHIViewVisible(exportButton, false);
    const bool selection = fTable != nullptr && fTable->HaveSelection();
    const int32_t selected = selection ? fTable->GetNumSelectedCells() : 0;
    // Every selected item has to be extractable. With 3 selected of which 2 can be written the
    // counts differ, and the button stays disabled.
    const bool extractable = selected > 0 && selected == GetAssetsToExtract(nullptr, true, false);
    if (CHIView view = document.GetHIView(remove, false))
        view.SetEnabled(selection);
    if (CHIView view = document.GetHIView(exportButton, false))
        view.SetEnabled(selection && extractable);
    if (CHIView view = document.GetHIView(divx, false))
        view.SetEnabled(selection && extractable);
}

// Without a panel, a required view throws the toolkit's "not found" error, while an optional one
// gives an empty view that the caller tests.
CHIView CVUIControllerVideo::GetFormatsDrawerSubview(uint32_t signature, bool required) const
{
    if (!fDrawerOptions) {
        if (required)
            LException::Throw(kErrViewNotFound);
        return CHIView();
    }
    return CHIView(fDrawerOptions.data()).FindSubview(Sig(signature), required);
}

void CVUIControllerVideo::BuildDrawerOptions()
{
    // One panel at a time: a second would double the commands sent for each click.
    if (fDrawerOptions)
        return;
    // A document without this view simply gets no drawer choices; the mode works on, since the
    // drawer code tests fDrawerOptions.
    const CHIView options = GetDocument().GetHIView(videoviews::kDrawerOptions, false);
    if (!options)
        return;
    // The theme's preview is a picture view of the toolkit's.
    ThrowIfOSErr(TViewRegistrar<V6Picture>::RegisterClass());
    std::unique_ptr<QWidget> panel = UIBCarbonRuntime::CreateWindowFromNib(
        TCFString(QStringLiteral("VeskoMain")), TCFString(QStringLiteral("VideoOptions")));
    // The nib gives a window; as a plain widget it can be embedded in the drawer.
    panel->setWindowFlags(Qt::Widget);
    // The choices stand at their full height under the formats; a window too short for them scrolls the
    // whole column, as it does for the formats alone. A scroll area of their own showed a few rows of
    // them and cut the rest off, even in a tall window.
    // Popups give up width before the drawer does: their texts may be cut, the drawer's edge is not.
    // A turn of the wheel scrolls the column; it changes a popup only when the popup has the focus.
    QScrollArea* column = nullptr;
    // Walks up from the options to the nearest scroll area. Without one there is nothing to
    // scroll, and the popups keep their own wheel behaviour.
    for (QWidget* above = options.Get(); above != nullptr && column == nullptr; above = above->parentWidget())
        column = qobject_cast<QScrollArea*>(above);
    auto* wheel = column != nullptr ? new WheelToScroller(column) : nullptr;
    for (QComboBox* combo : panel->findChildren<QComboBox*>()) {
        combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        combo->setMinimumContentsLength(kPopupMinimumCharacters);
        combo->setFocusPolicy(Qt::StrongFocus);
        if (wheel != nullptr)
            combo->installEventFilter(wheel);
    }
    // Until here an exception deletes the panel. From here the layout's widget becomes its parent,
    // and RemoveDrawerOptions deletes it.
    QWidget* const shown = panel.release();
    if (auto* layout = qobject_cast<QBoxLayout*>(options->layout()))
        layout->addWidget(shown);
    fDrawerOptions = shown;

    // The user's changes become commands; what UpdateFormatsDrawer sets makes none.
    for (QCheckBox* check : fDrawerOptions->findChildren<QCheckBox*>()) {
        // The control's own signature is its command number, so a control added to the nib must
        // also be named in ProcessHICommand's drawer list, or its command goes to the base class.
        const uint32_t command = CHIView(check).GetHIViewID().signature;
        QObject::connect(check, &QCheckBox::clicked, check,
                         [this, command] { CallSafely([this, command] { ProcessHICommand(command); }); });
    }
    for (QComboBox* combo : fDrawerOptions->findChildren<QComboBox*>()) {
        const uint32_t command = CHIView(combo).GetHIViewID().signature;
        QObject::connect(combo, &QComboBox::activated, combo,
                         [this, command] { CallSafely([this, command] { ProcessHICommand(command); }); });
    }
    // Found loosely: a nib without this button, or with another kind of view there, just gets no
    // connection.
    if (auto* more = GetFormatsDrawerSubview(kMoreOptions, false).Get())
        if (auto* button = qobject_cast<QAbstractButton*>(more))
            QObject::connect(button, &QAbstractButton::clicked, button,
                             [this] { CallSafely([this] { ProcessHICommand(kMoreOptions); }); });
    if (const CHIView summary = GetFormatsDrawerSubview(kEncodingSummary, false)) {
        CHIClickableStaticText clickable(summary);
        // A static text sends no click signal of its own, so a filter owned by the text makes the
        // command.
        summary->installEventFilter(new ClickForwarder(
            summary.Get(), [this] { CallSafely([this] { ProcessHICommand(kEncodingSummary); }); }));
    }
    if (const CHIView preview = GetFormatsDrawerSubview(kThemePreview, false)) {
        // The preview keeps the 4:3 shape of a menu page.
        preview->setFixedSize(kPreviewWidth, kPreviewHeight);
    }
    if (const CHIView preview = GetFormatsDrawerSubview(kThemePreview, false))
        preview->installEventFilter(new ClickForwarder(preview.Get(), [this] {
            CallSafely([this] {
                // The picture answers clicks only while it carries the command that
                // UpdateThemePreview gives it, which happens for a DVD or an album.
                if (GetFormatsDrawerSubview(kThemePreview, true).GetCommandID() == kThemePreview)
                    ProcessHICommand(kThemePreview);
            });
        }));
}

void CVUIControllerVideo::RemoveDrawerOptions()
{
    // The panel may already have gone with the drawer, hence the test. Deleting it also ends its
    // connections and its filters.
    if (fDrawerOptions)
        delete fDrawerOptions.data();
    fDrawerOptions = nullptr;
}

void CVUIControllerVideo::UpdateFormatsDrawer()
{
    CV5UIController::UpdateFormatsDrawer();
    // The title and name are rewritten at the end of this method, so an edit still open is closed
    // first.
    StopNameEdit();
    if (!fDrawerOptions)
        return;
    // Files for a device have no disc to set up: the device's choices are the export's own.
    fDrawerOptions->setVisible(!IsQuilvar2Devices());
    if (IsQuilvar2Devices())
        return;
    CVeskoPrefs& prefs = Prefs();
    CVideoDisc* disc = GetVideoDisc();
    const int32_t subtype = disc != nullptr ? disc->GetDiscSubtype() : 0;
    // The video disc keeps subtype 12 whatever its format: the "video format" choice says whether it is
    // a DVD.
    const bool dvd = subtype == kSubtypeAlbum || (subtype == kSubtypeDVD && prefs.GetVideoFormat() == 3);
    // Sets a control's value and shows or hides it with its label. The value is set even for a
    // hidden control, so it is right when the control appears; a control the nib lacks is passed
    // over.
    const auto show = [this](uint32_t signature, int32_t value, bool visible) {
        if (const CHIView control = GetFormatsDrawerSubview(signature, false)) {
            control.SetValue(value);
            SetControlVisible(control, visible);
        }
    };
    const auto visible = [this](uint32_t signature, bool visible) {
        if (const CHIView control = GetFormatsDrawerSubview(signature, false))
            SetControlVisible(control, visible);
    };
    // A format outside 1 to 4 is shown as the nearest end of the menu; the stored preference is
    // not touched.
    show(kVideoFormat, std::clamp(prefs.GetVideoFormat(), 1, 4), true);
    show(kAutoPlay, prefs.GetVideoAutoPlay(), dvd);
    show(kDivXEncoding, prefs.GetDivXEncoding(), subtype == kSubtypeDivX);
    show(kPlayContinuously, prefs.GetVideoPlayContinuously(), dvd);
    show(kSmartMenus, prefs.GetVideoSmartMenus(), dvd);
    show(kShufflePlay, prefs.GetVideoShufflePlay(), dvd);
    // The TV system is the project's: an opened project shows the one it was saved with.
    CDataMediaAssetList* content = disc != nullptr ? disc->GetMediaAssetList(false) : nullptr;
    show(kTVFormat, content != nullptr ? content->GetProjectSettings().tvFormat : prefs.GetTVFormat(), true);
    show(kEncoderQuality, prefs.GetEncoderQuality(), true);
    show(kOnDiscMenu, prefs.GetMakeOnDiscMenu(), true);
    show(kChapterMenus, prefs.GetCreateChapterMenus(), true);
    show(kSlideMenus, prefs.GetCreateSlideMenus(), true);
    if (const CHIView themes = GetFormatsDrawerSubview(kThemeMenu, false)) {
        if (auto* combo = qobject_cast<QComboBox*>(themes.Get())) {
            // The themes are laid into the popup anew on each update, from item 3 on, before its
            // value is set below; the value would otherwise point into the former list.
            ComboThemesMenu menu(combo);
            UVeskoThemes::BuildThemesMenu(&menu, kFirstThemeItem);
            // The model's rows count from 0: the separator is item 2, hence row 1. It is disabled
            // so that it cannot be chosen.
            if (combo->count() >= kFirstThemeItem - 1)
                if (auto* model = qobject_cast<QStandardItemModel*>(combo->model()))
                    if (QStandardItem* separator = model->item(kFirstThemeItem - 2))
                        separator->setEnabled(false);
        }
        themes.SetValue(prefs.GetMakeOnDiscMenu() ? UVeskoThemes::GetThemeIndex() + kFirstThemeItem
                                                  : kThemeMenuNone);
    }
    // The sound choices need both a DVD and an AC-3 encoder on this computer; without either, the
    // box and the format popup go.
    const bool ac3Available = CVeskoPrefs::GetServices().IsAC3EncoderAvailable();
    visible(kAudioSettingsBox, dvd && ac3Available);
    if (dvd && !ac3Available)
        if (const CHIView below = GetFormatsDrawerSubview(kBelowAudio, false))
            if (const CHIView box = GetFormatsDrawerSubview(kAudioSettingsBox, false)) {
                // A laid-out drawer closes the gap of the hidden box itself.
                if (below->parentWidget() == nullptr || below->parentWidget()->layout() == nullptr)
                    below.MoveTo(CGPoint{below.Frame().Origin().x, box.Frame().Origin().y});
            }
    show(kAudioFormat, videodrawer::AudioFormatToMenuIndex(prefs.GetAudioFormat()), dvd && ac3Available);
    show(kAddData, prefs.GetAddDataContent(), true);
    show(kAddPhotos, prefs.GetAddPhotos(), true);

    UpdateThemePreview();

    // The value 2 of the audio format stands for AC-3 here. The controls below show in test mode,
    // and even then answer only when AC-3 is the chosen format.
    const bool ac3 = prefs.GetAudioFormat() == 2;
    const bool testMode = prefs.GetAC3TestMode();
    const auto testControl = [this, ac3, testMode](uint32_t signature) {
        if (const CHIView control = GetFormatsDrawerSubview(signature, false)) {
            SetControlVisible(control, testMode);
            control.SetEnabled(ac3);
        }
    };
    testControl(kAC3RateLabel);
    testControl(kAC3Rate);
    testControl(kDynamicRange);
    testControl(kDualMono);
    if (const CHIView rate = GetFormatsDrawerSubview(kAC3Rate, false)) {
        // The menu's item number is made from the stored rate, and DoCommand's counterpart in
        // ProcessHICommand turns it back. Some rates can be shown but not chosen: their rows are
        // hidden, and row i stands for item i + 1.
        rate.SetValue(videodrawer::AC3BitRateToMenuIndex(prefs.GetAC3Bitrate()));
        if (auto* combo = qobject_cast<QComboBox*>(rate.Get()))
            if (auto* view = qobject_cast<QListView*>(combo->view()))
                for (int i = 0; i < combo->count(); ++i)
                    view->setRowHidden(i, videodrawer::IsHiddenAC3RateItem(i + 1));
    }
    if (const CHIView control = GetFormatsDrawerSubview(kDynamicRange, false))
        control.SetValue(prefs.GetAC3DynRng());
    if (const CHIView control = GetFormatsDrawerSubview(kDualMono, false))
        control.SetValue(prefs.GetAC3DualMono());

    TMediaSettingsPrefs encoding;
    encoding.LoadFromPrefs();
    // Item 1 is "fit to disc" and item 2 the user's own settings; the handler of kEncoding reads
    // them the same way.
    show(kEncoding, encoding.mFitToDisc ? 1 : 2, true);
    visible(kFitToDiscBox, encoding.mFitToDisc);
    show(kFitQuality, encoding.mQuality, true);
    if (const CHIView summary = GetFormatsDrawerSubview(kEncodingSummary, false)) {
        // With "fit to disc" the quality popup tells enough, so the summary is left out, except
        // for an album, which always shows it.
        const bool shown = !encoding.mFitToDisc || IsDVDAlbum();
        summary.SetVisible(shown);
        if (shown)
            summary.SetStaticText(videodrawer::BuildEncodingSettingsSummary(IsDVDAlbum()));
    }
    // Last, because the kind of disc sets the table's flags, and the buttons depend on the disc
    // and the selection.
    UpdateDiscTypeDisplay();
    AdjustButtons();
}

void CVUIControllerVideo::UpdateMenus()
{
    CV5UIController::UpdateMenus();
    if (gBartender == nullptr)
        return;
    // Adding files is always offered, whereas the item commands below need a selection.
    gBartender->EnableCmd(kAdd);
    const bool selection = fTable != nullptr && fTable->HaveSelection();
    if (selection) {
        gBartender->EnableCmd(kRemove);
        gBartender->EnableCmd(kDuplicate);
        const int32_t selected = fTable->GetNumSelectedCells();
        // The same rule as in AdjustButtons: writing to files is offered only when it would take
        // every selected item.
        if (selected > 0 && selected == GetAssetsToExtract(nullptr, true, false))
            gBartender->EnableCmd(kExport);
    } else {
        // Clear runs Remove in this mode, so without a selection it must not stay enabled.
        gBartender->DisableCmd(kClear);
    }
    gBartender->EnableCmd(kSelectAll);
    gBartender->SetCmdText(kExport, TCFString(kVideoDiscFilesList, kExportMenuText));
}

void CVUIControllerVideo::UpdateThemePreview()
{
    CHIView control = GetFormatsDrawerSubview(kThemePreview, false);
    V6Picture* picture = control ? GetTViewFromControl<V6Picture>(control, false) : nullptr;
    if (picture == nullptr)
        return;
    // Missing preferences are treated like "no menu": there is nothing to preview, and the picture
    // is hidden instead of an error being raised.
    if (gPrefs == nullptr || !gPrefs->GetMakeOnDiscMenu()) {
        control.Hide();
        return;
    }
    QImage image;
    if (const CVeskoTheme* theme = UVeskoThemes::GetCurrentTheme()) {
        VeskoMediaAssetList* list = GetAssetList();
        TCFString title = list != nullptr ? list->GetAssetListName() : TCFString();
        // A list without a name is previewed under the text for an untitled menu, so that the
        // title's place is not blank.
        if (title.Ref().isEmpty())
            title = TCFString(kAssetTexts, kUntitledMenu);
        image = UDVDMenu::CreateDynamicPreview(theme, list != nullptr
                                                          ? list->MenuPreviewContent(title)
                                                          : UDVDMenu::PreviewContent{title, {}, false});
        // When no preview can be drawn from the project's content, the theme's ready-made picture
        // is shown instead.
        if (image.isNull())
            image = theme->preview;
    }
    control.Show();
    picture->SetDrawShadow(true);
    picture->SetImage(TCGImage(image), true, true, false);
    CVideoDisc* disc = GetVideoDisc();
    const int32_t subtype = disc != nullptr ? disc->GetDiscSubtype() : 0;
    if (subtype == kSubtypeDVD || subtype == kSubtypeAlbum)
        control.SetCommandID(kThemePreview);
}

void CVUIControllerVideo::ViewOptionChanged()
{
    const CHIView viewMode = GetCustomGUI().FindSubview(videoviews::kViewMode, true);
    // The click handler has put the button's number on this view; it is stored for the next time
    // and applied to the table now.
    const int32_t mode = viewMode.GetValue();
    Prefs().SetVideoViewOption(mode);
    if (fTable != nullptr)
        fTable->SetTableMode(mode);
}

// ---- commands

int32_t CVUIControllerVideo::DoThemeMenu(int32_t value)
{
    // Handles the popup that holds two settings in one: item 1 turns the disc menu off, item 3 and
    // up turn it on and pick a theme. Item 2, the separator, matches neither branch and changes
    // nothing.
    CVeskoPrefs& prefs = Prefs();
    bool changed = false;
    if (value == kThemeMenuNone) {
        if (prefs.GetMakeOnDiscMenu()) {
            prefs.SetMakeOnDiscMenu(false);
            changed = true;
        }
    } else if (value >= kFirstThemeItem) {
        if (!prefs.GetMakeOnDiscMenu()) {
            prefs.SetMakeOnDiscMenu(true);
            changed = true;
        }
        // Item 5 stands for theme 2. The theme is set only when it differs, so choosing the
        // current one again does not mark the disc as changed.
        const int32_t theme = value - kFirstThemeItem;
        if (theme != UVeskoThemes::GetThemeIndex()) {
            ThrowIfOSErr(UVeskoThemes::SetThemeIndex(theme));
            changed = true;
        }
    }
    // Marked here, because ProcessHICommand returns this method's answer directly and does not
    // reach its own MarkDiscChanged.
    if (changed) {
        UVeskoGUI::UpdateGUI(kGUIFormatsDrawer);
        MarkDiscChanged();
    }
    return 0;
}

int32_t CVUIControllerVideo::ProcessHICommand(uint32_t command)
{
    // Handled before anything else, so that the mode can leave its busy state whatever the drawer
    // or the table look like.
    if (command == kLeaveBusy) {
        SetBusy(false);
        return 0;
    }
    switch (command) {
    case kTableSelectionChanged: AdjustButtons(); return 0;
    case kTableRowsMoved:
        AdjustButtons();
        UpdateSummary();
        // A move changes no number of items but does change the order on the disc, so the project
        // counts as edited.
        MarkDiscChanged();
        return 0;
    case kViewModeCommand: ViewOptionChanged(); return 0;
    default: break;
    }
    static constexpr uint32_t kDrawerCommands[] = {
        kAudioFormat,  kAddPhotos,      kAddData,         kOnDiscMenu,       kChapterMenus, kDualMono,
        kDynamicRange, kEncoderQuality, kEncodingSummary, kEncoding,         kFitQuality,   kAC3Rate,
        kMoreOptions,  kThemePreview,   kDivXEncoding,    kShufflePlay,      kSlideMenus,   kSmartMenus,
        kTVFormat,     kThemeMenu,      kAutoPlay,        kPlayContinuously, kVideoFormat};
    // What is not a drawer command belongs to the base class. This test also protects the lookup
    // below, which would throw for a command without a drawer control.
    if (std::find(std::begin(kDrawerCommands), std::end(kDrawerCommands), command) ==
        std::end(kDrawerCommands))
        return CV5UIController::ProcessHICommand(command);

    StopNameEdit();
    // Every drawer command but More Options names the control that holds its value. The control is
    // required: without the panel this throws before a setting is touched.
    const int32_t value = command == kMoreOptions ? 0 : GetFormatsDrawerSubview(command, true).GetValue();
    CVeskoPrefs& prefs = Prefs();
    switch (command) {
    case kAudioFormat:
        prefs.SetAudioFormat(videodrawer::MenuIndexToAudioFormat(value));
        UVeskoGUI::UpdateGUI(kGUIDrawerAndFill);
        break;
    case kAddPhotos:
        prefs.SetAddPhotos(value != 0);
        UVeskoGUI::UpdateGUI(kGUIFillIndicator);
        break;
    case kAddData:
        prefs.SetAddDataContent(value != 0);
        // The disc's reference is updated before the fill indicator is refreshed, so the indicator
        // counts the disc with or without its data part.
        if (IVideoDiscModeHost* host = GetHost())
            host->UpdateDiscReference();
        UVeskoGUI::UpdateGUI(kGUIFillIndicator);
        break;
    case kOnDiscMenu: prefs.SetMakeOnDiscMenu(value != 0); break;
    case kChapterMenus: prefs.SetCreateChapterMenus(value != 0); break;
    case kDualMono: prefs.SetAC3DualMono(value == 1); break;
    case kDynamicRange: prefs.SetAC3DynRng(value == 1); break;
    case kEncoderQuality:
        // Choosing the current quality again ends here, so it does not mark the project as
        // changed.
        if (value == prefs.GetEncoderQuality())
            return 0;
        prefs.SetEncoderQuality(value);
        break;
    // Returns instead of breaking: DoMoreOptions marks the disc itself, and only when the sheet
    // was confirmed.
    case kEncodingSummary: DoMoreOptions(kEncodingTab); return 0;
    case kEncoding: {
        // The settings are stored as a group: loading them first keeps the other fields as they
        // are when the one field is written back.
        TMediaSettingsPrefs encoding;
        encoding.LoadFromPrefs();
        encoding.mFitToDisc = value == 1;
        encoding.SaveToPrefs();
        // A switch of the encoding mode changes which drawer controls show, so the whole GUI is
        // refreshed and not just the fill indicator.
        UVeskoGUI::UpdateGUI(kGUIAll);
        break;
    }
    case kFitQuality: {
        TMediaSettingsPrefs encoding;
        encoding.LoadFromPrefs();
        encoding.mQuality = value;
        encoding.SaveToPrefs();
        UVeskoGUI::UpdateGUI(kGUIFillIndicator);
        break;
    }
    case kAC3Rate: {
        const int32_t rate = videodrawer::AC3MenuIndexToBitRate(value);
        if (rate == prefs.GetAC3Bitrate())
            return 0;
        // The rate, not the menu's item, is stored, and a choice that leads to the same rate has
        // ended above.
        prefs.SetAC3Bitrate(rate);
        UVeskoGUI::UpdateGUI(kGUIFillIndicator);
        break;
    }
    case kMoreOptions: DoMoreOptions(0); return 0;
    case kThemePreview: DoMoreOptions(kMenuTab); return 0;
    case kDivXEncoding:
        if (value == prefs.GetDivXEncoding())
            return 0;
        prefs.SetDivXEncoding(value);
        UVeskoGUI::UpdateGUI(kGUIAll);
        if (fTable != nullptr)
            fTable->UpdateTable();
        break;
    case kShufflePlay: prefs.SetVideoShufflePlay(value != 0); break;
    case kSlideMenus: prefs.SetCreateSlideMenus(value != 0); break;
    case kSmartMenus: prefs.SetVideoSmartMenus(value != 0); break;
    case kTVFormat: {
        // The TV system is the project's; the preference, which new projects take, follows it.
        CVideoDisc* disc = GetVideoDisc();
        CDataMediaAssetList* content = disc != nullptr ? disc->GetMediaAssetList(false) : nullptr;
        // Read before the preference is written: without a project the former value comes from
        // that same preference, and reading it later would always find no change.
        const int32_t before =
            content != nullptr ? content->GetProjectSettings().tvFormat : prefs.GetTVFormat();
        // Stored even when the project already has this value, since the preference may still
        // differ from it.
        prefs.SetTVFormat(value);
        if (value == before)
            return 0;
        if (content != nullptr) {
            // The settings are copied, changed in one field and handed back as a whole, so the
            // project's other settings stay.
            CVideoDiscSettings settings = content->GetProjectSettings();
            settings.tvFormat = value;
            content->SetProjectSettings(settings);
        }
        UVeskoGUI::UpdateGUI(kGUIFillIndicator);
        break;
    }
    case kThemeMenu: return DoThemeMenu(value);
    case kAutoPlay: prefs.SetVideoAutoPlay(value != 0); break;
    case kPlayContinuously: prefs.SetVideoPlayContinuously(value != 0); break;
    case kVideoFormat:
        prefs.SetVideoFormat(value);
        // The title goes first, since it also sets the table's DivX and device flags that the full
        // refresh below draws with.
        UpdateDiscTypeDisplay();
        UVeskoGUI::UpdateGUI(kGUIAll);
        break;
    default: break;
    }
    // Reached by the cases that break. Those that changed nothing, or that mark the disc on their
    // own, have returned before.
    MarkDiscChanged();
    return 0;
}

// Takes the menu's commands; those not named here go to the base class. Clear and Remove are the
// same act in this mode.
void CVUIControllerVideo::DoCommand(int32_t command)
{
    switch (command) {
    case kClear:
    case kRemove: DoRemove(); break;
    case kSelectAll:
        if (fTable != nullptr)
            fTable->SelectCells(1, fTable->GetNumRows(), false, true);
        break;
    case kDivXSettings: DoDivXSettings(); break;
    case kAddCamcorder:
        LException::Throw(
            kErrUnimplemented,
            TCFString(QStringLiteral("Camcorders cannot be connected in this version: import the tape "
                                     "with another program and add the movie file.")));
    case kDuplicate: DoDuplicate(); break;
    case kAdd: DoAddFiles(); break;
    case kExport: DoExtractVideo(); break;
    case kTestEncoding:
        if (CVideoDisc* disc = GetVideoDisc()) {
            // For DivX a trial is the real conversion of the whole list; other discs run their own
            // test.
            if (IsDivX())
                DoExtractDivX();
            else
                disc->TestEncoding();
        }
        break;
    case kExportMPEG4:
        if (GetVideoDisc() != nullptr)
            DoExportMPEG4();
        break;
    default: CV5UIController::DoCommand(command); break;
    }
}

// Keys of the table. While the mode is busy, Return, Delete and the arrows are swallowed without
// effect, so that a running job does not see its list change.
void CVUIControllerVideo::DoKeyDown(char character, uint8_t keyCode, const EventRecord& event)
{
    const bool busy = IsBusy();
    switch (character) {
    case kEnter:
    case kReturn:
        // Editing needs exactly one selected row, and files for devices have no editor here. The
        // key counts as used in every case.
        if (!busy && fTable != nullptr && fTable->GetNumSelectedCells() == 1 && !IsQuilvar2Devices())
            if (auto* cell = dynamic_cast<TMediaAssetCell*>(fTable->GetFirstSelectedCell()))
                cell->DoEditAsset();
        return;
    case kBackspace:
    case kDelete:
        if (busy)
            return;
        // Command and Option together with Delete mean something else than Remove and are left to
        // the base class.
        if ((event.modifiers & cmdKey) != 0 && (event.modifiers & optionKey) != 0)
            CV5UIController::DoKeyDown(character, keyCode, event);
        else
            DoRemove();
        return;
    case kUpArrow:
    case kDownArrow:
        if (!busy && fTable != nullptr) {
            // Up is -1 and Down is 1. With Shift the selection grows by that step, without it the
            // selection moves.
            const int32_t delta = character == kUpArrow ? -1 : 1;
            if ((event.modifiers & shiftKey) != 0)
                fTable->ExtendSelection(delta);
            else
                fTable->NavigateSelection(delta);
        }
        return;
    default: break;
    }
    // Character and key code must both match, so another key that yields the same character does
    // not clear the selection.
    if (character == kEscape && keyCode == ::kEscapeKeyCode) {
        if (fTable != nullptr)
            fTable->DeselectAll(true);
        return;
    }
    CV5UIController::DoKeyDown(character, keyCode, event);
}

void CVUIControllerVideo::DoAutoKey(char character, uint8_t keyCode, const EventRecord& event)
{
    // A held command shortcut must not run again and again; held plain keys such as the arrows
    // repeat through DoKeyDown.
    if ((event.modifiers & cmdKey) != 0)
        return;
    DoKeyDown(character, keyCode, event);
}

void CVUIControllerVideo::DoMoreOptions(int32_t tab)
{
    if (CVideoSettingsSheet::DoVideoSettingsSheet(GetDocument(), false, tab)) {
        UVeskoGUI::UpdateGUI(kGUIAll);
        MarkDiscChanged();
    } else {
        // After a cancelled sheet only the preview is drawn again; the disc is not marked.
        UpdateThemePreview();
    }
}

void CVUIControllerVideo::DoDivXSettings()
{
    // One profile is chosen on the strength of the first extractable item and then given to all
    // the selected ones. Nothing is written to an item until the chooser has answered, so a cancel
    // or a failure leaves every item as it was.
    std::vector<int16_t> positions;
    if (GetAssetsToExtract(&positions, true, false) == 0)
        return;
    VeskoMediaAssetList* list = GetAssetList();
    VeskoMediaAsset* first = list ? list->GetNthAsset(positions.front()) : nullptr;
    if (first == nullptr)
        return;
    if (!CDivXExporter::DivXAvailable())
        LException::Throw(kErrUnimplemented,
                          TCFString(QStringLiteral("DivX settings cannot be changed: the codec library lacks "
                                                   "the MPEG-4 video or MP3 sound encoder.")));
    // The profile chooser stands for the encoder's own settings; a failure leaves the items' settings.
    DivXSettings settings;
    try {
        // Made from the item's present settings just to learn which profile the chooser should
        // start on.
        const CDivXExporter exporter(*first, first->GetDivXSettings());
        CWindow* window = GetWindow();
        // A movie without a title of its own is named as its row names it.
        const TCFString name =
            first->GetTitle().Ref().isEmpty() ? first->GetAssetDescription(1) : first->GetTitle();
        const int32_t profile = CDivXProfileDialog::Run(
            window ? window->GetWidget() : nullptr, name, exporter.GetOutputSettings().profile,
            [first](int32_t chosen) {
                // Describes a profile for this very item: settings are made for it and run through
                // an exporter, whose output gives the real size and rate. 780000 bits a second of
                // video and 128000 of sound show as 908 kbit/s.
                const DivXSettings made = CDivXExporter::CreateDefaultSettingsForProfile(first, chosen);
                const CDivXExporter shaped(*first, &made);
                const DivXOutputSettings& out = shaped.GetOutputSettings();
                return TCFString(QStringLiteral("%1 x %2, %3 frames a second, %4 kbit/s")
                                     .arg(out.width)
                                     .arg(out.height)
                                     .arg(double(out.frameRate), 0, 'f', 2)
                                     .arg((out.videoBitRate + (out.audio ? out.audioBitRate : 0)) / 1000));
            });
        // A negative answer means that no profile was chosen.
        if (profile < 0)
            return;
        settings = CDivXExporter::CreateDefaultSettingsForProfile(first, profile);
    } catch (const LException&) {
        return;
    }
    for (const int16_t position : positions)
        if (VeskoMediaAsset* asset = list->GetNthAsset(position))
            asset->SetDivXSettings(&settings);
    // The items' sizes change, and with them the disc's fill.
    UVeskoGUI::UpdateGUI(kGUIFillIndicator);
    MarkDiscChanged();
}

void CVUIControllerVideo::DoDuplicate()
{
    if (fTable == nullptr || !fTable->HaveSelection())
        return;
    VeskoMediaAssetList* list = GetAssetList();
    if (GetVideoDisc() == nullptr || list == nullptr)
        LException::Throw(kErrNilPointer);
    struct Entry {
        VeskoMediaAsset* asset = nullptr;
        int32_t position = 0;
    };
    // All selected items are gathered before the first insertion, because inserting adds rows to
    // the very table this loop walks through.
    std::vector<Entry> entries;
    for (TTableViewCell* cell = fTable->GetNextCell(nullptr); cell != nullptr;
         cell = fTable->GetNextCell(cell)) {
        if (!cell->GetIsSelected())
            continue;
        const int32_t position = cell->GetCellIndex();
        if (VeskoMediaAsset* asset = list->GetNthAsset(position))
            entries.push_back({asset, position});
    }
    for (size_t i = 0; i < entries.size(); ++i) {
        // Tested before each copy, so that a long selection fills the list up to kMaxAssets and
        // then stops with one message. The copies made until then stay.
        if (list->GetNumItems() > kMaxAssets - 1) {
            UMessenger::PostError(kAssetTexts, kTooManyAssets);
            break;
        }
        std::unique_ptr<VeskoMediaAsset> copy = entries[i].asset->Duplicate();
        // An item that cannot be copied is passed over, and the later positions are not shifted
        // for it.
        if (!copy)
            continue;
        // The table's storage hears the insertion and adds the row.
        list->InsertAsset(copy.release(), entries[i].position + 1);
        // Each copy moves the items behind it down by one. With rows 2 and 5 selected, the copy of
        // 2 goes to 3, so 5 has become 6 and its copy goes to 7.
        for (size_t later = i + 1; later < entries.size(); ++later)
            ++entries[later].position;
    }
    fTable->ScrollToSelection();
    AdjustButtons();
    UpdateSummary();
    UVeskoGUI::UpdateGUI(kGUIFillIndicator);
    UpdateThemePreview();
}

namespace {

// The name of Remove in the Edit menu's Undo item.
constexpr int16_t kRemoveTaskName = 2;

// Remove of video disc rows: undone by putting the items back where they were, redone by taking them
// out again. The task owns the items while they are out of the list.
class RemoveItemsTask : public CTask {
public:
    // `rows` and `assets` run in parallel, with the rows ascending; the task takes the items over.
    // `alive` tells whether the mode still exists, since the document keeps the task and may do so
    // for longer.
    RemoveItemsTask(CVUIControllerVideo& mode, std::weak_ptr<bool> alive, std::vector<int32_t> rows,
                    std::vector<VeskoMediaAsset*> assets)
        : CTask(kRemoveTaskName), fMode(mode), fAlive(std::move(alive)), fRows(std::move(rows)),
          fAssets(std::move(assets))
    {
    }
    // While the removal is undone the items are back in the list, which owns them; deleting them
    // here as well would free them twice.
    ~RemoveItemsTask() override
    {
        if (!IsUndone())
            for (VeskoMediaAsset* asset : fAssets)
                delete asset;
    }
    void Undo() override
    {
        // With the mode gone there is no table or list to put the items into, and fMode must not
        // be touched.
        if (fAlive.expired())
            return;
        CTask::Undo();
        fMode.PutBackItems(fRows, fAssets);
    }
    void Redo() override
    {
        if (fAlive.expired())
            return;
        CTask::Undo();
        fAssets = fMode.TakeOutItems(fRows);
    }

private:
    CVUIControllerVideo& fMode;
    std::weak_ptr<bool> fAlive;
    std::vector<int32_t> fRows;
    std::vector<VeskoMediaAsset*> fAssets;
};

}  // namespace

void CVUIControllerVideo::DoRemove()
{
    if (fTable == nullptr || !fTable->HaveSelection())
        return;
    if (GetVideoDisc() == nullptr || GetAssetList() == nullptr)
        LException::Throw(kErrNilPointer);
    // The rows are noted before anything is removed, in ascending order, which TakeOutItems and
    // PutBackItems both count on.
    std::vector<int32_t> rows;
    for (STableIndex row = fTable->GetFirstSelectedIndex(); row > 0; row = fTable->GetNextSelectedIndex(row))
        rows.push_back(int32_t(row));
    std::vector<VeskoMediaAsset*> assets = TakeOutItems(rows);
    // The document's undo chain takes the task and with it the items. A document that is no part
    // of that chain offers no undo, so the items are deleted at once.
    if (auto* const document = dynamic_cast<CBureaucrat*>(&GetDocument()))
        document->Notify(new RemoveItemsTask(*this, fAlive, std::move(rows), std::move(assets)));
    else
        for (VeskoMediaAsset* asset : assets)
            delete asset;
}

// Takes the items at these ascending rows out of the list without deleting them. The answer keeps
// the order of `rows`, and the caller owns the items from then on.
std::vector<VeskoMediaAsset*> CVUIControllerVideo::TakeOutItems(const std::vector<int32_t>& rows)
{
    VeskoMediaAssetList* list = GetAssetList();
    if (list == nullptr)
        LException::Throw(kErrNilPointer);
    // Sized beforehand, so that the loop can run backwards and still put each item beside its row.
    // For rows 2 and 5, item 5 goes first and item 2 is still at 2.
    std::vector<VeskoMediaAsset*> assets(rows.size(), nullptr);
    // From the last, so that the positions before it stay as they were.
    for (size_t i = rows.size(); i-- > 0;)
        assets[i] = list->RemoveAsset(rows[i]);
    ItemsChanged();
    return assets;
}

// The reverse of TakeOutItems: the list owns the items again afterwards. Rows 2 and 5 go back as
// 2, then 5; the other way round, 5 might lie beyond the shortened list.
void CVUIControllerVideo::PutBackItems(const std::vector<int32_t>& rows,
                                       const std::vector<VeskoMediaAsset*>& assets)
{
    VeskoMediaAssetList* list = GetAssetList();
    if (list == nullptr)
        LException::Throw(kErrNilPointer);
    // From the first, so that each goes back to the position it had.
    for (size_t i = 0; i < rows.size() && i < assets.size(); ++i)
        list->InsertAsset(assets[i], rows[i]);
    ItemsChanged();
    // What came back is what is selected, as it was when it went.
    if (fTable != nullptr) {
        // The first row is selected without extending, which replaces the former selection; the
        // others are added to it.
        for (size_t i = 0; i < rows.size(); ++i)
            fTable->SelectCell(rows[i], i > 0, false);
        fTable->ScrollToSelection();
    }
}

// Brings table, buttons, summary, disc fill and preview up to date after items went or came back.
// The disc is marked by ProviderChanged, when the list reports the change.
void CVUIControllerVideo::ItemsChanged()
{
    if (fTable != nullptr) {
        fTable->UpdateTable();
        fTable->ScrollToSelection();
    }
    AdjustButtons();
    UpdateSummary();
    UVeskoGUI::UpdateGUI(kGUIFillIndicator);
    UpdateThemePreview();
}

OSStatus CVUIControllerVideo::CommitInlineEditData(TCFString& name, const SInlineRefCon*, bool)
{
    VeskoMediaAssetList* list = GetAssetList();
    CVideoDisc* disc = GetVideoDisc();
    // Compared before the disc is renamed. The list's name follows the disc's as long as both are
    // equal; once the user has given the menu a name of its own, renaming the disc leaves it
    // alone.
    const bool sameName =
        list != nullptr && disc != nullptr && disc->GetDiscName() == list->GetAssetListName();
    if (disc != nullptr)
        disc->SetDiscName(name);
    if (list != nullptr && sameName) {
        list->SetAssetListName(name);
        UpdateThemePreview();
    }
    return 0;
}

// ---- adding and dropping media

void CVUIControllerVideo::DoAddFiles()
{
    std::vector<TFSSpec> files;
    const TCFString title(kDropTexts, IsQuilvar2Devices() ? kAddDeviceFilesChooserTitle : kAddChooserTitle);
    // Position -1 stands for no particular place, and the files are sorted, as the chooser's order
    // carries no meaning. A cancelled chooser adds nothing.
    if (UNavigation::AskChooseObjects(files, kAddFilesPanel | kNavTypedFolderOpens | kNavStartInVideos,
                                      &title, nullptr, 0))
        DoAddTFSSpecList(files, -1, true, nullptr, false);
}

// Answers only whether there are files to add; the list itself is not changed.
bool CVUIControllerVideo::GetRidOfVCDFiles(const std::vector<TFSSpec>& files)
{
    return !files.empty();
}

// The way in for chosen files and for every kind of drop. `listTitle` names a list that comes in
// as one item, and `sort` asks for order by name. The vector is the caller's and may be changed
// here.
void CVUIControllerVideo::DoAddTFSSpecList(std::vector<TFSSpec>& files, int32_t position, bool sort,
                                           TCFString* listTitle, bool intoCell)
{
    if (!GetRidOfVCDFiles(files))
        return;
    if (fTable == nullptr)
        LException::Throw(kErrNilPointer);
    // A radio recording comes in as its sound; a TV recording stays a video.
    URecordingSound::ExtractFromRecordings(files, true);
    VeskoMediaAssetList* list = GetAssetList();
    // Counted before adding, because the first files put into an empty project may also name its
    // disc.
    const int32_t before = list != nullptr ? list->GetNumItems() : 0;
    // Busy from here to the end of the method, also when adding throws; during it the keys of the
    // table have no effect.
    StSetBusy busy(this, true);
    TCFString discName;
    fTable->DoAddTFSSpecList(files, position, kMaxAssets, &discName, sort, listTitle, intoCell);
    if (!files.empty()) {
        if (CVideoDisc* disc = GetVideoDisc()) {
            // A project that already had items keeps its disc name, and a source that offers no
            // name does not blank it.
            if (before == 0 && !discName.Ref().isEmpty()) {
                disc->SetDiscName(discName);
                UpdateDiscTypeDisplay();
            }
            disc->SetChanged(true);
        }
    }
    AdjustButtons();
    UpdateSummary();
    UVeskoGUI::UpdateGUI(kGUIFillIndicator);
    UpdateThemePreview();
}

void CVUIControllerVideo::DoSimulateDrop(CDropData* drop, int where)
{
    if (drop == nullptr)
        return;
    // A place below 1 means "at the end": with 4 rows it becomes 5. Without a table the high
    // number stands for the end.
    if (where < 1)
        where = fTable != nullptr ? fTable->GetNumRows() + 1 : 1000;
    drop->insertionIndex = where;
    DoAcceptDropData(drop);
}

// Sends a drop to the handler for its kind; a kind no branch knows is answered with a beep. The
// drop's insertion index says where its items go.
void CVUIControllerVideo::DoAcceptDropData(CDropData* drop)
{
    if (drop == nullptr)
        return;
    if (drop->kind == videodrop::kTVRecordings) {
        DropDataFromKavri(drop);
    } else if (drop->kind == flavors::kMediaBrowserItems) {
        DropDataFromMediaBrowser(drop);
    } else if (drop->kind == flavors::kFiles || drop->kind == assettable::kFlavorFiles) {
        // Files come from the desktop's file manager, whose order means nothing: they go in by name.
        std::vector<TFSSpec> files = GetDocument().OpenDroppedProjects(drop->files);
        // Project files in the drop are dealt with by the document first; only what it gives back
        // is added here, so nothing may be left.
        if (!files.empty())
            DoAddTFSSpecList(files, drop->insertionIndex, true, nullptr, false);
    } else if (drop->kind == videodrop::kITunesPlaylists) {
        DropDataFromITunes(drop);
    } else {
        SysBeep(7);
    }
}

void CVUIControllerVideo::DropDataFromKavri(CDropData* drop)
{
    if (drop == nullptr)
        return;
    std::vector<TFSSpec> files = videodrop::FilesOfTVRecordingDrop(*drop);
    // A drop without files to offer is ignored without a message.
    if (!files.empty())
        DoAddTFSSpecList(files, drop->insertionIndex, true, nullptr, false);
}

void CVUIControllerVideo::DropDataFromMediaBrowser(CDropData* drop)
{
    if (drop == nullptr)
        return;
    // The browser makes a file of each item as it is asked (a disc's title is exported first). A list
    // goes in on its own, as one slideshow or music folder named after it, and the next insertion
    // comes after it; the single items follow, in their order. What came in is selected.
    const auto rows = [this] {
        const VeskoMediaAssetList* list = GetAssetList();
        return list != nullptr ? list->GetNumItems() : 0;
    };
    // The number of rows at the start is the measure for everything below: what was added, where
    // the next list goes and what is selected in the end.
    const int32_t before = rows();
    // Without a usable index the drop counts as placed after the last row: with 5 rows that is 6.
    // `insertion` keeps the index as it came until a list has gone in.
    const int32_t dropAt = drop->insertionIndex >= 1 ? drop->insertionIndex : before + 1;
    int32_t insertion = drop->insertionIndex;
    bool firstInsertion = true;
    std::vector<TFSSpec> loose;
    // Moves the insertion point behind what has come in so far. With 5 rows, a drop at 3 and one
    // list added, it becomes 3 + 6 - 5 = 4.
    const auto noteInsertion = [&] {
        if (rows() <= before || fTable == nullptr)
            return;
        // The old selection goes once, when the first rows arrive, so a drop that adds nothing
        // leaves it alone.
        if (firstInsertion)
            fTable->DeselectAll(true);
        insertion = dropAt + rows() - before;
        fTable->ScrollToIndex(STableIndex(insertion - 1));
        firstInsertion = false;
    };
    {
        // One progress window for the exports of every item.
        const StMediaBrowserImport import(*drop);
        for (const MediaBrowserItem& item : UMediaBrowserItems::ItemsOf(*drop)) {
            // Noted before the item is fetched: only when the table was full already and the item
            // changed nothing does the loop end below.
            const bool full = rows() >= kMaxAssets;
            const int32_t rowsWhenFull = rows();
            std::vector<TFSSpec> files;
            // A cancel ends the fetching but not the drop: lists already added stay, and the
            // single items gathered so far are still added after the loop.
            if (UMediaBrowserItems::GetSingleFileFromItem(item, files) == kErrUserCanceled)
                break;
            if (!item.container) {
                loose.insert(loose.end(), files.begin(), files.end());
            } else if (!files.empty()) {
                // The source may have closed since the drag began; the list then comes in with an
                // empty title.
                CMediaBrowserSource* source = CMediaBrowserSource::FindLiveSource(item.sourceID);
                TCFString title =
                    source != nullptr ? source->GetItemTitle(int64_t(item.itemID)) : TCFString();
                DoAddTFSSpecList(files, insertion, false, &title, false);
            }
            noteInsertion();
            // Nothing more fits.
            if (full && rows() == rowsWhenFull)
                break;
        }
    }
    // Added in one call and unsorted, so they keep the order they had in the browser. The progress
    // window of the exports is gone by now.
    if (!loose.empty())
        DoAddTFSSpecList(loose, insertion, false, nullptr, false);
    // What was refused or did not fit is not counted, so the selection covers the rows that really
    // came in. A drop at 3 that added 3 rows scrolls to 3 + 3 - 1 = 5.
    const int32_t added = rows() - before;
    if (added <= 0 || fTable == nullptr)
        return;
    if (firstInsertion)
        fTable->DeselectAll(true);
    fTable->ScrollToIndex(STableIndex(dropAt + added - 1));
    if (added == 1)
        fTable->SelectCell(STableIndex(dropAt), false, true);
    else
        fTable->SelectCells(STableIndex(dropAt), added, false, true);
}

void CVUIControllerVideo::DropDataFromITunes(CDropData*)
{
    // Throws instead of doing nothing, so the user is told what to do in place of the drop.
    LException::Throw(kErrUnimplemented, TCFString(QStringLiteral(
                                             "Playlists of a music library cannot be added in this version: "
                                             "drag the song files themselves onto the disc.")));
}

namespace {

// A progress window for writing items to files, taken down on every way out.
class ExtractProgress {
public:
    // `total` must be in the measure in which the export reports its progress; TotalMeasure adds
    // it up for the chosen items.
    ExtractProgress(int64_t total)
    {
        fDialog->IProgressDLOG(0, true, true);
        if (CWindow* window = fDialog->GetWindow(); window != nullptr && window->GetMacWindow() != nullptr)
            window->GetMacWindow()->setWindowTitle(
                TCFString(kVideoDiscFilesList, kExtractProgressTitle).Ref());
        fDialog->SetTotalToDo(total);
        fDialog->ShowProgressDLOG(true);
        fDialog->UseStandardEventProcessing(true);
    }
    ~ExtractProgress() { fDialog->HideProgressDLOG(); }
    ExtractProgress(const ExtractProgress&) = delete;
    ExtractProgress& operator=(const ExtractProgress&) = delete;
    // The converter's threads report through it.
    CProgressIndicator* Get() { return &fSafe; }

private:
    // Declared before fSafe, which is made from its pointer: members are built in this order and
    // destroyed in the reverse one.
    std::unique_ptr<CProgressDLOG> fDialog = std::make_unique<CProgressDLOG>();
    CThreadSafeProgressIndicator fSafe{fDialog.get()};
};

int64_t TotalMeasure(const VeskoMediaAssetList& list, const std::vector<int16_t>& positions, bool mpeg4)
{
    // MPEG-4 writing and other writing measure their work differently, so `mpeg4` must match the
    // export that will report. A position without an item adds nothing.
    int64_t total = 0;
    for (const int16_t position : positions)
        if (const VeskoMediaAsset* asset = list.GetNthAsset(position))
            total += mpeg4 ? UVeskoAssetExtract::GetMPEG4ProgressMeasure(*asset)
                           : UVeskoAssetExtract::GetProgressMeasure(*asset);
    return total;
}

// Where the files go: one file the user names, or a folder for several. False when the user cancelled.
bool AskTarget(const TCFString& proposedName, bool several, TFSSpec& target)
{
    // For several files the user picks a folder, and the proposed name is added to it just to form
    // a full path: a folder /Films and the name Clip give /Films/Clip.
    if (several) {
        int32_t folderID = 0;
        const TCFString prompt(kVideoDiscFilesList, kExtractPromptSeveral);
        TFSSpec folder;
        if (!UNavigation::AskChooseFolder(folder, folderID, 0, &prompt))
            return false;
        // Each file takes its own unique name in the folder; the target only names the folder.
        target = TFSSpec::FromPOSIXPath(folder.GetPOSIXPath() + "/" + proposedName.UTF8());
        return true;
    }
    return UNavigation::AskSaveFile(TCFString(kVideoDiscFilesList, kExtractPromptOne), proposedName, 0,
                                    target, nullptr, 0);
}

bool IsQuietEnd(int32_t code)
{
    // Ends that need no message: the user's cancel, and code 1, which is treated the same way.
    return code == kErrUserCanceled || code == 1;
}

}  // namespace

void CVUIControllerVideo::DoExtractVideo()
{
    // Writes the selected items to files in a format of the user's choice. Nothing selected, or
    // nothing that can be written, ends it before a panel opens.
    VeskoMediaAssetList* list = GetAssetList();
    std::vector<int16_t> positions;
    if (list == nullptr || GetAssetsToExtract(&positions, true, false) == 0)
        return;
    VeskoMediaAsset& first = *list->GetNthAsset(positions.front());
    const bool several = positions.size() > 1;
    // The panel picks the format, its settings and the place; it answers with the first item's exporter.
    TFSSpec target;
    VeskoDestInfo destination;
    bool openWhenDone = false;
    std::unique_ptr<CVeskoExporter> chosen;
    try {
        chosen = CVeskoExportPanel::NavSelectExport(target, first, destination, several, openWhenDone);
    } catch (const LException& error) {
        if (IsQuietEnd(error.GetErrorCode()))
            return;
        throw;
    }
    // Fetched now, because `chosen` is moved into the exporter factory below and is null from then
    // on.
    ExportLauncher* launcher = chosen->GetLauncher();
    std::vector<TFSSpec> written;
    // Opened after the panel has been answered, with the whole selection as its total; it closes
    // when the method ends, also by an exception.
    ExtractProgress progress(TotalMeasure(*list, positions, false));
    try {
        // `written` is filled only when the call returns. After a quiet end it is still empty, so
        // no title is collected and no file is handed on.
        written = UVeskoAssetExtract::ExtractAssets(
            *list, positions, target, CVeskoExportPanel::MakeExporterFactory(std::move(chosen), destination),
            progress.Get(), several);
    } catch (const LException& error) {
        if (!IsQuietEnd(error.GetErrorCode()))
            throw;
    }
    std::vector<TCFString> titles;
    for (size_t i = 0; i < written.size() && i < positions.size(); ++i)
        titles.push_back(list->GetNthAsset(positions[i])->GetAssetDescription(1));
    CVeskoExportPanel::LaunchFinishedFiles(written, titles, launcher);
    AdjustButtons();
}

void CVUIControllerVideo::DoExportMPEG4()
{
    // Like DoExtractVideo, but limited to the items that qualify for MPEG-4 and with a fixed
    // format, so only the place is asked for.
    VeskoMediaAssetList* list = GetAssetList();
    std::vector<int16_t> positions;
    if (list == nullptr || GetAssetsToExtract(&positions, true, true) == 0)
        return;
    VeskoMediaAsset& first = *list->GetNthAsset(positions.front());
    TFSSpec target;
    // The number of items that qualify, not of those selected, decides between a file name and a
    // folder.
    if (!AskTarget(UVeskoAssetExtract::MPEG4DefaultName(first, false), positions.size() > 1, target))
        return;
    ExtractProgress progress(TotalMeasure(*list, positions, true));
    try {
        UVeskoAssetExtract::ExportMPEG4(*list, positions, target, false, progress.Get());
    } catch (const LException& error) {
        if (!IsQuietEnd(error.GetErrorCode()))
            throw;
    }
}

void CVUIControllerVideo::DoExtractDivX()
{
    // Converts the whole list and not just the selection, as the result is the disc's content. The
    // positions serve to find out whether there is work and how much the progress window has to
    // count.
    VeskoMediaAssetList* list = GetAssetList();
    std::vector<int16_t> positions;
    if (list == nullptr || GetAssetsToExtract(&positions, false, false) == 0)
        return;
    ExtractProgress progress(TotalMeasure(*list, positions, false));
    try {
        // The files are the disc's: they live in the converted-items area until its clean-up.
        UVeskoAssetExtract::ExtractDivX(*list, progress.Get());
    } catch (const LException& error) {
        if (!IsQuietEnd(error.GetErrorCode()))
            throw;
    }
}
