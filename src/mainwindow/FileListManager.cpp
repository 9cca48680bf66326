/*
 * Keeps a tree of files as a flat array of records, where a node's contents are the run of rows
 * right after it with a higher level. Opening a node inserts that run and closing deletes it, so
 * either one shifts the position of later rows and a stored node number goes stale. A second
 * array, the descent list, holds the chain of folders gone into, outermost first; changing level
 * cuts or extends it, then rebuilds the rows from its last folder and tells the view.
 */
#include "mainwindow/FileListManager.h"

#include "core/LException.h"
#include "platform/Errors.h"

// Both arrays take records of one size, so a node's record can go into the descent list unchanged
// through a buffer of fRecordSize bytes. The view may be null.
FileListManager::FileListManager(IFileListView* view, int32_t recordSize)
    : fView(view), fRecordSize(recordSize), fNodes(recordSize, 40), fDescent(recordSize, 3)
{
}

FileListManager::~FileListManager() = default;

bool FileListManager::SameName(const TCFString& a, const TCFString& b)
{
    return a.Ref().compare(b.Ref(), Qt::CaseInsensitive) == 0;
}

// A node that is already open returns at once, even with `deep`, so closed folders inside it stay
// closed.
void FileListManager::OpenNode(int32_t node, bool deep, bool bundlesToo)
{
    if (!IsContainer(node) || IsOpen(node) || (IsBundle(node) && !bundlesToo))
        return;
    SetNodeFlags(node, static_cast<int16_t>(GetNodeFlags(node) | kFileNodeOpen));
    const int32_t n = InsertNodeContents(node);
    if (!deep)
        return;
    // Backwards, so the nodes still to visit keep their positions while contents are inserted.
    for (int32_t i = node + n; i > node; --i)
        if (IsContainer(i) && (bundlesToo || !IsBundle(i)))
            OpenNode(i, deep, bundlesToo);
}

void FileListManager::CloseNode(int32_t node, bool deep)
{
    const int16_t level = GetNodeLevel(node);
    // The next row to go is at node + 1 each time, because every deletion moves the rest up. A
    // deep close clears the open flags of inner folders before their rows are deleted; a shallow
    // one leaves those flags alone.
    while (node + 1 < GetNumVisibleNodes() && GetNodeLevel(node + 1) > level) {
        if (deep && IsContainer(node + 1) && IsOpen(node + 1))
            CloseNode(node + 1, deep);
        DeleteNode(node + 1);
    }
    ResetNodeFlags(node, kFileNodeOpen);
}

// Returns how many rows were added at all depths. With node 4 holding three children, of which row
// 6 is open with two of its own, the result is 5. Going backwards keeps rows 5 and 6 in place
// while deeper rows are inserted.
int32_t FileListManager::InsertNodeContents(int32_t node)
{
    int32_t n = InsertOneLevelDeepNodeContents(node);
    for (int32_t i = node + n; i > node; --i)
        if (IsContainer(i) && IsOpen(i))
            n += InsertNodeContents(i);
    return n;
}

void FileListManager::AppendNode(const void* record)
{
    fNodes.Add(record);
}

void FileListManager::DeleteAllNodes()
{
    while (fNodes.GetNumItems() > 0)
        fNodes.DeleteItem(fNodes.GetNumItems());
}

void FileListManager::DeleteNode(int32_t node)
{
    // Nodes count from 0 but array items from 1, hence the + 1 here and in the other accessors.
    fNodes.DeleteItem(node + 1);
}

void FileListManager::WriteNode(const void* record, int32_t node)
{
    fNodes.SetArrayItem(record, node + 1);
}

void FileListManager::InsertNode(const void* record, int32_t node)
{
    fNodes.InsertAtIndex(record, node + 1);
}

void FileListManager::GetNode(void* record, int32_t node) const
{
    fNodes.GetArrayItem(record, node + 1);
}

// The first row after the node's contents: for levels 0, 1, 2, 1, 0 node 0 gives 4. A node without
// visible contents gives node + 1.
int32_t FileListManager::EndOfContents(int32_t node)
{
    const int16_t level = GetNodeLevel(node);
    int32_t end = node + 1;
    while (end < GetNumVisibleNodes() && GetNodeLevel(end) > level)
        ++end;
    return end;
}

// One refused node refuses the whole move. An empty list passes without the target being looked
// at.
bool FileListManager::CanMove(const std::vector<int32_t>& nodes, int32_t target)
{
    for (size_t i = 0; i < nodes.size(); ++i) {
        const int32_t node = nodes[i];
        if (!IsContainer(target) || NodeHasSubNode(target, GetNodeMacName(node)))
            return false;
        // A folder cannot go into itself or anything inside it: that would cut its tree off the disc.
        if (target >= node && target < EndOfContents(node))
            return false;
        // Nodes picked from different folders may share a name, which would clash once they are
        // together in the target.
        for (size_t j = i + 1; j < nodes.size(); ++j)
            if (SameName(GetNodeMacName(node), GetNodeMacName(nodes[j])))
                return false;
    }
    return true;
}

// Gives 0 for no clash, the 1-based position of a single clashing spec, or -1 for several. If just
// the second of three clashes, the result is 2.
int32_t FileListManager::PreflightInsertion(const std::vector<TFSSpec>& specs, int32_t node)
{
    int32_t clashes = 0;
    int32_t position = 0;
    for (size_t i = 0; i < specs.size(); ++i)
        if (NodeHasSubNode(node, specs[i].GetName())) {
            ++clashes;
            position = static_cast<int32_t>(i) + 1;
        }
    return clashes == 0 ? 0 : clashes == 1 ? position : -1;
}

