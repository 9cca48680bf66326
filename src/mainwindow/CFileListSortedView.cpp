/*
 * Turns the model's flat list of visible nodes into display order, going by the nodes' levels.
 * Invalidate works out a parent for each node, then Flatten sorts each folder's contents and
 * writes them depth first into fEntries, where the position is the row. Both lookups pass through
 * CheckCount, which may rebuild the entries before they are read.
 */
#include "mainwindow/CFileListSortedView.h"

#include <algorithm>

CFileListSortedView::CFileListSortedView(FileListManager& model) : fModel(model), fCompare(&CompareNames) {}

int CFileListSortedView::CompareNames(const CSortedFileListEntry& a, const CSortedFileListEntry& b,
                                      FileListManager& model)
{
    return model.GetNodeName(a.node).FinderCompareTo(model.GetNodeName(b.node));
}

void CFileListSortedView::SetSortFunction(SortFunction compare)
{
    // An empty function falls back to name order, because calling an empty std::function throws.
    fCompare = compare ? std::move(compare) : SortFunction(&CompareNames);
    Invalidate();
}

void CFileListSortedView::SetSortOrderReversed(bool reversed)
{
    fReversed = reversed;
    Invalidate();
}

void CFileListSortedView::Invalidate()
{
    fEntries.clear();
    const int32_t count = fModel.GetNumVisibleNodes();
    if (count == 0)
        return;
    // children[k]: the shown contents of node k, in list order.
    std::vector<std::vector<CSortedFileListEntry>> children(static_cast<size_t>(count));
    std::vector<CSortedFileListEntry> open{{0, -1, fModel.GetNodeLevel(0)}};
    for (int32_t node = 1; node < count; ++node) {
        const int16_t level = fModel.GetNodeLevel(node);
        // The stack holds the ancestors of the node at hand. Entries at its level or deeper cannot
        // contain it, so levels 0, 1, 2, 1 give node 3 the parent 0. The top entry is never
        // popped, so there is always a parent.
        while (open.size() > 1 && open.back().level >= level)
            open.pop_back();
        const CSortedFileListEntry entry{node, open.back().node, level};
        children[static_cast<size_t>(entry.parent)].push_back(entry);
        open.push_back(entry);
    }
    fEntries.reserve(static_cast<size_t>(count));
    fEntries.push_back(open.front());
    Flatten(open.front(), children);
}

void CFileListSortedView::Flatten(const CSortedFileListEntry& item,
                                  std::vector<std::vector<CSortedFileListEntry>>& children)
{
    auto& mine = children[static_cast<size_t>(item.node)];
    // Items that compare equal keep their list order in both directions, since reversing flips the
    // test and not the sorted result.
    if (mine.size() > 1)
        std::stable_sort(mine.begin(), mine.end(), [this](const auto& a, const auto& b) {
            const int r = fCompare(a, b, fModel);
            return fReversed ? r > 0 : r < 0;
        });
    for (const CSortedFileListEntry& child : mine) {
        fEntries.push_back(child);
        Flatten(child, children);
    }
    mine.clear();
    mine.shrink_to_fit();
}

void CFileListSortedView::CheckCount(bool check)
{
    if (check && static_cast<int32_t>(fEntries.size()) != fModel.GetNumVisibleNodes())
        Invalidate();
}

int32_t CFileListSortedView::GetNodeIDAt(int32_t row, bool check)
{
    CheckCount(check);
    return row >= 0 && row < static_cast<int32_t>(fEntries.size()) ? fEntries[static_cast<size_t>(row)].node
                                                                   : -1;
}

int32_t CFileListSortedView::GetIndexForNodeID(int32_t node, bool check)
{
    CheckCount(check);
    for (size_t row = 0; row < fEntries.size(); ++row)
        if (fEntries[row].node == node)
            return static_cast<int32_t>(row);
    return -1;
}
