/*
 * Runs the table of disc items and turns dropped or chosen files into its rows. DoAddTFSSpecList
 * splits the files into groups, and AddGroup makes items of each group, gathering loose pictures
 * and songs into slideshows and music folders. A drop onto such a container is added through a
 * second, hidden table that works on the container's own list. Drag tracking leaves the target row
 * in a field that the addition reads and clears, so drop handling keeps that field alive until the
 * files have been delivered. The rest places the thumbnail slider, draws hints and marks, and
 * stores in-place edits.
 */
#include "videodisc/ui/TMediaAssetTable.h"

#include "core/LException.h"
#include "core/threads/EventRecord.h"
#include "core/types/UFSSpec.h"
#include "core/ui/UCarbon.h"
#include "core/ui/UMessenger.h"
#include "core/ui/UVeskoGUI.h"
#include "images/cd/UCDUtils.h"
#include "images/filters/UFolderContents.h"
#include "media/convert/probe/CFileInfo.h"
#include "media/convert/probe/RecordingProbe.h"
#include "platform/Errors.h"
#include "platform/windowing/DragDrop.h"
#include "videodisc/UVeskoMediaAsset.h"
#include "videodisc/VeskoMediaAsset.h"
#include "videodisc/VeskoMediaAssetList.h"
#include "videodisc/VeskoMediaAssetMusicFolder.h"
#include "videodisc/VeskoMediaAssetSinglePicture.h"
#include "videodisc/VeskoMediaAssetSlideshow.h"
#include "videodisc/VeskoMediaAssetSoundFile.h"
#include "videodisc/dv/VeskoMediaAssetCamera.h"
#include "videodisc/ui/CThumbnailSlider.h"
#include "videodisc/ui/TMediaAssetCell.h"
#include "videodisc/ui/TMediaAssetTableStorage.h"
#include "views/graphics/CGContext.h"
#include "views/graphics/UCoreGraphics.h"
#include "views/nib/UIBCarbonRuntime.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QStringList>
#include <QTimer>

#include <algorithm>
#include <optional>

using namespace assettable;

namespace {

constexpr uint32_t kSelectionChanged = tableevents::kSelectionChanged;
// At 60 ticks a second, the rate GetTimeInSeconds uses, this is half a second.
constexpr int32_t kCancelCheckTicks = 30;
constexpr int32_t kSpinDelayTicks = 80;
constexpr int32_t kUpdateGUIAssetsAdded = 4;
constexpr float kDropHighlightInset = 5;
constexpr float kDropHighlightRightInset = 15;
constexpr float kDropHighlightRadius = 7;
constexpr float kDropHighlightWidth = 2;
constexpr float kDropHighlightAlpha = 0.5f;
// The frame of the hidden container of an inner table: out of sight, large enough for its rows.
const TRect kInnerContainerFrame{-10000, -10000, 800, 800};

TCFString NibOfVideoCells()
{
    return TCFString("VeskoMain");
}

TCFString NibOfEditorCells()
{
    return TCFString("Slideshow");
}

bool IsSongAsset(const VeskoMediaAsset* asset)
{
    return asset && asset->IsSoundFileAsset();
}

void PostListMessage(int16_t list, int16_t index, const TCFString& param,
                     const TCFString& second = TCFString())
{
    UMessenger::ParamText(param, second, TCFString(), TCFString());
    UMessenger::PostError(list, index);
}

// "“a.txt”, “b.jpg”": each file the user has to look for, by the name the Files window shows.
TCFString QuotedNames(const std::vector<TFSSpec>& files)
{
    QStringList names;
    for (const TFSSpec& file : files)
        names.push_back(QStringLiteral("“%1”").arg(file.GetName().Ref()));
    return TCFString(names.join(QStringLiteral(", ")));
}

// The row's own drag: the rows of this very table.
bool CarriesRowsOf(const TTableView* table, const DragRef& drag)
{
    if (!drag || !drag->data)
        return false;
    // Rows dragged from another table carry a token as well, so the token's source is compared
    // with this table.
    const std::optional<platform::DragToken> token = platform::ReadDragToken(drag->data);
    return token && TTableView::DraggedRowsSource(*token) == table;
}

}  // namespace

namespace assettable {

// Video decides first, whatever else the file has. A file with picture and sound but no video
// counts as neither and becomes kNone, as does a file with none of the three.
FileKind KindOfFile(const CFileInfo& info)
{
    const bool picture = info.HasPicture();
    const bool video = info.HasVideo();
    const bool sound = info.HasAudio();
    if (video)
        return FileKind::kMovie;
    if (picture && !sound)
        return FileKind::kPicture;
    if (sound && !picture)
        return FileKind::kSound;
    return FileKind::kNone;
}

}  // namespace assettable

// The state of one call of DoAddTFSSpecList, shared by its passes.
struct TMediaAssetTable::AddPass {
    // Cleared when the row limit is hit, which also keeps DoAddTFSSpecList from reporting the
    // remaining files as refused.
    std::vector<TFSSpec>* callerFiles = nullptr;
    int32_t position = -1;
    int32_t limit = 0;
    TCFString* name = nullptr;
    bool sort = false;
    TCFString* listTitle = nullptr;
    bool optionMode = false;
    // Items taken so far in all groups. Added to position it gives the row for the next file, so
    // later groups follow earlier ones.
    int32_t taken = 0;
    std::vector<TFSSpec> rejected;
    bool limitHit = false;
};

// While the slider is shown: a mouse-down anywhere in the window that misses the slider removes it.
class TMediaAssetTable::WindowHitWatcher : public QObject {
public:
    WindowHitWatcher(TMediaAssetTable* table, QWidget* window) : fTable(table), fWindow(window)
    {
        if (fWindow)
            fWindow->installEventFilter(this);
        // Presses on child widgets reach the window only when they ignore them: watch the application.
        qApp->installEventFilter(this);
    }
    ~WindowHitWatcher() override { qApp->removeEventFilter(this); }

