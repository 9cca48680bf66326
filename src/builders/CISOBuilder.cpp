/*
 * Keeps the tree of a volume, with the names, settings and size estimates that depend on it. New
 * items are made by NewNode and enter through AddNode, which refuses empty and duplicate names. A
 * node is addressed by a folder, null for the root, and an index, where 0 is the folder itself and
 * its items count from 1. Changes to the tree or to settings that affect the layout call
 * MarkChanged, and ForgetNode clears stored pointers before nodes go away. Tree edits report error
 * codes, while bad settings and failed reads throw.
 */
#include "builders/CISOBuilder.h"

#include "builders/CISOLayout.h"
#include "builders/ISOConfiguration.h"
#include "core/LException.h"
#include "core/Log.h"
#include "core/ScopeExit.h"
#include "core/types/CBigFile.h"
#include "core/types/CFile.h"
#include "platform/Files.h"

#include <QStringList>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <set>
#include <sys/stat.h>

namespace {

// One receiver serves all builders. It is not owned here, and null means that names are refused
// without a report.
CISONameAlerts* gNameAlerts = nullptr;

// Deeper trees come only from links that lead back up.
constexpr int kMaxFolderDepth = 100;
// A file larger than this is not taken into memory.
constexpr int64_t kMaxMemoryFileSize = 256 * 1024 * 1024;

// The time of making, which a reproducible build fixes through SOURCE_DATE_EPOCH, as the volume's dates.
int64_t Now()
{
    // The value is in seconds since 1970. An empty variable counts as unset.
    if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH"); epoch && *epoch)
        return std::strtoll(epoch, nullptr, 10);
    return static_cast<int64_t>(std::time(nullptr));
}

// CheckName passes message 2 for a name that the current naming does not accept, and 3 when the
// node is missing or Rename turns the name down.
void Refuse(int16_t message, const TCFString& name, bool quiet)
{
    if (!quiet && gNameAlerts)
        gNameAlerts->ReportNameRefused(message, name);
}

}  // namespace

CISOBuilder::CISOBuilder()
{
    // The preferences read 'PREF' 130 through the converter, so it is in place before any builder's
    // configuration is stored.
    static std::once_flag installed;
    std::call_once(installed, InstallISOConfigurationFlipper);
    // The descriptor fields have a fixed width, are padded with spaces and carry no terminating
    // zero. Text longer than its field is cut to fit.
    auto fill = [](auto& field, const char* text) {
        std::fill(field.begin(), field.end(), ' ');
        std::memcpy(field.data(), text, std::min(field.size(), std::strlen(text)));
    };
    fill(fPVD.systemIdentifier, "LINUX");
    fill(fPVD.volumeIdentifier, "");
    fill(fPVD.volumeSetIdentifier, "");
    fill(fPVD.publisherIdentifier, "");
    fill(fPVD.dataPreparerIdentifier, "");
    fill(fPVD.applicationIdentifier, "QUILVAR");
    fill(fPVD.copyrightFileIdentifier, "");
    fill(fPVD.abstractFileIdentifier, "");
    fill(fPVD.bibliographicFileIdentifier, "");
}

CISOBuilder::~CISOBuilder() = default;

// The ISO and Joliet names are derived from this one name alone, so two siblings can still come
// out alike; CreateISONames makes them differ. The ID is used up even when the node is not added
// afterwards.
std::unique_ptr<CISONode> CISOBuilder::NewNode(const TCFString& name, bool folder)
{
    auto node = std::make_unique<CISONode>();
    node->info.name = name;
    node->info.uniqueID = fNextID++;
    node->info.creationDate = node->info.modificationDate = Now();
    if (folder) {
        node->info.flags = kISONodeIsFolder;
        node->dir = std::make_unique<CISODir>(node.get(), nullptr);
    }
    node->info.isoName = MakeISOIdentifier(name, fSettings.naming, folder);
    node->info.jolietName = MacToJolietName(name);
    return node;
}

// Index 0 gives the folder's own node. The result stays owned by the tree and is null when there
// is no such folder or item.
CISONode* CISOBuilder::FindNode(CISODir* dir, int32_t index) const
{
    CISODir* d = Dir(dir);
    return d ? d->NodeAt(index) : nullptr;
}

CISONode* CISOBuilder::FindNode(CISODir* dir, const TCFString& name) const
{
    CISODir* d = Dir(dir);
    if (d == nullptr)
        return nullptr;
    const int32_t index = d->FindMacName(name);
    return index > 0 ? d->NodeAt(index) : nullptr;
}

// Takes the node over in any case: when a check fails, it is destroyed on return and the tree is
// as before. The checks therefore come before Append.
int32_t CISOBuilder::AddNode(CISODir* dir, std::unique_ptr<CISONode> node)
{
    CISODir* d = Dir(dir);
    if (d == nullptr)
        return kErrFolderNotFound;
    if (node->info.name.IsEmpty())
        return kErrParam;
    if (d->FindMacName(node->info.name) != 0)
        return kErrDuplicateName;
    d->Append(std::move(node));
    MarkChanged();
    return kNoErr;
}

int32_t CISOBuilder::AddDirectory(CISODir* dir, const TCFString& name, const DInfo* info, CISODir** newDir)
{
    if (name.IsEmpty())
        return kErrParam;
    auto node = NewNode(name, true);
    if (info)
        node->info.folderInfo = *info;
    // Taken before the node is moved away. Moving the unique_ptr does not move the folder object,
    // so the pointer remains good for `newDir`.
    CISODir* made = node->dir.get();
    // The first folder of an empty builder becomes the root, which has no parent; a given `dir`
    // can then not belong to this tree.
    if (!fRoot) {
        if (dir != nullptr)
            return kErrFolderNotFound;
        fRoot = std::move(node);
        MarkChanged();
    } else if (const int32_t result = AddNode(dir, std::move(node)); result != kNoErr) {
        return result;
    }
    if (newDir)
        *newDir = made;
    return kNoErr;
}

