/*
 * Runs the audio disc mode of the main window: plays the disc's tracks, adds, removes, extracts
 * and exports them, and keeps buttons, menus, time display and summary in step. Menu commands and
 * keys go through DoCommand, the formats drawer's controls through ProcessHICommand, and notices
 * of the track list and the disc's track array through ProviderChanged. Playing is polled: SwapIn
 * starts the idling, SpendTime steps the player in PlayerTime, and that starts the next track when
 * one has ended. Edits of the disc end in MarkDiscChanged, which leaves fSummaryDirty for a later
 * idle step. SwapIn and SwapOut belong in pairs, as they begin and end the idling and the
 * dependency on the track array. Rows count from 0, track numbers from 1.
 */
#include "mainwindow/CV5UIControllerAudio.h"

#include "audio/files/USoundFileHeaders.h"
#include "audio/player/CTrackPlayer.h"
#include "audio/player/IPlayerTrack.h"
#include "audio/player/ISoundLevelMeter.h"
#include "audio/sources/CTOC.h"
#include "audio/sources/UCDDriverPool.h"
#include "audio/sources/UTitlePool.h"
#include "core/Failure.h"
#include "core/LException.h"
#include "core/Log.h"
#include "core/ScopeExit.h"
#include "core/prefs/CVeskoPrefs.h"
#include "core/types/UFSSpec.h"
#include "core/types/UHFS.h"
#include "core/ui/UCarbon.h"
#include "core/ui/UMessenger.h"
#include "core/ui/UVeskoGUI.h"
#include "disc/CDataAudio.h"
#include "disc/CDataSound.h"
#include "disc/CDisc.h"
#include "disc/UDisc.h"
#include "export/tracks/CTrackExporter.h"
#include "export/ui/VeskoAudioExportSettings.h"
#include "framework/app/CBartender.h"
#include "framework/app/Globals.h"
#include "images/filters/UFolderContents.h"
#include "mainwindow/CProgressDLOG.h"
#include "mainwindow/CV5AudioPane.h"
#include "mainwindow/CXAudioTrackList.h"
#include "mainwindow/IAudioDiscDocument.h"
#include "mainwindow/StSetBusy.h"
#include "mainwindow/URecordingSound.h"
#include "mainwindow/VeskoAudioInfoDialog.h"
#include "platform/Errors.h"
#include "platform/windowing/Choosers.h"
#include "platform/windowing/Events.h"
#include "views/controls/V8VUMeterView.h"
#include "views/dnd/CDropArea.h"
#include "views/hiview/TViewRegistrar.h"
#include "views/skins/V6TimeDisplay.h"

#include <QApplication>
#include <QSaveFile>

#include <algorithm>
#include <utility>

namespace {

using platform::FourCharCode;

constexpr uint32_t kAddButton = uint32_t(FourCharCode("6Add"));
constexpr uint32_t kRemoveButton = uint32_t(FourCharCode("6Rmv"));
constexpr uint32_t kInfoButton = uint32_t(FourCharCode("6Inf"));
constexpr uint32_t kExportButton = uint32_t(FourCharCode("6Exp"));
constexpr uint32_t kPlayButton = uint32_t(FourCharCode("6Ply"));
constexpr uint32_t kPauseButton = uint32_t(FourCharCode("6Pau"));
constexpr uint32_t kTimeDisplay = uint32_t(FourCharCode("6Tim"));
constexpr uint32_t kStereoModeControl = uint32_t(FourCharCode("3SOM"));
constexpr uint32_t kAudioFormatControl = uint32_t(FourCharCode("AC_3"));
constexpr uint32_t kCDTextControl = uint32_t(FourCharCode("CDTX"));
constexpr uint32_t kDiscSettingsControl = uint32_t(FourCharCode("DiSe"));
constexpr uint32_t kTVFormatControl = uint32_t(FourCharCode("TVFt"));
constexpr uint32_t kDRCControl = uint32_t(FourCharCode("drcR"));
// What ProcessHICommand answers for a command it has no case for; a handled one gives noErr.
constexpr int32_t kNotHandled = -9874;
constexpr char kDeleteChar = 8;
constexpr char kSpaceChar = ' ';
constexpr int32_t kSleepTicks = 1;
constexpr int32_t kBusyCursorTicks = 80;
// Control values count from 1 in steps of this size: value 1 is 0.0, value 3 is 0.4, value 6 is
// 1.0. ProcessHICommand converts one way and UpdateFormatsDrawer the other, so both must use the
// same step.
constexpr double kDRCStep = 0.2;
// Room asked for beyond the bare sound in the free space check, once per run and not per track.
constexpr int64_t kExtractSlackBytes = 200000;
// CD audio runs at 75 sectors a second; pauses, positions and preview lengths are handed on in
// sectors.
constexpr int32_t kSectorsPerSecond = 75;
// One second of sound per read, 75 * 2352 = 176,400 bytes for CD audio. Cancelling is checked and
// progress reported once per chunk, so a larger value makes both coarser.
constexpr int32_t kExtractChunkSectors = 75;
// The interval of the idle steps that SwapIn starts, 20 a second. The player is fed, and the end
// of a track noticed, at this pace.
constexpr double kPlayerStepSeconds = 0.05;

THIViewID View(uint32_t code)
{
    return THIViewID{code, 0};
}

// The track player's view of a disc track with audio data.
class AudioPlayerTrack : public IPlayerTrack, public IPlayerAudioData {
public:
    // A null track is accepted. fData also stays null when the track has no data or data that is
    // not CDataAudio.
    explicit AudioPlayerTrack(CTrack* track)
        : fTrack(track), fData(track != nullptr ? dynamic_cast<CDataAudio*>(track->GetTrackData()) : nullptr)
    {
    }
    CTrack* GetTrack() const { return fTrack; }

    // The gate to the sound: the methods that read through fData don't check it, so a caller has
    // to come through here and stop on null.
    IPlayerAudioData* GetPlayerAudioData() override { return fData != nullptr ? this : nullptr; }
    bool HasPregapData() override { return fData->HasPregapData(); }
    int32_t GetTrackPause() override { return fTrack->GetTrackPause(); }
    void SeekTo(int32_t sector) override { fData->SeekTo(sector); }
    // The track's sectors are little-endian, as a disc holds them; the player takes big-endian ones.
    void ReadSectors(char* buffer, uint32_t count) override
    {
        // The count is in sectors, so the buffer must hold count * kSectorSize bytes.
        fData->ReadSectors(reinterpret_cast<uint8_t*>(buffer), int32_t(count));
        const size_t bytes = size_t(count) * CDataAudio::kSectorSize;
        // Swaps the two bytes of each 16-bit sample in place, so that 34 12 becomes 12 34.
        for (size_t i = 0; i + 1 < bytes; i += 2)
            std::swap(buffer[i], buffer[i + 1]);
    }
    int32_t GetNumSectors() override { return int32_t(fData->GetNumSectors()); }

private:
    // Neither pointer is owned. The adapter must be gone before its track is disposed of, which is
    // why DoRemoveTracks drops the player first.
    CTrack* fTrack = nullptr;
    CDataAudio* fData = nullptr;
};

constexpr uint32_t kLevelMeter = uint32_t(FourCharCode("8VUm"));

// The 44-byte header of a WAVE file of CD audio.
QByteArray WaveHeader(int64_t dataBytes)
{
    // The first argument is the length of the whole file, header included: one second of sound,
    // 176,400 bytes, gives 176,444. The format is two channels of 16 bits.
    const std::vector<uint8_t> header = USoundFileHeaders::WAVEHeader(
        int64_t(USoundFileHeaders::kWAVEHeaderSize) + dataBytes, {CDataAudio::kSampleRate, 2, 16, false}, 0);
    // QByteArray copies the bytes, so the vector may end with this function.
    return QByteArray(reinterpret_cast<const char*>(header.data()), qsizetype(header.size()));
}

// Writes a track's sound into a WAVE file, which takes the target's place only once it is complete.
void ExtractToWave(CTrack& track, const TFSSpec& file, CProgressIndicator& progress)
{
    // Data of another sector size is refused before the source is brought online or a file is
    // opened, because the sizes below all count in CD audio sectors.
    CTrackData* data = track.GetTrackData();
    if (data == nullptr || data->GetSectorSize() != CDataAudio::kSectorSize)
        LException::Throw(kErrParam);
    // Comes before the guard below, so DoneWriting is called just for a source that did come
    // online.
    data->BringOnline(&progress);
    // A CD's tray is let go again however the copy ends.
    ScopeExit done([data] { data->DoneWriting(); });
    const int64_t sectors = data->GetNumSectors();
    // QSaveFile writes to a temporary file and discards it unless commit is reached. A cancel or a
    // failed write below therefore leaves an existing file of this name as it was.
    QSaveFile out(QString::fromStdString(file.GetPOSIXPath()));
    if (!out.open(QIODevice::WriteOnly))
        LException::Throw(kErrIO);
    // The header goes first and already states the final length, so the loop below has to write
    // exactly this number of sectors.
    const QByteArray header = WaveHeader(sectors * CDataAudio::kSectorSize);
    if (out.write(header) != header.size())
        LException::Throw(kErrIO);
    std::vector<uint8_t> buffer(size_t(kExtractChunkSectors) * CDataAudio::kSectorSize);
    // The last chunk may be short: 200 sectors are copied as 75, 75 and 50.
    for (int64_t first = 0; first < sectors; first += kExtractChunkSectors) {
        progress.CheckCancelCondition();
        const auto count = int32_t(std::min<int64_t>(kExtractChunkSectors, sectors - first));
        data->ReadSectors(buffer.data(), first, count);
        const qint64 bytes = qint64(count) * CDataAudio::kSectorSize;
        if (out.write(reinterpret_cast<const char*>(buffer.data()), bytes) != bytes)
            LException::Throw(kErrIO);
        // Counted in sectors, the unit of the total that ShowTrackCopyProgress sets over all
        // tracks of the run.
        progress.UpdateProgress(count);
    }
    // Here the file takes its real name; if that fails, the copy counts as failed too.
    if (!out.commit())
        LException::Throw(kErrIO);
}

}  // namespace

