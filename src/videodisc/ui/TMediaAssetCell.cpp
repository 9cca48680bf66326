/*
 * Fills and drives the rows of an asset table: PopulateCell links a cell to its asset, copies the
 * asset's texts, buttons and picture into sub-views found by signature, and connects the buttons
 * to the cell's own methods. It runs again on every refresh, so its steps must bear repetition.
 * Asset and cell point at each other without ownership, and a watch object clears the cell's
 * pointer when the asset is deleted first. Editors run one after another through DoEditAsset,
 * which follows the user from row to row. Camcorder rows add tape commands and refresh themselves
 * after a handled one.
 */
#include "videodisc/ui/TMediaAssetCell.h"

#include "core/Failure.h"
#include "core/LException.h"
#include "core/ScopeExit.h"
#include "core/prefs/CVeskoPrefs.h"
#include "platform/Errors.h"
#include "videodisc/VeskoMediaAsset.h"
#include "videodisc/VeskoMediaAssetSoundFile.h"
#include "videodisc/dv/VeskoMediaAssetCamera.h"
#include "videodisc/ui/TMediaAssetTable.h"
#include "videodisc/ui/V6CameraTransportButton.h"
#include "views/edit/CInlineEdit.h"
#include "views/images/UCGImagePool.h"
#include "views/skins/V6Picture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QIcon>
#include <QLabel>
#include <QPixmap>

#include <utility>

namespace {

constexpr int32_t kDivXVideoFormat = 4;

TMediaAssetCell::AssetAction& SettingsHandler()
{
    static TMediaAssetCell::AssetAction handler;
    return handler;
}

CHIView Subview(const TMediaAssetCell& cell, uint32_t signature, bool required)
{
    return const_cast<TMediaAssetCell&>(cell).GetCHIView().FindSubview(THIViewID{signature, 0}, required);
}

// Shows a description and lets the user rename it in place through the table.
void ShowEditableText(TMediaAssetTable& table, TMediaAssetCell& cell, const CHIView& label,
                      const TCFString& text, int32_t field)
{
    label.SetDescriptor(text);
    label.SetVisible(true);
    // The edit carries the row's token and a field number instead of a cell pointer;
    // CommitInlineEditData looks the cell up by that token.
    SInlineParams params;
    params.client = &table;
    params.refCon.item = cell.GetInlineEditToken();
    params.refCon.tag = field;
    CInlineText(label, params, false);
}

// Buttons of a cell run the cell's own operation; the connection goes with the button.
template <class Action>
void BindButton(const CHIView& view, TMediaAssetCell& cell, Action action)
{
    auto* const button = qobject_cast<QAbstractButton*>(view.Get());
    // PopulateCell comes here on every refresh. Without the mark, a button refreshed three times
    // would hold three connections and one click would run the action three times.
    if (!button || button->property("assetCellBound").toBool())
        return;
    button->setProperty("assetCellBound", true);
    QObject::connect(button, &QAbstractButton::clicked, button, [&cell, action] {
        // Qt does not support exceptions that leave a slot, so errors of the action end here as an
        // alert.
        try {
            (cell.*action)();
        } catch (const LException& error) {
            ErrorAlert(error);
        }
    });
}

// When the last editor a row opened ended.
QElapsedTimer& EditorEnded()
{
    // The timer is invalid until the first editor has closed, which is why CellDoubleClicked asks
    // isValid before elapsed.
    static QElapsedTimer ended;
    return ended;
}

// Cells are made on the main thread only; 0 stays free for no row.
uint32_t NextInlineEditToken()
{
    static uint32_t last = 0;
    // After 4294967295 the counter wraps to 0, which is skipped, so the next token is 1.
    if (++last == 0)
        ++last;
    return last;
}

}  // namespace

void TMediaAssetCell::SetSettingsHandler(AssetAction handler)
{
    SettingsHandler() = std::move(handler);
}