int32_t CISOBuilder::AddItemFromDisk(CISODir* dir, const TFSSpec& item, const TCFString& name,
                                     bool withContents, std::vector<TFSSpec>* unresolved, int depth)
{
    namespace fs = std::filesystem;
    const std::string path = item.GetPOSIXPath();
    std::error_code error;
    // status follows links, so a link whose target is gone looks like a missing file. The second
    // test tells the two apart: the broken link is listed in `unresolved` and counts as handled,
    // which lets the adding of a whole folder go on.
    const fs::file_status status = fs::status(path, error);
    if (error || !fs::exists(status)) {
        if (fs::is_symlink(fs::symlink_status(path, error))) {
            if (unresolved)
                unresolved->push_back(item);
            return kNoErr;
        }
        return kErrFileNotFound;
    }
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return kErrFileNotFound;
    const bool folder = fs::is_directory(status);
    // Sockets, pipes and devices end here. AddFolderContents passes over this result, so one such
    // entry does not stop the folder that holds it.
    if (!folder && !fs::is_regular_file(status))
        return kErrParam;
    auto node = NewNode(name, folder);
    // Added with |= because NewNode has already set the folder flag.
    node->info.flags |= kISONodeFromFile;
    node->info.spec = item;
    node->info.modificationDate = info.st_mtime;
    node->info.creationDate = info.st_mtime;
    if (name.Ref().startsWith('.'))
        node->info.flags |= kISONodeInvisible;
    // AddNode takes the node over, so the pointer to its folder is fetched first. It is null for a
    // file.
    CISODir* made = node->dir.get();
    if (!folder) {
        node->info.contents = tISOContents::kDiskFile;
        node->info.dataLength = info.st_size;
        if (info.st_mode & S_IXUSR)
            node->info.flags |= kISONodeExecutable;
    }
    // The folder joins the tree before its contents are read: AddFolderContents needs its parent
    // to take it out again when it turns out to lead back up.
    if (const int32_t result = AddNode(dir, std::move(node)); result != kNoErr)
        return result;
    if (folder && withContents)
        return AddFolderContentsWhole(made, path, unresolved, depth + 1);
    return kNoErr;
}

int32_t CISOBuilder::AddFolderContentsWhole(CISODir* dir, const std::string& path,
                                            std::vector<TFSSpec>* unresolved, int depth)
{
    // A folder that cannot be read whole is not left in the tree in part.
    try {
        return AddFolderContents(dir, path, unresolved, depth);
    } catch (...) {
        // Index 0 names the folder itself. While the exception travels on, each enclosing call
        // takes out its own folder too, so the outermost folder being added disappears with
        // everything read so far. A root filled straight from a disk folder goes the same way.
        Remove(dir, 0);
        throw;
    }
}

int32_t CISOBuilder::AddFolderContents(CISODir* dir, const std::string& path,
                                       std::vector<TFSSpec>* unresolved, int depth)
{
    namespace fs = std::filesystem;
    if (depth > kMaxFolderDepth)
        return kErrParam;
    // A link to a folder that holds it would repeat the tree without end; it is reported and left out.
    struct stat self {};
    if (::stat(path.c_str(), &self) != 0)
        return kErrFolderNotFound;
    // Device and inode identify a folder whatever path led to it. fAddPath holds just the folders
    // now being read, from the outermost inward. A link in A that points to A is found there and
    // dropped, while two links side by side to some folder B are both followed, since B was popped
    // after the first.
    const std::pair<uint64_t, uint64_t> identity{self.st_dev, self.st_ino};
    if (std::find(fAddPath.begin(), fAddPath.end(), identity) != fAddPath.end()) {
        if (unresolved)
            unresolved->push_back(TFSSpec::FromPOSIXPath(path));
        // This destroys `dir`, so nothing may touch it afterwards. The result is kNoErr so that
        // the remaining entries are still added.
        if (CISODir* parent = dir->GetParent())
            parent->RemoveNode(dir->GetIndexInParent());
        return kNoErr;
    }
    fAddPath.push_back(identity);
    // Runs on each way out, exceptions included; an entry left behind would make a later add of
    // the same folder look like a loop.
    ScopeExit pop([&] { fAddPath.pop_back(); });
    std::error_code error;
    std::vector<fs::path> entries;
    // When increment fails it sets `error` and ends the loop, so the test after the loop covers
    // both a folder that cannot be opened and one that breaks off midway.
    for (fs::directory_iterator it(path, error), end; !error && it != end; it.increment(error))
        entries.push_back(it->path());
    if (error)
        LException::Throw(platform::ErrorFromErrno(error.value()),
                          TCFString("The folder “^0” cannot be read: ^1.")
                              .PlugParams(TCFString(path), TCFString(error.message())));
    // Directories are listed in no fixed order; sorting makes the order in which items are added
    // the same from run to run.
    std::sort(entries.begin(), entries.end());
    for (const fs::path& entry : entries) {
        const TFSSpec child = TFSSpec::FromPOSIXPath(entry.string());
        if (!CISODir::Filter(child))
            continue;
        const int32_t result =
            AddItemFromDisk(dir, child, TCFString(entry.filename().string()), true, unresolved, depth);
        // kErrParam marks an entry that cannot be represented, such as a device or a folder that
        // is too deep, and is passed over. Other errors, such as a file that vanished after the
        // listing, end the adding.
        if (result != kNoErr && result != kErrParam)
            return result;
    }
    return kNoErr;
}

