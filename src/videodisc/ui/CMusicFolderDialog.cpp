/*
 * Runs a modal sheet on a music folder: its songs, the pause between them, the picture that stands
 * for the folder, and a player. The player holds one song at a time, so fCurrentTrack says which
 * song is heard and the movie's time only where in it. GotoTrack changes the song and
 * UpdatePlayerMovie builds its movie and length. Commands, keys and the table all end in those two
 * and in DoStartPlaying and DoStopPlaying, which keep fPlaying. A timer drives SpendTime to
 * refresh the display, while Dawdle moves on at a song's end and rebuilds a movie marked by
 * fMovieOutdated. IMusicFolderDialog must run before anything else, as many methods use fFolder
 * untested.
 */
#include "videodisc/ui/CMusicFolderDialog.h"

#include "audio/files/USoundFile.h"
#include "core/Failure.h"
#include "core/LException.h"
#include "core/prefs/CVeskoPrefs.h"
#include "core/threads/EventRecord.h"
#include "core/ui/UVeskoGUI.h"
#include "framework/app/Commands.h"
#include "platform/windowing/Choosers.h"
#include "platform/windowing/Events.h"
#include "videodisc/VeskoMediaAssetList.h"
#include "videodisc/VeskoMediaAssetMusicFolder.h"
#include "videodisc/VeskoMediaAssetSoundFile.h"
#include "videodisc/ui/TMediaAssetCell.h"
#include "videodisc/ui/TMediaAssetTable.h"
#include "videodisc/ui/TMovieView.h"
#include "views/dnd/CDropArea.h"
#include "views/images/UCGImagePool.h"
#include "views/skins/V6Button.h"
#include "views/skins/V6TimeDisplay.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGuiApplication>
#include <QIcon>
#include <QListView>
#include <QPixmap>

#include <algorithm>
#include <array>
#include <memory>

using namespace listeditor;
using namespace musicfoldereditor;

namespace {

// Seconds by menu item, counted from 1: items 1 to 4 are their own number, item 5 is 1 second
// again and item 6 is no pause.
constexpr std::array<int32_t, 6> kItemSeconds = {1, 2, 3, 4, 1, 0};
// A movie's time in the units of the song's preview movie, 1/600 s.
constexpr int32_t kPreviewUnitsPerSecond = 600;
// The bit of the interface's notifications that the disc's contents changed.
constexpr int32_t kGUIDiscContents = 4;
// Steps of a scan, in CD frames: while playing, early and later, forward and backward.
constexpr int32_t kPlayingEarlyForward = 52;
// At the 75 frames a second of CD audio, 247 frames are about 3.3 seconds for each step.
constexpr int32_t kPlayingForward = 247;
constexpr int32_t kPlayingEarlyBackward = -78;
constexpr int32_t kPlayingBackward = -273;
// While stopped, frames a tick: 5 early, 20 later.
constexpr int32_t kStoppedEarlyRate = 5;
// Both stopped rates multiply the time passed since the last step, so 20 scans at twenty times
// normal speed.
constexpr int32_t kStoppedRate = 20;
// The transport buttons' pictures.
constexpr std::pair<THIViewID, const char*> kTransportIcons[] = {
    {kPlayID, "Transport/Play.png"}, {kPauseID, "Transport/Pause.png"}, {kStopID, "Transport/Stop.png"}};

CVeskoPrefs& Prefs()
{
    static CVeskoPrefs defaults(false);
    return gPrefs != nullptr ? *gPrefs : defaults;
}

}  // namespace

CMusicFolderDialog::CMusicFolderDialog() = default;

CMusicFolderDialog::~CMusicFolderDialog()
{
    // The timer stops first, so that no SpendTime reaches a sheet that is being taken apart.
    StopRepeating();
    if (fPlayer)
        fPlayer->PausePlaying();
}

// ---- the pure rules

