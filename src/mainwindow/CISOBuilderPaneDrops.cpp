// Drops on the data-disc contents pane and adding files to it.
#include "browser/ui/sources/CMediaBrowserSource.h"
#include "builders/CHFSBuilder.h"
#include "core/LException.h"
#include "core/types/UFSSpec.h"
#include "core/types/UHFS.h"
#include "core/ui/UMessenger.h"
#include "images/filters/CFileFilters.h"
#include "mainwindow/CISOBuilderPane.h"
#include "platform/windowing/Choosers.h"
#include "views/dnd/CDropArea.h"
#include "views/skins/UAlertSound.h"
#include "views/tables/TTableViewCell.h"

#include <QPainter>

#include <algorithm>

namespace {

constexpr int16_t kPhotoStrings = 8153;
constexpr int16_t kOneRejectedNamed = 1;
constexpr int16_t kOneRejected = 2;
constexpr int16_t kSeveralRejected = 3;
// The button number that lets a replace go ahead; PreflightInsertion treats every other answer as
// a refusal.
constexpr int16_t kContinueButton = 1;
constexpr int16_t kOwnStrings = 8204;
constexpr int16_t kResolveAliasesItem = 1;
constexpr float kDropMarkWidth = 2;
// 249 characters of title plus the 6 of ".kavri" make 255, the limit in kLongestName.
constexpr int32_t kLongestTitle = 249;
constexpr int32_t kLongestName = 255;
constexpr char kRecordingPackageSuffix[] = ".kavri";
constexpr char kRecordingPartSuffix[] = ".kavrip";

// A folder name made from a title: a leading dot would hide the folder, so a blank goes before it.
TCFString FolderNameFor(const TCFString& title, int32_t longest)
{
    // The limit is counted in QString's own units, so a longer title is cut at its end: with a
    // limit of 255, a title of 300 units keeps its first 255.
    QString name = title.Ref().left(longest);
    if (name.startsWith(u'.'))
        name.prepend(u' ');
    return TCFString(name);
}

// The shown node with that unique id, -1 when it is not shown.
int32_t NodeOfUniqueID(FileListManager& manager, int32_t uniqueID)
{
    // A linear search over the shown nodes. An item inside a closed folder has no shown node, so
    // its id gives -1 even though the item is still on the disc; MoveSelectionToRow relies on
    // this.
    for (int32_t node = 0; node < manager.GetNumVisibleNodes(); ++node)
        if (manager.GetUniqueID(node) == uniqueID)
            return node;
    return -1;
}

// The nodes follow the order of the ids. Ids that are not shown are left out, so the result can be
// shorter than the input. The node numbers hold only until the next add, open, close or move.
std::vector<int32_t> NodesOfUniqueIDs(FileListManager& manager, const std::vector<int32_t>& ids)
{
    std::vector<int32_t> nodes;
    for (int32_t id : ids)
        if (const int32_t node = NodeOfUniqueID(manager, id); node >= 0)
            nodes.push_back(node);
    return nodes;
}

}  // namespace

void CISOBuilderPane::DropData(const std::shared_ptr<CDropData>& data)
{
    if (!data)
        return;
    // An open rename is closed before the drop changes the rows it belongs to. The answer is not
    // looked at: a refused name does not stop the drop.
    StopInlineEdit(false);
    HideMark(fDropMark);
    // A drop comes from the event loop, so exceptions must end here. One of them is the LException
    // that PreflightInsertion throws when the user declines to replace items.
    ReportFailures([&] {
        // Rows of this pane move into the folder they were dropped on (the table hands them to
        // MoveSelection); rows of another list cannot come in.
        if (data->kind == TTableViewCell::kCellFlavor)
            CFileListPane::DropData(data);
        else
            DropData(data.get());
    });
}

