/*
 * Presents the contents of a disc builder as the nodes of a file list and carries the list's edits
 * back to the builder. Each row's record locates its item: a null directory for the top node, the
 * folder itself with index 0 for a folder, or the holding folder with an index from 1 for anything
 * else. Edits change the builder first, then names and rows are brought up to date. Since indices
 * shift with each change, an item is found again by its name and not by its old record.
 */
#include "mainwindow/CISOBuilderManager.h"

#include "builders/ISONames.h"
#include "core/LException.h"
#include "core/ui/UAliases.h"
#include "platform/Errors.h"
#include "views/skins/UAlertSound.h"

#include <algorithm>
#include <tuple>

namespace {

constexpr int16_t kDiscStrings = 700;
constexpr int16_t kDefaultFolderNameItem = 11;
constexpr int16_t kDefaultDiscNameItem = 12;
constexpr int16_t kDefaultUDFDiscNameItem = 14;
constexpr int16_t kListStrings = 8101;
constexpr int16_t kTopNameItem = 61;
constexpr uint8_t kUDFTarget = 2;
constexpr uint32_t kApplicationType = 0x4150504C;  // 'APPL'
constexpr uint16_t kFinderAliasFlag = 0x8000;

// Turns an error code into an exception, for steps after which the method cannot sensibly go on.
// Failures a caller is meant to handle are returned or signalled with a beep instead.
void Fail(int32_t err)
{
    if (err != kNoErr)
        throw LException(err);
}

// Rounds up to whole blocks: 5000 bytes in blocks of 4096 become 8192, while 0 stays 0. Meant for
// sizes that are not negative.
int64_t RoundUp(int64_t bytes, int64_t block)
{
    return (bytes + block - 1) / block * block;
}

// The folder that holds an item, and the item's index there: a folder's record names the folder itself.
std::pair<CISODir*, int32_t> ParentPosition(const tISOManagerNode& r)
{
    // A file's record already is its position. The top node answers a null directory, and callers
    // also check for null to recognise a root that has no parent.
    if (r.index != 0 || r.directory == nullptr)
        return {r.directory, r.index};
    return {r.directory->GetParent(), r.directory->GetIndexInParent()};
}

}  // namespace

// The base is given the record's size, so every record read from or written to the list must be a
// tISOManagerNode.
CISOBuilderManager::CISOBuilderManager(IFileListView* view, CISOBuilder* builder)
    : FileListManager(view, sizeof(tISOManagerNode)), fBuilder(builder),
      fFolderName(TCFString::Res(kDiscStrings, kDefaultFolderNameItem)),
      fDiscName(TCFString::Res(kDiscStrings, builder->GetTargetFileSystem() == kUDFTarget
                                                 ? kDefaultUDFDiscNameItem
                                                 : kDefaultDiscNameItem))
{
}

CISOBuilderManager::~CISOBuilderManager() = default;

tISOManagerNode CISOBuilderManager::Record(int32_t node) const
{
    tISOManagerNode r;
    GetNode(&r, node);
    return r;
}

bool CISOBuilderManager::LongNames() const
{
    return fBuilder->GetNaming() == kISONamingLong || fBuilder->GetNaming() == kISONamingJoliet;
}

bool CISOBuilderManager::IsInvisible(int32_t node)
{
    const tISOManagerNode r = Record(node);
    return !IsTop(r) && fBuilder->IsInvisible(r.directory, r.index);
}

int16_t CISOBuilderManager::GetNodeLevel(int32_t node)
{
    const tISOManagerNode r = Record(node);
    return IsTop(r) ? 0 : static_cast<int16_t>(fBuilder->GetLevel(r.directory, r.index));
}

int16_t CISOBuilderManager::GetNodeFlags(int32_t node)
{
    const tISOManagerNode r = Record(node);
    if (IsTop(r))
        return kFileNodeContainer;
    // The flags are asked of the builder and not taken from the row's record. The hidden bit is
    // masked out before flags are stored there, so it is to be looked for in the record or through
    // IsInvisible.
    int32_t flags = 0;
    fBuilder->GetUserFlags(r.directory, r.index, flags);
    return static_cast<int16_t>(flags);
}

void CISOBuilderManager::SetNodeFlags(int32_t node, int16_t flags)
{
    tISOManagerNode r = Record(node);
    // Hidden follows the item's invisible flag each time a record is made; stored, it would outlast it.
    if (!IsTop(r))
        fBuilder->SetUserFlags(r.directory, r.index, static_cast<uint16_t>(flags & ~kFileNodeHidden));
    r.flags = flags;
    WriteNode(&r, node);
}

