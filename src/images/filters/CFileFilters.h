#pragma once

#include "core/types/CNavigationFilter.h"

// Pictures: for the data-disc builder and the media preview. Shows no folders.
class CImageFileFilter : public CNavigationFilter {
public:
    bool FileAccepted(const TFSSpec& file, const FInfo& finderInfo) override;
    bool AcceptDirectories() override { return false; }
};

// Movies and sounds: for the media browser's folder sources and the preview. Shows no folders.
class CQuickTimeFileFilter : public CNavigationFilter {
public:
    bool FileAccepted(const TFSSpec& file, const FInfo& finderInfo) override;
    bool AcceptDirectories() override { return false; }
};

// DVD-Video sources: an IFO file, a VIDEO_TS folder, a volume that holds one, or an image of 2048-byte
// sectors whose volume holds VIDEO_TS/VIDEO_TS.IFO.
class CIfoFilter : public CNavigationFilter {
public:
    bool FileAccepted(const TFSSpec& file, const FInfo& finderInfo) override;
};

// ISO 9660 sources: anything on an ISO 9660 volume, or an ISO 9660 image file.
class CISOFilter : public CNavigationFilter {
public:
    bool FileAccepted(const TFSSpec& file, const FInfo& finderInfo) override;
};

// Disc images for the merge mode's file chooser: the general disc-image filter's answer.
class CVeskoImageFileFilter : public CNavigationFilter {
public:
    bool FileAccepted(const TFSSpec& file, const FInfo& finderInfo) override;
};