int32_t CISOBuilder::AddHFSNode(CISODir* dir, const TFSSpec& item, const TCFString* name, bool withContents,
                                std::vector<TFSSpec>* unresolved, TCFString* usedName)
{
    if (!item.Exists())
        return kErrFileNotFound;
    if (!fRoot) {
        if (dir != nullptr)
            return kErrFolderNotFound;
        // In an empty builder a folder without a given name becomes the root itself, so its
        // contents land at the top of the volume. A file, or a folder with a given name, goes into
        // a new root called "CDROM" instead.
        if (item.IsFolder() && name == nullptr) {
            const TCFString volume = item.GetName().IsEmpty() ? TCFString("CDROM") : item.GetName();
            if (const int32_t result = AddDirectory(nullptr, volume); result != kNoErr)
                return result;
            fRoot->info.flags |= kISONodeFromFile;
            fRoot->info.spec = item;
            if (usedName)
                *usedName = volume;
            return withContents ? AddFolderContentsWhole(GetRoot(), item.GetPOSIXPath(), unresolved, 1)
                                : kNoErr;
        }
        if (const int32_t result = AddDirectory(nullptr, TCFString("CDROM")); result != kNoErr)
            return result;
    }
    // The level of the receiving folder starts the depth count, so kMaxFolderDepth is measured
    // from the root and not from the folder being added.
    const TCFString chosen = name ? *name : item.GetName();
    const int32_t result =
        AddItemFromDisk(dir, item, chosen, withContents, unresolved, Dir(dir) ? Dir(dir)->GetLevel() : 1);
    if (result == kNoErr && usedName)
        *usedName = chosen;
    return result;
}

int32_t CISOBuilder::AddMemoryFile(CISODir* dir, const TCFString& name, std::vector<uint8_t> bytes,
                                   uint8_t /*flags*/, const FInfo* info)
{
    auto node = NewNode(name, false);
    node->info.contents = tISOContents::kMemory;
    // The size has to be read before the bytes are moved into the node.
    node->info.dataLength = static_cast<int64_t>(bytes.size());
    node->memory = std::make_unique<std::vector<uint8_t>>(std::move(bytes));
    if (info)
        node->info.finderInfo = *info;
    return AddNode(dir, std::move(node));
}

// The node owns the reader, which ReadNodeBytes asks for bytes later. The stated length is taken
// as given and decides how many sectors the file gets.
int32_t CISOBuilder::AddVirtualFile(CISODir* dir, const TCFString& name, int64_t length,
                                    std::unique_ptr<VirtualNodeContents> contents, const FInfo* info)
{
    if (!contents || length < 0)
        return kErrParam;
    auto node = NewNode(name, false);
    node->info.contents = tISOContents::kVirtual;
    node->info.dataLength = length;
    node->virtualContents = std::move(contents);
    if (info)
        node->info.finderInfo = *info;
    return AddNode(dir, std::move(node));
}

// Such an entry names sectors by start and length and has no bytes of its own: FileSectors counts
// it as 0, and ReadNodeBytes refuses it.
int32_t CISOBuilder::AddTrackReference(CISODir* dir, const TCFString& name, int64_t start, int64_t length,
                                       int32_t attributes)
{
    if (start < 0 || length < 0)
        return kErrParam;
    auto node = NewNode(name, false);
    node->info.contents = tISOContents::kTrackReference;
    node->info.dataLength = length;
    node->info.startSector = start;
    node->info.trackAttributes = attributes;
    return AddNode(dir, std::move(node));
}

// The stored order and the extents hold plain pointers to nodes. This collects the node and those
// below it and drops the entries that point at them, so it must run while the nodes are still
// alive. Entries of the stored order without a node stay.
void CISOBuilder::ForgetNode(CISONode* node)
{
    std::set<const CISONode*> gone{node};
    if (node->dir)
        node->dir->ForEachNode([&](CISONode& n) { gone.insert(&n); });
    std::erase_if(fStoredOrder, [&](const tLayoutEntry& e) { return e.node && gone.count(e.node); });
    std::erase_if(fExtents, [&](const tFileExtent& e) { return gone.count(e.node) != 0; });
}

std::unique_ptr<CISONode> CISOBuilder::RemoveNodeForMove(CISODir* dir, int32_t index)
{
    // A folder may be named by its parent and index or by itself and 0. Both are brought to the
    // second form, which the next step turns back into a place in the parent, the form Detach
    // needs.
    ResolveDirectoryNode(dir, index);
    CISODir* d = Dir(dir);
    if (d == nullptr)
        return nullptr;
    if (index == 0) {
        CISODir* parent = d->GetParent();
        if (parent == nullptr)
            return nullptr;  // the root stays
        index = d->GetIndexInParent();
        d = parent;
    }
    auto node = d->Detach(index);
    if (node)
        MarkChanged();
    return node;
}

int32_t CISOBuilder::AddNodeForMove(CISODir* dir, std::unique_ptr<CISONode> node)
{
    if (!node)
        return kErrParam;
    return AddNode(dir, std::move(node));
}

// Unlike RemoveNodeForMove, this destroys the node and whatever is below it, so pointers to those
// folders end here. Just this function can take out the root, which leaves the builder empty.
int32_t CISOBuilder::Remove(CISODir* dir, int32_t index)
{
    CISODir* d = Dir(dir);
    if (d == nullptr || d->NodeAt(index) == nullptr)
        return kErrFileNotFound;
    if (index == 0 && d->GetParent() == nullptr) {
        ForgetNode(fRoot.get());
        fRoot.reset();
        MarkChanged();
        return kNoErr;
    }
    auto node = RemoveNodeForMove(dir, index);
    if (!node)
        return kErrFileNotFound;
    // Comes before `node` goes out of scope and frees the nodes that ForgetNode walks through.
    ForgetNode(node.get());
    return kNoErr;
}

int32_t CISOBuilder::Remove(CISODir* dir, const TCFString& name)
{
    return ByName(dir, name, [&](CISODir* d, int32_t index) { return Remove(d, index); });
}

