#pragma once

#include "disc/CDisc.h"

class CMergeMacDiskWithISO;

// The merged disc (type 29): one data track that reads as ISO 9660 everywhere and as a Mac volume on a
// Mac. ChooseData(file, which) fills a source: which not null the Mac image, null the ISO image.
class CImageMergeDisc : public CDisc {
public:
    CImageMergeDisc();
    // The disc's one track is made with it; no other data track is added.
    CTrack* CreateNewDataTrack() override { return nullptr; }
    bool IsReadyToWrite() override;

    // What a file offered for a source holds. They read the file and never throw.
    static bool IsBinCueImage(const TFSSpec& file, TFSSpec* bin);
    static bool IsMacImage(const TFSSpec& file);
    static bool IsISOImage(const TFSSpec& file);
    // An ISO 9660 and a Mac volume in one file already: a merge gains nothing.
    static bool IsHybridImage(const TFSSpec& file);

    void GetMacDescription(TCFString& name, TCFString& detail, TCFString* more);
    void GetISODescription(TCFString& name, TCFString& detail, TCFString* more);
    void GetTotalSize(TCFString& text);
    bool GetMacFSSpec(TFSSpec& file);
    bool GetISOFSSpec(TFSSpec& file);
    void RestoreImagesChangedFlag(bool changed);

    // Track 1's data; null when a damaged project left none.
    CMergeMacDiskWithISO* GetMerge() const;
};