int32_t CMusicFolderDialog::SecondsForPauseItem(int32_t item)
{
    // An item outside the table, 0 included, gives the 2 seconds of item 2.
    if (item < 1 || item > int32_t(kItemSeconds.size()))
        return kItemSeconds[1];
    return kItemSeconds[size_t(item - 1)];
}

// The reverse of SecondsForPauseItem, except that several values share an item: 0 and less give
// item 6, and 7 seconds show as item 4. Item 5 is never the answer, since its 1 second comes back
// as item 1.
int32_t CMusicFolderDialog::PauseItemForSeconds(int32_t seconds)
{
    if (seconds <= 0)
        return 6;
    return std::min(seconds, 4);
}

int64_t CMusicFolderDialog::Time90000ToSectors(int64_t time)
{
    // Multiplying before dividing keeps parts of a second: 45000 units are half a second and give
    // 37 frames, the half frame being cut off.
    return time * kFramesPerSecond / 90000;
}

// Going back within the first kRestartWithin frames means the song before; later it means the
// start of this one. The answer is never below 1, so the first song just starts again.
int32_t CMusicFolderDialog::PreviousTrackFor(int32_t track, int32_t frames)
{
    return std::max(frames <= kRestartWithin ? track - 1 : track, 1);
}

// Gives the signed distance of one scan step. While playing it is a fixed jump, and the time since
// the last step does not matter; while stopped it grows with that time, so that uneven calls still
// scan at an even speed.
int32_t CMusicFolderDialog::ScanStepFrames(bool forward, bool playing, bool early,
                                           uint32_t ticksSinceLastStep)
{
    if (playing) {
        if (forward)
            return early ? kPlayingEarlyForward : kPlayingForward;
        return early ? kPlayingEarlyBackward : kPlayingBackward;
    }
    // Adding 30 rounds the ticks, sixtieths of a second, to the nearest frame before the rate is
    // applied. 12 ticks are 930 / 60 = 15 frames, which makes 75 early and 300 later.
    const int64_t frames = (int64_t(ticksSinceLastStep) * kFramesPerSecond + 30) / 60 *
                           (early ? kStoppedEarlyRate : kStoppedRate);
    // The limit comes before the narrowing, so a very long gap neither wraps round nor overflows
    // when the sign is turned.
    const int32_t step = int32_t(std::min<int64_t>(frames, INT32_MAX));
    return forward ? step : -step;
}

// Works out where a step from a place in a song lands. From frame 900 of a song of 1000 frames, a
// step of 247 reaches 1147, which is frame 147 of the next. From frame 30 of track 2, a step of
// -78 reaches -48, which is frame 952 of a track 1 that has 1000. Past either end of the folder
// the place is held at that end and stop is set.
ScanLanding CMusicFolderDialog::LandScanStep(int32_t track, int32_t tracks, int32_t frames, int32_t step,
                                             int32_t length, const std::function<int32_t(int32_t)>& lengthOf)
{
    ScanLanding landing{track, frames + step, false};
    if (landing.frames < 0) {
        if (track <= 1) {
            landing.frames = 0;
            landing.stop = true;
        } else {
            // Only a step back into the song before asks for another length, so lengthOf may do
            // costly work or change the player.
            landing.track = track - 1;
            // A song shorter than what is left of the step is entered at its start; a step never
            // crosses two songs.
            landing.frames = std::max(lengthOf(landing.track) + landing.frames, 0);
        }
    } else if (landing.frames >= length) {
        if (track >= tracks) {
            landing.frames = length;
            landing.stop = true;
        } else {
            landing.track = track + 1;
            landing.frames -= length;
        }
    }
    return landing;
}

// ---- making the sheet

int32_t CMusicFolderDialog::DoMusicFolderDialog(VeskoMediaAssetMusicFolder& folder, bool hasPrevious,
                                                bool hasNext)
{
    // The sheet lives until this method returns, so the navigation result is read while it still
    // exists.
    auto dialog = std::make_unique<CMusicFolderDialog>();
    dialog->IMusicFolderDialog(folder, hasPrevious, hasNext);
    dialog->SetCurrentForTesting(true);
    dialog->DoModalDialog(cmdOK);
    dialog->SetCurrentForTesting(false);
    return dialog->GetNavigationResult();
}