// The node is detached after the checks have passed, so a refused move leaves the tree as it was.
// An empty `name` keeps the present one.
int32_t CISOBuilder::MoveNode(CISODir* dir, int32_t index, CISODir* target, const TCFString& name)
{
    CISODir* d = Dir(dir);
    CISODir* to = Dir(target);
    CISONode* node = d ? d->NodeAt(index) : nullptr;
    if (node == nullptr || index == 0 || to == nullptr)
        return kErrFileNotFound;
    // A folder cannot go into itself or below itself.
    for (CISODir* up = to; up != nullptr; up = up->GetParent()) {
        // Moving A into A/B climbs from B to A and meets A's own folder, so it is refused. For a
        // file node->dir is null, which no folder on the way matches.
        if (up == node->dir.get())
            return kErrParam;
    }
    const TCFString newName = name.IsEmpty() ? node->info.name : name;
    const int32_t existing = to->FindMacName(newName);
    // Finding the node itself in its present folder is no clash.
    if (existing != 0 && !(to == d && existing == index))
        return kErrDuplicateName;
    auto moved = d->Detach(index);
    moved->info.name = newName;
    // The derived names depend on the name and the naming and are made anew, without a number that
    // an earlier clash may have added.
    moved->info.isoName = MakeISOIdentifier(newName, fSettings.naming, moved->IsFolder());
    moved->info.jolietName = MacToJolietName(newName);
    to->Append(std::move(moved));
    MarkChanged();
    return kNoErr;
}

int32_t CISOBuilder::MoveNode(CISODir* dir, const TCFString& name, CISODir* target, const TCFString& newName)
{
    return ByName(dir, name, [&](CISODir* d, int32_t index) { return MoveNode(d, index, target, newName); });
}

int32_t CISOBuilder::Rename(CISODir* dir, int32_t index, const TCFString& name)
{
    ResolveDirectoryNode(dir, index);
    CISODir* d = Dir(dir);
    CISONode* node = d ? d->NodeAt(index) : nullptr;
    if (node == nullptr)
        return kErrFileNotFound;
    if (name.IsEmpty())
        return kErrParam;
    // A folder arrives here as index 0, so its siblings are those of its parent. The root has
    // none, and its name needs no check for duplicates.
    CISODir* parent = index == 0 ? d->GetParent() : d;
    if (parent) {
        const int32_t existing = parent->FindMacName(name);
        if (existing != 0 && parent->NodeAt(existing) != node)
            return kErrDuplicateName;
    }
    node->info.name = name;
    node->info.isoName = MakeISOIdentifier(name, fSettings.naming, node->IsFolder());
    node->info.jolietName = MacToJolietName(name);
    MarkChanged();
    return kNoErr;
}

int32_t CISOBuilder::AdoptContents(CISOBuilder* other, bool asFolder)
{
    if (other == nullptr || other == this || other->GetRoot() == nullptr)
        return kErrParam;
    if (!fRoot) {
        if (const int32_t result = AddDirectory(nullptr, other->fRoot->info.name); result != kNoErr)
            return result;
    }
    CISODir* into = GetRoot();
    if (asFolder) {
        if (const int32_t result = AddDirectory(into, other->fRoot->info.name, nullptr, &into);
            result != kNoErr)
            return result;
    }
    int32_t result = kNoErr;
    CISODir* from = other->GetRoot();
    // Runs from the end so that detaching an item does not shift those still to come. Items whose
    // names are already taken stay in `other`; the rest are moved, although the result is then
    // kErrDuplicateName.
    for (int32_t i = from->GetNumItems(); i >= 1; --i) {
        if (into->FindMacName(from->NodeAt(i)->info.name) != 0) {
            result = kErrDuplicateName;
            continue;
        }
        auto node = from->Detach(i);
        // The stored layout of `other` must let go of nodes that now belong to this builder.
        other->ForgetNode(node.get());
        // Every builder counts its own IDs, so the adopted nodes, with those below them, are
        // numbered anew to avoid a clash with nodes already here.
        node->info.uniqueID = fNextID++;
        if (node->dir)
            node->dir->ForEachNode([&](CISONode& n) { n.info.uniqueID = fNextID++; });
        into->Append(std::move(node));
    }
    other->MarkChanged();
    MarkChanged();
    return result;
}

// ---- queries

int32_t CISOBuilder::GetNumSubnodes(CISODir* dir) const
{
    CISODir* d = Dir(dir);
    return d ? d->GetNumItems() : 0;
}

int32_t CISOBuilder::GetNodeInfo(CISODir* dir, int32_t index, tISO9660Node& node) const
{
    CISODir* d = Dir(dir);
    const CISONode* found = d ? d->NodeAt(index) : nullptr;
    if (found == nullptr)
        return kErrFileNotFound;
    node = found->info;
    node.dir = found->dir.get();
    // For index 0 the parent and index describe the folder's place in the folder above, so the
    // caller gets the same answer whichever way the folder was named.
    node.parent = index == 0 ? d->GetParent() : d;
    node.index = index == 0 ? d->GetIndexInParent() : index;
    // LoadFileIntoMemory hands out the vector itself, so a caller may have changed its size; the
    // vector and not the stored length is right.
    if (found->memory)
        node.dataLength = static_cast<int64_t>(found->memory->size());
    return kNoErr;
}

int32_t CISOBuilder::GetNodeInfo(CISODir* dir, const TCFString& name, tISO9660Node& node) const
{
    return ByName(dir, name, [&](CISODir* d, int32_t index) { return GetNodeInfo(d, index, node); });
}

int32_t CISOBuilder::GetLevel(CISODir* dir, int32_t index) const
{
    CISODir* d = Dir(dir);
    if (d == nullptr || d->NodeAt(index) == nullptr)
        return 0;
    // Items lie one level below their folder. 0 means that there is no such node.
    return index == 0 ? d->GetLevel() : d->GetLevel() + 1;
}

int32_t CISOBuilder::GetUserFlags(CISODir* dir, int32_t index, int32_t& flags) const
{
    const CISONode* node = FindNode(dir, index);
    flags = node ? node->info.userFlags : 0;
    return node ? kNoErr : kErrFileNotFound;
}

int32_t CISOBuilder::SetUserFlags(CISODir* dir, int32_t index, int32_t flags)
{
    CISONode* node = FindNode(dir, index);
    if (node == nullptr)
        return kErrFileNotFound;
    // MarkChanged is not called, so setting these flags does not invalidate a finished layout.
    node->info.userFlags = flags;
    return kNoErr;
}