void CISOBuilderPane::DropData(CDropData* data)
{
    if (data != nullptr && data->kind == flavors::kMediaBrowserItems) {
        DropDataFromMediaBrowser(data);
        return;
    }
    // The check for an empty list must come before the audio test below: std::all_of is true for
    // an empty range, so a drop without files would be handed to the owner.
    if (data == nullptr || data->kind != flavors::kFiles || data->files.empty())
        return;
    // Tracks of an audio CD are the document's to take, as soon as the whole drop is of them.
    if (std::all_of(data->files.begin(), data->files.end(),
                    [](const TFSSpec& file) { return UHFS::IsAudioCD(file.GetVolume()); })) {
        // A mixed drop, say nine audio tracks and one text file, fails the test above and goes on
        // as ordinary files. An all-audio drop without an owner is ignored.
        if (fOwner != nullptr)
            fOwner->TakeDrop(*data);
        return;
    }
    // The insertion index counts from 1 and may lie outside the rows. With 5 rows, index 3 gives
    // row 2, index 0 gives row 0 and index 9 gives row 4. An empty list also gives row 0, which is
    // why the node is then set to -1 instead of being looked up.
    const int32_t row = std::max(0, std::min(data->insertionIndex - 1, GetNumNodeRows() - 1));
    const int32_t node = GetNumNodeRows() > 0 ? GetNodeIDAt(row) : -1;
    // A copy, because DoAddFSSpecList sorts the list it is given and takes duplicates out of it.
    std::vector<TFSSpec> files = data->files;
    DoAddFSSpecList(files, node);
}

std::vector<TCFString> CISOBuilderPane::RemoveDuplicatesFromFSSpecArray(std::vector<TFSSpec>& specs)
{
    std::vector<TCFString> duplicated;
    if (specs.empty())
        return duplicated;
    // Sorting brings equal names together so that the loop below need only compare neighbours. The
    // sort is stable, so among items of the same name the one given first is kept. The caller's
    // list stays in name order afterwards.
    std::stable_sort(specs.begin(), specs.end(), [](const TFSSpec& a, const TFSSpec& b) {
        return a.GetName().FinderCompareTo(b.GetName()) < 0;
    });
    std::vector<TFSSpec> kept{specs.front()};
    for (size_t i = 1; i < specs.size(); ++i) {
        if (specs[i].GetName() == kept.back().GetName()) {
            // A name goes into the answer once, however often it came: three items called "a"
            // leave one in the list and add one "a" here.
            if (duplicated.empty() || !(duplicated.back() == specs[i].GetName()))
                duplicated.push_back(specs[i].GetName());
            continue;
        }
        kept.push_back(specs[i]);
    }
    specs = std::move(kept);
    return duplicated;
}

int32_t CISOBuilderPane::PreflightInsertion(std::vector<TFSSpec>& specs, int32_t node)
{
    if (GetNumNodeRows() == 0)
        return 0;
    // A negative node stands for no particular target and is checked against the root, node 0.
    const int32_t clash = GetISOManager()->PreflightInsertion(specs, node < 0 ? 0 : node);
    if (clash == 0)
        return 0;
    int16_t button = 0;
    if (clash > 0) {
        // A positive answer is the place of the clashing item counted from 1: an answer of 1 names
        // specs[0]. This holds only while specs keeps the order that was passed to the manager. A
        // negative answer means several clashes, and that alert gets no name.
        UMessenger::ParamText(specs[size_t(clash - 1)].GetName(), TCFString(), TCFString(), TCFString());
        button = UMessenger::PresentAlert(kReplaceOneAlert, 2);
    } else {
        button = UMessenger::PresentAlert(kReplaceSeveralAlert, 2);
    }
    // The throw leaves DoAddFSSpecList before its first item is added, so a refusal drops the
    // whole batch and not just the clashing item.
    if (button != kContinueButton)
        throw LException(1);
    return clash;
}