int32_t CISOBuilderManager::ContainedNodes(int32_t node)
{
    const tISOManagerNode r = Record(node);
    if (IsTop(r))
        return fBuilder->GetRoot() ? 1 : 0;
    return r.index != 0 ? 0 : fBuilder->GetNumSubnodes(r.directory);
}

// With own set, the name is the item's own; otherwise it is the display name under long or Joliet
// naming and the ISO name under any other. The top node has no item in the builder, so its text
// comes from the resources.
TCFString CISOBuilderManager::ShownName(const tISOManagerNode& r, bool own) const
{
    if (IsTop(r))
        return TCFString::Res(kListStrings, kTopNameItem);
    TCFString name;
    if (own)
        fBuilder->GetName(r.directory, r.index, name);
    else if (LongNames())
        fBuilder->GetNameForDisplay(r.directory, r.index, name);
    else
        fBuilder->GetISOName(r.directory, r.index, name);
    return name;
}

TCFString CISOBuilderManager::GetNodeName(int32_t node)
{
    return ShownName(Record(node), false);
}

TCFString CISOBuilderManager::GetNodeMacName(int32_t node)
{
    return ShownName(Record(node), true);
}

TCFString CISOBuilderManager::GetDescentListNodeName(int32_t level)
{
    tISOManagerNode r;
    // Levels count from 0 and descent records from 1, so level 0 reads record 1.
    GetDescentRecord(&r, level + 1);
    return ShownName(r, false);
}

int32_t CISOBuilderManager::GetUniqueID(int32_t node)
{
    const tISOManagerNode r = Record(node);
    return static_cast<int32_t>(fBuilder->GetUniqueID(r.directory, r.index));
}

bool CISOBuilderManager::SameName(const TCFString& a, const TCFString& b)
{
    // Names are compared by the rules of the naming in force, so two names may clash under ISO
    // naming and yet differ under long naming.
    return LongNames() ? FileListManager::SameName(a, b) : EqualISOName(a, b);
}

bool CISOBuilderManager::NodeHasSubNode(int32_t node, const TCFString& name)
{
    const tISOManagerNode r = Record(node);
    if (IsTop(r) || r.index != 0)
        return false;
    return fBuilder->FindNode(r.directory, name) != nullptr;
}

// Fills the record for the item at an index of a folder and answers whether it should get a row.
// The record is complete even when the answer is false. An index the builder does not accept
// throws.
bool CISOBuilderManager::MakeRecord(CISODir* directory, int32_t index, tISOManagerNode& record)
{
    tISO9660Node info;
    Fail(fBuilder->GetNodeInfo(directory, index, info));
    int16_t flags = 0;
    if (info.dir != nullptr) {
        // A folder is recorded as itself with index 0, so later changes to its position in the
        // parent do not make its record stale.
        record.directory = info.dir;
        record.index = 0;
        flags = (info.flags & kISONodePackage) ? kFileNodeContainer | kFileNodeBundle : kFileNodeContainer;
    } else {
        record.directory = directory;
        record.index = index;
        if (info.finderInfo.fdFlags & kFinderAliasFlag)
            flags = kFileNodeSpecial;
        if ((info.flags & kISONodeExecutable) || info.finderInfo.fdType == kApplicationType)
            flags |= kFileNodeApplication;
    }
    int32_t stored = 0;
    fBuilder->GetUserFlags(record.directory, record.index, stored);
    // Stored flags win over the defaults worked out above, so a changed flag survives a rebuild of
    // the rows. Zero means that nothing is stored yet, and the defaults are then written to the
    // builder.
    if (stored != 0)
        flags = static_cast<int16_t>(stored & ~kFileNodeHidden);
    else
        fBuilder->SetUserFlags(record.directory, record.index, static_cast<uint16_t>(flags));
    // Added after the flags were stored, so that the hidden bit reaches the record but not the
    // builder.
    if (info.flags & kISONodeInvisible)
        flags |= kFileNodeHidden;
    record.flags = flags;
    return GetShowHiddenFiles() || !(flags & kFileNodeHidden);
}

