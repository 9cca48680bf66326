#pragma once

#include "authoring/vcd/UVideoStills.h"
#include "authoring/vcd/VideoMenuPage.h"
#include "core/types/TFSSpec.h"

#include <cstdint>

class CPSFile;
class IVCDPictureAssets;
struct tVideoMenuMeasurements;

// Makes the Video CD menu pictures of an asset list: for every item a normal and a dimmed picture of
// the page that holds it, written as movies into a folder, from the current theme's main-menu layout.
class CVideoMenuGenerator {
public:
    explicit CVideoMenuGenerator(UVideoStills::EStillSettings s);
    virtual ~CVideoMenuGenerator();
    CVideoMenuGenerator(const CVideoMenuGenerator&) = delete;
    CVideoMenuGenerator& operator=(const CVideoMenuGenerator&) = delete;

    // Appends to `out` two movie items per item, normal first; with `lastExcluded` the list's last
    // item gets no pictures. A missing theme, theme file or layout throws 'nilP'.
    virtual void GenerateMenus(IVCDPictureAssets* list, const TFSSpec& folder, IVCDPictureAssets& out,
                               bool lastExcluded);
    virtual TFSSpec GenerateAMenu(IVCDPictureAssets* list, int32_t item, bool dim, bool lastExcluded);
    virtual TFSSpec BuildPicture(IVCDPictureAssets* list, int32_t selected, bool dim, int32_t first,
                                 int32_t last, bool backward, bool forward);

    // Uses this layout and theme file in place of the current theme's.
    void SetTheme(const tVideoMenuMeasurements* layout, const CPSFile* file);

private:
    UVideoStills::EStillSettings fStillSetting = UVideoStills::kVCDMixedResNTSC;
    TFSSpec fFolder;
    const tVideoMenuMeasurements* fLayout = nullptr;
    const CPSFile* fThemeFile = nullptr;
};
