/*
 * Runs the sheet that edits one movie item: its texts, chapter interval, range and button picture.
 * DoMovieAssetDialog builds the sheet, IMovieAssetDialog connects window, movie view and timeline
 * in a fixed order, and UpdateAssetInfo writes the edits back to the item. The movie view holds
 * the current time and the timeline holds the range, while SpendTime brings the display up to date
 * with both. Times are in units of 1/90000 second. Menu items and tabs count from 1 here, but from
 * 0 in Qt, hence the many shifts by one.
 */
#include "videodisc/ui/CMovieAssetDialog.h"

#include "core/LException.h"
#include "core/Log.h"
#include "core/types/UTimeConversion.h"
#include "core/types/Utilities.h"
#include "core/ui/UVeskoGUI.h"
#include "framework/app/Commands.h"
#include "media/convert/UQTUtilsMovies.h"
#include "media/convert/probe/CFileInfo.h"
#include "platform/windowing/Events.h"
#include "videodisc/VeskoMediaAssetMovie.h"
#include "videodisc/VeskoMediaAssetSoundFile.h"
#include "views/skins/V6Picture.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTabBar>
#include <QTabWidget>

#include <algorithm>
#include <memory>

using namespace movieeditor;

namespace {

// The sheet's sizes: at least 500 x 400, at most 1200 x 1200.
constexpr int16_t kMinWidth = 500;
constexpr int16_t kMinHeight = 400;
constexpr int16_t kMaxSize = 1200;
// The interval given to StartRepeating, about 33 milliseconds.
constexpr double kTaskSeconds = 1.0 / 30;
constexpr char kPositionPref[] = "movie editor position";
constexpr char kSizePref[] = "movie editor size";
constexpr int32_t kWholeFrameSteps = 1;

// The arrow keys step frames and space plays or pauses, except where a field wants them for itself.
class MovieKeys : public QObject {
public:
    explicit MovieKeys(CMovieAssetDialog& dialog, QObject* parent) : QObject(parent), fDialog(dialog) {}

    // Answering true consumes the key, so the focused widget doesn't act on it as well. Answering
    // false lets it take its normal way.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        // Combinations with Control, Alt or Meta are left to shortcuts; Shift doesn't matter here.
        if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
            return false;
        if (qobject_cast<QLineEdit*>(watched) || qobject_cast<QAbstractSpinBox*>(watched))
            return false;
        // A pop-up keeps its arrows; a tab bar and a button give them to the movie.
        char character = 0;
        if (key->key() == Qt::Key_Left)
            character = char(kLeftArrowCharCode);
        else if (key->key() == Qt::Key_Right)
            character = char(kRightArrowCharCode);
        else if (key->key() == Qt::Key_Space && !key->isAutoRepeat())
            character = ' ';
        if (character == 0 || (character != ' ' && qobject_cast<QComboBox*>(watched)))
            return false;
        // Qt's event delivery isn't made for exceptions passing through it, so none may leave the
        // filter.
        try {
            fDialog.DoKeyDown(character, 0, EventRecord{});
        } catch (...) {
            LogCaught();
            // A key that could not be served is dropped; the sheet goes on.
        }
        return true;
    }

private:
    CMovieAssetDialog& fDialog;
};

}  // namespace

// Answers 0 for an item outside the table. The entry for an interval of the movie's own lies past
// the table's end, so UpdateAssetInfo must not convert it here.
int32_t CMovieAssetDialog::MenuItemToChapterMinutes(int32_t item)
{
    if (item < 1 || item > int32_t(kChapterMinutes.size()))
        return 0;
    return kChapterMinutes[size_t(item - 1)];
}

// Answers 0 when the table has no such interval, which SetUpChapterMenu takes as the sign to add
// an entry of its own.
int32_t CMovieAssetDialog::ChapterMinutesToMenuItem(int32_t minutes)
{
    const auto found = std::find(kChapterMinutes.begin(), kChapterMinutes.end(), minutes);
    return found == kChapterMinutes.end() ? 0 : int32_t(found - kChapterMinutes.begin()) + 1;
}