// Hands the player's levels to the window's meter.
class CV5UIControllerAudio::MeterBridge : public ISoundLevelMeter {
public:
    // The meter view belongs to the window and is not owned. DropPlayer unregisters the bridge
    // from the player before it deletes the bridge.
    explicit MeterBridge(V8VUMeterView* meter) : fMeter(meter) {}
    void VUMeterTime(const int32_t* peaks, const int32_t* clipRuns, int32_t channels) override
    {
        fMeter->VUMeterTime(peaks, clipRuns, channels);
    }
    // Without this the meter would stay at the last levels it was given; DropPlayer calls it as
    // well.
    void PlayerDied() override { fMeter->ResetToZero(); }

private:
    V8VUMeterView* fMeter = nullptr;
};

// Static, because the base class keeps a span onto the table and no copy of it.
const uint32_t CV5UIControllerAudio::kButtons[5] = {kAddButton, kRemoveButton, kInfoButton, kExportButton,
                                                    mainviews::kPlayerGroup};

CV5UIControllerAudio::CV5UIControllerAudio(CV5Document& document, IAudioDiscDocument& disc)
    : CV5UIController(document, false, kButtons), fDisc(disc)
{
}

CV5UIControllerAudio::~CV5UIControllerAudio()
{
    // The document that holds the controller is being taken down: only what is the controller's own
    // goes, without asking the document for its views.
    StopIdling();
    DropPlayer();
}

// Asked of the document on each use and not kept, since the answer may change or be null; callers
// check it.
CDisc* CV5UIControllerAudio::GetDisc()
{
    return fDisc.GetAudioTracksDisc();
}

// Null when there is no content pane or when it is of another kind, as while another mode is on
// show. Callers take that as nothing to update.
CV5AudioPane* CV5UIControllerAudio::GetT5AudioPane()
{
    return dynamic_cast<CV5AudioPane*>(GetDocument().GetCurrentContentPane());
}

// Null under the same conditions as the pane. Methods that can do part of their work without a
// list go on without it.
CXAudioTrackList* CV5UIControllerAudio::GetTrackList()
{
    CV5AudioPane* pane = GetT5AudioPane();
    return pane != nullptr ? pane->GetTrackList() : nullptr;
}

bool CV5UIControllerAudio::IsPlaying() const
{
    return fPlayer != nullptr && fPlayer->IsPlaying();
}

// ---- Buttons ----------------------------------------------------------------------------------------

void CV5UIControllerAudio::AdjustButtons()
{
    CXAudioTrackList* list = GetTrackList();
    const bool selection = list != nullptr && !list->SelectedRows().empty();
    // The views are looked up as optional, so a button that the window lacks is skipped without an
    // error.
    const auto enable = [this](uint32_t code, bool on) {
        if (CHIView view = GetDocument().GetHIView(View(code), false))
            view.SetEnabled(on);
    };
    enable(kRemoveButton, selection);
    enable(kInfoButton, selection);
    // Selected tracks alone are not enough: at least one must have CDataAudio data. The null
    // argument asks for the count without the numbers.
    enable(kExportButton, selection && GetTracksToExtract(nullptr) > 0);
    AdjustPlayerButtons(false);
}

// Matches the player buttons to the player. PlayerTime calls this at each step, so Play and Pause
// are exchanged just when the state differs from fPlaying, the state last shown. With `force` they
// are set regardless, for cases where the window may not show what fPlaying says.
void CV5UIControllerAudio::AdjustPlayerButtons(bool force)
{
    CXAudioTrackList* list = GetTrackList();
    // Done before the early return, because the number of rows can change while the playing state
    // does not.
    fDisc.EnableOrDisablePlayerButtons(list != nullptr && list->GetRowCount() > 0);
    const bool playing = IsPlaying();
    if (playing == fPlaying && !force)
        return;
    fPlaying = playing;
    // Only the stopped state is handled here; the icon of a playing track is set by StartPlaying
    // and PlayerTime, which know its number.
    if (!playing && list != nullptr)
        list->SetPlayerIcon(0);
    GetDocument().SetHIViewVisible(View(kPlayButton), !playing);
    GetDocument().SetHIViewVisible(View(kPauseButton), playing);
}

// ---- Playing ----------------------------------------------------------------------------------------

IPlayerTrack* CV5UIControllerAudio::PlayerTrackFor(CTrack* track)
{
    // Keeps the adapter while the track stays the same. For another track the former adapter is
    // deleted at once, so StartPlayer stops the player before it asks for a new one and passes
    // that on with SetTrack.
    auto* current = static_cast<AudioPlayerTrack*>(fPlayerTrack.get());
    if (current == nullptr || current->GetTrack() != track)
        fPlayerTrack = std::make_unique<AudioPlayerTrack>(track);
    return fPlayerTrack.get();
}

// Deletes the player and what it works with, in an order that matters: the player stops, gives up
// the meter bridge and goes first, then the adapter it reads from, and last the bridge, after the
// meter was set to zero. Calling it without a player does no harm, as each part is checked.
void CV5UIControllerAudio::DropPlayer()
{
    if (fPlayer != nullptr) {
        fPlayer->StopPlaying();
        if (fMeter != nullptr)
            fPlayer->RemoveVUMeter(fMeter.get());
    }
    fPlayer.reset();
    fPlayerTrack.reset();
    if (fMeter != nullptr)
        fMeter->PlayerDied();
    fMeter.reset();
}

// Finds a track by its address and gives its number from 1, or 0 for a null track, a missing disc
// or a track that is not on the disc.
int16_t CV5UIControllerAudio::GetTrackNumber(CTrack* track)
{
    CDisc* disc = GetDisc();
    if (disc == nullptr || track == nullptr)
        return 0;
    for (int16_t n = 1; n <= disc->GetNumTracks(); ++n)
        if (disc->NthTrack(n) == track)
            return n;
    return 0;
}

// Worked out anew at each call, because tracks can be moved while they play: a track dragged from
// third to fifth place answers 5 from then on. 0 means no player, or a track no longer on the
// disc.
int16_t CV5UIControllerAudio::GetPlayerTrackNumber()
{
    if (fPlayer == nullptr || fPlayerTrack == nullptr)
        return 0;
    return GetTrackNumber(static_cast<AudioPlayerTrack*>(fPlayerTrack.get())->GetTrack());
}