void CMusicFolderDialog::IMusicFolderDialog(VeskoMediaAssetMusicFolder& folder, bool hasPrevious,
                                            bool hasNext)
{
    fFolder = &folder;
    // The view classes are registered before InitListEditor, because the views of the sheet are
    // looked up as these types further down.
    ThrowIfOSErr(TMovieView::RegisterClass());
    ThrowIfOSErr(TViewRegistrar<V6Button>::RegisterClass());
    ThrowIfOSErr(TViewRegistrar<V6TimeDisplay>::RegisterClass());
    Layout layout;
    layout.window = kWindow;
    layout.listTabTitle = kSongsTabTitle;
    layout.hint = kHint;
    layout.minimum = QSize(660, 450);
    layout.maximum = QSize(800, 1200);
    layout.positionPref = kPositionPref;
    layout.sizePref = kSizePref;
    layout.musicFolder = true;
    InitListEditor(hasPrevious, hasNext, folder, folder.GetSongList(), sRememberedTab, layout);

    // The pause menu: items 1 to 4 and 6 from the texts, 5 and 6 only show stored values.
    if (auto* const pauses = qobject_cast<QComboBox*>(Find(kDurationID).Get())) {
        // Items count from 1 but the combo box from 0. Item 6 takes the fifth text, since min(6,
        // 5) - 1 is 4, and item 5 keeps the text it came with.
        for (int item = 1; item <= pauses->count(); ++item)
            if (item != 5)
                pauses->setItemText(
                    item - 1, TCFString(kTexts, int16_t(kFirstPauseText + std::min(item, 5) - 1)).Ref());
        // Hiding rows in the popup list leaves the items in the menu, so TrackPauseChanged can
        // still show one that the user cannot pick.
        if (auto* const rows = qobject_cast<QListView*>(pauses->view()))
            for (int row = pauses->count() - kHiddenPauseItems; row < pauses->count(); ++row)
                rows->setRowHidden(row, true);
        // Qt sends activated only for a choice by the user, so setting the menu from the stored
        // pause does not come back as a command.
        QObject::connect(pauses, &QComboBox::activated, pauses,
                         [this](int) { ProcessHICommand(kCmdDuration); });
    }

    // The player: its display starts on track 1 (0 without songs) at 0, the scan buttons repeat while
    // held, play is shown and pause hidden.
    if (const CHIView display = FindOptional(kTimeID)) {
        fTimeDisplay = GetTViewFromControl<V6TimeDisplay>(display, false);
        if (fTimeDisplay)
            fTimeDisplay->UpdateDisplay(int16_t(SongCount() > 0 ? 1 : 0), 0);
    }
    // A click sends the button's own command, holding it the scan command again and again.
    if (CHIView rewind = FindOptional(kRewindID)) {
        rewind.SetCommandID(kCmdPreviousTrack);
        CV6Button(rewind).SetTrackCommand(kCmdScanBackward);
    }
    if (CHIView forward = FindOptional(kForwardID)) {
        forward.SetCommandID(kCmdNextTrack);
        CV6Button(forward).SetTrackCommand(kCmdScanForward);
    }
    for (const auto& [id, icon] : kTransportIcons)
        if (auto* const button = qobject_cast<QAbstractButton*>(FindOptional(id).Get()))
            if (const TCGImage image = UCGImagePool::GetImage(TCFString(icon)))
                button->setIcon(QIcon(QPixmap::fromImage(*image.Get())));
    // Either button may be missing from the layout, which is why each use tests it.
    fPlayButton = FindOptional(kPlayID);
    fPauseButton = FindOptional(kPauseID);
    if (fPlayButton)
        fPlayButton.SetVisible(true);
    if (fPauseButton)
        fPauseButton.SetVisible(false);
    if (const CHIView movie = FindOptional(kMovieID))
        fPlayer = GetTViewFromControl<TMovieView>(movie, false);

    if (sRememberedTab == kInfoTab)
        Find(assetinfo::kDescription1ID).SetKeyboardFocus();
    // These come after fPlayer is set. TableSelectionChanged may call GotoTrack, which would
    // otherwise record the track without building its movie, and a later call for the same track
    // would not build it either.
    TrackPauseChanged();
    MenuSlideChanged();
    TableSelectionChanged();
    // The display follows the player on a timer of its own: a sheet's loop does not always pass the
    // application's repeaters.
    StartRepeating(kDisplayTicks / 60.0);
}