int32_t CISOBuilderManager::InsertOneLevelDeepNodeContents(int32_t node)
{
    const tISOManagerNode r = Record(node);
    if (IsTop(r)) {
        if (fBuilder->GetRoot() == nullptr)
            return 0;
        InsertRootNode(node + 1);
        return 1;
    }
    if (r.index != 0)
        return 0;
    int32_t inserted = 0;
    const int32_t count = fBuilder->GetNumSubnodes(r.directory);
    for (int32_t i = 1; i <= count; ++i) {
        tISOManagerNode child;
        if (MakeRecord(r.directory, i, child)) {
            ++inserted;
            // Rows go in directly below the folder without gaps, while the record keeps the index
            // in the directory. With node 4 and the second of three items hidden, items 1 and 3
            // become rows 5 and 6, and the answer is 2.
            InsertNode(&child, node + inserted);
        }
    }
    return inserted;
}

void CISOBuilderManager::InsertRootNode(int32_t at)
{
    CISODir* root = fBuilder->GetRoot();
    tISOManagerNode r{kFileNodeContainer, root, 0};
    int32_t stored = 0;
    fBuilder->GetUserFlags(root, 0, stored);
    if (stored != 0)
        r.flags = static_cast<int16_t>(stored);
    else
        fBuilder->SetUserFlags(root, 0, kFileNodeContainer);
    InsertNode(&r, at);
}

void CISOBuilderManager::AssureRootNode(int32_t& node)
{
    if (fBuilder->GetRoot() != nullptr)
        return;
    // The new root takes the disc's name and becomes row 0; with a root already present, node is
    // left alone.
    Fail(fBuilder->AddDirectory(nullptr, fDiscName));
    InsertRootNode(0);
    node = 0;
}

int32_t CISOBuilderManager::FindParentNode(int32_t node)
{
    const int32_t parent = FileListManager::FindParentNode(node);
    // At the outermost level a node for which the base finds no parent is given row 0, provided
    // there are rows.
    if (parent < 0 && Depth() == 0 && GetNumVisibleNodes() > 0)
        return 0;
    return parent;
}

void CISOBuilderManager::ShowRoot()
{
    const tISOManagerNode top{kFileNodeContainer, nullptr, 0};
    // The descent list is emptied and restarted with the top record before the base shows the
    // root.
    CutDescentList(0);
    AddDescentRecord(&top);
    FileListManager::ShowRoot();
}

// The folder that new items go into: a folder row gives itself, a file row the folder holding it,
// and a row outside the list the folder last descended into. The top node stands for the root, so
// the answer is null when the disc has no root; callers here deal with that case first.
CISODir* CISOBuilderManager::TargetDirectory(int32_t node)
{
    tISOManagerNode r;
    if (node >= 0 && node < GetNumVisibleNodes())
        r = Record(node);
    else
        GetDescentRecord(&r, Depth() + 1);
    return r.directory ? r.directory : fBuilder->GetRoot();
}

void CISOBuilderManager::UpdateNames(CISODir* directory)
{
    fBuilder->UpdateNames(directory, true);
}

// Finds an item's row after a rebuild. The answer is -1 both when the folder has no such name and
// when the item is there but has no row, for instance because its folder is closed.
int32_t CISOBuilderManager::ShownNodeOf(CISODir* directory, const TCFString& name)
{
    const int32_t index = directory->FindMacName(name);
    if (index == 0)
        return -1;
    for (int32_t i = 0; i < GetNumVisibleNodes(); ++i) {
        const tISOManagerNode r = Record(i);
        const auto [parent, at] = ParentPosition(r);
        if (parent == directory && at == index)
            return i;
    }
    return -1;
}

int32_t CISOBuilderManager::AddIntoDirectory(CISODir* directory, const TFSSpec& spec,
                                             std::vector<TFSSpec>& unresolved, TCFString& usedName)
{
    const TCFString name = spec.GetName();
    if (directory->FindMacName(name) == 0)
        return fBuilder->AddHFSNode(directory, spec, &name, true, &unresolved, &usedName);
    // The item it replaces goes only once the new one is in, so a failed add loses nothing.
    TCFString interim;
    // The empty interim name forces the first pass. For "Photo" it tries "Photo (adding 1)", then
    // 2 and so on, until the folder has no such name.
    for (int32_t n = 1; interim.IsEmpty() || directory->FindMacName(interim) != 0; ++n)
        interim = name + TCFString(" (adding " + std::to_string(n) + ")");
    const int32_t err = fBuilder->AddHFSNode(directory, spec, &interim, true, &unresolved, &usedName);
    if (err != kNoErr)
        return err;
    // The old item is removed by name, and the new one's index is looked up after that, since both
    // the add and the removal can shift indices.
    Fail(fBuilder->Remove(directory, name));
    Fail(fBuilder->Rename(directory, directory->FindMacName(interim), name));
    usedName = name;
    return kNoErr;
}