class TMediaAssetCell::AssetWatch : public CCollaborator {
public:
    explicit AssetWatch(TMediaAssetCell& cell) : fCell(cell) {}
    void RemoveProvider(CCollaborator* provider) override
    {
        // Both sides are compared as CCollaborator pointers, since that base may lie at another
        // address than the asset itself. With fAsset null, ForgetAsset later returns at once and
        // does not touch the deleted asset.
        if (provider == static_cast<CCollaborator*>(fCell.fAsset))
            fCell.fAsset = nullptr;
        CCollaborator::RemoveProvider(provider);
    }

private:
    TMediaAssetCell& fCell;
};

TMediaAssetCell::TMediaAssetCell(QWidget* view)
    : TTableViewCell(view), fInlineEditToken(NextInlineEditToken()),
      fWatch(std::make_unique<AssetWatch>(*this))
{
}

// ForgetAsset needs fWatch, which is a member and therefore still alive while the destructor's
// body runs.
TMediaAssetCell::~TMediaAssetCell()
{
    ForgetAsset();
}

// PopulateCell passes the same asset on each refresh; the early return then keeps the existing
// link and dependency. For a different asset the old link is undone first.
void TMediaAssetCell::SetMediaAsset(VeskoMediaAsset* asset)
{
    if (asset == fAsset)
        return;
    ForgetAsset();
    fAsset = asset;
    if (fAsset)
        fWatch->DependUpon(fAsset);
}

// Undoes both directions of the link. The asset's pointer is cleared only if it still names this
// cell, because another cell may have been filled from the same asset in the meantime.
void TMediaAssetCell::ForgetAsset()
{
    if (!fAsset)
        return;
    // The asset outlives many cells: it must never keep one that is gone.
    if (fAsset->GetMediaAssetCell() == this)
        fAsset->SetMediaAssetCell(nullptr);
    fWatch->CancelDependency(fAsset);
    fAsset = nullptr;
}

TMediaAssetTable* TMediaAssetCell::GetAssetTable()
{
    const CHIView superview = GetCHIView().GetSuperview();
    if (!superview.Get())
        return nullptr;
    return dynamic_cast<TMediaAssetTable*>(GetTViewFromControl<TTableView>(superview, false));
}

void TMediaAssetCell::PopulateCell()
{
    if (!fAsset)
        LException::Throw(kErrNilPointer, "The row has no item to show.");
    ::PopulateCell(*fAsset, *this);
}

void TMediaAssetCell::UpdateCell()
{
    if (fAsset)
        PopulateCell();
}

// The editor is told about neighbours from the 1-based row: in a table of five, row 1 has no
// previous one and row 5 no next one. If row 3 answers kGoToNextRow, the cell of row 4 runs its
// own DoEditAsset and its answer is returned, so a walk through rows is a chain of calls. An
// answer that leads outside the table or to a cell of another class ends the chain.
int32_t TMediaAssetCell::DoEditAsset()
{
    VeskoMediaAsset* const asset = GetMediaAsset();
    TTableView* const table = GetTableView();
    if (!asset)
        return 0;
    const STableIndex row = GetCellIndex();
    const STableIndex rows = table->GetNumRows();
    int32_t answer = 0;
    {
        // The block closes before a neighbour's editor starts, so walking on does not stack
        // counts. ScopeExit lowers the count and starts the timer also when DoEdit throws; a count
        // left above zero would make CellDoubleClicked ignore double-clicks from then on.
        ++sEditorsRunning;
        ScopeExit done([] {
            --sEditorsRunning;
            EditorEnded().start();
        });
        answer = asset->DoEdit(row > 1, row < rows);
    }
    // The editor ran modally: the table may have changed meanwhile, so the neighbour is looked up now.
    STableIndex neighbour = 0;
    if (answer == kGoToPreviousRow)
        neighbour = row - 1;
    else if (answer == kGoToNextRow)
        neighbour = row + 1;
    if (neighbour < 1 || neighbour > table->GetNumRows())
        return answer;
    if (auto* const next = dynamic_cast<TMediaAssetCell*>(table->GetCell(neighbour)))
        return next->DoEditAsset();
    return answer;
}