int32_t CMovieAssetDialog::DoMovieAssetDialog(VeskoMediaAssetMovie& movie, bool hasPrevious, bool hasNext)
{
    auto dialog = std::make_unique<CMovieAssetDialog>(movie);
    dialog->IMovieAssetDialog(hasPrevious, hasNext);
    // Cleared again below, and by the destructor if the modal loop throws.
    sCurrentMovie = dialog.get();
    dialog->SetCurrentForTesting(true);
    // OK, Previous and Next keep the edits; Cancel leaves the item as the tab switches left it.
    if (dialog->DoModalDialog(cmdOK) == cmdOK) {
        // Kept for the next sheet, so that going through items with Previous and Next stays on the
        // same tab.
        sRememberedTab = dialog->CurrentTab();
        dialog->UpdateAssetInfo(dialog->GetCurrentAsset());
    }
    dialog->SetCurrentForTesting(false);
    sCurrentMovie = nullptr;
    return dialog->GetNavigationResult();
}

// The sheet keeps a reference, so the movie must outlive it. The file is checked here because
// LoadMovie uses GetFileInfo without a check.
CMovieAssetDialog::CMovieAssetDialog(VeskoMediaAssetMovie& movie) : fMovie(movie)
{
    if (!movie.GetFileInfo())
        LException::Throw(kErrNilPointer, "The item has no file to play.");
}

CMovieAssetDialog::~CMovieAssetDialog()
{
    // Repeating stops first, so that no pass can reach the timeline or the movie while they are
    // taken apart.
    StopRepeating();
    if (sCurrentMovie == this)
        sCurrentMovie = nullptr;
    // The timeline lives in the window; it must not call back into a sheet that is going.
    fTimeline.SetDialog(nullptr);
    fTimeline.SetMovieView(nullptr);
    if (fMovieView)
        fMovieView->DisposeMovie();
}

// The order matters. The view classes are registered before the nib is loaded, the movie is loaded
// before its times are read, and the timeline gets its view and time info before SetUpRange gives
// it markers. Keys and repeating come last, when everything they touch exists.
void CMovieAssetDialog::IMovieAssetDialog(bool hasPrevious, bool hasNext)
{
    ThrowIfOSErr(KavriEditorTimeLineDisplay::RegisterClass());
    ThrowIfOSErr(TMovieView::RegisterClass());
    IMediaAssetInfoDialog(hasPrevious, hasNext, TCFString(kNib), TCFString(kWindow));
    CNibDialog& window = *GetNibDialog();
    Rect limits;
    limits.top = kMinHeight;
    limits.left = kMinWidth;
    limits.bottom = kMaxSize;
    limits.right = kMaxSize;
    window.SetSizeRect(&limits);

    if (auto* tabs = qobject_cast<QTabWidget*>(Find(kTabsID).Get())) {
        // As tall as its tallest page, so that the movie above keeps its size when the tab changes.
        int tallest = 0;
        for (int page = 0; page < tabs->count(); ++page)
            tallest = std::max(tallest, tabs->widget(page)->sizeHint().height());
        tabs->setFixedHeight(tallest + tabs->tabBar()->sizeHint().height() + 8);
        // A remembered tab beyond this sheet's tabs is brought into range; then the 1-based number
        // becomes Qt's index.
        tabs->setCurrentIndex(std::clamp(sRememberedTab, 1, int32_t(tabs->count())) - 1);
        // Connected only after the starting tab is set. Otherwise that first change would run the
        // tab command, which writes to the item while the movie view and the timeline aren't
        // ready.
        QObject::connect(tabs, &QTabWidget::currentChanged, tabs,
                         [this](int) { ProcessHICommand(kCmdTabs); });
    }
    fPlayButton = Find(kPlayID);
    fPauseButton = Find(kPauseID);
    // The text is read while it still holds its placeholder; UpdateDuration later overwrites the
    // control and builds each new text from this copy.
    fDurationTemplate = Find(kDurationID).GetStaticText();
    SetUpChapterMenu();

    window.SetWindowPositionPrefsPropertyName(TCFString(kPositionPref));
    window.SetWindowSizePrefsPropertyName(TCFString(kSizePref));
    // Needs both preference names set above, and comes after the size limits.
    window.RestoreWindowStateFromPreferences(false);

    SetCurrentAsset(&fMovie);
    fMovieView = GetMovieView();
    LoadMovie();

    fTimeline = CKavriEditorTimeLine(Find(kTimelineID));
    fTimeline.SetMovieView(fMovieView);
    fTimeline.SetDialog(this);
    MovieTimeInfo info;
    fMovieView->GetTimeInfo(&info);
    fTimeline.SetTimeInfo(info);
    SetUpRange();

    fMovieView->GotoTime(fMovie.GetPreviewTime());
    UpdateTimeline();
    UpdatePlayPauseButton();
    ButtonPictureChanged();
    UpdateDuration();
    InstallKeys();
    StartRepeating(kTaskSeconds);
}

