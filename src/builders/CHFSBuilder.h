#pragma once

#include "builders/CISOBuilder.h"

// The tree and settings of a Mac volume (HFS, HFS+ or a hybrid with ISO 9660). The tree works as the ISO
// builder's; writing an HFS volume is not available, so PrepareToBuild refuses with kErrUnimplemented.
class CHFSBuilder : public CISOBuilder {
public:
    // File-system types.
    enum : uint8_t { kHFS = 1, kHFSHybrid = 2, kHFSPlus = 3, kHFSPlusHybrid = 4 };

    explicit CHFSBuilder(uint8_t fileSystemType = kHFSPlus);

    uint8_t GetFileSystemType() const override { return fFileSystemType; }
    // Types 1 to 4; kErrParam otherwise.
    void SetFileSystemType(uint8_t type);
    uint8_t GetTargetFileSystem() const override { return 1; }
    bool GetIsHybrid() const { return fFileSystemType == kHFSHybrid || fFileSystemType == kHFSPlusHybrid; }
    void SetIsHybrid(bool hybrid);
    bool GetIsPhotoDisc() const { return fPhotoDisc; }
    void SetIsPhotoDisc(bool photo) { fPhotoDisc = photo; }
    bool GetIsMP3Disc() const { return fMP3Disc; }
    void SetIsMP3Disc(bool mp3) { fMP3Disc = mp3; }
    // The program that AUTORUN.INF starts. With `lookUp` the path is taken as a path in the tree and
    // stored in the DOS form of its ISO names; without, as it is.
    void SetWindowsAutorunAppPath(const TCFString& path, bool lookUp);
    TCFString GetWindowsAutorunAppPath(bool* isSet = nullptr) const;
    // The Finder window of the volume's root: its view (1 icons, 2 list, 3 columns), its background (1
    // none, 2 a colour, 3 a picture) with colour and picture, and the volume's own icon as the bytes of
    // an icon family (empty: the standard one).
    uint8_t GetRootView() const { return fRootView; }
    void SetRootView(uint8_t view) { fRootView = view; }
    uint8_t GetBackgroundOption() const { return fBackgroundOption; }
    void SetBackgroundOption(uint8_t option) { fBackgroundOption = option; }
    std::array<uint16_t, 3> GetBackgroundColor() const { return fBackgroundColor; }
    void SetBackgroundColor(const std::array<uint16_t, 3>& rgb) { fBackgroundColor = rgb; }
    const TFSSpec& GetBackgroundPictureSpec() const { return fBackgroundPicture; }
    void SetBackgroundPictureSpec(const TFSSpec& picture) { fBackgroundPicture = picture; }
    const std::vector<uint8_t>& GetCustomIcon() const { return fCustomIcon; }
    void SetCustomIcon(std::vector<uint8_t> family) { fCustomIcon = std::move(family); }
    // Take the Finder's desktop files and the background picture file out of the root.
    void RemoveDesktopFiles();
    void RemoveBackgroundPictureFile();
    // The volume's counts: folders, files, allocation blocks and the catalog size in blocks.
    void GetHFSPlusTreeInfo(int32_t& folders, int32_t& files, int32_t& blocks, int32_t& catalogBlocks,
                            CISODir* dir);

    void PrepareToBuild(CProgressIndicator* progress) override;

private:
    uint8_t fFileSystemType = kHFSPlus;
    bool fPhotoDisc = false;
    bool fMP3Disc = false;
    TCFString fAutorunPath;
    bool fAutorunSet = false;
    uint8_t fRootView = 1;
    uint8_t fBackgroundOption = 1;
    std::array<uint16_t, 3> fBackgroundColor{0xFFFF, 0xFFFF, 0xFFFF};
    TFSSpec fBackgroundPicture;
    std::vector<uint8_t> fCustomIcon;
};