    bool eventFilter(QObject* target, QEvent* event) override
    {
        if (event->type() != QEvent::MouseButtonPress || !fWindow)
            return false;
        auto* const widget = qobject_cast<QWidget*>(target);
        if (!widget || widget->window() != fWindow)
            return false;
        const QPointF global = static_cast<QMouseEvent*>(event)->globalPosition();
        const QPointF inWindow = fWindow->mapFromGlobal(global);
        // Never consumes the click: it goes on to its ordinary receiver.
        QTimer::singleShot(0, fTable->GetView(),
                           [table = fTable, point = CGPoint{float(inWindow.x()), float(inWindow.y())}] {
                               // Removing the slider destroys this watcher, so it is left to the
                               // event loop until eventFilter has returned. If a press is seen by
                               // both filters, the second call finds no slider and does nothing.
                               table->HandleWindowHit(point);
                           });
        return false;
    }

private:
    TMediaAssetTable* fTable = nullptr;
    QPointer<QWidget> fWindow;
};

TMediaAssetTable::TMediaAssetTable(QWidget* view, bool dragAndDrop) : TTableView(view, dragAndDrop) {}

TMediaAssetTable::~TMediaAssetTable()
{
    // The watcher holds a plain pointer to this table and must go before it.
    fWindowHitWatcher.reset();
    if (fSlider)
        fSlider->Destroy();
}

// Configuration.

void TMediaAssetTable::SetIsSlideshowTable(bool slideshow)
{
    // Unlike the DivX and devices setters this one does not update the table, so it has to be
    // called before rows are made; the flag decides which cell layout CreateNewCellForData loads.
    fIsSlideshowTable = slideshow;
    SetUseAlternateBackgroundShading(slideshow);
    SetHasBackground(slideshow);
}

void TMediaAssetTable::SetIsMusicFolderTable(bool musicFolder)
{
    fIsMusicFolderTable = musicFolder;
    SetUseAlternateBackgroundShading(musicFolder);
    SetHasBackground(musicFolder);
}

void TMediaAssetTable::SetIsDivXDiscTable(bool divX)
{
    if (divX == fIsDivXDiscTable)
        return;
    fIsDivXDiscTable = divX;
    UpdateTable();
    Invalidate();
}

void TMediaAssetTable::SetIsQuilvar2DevicesTable(bool devices)
{
    if (devices == fIsDevicesTable)
        return;
    fIsDevicesTable = devices;
    UpdateTable();
    Invalidate();
}

void TMediaAssetTable::SetTableMode(int32_t mode)
{
    if (mode == fTableMode)
        return;
    fTableMode = mode;
    // A list row has no room for the slider.
    DestroyThumbnailSlider();
    UpdateTable();
}

TMediaAssetTableStorage& TMediaAssetTable::GetAssetStorage() const
{
    auto* const storage = dynamic_cast<TMediaAssetTableStorage*>(GetTableStorage());
    if (!storage)
        LException::Throw(kErrNilPointer, "The table shows no list of items.");
    return *storage;
}

// Rows.

VeskoMediaAsset* TMediaAssetTable::GetCellData(STableIndex row) const
{
    return GetAssetStorage().GetAsset(row);
}

CHIView TMediaAssetTable::CreateNewCellForData(STableIndex row)
{
    VeskoMediaAsset* const asset = GetCellData(row);
    if (!asset)
        LException::Throw(kErrNilPointer, "The table has no item for the row.");
    // The editor flags are tested before the item's kind, so inside an editor every row gets an
    // editor cell. The camcorder row has a single layout for both modes.
    const bool icons = fTableMode == kIconMode;
    CHIView view;
    if (fIsSlideshowTable) {
        view = UIBCarbonRuntime::CreateHIViewFromNib<TSlideshowEditorCell>(
            NibOfEditorCells(), TCFString(icons ? "SlideshowEditorCell" : "SlideshowEditorListCell"), nullptr,
            0);
    } else if (fIsMusicFolderTable) {
        view = UIBCarbonRuntime::CreateHIViewFromNib<TSlideshowEditorCell>(
            NibOfEditorCells(), TCFString(icons ? "MusicFolderEditorCell" : "MusicFolderEditorListCell"),
            nullptr, 0);
    } else if (asset->IsCamcorderAsset() || dynamic_cast<VeskoMediaAssetCamera*>(asset)) {
        view = UIBCarbonRuntime::CreateHIViewFromNib<TCamcorderAssetCell>(
            NibOfVideoCells(), TCFString("CamcorderCell"), nullptr, 0);
    } else {
        view = UIBCarbonRuntime::CreateHIViewFromNib<TMediaAssetCell>(
            NibOfVideoCells(), TCFString(icons ? "VideoCell" : "VideoListCell"), nullptr, 0);
    }
    GetTViewFromControl<TMediaAssetCell>(view, true)->SetMediaAsset(asset);
    return view;
}

TMediaAssetCell* TMediaAssetTable::GetDropTargetCell() const
{
    return fDropTargetCell ? GetTViewFromControl<TMediaAssetCell>(CHIView(fDropTargetCell.data()), false)
                           : nullptr;
}

void TMediaAssetTable::SetDropTargetCell(TMediaAssetCell* cell)
{
    fDropTargetCell = cell ? cell->GetView() : nullptr;
}

// Adding files.