// Throws rather than answering null, so code that runs after the setup can use fMovieView without
// a check.
TMovieView* CMovieAssetDialog::GetMovieView() const
{
    TMovieView* view = GetTViewFromControl<TMovieView>(Find(kMovieID), true);
    if (!view)
        LException::Throw(kErrNilPointer, "The sheet has no movie view.");
    return view;
}

// Tries up to three sources for a song: its sound with a separate picture file, then its sound
// with the preview image, then its main file as for any movie. The first that opens wins.
void CMovieAssetDialog::LoadMovie()
{
    if (auto* song = dynamic_cast<VeskoMediaAssetSoundFile*>(&fMovie)) {
        const CFileInfo* sound = song->GetAudioFileInfo();
        const CFileInfo* picture = song->GetFileInfo();
        std::unique_ptr<platform::media::PlayableMovie> movie;
        // The same CFileInfo for both means the main file is the sound itself, so there is no
        // picture file to combine.
        if (sound && picture && picture != sound)
            movie = UQTUtilsMovies::BuildMovieFromAudioSpecAndGraphicsFile(sound->GetFSSpec(),
                                                                           picture->GetFSSpec(), 0, 0);
        // A song whose main file is its sound shows the picture it chose for itself (its own, its
        // artwork or the default one), and without any it still plays, over black.
        if (!movie && sound &&
            platform::media::PlayableMovie::OpenSoundWithPicture(sound->GetFSSpec().GetPOSIXPath(),
                                                                 song->GetPreview(), 0, 0, movie) != kNoErr)
            movie.reset();
        if (movie) {
            fMovieView->SetMovie(std::move(movie));
            return;
        }
    }
    // A movie that cannot be opened leaves the view empty; the sheet still edits the texts.
    fMovieView->SetMovieFile(fMovie.GetFileInfo()->GetFSSpec());
}

// Turns the item's stored range into the one marker the timeline edits, kept within the movie.
// With a movie of 900000 units (10 seconds), a stored 0 to 0 becomes 0 to 900000, and 450000 to
// 1800000 becomes 450000 to 900000.
void CMovieAssetDialog::SetUpRange()
{
    MovieTimeInfo info;
    fMovieView->GetTimeInfo(&info);
    const int64_t movieEnd = info.endTime;
    int64_t start = std::max<int64_t>(0, fMovie.GetStartTime90000());
    int64_t end = fMovie.GetEndTime90000();
    // An end at or before the start stands for the movie's end, as a range never trimmed does.
    if (end <= start || end > movieEnd)
        end = movieEnd;
    // Reached when the start lies at or past the movie's end: 990000 to 1800000 has its end cut to
    // 900000, and the start then falls back to 0.
    if (start >= end)
        start = 0;
    KavriMarkers range;
    range.AddMarker(KavriMarker(start, end));
    fTimeline.SetMarkers(range);
}