int32_t CISOBuilder::GetName(CISODir* dir, int32_t index, TCFString& name) const
{
    const CISONode* node = FindNode(dir, index);
    name = node ? node->info.name : TCFString();
    return node ? kNoErr : kErrFileNotFound;
}

// Shows the name that the chosen naming would use: the Joliet name, the full name for long naming,
// and the ISO name otherwise.
int32_t CISOBuilder::GetNameForDisplay(CISODir* dir, int32_t index, TCFString& name) const
{
    const CISONode* node = FindNode(dir, index);
    if (node == nullptr) {
        name = TCFString();
        return kErrFileNotFound;
    }
    if (fSettings.naming == kISONamingJoliet)
        name = node->info.jolietName;
    else if (fSettings.naming == kISONamingLong)
        name = node->info.name;
    else
        name = node->info.isoName;
    return kNoErr;
}

int32_t CISOBuilder::GetISOName(CISODir* dir, int32_t index, TCFString& name) const
{
    const CISONode* node = FindNode(dir, index);
    name = node ? node->info.isoName : TCFString();
    return node ? kNoErr : kErrFileNotFound;
}

uint32_t CISOBuilder::GetUniqueID(CISODir* dir, int32_t index) const
{
    const CISONode* node = FindNode(dir, index);
    return node ? node->info.uniqueID : 0;
}

bool CISOBuilder::IsInvisible(CISODir* dir, int32_t index) const
{
    const CISONode* node = FindNode(dir, index);
    return node && (node->info.flags & kISONodeInvisible);
}

int32_t CISOBuilder::SetIsInvisible(CISODir* dir, int32_t index, bool invisible)
{
    CISONode* node = FindNode(dir, index);
    if (node == nullptr)
        return kErrFileNotFound;
    node->info.flags =
        invisible ? (node->info.flags | kISONodeInvisible) : (node->info.flags & ~kISONodeInvisible);
    MarkChanged();
    return kNoErr;
}

bool CISOBuilder::IsCommonData(CISODir* dir, int32_t index) const
{
    const CISONode* node = FindNode(dir, index);
    return node && node->info.inHFS && node->info.inISO;
}

uint8_t CISOBuilder::GetSessionState(CISODir* dir, int32_t index) const
{
    const CISONode* node = FindNode(dir, index);
    return node ? node->info.sessionState : 0;
}

int32_t CISOBuilder::IsRTF(CISODir* dir, int32_t index, bool* rtf) const
{
    const CISONode* node = FindNode(dir, index);
    if (rtf)
        *rtf = node && node->info.isRTF;
    return node ? kNoErr : kErrFileNotFound;
}

// `form2` has no effect without `rtf`. The volume counts as changed because the flag can alter the
// file's sector count; see FileSectors.
int32_t CISOBuilder::SetIsRTF(CISODir* dir, int32_t index, bool rtf, bool form2)
{
    CISONode* node = FindNode(dir, index);
    if (node == nullptr || node->IsFolder())
        return kErrFileNotFound;
    node->info.isRTF = rtf;
    node->info.isForm2 = rtf && form2;
    MarkChanged();
    return kNoErr;
}

int32_t CISOBuilder::SetIsRTF(CISODir* dir, const TCFString& name, bool rtf, bool form2)
{
    return ByName(dir, name, [&](CISODir* d, int32_t index) { return SetIsRTF(d, index, rtf, form2); });
}

int32_t CISOBuilder::GetHybridFileSystems(CISODir* dir, int32_t index, bool& mac, bool& pc) const
{
    const CISONode* node = FindNode(dir, index);
    mac = node ? node->info.inHFS : false;
    pc = node ? node->info.inISO : false;
    return node ? kNoErr : kErrFileNotFound;
}

int32_t CISOBuilder::SetHybridFileSystems(CISODir* dir, int32_t index, bool mac, bool pc)
{
    CISONode* node = FindNode(dir, index);
    if (node == nullptr)
        return kErrFileNotFound;
    node->info.inHFS = mac;
    node->info.inISO = pc;
    MarkChanged();
    return kNoErr;
}

int32_t CISOBuilder::SetHybridFileSystems(CISODir* dir, const TCFString& name, bool mac, bool pc)
{
    return ByName(dir, name,
                  [&](CISODir* d, int32_t index) { return SetHybridFileSystems(d, index, mac, pc); });
}

int32_t CISOBuilder::Verify(CISODir* dir, int32_t index) const
{
    const CISONode* node = FindNode(dir, index);
    if (node == nullptr)
        return kErrParam;
    // Contents that do not come from a disk file cannot go missing, so they pass without a check.
    if (node->info.contents != tISOContents::kDiskFile)
        return kNoErr;
    struct stat info {};
    const std::string path = node->info.spec.GetPOSIXPath();
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) ? kNoErr : kErrFileNotFound;
}

int32_t CISOBuilder::ResolvePath(CISODir* dir, const TCFString& path, CISODir** outDir,
                                 int32_t* outIndex) const
{
    CISODir* d = Dir(dir);
    if (d == nullptr)
        return kErrFolderNotFound;
    int32_t index = 0;
    const QStringList parts = path.Ref().split('/', Qt::SkipEmptyParts);
    for (qsizetype i = 0; i < parts.size(); ++i) {
        // The step into the folder is put off until another part follows, so the last part may be
        // a file. For "A/B.txt" the first pass finds A in the start folder and the second enters A
        // and finds B.txt; the result is folder A with B.txt's index. An empty path gives the
        // start folder with index 0. The outputs are not touched on failure.
        if (index != 0) {
            d = d->GetSubDir(index);
            if (d == nullptr)
                return kErrFolderNotFound;
        }
        index = d->FindMacName(TCFString(parts[i]));
        if (index == 0)
            return kErrFileNotFound;
    }
    if (outDir)
        *outDir = d;
    if (outIndex)
        *outIndex = index;
    return kNoErr;
}