// Loads a track and, with `start`, plays it. `track` counts from 1; -1 means the selection and 0
// the first track. `position` is in sectors and may be negative, which begins in the pause before
// the track. A paused player may be resumed instead, and then `position` is not used.
void CV5UIControllerAudio::StartPlaying(int16_t track, bool start, int32_t position)
{
    CDisc* disc = GetDisc();
    CXAudioTrackList* list = GetTrackList();
    if (disc == nullptr)
        return;
    const int16_t playerTrack = GetPlayerTrackNumber();
    const bool paused = fPlayer != nullptr && fPlayer->IsPaused();
    if (track == -1) {
        // A paused track that is part of the selection is preferred to the first selected one.
        // Paused in track 3 with rows 1 and 2 selected, this gives 3, so that playing goes on
        // there and does not jump to track 2.
        const std::vector<int16_t> rows = list != nullptr ? list->SelectedRows() : std::vector<int16_t>();
        if (paused && playerTrack > 0 && std::find(rows.begin(), rows.end(), playerTrack - 1) != rows.end())
            track = playerTrack;
        else
            track = rows.empty() ? 0 : int16_t(rows.front() + 1);
    }
    // Remembered before 0 turns into 1. Paused in track 4 with nothing selected, Play then resumes
    // track 4 and does not start track 1.
    const bool askedFirst = track == 0;
    if (track == 0)
        track = 1;
    // Also catches the empty disc, where track 1 is beyond the count of 0.
    if (track < 0 || track > disc->GetNumTracks())
        return;
    if (start && paused && (track == playerTrack || askedFirst) && playerTrack > 0) {
        fPlayer->ResumePlaying();
        AdjustPlayerButtons(false);
        return;
    }
    CTrack* item = disc->NthTrack(track);
    // A track whose source cannot be had, or no sound output, is told and nothing plays.
    try {
        StartPlayer(item, position);
    } catch (const LException& e) {
        // The player may be half set up at this point, so it is given up whole; the next start
        // builds a new one.
        DropPlayer();
        AdjustPlayerButtons(true);
        ErrorAlert(e);
        return;
    }
    // The track is loaded and positioned but stays silent. DoSkipTrack uses this while nothing
    // plays.
    if (!start) {
        UpdateTimeDisplay();
        return;
    }
    fPlayer->StartPlaying();
    // A first step at once, without waiting for the next idle step.
    fPlayer->PlayerTime();
    // The buttons and fPlaying are set together here, so that the next AdjustPlayerButtons finds
    // nothing to change.
    GetDocument().SetHIViewVisible(View(kPlayButton), false);
    GetDocument().SetHIViewVisible(View(kPauseButton), true);
    fPlaying = true;
    if (list != nullptr)
        list->SetPlayerIcon(track);
    UpdateTimeDisplay();
}

// Makes the player if there is none and points it at the track, without starting it. Errors pass
// to StartPlaying, which drops the player and shows them.
void CV5UIControllerAudio::StartPlayer(CTrack* item, int32_t position)
{
    // One player serves all tracks until DropPlayer; later ones are put in with SetTrack. The
    // meter is optional, and without it playing works the same.
    if (fPlayer == nullptr) {
        fPlayer = std::make_unique<CTrackPlayer>(PlayerTrackFor(item), 0);
        if (CHIView view = GetDocument().GetHIView(View(kLevelMeter), false))
            if (auto* meter = GetTViewFromControl<V8VUMeterView>(view, false)) {
                fMeter = std::make_unique<MeterBridge>(meter);
                fPlayer->AddVUMeter(fMeter.get());
            }
    }
    // The player must be stopped before PlayerTrackFor below replaces the adapter it reads from.
    fPlayer->StopPlaying();
    fPlayer->PlayerTime();
    // The source has to be at hand before the player reads it. If this throws, the former adapter
    // is still in place.
    if (CTrackData* data = item->GetTrackData())
        data->BringOnline(nullptr);
    fPlayer->SetTrack(PlayerTrackFor(item));
    // Comes after SetTrack, since the position is meant within the new track.
    fPlayer->SetFramePosition(position);
}

// Keeps the player with its track and position, which is what lets StartPlaying resume later.
void CV5UIControllerAudio::PausePlaying()
{
    if (fPlayer != nullptr)
        fPlayer->PausePlaying();
    if (CXAudioTrackList* list = GetTrackList())
        list->SetPlayerIcon(0);
    AdjustPlayerButtons(false);
}

void CV5UIControllerAudio::StopPlaying()
{
    // Done while the player still counts as playing, so that the display, fCurrentTrack and
    // fPosition take the place where it stopped. The player object itself is kept.
    UpdateTimeDisplay();
    if (fPlayer != nullptr) {
        fPlayer->StopPlaying();
        fPlayer->StopPreviewing();
    }
    if (CXAudioTrackList* list = GetTrackList())
        list->SetPlayerIcon(0);
    AdjustPlayerButtons(false);
}

void CV5UIControllerAudio::DoPreview(bool fromStart)
{
    // Must come first, as it makes the player. A failed start drops the player again, hence the
    // check below.
    StartPlaying(fromStart ? 1 : -1, true, 0);
    // The preferences hold seconds: 10 seconds become 750 sectors.
    if (fPlayer != nullptr && gPrefs != nullptr)
        fPlayer->StartPreviewing(gPrefs->GetPreviewStartSeconds() * kSectorsPerSecond,
                                 gPrefs->GetPreviewEndSeconds() * kSectorsPerSecond);
}

// Moves to a neighbouring track. A playing player goes on in the new track, while a stopped or
// paused one just has it loaded and selected.
void CV5UIControllerAudio::DoSkipTrack(bool forward)
{
    CDisc* disc = GetDisc();
    if (disc == nullptr || disc->GetNumTracks() == 0)
        return;
    const bool playing = IsPlaying();
    // Starts from the player's track if that is still on the disc, otherwise from the track the
    // time display last showed.
    int32_t track = fPlayer != nullptr && GetPlayerTrackNumber() > 0 ? GetPlayerTrackNumber() : fCurrentTrack;
    if (track <= 0)
        track = 1;
    // Going back from well inside a playing track returns to its own start: past
    // kRestartAfterSectors in track 3 it stays at 3, before that it goes to 2.
    if (forward)
        ++track;
    else if (!(playing && fPlayer->GetFramePosition() > kRestartAfterSectors))
        --track;
    // At the ends of the disc the number stays put, so going forward in the last track begins that
    // track again.
    track = std::clamp<int32_t>(track, 1, disc->GetNumTracks());
    StartPlaying(int16_t(track), playing, 0);
    if (CXAudioTrackList* list = GetTrackList()) {
        if (!playing)
            list->SetPlayerIcon(0);
        // The selection moves along, and before UpdateTimeDisplay: while nothing plays, the
        // display takes its track from the selected rows.
        list->SelectCell(Point{int16_t(track - 1), 0}, false, true);
        list->ScrollToSelection();
    }
    UpdateTimeDisplay();
}

// Scans within the playing track and carries on in the neighbouring one when the scan has run off
// its end.
void CV5UIControllerAudio::DoScan(bool forward)
{
    if (!IsPlaying())
        return;
    fPlayer->PlayerTime();
    fPlayer->Scan(forward ? kScanForward : kScanBackward);
    // The scan has reached an end of the track; the player's own state tells so.
    if (fPlayer->DonePlaying() || !fPlayer->IsPlaying()) {
        CDisc* disc = GetDisc();
        const int16_t track = GetPlayerTrackNumber();
        // Without a disc both numbers are 0 and the next test holds in either direction, so the
        // branch that uses `disc` is not reached with null.
        const int16_t count = disc != nullptr ? disc->GetNumTracks() : 0;
        if ((forward && track >= count) || (!forward && track <= 1)) {
            fPlayer->StopPlaying();
            AdjustPlayerButtons(true);
        } else {
            const int16_t next = int16_t(track + (forward ? 1 : -1));
            int32_t position = 0;
            // Backwards the scan enters the previous track kScanBackFromEnd sectors before its
            // end, or at its start if the track is shorter than that.
            if (!forward)
                position =
                    std::max<int32_t>(int32_t(disc->NthTrack(next)->GetNumSectors()) - kScanBackFromEnd, 0);
            StartPlaying(next, true, position);
        }
    }
    UpdateTimeDisplay();
}

// One step of playing: feeds the player, goes on to the next track when one is done, and brings
// icon, buttons and time up to date. During writing it does nothing at all.
void CV5UIControllerAudio::PlayerTime()
{
    if (fDisc.IsWriting())
        return;
    CXAudioTrackList* list = GetTrackList();
    CDisc* disc = GetDisc();
    if (fPlayer != nullptr) {
        fPlayer->PlayerTime();
        // The check follows the step, since the step is what can bring the track to its end.
        if (fPlayer->DonePlaying() && disc != nullptr) {
            // The number is 0 if the track has left the disc meanwhile. Playing then stops, as it
            // does after the last track.
            const int16_t track = GetPlayerTrackNumber();
            if (track > 0 && track < disc->GetNumTracks()) {
                // The next track starts in its pause, so that the pause is heard as silence.
                CTrack* next = disc->NthTrack(int16_t(track + 1));
                // With a pause of 150 sectors the next track begins at -150, two seconds before
                // its sound.
                StartPlaying(int16_t(track + 1), true, -next->GetTrackPause());
            } else {
                StopPlaying();
            }
        }
    }
    AdjustPlayerButtons(false);
    // Set at each step with a freshly found number, so that the icon follows a track that is moved
    // while it plays.
    if (list != nullptr)
        list->SetPlayerIcon(IsPlaying() ? GetPlayerTrackNumber() : 0);
    UpdateTimeDisplay();
}

