#include "mainwindow/CSelectXATracksDLOG.h"

#include "core/LException.h"
#include "core/types/Formatting.h"
#include "disc/CDataHFSVolume.h"
#include "disc/CTrack.h"
#include "framework/app/CApplication.h"
#include "framework/app/Commands.h"
#include "framework/app/Globals.h"
#include "framework/controls/CButton.h"
#include "images/cd/CBinFile.h"
#include "images/cd/CImageFileInfo.h"
#include "mainwindow/CBlocksizeDLOG.h"
#include "mainwindow/IDialogAnswerer.h"
#include "mainwindow/UControlState.h"
#include "platform/Errors.h"
#include "platform/windowing/Choosers.h"
#include "views/dnd/CDropArea.h"

#include <QApplication>
#include <QHeaderView>
#include <QTreeWidget>

#include <algorithm>

namespace {

constexpr int16_t kListStringsID = 1013;
constexpr int16_t kStrNumber = 1;
constexpr int16_t kStrName = 2;
constexpr int16_t kStrLength = 3;
constexpr int16_t kStrSectorSize = 4;
constexpr int16_t kStrChooserTitle = 5;
constexpr int16_t kStrUnknownSize = 6;
// A track's length counts its two-second pregap.
constexpr int64_t kPregapSectors = 150;

enum Column { kNumber, kName, kLength, kSectorSize, kColumns };

}  // namespace

// ---- The list ------------------------------------------------------------------------------------------

void CXATrackList::IXATrackList(CView* enclosure, CBureaucrat* supervisor, std::vector<CTrack*>* tracks)
{
    LongRect frame;
    enclosure->GetInterior(&frame);
    IPane(enclosure, supervisor, int16_t(frame.right - frame.left), int16_t(frame.bottom - frame.top), 0, 0,
          kSizingStretch, kSizingStretch);
    fTracks = tracks;
    SetCanBeGopher(true);
    Refresh();
}

QWidget* CXATrackList::MakeWidget(QWidget* parent)
{
    fTree = new QTreeWidget(parent);
    fTree->setColumnCount(kColumns);
    fTree->setHeaderLabels(
        {TCFString(kListStringsID, kStrNumber).Ref(), TCFString(kListStringsID, kStrName).Ref(),
         TCFString(kListStringsID, kStrLength).Ref(), TCFString(kListStringsID, kStrSectorSize).Ref()});
    fTree->setRootIsDecorated(false);
    fTree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    fTree->setUniformRowHeights(true);
    fTree->header()->setStretchLastSection(false);
    fTree->header()->setSectionResizeMode(kName, QHeaderView::Stretch);
    fTree->setTextElideMode(Qt::ElideMiddle);
    QObject::connect(fTree, &QTreeWidget::itemSelectionChanged, fTree,
                     [this] { BroadcastChange(kSelectionChanged, nullptr); });
    QObject::connect(fTree, &QTreeWidget::itemDoubleClicked, fTree, [this] {
        if (fDoubleClickCmd != 0)
            DoCommand(fDoubleClickCmd);
    });
    return fTree;
}

void CXATrackList::SetTracks(std::vector<CTrack*>* tracks)
{
    fTracks = tracks;
    Refresh();
}

std::vector<QString> CXATrackList::CellTexts(CTrack& track, int32_t row)
{
    TCFString name, kind;
    track.GetDescription(name, kind, nullptr);
    const int64_t sectors = track.GetNumSectors() + kPregapSectors;
    const int32_t size = track.GetSectorSize();
    return {QString::number(row + 1), name.Ref(),
            SectorsToTime(int32_t(std::min<int64_t>(sectors, INT32_MAX)), true).Ref(),
            size != 0 ? QString::number(size) : TCFString(kListStringsID, kStrUnknownSize).Ref()};
}

void CXATrackList::Refresh()
{
    CPane::Refresh();
    if (fTree == nullptr || fTracks == nullptr)
        return;
    const std::vector<int32_t> selected = SelectedRows();
    const QSignalBlocker quiet(fTree);
    fTree->clear();
    for (size_t row = 0; row < fTracks->size(); ++row) {
        auto* item = new QTreeWidgetItem(fTree);
        const std::vector<QString> texts = CellTexts(*(*fTracks)[row], int32_t(row));
        for (int column = 0; column < kColumns; ++column)
            item->setText(column, texts[size_t(column)]);
        item->setTextAlignment(kNumber, Qt::AlignRight | Qt::AlignVCenter);
        item->setTextAlignment(kSectorSize, Qt::AlignRight | Qt::AlignVCenter);
    }
    for (const int32_t row : selected)
        if (QTreeWidgetItem* item = fTree->topLevelItem(row))
            item->setSelected(true);
}

std::vector<int32_t> CXATrackList::SelectedRows() const
{
    std::vector<int32_t> rows;
    if (fTree == nullptr)
        return rows;
    for (int row = 0; row < fTree->topLevelItemCount(); ++row)
        if (fTree->topLevelItem(row)->isSelected())
            rows.push_back(row);
    return rows;
}

void CXATrackList::SelectRow(int32_t row, bool extend)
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

