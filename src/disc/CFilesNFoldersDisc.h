#pragma once

#include "disc/CDisc.h"

class CDataFilesNFolders;

// The plain data disc (type 13): one CD-ROM track whose ISO 9660 volume is built from files and folders.
// Files reach the volume's root through ChooseData.
class CFilesNFoldersDisc : public CDisc {
public:
    CFilesNFoldersDisc();
    CTrack* CreateNewDataTrack() override;
    // The volume of track 1; null when the track is gone.
    CDataFilesNFolders* GetFilesNFolders() const;
};