void CISOBuilderManager::DoAddFSSpec(const TFSSpec& spec, int32_t& node)
{
    AddFSSpec(spec, node, false);
}

// Adds a file or folder from disk, making a root first if the disc has none. On success node is
// the row to select, or -1 if the item has no row; after a beep node is unchanged.
void CISOBuilderManager::AddFSSpec(const TFSSpec& spec, int32_t& node, bool makeRoot)
{
    std::vector<TFSSpec> unresolved;
    TCFString usedName;
    if (fBuilder->GetRoot() == nullptr) {
        // Checked before anything is made, so a missing file throws while the disc is still empty.
        if (!spec.Exists())
            throw LException(kErrFileNotFound);
        const bool folder = spec.IsFolder() && !spec.IsBundle();
        const bool videoTS = spec.GetName() == TCFString("VIDEO_TS");
        // A plain folder becomes the root itself. Files and packages need a root made around them,
        // as does a VIDEO_TS folder on a UDF disc, which has to stay a folder inside the root.
        // makeRoot asks for this for any folder.
        if (folder && !makeRoot && !(videoTS && fBuilder->GetTargetFileSystem() == kUDFTarget)) {
            Fail(fBuilder->AddHFSNode(nullptr, spec, nullptr, true, &unresolved, &usedName));
        } else {
            Fail(fBuilder->AddDirectory(nullptr, fDiscName));
            const int32_t err =
                fBuilder->AddHFSNode(fBuilder->GetRoot(), spec, nullptr, true, &unresolved, &usedName);
            if (err != kNoErr) {
                // The root was made just for this item, so it goes again and the disc is as empty
                // as before.
                fBuilder->Remove(nullptr, 0);
                SysBeep(1);
                return;
            }
        }
        UpdateNames(fBuilder->GetRoot());
        DeleteAllNodes();
        InsertRootNode(0);
        OpenNode(0, false, false);
        // Row 0 is the root and row 1 the first row below it in the opened list.
        node = folder && !makeRoot ? 0 : 1;
        if (!unresolved.empty())
            UAliases::ReportUnresolvableAliases(unresolved);
        return;
    }
    CISODir* directory = TargetDirectory(node);
    // usedName receives the name the item was really added under, which is what its row is
    // searched by below.
    const int32_t err = AddIntoDirectory(directory, spec, unresolved, usedName);
    if (!unresolved.empty())
        UAliases::ReportUnresolvableAliases(unresolved);
    if (err != kNoErr) {
        SysBeep(1);
        return;
    }
    UpdateNames(directory);
    RefreshHierarchy(0);
    node = ShownNodeOf(directory, usedName);
}

// Answers 1 when the disc had no root and one was made in place of the folder; the name asked for
// is not used then. Otherwise it answers 0, and node becomes the new folder's row, or stays as it
// was if the folder could not be made.
int32_t CISOBuilderManager::NewContainerNode(int32_t& node, const TCFString& name)
{
    if (fBuilder->GetRoot() == nullptr) {
        Fail(fBuilder->AddDirectory(nullptr, fDiscName));
        DeleteAllNodes();
        InsertRootNode(0);
        node = 0;
        return 1;
    }
    CISODir* directory = TargetDirectory(node);
    const TCFString base = name.IsEmpty() ? fFolderName : name;
    TCFString candidate = base;
    // The first clash gives "Name 2" with long names and "Name 1" with others. From 10 on the
    // space is dropped, so "Name 9" is followed by "Name10" and the length stays the same.
    for (int32_t counter = LongNames() ? 1 : 0; directory->FindMacName(candidate) != 0;) {
        ++counter;
        candidate = base + TCFString((counter < 10 ? " " : "") + std::to_string(counter));
    }
    CISODir* made = nullptr;
    if (fBuilder->AddDirectory(directory, candidate, nullptr, &made) != kNoErr)
        return 0;
    // Sorting moves the new folder to another index, so its row is looked up by name afterwards.
    fBuilder->SortByMacNames(directory, false);
    UpdateNames(directory);
    RefreshHierarchy(0);
    node = ShownNodeOf(directory, candidate);
    return 0;
}

