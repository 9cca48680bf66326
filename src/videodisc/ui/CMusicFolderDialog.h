#pragma once

#include "core/threads/LPeriodical.h"
#include "videodisc/ui/VeskoAssetListEditor.h"

#include <cstdint>
#include <functional>

class TMovieView;
class V6TimeDisplay;
class VeskoMediaAssetMusicFolder;
struct MovieTimeInfo;

namespace musicfoldereditor {
using assetinfo::Command;
using assetinfo::View;

inline constexpr char kWindow[] = "MusicFolderEditor";
// String list 8117: the songs' tab, the hint above them, the pause menu's items 1 to 4 and 6.
constexpr int16_t kSongsTabTitle = 51;
constexpr int16_t kHint = 53;
constexpr int16_t kFirstPauseText = 54;
inline constexpr char kPositionPref[] = "playlist editor position";
inline constexpr char kSizePref[] = "playlist editor size";

constexpr THIViewID kPlayerAreaID = View("6AuW");
constexpr THIViewID kTimeID = View("6Tim");
constexpr THIViewID kRewindID = View("6FRw");
constexpr THIViewID kForwardID = View("6FFw");
constexpr THIViewID kPlayID = View("6Ply");
constexpr THIViewID kPauseID = View("6Pau");
constexpr THIViewID kStopID = View("6Stp");
constexpr THIViewID kMovieID = View("MMov");

constexpr uint32_t kCmdPreviousTrack = Command("6FRw");
constexpr uint32_t kCmdNextTrack = Command("6FFw");
constexpr uint32_t kCmdPlay = Command("6Ply");
constexpr uint32_t kCmdPause = Command("6Pau");
constexpr uint32_t kCmdStop = Command("6Stp");
// Sent again and again while the scan buttons are held.
constexpr uint32_t kCmdScanForward = 25054;
constexpr uint32_t kCmdScanBackward = 25055;

// CD frames of 1/75 second.
constexpr int32_t kFramesPerSecond = 75;
// Previous within the first 100 frames of a track goes to the track before.
constexpr int32_t kRestartWithin = 100;
// The display refreshes after more than this many ticks.
constexpr uint32_t kDisplayTicks = 5;
// A scan goes on while its steps come closer than this; it is early for its first ticks.
constexpr uint32_t kScanPauseTicks = 20;
constexpr uint32_t kScanEarlyTicks = 120;
constexpr uint32_t kScanStepTicks = 9;
// The pause between songs: seconds the menu's items stand for (5 and 6 are hidden).
constexpr int32_t kHiddenPauseItems = 2;

// Where a scan step lands: the track to go to (the current one when it stays), the frame in it, and
// whether playing stops there (the start of the first song, the end of the last).
struct ScanLanding {
    int32_t track = 1;
    int32_t frames = 0;
    bool stop = false;
    friend bool operator==(const ScanLanding&, const ScanLanding&) = default;
};
}  // namespace musicfoldereditor

// The sheet in which the user edits a music folder of a video disc: its songs in order, the pause
// between them, which song's picture is the disc menu's button, its information fields, and a player
// that plays the songs one after another with play, pause, stop, previous, next and scanning while a
// button is held, showing the track and its time. Every change of the songs reaches the folder at once.
class CMusicFolderDialog : public VeskoAssetListEditor, public LPeriodical {
public:
    CMusicFolderDialog();
    ~CMusicFolderDialog() override;

    static int32_t DoMusicFolderDialog(VeskoMediaAssetMusicFolder& folder, bool hasPrevious, bool hasNext);
    void IMusicFolderDialog(VeskoMediaAssetMusicFolder& folder, bool hasPrevious, bool hasNext);

    // ---- the pure rules of the sheet
    static int32_t SecondsForPauseItem(int32_t item);
    static int32_t PauseItemForSeconds(int32_t seconds);
    static int64_t Time90000ToSectors(int64_t time);
    // The track Previous goes to: the one before within the first 100 frames, else this one's start.
    static int32_t PreviousTrackFor(int32_t track, int32_t frames);
    // One scan step in CD frames.
    static int32_t ScanStepFrames(bool forward, bool playing, bool early, uint32_t ticksSinceLastStep);
    // Where `step` frames from `frames` of `track` (of `tracks`, the current one `length` frames long)
    // land; a step past either end goes into the neighbour by the overshoot, whose length `lengthOf`
    // tells.
    static musicfoldereditor::ScanLanding LandScanStep(int32_t track, int32_t tracks, int32_t frames,
                                                       int32_t step, int32_t length,
                                                       const std::function<int32_t(int32_t)>& lengthOf);

    // ---- the player
    virtual void DoStopPlaying();
    virtual void DoStartPlaying();
    virtual void GotoTrack(int32_t track, bool play);
    virtual void DoPreviousTrack();
    virtual void DoNextTrack();
    virtual void UpdatePlayerButtons();
    virtual void UpdatePlayerMovie();
    void SpendTime(const EventRecord& event) override;
    virtual void GetCurrentPlayerTime(MovieTimeInfo& info, int16_t* track, int32_t* frames);
    virtual void MovieTimeToTrackTime(MovieTimeInfo& info, int16_t* track, int32_t* frames);
    virtual void DoScanForward();
    virtual void DoScanBackward();
    virtual void Scan(bool forward);
    virtual void SelectCurrentlyPlayingTrack();
    virtual void GotoBeginningOfCurrentTrack();

    int32_t GetCurrentTrack() const { return fCurrentTrack; }
    int64_t GetCurrentTrackLength() const { return fCurrentTrackLength; }
    bool IsPlayingSongs() const { return fPlaying; }
    TMovieView* GetPlayer() const { return fPlayer; }

    // ---- the list
    void TrackPauseChanged();
    void MenuSlideChanged() override;
    void DoThumbNailClick() override;
    void SetMenuItem(STableIndex row) override;
    void DurationChosen(int32_t menuItem) override;
    void DoRemove() override;
    void DoAddFiles() override;
    void DoAcceptDropData(CDropData* drop, int32_t index) override;
    void TableSelectionChanged() override;
    void TableModeChanged() override;

    void Dawdle(int32_t* maxSleep) override;
    int32_t ProcessHICommand(uint32_t command) override;

    static int32_t GetRememberedTab() { return sRememberedTab; }

protected:
    bool HandleListKey(char character, const EventRecord& event) override;
    void TableDoubleClicked() override;
    void TableContentsChanged() override;
    int32_t DropIndex(const CDropData& drop, QWidget* target) override;
    void RefreshDescriptions() override;
    bool SelectAllEnabled() const override { return true; }
    bool TakesViewCommand(uint32_t command) const override;
    int32_t StoredTableMode() const override;
    void StoreTableMode(int32_t mode) override;

private:
    int32_t SongCount() const;

    VeskoMediaAssetMusicFolder* fFolder = nullptr;
    TMovieView* fPlayer = nullptr;
    CHIView fPlayButton;
    CHIView fPauseButton;
    V6TimeDisplay* fTimeDisplay = nullptr;
    uint32_t fLastDisplayTick = 0;
    uint32_t fScanStartTick = 0;
    uint32_t fLastScanTick = 0;
    bool fMovieOutdated = true;
    bool fPlaying = false;
    int32_t fCurrentTrack = 1;
    int64_t fCurrentTrackLength = 0;
    bool fChangingViewMode = false;
    static inline int32_t sRememberedTab = listeditor::kListTab;
};