// Rewrites a subfolder given as parent and index into the subfolder and 0, which names the same
// node. Files and index 0 stay as they are.
void CISOBuilder::ResolveDirectoryNode(CISODir*& dir, int32_t& index) const
{
    CISODir* d = Dir(dir);
    if (d != nullptr && index > 0) {
        if (CISODir* sub = d->GetSubDir(index)) {
            dir = sub;
            index = 0;
        }
    }
}

int64_t CISOBuilder::FileSectors(const CISONode& node) const
{
    if (node.info.contents == tISOContents::kTrackReference || node.IsFolder())
        return 0;
    const int64_t length = node.memory ? static_cast<int64_t>(node.memory->size()) : node.info.dataLength;
    // Form 2 sectors hold a different payload, which applies when the track's sectors are not the
    // plain 2048 bytes. A raw sector file overrides both sizes.
    int64_t payload = node.info.isForm2 && fTrackSectorSize != kSectorSize ? kForm2PayloadSize : kSectorSize;
    if (IsRawSectorFile(node))
        payload = kISORawSectorSize;
    // Rounds up: 2049 bytes at 2048 per sector give 4096 / 2048 = 2 sectors, and an empty file
    // gives 0.
    return (length + payload - 1) / payload;
}

void CISOBuilder::GetInfo(tISOTreeInfo& info, CISODir* dir) const
{
    info = tISOTreeInfo();
    CISODir* d = Dir(dir);
    if (d == nullptr)
        return;
    d->ForEachNode([&](CISONode& node) {
        if (node.IsFolder()) {
            ++info.numFolders;
        } else if (node.info.contents == tISOContents::kDiskFile) {
            ++info.numFiles;
            info.sectors += FileSectors(node);
        } else {
            ++info.otherCount;
            info.otherSectors += FileSectors(node);
        }
    });
    // Stays false when there is no tree, which tells an empty builder from an empty folder.
    info.valid = true;
}

int64_t CISOBuilder::GetApproximateNumSectors(tISOTreeInfo* info)
{
    tISOTreeInfo counts;
    GetInfo(counts, nullptr);
    if (info)
        *info = counts;
    if (fPrepared)
        return fNumSectors;
    // The descriptors, path tables and a few directory sectors per folder.
    const int64_t folders = counts.numFolders + 1;
    const int64_t records = counts.numFolders + counts.numFiles + counts.otherCount;
    // With 3 folders, 60 files and 100 sectors of data, `folders` is 4 and `records` 63: 28 + 8 +
    // 8064 / 2048 (3) + 100 = 139.
    return 16 + 4 + 8 + 2 * folders + (records * 2 * 64) / kSectorSize + counts.sectors + counts.otherSectors;
}

// ---- names

void CISOBuilder::SortByMacNames(CISODir* dir, bool recursive)
{
    CISODir* d = Dir(dir);
    if (d == nullptr)
        return;
    // Sorting changes the indexes of the items, so an index kept from before may now name another
    // one.
    d->Sort(
        [](const CISONode& a, const CISONode& b) { return a.info.name.FinderCompareTo(b.info.name) < 0; });
    if (recursive) {
        for (int32_t i = 1; i <= d->GetNumItems(); ++i) {
            if (CISODir* sub = d->GetSubDir(i))
                SortByMacNames(sub, true);
        }
    }
    MarkChanged();
}

// Compares the stored ISO names, so it reflects the naming and the numbering in force when these
// were last made.
void CISOBuilder::SortByISONames(CISODir* dir, bool recursive)
{
    CISODir* d = Dir(dir);
    if (d == nullptr)
        return;
    d->Sort([](const CISONode& a, const CISONode& b) { return a.info.isoName < b.info.isoName; });
    if (recursive) {
        for (int32_t i = 1; i <= d->GetNumItems(); ++i) {
            if (CISODir* sub = d->GetSubDir(i))
                SortByISONames(sub, true);
        }
    }
    MarkChanged();
}

namespace {

// Makes `name` differ from those taken by replacing its end (before the extension) with "~N".
// ISO 9660 names are compared without case and take "_N" (d-characters only), Joliet names exactly with "~N".
TCFString UniqueName(const TCFString& name, std::set<QString>& taken, qsizetype limit, bool keepExtension,
                     bool caseBlind = true)
{
    const QString mark = caseBlind ? "_" : "~";
    auto key = [caseBlind](const QString& text) { return caseBlind ? text.toUpper() : text; };
    // insert reports whether the key was new, so one call both tests the name and reserves it.
    if (taken.insert(key(name.Ref())).second)
        return name;
    QString base = name.Ref();
    QString extension;
    if (keepExtension) {
        const qsizetype dot = base.lastIndexOf('.');
        if (dot >= 0) {
            extension = base.mid(dot);
            base.truncate(dot);
        }
    }
    for (int n = 1; n < 1000000; ++n) {
        const QString suffix = mark + QString::number(n);
        // The base is shortened so that suffix and extension still fit. With a limit of 12, a
        // second README.TXT leaves 12 - 4 - 2 = 6 characters: README_1.TXT. At least one character
        // of the base is kept.
        const qsizetype room = std::max<qsizetype>(1, limit - extension.size() - suffix.size());
        const QString candidate = base.left(room) + suffix + extension;
        if (taken.insert(key(candidate)).second)
            return TCFString(candidate);
    }
    LException::Throw(kErrDuplicateName);
}

}  // namespace