void CISOBuilderManager::RemoveNode(int32_t node, bool refresh)
{
    const tISOManagerNode r = Record(node);
    if (IsTop(r))
        throw LException(kErrParam);
    tISO9660Node info;
    // Asked for its error alone: an item the builder does not know throws here, before anything is
    // removed.
    Fail(fBuilder->GetNodeInfo(r.directory, r.index, info));
    // The rows of a folder's shown contents name directories that go with it: they are counted while
    // those still exist, and never asked anything after.
    const int32_t end = EndOfContents(node);
    Fail(fBuilder->Remove(r.directory, r.index));
    // Going from the last row to the first keeps the numbers of the rows still to delete valid.
    for (int32_t i = end - 1; i > node; --i)
        DeleteNode(i);
    DeleteNode(node);
    // The records of later items of the same folder now name the wrong indices, so the list is always
    // rebuilt, whatever the caller asked.
    (void)refresh;
    RefreshHierarchy(Depth());
}

// Moves one item into a folder and answers its new row, or -1 if the target is not a folder, the
// item cannot move or it has no row afterwards.
int32_t CISOBuilderManager::MoveNode(int32_t node, int32_t target)
{
    const tISOManagerNode r = Record(node);
    const tISOManagerNode to = Record(target);
    if (IsTop(r) || IsTop(to) || to.index != 0)
        return -1;
    TCFString name;
    // The name is read before the move, because the record's index no longer points to the item
    // afterwards.
    if (fBuilder->GetName(r.directory, r.index, name) != kNoErr)
        return -1;
    const auto [parent, index] = ParentPosition(r);
    if (parent == nullptr || fBuilder->MoveNode(parent, index, to.directory, TCFString()) != kNoErr)
        return -1;
    UpdateNames(to.directory);
    RefreshHierarchy(0);
    return ShownNodeOf(to.directory, name);
}

// Moves several items in two stages, taking them all out before putting any in. Everything that
// can rule out the move is checked first, so a refusal leaves the disc as it was.
void CISOBuilderManager::MoveNodes(const std::vector<int32_t>& nodes, int32_t target)
{
    const tISOManagerNode to = Record(target);
    if (IsTop(to) || to.index != 0 || !CanMove(nodes, target))
        return;
    std::vector<std::pair<CISODir*, int32_t>> positions;
    for (int32_t node : nodes) {
        const auto position = ParentPosition(Record(node));
        if (position.first == nullptr)
            return;  // the root stays where it is
        positions.push_back(position);
    }
    // From the last to the first, so that the indices still to take stay valid.
    std::sort(positions.begin(), positions.end(), [](const auto& a, const auto& b) {
        return std::tie(a.first, a.second) > std::tie(b.first, b.second);
    });
    // Between the two stages this list owns the items, each with the folder it came from.
    std::vector<std::pair<CISODir*, std::unique_ptr<CISONode>>> taken;
    for (const auto& [dir, index] : positions) {
        auto moved = fBuilder->RemoveNodeForMove(dir, index);
        // A failed removal ends the taking, but the items already taken are still put in place
        // below.
        if (!moved)
            break;
        taken.emplace_back(dir, std::move(moved));
    }
    for (auto& [from, moved] : taken) {
        // The names were checked beforehand; should one clash all the same, the node goes back rather
        // than being lost.
        CISODir* home = to.directory->FindMacName(moved->info.name) == 0 ? to.directory : from;
        // This also covers an item dropped on the folder it came from: it is simply appended there
        // again.
        if (home == from)
            from->Append(std::move(moved));
        else
            Fail(fBuilder->AddNodeForMove(home, std::move(moved)));
    }
    UpdateNames(to.directory);
    RefreshHierarchy(0);
}

bool CISOBuilderManager::GetResolveAliasOption()
{
    return fBuilder->GetResolveAliasOption() != 0;
}

void CISOBuilderManager::SetResolveAliasOption(bool resolve)
{
    fBuilder->SetResolveAliasOption(resolve ? 1 : 0);
}

// Turns a count of a folder's items into a count of the visible ones among them: with n 4 and
// items 2 and 3 invisible, n becomes 2. For the top node or a negative node n is left as it is.
void CISOBuilderManager::AdjustSubNodeIndexForNodeID(int32_t node, int32_t& n)
{
    CISODir* directory = node >= 0 ? Record(node).directory : nullptr;
    if (directory == nullptr)
        return;
    const int32_t limit = std::min(n, fBuilder->GetNumSubnodes(directory));
    int32_t shown = n;
    for (int32_t i = 1; i <= limit; ++i)
        if (fBuilder->IsInvisible(directory, i))
            --shown;
    n = shown;
}