void CISOBuilderPane::DoAddFSSpecList(std::vector<TFSSpec>& specs, int32_t node)
{
    CISOBuilderManager* manager = GetISOManager();
    if (manager == nullptr || specs.empty())
        return;
    // Duplicates go first, so that the clash check below and its index work on the final list. The
    // user is told about them with the name if there was one such name, and with a general message
    // if there were more.
    const std::vector<TCFString> duplicated = RemoveDuplicatesFromFSSpecArray(specs);
    if (duplicated.size() == 1) {
        UMessenger::ParamText(TCFString(), duplicated.front(), TCFString(), TCFString());
        UMessenger::PostMessage(kPaneStrings, kOneDuplicateItem);
    } else if (duplicated.size() > 1) {
        UMessenger::PostMessage(kPaneStrings, kSeveralDuplicatesItem);
    }
    // Several items need a common folder to go into, so an empty list gets one first and it
    // becomes the target. A single item is added without it, with -1 as its target.
    if (GetNumNodeRows() == 0 && specs.size() > 1) {
        NewFolder();
        node = 0;
    }
    PreflightInsertion(specs, node);
    DeselectAll(false);

    // The target is the folder of the drop row; it is found again by its id after each add, since
    // every add renumbers the shown nodes.
    // A package shows closed: one that was is closed again once its new contents are in.
    int32_t targetID = 0;
    bool closePackage = false;
    if (node >= 0 && GetNumNodeRows() > 0) {
        // A folder or package is itself the target; a file stands for its parent, or for node 0 if
        // no parent is found. Unlike FindDropRow, this does not pass a closed package over for its
        // parent, and AddRecordingFromMediaBrowser depends on that to fill the package it has just
        // made.
        const int32_t folder = manager->IsContainer(node) ? node : std::max(0, manager->FindParentNode(node));
        closePackage = manager->IsBundle(folder) && !manager->IsOpen(folder);
        // The folder is opened before the adds so that the new items have shown nodes, from which
        // their ids can be taken for the selection.
        if (!manager->IsOpen(folder))
            manager->OpenNode(folder, false, true);
        targetID = manager->GetUniqueID(folder);
    }
    std::vector<int32_t> added;
    for (const TFSSpec& spec : specs) {
        int32_t at = GetNumNodeRows() > 0 ? NodeOfUniqueID(*manager, targetID) : -1;
        // If the target's id is no longer shown, the item goes to the root.
        if (GetNumNodeRows() > 0 && at < 0)
            at = 0;
        manager->DoAddFSSpec(spec, at);
        // After the add, `at` is read as the node of the new item. Its id is kept rather than the
        // number, which the next add may change. Node 0, the root, is not put in the selection.
        if (at > 0 && at < manager->GetNumVisibleNodes())
            added.push_back(manager->GetUniqueID(at));
        // On a list that was empty there was no target to remember. Once the first add has
        // produced a node, node 0 becomes the target for the items after it.
        if (targetID == 0 && manager->GetNumVisibleNodes() > 0)
            targetID = manager->GetUniqueID(0);
    }
    if (const int32_t package = NodeOfUniqueID(*manager, targetID); closePackage && package >= 0) {
        manager->CloseNode(package, false);
        // With the package closed its new items have no rows, so there is nothing left to select.
        added.clear();
    }
    // On a photo disc everything is added first and the unsuitable files are then taken out again,
    // because a dropped folder can hold both kinds.
    if (GetIsPhotoDisc()) {
        CImageFileFilter filter;
        std::vector<TFSSpec> removed;
        const int32_t count = RemoveFilteredFiles(specs, &filter, removed);
        // RemoveFilteredFiles changes the builder directly, behind the manager's back, so the
        // shown nodes must be rebuilt before anything below looks them up.
        manager->RefreshHierarchy(0);
        if (count == 1 && removed.size() == 1) {
            UMessenger::ParamText(removed.front().GetName(), TCFString(), TCFString(), TCFString());
            UMessenger::PostMessage(kPhotoStrings, kOneRejectedNamed);
        } else if (count == 1) {
            UMessenger::PostMessage(kPhotoStrings, kOneRejected);
        } else if (count > 1) {
            UMessenger::ParamText(TCFString(std::to_string(count)), TCFString(), TCFString(), TCFString());
            UMessenger::PostMessage(kPhotoStrings, kSeveralRejected);
        }
    }
    InvalidateSortedList();
    // The ids are turned into nodes last, after the closing and filtering above. Items that the
    // filter took out are no longer found and drop out of the selection.
    SelectNodes(NodesOfUniqueIDs(*manager, added));
    MarkChanged();
    GetBroadcaster().BroadcastChange(kMsgTableChanged, nullptr);
}