void CISOBuilder::CreateISONames(CISODir* dir, bool recursive)
{
    CISODir* d = Dir(dir);
    if (d == nullptr)
        return;
    const bool shortNames = fSettings.naming == kISONamingLevel1 || fSettings.naming == kISONamingDOS;
    // The sets belong to this one folder, so equal names in different folders do not disturb each
    // other. Items are handled in folder order, and the first of several equal names keeps it
    // unnumbered.
    std::set<QString> isoTaken;
    std::set<QString> jolietTaken;
    for (int32_t i = 1; i <= d->GetNumItems(); ++i) {
        CISONode& node = *d->NodeAt(i);
        const bool folder = node.IsFolder();
        TCFString iso = MakeISOIdentifier(node.info.name, fSettings.naming, folder);
        const qsizetype limit = shortNames ? kISOLevel1BaseLength : kISOLongNameLength;
        if (!folder && shortNames) {
            // Uniqueness is of base and extension together; the base gives way.
            TCFString base, extension;
            CreateISOName(node.info.name, base, extension, fSettings.naming == kISONamingDOS);
            QString candidate = base.Ref();
            for (int n = 1; !isoTaken.insert((candidate + "." + extension.Ref()).toUpper()).second; ++n) {
                const QString suffix = "_" + QString::number(n);
                // Starts from the unnumbered base each time, so the numbers do not pile up. With a
                // base length of 8, a second REPORT01.TXT becomes REPORT_1.TXT.
                candidate = base.Ref().left(kISOLevel1BaseLength - suffix.size()) + suffix;
            }
            iso = TCFString(candidate + "." + extension.Ref());
        } else {
            // For a folder a dot is part of the name and not the start of an extension, so the
            // number goes at the very end.
            iso = UniqueName(iso, isoTaken, limit, !folder);
        }
        node.info.isoName = iso;
        node.info.jolietName =
            UniqueName(MacToJolietName(node.info.name), jolietTaken, kJolietNameLength, !folder, false);
        if (recursive && folder)
            CreateISONames(node.dir.get(), true);
    }
}

void CISOBuilder::UpdateNames(CISODir* dir, bool recursive)
{
    CreateISONames(dir, recursive);
}

// The pointer is kept, not the object: the receiver must outlive its use, or be taken out with
// null first.
void CISOBuilder::SetNameAlerts(CISONameAlerts* alerts)
{
    gNameAlerts = alerts;
}

// Brings a typed name into the form the naming allows and renames the node. On success `name`
// returns what was stored, which may differ from what was typed; on failure it keeps the caller's
// text.
bool CISOBuilder::CheckName(CISODir* dir, int32_t index, TCFString& name, bool quiet)
{
    ResolveDirectoryNode(dir, index);
    CISONode* node = FindNode(dir, index);
    if (node == nullptr) {
        Refuse(3, name, quiet);
        return false;
    }
    TCFString wanted = name;
    if (fSettings.naming == kISONamingJoliet) {
        wanted = wanted.Substring(0, std::min<int32_t>(wanted.Length(), kJolietNameLength));
        uint16_t bad = 0;
        if (!IsValidJolietName(wanted, &bad)) {
            // With alerts in place the receiver decides: true refuses the name, false lets it
            // through with its unsuitable character. Quiet calls, and those without a receiver,
            // refuse.
            if (quiet || gNameAlerts == nullptr || gNameAlerts->RefuseJolietName(wanted, bad)) {
                Refuse(2, wanted, quiet);
                return false;
            }
        }
    } else {
        if (wanted.Ref().contains(':') || wanted.IsEmpty()) {
            Refuse(2, wanted, quiet);
            return false;
        }
        if (fSettings.naming == kISONamingLong) {
            // A changed extension is accepted without a question for folders, in quiet calls and
            // when no receiver wants to ask. If the answer is no, the new base is kept and the old
            // extension is put back.
            const TCFString oldExtension = node->info.name.Suffix();
            if (!node->IsFolder() && !(wanted.Suffix() == oldExtension) && !quiet && gNameAlerts &&
                gNameAlerts->PromptsForExtensionChange() &&
                !gNameAlerts->AskForChangingExtension(node->info.name, wanted))
                wanted = wanted.RemoveSuffix() + oldExtension;
        } else if (!node->IsFolder()) {
            // In the remaining namings the ISO form becomes the file's actual name, without the
            // dot that ends a name with no extension. Folders keep the typed text.
            wanted = MakeISOIdentifier(wanted, fSettings.naming, false);
            if (wanted.Ref().endsWith('.'))
                wanted = wanted.Substring(0, wanted.Length() - 1);
        }
    }
    if (Rename(dir, index, wanted) != kNoErr) {
        Refuse(3, wanted, quiet);
        return false;
    }
    name = wanted;
    return true;
}

// ---- memory files

std::vector<uint8_t>* CISOBuilder::LoadFileIntoMemory(CISODir* dir, const TCFString& name)
{
    // The returned vector belongs to the node and lasts as long as the node and its contents do. A
    // second call returns the same vector, with the caller's changes in it.
    CISONode* node = FindNode(dir, name);
    if (node == nullptr || node->IsFolder())
        return nullptr;
    if (node->info.contents == tISOContents::kMemory)
        return node->memory.get();
    if (node->info.contents == tISOContents::kTrackReference || node->info.dataLength > kMaxMemoryFileSize)
        return nullptr;
    auto bytes = std::make_unique<std::vector<uint8_t>>();
    try {
        if (node->info.contents == tISOContents::kDiskFile) {
            CBigFile file(node->info.spec, false);
            file.Open(kFileReadPermission);
            // The length is measured on the open file, since the one stored when the item was
            // added may be out of date; the limit is therefore tested again.
            const int64_t length = file.GetLength();
            if (length > kMaxMemoryFileSize)
                return nullptr;
            bytes->resize(static_cast<size_t>(length));
            ReadNodeBytes(*node, 0, *bytes, &file);
        } else {
            bytes->resize(static_cast<size_t>(node->info.dataLength));
            ReadNodeBytes(*node, 0, *bytes);
        }
    } catch (...) {
        LogCaught();
        return nullptr;
    }
    // Reached after the whole file was read, so a failed read leaves the node with its former
    // contents.
    node->info.contents = tISOContents::kMemory;
    node->info.dataLength = static_cast<int64_t>(bytes->size());
    node->memory = std::move(bytes);
    node->virtualContents.reset();
    // The same bytes from another place: the tree and its layout stay as they are.
    return node->memory.get();
}