int32_t CMusicFolderDialog::SongCount() const
{
    return fFolder ? fFolder->GetNumberOfItems() : 0;
}

int32_t CMusicFolderDialog::StoredTableMode() const
{
    return Prefs().GetMusicFolderTableMode();
}

void CMusicFolderDialog::StoreTableMode(int32_t mode)
{
    Prefs().SetMusicFolderTableMode(mode);
}

// Adds the commands that the rewind and forward buttons send, for a click and for holding, to
// those the list editor accepts.
bool CMusicFolderDialog::TakesViewCommand(uint32_t command) const
{
    switch (command) {
    case kCmdScanForward:
    case kCmdScanBackward:
    case kCmdPreviousTrack:
    case kCmdNextTrack: return true;
    default: return VeskoAssetListEditor::TakesViewCommand(command);
    }
}

// ---- the player

void CMusicFolderDialog::MovieTimeToTrackTime(MovieTimeInfo& info, int16_t* track, int32_t* frames)
{
    // Brings the movie's own time scale to 1/90000 s; a scale of 0, as when there is no movie,
    // counts as time 0 instead of dividing by it. Time 1200 at a scale of 600 becomes 180000,
    // which is 150 frames.
    const int64_t time = info.timeScale > 0 ? info.currentTime * 90000 / info.timeScale : 0;
    if (track)
        *track = int16_t(fCurrentTrack);
    if (frames)
        *frames = int32_t(Time90000ToSectors(time));
}

void CMusicFolderDialog::GetCurrentPlayerTime(MovieTimeInfo& info, int16_t* track, int32_t* frames)
{
    // Clearing info first means that without a player the time is 0, while the track is still
    // reported.
    info = MovieTimeInfo();
    if (fPlayer)
        fPlayer->GetTimeInfo(&info);
    MovieTimeToTrackTime(info, track, frames);
}

// Makes the movie of the current song anew, for another song, other contents or another pause. A
// playing song goes on from where it was; a stopped one is not moved to its old place.
void CMusicFolderDialog::UpdatePlayerMovie()
{
    if (!fPlayer)
        return;
    MovieTimeInfo info;
    // The position has to be read before SetMovie replaces the movie it belongs to.
    GetCurrentPlayerTime(info, nullptr, nullptr);
    const int64_t position = info.timeScale > 0 ? info.currentTime * 90000 / info.timeScale : 0;
    // Stays 0 when there is no song, so that a scan does not use the length of the song before.
    fCurrentTrackLength = 0;
    VeskoMediaAssetSoundFile* const song = fFolder ? fFolder->GetNthSong(fCurrentTrack) : nullptr;
    std::unique_ptr<platform::media::PlayableMovie> movie;
    if (song)
        movie = song->BuildPreviewMovie(fFolder->GetSecondsBetweenSongs() * kPreviewUnitsPerSecond,
                                        &fCurrentTrackLength);
    fPlayer->SetMovie(std::move(movie));
    if (fPlaying) {
        fPlayer->GotoTime(position);
        fPlayer->StartPlaying();
    }
    UpdatePlayerButtons();
}

// Going to the track already current only rewinds it. With play false a song that is playing is
// not halted, and fPlaying is left to the callers.
void CMusicFolderDialog::GotoTrack(int32_t track, bool play)
{
    if (track != fCurrentTrack) {
        fCurrentTrack = track;
        UpdatePlayerMovie();
    }
    if (!fPlayer)
        return;
    // Needed after UpdatePlayerMovie, which while playing puts the new song at the position of the
    // old one.
    fPlayer->GotoTime(0);
    if (play)
        fPlayer->StartPlaying();
}