// Walks the dropped items on the file system and takes the refused ones out of the builder's tree,
// calling itself for folders. The answer and `removed` count files, not the folders that go
// because they are empty.
int32_t CISOBuilderPane::RemoveFilteredFiles(std::vector<TFSSpec>& specs, CNavigationFilter* filter,
                                             std::vector<TFSSpec>& removed)
{
    CISOBuilder* builder = GetBuilder();
    if (filter == nullptr || builder == nullptr || builder->GetRoot() == nullptr)
        return 0;
    int32_t count = 0;
    for (const TFSSpec& spec : specs) {
        // A package is not entered: the filter judges it as one item, like a file.
        if (spec.IsFolder() && !spec.IsBundle()) {
            std::vector<TFSSpec> contents;
            UFSSpec::GetFolderContents(spec, contents, false);
            // The contents come before the folder itself, so that emptiness spreads upwards. If A
            // holds only B and B holds only a refused file, the file goes, then B, then A, and the
            // count is 1.
            count += RemoveFilteredFiles(contents, filter, removed);
            CISODir* dir = nullptr;
            int32_t index = 0;
            // A folder that is not found in the tree is passed over, whereas a refused file that
            // is not found throws below.
            if (builder->GetRoot()->FindFSSpec(spec, dir, index)) {
                builder->ResolveDirectoryNode(dir, index);
                // The root stays even when nothing is left in it. A folder that was empty from the
                // start is removed too, since only the number of its items is tested.
                if (dir != builder->GetRoot() && builder->GetNumSubnodes(dir) == 0)
                    builder->Remove(dir->GetParent(), dir->GetIndexInParent());
            }
            continue;
        }
        if (filter->FileAcceptedNoInfo(spec))
            continue;
        CISODir* dir = nullptr;
        int32_t index = 0;
        if (!builder->GetRoot()->FindFSSpec(spec, dir, index))
            LException::Throw(platform::FourCharCode("asrt"));
        builder->Remove(dir, index);
        // The desktop's own file leaves the disc like other refused files but is neither counted
        // nor listed, so the user is not told about something they did not knowingly add.
        if (!(spec.GetName() == TCFString(".DS_Store"))) {
            ++count;
            removed.push_back(spec);
        }
    }
    return count;
}

void CISOBuilderPane::DoAdd(const TFSSpec& spec)
{
    std::vector<TFSSpec> specs{spec};
    const std::vector<int32_t> rows = GetSelectedRows();
    int32_t target = -1;
    // A single selected row is the target. With no selection or several rows the item goes to the
    // root, and on an empty list the target stays -1.
    if (rows.size() == 1)
        target = GetNodeIDAt(rows.front());
    else if (GetNumNodeRows() > 0)
        target = 0;
    DoAddFSSpecList(specs, target);
}

void CISOBuilderPane::DoAddCmd()
{
    CISOBuilderManager* manager = GetISOManager();
    if (manager == nullptr)
        return;
    std::vector<TFSSpec> chosen;
    bool resolve = manager->GetResolveAliasOption();
    const TCFString prompt = TCFString::Res(kPaneStrings, kAddPromptItem);
    const TCFString check = TCFString::Res(kOwnStrings, kResolveAliasesItem);
    if (!UNavigation::SingleCheckAskChooseObjects(chosen, resolve, prompt, check, nullptr, nullptr, 0))
        return;
    // The check box's state is stored before the adds, so that it is in force for them. Cancelling
    // the chooser returns earlier and leaves the stored option as it was.
    manager->SetResolveAliasOption(resolve);
    DoAddFSSpecList(chosen, GetSelectedRows().size() == 1 ? GetNodeIDAt(GetSelectedRows().front())
                            : GetNumNodeRows() > 0        ? 0
                                                          : -1);
}