void CV5UIControllerAudio::SpendTime(const EventRecord&)
{
    if (GetTrackList() != nullptr)
        PlayerTime();
    // The summary follows within a step also where the window is not the one that dawdles.
    if (fSummaryDirty)
        UpdateSummary();
}

// Shows the track and position that Play would go on from. StartPlaying chooses by the same rules,
// so the two have to be changed together.
void CV5UIControllerAudio::UpdateTimeDisplay()
{
    CDisc* disc = GetDisc();
    CXAudioTrackList* list = GetTrackList();
    const std::vector<int16_t> rows = list != nullptr ? list->SelectedRows() : std::vector<int16_t>();
    int16_t track = 0;
    int32_t position = 0;
    const int16_t playerTrack = GetPlayerTrackNumber();
    if (fPlayer != nullptr && playerTrack > 0 && (fPlayer->IsPlaying() || fPlayer->IsPaused())) {
        track = playerTrack;
        position = fPlayer->GetFramePosition();
        // Paused in track 2 with just row 4 selected, Play would start track 5, so track 5 at
        // position 0 is shown in place of the paused spot.
        if (fPlayer->IsPaused() && !rows.empty() &&
            std::find(rows.begin(), rows.end(), playerTrack - 1) == rows.end()) {
            track = int16_t(rows.front() + 1);
            position = 0;
        }
    } else if (disc != nullptr && disc->GetNumTracks() > 0) {
        // Nothing is loaded: the first selected track, or track 1 without a selection. On an empty
        // disc the number stays 0.
        track = rows.empty() ? 1 : int16_t(rows.front() + 1);
    }
    // Kept for DoSkipTrack, which starts from here when there is no player track.
    fCurrentTrack = track;
    fPosition = position;
    if (CHIView view = GetDocument().GetHIView(View(kTimeDisplay), false))
        if (auto* display = GetTViewFromControl<V6TimeDisplay>(view, false))
            display->UpdateDisplay(track, position);
}

// ---- Tracks -----------------------------------------------------------------------------------------

int32_t CV5UIControllerAudio::GetTracksToExtract(ShortVector* out)
{
    // Counts the selected tracks that have CDataAudio data and, if `out` is given, appends their
    // numbers from 1 to it. `out` is not emptied first.
    CXAudioTrackList* list = GetTrackList();
    if (list == nullptr)
        return 0;
    int32_t count = 0;
    for (const int16_t row : list->SelectedRows()) {
        CTrack* track = list->TrackOfRow(row);
        if (track == nullptr || dynamic_cast<CDataAudio*>(track->GetTrackData()) == nullptr)
            continue;
        ++count;
        if (out != nullptr)
            out->push_back(int16_t(row + 1));
    }
    return count;
}

// The common end of edits to the disc: sets its changed mark, tells the document, and leaves the
// summary to a later idle step, so that several edits in a row cost one redraw.
void CV5UIControllerAudio::MarkDiscChanged()
{
    if (CDisc* disc = GetDisc())
        disc->SetChanged(true);
    fDisc.AudioDiscChanged();
    fSummaryDirty = true;
}

// Gives all selected tracks the same pause, in sectors. With no selection or no disc it beeps and
// changes nothing.
void CV5UIControllerAudio::DoSetPause(int32_t sectors)
{
    CXAudioTrackList* list = GetTrackList();
    CDisc* disc = GetDisc();
    const std::vector<int16_t> rows = list != nullptr ? list->SelectedRows() : std::vector<int16_t>();
    if (rows.empty() || disc == nullptr) {
        QApplication::beep();
        return;
    }
    for (const int16_t row : rows)
        if (CTrack* track = list->TrackOfRow(row))
            track->SetTrackPause(sectors);
    // Called once after the loop, when all the new pauses are in place.
    disc->FixSoundItems();
    list->Refresh();
    MarkDiscChanged();
}

void CV5UIControllerAudio::DoRemoveTracks()
{
    CXAudioTrackList* list = GetTrackList();
    CDisc* disc = GetDisc();
    // While a title is being edited, nothing is removed.
    if (list == nullptr || disc == nullptr || list->SelectedRows().empty() || list->IsEditing())
        return;
    fSummaryDirty = true;
    // Takes rows from the end of the selection and reads it again each round. With rows 1 and 3
    // selected, in that order, track 4 goes first and row 1 keeps its number for the next round.
    for (std::vector<int16_t> rows = list->SelectedRows(); !rows.empty(); rows = list->SelectedRows()) {
        const int16_t row = rows.back();
        // The player reads from this track's data, so it must be gone before DisposeTrack.
        if (GetPlayerTrackNumber() == row + 1) {
            StopPlaying();
            DropPlayer();
        }
        // Deselected before the track goes. Otherwise the row number would stay selected and stand
        // for the track that moves up, and the loop would remove that one too.
        list->DeselectCell(Point{row, 0}, false);
        disc->DisposeTrack(int16_t(row + 1));
    }
    MarkDiscChanged();
    // When the remaining rows all fit into the view, it scrolls back to the top; a list that was
    // scrolled down could otherwise show blank space.
    if (list->GetView() != nullptr &&
        list->GetRowCount() * CXAudioTrackList::kRowHeight < list->GetView()->height()) {
        const LongPt home{0, 0};
        list->ScrollTo(&home, true);
    }
    AdjustButtons();
}

// Makes a track from a sound file and puts it on the disc as number `position`, counted from 1.
// Answers the track, which the disc then owns, or null for a refused file, with `added` left at 0.
// `result` may be null if nobody wants the refusals counted.
CTrack* CV5UIControllerAudio::AddAudioTrack(CDisc* disc, const TFSSpec& file, int32_t position,
                                            int32_t* added, CAddAudioTrackResult* result)
{
    *added = 0;
    auto data = std::make_unique<CDataSound>();
    try {
        data->UseFSSpec(&file, nullptr);
    } catch (const LException& e) {
        // A cancel is not a fault of the file: it goes on to the caller, which ends its whole
        // list. Other errors reject just this file.
        if (e.GetErrorCode() == kErrUserCanceled)
            throw;
        if (result != nullptr)
            result->Reject(file);
        return nullptr;
    }
    // A file that opens but holds no sound is rejected like one that cannot be read.
    if (data->GetNumSectors() <= 0) {
        if (result != nullptr)
            result->Reject(file);
        return nullptr;
    }
    // Ownership passes from the unique_ptr to the track here, and with AddTrack from this method
    // to the disc.
    auto* track = new CCDDATrack(data.release());
    track->SetTrackPause(CDataAudio::kDefaultPause);
    disc->AddTrack(track, int16_t(position));
    *added = 1;
    return track;
}

// Adds `count` rows from row `first`, counted from 0, to the selection; rows selected before stay
// selected.
void CV5UIControllerAudio::SelectRowsOf(int32_t first, int32_t count)
{
    CXAudioTrackList* list = GetTrackList();
    if (list == nullptr)
        return;
    for (int32_t row = first; row < first + count; ++row)
        list->SelectCell(Point{int16_t(row), 0}, true, false);
    list->ScrollToSelection();
    list->Refresh();
}