void CMovieAssetDialog::SetUpChapterMenu()
{
    auto* menu = qobject_cast<QComboBox*>(Find(kChaptersID).Get());
    if (!menu)
        return;
    // The nib's last item is the pattern for an interval the table lacks ("^0" the minutes).
    const TCFString pattern = menu->count() > int(kChapterMinutes.size())
                                  ? TCFString(menu->itemText(menu->count() - 1))
                                  : TCFString("^0");
    // Leaves just the table's intervals, so that an item number is also a place in
    // kChapterMinutes.
    while (menu->count() > int(kChapterMinutes.size()))
        menu->removeItem(menu->count() - 1);
    const int32_t minutes = fMovie.GetChapterMinutes();
    int32_t item = ChapterMinutesToMenuItem(minutes);
    if (item == 0) {
        // An interval set elsewhere is shown and kept as it is, not turned into another.
        menu->addItem(SubstituteParams(pattern, {TCFString(QString::number(minutes)), {}, {}, {}}).Ref());
        // The count after adding is the 1-based number of the new last item. UpdateAssetInfo
        // compares with it to leave the movie's interval alone; 0 means there is no such item.
        fOwnIntervalItem = menu->count();
        item = fOwnIntervalItem;
    }
    menu->setCurrentIndex(item - 1);
}

// Without a tab view the sheet counts as showing the texts.
int32_t CMovieAssetDialog::CurrentTab() const
{
    auto* tabs = qobject_cast<QTabWidget*>(FindOptional(kTabsID).Get());
    return tabs ? tabs->currentIndex() + 1 : kTextsTab;
}

void CMovieAssetDialog::InstallKeys()
{
    QWidget* window = GetNibDialog()->GetMacWindow();
    // The window is the filter's parent and deletes it. Key events go to the focused widget first,
    // so the filter is installed on each child as well; children added later would not have it.
    auto* keys = new MovieKeys(*this, window);
    fKeys = keys;
    window->installEventFilter(keys);
    for (QWidget* child : window->findChildren<QWidget*>())
        child->installEventFilter(keys);
}

// Also runs at each tab switch, so it must bear being called repeatedly while the sheet is open.
void CMovieAssetDialog::UpdateAssetInfo(VeskoMediaAsset* asset)
{
    VeskoMediaAssetInfoDialog::UpdateAssetInfo(asset);
    // Only the sheet's own movie takes the chapter interval and the range; for another asset the
    // inherited fields are all that is written.
    if (asset != &fMovie)
        return;
    const int32_t item = Find(kChaptersID).GetValue();
    if (item != fOwnIntervalItem || fOwnIntervalItem == 0)
        fMovie.SetChapterMinutes(MenuItemToChapterMinutes(item));
    fMovie.CheckChapterMarkers();
    const KavriMarkers markers = fTimeline.GetMarkers();
    // The range is stored only when the timeline has exactly one marker; with none or several the
    // item keeps its start and end.
    if (markers.Count() == 1) {
        fMovie.SetStartTime90000(markers.Marker(0).Start());
        fMovie.SetEndTime90000(markers.Marker(0).End());
        UVeskoGUI::UpdateGUI(UVeskoGUI::kGUIFillIndicator);
    }
}

void CMovieAssetDialog::SpendTime(const EventRecord&)
{
    try {
        UpdateTimeline();
        UpdatePlayPauseButton();
        UpdateDuration();
    } catch (...) {
        LogCaught();
        // The display catches up at the next pass.
    }
}

void CMovieAssetDialog::UpdateTimeline()
{
    if (!fMovieView)
        return;
    MovieTimeInfo info;
    fMovieView->GetTimeInfo(&info);
    fTimeline.SetTimeInfo(info);
}

// Compares with the state last shown, so that repeated passes don't touch the buttons while
// nothing changes.
void CMovieAssetDialog::UpdatePlayPauseButton()
{
    const bool playing = fMovieView && fMovieView->IsPlaying();
    if (playing == fShownPlaying)
        return;
    fShownPlaying = playing;
    fPlayButton.SetVisible(!playing);
    fPauseButton.SetVisible(playing);
}

// The markers are compared with those of the last call, so the text is formatted and set only
// after the range has changed.
void CMovieAssetDialog::UpdateDuration()
{
    const KavriMarkers markers = fTimeline.GetMarkers();
    if (markers == fLastMarkers)
        return;
    fLastMarkers = markers;
    if (markers.Count() == 0)
        return;
    MovieTimeInfo info;
    fMovieView->GetTimeInfo(&info);
    const KavriMarker& first = markers.Marker(0);
    const TCFString length =
        UTimeConversion::Duration90000ToString(first.End() - first.Start(), info.frameDuration, true, false);
    Find(kDurationID).SetStaticText(SubstituteParams(fDurationTemplate, {length, {}, {}, {}}));
}