void CISOBuilderPane::DropDataFromMediaBrowser(CDropData* data)
{
    using namespace mediasource;
    const std::vector<MediaBrowserItem> items = UMediaBrowserItems::ItemsOf(*data);
    const int32_t row = std::max(0, std::min(data->insertionIndex - 1, GetNumNodeRows() - 1));
    int32_t rejected = 0;
    std::vector<TFSSpec> collected;
    bool wholeDrop = false;
    // One progress window for the exports of every item.
    const StMediaBrowserImport import(*data);
    for (const MediaBrowserItem& item : items) {
        // A `break` inside the switch leaves just the switch, so this flag is what ends the loop
        // over the items.
        if (wholeDrop)
            break;
        // The first item may find an empty list, so a root folder is made for it here. Items from
        // the file browser and searches are exempt, since a single file can go in without a
        // folder.
        if (GetNumNodeRows() == 0 && item.sourceType != kFileBrowser && item.sourceType != kSearch)
            NewFolder();
        const bool photo = GetIsPhotoDisc();
        switch (item.sourceType) {
        case kRecorderArchive: {
            // Recordings are refused on a photo disc. A whole list counts as one refusal, because
            // the test comes before the list is looked into.
            if (photo) {
                ++rejected;
                break;
            }
            AssureRootNode(0);
            if (!item.container) {
                AddRecordingFromMediaBrowser(item, GetNodeIDAt(FindDropRow(row)));
                break;
            }
            // A list of recordings goes in recording by recording, each as its own package.
            CMediaBrowserSource* source = CMediaBrowserSource::FindLiveSource(item.sourceID);
            const Int64 list = int64_t(item.itemID);
            // Without a live source the count is 0, so the loop below does not run and the null
            // pointer is not used.
            const long count = source != nullptr ? source->GetNumItems(list) : 0;
            for (long i = 0; i < count; ++i) {
                const Int64 id = source->GetItemID(list, STableIndex(i));
                // Entries with a negative id and lists inside the list are skipped; nested lists
                // are not descended into.
                if (int64_t(id) < 0 || source->ItemIsList(id))
                    continue;
                // A copy of the list's item that is made to describe a single recording, with its
                // own id and size and no container mark. The source id stays, since the title is
                // looked up through it.
                MediaBrowserItem recording = item;
                recording.itemID = uint64_t(int64_t(id));
                recording.container = false;
                recording.bytes = source->GetExportedFileSize(id);
                AddRecordingFromMediaBrowser(recording, GetNodeIDAt(FindDropRow(row)));
            }
            break;
        }
        case kRecordingsList:
            if (photo)
                ++rejected;
            else
                UMediaBrowserItems::GetSingleFileFromItem(item, collected);
            break;
        case kDVDVideo: {
            // A disc goes in as its VIDEO_TS folder, and it is the whole drop; a title alone is no file.
            CMediaBrowserSource* source = CMediaBrowserSource::FindLiveSource(item.sourceID);
            const Int64 id = int64_t(item.itemID);
            if (source == nullptr || !source->ItemHasVIDEO_TS(id))
                break;
            std::vector<TFSSpec> folder{source->GetVIDEO_TSForItem(id)};
            DoAddFSSpecList(folder, GetNumNodeRows() > 0 ? GetNodeIDAt(FindDropRow(row)) : -1);
            wholeDrop = true;
            break;
        }
        case kMusicLibrary:
        case kPhotoLibrary:
        case kMovieFolder:
        case kFileBrowser:
        case kSearch: {
            if (!item.container) {
                UMediaBrowserItems::GetSingleFileFromItem(item, collected);
                break;
            }
            // A list becomes a folder named after it, holding the files of all its items.
            CMediaBrowserSource* source = CMediaBrowserSource::FindLiveSource(item.sourceID);
            const TCFString title =
                source != nullptr ? source->GetListTitle(int64_t(item.itemID)) : TCFString();
            std::vector<TFSSpec> files;
            // The files are fetched before the folder is made, so a list that fails or yields
            // nothing leaves no empty folder on the disc.
            if (UMediaBrowserItems::GetSingleFileFromItem(item, files) != noErr || files.empty())
                break;
            const int32_t made = MakeNewFolder(FindDropRow(row), FolderNameFor(title, kLongestName));
            if (made >= 0)
                DoAddFSSpecList(files, GetNodeIDAt(made));
            break;
        }
        default: break;
        }
    }
    if (rejected > 0) {
        UMessenger::ParamText(TCFString(std::to_string(rejected)), TCFString(), TCFString(), TCFString());
        UMessenger::PostMessage(kPhotoStrings, kSeveralRejected);
    }
    if (!collected.empty())
        DoAddFSSpecList(collected, GetNumNodeRows() > 0 ? GetNodeIDAt(FindDropRow(row)) : -1);
}

