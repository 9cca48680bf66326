#include "mainwindow/CTrackFilesDLOG.h"

#include "core/LException.h"
#include "disc/CTrack.h"
#include "framework/app/Commands.h"
#include "framework/controls/CButton.h"
#include "mainwindow/IDialogAnswerer.h"
#include "mainwindow/UControlState.h"
#include "platform/Errors.h"
#include "views/dnd/CDropArea.h"

#include <QApplication>
#include <QHeaderView>
#include <QTreeWidget>

#include <algorithm>

// ---- The list ------------------------------------------------------------------------------------------

void CTrackTreeList::ITrackTreeList(CView* enclosure, CBureaucrat* supervisor, std::vector<CTrack*>* tracks)
{
    LongRect frame;
    enclosure->GetInterior(&frame);
    IPane(enclosure, supervisor, int16_t(frame.right - frame.left), int16_t(frame.bottom - frame.top), 0, 0,
          kSizingStretch, kSizingStretch);
    fTracks = tracks;
    SetCanBeGopher(true);
    Refresh();
}

QWidget* CTrackTreeList::MakeWidget(QWidget* parent)
{
    fTree = new QTreeWidget(parent);
    const std::vector<QString> titles = ColumnTitles();
    fTree->setColumnCount(int(titles.size()));
    fTree->setHeaderLabels(QStringList(titles.begin(), titles.end()));
    fTree->setRootIsDecorated(false);
    fTree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    fTree->setUniformRowHeights(true);
    fTree->header()->setStretchLastSection(false);
    // The numbers and short texts take what they need, the stretching column the rest.
    fTree->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    fTree->header()->setSectionResizeMode(StretchColumn(), QHeaderView::Stretch);
    fTree->setTextElideMode(Qt::ElideMiddle);
    QObject::connect(fTree, &QTreeWidget::itemSelectionChanged, fTree,
                     [this] { BroadcastChange(kSelectionChanged, nullptr); });
    QObject::connect(fTree, &QTreeWidget::itemDoubleClicked, fTree, [this] {
        if (fDoubleClickCmd != 0)
            DoCommand(fDoubleClickCmd);
    });
    return fTree;
}

void CTrackTreeList::SetTracks(std::vector<CTrack*>* tracks)
{
    fTracks = tracks;
    Refresh();
}

void CTrackTreeList::Refresh()
{
    CPane::Refresh();
    if (fTree == nullptr || fTracks == nullptr)
        return;
    const std::vector<int32_t> selected = SelectedRows();
    const std::vector<int> numbers = NumberColumns();
    const QSignalBlocker quiet(fTree);
    fTree->clear();
    for (size_t row = 0; row < fTracks->size(); ++row) {
        auto* item = new QTreeWidgetItem(fTree);
        const std::vector<QString> texts = RowTexts(*(*fTracks)[row], int32_t(row));
        for (size_t column = 0; column < texts.size(); ++column)
            item->setText(int(column), texts[column]);
        for (const int column : numbers)
            item->setTextAlignment(column, Qt::AlignRight | Qt::AlignVCenter);
    }
    for (const int32_t row : selected)
        if (QTreeWidgetItem* item = fTree->topLevelItem(row))
            item->setSelected(true);
}

std::vector<int32_t> CTrackTreeList::SelectedRows() const
{
    std::vector<int32_t> rows;
    if (fTree == nullptr)
        return rows;
    for (int row = 0; row < fTree->topLevelItemCount(); ++row)
        if (fTree->topLevelItem(row)->isSelected())
            rows.push_back(row);
    return rows;
}

void CTrackTreeList::SelectRow(int32_t row, bool extend)
{
    if (fTree == nullptr)
        return;
    if (!extend)
        fTree->clearSelection();
    if (QTreeWidgetItem* item = fTree->topLevelItem(row)) {
        item->setSelected(true);
        fTree->scrollToItem(item);
    }
}

void CTrackTreeList::DeselectAll()
{
    if (fTree != nullptr)
        fTree->clearSelection();
}

// ---- The dialog ----------------------------------------------------------------------------------------

CTrackFilesDLOG::~CTrackFilesDLOG() = default;