void TMediaAssetCell::BindSubviews()
{
    // The placeholder stays until PopulateCell has an image for the row, because that step leaves
    // the picture alone when it finds none.
    TTableViewCell::BindSubviews();
    if (const CHIView pictureView = Subview(*this, assetcell::kPicture, false); pictureView.Get())
        if (V6Picture* const picture = GetTViewFromControl<V6Picture>(pictureView, false))
            if (const TCGImage image = UCGImagePool::GetImage(TCFString(assetcell::kPlaceholderImage)))
                picture->SetImage(image, true, true, false);
}

void TMediaAssetCell::UpdateCellNumber()
{
    if (const CHIView number = Subview(*this, assetcell::kRowNumber, false); number.Get())
        number.SetDescriptor(TCFString(QString::number(GetCellIndex())));
}

// Answers noErr for an ignored double-click as well. With a double-click time of 400 ms, one that
// comes 150 ms after an editor closed is dropped, and one after 600 ms opens the editor again.
OSStatus TMediaAssetCell::CellDoubleClicked(TCarbonEvent&)
{
    // The rest of the double-click that opened an editor reaches the table inside the editor's loop or
    // right after it: it opens no second one.
    if (sEditorsRunning > 0 ||
        (EditorEnded().isValid() && EditorEnded().elapsed() < QApplication::doubleClickInterval()))
        return noErr;
    auto* const table = dynamic_cast<TMediaAssetTable*>(GetTableView());
    if (!table)
        LException::Throw(kErrNilPointer, "The row is not in a table of items.");
    if (!table->IsSlideshowTable() && !table->IsMusicFolderTable() && !table->IsQuilvar2DevicesTable())
        DoEditAsset();
    return noErr;
}

// With no handler the throw reaches the user as an alert when the button was clicked, through the
// connection made in BindButton; a caller of ProcessCommand gets the exception itself.
void TMediaAssetCell::DoAssetSettings()
{
    if (!fAsset)
        return;
    if (!SettingsHandler())
        LException::Throw(kErrUnimplemented,
                          "The conversion settings of single items cannot be changed in this version.");
    SettingsHandler()(*this, *fAsset);
}

void TMediaAssetCell::SelectStateChanged(bool selected)
{
    TTableViewCell::SelectStateChanged(selected);
    for (QLabel* const label : GetView()->findChildren<QLabel*>())
        label->setForegroundRole(selected ? QPalette::HighlightedText : QPalette::WindowText);
}

bool TMediaAssetCell::AssetAcceptsDrag(const DragRef&)
{
    return fAsset && fAsset->AssetAcceptsDrag();
}

OSStatus TMediaAssetCell::ProcessCommand(const HICommandExtended& command)
{
    switch (command.commandID) {
    case kCmdEditAsset: DoEditAsset(); return noErr;
    case kCmdAssetSettings: DoAssetSettings(); return noErr;
    default: return TTableViewCell::ProcessCommand(command);
    }
}