void CMusicFolderDialog::DoStartPlaying()
{
    if (fPlaying)
        return;
    TMediaAssetTable* const table = GetTable();
    // Only a single selected row chooses the song. If it is already current nothing is rewound, so
    // play goes on from where it was stopped.
    if (table->GetNumSelectedCells() == 1) {
        const STableIndex row = table->GetFirstSelectedIndex();
        if (row != 0 && row != fCurrentTrack)
            GotoTrack(row, false);
    }
    if (!fPlayer)
        return;
    fPlayer->StartPlaying();
    // Asks the player instead of assuming success, so the pause button does not appear when
    // nothing started.
    fPlaying = fPlayer->IsPlaying();
    SelectCurrentlyPlayingTrack();
    UpdatePlayerButtons();
}

// Halts in place and keeps the position; callers that want a real stop follow it with
// GotoBeginningOfCurrentTrack.
void CMusicFolderDialog::DoStopPlaying()
{
    if (!fPlaying)
        return;
    if (fPlayer)
        fPlayer->PausePlaying();
    fPlaying = false;
    UpdatePlayerButtons();
}

void CMusicFolderDialog::GotoBeginningOfCurrentTrack()
{
    if (fPlayer)
        fPlayer->GotoTime(0);
}

void CMusicFolderDialog::DoNextTrack()
{
    // After the last song nothing happens, and Dawdle relies on this to notice the end of the
    // folder.
    if (fCurrentTrack + 1 > SongCount())
        return;
    GotoTrack(fCurrentTrack + 1, fPlaying);
    SelectCurrentlyPlayingTrack();
}

void CMusicFolderDialog::DoPreviousTrack()
{
    MovieTimeInfo info;
    int16_t track = 0;
    int32_t frames = 0;
    GetCurrentPlayerTime(info, &track, &frames);
    GotoTrack(PreviousTrackFor(track, frames), fPlaying);
    SelectCurrentlyPlayingTrack();
}

// Moves the selection to the current song, but leaves a selection of several rows alone, so that
// the user does not lose it while music plays.
void CMusicFolderDialog::SelectCurrentlyPlayingTrack()
{
    MovieTimeInfo info;
    int16_t track = 0;
    GetCurrentPlayerTime(info, &track, nullptr);
    TMediaAssetTable* const table = GetTable();
    if (track == 0 || track > table->GetNumRows() || table->GetNumSelectedCells() > 1)
        return;
    table->SelectCell(track, false, true);
    table->ScrollToSelection();
}

// Touches a button only when its state differs, which lets SpendTime call this at every refresh.
void CMusicFolderDialog::UpdatePlayerButtons()
{
    if (fPauseButton && fPauseButton.IsLatentlyVisible() != fPlaying)
        fPauseButton.SetVisible(fPlaying);
    if (fPlayButton && fPlayButton.IsLatentlyVisible() == fPlaying)
        fPlayButton.SetVisible(!fPlaying);
}

void CMusicFolderDialog::SpendTime(const EventRecord&)
{
    const uint32_t now = TickCount();
    // The unsigned difference stays right when the tick count wraps round.
    if (now - fLastDisplayTick <= kDisplayTicks)
        return;
    try {
        MovieTimeInfo info;
        int16_t track = 0;
        int32_t frames = 0;
        GetCurrentPlayerTime(info, &track, &frames);
        // The track last shown tells whether the song has changed, so the selection is not forced
        // back at each refresh.
        if (fTimeDisplay && fTimeDisplay->Track() != track)
            SelectCurrentlyPlayingTrack();
        if (fTimeDisplay)
            fTimeDisplay->UpdateDisplay(int16_t(SongCount() > 0 ? track : 0), frames);
        UpdatePlayerButtons();
    } catch (const LException& error) {
        ErrorAlert(error);
    }
    fLastDisplayTick = now;
}