void CISOBuilderPane::AddRecordingFromMediaBrowser(const MediaBrowserItem& item, int32_t node)
{
    std::vector<TFSSpec> file;
    if (UMediaBrowserItems::GetSingleFileFromItem(item, file) != 0 || file.empty())
        return;
    // Both sides of the comparison below are in lower case and without their suffix, so "News.ts"
    // gives "news" and matches a neighbour called "NEWS.txt".
    const TCFString base = file.front().GetName().RemoveSuffix().Lowercase();
    std::vector<TFSSpec> folder;
    const std::string path = file.front().GetPOSIXPath();
    // The path up to its last slash is the folder the file lies in: "/Shows/News.ts" gives
    // "/Shows". The recording itself is found again in that listing, so it needs no separate add.
    UFSSpec::GetFolderContents(TFSSpec::FromPOSIXPath(path.substr(0, path.rfind('/'))), folder, false);
    std::vector<TFSSpec> kept;
    for (const TFSSpec& each : folder) {
        const TCFString name = each.GetName().Lowercase();
        // The second test looks at the ending alone, so a part file is taken whatever the rest of
        // its name is.
        if (name.RemoveSuffix() == base || name.Ref().endsWith(QLatin1String(kRecordingPartSuffix)))
            kept.push_back(each);
    }
    if (kept.empty())
        return;
    // The package is named after the recording as the browser titles it, else after its file.
    CMediaBrowserSource* source = CMediaBrowserSource::FindLiveSource(item.sourceID);
    TCFString title = source != nullptr ? source->GetItemTitle(int64_t(item.itemID)) : TCFString();
    if (title.IsEmpty())
        title = file.front().GetName().RemoveSuffix();
    title = FolderNameFor(title, kLongestTitle);
    const TCFString name = FolderNameFor(title + TCFString(kRecordingPackageSuffix), kLongestName);
    // The new package goes beside a file or a closed package, or into an open folder, by the same
    // rule as a drop. A node without a row falls back to row 0.
    const int32_t target = FindDropRow(std::max(0, GetIndexForNodeID(node, true)));
    const int32_t made = MakeNewFolder(target, name);
    const int32_t package = made >= 0 ? GetNodeIDAt(made) : -1;
    if (package < 0)
        return;
    // The bundle flag is added to the flags already there, and before the files go in:
    // DoAddFSSpecList reads it to decide whether to close the folder again after filling it.
    GetISOManager()->SetNodeFlags(package, int16_t(GetISOManager()->GetNodeFlags(package) | kFileNodeBundle));
    DoAddFSSpecList(kept, package);
}

// Makes a folder at a row and answers the new folder's row, or -1. `node` goes into
// NewContainerNode as the place and is read back as the new folder. An answer of 1 leads to a
// second try in the root, which is opened first.
int32_t CISOBuilderPane::MakeNewFolder(int32_t row, const TCFString& name)
{
    CISOBuilderManager* manager = GetISOManager();
    int32_t node = row >= 0 ? GetNodeIDAt(row) : -1;
    if (manager->NewContainerNode(node, name) == 1) {
        manager->OpenNode(0, false, false);
        node = 0;
        manager->NewContainerNode(node, name);
    }
    // The sorted list is dropped before the row is looked up, so that the answer counts the new
    // folder.
    InvalidateSortedList();
    return node >= 0 ? GetIndexForNodeID(node, true) : -1;
}

