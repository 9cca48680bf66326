#pragma once

#include "core/types/CCollaborator.h"
#include "mainwindow/CFileListPane.h"
#include "mainwindow/CISOBuilderManager.h"
#include "views/images/UMediaBrowserItems.h"

#include <QLineEdit>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class CDropData;
class CNavigationFilter;

// What the contents pane asks of the document that owns the disc it edits.
class IDataDiscOwner {
public:
    virtual ~IDataDiscOwner() = default;
    // The disc's contents changed: the document marks itself modified.
    virtual void DataDiscChanged() = 0;
    // Drops that are not for the disc's contents (every item on an audio CD) go on to the document.
    virtual void TakeDrop(const CDropData& drop) = 0;
};

// The list that shows and edits a data disc's contents: the items of the disc's volume builder as an
// outline under the row of the disc's root folder, with name, Mac file system, PC file system and size
// columns, renaming in place with the builder's name checks, and drops of files and folders and of its
// own rows. Its node model is a CISOBuilderManager over the builder, which outlives the pane.
class CISOBuilderPane : public CFileListPane {
public:
    static constexpr const char* kClassID = "com.quilvar.CISOBuilderPane";
    static constexpr ControlKind kControlKind{uint32_t(platform::FourCharCode("Qlvr")),
                                              uint32_t(platform::FourCharCode("ISOp"))};
    static constexpr bool kDragFlag = true;
    static constexpr uint32_t kMacColumn = uint32_t(platform::FourCharCode("MacF"));
    static constexpr uint32_t kPCColumn = uint32_t(platform::FourCharCode("PC F"));
    static constexpr uint32_t kSizeColumn = uint32_t(platform::FourCharCode("Size"));
    static constexpr int16_t kEmptyTableStrings = 233;
    static constexpr int16_t kPaneStrings = 8101;
    static constexpr int16_t kAddPromptItem = 5;
    static constexpr int16_t kOneDuplicateItem = 15;
    static constexpr int16_t kSeveralDuplicatesItem = 16;
    static constexpr int16_t kReplaceOneAlert = 620;
    static constexpr int16_t kReplaceSeveralAlert = 621;
    static constexpr int32_t kCopyCommand = 19;
    static constexpr int32_t kClearCommand = 21;
    // Broadcast by GetBroadcaster: a batch of selection changes begins and ends, the selection changed.
    static constexpr int32_t kMsgSelectionBatchBegin = platform::FourCharCode("SelB");
    static constexpr int32_t kMsgSelectionBatchEnd = platform::FourCharCode("SelE");
    static constexpr int32_t kMsgTableChanged = platform::FourCharCode("TAB0");

    CISOBuilderPane(QWidget* view, bool dragAndDrop);
    ~CISOBuilderPane() override;

    // The pane in its scroll view inside `host`, with its column header, on the builder.
    static CISOBuilderPane* Create(QWidget* host, CISOBuilder* builder, IDataDiscOwner* owner);
    void IISOBuilderPane(CISOBuilder* builder, IDataDiscOwner* owner);

    // The pane's news for its director ('SelB', 'SelE', 'TAB0').
    CCollaborator& GetBroadcaster() { return fBroadcaster; }
    CISOBuilderManager* GetISOManager() const;
    CISOBuilder* GetBuilder() const;

    // ---- columns and drawing
    virtual void SetShowHybridFileSystemControls(bool show);
    bool GetShowHybridFileSystemControls() const { return fShowHybrid; }
    virtual void RefreshSizeColumn();
    virtual bool GetIsPhotoDisc();
    // The text shown when the disc holds nothing yet.
    virtual TCFString GetEmptyTableText();
    TCFString GetColumnText(int32_t node, uint32_t column) override;
    bool IsDimmed(int32_t node) override;
    // Flips a node's Mac or PC file-system flag (the hybrid columns); the root keeps both.
    virtual void ToggleHybridFileSystem(int32_t node, bool mac);
    // The hybrid columns are check boxes.
    bool DrawColumnOfNode(int32_t node, const CColumnDescriptor& column, QPainter& painter, const TRect& area,
                          bool selected) override;
    int16_t HitTestRow(int32_t row, const CGPoint& where) override;
    void RowPartClicked(int32_t row, int16_t part) override;
    static constexpr int16_t kMacCheckPart = 20;
    static constexpr int16_t kPCCheckPart = 21;

