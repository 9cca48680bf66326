#pragma once

#include "browser/ui/folders/CFolderSource.h"

// The user's Movies folder and two levels of folders in it, with their movies and movie projects.
class CMediaBrowserMovieFolderSource : public CFolderSource {
public:
    static constexpr int32_t kDepth = 2;

    CMediaBrowserMovieFolderSource();

    static TIconRef GetSourceIconS();
    EMediaSourceApplication SourceType() const override { return kMediaSourceMovieFolders; }
    TIconRef GetSourceIcon() override { return GetSourceIconS(); }
    TCFString GetSourceName() override;
    bool ItemHasThumbnail(Int64) override { return true; }
    uint32_t GetThumbnailCreatorKey() override { return kThumbnailKeyMovieFolders; }
};
