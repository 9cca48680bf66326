#pragma once

#include "browser/ui/UTiVoSupport.h"
#include "core/types/CNavigationFilter.h"
#include "export/launch/ExportLauncher.h"

// The TV recorder's files on the desktop: its player (the desktop's default application for recorder
// recordings), the files that belong to it, and which of them the player opens for a given one.
class CKavriFileFilter : public CNavigationFilter {
public:
    static constexpr const char* kRecordingType = "application/x-kavri-recording";

    // Invalid when the desktop has no player for recordings.
    static ExportLauncher::DesktopApplication GetKavriPlayer();
    // Only when the player exists: the recorder's own files (".kavri", ".kavrir", ".kavrii",
    // ".kavrip"), files inside a recording package (a folder named ".kavri"), and files beside a
    // recording's property list.
    bool FileAccepted(const TFSSpec& file, const FInfo& finderInfo) override;
    bool AcceptDirectories() override { return true; }
    // The recorder's file itself, the package that holds it, or the property list beside it; invalid
    // for a file that is none of them.
    virtual TFSSpec GetFileSpecForPlaying(const TFSSpec& file);
};

// Hands a recording to the recorder's player.
class CKavriMediaPreview : public CPlayerHandOffPreview {
public:
    using CPlayerHandOffPreview::CPlayerHandOffPreview;

protected:
    ExportLauncher::DesktopApplication Player() const override { return CKavriFileFilter::GetKavriPlayer(); }
    TFSSpec FileToPlay() const override { return CKavriFileFilter().GetFileSpecForPlaying(GetFile()); }
};
