#pragma once

#include "core/types/TFSSpec.h"
#include "framework/dialogs/CDLOGDialog.h"
#include "framework/views/CPane.h"

#include <cstdint>
#include <functional>
#include <vector>

class CButton;
class CDropData;
class CTrack;
class QTreeWidget;

// The list of the XA tracks dialog: one row per track with its number, name, length and sector size.
// A plain tree widget stands in for the toolkit's track list until that exists.
class CXATrackList : public CPane {
public:
    static constexpr int32_t kSelectionChanged = int32_t(0x54414230);  // 'TAB0'

    void IXATrackList(CView* enclosure, CBureaucrat* supervisor, std::vector<CTrack*>* tracks);
    void SetTracks(std::vector<CTrack*>* tracks);
    // Rebuilds the rows from the tracks.
    void Refresh() override;
    std::vector<int32_t> SelectedRows() const;
    void SelectRow(int32_t row, bool extend);
    void DeselectAll();
    void SetDoubleClickCmd(int32_t command) { fDoubleClickCmd = command; }
    QTreeWidget* GetTree() const { return fTree; }
    // The texts of a row's cells.
    static std::vector<QString> CellTexts(CTrack& track, int32_t row);

protected:
    QWidget* MakeWidget(QWidget* parent) override;

private:
    std::vector<CTrack*>* fTracks = nullptr;
    QTreeWidget* fTree = nullptr;
    int32_t fDoubleClickCmd = 0;
};

// Edits the list of Mode 2 image tracks of a disc in place.
class CSelectXATracksDLOG : public CDLOGDirector {
public:
    static constexpr int16_t kDLOG = 1013;
    static constexpr int32_t kItemRemove = 4;
    static constexpr int32_t kItemList = 6;
    static constexpr int32_t kItemOptions = 7;
    static constexpr int32_t cmdAddTrack = 25006;
    static constexpr int32_t cmdRemoveTrack = 25007;
    static constexpr int32_t cmdTrackOptions = 25019;
    // The most tracks a disc may have.
    static constexpr size_t kMaxTracks = 99;

    // Where the dialog asks for a file to add; answers false when none was chosen. The standard one
    // asks with the desktop's file chooser.
    using FileChooser = std::function<bool(TFSSpec& file)>;
    static bool AskForImageFile(TFSSpec& file);

    ~CSelectXATracksDLOG() override;

    void ISelectXATracksDLOG(CDirectorOwner* owner);
    // `callersTracks` were in the list when it opened: removing them never deletes them. True on OK.
    virtual bool DoSelectXATracksDLOG(const std::vector<CTrack*>& callersTracks,
                                      std::vector<CTrack*>* tracks);
    virtual void DoAcceptDropData(CDropData* data);
    // Adds the files at the position, each image track by track; stops with a beep once the list is full.
    virtual void DoAddFSSpecList(const std::vector<TFSSpec>& files, int32_t position);
    virtual void DoAddTrack();
    // A new XA track of the file's track (0 for the whole file).
    virtual CTrack* CreateTrack(const TFSSpec& file, int32_t trackIndex);
    virtual void DoRemoveTrack();
    virtual void DoTrackOptions();
    virtual void AdjustButtons();

    void SetFileChooser(FileChooser chooser) { fChooser = std::move(chooser); }
    CXATrackList* GetList() const { return fList; }

    void ProviderChanged(CCollaborator* provider, int32_t reason, void* info) override;
    void DoCommand(int32_t command) override;

private:
    // The tracks a file makes, at the position; false once one could not be made.
    bool AddFile(const TFSSpec& file, int32_t& position);
    bool IsCallersTrack(const CTrack* track) const;

    CXATrackList* fList = nullptr;
    std::vector<CTrack*> fCallersTracks;
    std::vector<CTrack*>* fTracks = nullptr;
    CButton* fRemove = nullptr;
    CButton* fOptions = nullptr;
    bool fBusy = false;
    FileChooser fChooser = &AskForImageFile;
};
