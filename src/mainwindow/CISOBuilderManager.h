#pragma once

#include "builders/CISOBuilder.h"
#include "mainwindow/FileListManager.h"

#include <cstdint>
#include <vector>

// The record of a node of the data-disc list: a folder is (its own directory, 0), a file (its parent
// directory, its index from 1). Only the top record of the descent list, above the disc's root, has no
// directory.
struct tISOManagerNode {
    int16_t flags = 0;
    CISODir* directory = nullptr;
    int32_t index = 0;
};

// The node model of a data disc's contents: shows a volume builder's tree, keeps the list's flags in the
// builder's user flags so a rebuilt list opens the same folders, and carries the list's edits out on the
// builder. The builder is not owned and outlives the manager.
class CISOBuilderManager : public FileListManager {
public:
    CISOBuilderManager(IFileListView* view, CISOBuilder* builder);
    ~CISOBuilderManager() override;

    CISOBuilder* GetISOBuilder() const { return fBuilder; }
    tISOManagerNode Record(int32_t node) const;

    bool IsInvisible(int32_t node) override;
    int16_t GetNodeLevel(int32_t node) override;
    void SetNodeFlags(int32_t node, int16_t flags) override;
    int16_t GetNodeFlags(int32_t node) override;
    int32_t ContainedNodes(int32_t node) override;
    TCFString GetNodeName(int32_t node) override;
    int32_t GetUniqueID(int32_t node) override;
    int32_t InsertOneLevelDeepNodeContents(int32_t node) override;
    bool SameName(const TCFString& a, const TCFString& b) override;
    TCFString GetNodeMacName(int32_t node) override;
    void RemoveNode(int32_t node, bool refresh) override;
    void MoveNodes(const std::vector<int32_t>& nodes, int32_t target) override;
    // The moved node, or -1 when it failed or is not shown.
    int32_t MoveNode(int32_t node, int32_t target) override;
    int32_t NewContainerNode(int32_t& node, const TCFString& name) override;
    void AssureRootNode(int32_t& node) override;
    bool NodeHasSubNode(int32_t node, const TCFString& name) override;
    // The top nodes and the root report the root as their parent at the top of the hierarchy.
    int32_t FindParentNode(int32_t node) override;
    void ShowRoot() override;
    TCFString GetDescentListNodeName(int32_t level) override;
    // Adds a file or folder from disk into the folder of `node` (beside it for a file row; the current
    // folder for a negative node). An item of the same name there is replaced, but only once the new one
    // is in: a failed add leaves the old one as it was. `node` becomes the new node, negative when it is
    // not shown. `makeRoot` is the Control key of a drop onto an empty disc: the folder goes inside a new
    // root rather than becoming the root.
    void DoAddFSSpec(const TFSSpec& spec, int32_t& node) override;
    void AddFSSpec(const TFSSpec& spec, int32_t& node, bool makeRoot);
    bool GetResolveAliasOption() override;
    void SetResolveAliasOption(bool resolve) override;
    void AdjustSubNodeIndexForNodeID(int32_t node, int32_t& n) override;

    // Bytes the node takes on the disc: whole blocks of the file system.
    virtual int64_t GetNodeSize(int32_t node);
    virtual bool IsCommonData(int32_t node);
    virtual int16_t GetSessionState(int32_t node);
    virtual bool IsRTF(int32_t node, bool* form2);
    virtual int16_t SetIsRTF(int32_t node, bool rtf, bool form2);
    virtual int16_t GetHybridFileSystems(int32_t node, bool& mac, bool& pc);
    virtual int16_t SetHybridFileSystems(int32_t node, bool mac, bool pc);
    virtual void InsertRootNode(int32_t at);
    // The item on disk a node was made from.
    virtual bool GetNodeFSSpec(int32_t node, TFSSpec& spec);
    // The builder index of the k-th (from 0) shown item of a directory.
    virtual int32_t VisibleDirIndexToAbsoluteDirIndex(CISODir* directory, int32_t visible);

    const TCFString& DefaultFolderName() const { return fFolderName; }
    const TCFString& DefaultDiscName() const { return fDiscName; }

private:
    bool IsTop(const tISOManagerNode& r) const { return r.directory == nullptr; }
    bool LongNames() const;
    // The top's name, the item's own name, or the name the disc's naming shows.
    TCFString ShownName(const tISOManagerNode& r, bool own) const;
    // The record and flags of item `index` of a directory; false for a hidden item while hidden items
    // are not shown.
    bool MakeRecord(CISODir* directory, int32_t index, tISOManagerNode& record);
    // The directory new items of `node` go into.
    CISODir* TargetDirectory(int32_t node);
    void UpdateNames(CISODir* directory);
    // The node of the item of that name in the directory, -1 when it is not shown.
    int32_t ShownNodeOf(CISODir* directory, const TCFString& name);
    int32_t AddIntoDirectory(CISODir* directory, const TFSSpec& spec, std::vector<TFSSpec>& unresolved,
                             TCFString& usedName);

    CISOBuilder* fBuilder;
    TCFString fFolderName;
    TCFString fDiscName;
};