    // ---- drops and adding files
    void DropData(const std::shared_ptr<CDropData>& data) override;
    virtual void DropData(CDropData* data);
    // The common path of every add: duplicate names dropped, clashes confirmed, each item added into the
    // folder of `node`, and the added items selected.
    virtual void DoAddFSSpecList(std::vector<TFSSpec>& specs, int32_t node);
    // 0 without a clash, else what the manager found; a refused replace throws LException 1.
    virtual int32_t PreflightInsertion(std::vector<TFSSpec>& specs, int32_t node);
    virtual void DoAdd(const TFSSpec& spec);
    // The Add command: a file chooser for several items.
    virtual void DoAddCmd();
    // Leaves one of each name; answers the names that were given more than once.
    virtual std::vector<TCFString> RemoveDuplicatesFromFSSpecArray(std::vector<TFSSpec>& specs);
    // On a photo disc: what the filter refuses leaves the builder again, and so do folders left empty.
    // Answers how many items went, and lists them (not the desktop's folder files).
    virtual int32_t RemoveFilteredFiles(std::vector<TFSSpec>& specs, CNavigationFilter* filter,
                                        std::vector<TFSSpec>& removed);
    // Items of the media browser: files of its libraries, folders and searches, TV recordings as packages
    // of their files.
    virtual void DropDataFromMediaBrowser(CDropData* data);
    // A TV recording: its file and the files beside it that belong to it, in a package named after it.
    virtual void AddRecordingFromMediaBrowser(const MediaBrowserItem& item, int32_t node);
    virtual int32_t MakeNewFolder(int32_t row, const TCFString& name);
    virtual int32_t AssureRootNode(int32_t node);
    // The row a drag over the list points at: a folder's own row, a file's folder; 0 outside the rows.
    int32_t FindInsertionPosition(const DragRef& drag) override;
    virtual int32_t FindDropRow(int32_t row);
    virtual void ShowMark(int32_t row);
    virtual void HideMark(int32_t row);
    int32_t GetDropMarkRow() const { return fDropMark; }
    // Moves the selected rows into the folder of row `row`; a move that cannot be made beeps.
    virtual void MoveSelectionToRow(int32_t row);
    // A drop of the pane's own rows, at the table's insertion index.
    void MoveSelection(STableIndex index) override;
    // The open folders among the selected rows (all rows with `all`) are closed; their directories kept.
    virtual void CloseDirectoriesInSelection(std::vector<CISODir*>& directories, bool all);
    virtual void BuildSelectionUniqueIDList(std::vector<int32_t>* ids, std::vector<int32_t>* nodes);

    // ---- commands
    virtual void DoClearSelection();
    virtual void AdjustNaming();
    // The info sheet of a node (0: the disc).
    virtual void DoInfo(int32_t node);
    virtual void DoRevealInFinder(int32_t node);
    virtual bool CanRevealInFinder(int32_t node);
    virtual void SelectDirectory(CISODir* directory);
    virtual void DoSetRTF(bool rtf, bool form2);
    // The list as text on the clipboard.
    virtual void DoCopy();
    void DoDblClick(int32_t row) override;

    // ---- renaming in place
    // Opens the name of the single selected row for editing, or closes an open edit committing it.
    virtual void ToggleInlineEdit();
    bool IsInlineEditing() const { return !fEditField.isNull(); }
    // Closes an open edit: a valid name is committed, a refused one keeps the edit open (false) unless
    // `discard`.
    virtual bool StopInlineEdit(bool discard);
    QLineEdit* GetEditField() const { return fEditField.data(); }
    // Renames a row's node through the builder's name checks; false when the name was refused.
    virtual bool SetIEItemTitle(int32_t row, const TCFString& name);
    virtual void RefreshAfterNodeNameChange(const tISOManagerNode& record);

    // The sorts of the header's columns: by name; by the Mac or PC flag (what is not on that file system
    // first), then by name; by size.
    static int CompareMacColumn(const CSortedFileListEntry& a, const CSortedFileListEntry& b,
                                FileListManager& model);
    static int ComparePCColumn(const CSortedFileListEntry& a, const CSortedFileListEntry& b,
                               FileListManager& model);
    static int CompareSizes(const CSortedFileListEntry& a, const CSortedFileListEntry& b,
                            FileListManager& model);

    // ---- the contextual menu: new folder, rename, remove, info
    static constexpr uint32_t kRenameCommand = uint32_t(platform::FourCharCode("Rnam"));
    static constexpr int32_t kNewFolderCommand = 25072;
    static constexpr int32_t kRemoveCommand = 25007;
    static constexpr int32_t kInfoCommand = 8216;
    QMenu* CopyContextualMenu(CGPoint where) override;
    bool ValidateHICommand(const HICommandExtended& command) override;
    OSStatus ProcessHICommand(HICommandExtended& command, views::HICallRef call,
                              TCarbonEvent& event) override;

    // ---- the table's operations
    // A click on a column title sorts by that column.
    void RebuildTable(bool) override;
    OSStatus TextInput(TCarbonEvent& event) override;
    void ToggleDisclosureAtIndex(STableIndex row, uint32_t modifiers) override;
    // Runs an edit that the event loop started; a failure is reported and the list shown afresh.
    void ReportFailures(const std::function<void()>& work);
    OSStatus SendTableEvent(uint32_t code, STableIndex row) override;
    void DrawEmptyTable(const QRegion& region, CGContext* context, const TRect& rect) override;
    void DrawDragInsertionMark(const QRegion& region, CGContext* context, int32_t index) override;
    bool DragLeave(const DragRef& drag) override;

protected:
    void RowsRebuilt() override;

private:
    static int CompareHybridColumn(const CSortedFileListEntry& a, const CSortedFileListEntry& b,
                                   FileListManager& model, bool mac);
    OSStatus HandleKey(TCarbonEvent& event);
    void MarkChanged();
    void PlaceEditField();

    CCollaborator fBroadcaster;
    IDataDiscOwner* fOwner = nullptr;
    int32_t fDropMark = -1;
    bool fShowHybrid = false;
    int32_t fRenaming = 0;  // renames under way, so each problem is reported once
    QPointer<QLineEdit> fEditField;
    int32_t fEditUniqueID = 0;
};
