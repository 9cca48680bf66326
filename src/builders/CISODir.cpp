/*
 * Implements one folder of a tree in which each folder owns its child nodes, and a child that is
 * itself a folder owns a further CISODir. Callers address items by a 1-based index that NodeAt
 * maps onto the zero-based vector, so an index can go stale after a Detach or Sort. Append and
 * Detach keep a subfolder's parent link in step with its place in the tree, and GetLevel and
 * GetIndexInParent rely on that link. FindFSSpec and ForEachNode recurse through the subfolders.
 */
#include "builders/CISODir.h"

#include "builders/ISONames.h"

#include <algorithm>
#include <sys/stat.h>

int32_t CISODir::GetNumFiles() const
{
    return static_cast<int32_t>(
        std::count_if(fItems.begin(), fItems.end(), [](auto& n) { return !n->IsFolder(); }));
}

int32_t CISODir::GetNumSubDirectories() const
{
    return GetNumItems() - GetNumFiles();
}

CISONode* CISODir::NodeAt(int32_t index) const
{
    if (index == 0)
        return fSelf;
    // The upper bound is inclusive because numbering starts at 1: with 3 items, index 3 gives
    // fItems[2] and index 4 gives null.
    if (index < 0 || index > GetNumItems())
        return nullptr;
    return fItems[static_cast<size_t>(index - 1)].get();
}

CISODir* CISODir::GetSubDir(int32_t index) const
{
    // Index 0 is screened out because NodeAt(0) gives the folder's own node, not an item in it.
    CISONode* node = index > 0 ? NodeAt(index) : nullptr;
    return node ? node->dir.get() : nullptr;
}

int32_t CISODir::FindMacName(const TCFString& name) const
{
    for (size_t i = 0; i < fItems.size(); ++i) {
        if (fItems[i]->info.name == name)
            return static_cast<int32_t>(i + 1);
    }
    return 0;
}

int32_t CISODir::FindISOName(const TCFString& name) const
{
    for (size_t i = 0; i < fItems.size(); ++i) {
        if (EqualISOName(fItems[i]->info.isoName, name))
            return static_cast<int32_t>(i + 1);
    }
    return 0;
}

bool CISODir::GetNode(int32_t index, tISONode& node) const
{
    const CISONode* item = NodeAt(index);
    if (item == nullptr)
        return false;
    node.name = item->info.name;
    node.isoName = item->info.isoName;
    node.jolietName = item->info.jolietName;
    node.flags = item->info.flags;
    return true;
}

// Depth first, and the first match wins. `dir` becomes the folder that directly holds the node,
// not the one the search began in; both outputs stay untouched when nothing matches.
bool CISODir::FindFSSpec(const TFSSpec& item, CISODir*& dir, int32_t& index)
{
    for (size_t i = 0; i < fItems.size(); ++i) {
        CISONode& node = *fItems[i];
        if ((node.info.flags & kISONodeFromFile) && node.info.spec == item) {
            dir = this;
            index = static_cast<int32_t>(i + 1);
            return true;
        }
        if (node.dir && node.dir->FindFSSpec(item, dir, index))
            return true;
    }
    return false;
}

void CISODir::RemoveNode(int32_t index)
{
    // The returned owner is dropped at once, which destroys the node and its subtree, so pointers
    // into them must not be used afterwards.
    Detach(index);
}

bool CISODir::Filter(const TFSSpec& item)
{
    const std::string path = item.GetPOSIXPath();
    struct stat status {};
    // lstat does not follow links, so a symbolic link is judged as itself and can pass even when
    // its target is missing.
    if (path.empty() || ::lstat(path.c_str(), &status) != 0)
        return false;
    if (!S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode) && !S_ISLNK(status.st_mode))
        return false;
    const QString name = item.GetName().Ref();
    return name != ".DS_Store" && !name.startsWith("._") && name != ".Trashes" && name != ".fseventsd" &&
           name != ".Spotlight-V100";
}

int32_t CISODir::GetIndexInParent() const
{
    if (fParent == nullptr)
        return 0;
    // Starts at 1 because the parent's index 0 is the parent's own node.
    for (int32_t i = 1; i <= fParent->GetNumItems(); ++i) {
        if (fParent->NodeAt(i) == fSelf)
            return i;
    }
    return 0;
}

int32_t CISODir::GetLevel() const
{
    int32_t level = 1;
    for (const CISODir* d = fParent; d != nullptr; d = d->fParent)
        ++level;
    return level;
}

int32_t CISODir::Append(std::unique_ptr<CISONode> node)
{
    if (node->dir)
        node->dir->SetParent(this);
    fItems.push_back(std::move(node));
    return GetNumItems();
}

std::unique_ptr<CISONode> CISODir::Detach(int32_t index)
{
    if (index < 1 || index > GetNumItems())
        return nullptr;
    auto at = fItems.begin() + (index - 1);
    std::unique_ptr<CISONode> node = std::move(*at);
    fItems.erase(at);
    // A detached folder becomes a root of its own, at level 1, until Append gives it a new parent.
    if (node->dir)
        node->dir->SetParent(nullptr);
    return node;
}

// Items that compare equal keep their order. Subfolders are not sorted, and indexes taken earlier
// may now name other items.
void CISODir::Sort(const std::function<bool(const CISONode&, const CISONode&)>& before)
{
    std::stable_sort(fItems.begin(), fItems.end(),
                     [&](const auto& a, const auto& b) { return before(*a, *b); });
}

// `visit` must not add or remove items in a folder being walked, since that would invalidate the
// loop's iterators.
void CISODir::ForEachNode(const std::function<void(CISONode&)>& visit)
{
    for (auto& item : fItems) {
        visit(*item);
        if (item->dir)
            item->dir->ForEachNode(visit);
    }
}
