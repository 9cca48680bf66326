#pragma once

#include "disc/CDisc.h"

// Disc kinds that this product never creates (the disc factory answers null for their types). They keep
// their fields and answer their callers; what they would add to a write is not available.

// An audio CD.
class CAudioDisc : public CDisc {
public:
    CAudioDisc();
};

// A CD-ROM of one files-and-folders track, or of an image file.
class CCDROMDisc : public CDisc {
public:
    CCDROMDisc();
    CTrack* CreateNewDataTrack() override;
    // The image file the disc was made from; false when it has none.
    bool GetFSSpec(TFSSpec& file) const { return GetImageFile(file); }
    // Adds a Mode 2 track after the data tracks holding track number `track` (carried in the pointer) of
    // a cue/bin or Nero image; when the file cannot be used it throws and adds nothing.
    void AddXATrack(const TFSSpec* file, void* track);
};

// A disc with a Mac volume and an ISO 9660 volume side by side.
class CHybridDisc : public CDisc {
public:
    CHybridDisc();
    // Choosing the Mac half asks the user: kErrUnimplemented without the window layer.
    void ChooseMac();
    // Adds a file or folder to the ISO half (track 2).
    void ChooseISO(TFSSpec* file, void* which);
    void GetMacDescription(TCFString& name, TCFString& line1, TCFString* line2);
    void GetISODescription(TCFString& name, TCFString& line1, TCFString* line2);
};
