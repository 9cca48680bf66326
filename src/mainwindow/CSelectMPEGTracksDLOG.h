#pragma once

#include "core/types/TCFString.h"
#include "mainwindow/CTrackFilesDLOG.h"
#include "platform/windowing/Choosers.h"

#include <functional>

class CDialogText;

// The list of the MPEG tracks dialog: one row per track with its number, name, kind and size.
class CMPEGTrackList : public CTrackList {
public:
    static constexpr RowPlaces kPlaces{16, 25, 136, 106, 40, 11};
    // The texts of a 0-based row as drawn.
    static std::vector<QString> RowTexts(CTrack& track, int32_t row);
    void DrawCell(Point cell, const LongRect& rect) override;
};

// Edits the MPEG movie tracks of a Video CD in place, and the disc's name with them. Folders are
// refused with a beep, as are files that hold no MPEG stream.
class CSelectMPEGTracksDLOG : public CTrackFilesDLOG {
public:
    static constexpr int16_t kDLOG = 8240;
    static constexpr int32_t kItemName = 8;

    // Where the dialog asks for files to add; answers false when none were chosen. The standard one
    // asks with the desktop's file chooser, for several MPEG files at once.
    using FilesChooser = std::function<bool(std::vector<TFSSpec>& files)>;
    static bool AskForMPEGFiles(std::vector<TFSSpec>& files);
    // The chooser's filter: the extensions MPEG movies come with.
    static LFileTypeList MPEGFileTypes();

    ~CSelectMPEGTracksDLOG() override;

    void ISelectMPEGTracksDLOG(CDirectorOwner* owner);
    // `callersTracks` were in the list when it opened: removing them never deletes them. The name field
    // shows `name` and gives it back on OK. True on OK.
    virtual bool DoSelectMPEGTracksDLOG(const std::vector<CTrack*>& callersTracks,
                                        std::vector<CTrack*>* tracks, TCFString& name);
    void DoAddTrack() override;
    // A new XA track whose data is the MPEG file.
    CTrack* CreateTrack(const TFSSpec& file, int32_t trackIndex) override;

    void SetFilesChooser(FilesChooser chooser) { fChooser = std::move(chooser); }
    CDialogText* GetNameField() const { return fName; }

protected:
    // The whole file, when it is an MPEG file and not a folder.
    std::vector<int32_t> TrackIndexesOf(const TFSSpec& file) override;

private:
    CDialogText* fName = nullptr;
    FilesChooser fChooser = &AskForMPEGFiles;
};