// `n` counts from 1, and node -1 means the top level. A closed node gives -1, but running past the
// last subnode gives the row where the search stopped. For an open, empty folder that is a row
// outside it, so callers must compare the result with EndOfContents, as GetSubNodeID does.
int32_t FileListManager::FindNthSubnode(int32_t node, int32_t n)
{
    int32_t start = 0;
    if (node != -1) {
        if (!IsOpen(node))
            return -1;
        start = node + 1;
    }
    if (!fShowHidden)
        AdjustSubNodeIndexForNodeID(node, n);
    const int32_t count = GetNumVisibleNodes();
    if (start >= count)
        return count;
    const int16_t level = GetNodeLevel(start);
    int32_t i = start;
    int32_t seen = 1;
    while (seen < n) {
        ++i;
        if (i >= count)
            return count;
        const int16_t l = GetNodeLevel(i);
        if (l < level)
            return i;
        if (l == level)
            ++seen;
    }
    return i;
}

int32_t FileListManager::FindParentNode(int32_t node)
{
    if (node < 0 || node >= GetNumVisibleNodes())
        return -1;
    const int16_t level = GetNodeLevel(node);
    for (int32_t i = node - 1; i >= 0; --i)
        if (GetNodeLevel(i) < level)
            return i;
    return -1;
}

// The nearest parent comes first and the outermost last; the node itself is not included.
void FileListManager::FindParentNodes(std::vector<int32_t>& parents, int32_t node)
{
    parents.clear();
    for (int32_t parent = FindParentNode(node); parent >= 0 && parent != node;
         parent = FindParentNode(node)) {
        parents.push_back(parent);
        node = parent;
    }
}

bool FileListManager::NodeIsInList(const std::vector<int32_t>& nodes, int32_t node)
{
    for (int32_t n : nodes)
        if (n == node)
            return true;
    return false;
}

int32_t FileListManager::GetSubNodeID(int32_t node, const TCFString& name)
{
    if (node < 0 || !IsOpen(node))
        return -1;
    const int32_t end = EndOfContents(node);
    // Starts at -2 because -1 is a value FindNthSubnode can return.
    int32_t previous = -2;
    for (int32_t n = 1;; ++n) {
        const int32_t sub = FindNthSubnode(node, n);
        if (sub == previous || sub < 0 || sub >= end)
            return -1;
        if (SameName(GetNodeMacName(sub), name))
            return sub;
        previous = sub;
    }
}

void FileListManager::CutDescentList(int32_t items)
{
    while (fDescent.GetNumItems() > items)
        fDescent.DeleteItem(fDescent.GetNumItems());
}

void FileListManager::ShowRoot()
{
    DeleteAllNodes();
    std::vector<uint8_t> record(static_cast<size_t>(fRecordSize));
    fDescent.GetArrayItem(record.data(), 1);
    // The folder's own record stands in row 0 just long enough for its contents to be inserted
    // beneath it, then it is removed so that the list begins with the contents.
    AppendNode(record.data());
    InsertNodeContents(0);
    DeleteNode(0);
    AdjustPopup();
}

void FileListManager::RefreshHierarchy(int16_t level)
{
    DeleteAllNodes();
    // Level 0 is item 1 of the descent list, so keeping level + 1 items leaves the folder to show
    // as the last one.
    CutDescentList(level + 1);
    std::vector<uint8_t> record(static_cast<size_t>(fRecordSize));
    fDescent.GetArrayItem(record.data(), level + 1);
    AppendNode(record.data());
    InsertNodeContents(0);
    DeleteNode(0);
    AdjustPopup();
}

void FileListManager::DescendIntoNode(int32_t node)
{
    if (!IsContainer(node))
        return;
    const int16_t oldDepth = Depth();
    const int32_t at = oldDepth + 2;
    std::vector<uint8_t> record(static_cast<size_t>(fRecordSize));
    GetNode(record.data(), node);
    fDescent.InsertAtIndex(record.data(), at);
    // Each parent is inserted at the same position, pushing the inner ones back. Going from the
    // root into C inside B inside A builds root, C, then root, B, C, then root, A, B, C. The rows
    // must stay untouched until this ends, since the parents are read from them.
    for (int32_t parent = FindParentNode(node); parent >= 0 && GetNodeLevel(parent) > oldDepth;
         parent = FindParentNode(parent)) {
        GetNode(record.data(), parent);
        fDescent.InsertAtIndex(record.data(), at);
    }
    RefreshHierarchy(Depth());
}

void FileListManager::GotoLevel(int16_t level)
{
    // Goes outwards only: the present level or a deeper one is ignored.
    if (level >= 0 && level < Depth())
        RefreshHierarchy(level);
}

void FileListManager::AdjustPopup()
{
    if (fView)
        fView->AdjustDescentListPopup();
}

int32_t FileListManager::GetDirectoryID(int32_t /*node*/)
{
    throw LException(1);
}

int32_t FileListManager::GetNodeFromDirectoryID(int32_t /*directory*/)
{
    throw LException(1);
}

void FileListManager::SetShowHiddenFiles(bool show)
{
    if (show == fShowHidden)
        return;
    fShowHidden = show;
    // A real change returns to the outermost level and drops the rest of the descent list.
    RefreshHierarchy(0);
}