void TMediaAssetTable::DoAddTFSSpecList(std::vector<TFSSpec>& files, int32_t position, int32_t maxCount,
                                        TCFString* name, uint8_t sort, TCFString* listTitle, bool intoCell)
{
    // Works in this order: a row that takes drops gets everything and the method ends; otherwise
    // aliases are resolved, a single folder is opened, and folders and loose files are added as
    // separate groups. Files that could not be added are reported in one message at the end.
    AddPass pass;
    pass.callerFiles = &files;
    pass.position = position;
    pass.limit = fIsDevicesTable ? kDeviceFilesRowLimit : maxCount;
    pass.name = name;
    pass.sort = sort != 0;
    pass.listTitle = listTitle;

    // The row marked by the last drag wins; without one, intoCell lets the caller name the row by
    // position. The mark is cleared before the files are added, so it cannot catch a later
    // addition.
    TMediaAssetCell* target = GetDropTargetCell();
    if (!target && intoCell)
        target = dynamic_cast<TMediaAssetCell*>(GetCell(position));
    SetDropTargetCell(nullptr);
    if (target && target->AssetAcceptsDrag(DragRef())) {
        DropInsideCell(target, files, position, pass.limit, name, sort, listTitle);
        return;
    }

    // The key is read once at the start and holds for all groups, even if the user lets go during
    // a long addition.
    pass.optionMode = UEvents::OptionKeyIsDown() && !fIsDevicesTable;
    for (TFSSpec& file : files)
        file = UFSSpec::ResolveAlias(file, true);
    UEvents::RunEventLoopFor(0);

    // A single folder stands for its contents; several folders stay as they are. If it yields two
    // subfolders and three files, AddGroup runs three times: once for each subfolder and once for
    // the three files.
    if (files.size() == 1 && files.front().IsFolder()) {
        const TFSSpec folder = files.front();
        files.clear();
        UFolderContents::GetFolderContentsWithSpecialCase(folder, files);
        if (files.empty())
            pass.rejected.push_back(folder);
    }

    std::vector<TFSSpec> folders;
    std::vector<TFSSpec> loose;
    for (const TFSSpec& file : files)
        (file.IsFolder() ? folders : loose).push_back(file);
    if (pass.sort) {
        UFSSpec::SortTFSSpecs(folders);
        UFSSpec::SortTFSSpecs(loose);
    }
    DeselectAll(false);

    // AddGroup keeps its pending containers in local variables, so pictures from different folders
    // end up in different slideshows, and songs in different music folders.
    for (const TFSSpec& folder : folders) {
        if (pass.limitHit)
            break;
        std::vector<TFSSpec> group{folder};
        AddGroup(pass, group);
    }
    if (!pass.limitHit)
        AddGroup(pass, loose);

    StopSpinning();
    UVeskoGUI::UpdateGUI(kUpdateGUIAssetsAdded);

    // Nothing taken and nothing refused means that the files were passed over silently, so all are
    // reported. After the limit message files is empty and this adds nothing.
    if (pass.taken == 0 && pass.rejected.empty())
        pass.rejected = files;
    if (pass.rejected.size() == 1)
        PostListMessage(kAddStrings, kOneFileNotAdded, pass.rejected.front().GetName());
    else if (pass.rejected.size() > 1)
        PostListMessage(kAddStrings, kSomeFilesNotAdded,
                        TCFString::CFPrintf("%lu", (unsigned long)pass.rejected.size()),
                        QuotedNames(pass.rejected));
}

namespace {

// The general rule for what a drop brings: in order when asked, a movie's VOB pieces as one, the
// movies, projects and audio-CD tracks inside folders and discs in their place.
void ApplyTheGeneralRule(std::vector<TFSSpec>& group, bool sort, TCFString* name)
{
    if (sort)
        UFSSpec::SortTFSSpecs(group);
    UFolderContents::CollapseVOBSegments(group, false);
    UFolderContents::ExpandVideoFolders(group, name);
    UFolderContents::ExpandIDVDProjects(group);
    UCDUtils::ExtractCDDATracks(group);
}

}  // namespace