void CXATrackList::DeselectAll()
{
    if (fTree != nullptr)
        fTree->clearSelection();
}

// ---- The dialog ----------------------------------------------------------------------------------------

CSelectXATracksDLOG::~CSelectXATracksDLOG() = default;

void CSelectXATracksDLOG::ISelectXATracksDLOG(CDirectorOwner* owner)
{
    IDLOGDirector(kDLOG, owner, false);
    CDLOGDialog* dialog = GetDLOGDialog();
    auto* area = dynamic_cast<CPane*>(dialog->FindViewByID(kItemList));
    fRemove = dynamic_cast<CButton*>(dialog->FindViewByID(kItemRemove));
    fOptions = dynamic_cast<CButton*>(dialog->FindViewByID(kItemOptions));
    if (area == nullptr || fRemove == nullptr || fOptions == nullptr)
        LException::Throw(kErrResourceNotFound);
    fList = new CXATrackList;
    // Keys the list leaves, Return and Escape among them, go to the dialog.
    fList->IXATrackList(area, dialog, nullptr);
    fList->SetDoubleClickCmd(cmdTrackOptions);
    DependUpon(fList);
}

bool CSelectXATracksDLOG::DoSelectXATracksDLOG(const std::vector<CTrack*>& callersTracks,
                                               std::vector<CTrack*>* tracks)
{
    if (tracks == nullptr)
        LException::Throw(kErrNilPointer);
    fCallersTracks = callersTracks;
    fTracks = tracks;
    fList->SetTracks(tracks);
    SetControlEnabled(fRemove, false);
    SetControlEnabled(fOptions, false);
    return RunSourceDialog(kDLOG, *this) == cmdOK;
}

bool CSelectXATracksDLOG::IsCallersTrack(const CTrack* track) const
{
    return std::find(fCallersTracks.begin(), fCallersTracks.end(), track) != fCallersTracks.end();
}

CTrack* CSelectXATracksDLOG::CreateTrack(const TFSSpec& file, int32_t trackIndex)
{
    auto* data = new CDataXAImage;
    auto* track = new CXATrack(data);
    try {
        data->UseFSSpec(&file, reinterpret_cast<void*>(intptr_t(trackIndex)));
    } catch (...) {
        delete track;
        throw;
    }
    return track;
}

bool CSelectXATracksDLOG::AddFile(const TFSSpec& file, int32_t& position)
{
    std::vector<int32_t> trackIndexes;
    CImageFileInfo info;
    if (CBinFile::IsValidMultitrackFile(file, info) && info.NumTracks() > 0) {
        for (int16_t each = 1; each <= int16_t(info.NumTracks()); ++each)
            if (info.GetTrackMode(each) != 0)
                trackIndexes.push_back(each);
    } else {
        trackIndexes.push_back(0);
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

void CSelectXATracksDLOG::DoAddFSSpecList(const std::vector<TFSSpec>& files, int32_t position)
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

bool CSelectXATracksDLOG::AskForImageFile(TFSSpec& file)
{
    const TCFString title(kListStringsID, kStrChooserTitle);
    return UNavigation::AskChooseAnyFile(file, nullptr, 0, &title, nullptr, nullptr, false);
}

void CSelectXATracksDLOG::DoAddTrack()
{
    TFSSpec file;
    if (!fChooser || !fChooser(file))
        return;
    DoAddFSSpecList({file}, fTracks != nullptr ? int32_t(fTracks->size()) : 0);
}

void CSelectXATracksDLOG::DoAcceptDropData(CDropData* data)
{
    if (data != nullptr && data->kind == flavors::kFiles)
        DoAddFSSpecList(data->files, data->insertionIndex);
}

void CSelectXATracksDLOG::DoRemoveTrack()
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

void CSelectXATracksDLOG::DoTrackOptions()
{
    const std::vector<int32_t> rows = fList->SelectedRows();
    if (rows.empty() || fTracks == nullptr)
        return;
    auto* data = dynamic_cast<CDataXAImage*>((*fTracks)[size_t(rows.front())]->GetTrackData());
    if (data == nullptr)
        return;
    CBlocksizeDLOG sizes;
    sizes.IBlocksizeDLOG(gApplication);
    int16_t size = int16_t(data->GetSectorSize());
    if (sizes.DoBlocksizeDLOG(&size))
        data->SetBlockSize(size);
    fList->Refresh();
}

void CSelectXATracksDLOG::AdjustButtons()
{
    const bool any = !fList->SelectedRows().empty();
    SetControlEnabled(fRemove, any);
    SetControlEnabled(fOptions, any);
}

void CSelectXATracksDLOG::ProviderChanged(CCollaborator* provider, int32_t reason, void* info)
{
    if (provider == fList && reason == CXATrackList::kSelectionChanged && !fBusy)
        AdjustButtons();
    CDLOGDirector::ProviderChanged(provider, reason, info);
}

void CSelectXATracksDLOG::DoCommand(int32_t command)
{
    switch (command) {
    case cmdAddTrack: DoAddTrack(); break;
    case cmdRemoveTrack: DoRemoveTrack(); break;
    case cmdTrackOptions: DoTrackOptions(); break;
    default: CDLOGDirector::DoCommand(command); break;
    }
}