// Playback is paused first, or it would run on from the frame the user stepped to.
void CMovieAssetDialog::StepTo(int64_t t)
{
    if (fMovieView->IsPlaying()) {
        fMovieView->PausePlaying();
        UpdatePlayPauseButton();
    }
    fTimeline.SetPlayheadAndMarkerTime(t);
}

void CMovieAssetDialog::NextFrame()
{
    MovieTimeInfo info;
    fMovieView->GetTimeInfo(&info);
    StepTo(info.currentTime + kWholeFrameSteps * info.frameDuration);
}

void CMovieAssetDialog::PreviousFrame()
{
    MovieTimeInfo info;
    fMovieView->GetTimeInfo(&info);
    // Stops at the movie's start: from 1500 with frames of 3003 units the result is 0, not -1503.
    StepTo(std::max<int64_t>(0, info.currentTime - kWholeFrameSteps * info.frameDuration));
}

// The image and its time are stored together, because "go to picture" later returns to that time.
// Without an image the item keeps its old picture.
void CMovieAssetDialog::SetButtonPicture()
{
    int64_t time = 0;
    const TCGImage image = fMovieView->GetThumbnail(&time);
    if (!image)
        return;
    fMovie.SetPreview(*image.Get(), time);
    ButtonPictureChanged();
    fMovie.AssetChanged();
}

void CMovieAssetDialog::ButtonPictureChanged()
{
    const TCGImage picture(fMovie.GetPreview());
    // The picture may appear in two places; a view the sheet lacks is skipped.
    for (const THIViewID& id : {kButtonPictureID, kButtonPicture2ID})
        if (const CHIView view = FindOptional(id))
            if (V6Picture* shown = GetTViewFromControl<V6Picture>(view, false))
                shown->SetImage(picture, true, true, true);
}

// Clicks the button that applies now, so the key takes the same path as the mouse. A control that
// isn't a Qt button can't be clicked, and the command is run directly.
void CMovieAssetDialog::PressPlayOrPause()
{
    const CHIView& button = fMovieView->IsPlaying() ? fPauseButton : fPlayButton;
    if (auto* pressed = qobject_cast<QAbstractButton*>(button.Get()))
        pressed->click();
    else
        ProcessHICommand(kCmdPlayPause);
}

void CMovieAssetDialog::DoKeyDown(char character, uint8_t keyCode, const EventRecord& event)
{
    if (uint8_t(character) == kLeftArrowCharCode)
        PreviousFrame();
    else if (uint8_t(character) == kRightArrowCharCode)
        NextFrame();
    else if (character == ' ')
        PressPlayOrPause();
    else
        VeskoMediaAssetInfoDialog::DoKeyDown(character, keyCode, event);
}

int32_t CMovieAssetDialog::ProcessHICommand(uint32_t command)
{
    switch (command) {
    case kCmdPlayPause:
        if (fMovieView->IsPlaying())
            fMovieView->PausePlaying();
        else
            fMovieView->StartPlaying();
        UpdatePlayPauseButton();
        return noErr;
    case kCmdUseFrame: SetButtonPicture(); return noErr;
    case kCmdGoToPicture:
        // The timeline is updated at once, so the playhead doesn't wait for the next pass.
        fMovieView->GotoTime(fMovie.GetPreviewTime());
        UpdateTimeline();
        return noErr;
    case kCmdTabs:
        // The texts and the range go into the item on every switch; the third text may follow the range.
        UpdateAssetInfo(&fMovie);
        if (CurrentTab() == kTextsTab) {
            // Must follow UpdateAssetInfo, which has just stored the range this description may
            // depend on. The field is then filled from the item, or the next switch would write
            // its old text back.
            fMovie.UpdateTimeDescriptionIfApplicable();
            Find(assetinfo::kDescription3ID).SetEditText(fMovie.GetAssetDescription(3));
        }
        return noErr;
    default: return VeskoMediaAssetInfoDialog::ProcessHICommand(command);
    }
}