void TMediaAssetTable::AddGroup(AddPass& pass, std::vector<TFSSpec>& group)
{
    UEvents::RunEventLoopFor(0);
    UFolderContents::ExpandAudioFSSpecList(group, true, false, false, nullptr);
    UEvents::RunEventLoopFor(0);
    VeskoMediaAssetList* const list = GetAssetStorage().GetAssetList();
    if (!list)
        LException::Throw(kErrNilPointer, "The table shows no list of items.");

    if (fIsMusicFolderTable && group.size() == 1) {
        AddPictureSource(pass, group.front());
        return;
    }

    ApplyTheGeneralRule(group, pass.sort, pass.name);
    UEvents::RunEventLoopFor(0);

    // Brings the start row into the range from 1 to rows + 1. With five rows, -1 and 9999 both
    // become 6, and 0 becomes 1.
    const int32_t rows = list->GetNumItems();
    if (pass.position == -1 || pass.position > rows + 1)
        pass.position = rows + 1;
    else if (pass.position < 1)
        pass.position = 1;

    gACurs.StartSpinning(kSpinDelayTicks);
    // Containers grow here outside the list and go in when full or at the end. When the user
    // cancels, the pending ones are dropped with their contents, while items already inserted
    // stay.
    std::unique_ptr<VeskoMediaAssetSlideshow> pendingSlideshow;
    std::unique_ptr<VeskoMediaAssetMusicFolder> pendingFolder;
    int32_t containerPosition = 0;

    // A full container goes into the list where it began, and the next one starts right after it.
    const auto putAside = [&](auto& pending) {
        NameNumberedListAsset(pending.get());
        VeskoMediaAsset* const container = pending.release();
        list->InsertAsset(container, containerPosition);
        ++containerPosition;
    };

    try {
        for (const TFSSpec& file : group) {
            CheckForCancel();
            const int32_t target = pass.position + pass.taken;
            // A recording's index beside it belongs to the recording: it is no item, nor a failure.
            if (IsRecordingSideFile(file))
                continue;
            try {
                CFileInfo info(file);
                // A file that cannot be described is one the table cannot add, not one of a kind it
                // passes over: the user hears of it.
                if (!info.IsValid()) {
                    pass.rejected.push_back(file);
                    continue;
                }
                // A file of an unwanted kind is passed over without an entry in rejected, so a
                // mixed folder brings no message on its account as long as something else was
                // taken.
                if (!AllowedByKindFilter(info, target))
                    continue;
                const FileKind kind = KindOfFile(info);
                TMediaAssetCell* const song = SongCellAt(target);

                // Compares rows in the list, so slides and songs still waiting in a container do
                // not count. A picture meant for a song passes, because it adds no row.
                if (list->GetNumItems() >= pass.limit) {
                    const bool exempt = kind == FileKind::kPicture &&
                                        (fIsMusicFolderTable || (!fIsSlideshowTable && pass.optionMode &&
                                                                 group.size() == 1 && song));
                    if (!exempt) {
                        // Ends this group and, through limitHit, those after it. Clearing the
                        // caller's files does not disturb the loop, which runs over group, and the
                        // containers gathered so far are still inserted below.
                        pass.limitHit = true;
                        pass.callerFiles->clear();
                        SendCommand(kCmdAdditionEnded);
                        UMessenger::PostError(kLimitStrings, fIsSlideshowTable     ? kTooManySlides
                                                             : fIsMusicFolderTable ? kTooManySongs
                                                                                   : kTooManyAssets);
                        break;
                    }
                }

                std::unique_ptr<VeskoMediaAsset> asset = UVeskoMediaAsset::CreateMediaAsset(info, false);
                if (!asset || asset->IsSlideShowAsset() || asset->IsMusicFolderAsset())
                    continue;

                if (asset->IsPictureAsset()) {
                    // In the slideshow editor the picture itself becomes a row at the end of this
                    // pass through the loop. Elsewhere it is either artwork for a song or a slide
                    // in the pending slideshow.
                    if (fIsSlideshowTable) {
                        asset->UpdatePreview();
                    } else if (fIsMusicFolderTable || (pass.optionMode && group.size() == 1 && song)) {
                        if (song) {
                            GiveSongPicture(song, info);
                            ++pass.taken;
                        }
                        // Only the file's picture was needed; with asset empty, the insertion
                        // further down is skipped.
                        asset.reset();
                    } else {
                        // The count is tested before the slide is added and with greater-than, so
                        // a slideshow is closed once it holds kContainerFullAt + 1 items.
                        if (!pendingSlideshow) {
                            pendingSlideshow = std::make_unique<VeskoMediaAssetSlideshow>();
                            containerPosition = target;
                        } else if (pendingSlideshow->GetNumberOfItems() > kContainerFullAt) {
                            putAside(pendingSlideshow);
                            pendingSlideshow = std::make_unique<VeskoMediaAssetSlideshow>();
                        }
                        pendingSlideshow->AddSlide(std::move(asset));
                        ++pass.taken;
                    }
                } else if (asset->IsSoundFileAsset()) {
                    if (fIsMusicFolderTable) {
                        asset->UpdatePreview();
                    } else if (!pass.optionMode) {
                        // With the Option key held, a song skips the music folder and becomes a
                        // row of its own.
                        if (!pendingFolder) {
                            pendingFolder = std::make_unique<VeskoMediaAssetMusicFolder>();
                            containerPosition = target;
                        } else if (pendingFolder->GetNumberOfItems() > kContainerFullAt) {
                            putAside(pendingFolder);
                            pendingFolder = std::make_unique<VeskoMediaAssetMusicFolder>();
                        }
                        pendingFolder->AddSong(std::unique_ptr<VeskoMediaAssetSoundFile>(
                            static_cast<VeskoMediaAssetSoundFile*>(asset.release())));
                        ++pass.taken;
                    }
                }

                if (asset) {
                    VeskoMediaAsset* const added = asset.release();
                    list->InsertAsset(added, target);
                    ++pass.taken;
                    const int32_t row = list->FindIndexOf(added);
                    ScrollToIndex(row);
                    RedrawSuperview();
                }
            } catch (const LException& failure) {
                // A cancel must end the whole addition. Any other LException concerns this file
                // alone, and the loop goes on with the next.
                if (failure.GetErrorCode() == kErrUserCanceled)
                    throw;
                pass.rejected.push_back(file);
            }
        }
    } catch (const LException& failure) {
        if (failure.GetErrorCode() == kErrUserCanceled) {
            StopSpinning();
            SendCommand(kCmdAdditionEnded);
        }
        throw;
    }

    // The containers of the pass: a music folder made in the same pass comes before the slideshow.
    const auto finish = [&](auto& pending) {
        if (!pending)
            return;
        // A title given by the caller replaces the default text, and NameNumberedListAsset then
        // leaves it without a number unless it equals that default.
        if (pass.listTitle && !pass.listTitle->IsEmpty())
            pending->SetAssetDescription(1, *pass.listTitle);
        NameNumberedListAsset(pending.get());
        VeskoMediaAsset* const container = pending.release();
        list->InsertAsset(container, containerPosition);
        SelectCell(list->FindIndexOf(container), true, false);
    };
    // Both use the same containerPosition, so the one inserted second stands in front.
    finish(pendingSlideshow);
    finish(pendingFolder);
}

bool TMediaAssetTable::AllowedByKindFilter(const CFileInfo& info, int32_t targetRow) const
{
    const FileKind kind = KindOfFile(info);
    if (fIsSlideshowTable && !info.HasPicture())
        return false;
    if (fIsMusicFolderTable && FileRefusedInEditor(info))
        return false;
    VeskoMediaAssetList* const list = GetAssetStorage().GetAssetList();
    const int32_t rows = list ? list->GetNumItems() : 0;
    // A picture in the music-folder editor is artwork and needs a song to land on. With four
    // songs, a picture aimed at row 4 is let through and one aimed at row 5, past the end, is not.
    if (fIsMusicFolderTable && kind == FileKind::kPicture && rows == 0)
        return false;
    if (kind == FileKind::kNone)
        return false;
    if (fIsMusicFolderTable && targetRow > rows && kind == FileKind::kPicture)
        return false;
    return true;
}