void CMusicFolderDialog::DoScanForward()
{
    Scan(true);
}

void CMusicFolderDialog::DoScanBackward()
{
    Scan(false);
}

void CMusicFolderDialog::Scan(bool forward)
{
    const uint32_t now = TickCount();
    // A gap longer than kScanPauseTicks begins a new scan. Both ticks are then now, so the first
    // call only starts the clock and the condition below lets no step through.
    if (now - fLastScanTick > kScanPauseTicks)
        fScanStartTick = fLastScanTick = now;
    MovieTimeInfo info;
    int16_t track = 0;
    int32_t frames = 0;
    GetCurrentPlayerTime(info, &track, &frames);
    // Stopped, any passed tick gives a step, as its size follows the time. Playing, the steps are
    // of fixed size and must be spaced out, which also lets some music be heard between them.
    if ((!fPlaying && now != fLastScanTick) || now - fLastScanTick > kScanStepTicks) {
        const bool early = now - fScanStartTick < kScanEarlyTicks;
        const int32_t step = ScanStepFrames(forward, fPlaying, early, now - fLastScanTick);
        const int32_t length = int32_t(Time90000ToSectors(fCurrentTrackLength));
        // The neighbour's length is known once its movie is made: going there makes it.
        const ScanLanding landing =
            LandScanStep(track, SongCount(), frames, step, length, [this](int32_t neighbour) {
                // This changes the current song and rewinds it; the GotoTime after the landing
                // then sets the real place.
                GotoTrack(neighbour, true);
                return int32_t(Time90000ToSectors(fCurrentTrackLength));
            });
        if (landing.stop)
            DoStopPlaying();
        // Back to the player's units: 75 frames are 90000. Widening first avoids overflow in a
        // long song.
        if (fPlayer)
            fPlayer->GotoTime(int64_t(landing.frames) * 90000 / kFramesPerSecond);
        fLastScanTick = now;
    }
    // Refreshes the display from here as well, still no more often than its own limit allows.
    SpendTime(MakeCurrentEvent());
    SelectCurrentlyPlayingTrack();
}

// ---- the list

void CMusicFolderDialog::TrackPauseChanged()
{
    Find(kDurationID).SetValue(PauseItemForSeconds(fFolder->GetSecondsBetweenSongs()));
}

void CMusicFolderDialog::MenuSlideChanged()
{
    // The preview is made anew before it is fetched, or the sheet would show the picture from
    // before the change.
    fFolder->UpdatePreview();
    ShowPreview(fFolder->GetPreview());
}

void CMusicFolderDialog::DoThumbNailClick()
{
    // Index 0 means that no song gives the picture, and there is then no row to select.
    const int32_t key = fFolder->GetKeySongIndex();
    TMediaAssetTable* const table = GetTable();
    if (key == 0 || key > table->GetNumRows())
        return;
    table->SelectCell(key, false, true);
    table->ScrollToSelection();
}

void CMusicFolderDialog::TableSelectionChanged()
{
    EnableListButtons();
    TMediaAssetTable* const table = GetTable();
    // While a song plays, selecting rows does not change it; otherwise the first selected song
    // becomes current, at its start.
    if (table->HaveSelection() && !(fCurrentTrack != 0 && fPlaying))
        GotoTrack(table->GetFirstSelectedIndex(), false);
}

// The flag keeps TableContentsChanged from rebuilding the movie when only the view of the list
// changes. It is cleared on an exception too, or later real changes would go unheard.
void CMusicFolderDialog::TableModeChanged()
{
    fChangingViewMode = true;
    try {
        VeskoAssetListEditor::TableModeChanged();
    } catch (...) {
        fChangingViewMode = false;
        throw;
    }
    fChangingViewMode = false;
}

// The order matters: DoStartPlaying does nothing while playing, and only after the stop does it
// take up the clicked row. The rewind makes a double click on the current song start it from the
// beginning.
void CMusicFolderDialog::TableDoubleClicked()
{
    DoStopPlaying();
    GotoBeginningOfCurrentTrack();
    DoStartPlaying();
}

