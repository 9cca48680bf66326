#pragma once

#include "core/types/TCFString.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

class CHFSBuilder;

// The names of the files a photo disc carries, and of the batch file a slideshow disc starts on Windows.
inline constexpr const char* kSlideShowApp = "Slideshow.app";
inline constexpr const char* kAddtoiPhotoApp = "Add to iPhoto.app";
inline constexpr const char* kPhotoArchive = "Photos";
inline constexpr const char* kDefaultBackground = "PhotoDiscBackground.png";
inline constexpr const char* kAutorunBatApp = "autorun.bat";
inline constexpr const char* kSlideshowBatApp = "slideshow.bat";

// The layout a photo disc has while it is written: every item of the volume inside "Photos", the
// slideshow and import applications for the Mac side, a batch file that Windows starts through
// AUTORUN.INF to show the pictures, and a background picture for the disc's window. Restore puts the
// user's layout back.
class UPhotoDiscLayout {
public:
    // Where the bundled applications and the background picture are; a missing one is skipped.
    explicit UPhotoDiscLayout(std::filesystem::path resources) : fResources(std::move(resources)) {}

    static const TCFString& PhotoFolderName();
    static const TCFString& BatchFileName();
    static const TCFString& SlideshowAppName();
    static const TCFString& ImportAppName();
    static const TCFString& BackgroundPictureName();
    // The batch file, CR LF line ends, 7-bit text.
    static const std::string& BatchFileText();

    // Lays the volume out for writing. A builder failure raises LException with its code; the steps done
    // so far stay, and Restore undoes them. A builder without a root is left alone.
    void Apply(CHFSBuilder& builder);
    // Moves the items back into the root and takes our additions out. "Photos" goes only when this
    // layout made it and it is empty again: a folder of the user's, or one still holding an item that
    // could not move back, is kept.
    void Restore(CHFSBuilder& builder);

    bool MadePhotoFolder() const { return fMadePhotoFolder; }

private:
    void AddBundled(CHFSBuilder& builder, const TCFString& name);

    std::filesystem::path fResources;
    std::vector<uint32_t> fMoved;  // unique ids of the items moved into "Photos"
    bool fMadePhotoFolder = false;
    bool fApplied = false;
    bool fSetBackground = false;
};