int32_t CISOBuilderManager::VisibleDirIndexToAbsoluteDirIndex(CISODir* directory, int32_t visible)
{
    if (GetShowHiddenFiles())
        return visible;
    const int32_t count = fBuilder->GetNumSubnodes(directory);
    int32_t seen = -1;
    for (int32_t i = 1; i <= count; ++i)
        if (!fBuilder->IsInvisible(directory, i) && ++seen == visible)
            return i;
    return visible;
}

// The space an item takes on the disc in whole blocks, not its length in bytes. The root stands
// for the whole disc, a folder for the tree below it, and an item that cannot be read counts as 0.
int64_t CISOBuilderManager::GetNodeSize(int32_t node)
{
    const tISOManagerNode r = Record(node);
    if (IsTop(r))
        return 0;
    const uint8_t fs = fBuilder->GetFileSystemType();
    const int64_t block = (fs == 3 || fs == 4) ? 4096 : CBuilder::kSectorSize;
    if (r.index == 0) {
        if (r.directory == fBuilder->GetRoot())
            return RoundUp(fBuilder->GetNumSectors() * CBuilder::kSectorSize, block);
        tISOTreeInfo tree;
        fBuilder->GetInfo(tree, r.directory);
        return RoundUp((tree.sectors + tree.otherSectors) * CBuilder::kSectorSize, block);
    }
    tISO9660Node info;
    if (fBuilder->GetNodeInfo(r.directory, r.index, info) != kNoErr)
        return 0;
    // Each fork is rounded by itself because each fills its own blocks. With blocks of 4096, forks
    // of 5000 and 100 bytes take 8192 + 4096 = 12288, where their sum rounded once would give
    // 8192.
    int64_t size = RoundUp(info.dataLength, block);
    // The resource fork counts only where the disc will hold it.
    if (block == 4096 || fBuilder->GetUseAppleExtensions())
        size += RoundUp(info.resourceLength, block);
    return size;
}

bool CISOBuilderManager::IsCommonData(int32_t node)
{
    const tISOManagerNode r = Record(node);
    return !IsTop(r) && r.index != 0 && fBuilder->IsCommonData(r.directory, r.index);
}

int16_t CISOBuilderManager::GetSessionState(int32_t node)
{
    const tISOManagerNode r = Record(node);
    return IsTop(r) || r.index == 0 ? 0 : fBuilder->GetSessionState(r.directory, r.index);
}

// form2 may be null. For the top node and for folders the answer is false and form2 is not
// written.
bool CISOBuilderManager::IsRTF(int32_t node, bool* form2)
{
    const tISOManagerNode r = Record(node);
    if (IsTop(r) || r.index == 0)
        return false;
    bool rtf = false;
    fBuilder->IsRTF(r.directory, r.index, &rtf);
    if (form2) {
        tISO9660Node info;
        *form2 = fBuilder->GetNodeInfo(r.directory, r.index, info) == kNoErr && info.isForm2;
    }
    return rtf;
}

int16_t CISOBuilderManager::SetIsRTF(int32_t node, bool rtf, bool form2)
{
    const tISOManagerNode r = Record(node);
    if (IsTop(r) || r.index == 0)
        return kErrParam;
    return static_cast<int16_t>(fBuilder->SetIsRTF(r.directory, r.index, rtf, form2));
}

// Folders are accepted here, unlike in SetIsRTF; the top node alone is refused, with mac and pc
// left unset.
int16_t CISOBuilderManager::GetHybridFileSystems(int32_t node, bool& mac, bool& pc)
{
    const tISOManagerNode r = Record(node);
    if (IsTop(r))
        return kErrParam;
    return static_cast<int16_t>(fBuilder->GetHybridFileSystems(r.directory, r.index, mac, pc));
}

int16_t CISOBuilderManager::SetHybridFileSystems(int32_t node, bool mac, bool pc)
{
    const tISOManagerNode r = Record(node);
    if (IsTop(r))
        return kErrParam;
    return static_cast<int16_t>(fBuilder->SetHybridFileSystems(r.directory, r.index, mac, pc));
}

bool CISOBuilderManager::GetNodeFSSpec(int32_t node, TFSSpec& spec)
{
    const tISOManagerNode r = Record(node);
    tISO9660Node info;
    // Items that did not come from a file on disk, such as folders made in the list, have no file
    // to name. spec is written only when the answer is true.
    if (IsTop(r) || fBuilder->GetNodeInfo(r.directory, r.index, info) != kNoErr ||
        !(info.flags & kISONodeFromFile))
        return false;
    spec = info.spec;
    return true;
}