bool TMediaAssetTable::FileRefusedInEditor(const CFileInfo& info) const
{
    if (fIsSlideshowTable)
        return !info.HasPicture();
    // Equal answers for picture and sound mean both or neither, and both cases are refused; a song
    // or a picture alone passes. An ordinary table refuses nothing here.
    if (fIsMusicFolderTable)
        return info.HasVideo() || info.HasPicture() == info.HasAudio();
    return false;
}

// Gives null for a row outside the table, for a cell of another class and for an item that is not
// a song, so callers need one test.
TMediaAssetCell* TMediaAssetTable::SongCellAt(int32_t row) const
{
    auto* const self = const_cast<TMediaAssetTable*>(this);
    if (row < 1 || row > self->GetNumRows())
        return nullptr;
    auto* const cell = dynamic_cast<TMediaAssetCell*>(self->GetCell(row));
    return cell && IsSongAsset(cell->GetMediaAsset()) ? cell : nullptr;
}

void TMediaAssetTable::GiveSongPicture(TMediaAssetCell* song, CFileInfo& info)
{
    auto* const asset = dynamic_cast<VeskoMediaAssetSoundFile*>(song->GetMediaAsset());
    if (!asset)
        return;
    asset->SetPictureFileInfo(&info);
    asset->UpdatePreview();
    song->UpdateCell();
    RedrawSuperview();
}

void TMediaAssetTable::AddPictureSource(AddPass& pass, const TFSSpec& file)
{
    CFileInfo info(file);
    // A file that cannot be read would take every song's picture away: it is refused instead.
    if (!info.IsValid()) {
        pass.rejected.push_back(file);
        return;
    }
    // Such a movie has no still picture to offer. It is neither counted nor put in rejected, so
    // DoAddTFSSpecList reports it if nothing else was taken or refused.
    if (info.HasVideo() && info.HasAudio() && !info.HasPicture()) {
        UpdateTable();
        return;
    }
    const QImage picture = info.GetPreview(0);
    if (fOwnerAsset)
        fOwnerAsset->SetPreview(picture, 0);
    ++pass.taken;
    VeskoMediaAssetList* const list = GetAssetStorage().GetAssetList();
    for (int32_t row = 1; row <= list->GetNumItems(); ++row) {
        auto* const song = dynamic_cast<VeskoMediaAssetSoundFile*>(list->GetNthAsset(row));
        if (!song)
            continue;
        song->SetPictureFileInfo(&info);
        song->SetPreview(picture, 0);
        if (row == 1)
            song->AssetChanged();
    }
    UpdateTable();
}

void TMediaAssetTable::RedrawSuperview()
{
    if (const CHIView superview = GetCHIView().GetSuperview(); superview.Get())
        superview->update();
}

// A container holds at most 99 items whatever the table's own row limit.
void TMediaAssetTable::DropInsideCell(TMediaAssetCell* cell, std::vector<TFSSpec>& files, int32_t, int32_t,
                                      TCFString* name, uint8_t sort, TCFString* listTitle)
{
    // Adds the files to the item inside the cell by building a second asset table over that item's
    // own list and calling DoAddTFSSpecList on it, so both ways of adding share the same rules.
    VeskoMediaAsset* const asset = cell ? cell->GetMediaAsset() : nullptr;
    const STableIndex row = cell ? cell->GetCellIndex() : 0;
    QWidget* const window = GetView()->window();
    const CHIView content = CHIView::FindContentView(window, true);
    auto* const holder = new QWidget(content.Get());
    holder->setGeometry(kInnerContainerFrame.ToQRectF().toRect());
    const CHIView container(holder);

    // Runs after success and after failure, because files added before an error have already
    // changed the item's list, and its texts and row must follow.
    const auto cleanUp = [&] {
        if (auto* const slideshow = dynamic_cast<VeskoMediaAssetSlideshow*>(asset))
            slideshow->UpdateSlideshowDescriptionsIfApplicable();
        else if (auto* const folder = dynamic_cast<VeskoMediaAssetMusicFolder*>(asset))
            folder->UpdateMusicFolderDescriptionsIfApplicable();
        // Its table goes with it, and that table's cells with it.
        holder->hide();
        holder->deleteLater();
        holder->setParent(nullptr);
        if (row != 0)
            UpdateCell(row);
    };

    try {
        VeskoMediaAssetList* items = nullptr;
        bool slideshow = false;
        if (auto* const show = dynamic_cast<VeskoMediaAssetSlideshow*>(asset);
            show && asset->IsSlideShowAsset()) {
            items = show->GetSlideList();
            slideshow = true;
        } else if (auto* const folder = dynamic_cast<VeskoMediaAssetMusicFolder*>(asset);
                   folder && asset->IsMusicFolderAsset()) {
            items = folder->GetSongList();
        }
        if (!items)
            LException::Throw(kErrParam, "Only slideshows and music folders take files dropped on them.");

        auto* const inner = UTableView::CreateTableView<TMediaAssetTable>(
            container, THIViewID{kInnerTableSignature, 0}, false);
        // The kind is set before the storage, so that rows made from it get editor cells and the
        // filters for that kind apply.
        if (slideshow)
            inner->SetIsSlideshowTable(true);
        else
            inner->SetIsMusicFolderTable(true);
        inner->SetOwnerAsset(asset);
        inner->SetTableStorage(new TMediaAssetTableStorage(inner, items), true);
        // 9999 lies past the end, so AddGroup turns it into the row after the last one: 13 for a
        // container of 12. The inner table has no marked row and intoCell is false, so it does not
        // go one level deeper.
        inner->DoAddTFSSpecList(files, 9999, kContainerItemLimit, name, sort, listTitle, false);
    } catch (...) {
        cleanUp();
        throw;
    }
    cleanUp();
}

