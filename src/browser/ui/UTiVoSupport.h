#pragma once

#include "browser/ui/CMediaPreview.h"
#include "core/types/CNavigationFilter.h"
#include "export/launch/ExportLauncher.h"

// TiVo recordings on the desktop: the player that opens them (the desktop's default application for
// their type), the filter of the files it takes, and their preview, which hands the recording to it.
class CTiVoFileFilter : public CNavigationFilter {
public:
    // The desktop's player of TiVo recordings; invalid when none is set up.
    static ExportLauncher::DesktopApplication GetTiVoPlayer();
    // A player exists and the name ends in ".tivo", in any case.
    bool FileAccepted(const TFSSpec& file, const FInfo& finderInfo) override;
    bool AcceptDirectories() override { return true; }
    virtual TFSSpec GetFileSpecForPlaying(const TFSSpec& file) { return file; }
};

// A preview that hands its file to another program's player, the desktop's default application for the
// file's kind, and tells its owner the whole life of a preview at once. Without a player nothing
// happens, and the preview stays open until its owner closes it.
class CPlayerHandOffPreview : public CMediaPreview {
public:
    static constexpr uint32_t kPlayWithPlayer = 12;
    using CMediaPreview::CMediaPreview;
    bool CanPlay() const override { return true; }
    void DoShow(const QRect& from, const QRect& to) override;

protected:
    virtual ExportLauncher::DesktopApplication Player() const = 0;
    // The file the player is given for the preview's file.
    virtual TFSSpec FileToPlay() const = 0;
};

// Hands the recording to the TiVo player.
class CTiVoMediaPreview : public CPlayerHandOffPreview {
public:
    using CPlayerHandOffPreview::CPlayerHandOffPreview;

protected:
    ExportLauncher::DesktopApplication Player() const override { return CTiVoFileFilter::GetTiVoPlayer(); }
    TFSSpec FileToPlay() const override { return CTiVoFileFilter().GetFileSpecForPlaying(GetFile()); }
};

// The video player that came with the recorder's software, and the maker's transfer application:
// neither is part of this program, so nothing is installed and neither can be started.
namespace UTiVoSupport {

// True only once a player was found installed and ready.
bool IsInstalled();
// Looks for the player among the program's resources; marks it installed only when it is there.
void ValidateInstallation();
// Not available: throws -4, with nothing marked installed.
void Install();
void LaunchVideoPlayer();
void LaunchPellmar();

}  // namespace UTiVoSupport