// Adds the files as tracks from `position`, counted from 0, and leaves the new ones selected.
// Refused files are gathered in `result` for the caller to report, so one bad file does not stop
// the rest.
void CV5UIControllerAudio::DoAddTFSSpecList(std::vector<TFSSpec> files, int32_t position,
                                            CAddAudioTrackResult& result, bool sort)
{
    CDisc* disc = GetDisc();
    if (files.empty() || disc == nullptr)
        return;
    // A recording is added as its sound.
    URecordingSound::ExtractFromRecordings(files, false);
    gACurs.StartSpinning(kBusyCursorTicks);
    // Keeps ProviderChanged from adjusting the buttons at each selection change below. The former
    // value is put back at the end, so that an enclosing batch stays in force.
    const bool wasInBatch = std::exchange(fInBatch, true);
    // A position beyond the end means behind the last track: on a disc of 5 tracks, 99 becomes 5.
    position = std::clamp<int32_t>(position, 0, disc->GetNumTracks());
    CXAudioTrackList* list = GetTrackList();
    if (list != nullptr)
        list->DeselectAll(true);
    if (sort)
        std::sort(files.begin(), files.end(), [](const TFSSpec& a, const TFSSpec& b) {
            return a.GetName().FinderCompareTo(b.GetName()) < 0;
        });
    // Counted up front. DisplayAddAudioTrackResults compares this number with the rejections to
    // tell whether all files failed.
    result.AddAttempts(int32_t(files.size()));
    for (const TFSSpec& file : files) {
        // A full disc ends the list; tracks added so far stay.
        if (disc->GetNumTracks() >= kMaxTracks) {
            QApplication::beep();
            UMessenger::PostError(kStrings, kStrDiscFull);
            break;
        }
        int32_t added = 0;
        try {
            AddAudioTrack(disc, file, position + 1, &added, &result);
        } catch (const LException& e) {
            // A cancel ends the list as well, and keeps what was added before it.
            if (e.GetErrorCode() == kErrUserCanceled)
                break;
            result.Reject(file);
        }
        if (added > 0) {
            SelectRowsOf(position, added);
            fSummaryDirty = true;
            // Redrawn at once and not in an idle step, as the loop doesn't return to idling until
            // the last file is done.
            UpdateSummary();
            // The next file goes behind this one, which keeps the files in order. After a rejected
            // file the position stays.
            position += added;
        }
    }
    MarkDiscChanged();
    StopSpinning();
    fInBatch = wasInBatch;
    // Makes up for the selection changes that were passed over during the batch.
    AdjustButtons();
}

// A single item is told by its name, several just by their number.
void CV5UIControllerAudio::TellNoAudio(const std::vector<TFSSpec>& items)
{
    if (items.size() == 1)
        UMessenger::PostError(kStrings, kStrNoAudioInItem, {items.front().GetName(), {}, {}, {}});
    else
        UMessenger::PostError(kStrings, kStrNoAudioInItems,
                              {TCFString(std::to_string(items.size())), {}, {}, {}});
}

void CV5UIControllerAudio::DoAddFiles()
{
    std::vector<TFSSpec> chosen;
    if (!UNavigation::AskChooseObjects(chosen, kNavAllowMultipleFiles, nullptr, nullptr, 0))
        return;
    // Expanded in a copy, so that the message below can name what the user chose when the
    // expansion leaves nothing.
    std::vector<TFSSpec> files = chosen;
    UFSSpec::ExpandFolderContents(files, 1, false);
    CAddAudioTrackResult result;
    if (files.empty()) {
        TellNoAudio(chosen);
        return;
    }
    DoAddTFSSpecList(files, kAppend, result, true);
    DisplayAddAudioTrackResults(result);
}

// Tells once about all refusals of a run. Of 5 files, 1 refused is named, 2 refused are given as a
// number, and 5 refused get the message for all. A lone refused file is named too, as that case is
// tested first.
void CV5UIControllerAudio::DisplayAddAudioTrackResults(const CAddAudioTrackResult& result)
{
    TFSSpec file;
    int32_t rejected = 0;
    if (!result.LastRejectedFile(file, rejected) || rejected == 0)
        return;
    if (rejected == 1)
        UMessenger::PostError(kResultStrings, kStrOneRejected, {TCFString(), file.GetName(), {}, {}});
    else if (rejected >= result.GetAttempts())
        UMessenger::PostError(kResultStrings, kStrAllRejected);
    else
        UMessenger::PostError(kResultStrings, kStrSomeRejected,
                              {TCFString(), TCFString(std::to_string(rejected)), {}, {}});
}

void CV5UIControllerAudio::DoAcceptDropData(CDropData* drop)
{
    CXAudioTrackList* list = GetTrackList();
    if (drop == nullptr)
        return;
    // Closes an open title edit before the rows change under it.
    if (list != nullptr)
        list->StopInlineEdit(false);
    CAddAudioTrackResult result;
    if (drop->kind == flavors::kFiles) {
        // A copy again, as the message for an empty expansion speaks of the items that were
        // dropped.
        std::vector<TFSSpec> files = drop->files;
        try {
            UFolderContents::ExpandAudioFSSpecList(files, true, false, false, nullptr);
        } catch (const LException&) {
            return;
        }
        if (files.empty()) {
            TellNoAudio(drop->files);
            return;
        }
        // A negative index means the drop has no place between rows, so the files go to the end.
        DoAddTFSSpecList(files, drop->insertionIndex < 0 ? kAppend : drop->insertionIndex, result, true);
    }
    DisplayAddAudioTrackResults(result);
}

void CV5UIControllerAudio::DoSimulateDrop(CDropData* drop, int)
{
    if (drop == nullptr)
        return;
    CDisc* disc = GetDisc();
    // Overwrites the place in the caller's drop, so that the files land behind the last track
    // wherever the drop pointed.
    drop->insertionIndex = disc != nullptr ? disc->GetNumTracks() : 0;
    DoAcceptDropData(drop);
}

void CV5UIControllerAudio::DoExtractAudio()
{
    ShortVector tracks;
    CDisc* disc = GetDisc();
    if (disc == nullptr || GetTracksToExtract(&tracks) == 0)
        return;
    // The effects window stays away during the dialogs and the copying. The guard brings it back
    // on each of the ways out below.
    EffectsWindowShowHide(false);
    ScopeExit showAgain([] { EffectsWindowShowHide(true); });
    // Decides what is asked for: one track gets a file name, several get a folder and are named
    // after their titles.
    const bool several = tracks.size() > 1;
    TFSSpec target;
    const auto nameOf = [disc](int16_t n) {
        TCFString name, kind;
        disc->NthTrack(n)->GetDescription(name, kind, nullptr);
        return CTrack::TrackNameToFileName(name).Ref() + QStringLiteral(".wav");
    };
    if (several) {
        int32_t folderID = 0;
        const TCFString prompt = TCFString::Res(kExtractStrings, kStrExtractPrompt);
        if (!UNavigation::AskChooseFolder(target, folderID, 0, &prompt))
            return;
    } else {
        bool replacing = false;
        if (!UNavigation::AskSaveFile(TCFString::Res(kExtractStrings, kStrExtractPrompt),
                                      TCFString(nameOf(tracks.front())), uint32_t(FourCharCode("WAVE")),
                                      target, &replacing, 0))
            return;
    }
    const ShownProgress progress =
        ShowTrackCopyProgress(*disc, tracks, target, several, kExtractStrings, kStrExtractNoRoom);
    if (!progress)
        return;
    for (const int16_t n : tracks) {
        CTrack* track = disc->NthTrack(n);
        TFSSpec file = target;
        // In a folder the user has not confirmed the single names, so each is made unique. A
        // single file keeps the name chosen in the dialog.
        if (several)
            file = UFSSpec::MakeUniqueName(
                TFSSpec::FromPOSIXPath(target.GetPOSIXPath() + "/" + nameOf(n).toStdString()));
        progress->SetString(TCFString::Res(kExtractStrings, kStrExtractingTrack).PlugParams(file.GetName()),
                            false);
        try {
            // A track of an audio CD is read from the drive that holds the CD, like any other.
            const bool fromCD = UDisc::TrackDataIsOnAudioCD(track);
            ExtractToWave(*track, file, *progress);
            // The copy stands in for the CD, which then need not be at hand any more.
            if (fromCD)
                ReplaceExtractedTrack(file, n);
        } catch (const LException& e) {
            // A cancel and code 1 end the run without a message, any other error with one. Files
            // completed before that remain.
            if (e.GetErrorCode() == kErrUserCanceled || e.GetErrorCode() == 1)
                break;
            UMessenger::PostError(kExtractStrings, kStrExtractFailed, {file.GetName(), {}, {}, {}});
            break;
        }
        progress->WaitUntilStringWasVisible();
    }
    AdjustButtons();
}

// The deleter of ShownProgress: whichever way the owner's scope is left, the dialog is hidden
// before it is deleted.
void CV5UIControllerAudio::HideAndDelete::operator()(CProgressDLOG* dialog) const
{
    dialog->HideProgressDLOG();
    delete dialog;
}

