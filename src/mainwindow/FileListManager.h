#pragma once

#include "core/types/CArray.h"
#include "core/types/CCollaborator.h"
#include "core/types/TCFString.h"
#include "core/types/TFSSpec.h"

#include <cstdint>
#include <vector>

// Flags of a node of the file list.
constexpr int16_t kFileNodeContainer = 0x0001;  // a folder or package: it can hold nodes
constexpr int16_t kFileNodeOpen = 0x0002;       // its contents are shown below it
constexpr int16_t kFileNodeSpecial = 0x0004;    // an alias file
constexpr int16_t kFileNodeBundle = 0x0008;     // a package, opened only when asked
constexpr int16_t kFileNodeHidden = 0x0010;     // shown only while hidden files are shown
constexpr int16_t kFileNodeApplication = 0x0100;

// What the model asks of the list that shows it. The file-list pane implements it.
class IFileListView {
public:
    virtual ~IFileListView() = default;
    // The path of folders the view has descended into changed.
    virtual void AdjustDescentListPopup() = 0;
};

// The node model of a hierarchical file list: the flat list of visible node records in outline order
// (a container's shown contents follow it directly), the path of folders the view has descended into,
// and the show-hidden-files option. A node is the zero-based position of its record in the visible list,
// so it changes whenever the list changes; GetUniqueID survives that. A concrete model supplies the
// records, levels, flags, names and the edits.
class FileListManager : public CCollaborator {
public:
    FileListManager(IFileListView* view, int32_t recordSize);
    ~FileListManager() override;

    virtual bool IsContainer(int32_t node) { return (GetNodeFlags(node) & kFileNodeContainer) != 0; }
    virtual bool IsOpen(int32_t node) { return (GetNodeFlags(node) & kFileNodeOpen) != 0; }
    virtual bool IsSpecial(int32_t node) { return (GetNodeFlags(node) & kFileNodeSpecial) != 0; }
    virtual bool IsBundle(int32_t node) { return (GetNodeFlags(node) & kFileNodeBundle) != 0; }
    virtual bool IsHidden(int32_t node) { return (GetNodeFlags(node) & kFileNodeHidden) != 0; }
    virtual bool IsInvisible(int32_t /*node*/) { return false; }
    virtual int16_t GetNodeLevel(int32_t node) = 0;
    virtual void SetNodeFlags(int32_t node, int16_t flags) = 0;
    virtual int16_t GetNodeFlags(int32_t node) = 0;
    // The number of direct contents.
    virtual int32_t ContainedNodes(int32_t node) = 0;
    virtual TCFString GetNodeName(int32_t node) = 0;
    int32_t GetNumVisibleNodes() const { return fNodes.GetNumItems(); }
    virtual int32_t GetUniqueID(int32_t node) = 0;
    // Inserts the direct contents right after the node; answers their number.
    virtual int32_t InsertOneLevelDeepNodeContents(int32_t /*node*/) { return 0; }
    virtual void ResetNodeFlags(int32_t node, int16_t bits)
    {
        SetNodeFlags(node, static_cast<int16_t>(GetNodeFlags(node) & ~bits));
    }
    // Case-insensitive by default.
    virtual bool SameName(const TCFString& a, const TCFString& b);
    virtual TCFString GetNodeMacName(int32_t node) { return GetNodeName(node); }

    virtual void OpenNode(int32_t node, bool deep, bool bundlesToo);
    virtual void CloseNode(int32_t node, bool deep);

    // ---- the visible list; records are of the model's record size
    void AppendNode(const void* record);
    void DeleteAllNodes();
    void DeleteNode(int32_t node);
    virtual void RemoveNode(int32_t node, bool /*refresh*/) { DeleteNode(node); }
    void WriteNode(const void* record, int32_t node);
    // Inserts the record so that it becomes that node.
    void InsertNode(const void* record, int32_t node);
    void GetNode(void* record, int32_t node) const;

