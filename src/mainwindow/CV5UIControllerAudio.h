#pragma once

#include "core/threads/LPeriodical.h"
#include "core/types/TFSSpec.h"
#include "mainwindow/CV5UIController.h"
#include "mainwindow/MainWindowShared.h"

#include <cstdint>
#include <memory>
#include <vector>

class CDisc;
class CProgressDLOG;
class CTrack;
class CTrackPlayer;
class CV5AudioPane;
class CXAudioTrackList;
class IAudioDiscDocument;
class IPlayerTrack;

// What became of the files of one addition: how many were tried and which were refused.
class CAddAudioTrackResult {
public:
    void AddAttempts(int32_t count) { fAttempts += count; }
    void Reject(const TFSSpec& file) { fRejected.push_back(file); }
    // The last refused file and the number refused; false when none was.
    bool LastRejectedFile(TFSSpec& file, int32_t& count) const
    {
        count = int32_t(fRejected.size());
        if (fRejected.empty())
            return false;
        file = fRejected.back();
        return true;
    }
    int32_t GetRejectedCount() const { return int32_t(fRejected.size()); }
    int32_t GetAttempts() const { return fAttempts; }

private:
    int32_t fAttempts = 0;
    std::vector<TFSSpec> fRejected;
};

// The mode controller of audio CDs: plays the tracks with the window's player buttons and time display,
// adds sound files from the file chooser and from drops, removes tracks and sets their pauses, extracts
// tracks into sound files, and keeps the pane's summary in step.
class CV5UIControllerAudio : public CV5UIController, public LPeriodical {
public:
    static constexpr int32_t cmdClear = 21;
    static constexpr int32_t cmdTrackInfoSecondPage = 8216;
    static constexpr int32_t cmdUndo = 16;
    static constexpr int32_t cmdTextMarkers = 23105;
    static constexpr int32_t cmdNumericMarkers = 23106;
    static constexpr int32_t cmdTrackInfo = 23109;
    static constexpr int32_t cmdDetailedTime = 23110;
    static constexpr int32_t cmdNormalize = 23111;
    static constexpr int32_t cmdClearCrossfades = 23112;
    static constexpr int32_t cmdClearEffects = 23113;
    static constexpr int32_t cmdFirstPause = 23200;
    static constexpr int32_t cmdLastPause = 23400;
    static constexpr int32_t cmdStopThenPass = 25002;
    static constexpr int32_t cmdAdd = 25006;
    static constexpr int32_t cmdRemove = 25007;
    static constexpr int32_t cmdPlay = 25008;
    static constexpr int32_t cmdPlayPause = 25009;
    static constexpr int32_t cmdStop = 25013;
    static constexpr int32_t cmdPreviewFromStart = 25052;
    static constexpr int32_t cmdScanForward = 25054;
    static constexpr int32_t cmdScanBackward = 25055;
    static constexpr int32_t cmdNextTrack = 25056;
    static constexpr int32_t cmdPreviousTrack = 25057;
    static constexpr int32_t cmdPreviewSelection = 25061;
    static constexpr int32_t cmdExtract = 25079;
    static constexpr int32_t cmdExportTracks = 25083;
    static constexpr int32_t cmdLookUpCDInfo = 25085;
    static constexpr int32_t cmdTrackInfoFirstPage = 25093;
    static constexpr int32_t cmdSubmitCDInfo = 25095;

    static constexpr int16_t kMaxTracks = 99;
    static constexpr int32_t kAppend = 2147483647;
    static constexpr int32_t kRestartAfterSectors = 149;
    static constexpr int32_t kScanBackFromEnd = 30;

    // Texts.
    static constexpr int16_t kStrings = 8101;
    static constexpr int16_t kStrDiscFull = 17;
    static constexpr int16_t kStrPlay = 20;
    static constexpr int16_t kStrPause = 21;
    static constexpr int16_t kStrNoAudioInItem = 73;
    static constexpr int16_t kStrNoAudioInItems = 104;
    static constexpr int16_t kResultStrings = 202;
    static constexpr int16_t kStrOneRejected = 61;
    static constexpr int16_t kStrSomeRejected = 62;
    static constexpr int16_t kStrAllRejected = 63;
    static constexpr int16_t kExtractStrings = 8151;
    static constexpr int16_t kStrExtractMenu = 1;
    static constexpr int16_t kStrExtractTitle = 2;
    static constexpr int16_t kStrExtractNoRoom = 3;
    static constexpr int16_t kStrExtractingTrack = 4;
    static constexpr int16_t kStrExtractPrompt = 5;
    static constexpr int16_t kStrExtractFailed = 6;
    static constexpr int16_t kStrNotReadable = 7;
    static constexpr int16_t kStrNormalizeTitle = 8;
    static constexpr int16_t kStrNormalizing = 9;

    // The buttons the audio controller takes over.
    static const uint32_t kButtons[5];

    CV5UIControllerAudio(CV5Document& document, IAudioDiscDocument& disc);
    ~CV5UIControllerAudio() override;

