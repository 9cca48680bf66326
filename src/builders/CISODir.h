#pragma once

#include "builders/ISONode.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class CISOBuilder;

// A folder of a builder's tree. Items are numbered from 1; index 0 is the folder itself.
class CISODir {
public:
    CISODir(CISONode* self, CISODir* parent) : fSelf(self), fParent(parent) {}
    CISODir(const CISODir&) = delete;
    CISODir& operator=(const CISODir&) = delete;

    int32_t GetNumItems() const { return static_cast<int32_t>(fItems.size()); }
    int32_t GetNumFiles() const;
    int32_t GetNumSubDirectories() const;
    // The folder of item `index`, or null for a file or an index outside the folder.
    CISODir* GetSubDir(int32_t index) const;
    // The node of item `index` (0: the folder's own node); null outside the folder.
    CISONode* NodeAt(int32_t index) const;
    // The index of the item with that name of its own (compared exactly), 0 when none.
    int32_t FindMacName(const TCFString& name) const;
    // The index of the item whose ISO identifier equals `name` by the ISO rules, 0 when none.
    int32_t FindISOName(const TCFString& name) const;
    bool GetNode(int32_t index, tISONode& node) const;
    // Finds, in this folder's tree, the node made from that item on disk.
    bool FindFSSpec(const TFSSpec& item, CISODir*& dir, int32_t& index);
    // Takes the item out of the folder and deletes it with everything below it.
    void RemoveNode(int32_t index);
    // Whether an item of the file system may go into a builder: not a socket, device or pipe, and not the
    // file system's own bookkeeping (".DS_Store", "lost+found" at a volume's root, "._" companions).
    static bool Filter(const TFSSpec& item);

    CISODir* GetParent() const { return fParent; }
    CISONode* GetSelf() const { return fSelf; }
    // The index of this folder in its parent; 0 for the root.
    int32_t GetIndexInParent() const;
    // The root is level 1.
    int32_t GetLevel() const;

    // For the builder.
    int32_t Append(std::unique_ptr<CISONode> node);
    std::unique_ptr<CISONode> Detach(int32_t index);
    void Sort(const std::function<bool(const CISONode&, const CISONode&)>& before);
    // Calls `visit` for every node below this folder, folders before their contents.
    void ForEachNode(const std::function<void(CISONode&)>& visit);
    void SetParent(CISODir* parent) { fParent = parent; }

private:
    CISONode* fSelf = nullptr;
    CISODir* fParent = nullptr;
    std::vector<std::unique_ptr<CISONode>> fItems;
};