void TMediaAssetTable::NameNumberedListAsset(VeskoMediaAsset* asset)
{
    // Only a description that still has its default text is numbered; a title the user or caller
    // gave is kept.
    if (!asset || asset->GetAssetDescription(1) != asset->GetDefaultAssetDescription(1))
        return;
    const TCFString base = asset->GetAssetDescription(1);
    TMediaAssetTableStorage& storage = GetAssetStorage();
    const auto taken = [&](const TCFString& candidate) {
        for (int32_t row = 1; row <= storage.GetNumItems(); ++row) {
            const VeskoMediaAsset* const other = storage.GetAsset(row);
            if (other && other != asset && other->GetAssetDescription(1) == candidate)
                return true;
        }
        return false;
    };
    // If the list already has the base text and the base text followed by 1, the first two
    // candidates are taken and the loop stops at 2. The item itself is left out of the comparison,
    // so it may already be in the list.
    TCFString candidate = base;
    for (long number = 1; taken(candidate); ++number)
        candidate = TCFString(base.Ref() + QStringLiteral(" ") + TCFString::CFPrintf("%ld", number).Ref());
    if (candidate != base)
        asset->SetAssetDescription(1, candidate);
}

// The thumbnail slider.

void TMediaAssetTable::BuildThumbnailSlider(TMediaAssetCell* cell)
{
    // Removes the old slider before any test, so a call that builds nothing still leaves none
    // behind.
    DestroyThumbnailSlider();
    if (fTableMode != kIconMode || fIsSlideshowTable || fIsMusicFolderTable || !cell)
        return;
    VeskoMediaAsset* const asset = cell->GetMediaAsset();
    if (!asset || !asset->AssetSupportsThumbnailSlider())
        return;
    const CHIView picture = cell->GetCHIView().FindSubview(THIViewID{assetcell::kPicture, 0}, true);
    fSlider = std::make_unique<CThumbnailSlider>();
    fSlider->Build(cell->GetCHIView(), picture.Frame(), asset);
    fSliderCell = cell;
    fWindowHitWatcher = std::make_unique<WindowHitWatcher>(this, GetView()->window());
}

bool TMediaAssetTable::DestroyThumbnailSlider()
{
    // Can be called without a slider and then answers false. The watcher goes first, so that no
    // further press is reported for a slider being removed.
    fWindowHitWatcher.reset();
    if (!fSlider)
        return false;
    fSlider->Destroy();
    fSlider.reset();
    fSliderCell = nullptr;
    if (QWidget* const window = GetView()->window())
        window->update();
    return true;
}

OSStatus TMediaAssetTable::HandleWindowHit(const CGPoint& windowMouse)
{
    if (fSlider && !fSlider->GetPartHit(windowMouse))
        DestroyThumbnailSlider();
    return eventNotHandledErr;
}

// Clicks.

OSStatus TMediaAssetTable::HandleClick(TCarbonEvent& event)
{
    uint32_t clicks = 1;
    event.GetParameter(ev::kParamClickCount, clicks);
    QWidget* const window = GetView()->window();
    const bool active = window && window->isActiveWindow();
    if (event.GetClass() != kEventClassMouse || event.GetKind() != kEventMouseDown || !active)
        return TTableView::HandleClick(event);

    // The ending for clicks that do not concern the slider. While an in-place edit is open the
    // base class does not get the click.
    const auto commonEnd = [&] {
        DestroyThumbnailSlider();
        if (IsInlineEditing())
            return OSStatus(noErr);
        return TTableView::HandleClick(event);
    };

    CGPoint inWindow;
    if (event.GetParameter(ev::kParamWindowMouseLocation, inWindow) != noErr)
        return commonEnd();
    const QPointF local = GetView()->mapFrom(window, ToQPointF(inWindow).toPoint());
    auto* const cell = dynamic_cast<TMediaAssetCell*>(FindHitCell(ToCGPoint(local)));
    if (!cell) {
        fClickedCellWasSelected = false;
        fPendingSliderCell = nullptr;
        return commonEnd();
    }
    // Must be read before the base class changes the selection: AllowInlineEdit uses it, so that a
    // text is edited by clicking a row that was selected beforehand.
    fClickedCellWasSelected = cell->GetIsSelected();
    if (clicks >= 2) {
        // A double click never shows the slider, also when the first click asked for it.
        fPendingSliderCell = nullptr;
        return commonEnd();
    }
    VeskoMediaAsset* const asset = cell->GetMediaAsset();
    if (!asset || !asset->AssetSupportsThumbnailSlider())
        return commonEnd();

    // The picture's frame is in the cell's coordinates, so the mouse is converted for this test,
    // while the slider's own hit test below takes window coordinates.
    const CHIView picture = cell->GetCHIView().FindSubview(THIViewID{assetcell::kPicture, 0}, true);
    const QPointF inCell = cell->GetView()->mapFrom(window, ToQPointF(inWindow).toPoint());
    if (picture.Frame().Contains(ToCGPoint(inCell))) {
        // The slider comes once the double-click time has passed without a second click.
        if (fSliderCell == cell)
            return noErr;
        // With a double-click time of 500 ms, a second click after 200 ms clears this field, and
        // the timer then finds nothing to do. Without one, the timer looks the cell up from its
        // view and builds the slider.
        fPendingSliderCell = cell->GetView();
        QTimer::singleShot(QApplication::doubleClickInterval(), GetView(), [this] {
            auto* const pending =
                fPendingSliderCell
                    ? GetTViewFromControl<TMediaAssetCell>(CHIView(fPendingSliderCell.data()), false)
                    : nullptr;
            fPendingSliderCell = nullptr;
            if (!pending)
                return;
            // Comes before the slider is built, because a selection change removes any slider
            // through SendTableEvent.
            DeselectAll(true);
            BuildThumbnailSlider(pending);
        });
        return noErr;
    }
    if (fSlider && fSlider->GetPartHit(inWindow))
        return eventNotHandledErr;
    return commonEnd();
}

OSStatus TMediaAssetTable::SendTableEvent(uint32_t code, STableIndex row)
{
    // The table's own events go up to the window without passing through its command handling.
    if (code == kSelectionChanged) {
        DestroyThumbnailSlider();
        fClickedCellWasSelected = false;
    }
    return TTableView::SendTableEvent(code, row);
}

