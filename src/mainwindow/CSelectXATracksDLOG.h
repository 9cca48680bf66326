#pragma once

#include "mainwindow/CTrackFilesDLOG.h"

#include <functional>

// The list of the XA tracks dialog: one row per track with its number, name, length and sector size.
class CXATrackList : public CTrackList {
public:
    static constexpr RowPlaces kPlaces{16, 25, 126, 96, 35, 11};
    // The texts of a 0-based row as drawn.
    static std::vector<QString> RowTexts(CTrack& track, int32_t row);
    void DrawCell(Point cell, const LongRect& rect) override;
};

// Edits the list of Mode 2 image tracks of a disc in place.
class CSelectXATracksDLOG : public CTrackFilesDLOG {
public:
    static constexpr int16_t kDLOG = 1013;

    // Where the dialog asks for a file to add; answers false when none was chosen. The standard one
    // asks with the desktop's file chooser.
    using FileChooser = std::function<bool(TFSSpec& file)>;
    static bool AskForImageFile(TFSSpec& file);

    ~CSelectXATracksDLOG() override;

    void ISelectXATracksDLOG(CDirectorOwner* owner);
    // `callersTracks` were in the list when it opened: removing them never deletes them. True on OK.
    virtual bool DoSelectXATracksDLOG(const std::vector<CTrack*>& callersTracks,
                                      std::vector<CTrack*>* tracks);
    void DoAddTrack() override;
    // A new XA track of the file's track (0 for the whole file).
    CTrack* CreateTrack(const TFSSpec& file, int32_t trackIndex) override;
    void DoTrackOptions() override;

    void SetFileChooser(FileChooser chooser) { fChooser = std::move(chooser); }

protected:
    // Each data track of a multi-track image, else the whole file.
    std::vector<int32_t> TrackIndexesOf(const TFSSpec& file) override;

private:
    FileChooser fChooser = &AskForImageFile;
};