    virtual void AdjustButtons();
    virtual void AdjustPlayerButtons(bool force);
    void SpendTime(const EventRecord& event) override;
    virtual void PlayerTime();
    virtual CXAudioTrackList* GetTrackList();
    virtual CDisc* GetDisc();
    virtual CV5AudioPane* GetT5AudioPane();

    void ProviderChanged(CCollaborator* provider, int32_t reason, void* info) override;
    void DoKeyDown(char character, uint8_t keyCode, const EventRecord& event) override;
    void DoCommand(int32_t command) override;
    void Dawdle(int32_t* maxSleep) override;
    void UpdateMenus() override;
    int32_t ProcessHICommand(uint32_t command) override;
    CPane* SwapIn() override;
    void SwapOut(bool destroy) override;
    void UpdateFormatsDrawer() override;
    void DisableUIForWriting() override;
    void RefreshContentsPane() override;
    void Resume() override;
    void PrepareToPreCache() override;
    void DoSimulateDrop(CDropData* drop, int where) override;
    bool MediaBrowserCanAddItems(int32_t kind) override { return kind != 7; }

    // Playing. Track -1 is the selection, 0 the first track; with `start` the player plays, else it
    // stands at the position.
    void StartPlaying(int16_t track, bool start, int32_t position);
    void PausePlaying();
    void StopPlaying();
    void DoPreview(bool fromStart);
    void DoSkipTrack(bool forward);
    void DoScan(bool forward);
    void UpdateTimeDisplay();
    CTrackPlayer* GetPlayer() const { return fPlayer.get(); }
    bool IsPlaying() const;
    int16_t GetShownTrack() const { return fCurrentTrack; }
    int32_t GetShownPosition() const { return fPosition; }

    // Tracks.
    int16_t GetTrackNumber(CTrack* track);
    int16_t GetPlayerTrackNumber();
    // The number of selected rows that can be extracted; their track numbers go to `out` when given.
    int32_t GetTracksToExtract(ShortVector* out);
    void DoSetPause(int32_t sectors);
    void DoRemoveTracks();
    // Adds the files as tracks before track `position` + 1 (0-based position, clamped).
    void DoAddTFSSpecList(std::vector<TFSSpec> files, int32_t position, CAddAudioTrackResult& result,
                          bool sort);
    void DoAddFiles();
    void DoAcceptDropData(CDropData* drop);
    void DisplayAddAudioTrackResults(const CAddAudioTrackResult& result);
    void DoExtractAudio();
    // Exports the selected tracks into sound files of a format the user picks in the panel.
    void DoExportTracks();
    // The progress window of copying tracks into `target` (a folder when `several`), once its volume has
    // room for them as the disc holds them; null, after the message of that string, when it has not. It
    // is hidden when dropped.
    struct HideAndDelete {
        void operator()(CProgressDLOG* dialog) const;
    };
    using ShownProgress = std::unique_ptr<CProgressDLOG, HideAndDelete>;
    ShownProgress ShowTrackCopyProgress(CDisc& disc, const ShortVector& tracks, const TFSSpec& target,
                                        bool several, int16_t spaceList, int16_t spaceIndex);
    // The extracted file takes the place of the track at `index`, with its pause; when the file cannot
    // be added the old track stays and the failure is thrown.
    void ReplaceExtractedTrack(const TFSSpec& file, int16_t index);
    void DoNormalize();
    void DoClearCrossfades();
    void DoClearEffects();
    void DoTrackInfo(bool secondPage);
    bool CanLookUpCDInfo();
    bool CanSubmitCDInfo();
    void DoLookUpCDInfo();
    void DoSubmitCDInfo();

    bool IsSummaryDirty() const { return fSummaryDirty; }

private:
    // A track made from a sound file; null, with the file refused in `result`, when no reader takes it.
    CTrack* AddAudioTrack(CDisc* disc, const TFSSpec& file, int32_t position, int32_t* added,
                          CAddAudioTrackResult* result);
    void UpdateSummary();
    void MarkDiscChanged();
    void SelectRowsOf(int32_t first, int32_t count);
    void TellNoAudio(const std::vector<TFSSpec>& items);
    IPlayerTrack* PlayerTrackFor(CTrack* track);
    // Makes the player if there is none and puts it at the position of the track, stopped.
    void StartPlayer(CTrack* item, int32_t position);
    // Stops the player and lets it go, with its meter.
    void DropPlayer();

    class MeterBridge;

    IAudioDiscDocument& fDisc;
    bool fInBatch = false;
    bool fSummaryDirty = true;
    bool fPlaying = false;
    std::unique_ptr<IPlayerTrack> fPlayerTrack;
    std::unique_ptr<MeterBridge> fMeter;
    std::unique_ptr<CTrackPlayer> fPlayer;
    int16_t fCurrentTrack = 0;
    int32_t fPosition = 0;
    CDisc* fDependedDisc = nullptr;
};