// Fills the whole of `out` or throws. A caller that reads a disk file in several pieces can pass
// the opened `file`; otherwise the file is opened for this one call.
void CISOBuilder::ReadNodeBytes(const CISONode& node, int64_t offset, std::span<uint8_t> out, CBigFile* file)
{
    switch (node.info.contents) {
    case tISOContents::kMemory:
        // The offset is tested before it is subtracted, since the unsigned difference would
        // otherwise wrap around. In a file of 10 bytes, offset 8 with 4 bytes wanted fails because
        // 2 are left.
        if (!node.memory || offset < 0 || uint64_t(offset) > node.memory->size() ||
            out.size() > node.memory->size() - uint64_t(offset))
            LException::Throw(kErrEndOfFile);
        std::copy_n(node.memory->begin() + offset, out.size(), out.begin());
        break;
    case tISOContents::kVirtual:
        if (!node.virtualContents)
            LException::Throw(kErrNilPointer);
        node.virtualContents->Read(offset, out);
        break;
    case tISOContents::kDiskFile: {
        std::unique_ptr<CBigFile> own;
        if (!file) {
            own = std::make_unique<CBigFile>(node.info.spec, false);
            own->Open(kFileReadPermission);
            file = own.get();
        }
        // CBigFile reads at most 2 GB at a time.
        for (size_t done = 0; done < out.size();) {
            // Pieces of at most 1 GB fit the int32_t length: a request of 3 GB is read in three
            // steps, each at the offset plus what is done.
            const auto piece = static_cast<int32_t>(std::min<size_t>(out.size() - done, 1 << 30));
            file->Read(out.data() + done, piece, offset + static_cast<int64_t>(done));
            done += static_cast<size_t>(piece);
        }
        break;
    }
    default: LException::Throw(kErrParam);
    }
}

std::vector<uint8_t>* CISOBuilder::SetMemoryFileLength(CISODir* dir, const TCFString& name, int64_t length)
{
    if (length < 0 || length > kMaxMemoryFileSize)
        return nullptr;
    std::vector<uint8_t>* bytes = LoadFileIntoMemory(dir, name);
    if (bytes) {
        // Added bytes are zero. Growing may move the data, so pointers into the bytes taken
        // earlier no longer hold, while the pointer to the vector does.
        bytes->resize(static_cast<size_t>(length));
        FindNode(dir, name)->info.dataLength = length;
        MarkChanged();
    }
    return bytes;
}

// ---- settings

void CISOBuilder::SetNaming(uint8_t naming)
{
    if (naming > kISONamingJoliet)
        LException::Throw(kErrParam);
    fSettings.naming = naming;
    // The ISO names of the whole tree depend on the naming and are made again. Before there is a
    // root, as in a constructor, there is nothing to rename.
    if (GetRoot())
        CreateISONames(nullptr, true);
    MarkChanged();
}

void CISOBuilder::SetAppendVersionNumbers(bool append)
{
    fSettings.appendVersionNumbers = append;
    MarkChanged();
}

void CISOBuilder::SetSectorSize(int16_t size)
{
    if (size != 2048 && size != 2324 && size != 2336 && size != 2352)
        LException::Throw(kErrParam);
    // FileSectors reads this size, so changing it can alter the sector count of Form 2 files.
    fTrackSectorSize = size;
    MarkChanged();
}

void CISOBuilder::GetBackgroundColor(uint16_t rgb[3]) const
{
    std::copy_n(fBackgroundColor, 3, rgb);
}

void CISOBuilder::SetBackgroundColor(const uint16_t rgb[3])
{
    std::copy_n(rgb, 3, fBackgroundColor);
}

void CISOBuilder::GetConfiguration(tISOBuilderConfiguration& config, bool withSession) const
{
    tISOSettings settings = fSettings;
    // Asked through the virtual function, so a derived builder records its own type. The
    // identifiers come from the descriptor, which holds the current values, and replace those in
    // the copied settings.
    settings.fileSystemType = GetFileSystemType();
    settings.reservedFlags = 0;
    settings.systemIdentifier = fPVD.systemIdentifier;
    settings.volumeSetIdentifier = fPVD.volumeSetIdentifier;
    settings.publisherIdentifier = fPVD.publisherIdentifier;
    settings.dataPreparerIdentifier = fPVD.dataPreparerIdentifier;
    settings.sessionName = withSession ? GetReferencedSessionName() : TCFString();
    EncodeISOConfiguration(settings, tConfigurationOrder::kHost, config);
}

int32_t CISOBuilder::SetConfiguration(const tISOBuilderConfiguration& config)
{
    tISOSettings settings;
    // Decoded into a local first, so a configuration that cannot be read leaves the builder
    // unchanged.
    if (const int32_t result = DecodeISOConfiguration(config.bytes, tConfigurationOrder::kHost, settings))
        return result;
    // SetNaming throws for a value above the last naming; a stored configuration is lowered to it
    // instead, so it can still be loaded.
    settings.naming = std::min<uint8_t>(settings.naming, kISONamingJoliet);
    fSettings = settings;
    fPVD.systemIdentifier = settings.systemIdentifier;
    fPVD.volumeSetIdentifier = settings.volumeSetIdentifier;
    fPVD.publisherIdentifier = settings.publisherIdentifier;
    fPVD.dataPreparerIdentifier = settings.dataPreparerIdentifier;
    // The new naming may differ from the one that the present ISO names were made with.
    if (GetRoot())
        CreateISONames(nullptr, true);
    MarkChanged();
    return kNoErr;
}

// Reads the name out of the given configuration without applying it. On failure `name` is emptied,
// so no earlier text is left in it.
int32_t CISOBuilder::GetSessionNameFromConfResource(const tISOBuilderConfiguration& config, TCFString& name)
{
    tISOSettings settings;
    const int32_t result = DecodeISOConfiguration(config.bytes, tConfigurationOrder::kHost, settings);
    name = result == kNoErr ? settings.sessionName : TCFString();
    return result;
}

std::unique_ptr<CISOLayout> CISOBuilder::CreateLayout()
{
    return std::make_unique<CISOLayout>(*this);
}