// The common start of extracting and exporting: checks the room, stops the player and shows the
// progress dialog. Null means the room check failed, and the caller just returns.
CV5UIControllerAudio::ShownProgress
CV5UIControllerAudio::ShowTrackCopyProgress(CDisc& disc, const ShortVector& tracks, const TFSSpec& target,
                                            bool several, int16_t spaceList, int16_t spaceIndex)
{
    // The sum serves twice, as bytes for the room check and as sectors for the progress total. One
    // minute is 4,500 sectors, so 10,584,000 bytes and with the slack 10,784,000.
    int64_t sectors = 0;
    for (const int16_t n : tracks)
        sectors += disc.NthTrack(n)->GetNumSectors();
    // An existing file counts as replaced just for a single track; with several, `target` may be a
    // folder.
    const TFSSpec* replaced = !several && target.Exists() ? &target : nullptr;
    try {
        FileUtilities::CheckVolumeFreeSpace(sectors * CDataAudio::kSectorSize + kExtractSlackBytes, replaced,
                                            target.GetVolume(), spaceList, spaceIndex);
    } catch (const LException&) {
        return nullptr;
    }
    // Comes after the room check, so that a refused run leaves the sound playing.
    StopPlaying();
    ShownProgress progress(new CProgressDLOG);
    progress->IProgressDLOG(0, true, true);
    if (QWidget* window = progress->GetWindow() ? progress->GetWindow()->GetMacWindow() : nullptr)
        window->setWindowTitle(TCFString::Res(kExtractStrings, kStrExtractTitle).Ref());
    // In sectors, to match the counts that ExtractToWave reports.
    progress->SetTotalToDo(sectors);
    progress->ShowProgressDLOG(true);
    progress->UseStandardEventProcessing(true);
    return progress;
}

void CV5UIControllerAudio::DoExportTracks()
{
    // An error with this code ends the export without a message, in the dialog as well as during
    // the copying.
    constexpr int32_t kSilentCancel = 1;
    constexpr int16_t kSpaceStrings = 8127;
    constexpr int16_t kStrNoSpace = 1;
    ShortVector tracks;
    CDisc* disc = GetDisc();
    if (disc == nullptr || GetTracksToExtract(&tracks) == 0)
        return;
    EffectsWindowShowHide(false);
    ScopeExit showAgain([] { EffectsWindowShowHide(true); });
    const bool several = tracks.size() > 1;
    std::unique_ptr<CTrackExporter> exporter;
    try {
        // The exporter carries the chosen format and target through the loop below. The first
        // track stands for the selection in the dialog.
        exporter = VeskoAudioExportSettings::NavSelectExport(disc, disc->NthTrack(tracks.front()), several);
    } catch (const LException& error) {
        if (error.GetErrorCode() != kSilentCancel)
            UMessenger::PostError(
                kExtractStrings, kStrExtractFailed,
                {VeskoAudioExportSettings::GetDefaultBaseName(disc->NthTrack(tracks.front())), {}, {}, {}});
        return;
    }
    // Room for the sound as the disc holds it: no format here needs more for CD audio.
    const ShownProgress progress =
        ShowTrackCopyProgress(*disc, tracks, exporter->GetTarget(), several, kSpaceStrings, kStrNoSpace);
    if (!progress)
        return;
    bool first = true;
    for (const int16_t n : tracks) {
        CTrack* track = disc->NthTrack(n);
        // The first track of a single export has the name the user chose; the others are named after
        // their own tracks, next to it.
        if (!first || several)
            exporter->MakeUniqueTargetFSSpec(VeskoAudioExportSettings::GetDefaultBaseName(track));
        first = false;
        try {
            exporter->ExtractTrack(disc, track, progress.get());
        } catch (const LException& error) {
            // Any error ends the run, but a cancel does so silently.
            if (error.GetErrorCode() != kErrUserCanceled && error.GetErrorCode() != kSilentCancel)
                UMessenger::PostError(kExtractStrings, kStrExtractFailed,
                                      {exporter->GetTarget().GetName(), {}, {}, {}});
            break;
        }
        progress->WaitUntilStringWasVisible();
    }
    AdjustButtons();
}

// Puts the extracted file in the place of track `index`. If no track can be made from the file,
// the old one goes back to the same number and kErrIO is thrown, which DoExtractAudio reports.
void CV5UIControllerAudio::ReplaceExtractedTrack(const TFSSpec& file, int16_t index)
{
    CDisc* disc = GetDisc();
    if (disc == nullptr)
        return;
    const bool wasInBatch = std::exchange(fInBatch, true);
    // The removed track belongs to this method from here on. It is deleted at the end, or handed
    // back to the disc on failure.
    std::unique_ptr<CTrack> old(disc->RemoveTrack(index));
    if (old == nullptr) {
        fInBatch = wasInBatch;
        return;
    }
    int32_t added = 0;
    CTrack* made = nullptr;
    // Whatever is thrown, a cancel included, is logged and handled as a failure, because the old
    // track must be put back before anything leaves this method.
    try {
        made = AddAudioTrack(disc, file, index, &added, nullptr);
    } catch (...) {
        LogCaught();
        made = nullptr;
    }
    if (made == nullptr) {
        // The CD's track stays where it was.
        disc->AddTrack(old.release(), index);
        fInBatch = wasInBatch;
        LException::Throw(kErrIO);
    }
    // AddAudioTrack gave the new track the default pause; the old one's is carried over before the
    // old track goes.
    made->SetTrackPause(old->GetTrackPause());
    fInBatch = wasInBatch;
    MarkDiscChanged();
}

// Normalizes the selected tracks one after the other, each with its own progress dialog. Rows
// without a CDataSound are passed over.
void CV5UIControllerAudio::DoNormalize()
{
    CXAudioTrackList* list = GetTrackList();
    if (list == nullptr)
        return;
    for (const int16_t row : list->SelectedRows()) {
        CDataSound* sound = list->SoundOfRow(row);
        if (sound == nullptr)
            continue;
        CProgressDLOG progress;
        progress.IProgressDLOG(0, true, true);
        if (QWidget* window = progress.GetWindow() ? progress.GetWindow()->GetMacWindow() : nullptr)
            window->setWindowTitle(TCFString::Res(kExtractStrings, kStrNormalizeTitle).Ref());
        progress.SetString(TCFString::Res(kExtractStrings, kStrNormalizing).PlugParams(sound->GetTitle()),
                           false);
        progress.ShowProgressDLOG(true);
        // An error or a cancel ends the loop without a message. Tracks done before it stay
        // normalized, so the disc is marked as changed below in any case.
        try {
            sound->NormalizeTrack(&progress);
        } catch (const LException&) {
            progress.HideProgressDLOG();
            break;
        }
        progress.HideProgressDLOG();
    }
    list->Refresh();
    MarkDiscChanged();
}

void CV5UIControllerAudio::DoClearCrossfades()
{
    CXAudioTrackList* list = GetTrackList();
    CDisc* disc = GetDisc();
    if (list == nullptr || disc == nullptr)
        return;
    // A default-made value stands for no fades. It is given to all sound tracks of the disc,
    // whatever is selected.
    const KRVFSavedInfo none;
    for (int16_t row = 0; row < disc->GetNumTracks(); ++row)
        if (CDataSound* sound = list->SoundOfRow(row)) {
            sound->SetFades(none);
        }
    list->Refresh();
    MarkDiscChanged();
}

// Like DoClearCrossfades, this covers the whole disc and not the selection.
void CV5UIControllerAudio::DoClearEffects()
{
    CXAudioTrackList* list = GetTrackList();
    CDisc* disc = GetDisc();
    if (list == nullptr || disc == nullptr)
        return;
    for (int16_t row = 0; row < disc->GetNumTracks(); ++row)
        if (CDataSound* sound = list->SoundOfRow(row))
            sound->ClearSoundEffects();
    list->Refresh();
    MarkDiscChanged();
}

void CV5UIControllerAudio::DoTrackInfo(bool secondPage)
{
    CDisc* disc = GetDisc();
    if (disc == nullptr)
        return;
    CXAudioTrackList* list = GetTrackList();
    const std::vector<int16_t> rows = list != nullptr ? list->SelectedRows() : std::vector<int16_t>();
    // Without a selection the dialog opens on track 1. Of several selected tracks it takes the
    // first.
    const auto track = int16_t(rows.empty() ? 1 : rows.front() + 1);
    VeskoAudioInfoDialog::DoVeskoAudioInfoDialog(disc, track, list, secondPage ? 2 : 1,
                                                 GetDocument().GetDocumentWindow(), fDisc.GetDirectorOwner());
    // The dialog can change titles, so the rows and the title bar are redrawn after it.
    if (list != nullptr)
        list->Refresh();
    if (CV5AudioPane* pane = GetT5AudioPane())
        pane->UpdateTitleBar(true);
}

// One track from an audio CD is enough, since DoLookUpCDInfo gathers the ids of all CDs involved.
bool CV5UIControllerAudio::CanLookUpCDInfo()
{
    CDisc* disc = GetDisc();
    if (disc == nullptr)
        return false;
    for (int16_t n = 1; n <= disc->GetNumTracks(); ++n)
        if (UDisc::TrackDataIsOnAudioCD(disc->NthTrack(n)))
            return true;
    return false;
}