void CMusicFolderDialog::TableContentsChanged()
{
    if (!fChangingViewMode)
        UpdatePlayerMovie();
}

void CMusicFolderDialog::DoRemove()
{
    TMediaAssetTable* const table = GetTable();
    VeskoMediaAssetList* const songs = GetItemList();
    if (!songs)
        return;
    if (QGuiApplication::keyboardModifiers().testFlag(Qt::AltModifier)) {
        // The songs stay; their pictures go back to the default.
        for (STableIndex row = table->GetFirstSelectedIndex(); row > 0 && row <= table->GetNumRows(); ++row)
            if (table->CellIsSelected(row))
                if (auto* const song = dynamic_cast<VeskoMediaAssetSoundFile*>(songs->GetNthAsset(row)))
                    song->SetPictureFileInfo(nullptr);
    } else {
        // The last selected row is asked for again after each removal, so shifted rows do no harm.
        // The loop ends only when none is selected, so DisposeAsset has to take the row out of the
        // table as well.
        for (STableIndex row = table->GetLastSelectedIndex(); row > 0; row = table->GetLastSelectedIndex())
            songs->DisposeAsset(row);
        // The movie is left to Dawdle, which makes it once for the whole change.
        fMovieOutdated = true;
    }
    MenuSlideChanged();
    table->ScrollToSelection();
    TableSelectionChanged();
    UVeskoGUI::UpdateGUI(kGUIDiscContents);
}

void CMusicFolderDialog::DoAddFiles()
{
    std::vector<TFSSpec> files;
    CAudioFileFilter soundsOnly;
    if (UNavigation::AskChooseObjects(files, kChooserFlags, nullptr, &soundsOnly, 0)) {
        GetTable()->DoAddTFSSpecList(files, -1, kMostItems, nullptr, true, nullptr, false);
        fMovieOutdated = true;
        MenuSlideChanged();
    }
    // Reached after a cancelled chooser too.
    UVeskoGUI::UpdateGUI(kGUIDiscContents);
}

// Searches from the widget under the drop up through its parents for a song's cell; outside any
// cell the place between rows counts.
int32_t CMusicFolderDialog::DropIndex(const CDropData& drop, QWidget* target)
{
    // A drop on a song's picture goes to that song's row.
    for (QWidget* view = target; view; view = view->parentWidget())
        if (auto* const cell = GetTViewFromControl<TMediaAssetCell>(CHIView(view), false))
            return cell->GetCellIndex();
    return drop.insertionIndex;
}

// Turns each accepted kind of drop into files for the table. An unknown kind, or a playlist
// without files, only beeps and changes nothing.
void CMusicFolderDialog::DoAcceptDropData(CDropData* drop, int32_t index)
{
    if (!drop)
        return;
    std::vector<TFSSpec> files;
    bool sort = true;
    if (drop->kind == flavors::kFiles) {
        files = drop->files;
    } else if (drop->kind == assettable::kFlavorPlaylists && !drop->files.empty()) {
        // A music library's playlist keeps its own order; loose files are sorted by name.
        files = drop->files;
        // The only kind that switches sorting off; items from the media browser are sorted like
        // loose files.
        sort = false;
    } else if (drop->kind == flavors::kMediaBrowserItems) {
        files = FilesOfMediaBrowserDrop(*drop);
    } else {
        Beep();
        return;
    }
    if (!files.empty()) {
        GetTable()->DoAddTFSSpecList(files, index, kMostItems, nullptr, sort, nullptr, false);
        fMovieOutdated = true;
    }
    MenuSlideChanged();
    UVeskoGUI::UpdateGUI(kGUIDiscContents);
}

void CMusicFolderDialog::RefreshDescriptions()
{
    fFolder->UpdateMusicFolderDescriptionsIfApplicable();
    ShowDerivedDescriptions();
}