OSStatus TMediaAssetTable::ProcessCommand(const HICommandExtended& command)
{
    if (command.commandID == kSelectionChanged) {
        DestroyThumbnailSlider();
        fClickedCellWasSelected = false;
    }
    return TTableView::ProcessCommand(command);
}

void TMediaAssetTable::InitializeSelf(TCarbonEvent& event)
{
    TTableView::InitializeSelf(event);
    fLastDrag.reset();
    fLastDragAcceptable = false;
    fDropTargetCell = nullptr;
    fInternalSlideshowDrag = false;
    // Every drag of this program carries its token, which also reads as media-browser items: rows and
    // files come first.
    AcceptFlavors({kFlavorRows, kFlavorFiles, kFlavorMediaBrowser, kFlavorPlaylists, kFlavorRecordings});
    // SetIsSlideshowTable and SetIsMusicFolderTable switch both settings on, so they have to be
    // called after this to keep their effect.
    SetHasBackground(false);
    SetUseAlternateBackgroundShading(false);
    fSliderCell = nullptr;
    fClickedCellWasSelected = false;
    fTableMode = kIconMode;
}

// Drags.

bool TMediaAssetTable::DragIsAcceptable(const DragRef& drag)
{
    if (!TTableView::DragIsAcceptable(drag))
        return false;
    if (!fIsSlideshowTable && !fIsMusicFolderTable)
        return true;
    // The answer is kept for the drag under way, because working it out means probing the dragged
    // files with CFileInfo.
    if (drag && drag == fLastDrag)
        return fLastDragAcceptable;
    bool acceptable = true;
    if (const std::unique_ptr<CDropData> data = CreateDropData(drag); data && !data->files.empty()) {
        // One unsuitable file refuses the whole drag. A folder ends the check without a refusal,
        // as its contents are filtered when they are added.
        for (const TFSSpec& file : data->files) {
            if (file.IsFolder())
                break;
            if (FileRefusedInEditor(CFileInfo(file))) {
                acceptable = false;
                break;
            }
        }
    }
    fLastDrag = drag;
    fLastDragAcceptable = acceptable;
    return acceptable;
}

int32_t TMediaAssetTable::FindInsertionPosition(const DragRef& drag)
{
    // Own rows are being moved, and fDragging makes InsertionPositionAt place them between rows
    // instead of into a container.
    if (CarriesRowsOf(this, drag))
        fDragging = true;
    const int32_t position = InsertionPositionAt(GetViewDragMouse(drag));
    if (drag && !drag->data)
        fDragging = false;
    return position;
}

// Walks up from the widget under the mouse to its cell; a point outside the cells means the end of
// the table. Take row 3, 100 high. If it accepts drops, offset 10 gives 3, offset 50 gives 3 and
// marks the cell as target, and offset 80 gives 4. If it does not, or the table's own rows are
// dragged, the halves decide: 40 gives 3 and 50 gives 4.
int32_t TMediaAssetTable::InsertionPositionAt(const CGPoint& tablePoint)
{
    SetDropTargetCell(nullptr);
    TMediaAssetCell* cell = nullptr;
    for (QWidget* at = GetView()->childAt(ToQPointF(tablePoint).toPoint()); at && at != GetView();
         at = at->parentWidget())
        if ((cell = GetTViewFromControl<TMediaAssetCell>(CHIView(at), false)))
            break;
    if (!cell)
        return GetNumRows() + 1;
    const TRect frame = cell->Frame();
    const float offset = tablePoint.y - frame.MinY();
    const STableIndex row = cell->GetCellIndex();
    if (fDragging || !cell->AssetAcceptsDrag(DragRef()))
        return offset < frame.Height() / 2 ? row : row + 1;
    if (offset >= frame.Height() * 3 / 4)
        return row + 1;
    if (offset >= frame.Height() / 4) {
        SetDropTargetCell(cell);
        return row;
    }
    return row;
}

void TMediaAssetTable::TrackInsertionPoint(const DragRef& drag)
{
    // Read first, because FindInsertionPosition clears and sets the target; a change means that
    // the highlight moved and must be redrawn.
    TMediaAssetCell* const before = GetDropTargetCell();
    TTableView::TrackInsertionPoint(drag);
    FindInsertionPosition(drag);
    if (GetDropTargetCell() != before)
        Invalidate();
    const bool ownRows = fDragging || CarriesRowsOf(this, drag);
    bool copy = false;
    // The outcome is a move just for the table's own rows when they do not go into a container;
    // what comes from elsewhere is copied in either branch.
    if (fIsSlideshowTable)
        copy = !ownRows;
    else
        copy = GetDropTargetCell() != nullptr;
    if (drag)
        drag->proposed = copy ? Qt::CopyAction : (ownRows ? Qt::MoveAction : Qt::CopyAction);
}

bool TMediaAssetTable::ScrollingViewDragLeave(const DragRef& drag)
{
    fDragging = false;
    return DragLeave(drag);
}

bool TMediaAssetTable::DragLeave(const DragRef& drag)
{
    // A drag that leaves without dropping must not leave its row behind for the next addition.
    if (!fDropPending)
        SetDropTargetCell(nullptr);
    return TTableView::DragLeave(drag);
}

void TMediaAssetTable::DoCellDragReceive(const DragRef& drag, STableIndex)
{
    // A drop on a row is a drop on the table: where it lands is decided the same way.
    DragReceive(drag);
}

OSStatus TMediaAssetTable::DragReceive(const DragRef& drag)
{
    // Set before the base class runs, so that a DragLeave arriving during the drop keeps the
    // marked row. When data is to come, it stays set until DropData has passed the files on.
    fDropPending = true;
    const OSStatus status = TTableView::DragReceive(drag);
    // No data to come: nothing keeps the row.
    if (!CreateDropData(drag))
        fDropPending = false;
    return status;
}