// Titles can be submitted just for a complete CD in its own order: all tracks must have the same
// disc id, stand at the number they had on the CD, and be as many as the CD has.
bool CV5UIControllerAudio::CanSubmitCDInfo()
{
    CDisc* disc = GetDisc();
    if (disc == nullptr || disc->GetNumTracks() == 0)
        return false;
    uint32_t id = 0;
    for (int16_t n = 1; n <= disc->GetNumTracks(); ++n) {
        auto* data = dynamic_cast<CDataAudio*>(disc->NthTrack(n)->GetTrackData());
        // An id of 0 means no CD. `id` is 0 just for the first track, which sets the id that the
        // others must match.
        if (data == nullptr || data->GetDiscID() == 0 || (id != 0 && data->GetDiscID() != id) ||
            data->GetTrackNum() != n)
            return false;
        id = data->GetDiscID();
    }
    // Catches a copy that lacks tracks at the end: tracks 1 to 9 of a CD with 10 pass the loop but
    // not this. If no table of contents is at hand, the test is left out.
    if (const CTOC* toc = UCDDriverPool::TOCFromDiscID(id);
        toc != nullptr && toc->NumAudioTracksInSession(1) != disc->GetNumTracks())
        return false;
    return UTitlePool::HasCustomTitles(id) && !disc->GetCDTextInfo(0, 0).IsEmpty();
}

void CV5UIControllerAudio::DoLookUpCDInfo()
{
    CDisc* disc = GetDisc();
    if (disc == nullptr)
        return;
    fSummaryDirty = true;
    // Holds each CD's id once, so that a disc with many tracks from one CD causes a single lookup.
    std::vector<uint32_t> ids;
    bool everyTrackHasOne = true;
    for (int16_t n = 1; n <= disc->GetNumTracks(); ++n) {
        const uint32_t id =
            disc->NthTrack(n)->GetTrackData() != nullptr ? disc->NthTrack(n)->GetTrackData()->GetDiscID() : 0;
        everyTrackHasOne = everyTrackHasOne && id != 0;
        if (id != 0 && std::find(ids.begin(), ids.end(), id) == ids.end())
            ids.push_back(id);
    }
    // The first failed lookup ends the round. Titles found before it are still used below.
    for (const uint32_t id : ids)
        if (UTitlePool::GetTitlesFromCDDB(id, nullptr) != noErr)
            break;
    UDisc::UpdateTrackTitles(disc);
    if (CXAudioTrackList* list = GetTrackList())
        list->Refresh();
    // The disc takes over a CD's title and artist just when all its tracks come from that one CD;
    // a mix keeps its own.
    if (everyTrackHasOne && ids.size() == 1 && UTitlePool::HasCustomTitles(ids.front())) {
        disc->SetCDTextInfo(0, 0, UTitlePool::GetDiscTitle(ids.front()));
        disc->SetCDTextInfo(0, 1, UTitlePool::GetDiscArtist(ids.front()));
        if (CV5AudioPane* pane = GetT5AudioPane())
            pane->UpdateTitleBar(true);
    }
}

void CV5UIControllerAudio::DoSubmitCDInfo()
{
    CDisc* disc = GetDisc();
    if (disc == nullptr || disc->GetNumTracks() == 0 || disc->NthTrack(1)->GetTrackData() == nullptr)
        return;
    // The first track's id stands for the whole disc. CanSubmitCDInfo, which enables the menu
    // item, makes sure that all tracks share it.
    UTitlePool::SubmitTitlesToCDDB(disc->NthTrack(1)->GetTrackData()->GetDiscID());
}

// ---- The command chain ------------------------------------------------------------------------------

void CV5UIControllerAudio::UpdateSummary()
{
    if (CV5AudioPane* pane = GetT5AudioPane())
        pane->UpdateTitleBar(true);
    UpdateFillIndicator();
    fSummaryDirty = false;
}

// Takes drops and selection changes from the track list, and moves from the disc's track array.
// The two batch notices bracket a run of selection changes, during which the buttons are left
// alone.
void CV5UIControllerAudio::ProviderChanged(CCollaborator* provider, int32_t reason, void* info)
{
    CXAudioTrackList* list = GetTrackList();
    if (list != nullptr && provider == list) {
        if (reason == CTrackList::kMsgDrop)
            DoAcceptDropData(static_cast<CDropData*>(info));
        else if (reason == CXAudioTrackList::kMsgSelectionBatchBegin)
            fInBatch = true;
        else if (reason == CXAudioTrackList::kMsgSelectionBatchEnd)
            fInBatch = false;
        else if (reason == kTableSelectionChanged && !fInBatch)
            AdjustButtons();
    } else if (provider != nullptr && fDependedDisc != nullptr &&
               provider == &fDependedDisc->GetTrackArray() && reason == kArrayItemMoved) {
        // Moves are marked here because they happen in the array itself; adding and removing in
        // this class mark the disc on their own.
        MarkDiscChanged();
    }
    CV5UIController::ProviderChanged(provider, reason, info);
}

void CV5UIControllerAudio::DoKeyDown(char character, uint8_t keyCode, const EventRecord& event)
{
    // Both the key left of it and the one that deletes forward remove tracks on a PC keyboard.
    const bool deleteKey = character == kDeleteChar || uint8_t(character) == kDeleteCharCode;
    // With Command and Option both held, the key is not taken as Remove and goes on to the base
    // class.
    const bool remove = deleteKey && !((event.modifiers & cmdKey) && (event.modifiers & optionKey));
    if (remove || character == kSpaceChar) {
        // While a disc is written these keys are swallowed, not passed on.
        if (fDisc.IsWriting())
            return;
        // Goes through DoCommand and not straight to the action, so that an open title edit is
        // settled first, as for a menu command.
        if (remove)
            DoCommand(cmdRemove);
        else
            DoCommand(cmdPlayPause);
        return;
    }
    CV5UIController::DoKeyDown(character, keyCode, event);
}

void CV5UIControllerAudio::DoCommand(int32_t command)
{
    CXAudioTrackList* list = GetTrackList();
    // A command first closes an open title edit, and is dropped if the list answers that the edit
    // can't be closed. Undo alone leaves the edit open.
    if (command != cmdUndo && list != nullptr && !list->StopInlineEdit(false))
        return;
    // The pause commands are a range of numbers in tenths of a second: cmdFirstPause is no pause,
    // and 20 above it gives 20 * 75 / 10 = 150 sectors, or 2 seconds. Odd tenths are rounded down,
    // so 1 above gives 7.
    if (command >= cmdFirstPause && command <= cmdLastPause) {
        DoSetPause((command * kSectorsPerSecond - cmdFirstPause * kSectorsPerSecond) / 10);
        return;
    }
    switch (command) {
    case cmdClear:
    case cmdRemove: DoRemoveTracks(); return;
    case cmdTrackInfoSecondPage:
    // Both open the dialog's second page; cmdTrackInfoFirstPage below opens the first.
    case cmdTrackInfo: DoTrackInfo(true); return;
    case cmdTextMarkers:
        if (gPrefs != nullptr)
            gPrefs->SetUseTextMarkers(!gPrefs->UseTextMarkers());
        if (list != nullptr)
            list->Refresh();
        return;
    case cmdNumericMarkers:
        if (gPrefs != nullptr)
            gPrefs->SetUseNumericMarkers(!gPrefs->UseNumericMarkers());
        if (list != nullptr)
            list->Refresh();
        return;
    case cmdDetailedTime:
        if (list != nullptr)
            list->SetShowDetailedTime(!list->GetShowDetailedTime());
        // The summary is redrawn in a later idle step, not here.
        fSummaryDirty = true;
        return;
    case cmdNormalize: DoNormalize(); return;
    case cmdClearCrossfades: DoClearCrossfades(); return;
    case cmdClearEffects: DoClearEffects(); return;
    // Handled in two parts: the sound stops here, and the command then goes on up the chain.
    case cmdStopThenPass:
        StopPlaying();
        CV5UIController::DoCommand(command);
        return;
    case cmdAdd: DoAddFiles(); return;
    case cmdPlay: StartPlaying(-1, true, 0); return;
    case cmdPlayPause:
        if (IsPlaying())
            PausePlaying();
        else
            StartPlaying(-1, true, 0);
        return;
    case cmdStop: StopPlaying(); return;
    case cmdPreviewFromStart: DoPreview(true); return;
    case cmdPreviewSelection: DoPreview(false); return;
    case cmdScanForward: DoScan(true); return;
    case cmdScanBackward: DoScan(false); return;
    case cmdNextTrack: DoSkipTrack(true); return;
    case cmdPreviousTrack: DoSkipTrack(false); return;
    case cmdExtract: DoExtractAudio(); return;
    case cmdExportTracks: DoExportTracks(); return;
    case cmdLookUpCDInfo: DoLookUpCDInfo(); return;
    case cmdSubmitCDInfo: DoSubmitCDInfo(); return;
    case cmdTrackInfoFirstPage: DoTrackInfo(false); return;
    default: CV5UIController::DoCommand(command);
    }
}

