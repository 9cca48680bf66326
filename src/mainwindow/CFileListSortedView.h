#pragma once

#include "mainwindow/FileListManager.h"

#include <cstdint>
#include <functional>
#include <vector>

// One row of the file list's sorted view.
struct CSortedFileListEntry {
    int32_t node = 0;
    int32_t parent = -1;
    int16_t level = 0;
};

// The order in which the file-list pane shows its model's visible nodes: every folder's shown contents
// follow it, sorted among themselves by the sort function, so the single top node stays in row 0 in
// every order. Rebuilt lazily when the number of visible nodes changed; changes that keep the count (a
// rename, a new sort) call Invalidate.
class CFileListSortedView {
public:
    // Negative when a shows before b.
    using SortFunction = std::function<int(const CSortedFileListEntry& a, const CSortedFileListEntry& b,
                                           FileListManager& model)>;

    explicit CFileListSortedView(FileListManager& model);

    // Finder order of the shown names: case-insensitive, numbers by value.
    static int CompareNames(const CSortedFileListEntry& a, const CSortedFileListEntry& b,
                            FileListManager& model);

    void SetSortFunction(SortFunction compare);
    void SetSortOrderReversed(bool reversed);
    bool GetSortOrderReversed() const { return fReversed; }
    void Invalidate();

    // The node of a row, -1 outside the rows.
    int32_t GetNodeIDAt(int32_t row, bool check);
    // The row of a node, -1 when it has none.
    int32_t GetIndexForNodeID(int32_t node, bool check);
    const std::vector<CSortedFileListEntry>& Entries() const { return fEntries; }

private:
    void CheckCount(bool check);
    void Flatten(const CSortedFileListEntry& item, std::vector<std::vector<CSortedFileListEntry>>& children);

    FileListManager& fModel;
    SortFunction fCompare;
    bool fReversed = false;
    std::vector<CSortedFileListEntry> fEntries;
};