int32_t CISOBuilderPane::AssureRootNode(int32_t node)
{
    GetISOManager()->AssureRootNode(node);
    if (node == 0 && !GetISOManager()->IsOpen(0))
        OpenNode(0, false);
    else
        InvalidateSortedList();
    return node;
}

// ---- where a drag points

int32_t CISOBuilderPane::FindDropRow(int32_t row)
{
    CISOBuilderManager* manager = GetISOManager();
    const int32_t node = GetNodeIDAt(row);
    if (manager == nullptr || node < 0)
        return 0;
    // A file and a closed package both pass the drop to their parent folder; an open package takes
    // it itself. For a file in row 3 whose folder is in row 1 the answer is 1. A missing parent or
    // row leads to row 0.
    if (!manager->IsContainer(node) || (manager->IsBundle(node) && !manager->IsOpen(node)))
        return std::max(0, GetIndexForNodeID(std::max(0, manager->FindParentNode(node)), true));
    return row;
}

int32_t CISOBuilderPane::FindInsertionPosition(const DragRef& drag)
{
    const CGPoint mouse = GetViewDragMouse(drag);
    int32_t row = -1;
    // Cells count from 1 and rows from 0, hence the subtraction. A mouse outside the cells leaves
    // -1, which makes the root the target.
    for (TTableViewCell* cell = GetFirstCell(); cell != nullptr; cell = GetNextCell(cell))
        if (cell->Frame().Contains(mouse))
            row = cell->GetCellIndex() - 1;
    const int32_t target = row < 0 ? 0 : FindDropRow(row);
    // The marks are touched only when the target changes, so moving the mouse within one folder's
    // rows does not redraw the list at each step.
    if (target != fDropMark) {
        HideMark(fDropMark);
        ShowMark(target);
    }
    // The table's insertion index counts rows from 1.
    return target + 1;
}

void CISOBuilderPane::ShowMark(int32_t row)
{
    fDropMark = row;
    if (TTableViewCell* cell = GetCell(row + 1))
        cell->Invalidate();
    Invalidate();
}

void CISOBuilderPane::HideMark(int32_t row)
{
    // The stored row is cleared only if it is the one being hidden; hiding some other row leaves
    // the current mark in place.
    if (fDropMark == row)
        fDropMark = -1;
    if (TTableViewCell* cell = GetCell(row + 1))
        cell->Invalidate();
    Invalidate();
}

bool CISOBuilderPane::DragLeave(const DragRef& drag)
{
    HideMark(fDropMark);
    return CFileListPane::DragLeave(drag);
}