void CTrackFilesDLOG::ITrackFilesDLOG(int16_t dlogID, CDirectorOwner* owner, CTrackTreeList* list)
{
    fDLOGID = dlogID;
    IDLOGDirector(dlogID, owner, false);
    CDLOGDialog* dialog = GetDLOGDialog();
    auto* area = dynamic_cast<CPane*>(dialog->FindViewByID(kItemList));
    fRemove = dynamic_cast<CButton*>(dialog->FindViewByID(kItemRemove));
    fOptions = dynamic_cast<CButton*>(dialog->FindViewByID(kItemOptions));
    if (area == nullptr || fRemove == nullptr) {
        delete list;
        LException::Throw(kErrResourceNotFound);
    }
    fList = list;
    // Keys the list leaves, Return and Escape among them, go to the dialog.
    fList->ITrackTreeList(area, dialog, nullptr);
    fList->SetDoubleClickCmd(cmdTrackOptions);
    DependUpon(fList);
}

bool CTrackFilesDLOG::RunTrackFilesDLOG(const std::vector<CTrack*>& callersTracks,
                                        std::vector<CTrack*>* tracks)
{
    if (tracks == nullptr)
        LException::Throw(kErrNilPointer);
    fCallersTracks = callersTracks;
    fTracks = tracks;
    fList->SetTracks(tracks);
    SetControlEnabled(fRemove, false);
    if (fOptions != nullptr)
        SetControlEnabled(fOptions, false);
    return RunSourceDialog(fDLOGID, *this) == cmdOK;
}

bool CTrackFilesDLOG::IsCallersTrack(const CTrack* track) const
{
    return std::find(fCallersTracks.begin(), fCallersTracks.end(), track) != fCallersTracks.end();
}

bool CTrackFilesDLOG::AddFile(const TFSSpec& file, int32_t& position)
{
    const std::vector<int32_t> trackIndexes = TrackIndexesOf(file);
    if (trackIndexes.empty()) {
        QApplication::beep();
        return true;
    }
    for (const int32_t index : trackIndexes) {
        CTrack* track = nullptr;
        try {
            track = CreateTrack(file, index);
        } catch (const LException&) {
            return false;
        }
        fTracks->insert(fTracks->begin() + position, track);
        ++position;
    }
    return true;
}

void CTrackFilesDLOG::DoAddFSSpecList(const std::vector<TFSSpec>& files, int32_t position)
{
    if (fTracks == nullptr)
        return;
    fBusy = true;
    fList->DeselectAll();
    int32_t at = std::clamp<int32_t>(position, 0, int32_t(fTracks->size()));
    const int32_t first = at;
    for (const TFSSpec& file : files) {
        if (fTracks->size() >= kMaxTracks) {
            QApplication::beep();
            break;
        }
        if (!AddFile(file, at))
            break;
    }
    fList->Refresh();
    for (int32_t row = first; row < at; ++row)
        fList->SelectRow(row, true);
    fBusy = false;
    AdjustButtons();
}

void CTrackFilesDLOG::DoAcceptDropData(CDropData* data)
{
    if (data != nullptr && data->kind == flavors::kFiles)
        DoAddFSSpecList(data->files, data->insertionIndex);
}

void CTrackFilesDLOG::DoRemoveTrack()
{
    const std::vector<int32_t> rows = fList->SelectedRows();
    if (rows.empty() || fTracks == nullptr)
        return;
    for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
        CTrack* track = (*fTracks)[size_t(*row)];
        fTracks->erase(fTracks->begin() + *row);
        // The caller's tracks stay the caller's; only tracks made here are deleted.
        if (!IsCallersTrack(track))
            delete track;
    }
    fList->DeselectAll();
    fList->Refresh();
    AdjustButtons();
}

void CTrackFilesDLOG::AdjustButtons()
{
    const bool any = !fList->SelectedRows().empty();
    SetControlEnabled(fRemove, any);
    if (fOptions != nullptr)
        SetControlEnabled(fOptions, any);
}

void CTrackFilesDLOG::ProviderChanged(CCollaborator* provider, int32_t reason, void* info)
{
    if (provider == fList && reason == CTrackTreeList::kSelectionChanged && !fBusy)
        AdjustButtons();
    CDLOGDirector::ProviderChanged(provider, reason, info);
}

void CTrackFilesDLOG::DoCommand(int32_t command)
{
    switch (command) {
    case cmdAddTrack: DoAddTrack(); break;
    case cmdRemoveTrack: DoRemoveTrack(); break;
    case cmdTrackOptions: DoTrackOptions(); break;
    default: CDLOGDirector::DoCommand(command); break;
    }
}