    // ---- edits
    virtual void MoveNodes(const std::vector<int32_t>& /*nodes*/, int32_t /*target*/) {}
    virtual int32_t MoveNode(int32_t /*node*/, int32_t /*target*/) { return 0; }
    // Whether the nodes may all move into the target: it must be a container that is none of them and
    // lies inside none of them, holds none of their names, and no two of them share a name.
    virtual bool CanMove(const std::vector<int32_t>& nodes, int32_t target);
    // Inserts the node's contents and those of every container among them whose open flag is stored.
    virtual int32_t InsertNodeContents(int32_t node);
    // Makes a folder (in `node`'s folder) and sets `node` to it; 1 when the root had to be made.
    virtual int32_t NewContainerNode(int32_t& /*node*/, const TCFString& /*name*/) { return 0; }
    virtual void AssureRootNode(int32_t& /*node*/) {}
    virtual bool NodeHasSubNode(int32_t /*node*/, const TCFString& /*name*/) { return false; }
    // Before any change: 0 when no item's name exists in the node, the 1-based position of the single
    // one that does, -1 when several do.
    virtual int32_t PreflightInsertion(const std::vector<TFSSpec>& specs, int32_t node);
    virtual void DoAddFSSpec(const TFSSpec& /*spec*/, int32_t& /*node*/) {}

    // ---- searching
    // The n-th (from 1) direct content of an open node, or of the top level for node -1. Stops early at
    // the end of the list (answering the count) or at the first node outside the node (answering it).
    // -1 for a node that is not open.
    int32_t FindNthSubnode(int32_t node, int32_t n);
    // -1 outside the list and for a top node.
    virtual int32_t FindParentNode(int32_t node);
    // Parent first, then its parent and so on.
    void FindParentNodes(std::vector<int32_t>& parents, int32_t node);
    static bool NodeIsInList(const std::vector<int32_t>& nodes, int32_t node);
    // The direct content of an open node that has that name, -1 when none.
    int32_t GetSubNodeID(int32_t node, const TCFString& name);
    // Turns a builder index of the node's contents into a position among the shown ones.
    virtual void AdjustSubNodeIndexForNodeID(int32_t node, int32_t& n) = 0;

    // ---- descent
    virtual void DescendIntoNode(int32_t node);
    virtual void ShowRoot();
    int16_t Depth() const { return static_cast<int16_t>(fDescent.GetNumItems() - 1); }
    virtual TCFString GetDescentListNodeName(int32_t /*level*/) { return TCFString(); }
    void GotoLevel(int16_t level);
    void RefreshHierarchy(int16_t level);
    void AdjustPopup();

    virtual bool GetResolveAliasOption() = 0;
    virtual void SetResolveAliasOption(bool resolve) = 0;
    // Directory references; a model without them throws.
    virtual int32_t GetDirectoryID(int32_t node);
    virtual int32_t GetNodeFromDirectoryID(int32_t directory);

    void SetShowHiddenFiles(bool show);
    bool GetShowHiddenFiles() const { return fShowHidden; }

    const CArray& GetVisibleList() const { return fNodes; }
    IFileListView* GetView() const { return fView; }

protected:
    int32_t RecordSize() const { return fRecordSize; }
    // Item `level + 1` of the descent list, and its insertion.
    void GetDescentRecord(void* record, int32_t item) const { fDescent.GetArrayItem(record, item); }
    void AddDescentRecord(const void* record) { fDescent.Add(record); }
    void InsertDescentRecord(const void* record, int32_t item) { fDescent.InsertAtIndex(record, item); }
    void CutDescentList(int32_t items);
    // The end of a node's shown contents: the first node after it whose level is not greater.
    int32_t EndOfContents(int32_t node);

private:
    IFileListView* fView;
    int32_t fRecordSize;
    CArray fNodes;
    CArray fDescent;
    bool fShowHidden = true;
};
