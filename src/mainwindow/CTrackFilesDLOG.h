#pragma once

#include "core/types/CVoidPtrArray.h"
#include "core/types/TFSSpec.h"
#include "disc/CTrack.h"
#include "framework/dialogs/CDLOGDialog.h"
#include "mainwindow/CTrackList.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class CButton;
class CDropData;

// The dialog both track-file dialogs share: a list of tracks made from files, edited in place, with Add,
// Remove and (for kinds that have them) Options buttons; files dropped on the list become tracks too.
class CTrackFilesDLOG : public CDLOGDirector {
public:
    static constexpr int32_t kItemRemove = 4;
    static constexpr int32_t kItemList = 6;
    static constexpr int32_t kItemOptions = 7;
    static constexpr int32_t cmdAddTrack = 25006;
    static constexpr int32_t cmdRemoveTrack = 25007;
    static constexpr int32_t cmdTrackOptions = 25019;
    // The most tracks a disc may have.
    static constexpr size_t kMaxTracks = 99;

    ~CTrackFilesDLOG() override;

    virtual void DoAcceptDropData(CDropData* data);
    // Adds the files at the position; stops with a beep once the list is full.
    virtual void DoAddFSSpecList(const std::vector<TFSSpec>& files, int32_t position);
    virtual void DoAddTrack() = 0;
    // A new track of the file's track (0 for the whole file).
    virtual CTrack* CreateTrack(const TFSSpec& file, int32_t trackIndex) = 0;
    virtual void DoRemoveTrack();
    virtual void DoTrackOptions() {}
    virtual void AdjustButtons();

    CTrackList* GetList() const { return fList; }
    // The rows the list has selected, 0-based, from the top.
    std::vector<int32_t> SelectedRows() const;
    // Selects a row, in addition to those selected with `extend`, and scrolls it into view.
    void SelectRow(int32_t row, bool extend);

    void ProviderChanged(CCollaborator* provider, int32_t reason, void* info) override;
    void DoCommand(int32_t command) override;

protected:
    // Makes the dialog and installs `list`, scrolling, in its list item, under a header of the titles
    // that the first four strings of `titles` hold, in the places of the rows' texts. The Options button
    // may be missing.
    void ITrackFilesDLOG(int16_t dlogID, CDirectorOwner* owner, CTrackList* list,
                         const CTrackList::RowPlaces& places, int16_t titles);
    // Shows the tracks and runs the dialog; true on OK.
    bool RunTrackFilesDLOG(const std::vector<CTrack*>& callersTracks, std::vector<CTrack*>* tracks);
    // The tracks of a file that become rows: 0 for the whole file; empty when the file is refused.
    virtual std::vector<int32_t> TrackIndexesOf(const TFSSpec& file) = 0;
    std::vector<CTrack*>* GetTracks() const { return fTracks; }
    // A new XA track whose data, of kind Data, takes the file's track; nothing is left when it fails.
    template <class Data>
    static CTrack* NewXATrack(const TFSSpec& file, int32_t trackIndex)
    {
        auto* data = new Data;
        auto track = std::make_unique<CXATrack>(data);
        data->UseFSSpec(&file, reinterpret_cast<void*>(intptr_t(trackIndex)));
        return track.release();
    }

private:
    // The tracks a file makes, at the position; false once one could not be made.
    bool AddFile(const TFSSpec& file, int32_t& position);
    bool IsCallersTrack(const CTrack* track) const;
    // The tracks and the list's rows change together.
    void InsertTrack(CTrack* track, int32_t position);
    CTrack* RemoveTrackAt(int32_t row);

    int16_t fDLOGID = 0;
    CTrackList* fList = nullptr;
    // The rows of the list, which owns it: the tracks in their order.
    TPtrArray<CTrack>* fRows = nullptr;
    std::vector<CTrack*> fCallersTracks;
    std::vector<CTrack*>* fTracks = nullptr;
    CButton* fRemove = nullptr;
    CButton* fOptions = nullptr;
    bool fBusy = false;
};