void TCamcorderAssetCell::PopulateCell()
{
    TMediaAssetCell::PopulateCell();
    auto* const camera = dynamic_cast<VeskoMediaAssetCamera*>(GetMediaAsset());
    if (!camera)
        return;
    // Each button's view is found by the command it sends, so one number serves as command and
    // signature, and the pair adds the camera console's code for it.
    static constexpr std::pair<uint32_t, FWDV_TransportConsole::ButtonCode> kButtons[] = {
        {kCmdFastRewind, FWDV_TransportConsole::kButtonRewind},
        {kCmdStop, FWDV_TransportConsole::kButtonStop},
        {kCmdPlay, FWDV_TransportConsole::kButtonPlayPause},
        {kCmdFastForward, FWDV_TransportConsole::kButtonFastForward},
    };
    // The skinned buttons show what the camera's console asks of them; while the tape is imported
    // none of them can be pressed.
    for (const auto& [command, code] : kButtons) {
        const CHIView button = GetCHIView().FindSubview(THIViewID{command, 0}, false);
        if (!button)
            continue;
        const VeskoCameraTransportButton& state = camera->GetButton(code);
        V6CameraTransportButton look(state.GetIcon(), button);
        if (!state.IsActive() || camera->IsImporting())
            look.SetActiveState(false);
    }
    if (auto* const import =
            qobject_cast<QAbstractButton*>(GetCHIView().FindSubview(THIViewID{kCmdImport, 0}, false).Get());
        import && !import->property("assetCellBound").toBool()) {
        import->setProperty("assetCellBound", true);
        QObject::connect(import, &QAbstractButton::clicked, import,
                         [this] { DoTransportCommand(kCmdImport); });
    }
}

VeskoMediaAssetCamera* TCamcorderAssetCell::GetCameraAsset() const
{
    auto* const camera = dynamic_cast<VeskoMediaAssetCamera*>(GetMediaAsset());
    if (camera == nullptr)
        LException::Throw(kErrNilPointer);
    return camera;
}

void TCamcorderAssetCell::DoImport()
{
    try {
        GetCameraAsset();
        // The import needs a camcorder on the bus, which no device layer of this system offers.
        LException::Throw(kErrUnimplemented,
                          "Footage cannot be imported from a camcorder's tape in this version.");
    } catch (const LException& error) {
        ErrorAlert(error);
    }
}

void TCamcorderAssetCell::DoPlay()
{
    GetCameraAsset()->DoPlay();
}

void TCamcorderAssetCell::DoFastForward()
{
    GetCameraAsset()->DoFastForward();
}

void TCamcorderAssetCell::DoFastRewind()
{
    GetCameraAsset()->DoFastRewind();
}

void TCamcorderAssetCell::DoStop()
{
    GetCameraAsset()->DoStop();
}

bool TCamcorderAssetCell::DoTransportCommand(uint32_t command)
{
    switch (command) {
    case kCmdEditAsset: DoEditAsset(); break;
    case kCmdImport: DoImport(); break;
    case kCmdPlay: DoPlay(); break;
    case kCmdStop: DoStop(); break;
    case kCmdFastForward: DoFastForward(); break;
    case kCmdFastRewind: DoFastRewind(); break;
    case kCmdFastForwardHeld: GetCameraAsset()->DoFastForwardNow(); break;
    case kCmdFastRewindHeld: GetCameraAsset()->DoFastRewindNow(); break;
    default: return false;
    }
    // The refresh makes the buttons show the console's new state. It is skipped when an action
    // throws and for a command that is not handled here.
    UpdateCell();
    return true;
}

// The edit command is taken by DoTransportCommand already, so what reaches the base class is the
// settings command and everything unknown here. Its answer is not passed on.
OSStatus TCamcorderAssetCell::ProcessCommand(const HICommandExtended& command)
{
    try {
        if (!DoTransportCommand(command.commandID))
            TMediaAssetCell::ProcessCommand(command);
    } catch (const LException& error) {
        return error.GetErrorCode();
    }
    return noErr;
}

void TCamcorderAssetCell::BindSubviews()
{
    TMediaAssetCell::BindSubviews();
    if (const CHIView import = GetCHIView().FindSubview(THIViewID{kCmdImport, 0}, false))
        import.Bind(2, -1, CHIView());
}