void CV5UIControllerAudio::Dawdle(int32_t* maxSleep)
{
    *maxSleep = kSleepTicks;
    if (fSummaryDirty)
        UpdateSummary();
}

void CV5UIControllerAudio::UpdateMenus()
{
    // Comes first, so that the settings below have the last word over those of the base class.
    CV5UIController::UpdateMenus();
    if (gBartender == nullptr)
        return;
    CXAudioTrackList* list = GetTrackList();
    const bool rows = list != nullptr && list->GetRowCount() > 0;
    const bool selection = list != nullptr && !list->SelectedRows().empty();
    gBartender->EnableCmd(cmdAdd);
    if (rows)
        for (const int32_t command : {cmdPlayPause, cmdNextTrack, cmdPreviousTrack, cmdPreviewFromStart,
                                      cmdClearCrossfades, cmdClearEffects})
            gBartender->EnableCmd(command);
    if (IsPlaying())
        gBartender->EnableCmd(cmdStop);
    if (selection) {
        gBartender->EnableCmd(cmdRemove);
        gBartender->EnableCmd(cmdClear);
        gBartender->EnableCmd(cmdTrackInfo);
        gBartender->EnableCmd(cmdNormalize);
        // Stricter than the rest of the block: a selection without CDataAudio data can't be
        // extracted or exported.
        if (GetTracksToExtract(nullptr) > 0) {
            gBartender->EnableCmd(cmdExtract);
            gBartender->EnableCmd(cmdExportTracks);
        }
    } else {
        // Turned off outright, since the command may have been enabled before this point.
        gBartender->DisableCmd(cmdClear);
    }
    if (CanLookUpCDInfo())
        gBartender->EnableCmd(cmdLookUpCDInfo);
    if (CanSubmitCDInfo())
        gBartender->EnableCmd(cmdSubmitCDInfo);
    gBartender->SetCmdText(cmdExtract, TCFString::Res(kExtractStrings, kStrExtractMenu));
    // One menu item serves for Play and Pause, and its text follows the same test that DoCommand
    // uses to choose between them.
    gBartender->SetCmdText(cmdPlayPause, TCFString::Res(kStrings, IsPlaying() ? kStrPause : kStrPlay));
}

int32_t CV5UIControllerAudio::ProcessHICommand(uint32_t command)
{
    // A control's command is also the signature of its view, so the new value can be read from the
    // view. A command without such a view gives 0.
    const CHIView control = GetDocument().GetHIView(View(command), false);
    const int32_t value = control ? control.GetValue() : 0;
    switch (command) {
    case cmdScanForward:
    case cmdScanBackward: DoCommand(int32_t(command)); return noErr;
    case kStereoModeControl:
        // The control counts from 1 and the preference from 0; UpdateFormatsDrawer adds the 1
        // again.
        if (gPrefs != nullptr)
            gPrefs->SetAC3StereoOutputMode(value - 1);
        return noErr;
    case kAudioFormatControl:
        if (gPrefs != nullptr)
            gPrefs->SetAudioFormat(value);
        UVeskoGUI::UpdateGUI(UVeskoGUI::kGUIFillIndicator);
        return noErr;
    case kCDTextControl:
        if (gPrefs != nullptr)
            gPrefs->SetWriteCDText(value != 0);
        // CD text is part of what gets written, so this switch counts as a change of the disc.
        MarkDiscChanged();
        return noErr;
    case kDiscSettingsControl: DoTrackInfo(false); return noErr;
    case kTVFormatControl:
        if (gPrefs != nullptr)
            gPrefs->SetTVFormat(value);
        return noErr;
    case kDRCControl:
        if (gPrefs != nullptr) {
            gPrefs->SetDolbyDRCHigh((value - 1) * kDRCStep);
            gPrefs->SetDolbyDRCLow((value - 1) * kDRCStep);
        }
        return noErr;
    default: return kNotHandled;
    }
}

// Fills the drawer's controls from the preferences, the reverse of ProcessHICommand. Controls that
// the window lacks are skipped.
void CV5UIControllerAudio::UpdateFormatsDrawer()
{
    if (gPrefs == nullptr)
        return;
    const auto control = [this](uint32_t code) { return GetDocument().GetHIView(View(code), false); };
    if (CHIView box = control(kCDTextControl)) {
        box.SetEnabled(true);
        box.SetValue(gPrefs->GetWriteCDText() ? 1 : 0);
    }
    if (CHIView box = control(kTVFormatControl))
        box.SetValue(gPrefs->GetTVFormat());
    if (CHIView box = control(kAudioFormatControl))
        box.SetValue(gPrefs->GetAudioFormat());
    // The AC-3 test controls need the AC-3 decoder, which this system does not have: they stay hidden.
    if (CHIView box = control(kDRCControl)) {
        box.SetValue(int32_t(gPrefs->GetDolbyDRCHigh() / kDRCStep + 1));
        box.SetVisible(false);
    }
    if (CHIView box = control(kStereoModeControl)) {
        box.SetValue(gPrefs->GetAC3StereoOutputMode() + 1);
        box.SetVisible(false);
    }
    if (CV5AudioPane* pane = GetT5AudioPane())
        pane->UpdateAudioCDCaption();
}

CPane* CV5UIControllerAudio::SwapIn()
{
    // The base class comes first: it takes over the buttons and builds the views that the calls
    // below adjust.
    CPane* result = CV5UIController::SwapIn();
    AdjustButtons();
    // Forced, because another mode may have left the buttons in a state that fPlaying knows
    // nothing of.
    AdjustPlayerButtons(true);
    fSummaryDirty = true;
    UpdateSummary();
    if (CDisc* disc = GetDisc()) {
        // Remembered so that SwapOut cancels the dependency on this very disc, even if the
        // document has another by then.
        fDependedDisc = disc;
        DependUpon(&disc->GetTrackArray());
    }
    EffectsWindowShowHide(true);
    // Begins the polling last, when views, buttons and dependency are in place.
    StartIdling(kPlayerStepSeconds);
    CXAudioTrackList* list = GetTrackList();
    // The list is preferred as the pane, so that keys and commands reach it first.
    return list != nullptr ? static_cast<CPane*>(list) : result;
}

void CV5UIControllerAudio::SwapOut(bool destroy)
{
    EffectsWindowShowHide(false);
    // Without the idle steps nothing would feed the player, so it goes together with the mode.
    DropPlayer();
    fPlaying = false;
    // The list's notices reach the controller as its supervisor.
    if (CXAudioTrackList* list = GetTrackList())
        list->SetPlayerIcon(0);
    if (fDependedDisc != nullptr) {
        CancelDependency(&fDependedDisc->GetTrackArray());
        fDependedDisc = nullptr;
    }
    StopIdling();
    // Last, since it hides or destroys the views that the lines above still use.
    CV5UIController::SwapOut(destroy);
}

void CV5UIControllerAudio::DisableUIForWriting()
{
    StopPlaying();
    // One more step by hand: as soon as the document reports writing, the idle steps no longer
    // reach the player.
    if (fPlayer != nullptr)
        fPlayer->PlayerTime();
    if (CXAudioTrackList* list = GetTrackList())
        list->DeselectAll(true);
    CV5UIController::DisableUIForWriting();
}

void CV5UIControllerAudio::RefreshContentsPane()
{
    CV5UIController::RefreshContentsPane();
    if (CV5AudioPane* pane = GetT5AudioPane())
        pane->UpdateTitleBar(true);
}

void CV5UIControllerAudio::Resume()
{
    CV5UIController::Resume();
    // Titles typed in another program's copy of the database show here too.
    if (UTitlePool::FlushIfNecessary() && GetDisc() != nullptr) {
        UDisc::UpdateTrackTitles(GetDisc());
        if (CXAudioTrackList* list = GetTrackList())
            list->Refresh();
    }
}

void CV5UIControllerAudio::PrepareToPreCache()
{
    StopPlaying();
}
