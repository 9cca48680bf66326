#pragma once

#include "builders/UPhotoDiscLayout.h"
#include "disc/CDisc.h"

#include <filesystem>

class CDataFilesNFolders;

// A data disc of pictures that opens as a slideshow. While it is written its volume has the photo-disc
// layout (every item in "Photos", the slideshow and import applications, the Windows batch file, the
// background picture); after writing the user's layout is back. Subtype 12 makes the volume a hybrid,
// any other a Mac volume.
class CPhotoDisc : public CDisc {
public:
    static constexpr int32_t kHybridSubtype = 12;

    CPhotoDisc();

    // Adds a data track first when the disc has none, then makes its volume hybrid or Mac-only; the
    // image file type follows ('HImg' for a hybrid, else 'hImg').
    void SetDiscSubtype(int32_t subtype) override;
    CTrack* CreateNewDataTrack() override;
    void GetDescription(TCFString& name, TCFString& detail) override;

    // Where the bundled applications and the background picture are looked for.
    static std::filesystem::path DefaultResourceFolder();
    void SetResourceFolder(std::filesystem::path folder);

    // Lays the volume out as a photo disc, then prepares the tracks. A builder failure raises its code
    // and leaves the layout reached so far for DoneWriting to undo.
    void PrepareToWrite(CProgressIndicator* progress) override;
    // Puts the user's layout back; "Photos" goes only when we made it and it is empty again.
    void DoneWriting() override;

    // The open-on-mount preference travels with the project as "AutoOpenPhotoDiscWindow".
    void Save(CVeskoSaver& saver) override;
    void Open(CVeskoSaver& saver) override;

    CDataFilesNFolders* GetFilesNFolders() const;

private:
    std::filesystem::path fResources;
    UPhotoDiscLayout fLayout;
};