// Idle work, at most one missing preview a call so that the sheet stays responsive. The sleep it
// asks for depends on whether one was built.
void CMusicFolderDialog::Dawdle(int32_t* maxSleep)
{
    const bool built = BuildNextMissingPreview();
    if (fPlaying && fPlayer && !fPlayer->IsPlaying()) {
        // The song and its pause have ended: the next one, or the end of the folder.
        DoNextTrack();
        // Still silent means that there was no next song or that it did not start; either way
        // fPlaying must be cleared, or each idle call would try again.
        if (!fPlayer->IsPlaying())
            DoStopPlaying();
    }
    if (fMovieOutdated) {
        UpdatePlayerMovie();
        // Cleared only after the rebuild, so one that throws is tried again at the next idle call.
        fMovieOutdated = false;
    }
    if (maxSleep)
        *maxSleep = built ? kBusyIdleTicks : kRestingIdleTicks;
}

// The arrows and the full stop act only with the command key and are otherwise reported as not
// handled. Space toggles play whatever the modifiers.
bool CMusicFolderDialog::HandleListKey(char character, const EventRecord& event)
{
    const bool command = (event.modifiers & cmdKey) != 0;
    switch (uint8_t(character)) {
    case kLeftArrowCharCode:
        if (!command)
            return false;
        DoPreviousTrack();
        return true;
    case kRightArrowCharCode:
        if (!command)
            return false;
        DoNextTrack();
        return true;
    case uint8_t(' '):
        if (fPlaying)
            DoStopPlaying();
        else
            DoStartPlaying();
        return true;
    case uint8_t('.'):
        if (!command)
            return false;
        DoStopPlaying();
        GotoBeginningOfCurrentTrack();
        return true;
    default: return VeskoAssetListEditor::HandleListKey(character, event);
    }
}

void CMusicFolderDialog::SetMenuItem(STableIndex row)
{
    fFolder->SetKeySongIndex(row);
}

void CMusicFolderDialog::DurationChosen(int32_t menuItem)
{
    // Choosing 3 seconds makes UpdatePlayerMovie ask for a pause of 1800 preview units.
    fFolder->SetSecondsBetweenSongs(SecondsForPauseItem(menuItem));
    // The pauses are heard in the player's movie of the folder.
    UpdatePlayerMovie();
}

int32_t CMusicFolderDialog::ProcessHICommand(uint32_t command)
{
    VeskoMediaAsset* const item = GetCurrentAsset();
    // The list's own commands come first; what it handles never reaches the cases below.
    if (ProcessListCommand(command, item))
        return noErr;
    switch (command) {
    case kCmdScanForward: DoScanForward(); return noErr;
    case kCmdScanBackward: DoScanBackward(); return noErr;
    case kCmdNextTrack: DoNextTrack(); return noErr;
    case kCmdPreviousTrack: DoPreviousTrack(); return noErr;
    case kCmdPlay: DoStartPlaying(); return noErr;
    case kCmdPause: DoStopPlaying(); return noErr;
    case kCmdStop:
        DoStopPlaying();
        GotoBeginningOfCurrentTrack();
        return noErr;
    case kCmdTabs:
        UpdateAssetInfo(item);
        if (CurrentTab() == kInfoTab) {
            RefreshDescriptions();
            Find(assetinfo::kDescription1ID).SetKeyboardFocus();
        }
        return noErr;
    case kHICommandOK:
    case assetinfo::kCmdNext:
    case assetinfo::kCmdPrevious:
        // OK, next and previous remember the tab for the next sheet; cancelling does not, and
        // skips UpdateAssetInfo too. All of them stop the music before the list editor acts on the
        // command.
        sRememberedTab = CurrentTab();
        UpdateAssetInfo(item);
        DoStopPlaying();
        return VeskoAssetListEditor::ProcessHICommand(command);
    case kHICommandCancel: DoStopPlaying(); return VeskoAssetListEditor::ProcessHICommand(command);
    default: return VeskoAssetListEditor::ProcessHICommand(command);
    }
}