void CISOBuilderPane::DrawDragInsertionMark(const QRegion&, CGContext* context, int32_t index)
{
    TTableViewCell* cell = GetCell(index);
    if (context == nullptr || cell == nullptr)
        return;
    // The folder that takes the drop is framed whole: the rows are sorted, so there is no gap to aim at.
    TRect frame = cell->Frame();
    // The pen draws centred on the outline, so half its width would fall outside the cell. Moving
    // the frame in by 1 for a pen of 2 keeps the stroke inside.
    frame.Inset(kDropMarkWidth / 2, kDropMarkWidth / 2);
    QPainter& painter = context->Painter();
    painter.setPen(QPen(GetView()->palette().color(QPalette::Highlight), kDropMarkWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(frame.ToQRectF());
}

// ---- moves inside the list

void CISOBuilderPane::MoveSelection(STableIndex index)
{
    MoveSelectionToRow(index - 1);
}

// Collects directories in row order. With `all`, open folders in unselected rows are listed too,
// but only selected ones are closed. Ids are gathered first and the closing done afterwards,
// because closing a folder renumbers the nodes the first loop walks over.
void CISOBuilderPane::CloseDirectoriesInSelection(std::vector<CISODir*>& directories, bool all)
{
    CISOBuilderManager* manager = GetISOManager();
    const std::vector<int32_t> selected = GetSelectedRows();
    std::vector<int32_t> ids;
    for (int32_t row = 0; row < GetNumNodeRows(); ++row) {
        const int32_t node = GetNodeIDAt(row);
        const bool isSelected = std::find(selected.begin(), selected.end(), row) != selected.end();
        if (!manager->IsContainer(node) || !manager->IsOpen(node) || !(isSelected || all))
            continue;
        directories.push_back(manager->Record(node).directory);
        if (isSelected)
            ids.push_back(manager->GetUniqueID(node));
    }
    // Deepest first, so that each folder closes with its own rows still where they were.
    for (auto id = ids.rbegin(); id != ids.rend(); ++id)
        if (const int32_t node = NodeOfUniqueID(*manager, *id); node >= 0)
            manager->CloseNode(node, false);
}

void CISOBuilderPane::BuildSelectionUniqueIDList(std::vector<int32_t>* ids, std::vector<int32_t>* nodes)
{
    for (int32_t row : GetSelectedRows()) {
        const int32_t node = GetNodeIDAt(row);
        if (ids != nullptr)
            ids->push_back(GetISOManager()->GetUniqueID(node));
        if (nodes != nullptr)
            nodes->push_back(node);
    }
}

void CISOBuilderPane::MoveSelectionToRow(int32_t row)
{
    CISOBuilderManager* manager = GetISOManager();
    const std::vector<int32_t> selected = GetSelectedRows();
    // Dropping the selection onto one of its own rows does nothing and does not beep. The empty
    // test also guarantees at least one row, which the clamp below needs for a valid range.
    if (manager == nullptr || selected.empty() ||
        std::find(selected.begin(), selected.end(), row) != selected.end())
        return;
    row = std::clamp(row, 0, GetNumNodeRows() - 1);
    // The target and the selection are remembered by id before any folder is closed, since closing
    // renumbers the nodes.
    const int32_t targetID = manager->GetUniqueID(GetNodeIDAt(FindDropRow(row)));
    std::vector<int32_t> ids;
    BuildSelectionUniqueIDList(&ids, nullptr);
    std::vector<CISODir*> reopen;
    CloseDirectoriesInSelection(reopen, false);
    DeselectAll(false);
    // Closing the selected folders hides what is inside them. If a folder and a file in it are
    // both selected, just the folder is found here, and the file moves along with it instead of
    // being moved twice.
    const std::vector<int32_t> nodes = NodesOfUniqueIDs(*manager, ids);
    const int32_t target = NodeOfUniqueID(*manager, targetID);
    // A target inside a selected open folder was hidden by the closing and is now -1, so moving a
    // folder into its own contents ends in the beep.
    if (target >= 0 && manager->CanMove(nodes, target)) {
        manager->MoveNodes(nodes, target);
        MarkChanged();
    } else {
        SysBeep(1);
    }
    // The target shows what it now holds, and the folders that were open open again.
    if (const int32_t folder = NodeOfUniqueID(*manager, targetID); folder >= 0) {
        manager->CloseNode(folder, false);
        manager->OpenNode(folder, false, false);
    }
    for (auto dir = reopen.rbegin(); dir != reopen.rend(); ++dir)
        for (int32_t node = 0; node < manager->GetNumVisibleNodes(); ++node) {
            // Folders are recognised by their directory, as node numbers change with each opening;
            // the search therefore starts from node 0 again for the next directory.
            const tISOManagerNode r = manager->Record(node);
            if (r.directory == *dir && r.index == 0 && !manager->IsOpen(node)) {
                manager->OpenNode(node, false, false);
                break;
            }
        }
    InvalidateSortedList();
    // The selection is restored by id after the reopening, whether or not the move was made, so a
    // refused move keeps the moved rows selected as far as they are shown.
    SelectNodes(NodesOfUniqueIDs(*manager, ids));
    GetBroadcaster().BroadcastChange(kMsgTableChanged, nullptr);
}