OSStatus TMediaAssetTable::DoDrag(STableIndex row, TCarbonEvent& event)
{
    // The old value comes back afterwards, so a drag started while the flag was already set does
    // not clear it.
    const bool wasDragging = fDragging;
    fDragging = true;
    if (fIsSlideshowTable)
        fInternalSlideshowDrag = true;
    const OSStatus status = TTableView::DoDrag(row, event);
    fDragging = wasDragging;
    fInternalSlideshowDrag = false;
    return status;
}

void TMediaAssetTable::DrawDragInsertionMark(const QRegion& region, CGContext* context, int32_t index)
{
    TMediaAssetCell* const target = GetDropTargetCell();
    if (!target) {
        TTableView::DrawDragInsertionMark(region, context, index);
        return;
    }
    if (!context)
        return;
    const TRect frame = target->Frame();
    // A row of 300 by 80 gets a ring of 275 by 70: 5 on each side, and 15 more on the right.
    const TRect ring(frame.MinX() + kDropHighlightInset, frame.MinY() + kDropHighlightInset,
                     frame.Width() - 2 * kDropHighlightInset - kDropHighlightRightInset,
                     frame.Height() - 2 * kDropHighlightInset);
    context->SaveGState();
    QPainter& painter = context->Painter();
    painter.setRenderHint(QPainter::Antialiasing);
    // On a selected row the selection colour would hide the ring.
    QColor colour =
        GetView()->palette().color(target->GetIsSelected() ? QPalette::HighlightedText : QPalette::Highlight);
    colour.setAlphaF(kDropHighlightAlpha);
    painter.setPen(QPen(colour, kDropHighlightWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(ring.ToQRectF(), kDropHighlightRadius, kDropHighlightRadius);
    context->RestoreGState();
}

// Drawing.

TCFString TMediaAssetTable::GetEmptyTableHint() const
{
    // Later tests win over earlier ones: a devices table shows its own hint even when the DivX or
    // music flag is set as well.
    int16_t index = kEmptyVideoHint;
    if (fIsMusicFolderTable || fIsMusicDiscTable)
        index = kEmptyMusicHint;
    if (fIsDivXDiscTable)
        index = kEmptyDivXHint;
    if (fIsDevicesTable)
        index = kEmptyDevicesHint;
    return TCFString::Res(kEmptyTableStrings, index);
}

void TMediaAssetTable::DrawEmptyTable(const QRegion&, CGContext* context, const TRect& rect)
{
    if (!context)
        return;
    const TCFString hint = GetEmptyTableHint();
    if (hint.IsEmpty())
        return;
    // A quarter of the height above the centre, on whole points.
    QRectF area = rect.ToQRectF();
    // For a table 400 high the text's centre moves from 200 to 100.
    area.translate(0, -area.height() / 4);
    area.moveTopLeft(QPointF(std::floor(area.left()), std::floor(area.top())));
    context->SaveGState();
    QPainter& painter = context->Painter();
    painter.setFont(QApplication::font(GetView()));
    painter.setPen(GetView()->palette().color(QPalette::PlaceholderText));
    painter.drawText(area, Qt::AlignCenter | Qt::TextWordWrap, hint.Ref());
    context->RestoreGState();
}

bool TMediaAssetTable::GetEraseBackground()
{
    return GetNumRows() > 0;
}

void TMediaAssetTable::DropData(const std::shared_ptr<CDropData>& data)
{
    // The drop goes to the window, which adds its files through DoAddTFSSpecList while the drop-target
    // cell of this drag is still known; afterwards no later addition may find it.
    TTableView::DropData(data);
    fDropPending = false;
    SetDropTargetCell(nullptr);
    fDragging = false;
    // Lets go of the drag kept by DragIsAcceptable, so the next one is examined afresh.
    fLastDrag.reset();
}

// In-place editing.

OSStatus TMediaAssetTable::CommitInlineEditData(TCFString& text, const SInlineRefCon* refCon, bool)
{
    if (!refCon)
        return noErr;
    // The edit may outlive the row: only a cell that is still one of ours takes the text.
    for (TTableViewCell* row = GetFirstCell(); row; row = GetNextCell(row)) {
        // Cells are matched by token, and 0 matches none. The tag is both field number and
        // description index, so values outside 1 to 3 are ignored. An edit whose row is gone is
        // dropped and still answered with noErr.
        auto* const cell = dynamic_cast<TMediaAssetCell*>(row);
        if (!cell || refCon->item == 0 || cell->GetInlineEditToken() != refCon->item)
            continue;
        if (VeskoMediaAsset* const asset = cell->GetMediaAsset();
            asset && refCon->tag >= assetcell::kTitleField && refCon->tag <= assetcell::kDescription3Field)
            asset->SetAssetDescription(refCon->tag, text);
        break;
    }
    return noErr;
}

bool TMediaAssetTable::AllowInlineEdit(const SInlineRefCon*)
{
    return fClickedCellWasSelected;
}

// Free functions.

void CheckForCancel()
{
    // The first call always looks: the tick count may not have passed the interval since start-up.
    static std::optional<uint32_t> lastCheck;
    // The unsigned difference stays right when the tick counter wraps: from 4294967290 to 10 it is
    // 16, which is within the interval of 30.
    const uint32_t now = TickCount();
    if (lastCheck && now - *lastCheck <= uint32_t(kCancelCheckTicks))
        return;
    lastCheck = now;
    // Events are let in first, so that a cancel key pressed since the last look is in the queue
    // when it is searched.
    UEvents::RunEventLoopFor(0);
    if (UEvents::AbortInQueueNoFlush())
        LException::Throw(kErrUserCanceled);
}

// TickCount counts sixtieths of a second, so 90 ticks give 1.5; the divisor is floating-point to
// keep the fraction.
double GetTimeInSeconds()
{
    return TickCount() / 60.0;
}