// The link between asset and cell is made before the table is looked up, so it also stands when
// the method throws for a cell outside an asset table. After that, the optional sub-views are
// filled only where the layout has them.
void PopulateCell(VeskoMediaAsset& asset, TMediaAssetCell& cell)
{
    // Step 1: the asset remembers the cell; the cell forgets it when it goes.
    cell.SetMediaAsset(&asset);
    asset.SetMediaAssetCell(&cell);

    TMediaAssetTable* const table = cell.GetAssetTable();
    if (!table)
        LException::Throw(kErrNilPointer, "The row is not in a table of items.");
    const bool devices = table->IsQuilvar2DevicesTable();
    const bool divX = gPrefs && gPrefs->GetVideoFormat() == kDivXVideoFormat;

    ShowEditableText(*table, cell, Subview(cell, assetcell::kTitle, true), asset.GetAssetDescription(1),
                     assetcell::kTitleField);

    bool summaryShown = false;
    if (const CHIView summary = Subview(cell, assetcell::kSummary, false); summary.Get()) {
        const TCFString text = devices ? asset.GetQuilvarDeviceCellSummaryText() : asset.GetCellSummaryText();
        summary.SetDescriptor(text);
        summaryShown = !text.IsEmpty();
        summary.SetVisible(summaryShown);
    }

    // The two lines give way only to a summary that has text. On a DivX disc, an item with an
    // empty summary therefore still shows descriptions 2 and 3.
    const bool hideLines = summaryShown && (devices || divX);
    const std::pair<uint32_t, int32_t> lines[] = {{assetcell::kDescription2, assetcell::kDescription2Field},
                                                  {assetcell::kDescription3, assetcell::kDescription3Field}};
    for (const auto& [signature, field] : lines) {
        const CHIView line = Subview(cell, signature, false);
        if (!line.Get())
            continue;
        if (hideLines)
            line.SetVisible(false);
        else
            ShowEditableText(*table, cell, line, asset.GetAssetDescription(field), field);
    }

    // A song's track number and year as its file's tags tell them; blank when they tell none.
    if (auto* const song = dynamic_cast<VeskoMediaAssetSoundFile*>(&asset)) {
        // Zero stands for a missing tag and gives an empty label, which also clears a number shown
        // earlier.
        const std::pair<uint32_t, uint32_t> numbers[] = {{assetcell::kTrackTag, song->GetTaggedTrackNumber()},
                                                         {assetcell::kYearTag, song->GetTaggedYear()}};
        for (const auto& [signature, number] : numbers)
            if (const CHIView label = Subview(cell, signature, false); label.Get())
                label.SetDescriptor(number > 0 ? TCFString(QString::number(number)) : TCFString());
    }

    if (const CHIView settings = Subview(cell, assetcell::kSettingsButton, false); settings.Get()) {
        TCFString title;
        const bool show = asset.ShouldShowCustomAssetSettingsButton(&title);
        if (show)
            settings.SetDescriptor(title);
        settings.SetVisible(show);
        BindButton(settings, cell, &TMediaAssetCell::DoAssetSettings);
    }
    if (const CHIView edit = Subview(cell, assetcell::kEditButton, false); edit.Get()) {
        edit.SetVisible(asset.ShouldShowEditButton());
        BindButton(edit, cell, &TMediaAssetCell::DoEditAsset);
    }

    if (const CHIView pictureView = Subview(cell, assetcell::kPicture, false); pictureView.Get()) {
        if (V6Picture* const picture = GetTViewFromControl<V6Picture>(pictureView, false)) {
            // A song in a music-folder table without artwork of its own asks for the drag-artwork
            // picture first. If the pool has none, and in all other cases, the asset's preview is
            // taken; when that is empty too, the picture view keeps what it shows.
            TCGImage image;
            if (asset.IsSoundFileAsset()) {
                picture->SetSupportsDragAndDrop(true);
                if (!asset.HasNonGenericPreview() && table->IsMusicFolderTable())
                    image = UCGImagePool::GetImage(TCFString(assetcell::kDragArtworkImage));
            }
            if (!image)
                image = TCGImage(asset.GetPreview());
            if (image)
                picture->SetImage(image, true, true, true);
        }
    }
}
