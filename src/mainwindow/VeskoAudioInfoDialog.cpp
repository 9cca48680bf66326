/*
 * Shows and edits the CD text, pauses, codes and offsets of a disc and one of its tracks in a
 * modal dialog. UpdateTrackAndDiscInfo copies the disc into the fields and SaveTrackAndDiscInfo
 * copies them back, both for the track in fCurrentTrack. Moving to another track validates and
 * saves, then changes fCurrentTrack and refills the fields. Those saves and the apply-to-all
 * commands write straight to the disc, so a cancel drops only the edits made since. Track keys and
 * tab changes are turned into commands that end in ProcessHICommand.
 */
#include "mainwindow/VeskoAudioInfoDialog.h"

#include "audio/files/UQTAudioConverter.h"
#include "audio/sources/UTitlePool.h"
#include "core/LException.h"
#include "core/prefs/CVeskoPrefs.h"
#include "core/types/Formatting.h"
#include "core/ui/UMessenger.h"
#include "disc/CDataSound.h"
#include "disc/CDisc.h"
#include "disc/UDisc.h"
#include "framework/app/CBartender.h"
#include "framework/app/Commands.h"
#include "framework/app/Globals.h"
#include "framework/views/CPane.h"
#include "framework/views/CWindow.h"
#include "views/filters/EditTextFilters.h"
#include "views/skins/UAlertSound.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

#include <array>
#include <cmath>
#include <cstdio>

namespace {

// Pauses are kept in CD frames of 1/75 second: 150 frames are two seconds.
constexpr int32_t kPauseFramesPerSecond = 75;
constexpr int32_t kISRCLength = 12;
constexpr int32_t kISRCNumberLength = 7;  // the year and designation code
constexpr int32_t kUPCLength = 12;
// Both lengths occur in the field, but a 12-digit code is stored as 13 digits with a 0 in front,
// see MakeUCC13.
constexpr int32_t kEANLength = 13;
constexpr int16_t kBeepDuration = 7;
constexpr int kPathWidth = 1500;
// TrackKeys translates Qt keys into these characters and DoKeyDown compares against them, so both
// sides must use the same values.
constexpr int32_t kLeftArrow = 28;
constexpr int32_t kRightArrow = 29;
constexpr int32_t kEnterKey = 3;
constexpr int32_t kUndoCommand = 16;

// The settings of this run; a dialog opened before they are read sees the defaults.
CVeskoPrefs& Prefs()
{
    // gPrefs is looked at on each call, so the fallback is left as soon as the real settings
    // exist. A value set while gPrefs is null goes into the fallback object only.
    static CVeskoPrefs defaults(false);
    return gPrefs != nullptr ? *gPrefs : defaults;
}

// Answers null for an empty view or a widget of another class. Callers that look up optional views
// test for that; others dereference the result at once, so their views must exist with a fitting
// type.
template <class Widget>
Widget* As(const CHIView& view)
{
    return view ? qobject_cast<Widget*>(view.Get()) : nullptr;
}

TCFString Number(int value)
{
    return TCFString(QString::number(value));
}

QString PString(const unsigned char* text)
{
    // Byte 0 holds the length and the text starts at byte 1; no terminating zero is needed.
    return QString::fromLatin1(reinterpret_cast<const char*>(text + 1), text[0]);
}

// Arrows move between tracks where they have nothing else to do, and with Ctrl in the track's title
// and artist; keypad Enter goes to the next track.
class TrackKeys : public QObject {
public:
    TrackKeys(VeskoAudioInfoDialog& dialog, QWidget* title, QWidget* artist)
        : QObject(nullptr), fDialog(dialog), fTitle(title), fArtist(artist)
    {
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        const bool inTextField = qobject_cast<QLineEdit*>(watched) != nullptr;
        const bool control = key->modifiers().testFlag(Qt::ControlModifier);
        const bool trackField = watched == fTitle || watched == fArtist;
        int32_t character = 0;
        if (key->key() == Qt::Key_Left)
            character = kLeftArrow;
        else if (key->key() == Qt::Key_Right)
            character = kRightArrow;
        else if (key->key() == Qt::Key_Enter && key->modifiers().testFlag(Qt::KeypadModifier))
            character = kEnterKey;
        if (character == 0)
            return false;
        // In a text field a plain arrow has to move the caret, so only Ctrl with an arrow in the
        // title or artist gets past this line. Keypad Enter passes in any field; the main Return
        // key has another Qt code and was let go above.
        if (character != kEnterKey && inTextField && !(trackField && control))
            return false;
        fDialog.DoKeyDown(char(character), 0, EventRecord{});
        // True stops the event, so the widget does not act on the key as well, even when DoKeyDown
        // only beeped.
        return true;
    }

private:
    VeskoAudioInfoDialog& fDialog;
    QWidget* fTitle = nullptr;
    QWidget* fArtist = nullptr;
};

}  // namespace

VeskoAudioInfoDialog::VeskoAudioInfoDialog() = default;

VeskoAudioInfoDialog::~VeskoAudioInfoDialog()
{
    // The filter has no Qt parent and holds a reference to this dialog, so it must go with it. Qt
    // drops a deleted filter from the widgets it watched.
    delete fKeys;
    // After a normal run sCurrent is already null. This covers an exception thrown while the
    // dialog runs or saves, which would otherwise leave a dangling pointer.
    if (sCurrent == this)
        sCurrent = nullptr;
}

int32_t VeskoAudioInfoDialog::DoVeskoAudioInfoDialog(CDisc* disc, int16_t track, CPane* pane, int16_t tab,
                                                     CWindow* parent, CDirectorOwner* owner)
{
    auto dialog = std::make_unique<VeskoAudioInfoDialog>();
    dialog->IVeskoAudioInfoDialog(disc, track, pane, tab, owner);
    if (parent != nullptr)
        dialog->GetNibDialog()->SetSheetWindowParent(parent);
    sCurrent = dialog.get();
    const int32_t answer = dialog->DoModalDialog(cmdOK);
    if (answer == cmdOK)
        dialog->SaveTrackAndDiscInfo();
    sCurrent = nullptr;
    return answer;
}

void VeskoAudioInfoDialog::IVeskoAudioInfoDialog(CDisc* disc, int16_t track, CPane* pane, int16_t tab,
                                                 CDirectorOwner* owner)
{
    if (disc == nullptr)
        LException::Throw(kErrParam);
    fDisc = disc;
    // Tracks count from 1, while 0 stands for the disc itself in the CD text, so a caller's 0
    // becomes track 1. A number past the last track is kept and makes CurrentTrack answer null.
    fCurrentTrack = std::max<int16_t>(track, 1);
    fPane = pane;
    CNibDialog* window = INibDialogDirector(TCFString(kNib), TCFString(kWindow), owner);
    Find(kPreviousID).SetTitle(TCFString(QString(QChar(0x21E0))));
    Find(kNextID).SetTitle(TCFString(QString(QChar(0x21E2))));
    // The label's text is a template for the track number and count. It must be read before
    // UpdateTrackAndDiscInfo overwrites it with the filled-in text.
    fTrackNumberTemplate = Find(kTrackNumberID).GetStaticText();
    As<QAbstractButton>(Find(kWriteCDTextID))->setChecked(Prefs().GetWriteCDText());

    QWidget* title = Find(kTrackTitleID).Get();
    QWidget* artist = Find(kTrackArtistID).Get();
    fKeys = new TrackKeys(*this, title, artist);
    // Only views that exist by now get the filter; one added later would need its own call.
    for (QWidget* view : window->GetMacWindow()->findChildren<QWidget*>())
        view->installEventFilter(fKeys);
    for (const THIViewID& id : {kOtherOffsetID, kEndOffsetID, kFirstOffsetID}) {
        // Digits only, and at most two, keep the offsets within the 0 to 99 that Validate accepts.
        new CTextFilterAttachment(Find(id), new CDigitTextFilter, 2);
        As<QLineEdit>(Find(id))->setMaxLength(2);
    }
    As<QLineEdit>(Find(kCatalogueID))->setMaxLength(kEANLength);
    As<QLineEdit>(Find(kISRCID))->setMaxLength(kISRCLength);
    InstallEditFieldHandlers(window->FindContentHIView());

    auto* tabs = As<QTabWidget>(Find(kTabsID));
    // Selected before the signal is connected, so this first choice does not run the tab command
    // while the fields are still unfilled.
    tabs->setCurrentIndex(tab == kTrackTab ? 1 : 0);
    QObject::connect(tabs, &QTabWidget::currentChanged, tabs,
                     [this](int) { ProcessHICommand(kTabsCommand); });
    UpdateTrackAndDiscInfo();
    UpdateMasteringUIAvailability();
}

// ---- pauses and numbers

int32_t VeskoAudioInfoDialog::StringToPause(const TCFString& text)
{
    // Reads the number at the start of the text and ignores what follows it. Without one the
    // answer is -1, which callers take as no usable pause. 2.5 gives 187.5 and is cut to 187
    // frames.
    double seconds = 0;
    if (std::sscanf(text.UTF8().substr(0, 127).c_str(), "%lf", &seconds) != 1 || !std::isfinite(seconds))
        return -1;
    const double frames = kPauseFramesPerSecond * seconds;
    // The limit is tested on the double, because a value too big for int32_t could not be
    // converted. A pause that is too long is not refused but cut to kMostPause with a beep.
    if (frames > kMostPause) {
        SysBeep(kBeepDuration);
        return kMostPause;
    }
    if (frames < -1)
        return -1;
    return int32_t(frames);
}

// Shows whole seconds or one decimal, so detail is lost: 160 frames leave a rest of 10, (100 + 37)
// / 75 is 1 and the text is 2.1, which reads back as 157. To see whether the user changed a pause,
// compare texts, not frames.
TCFString VeskoAudioInfoDialog::PauseToString(int32_t frames)
{
    const int32_t seconds = frames / kPauseFramesPerSecond;
    const int32_t rest = frames - kPauseFramesPerSecond * seconds;
    // Adding 37, about half of 75, rounds to the nearest tenth. A rest of 72 to 74 would give 10
    // tenths, which is held at 9 instead of carrying into the seconds: 149 frames show as 1.9.
    int32_t tenths = (10 * rest + 37) / kPauseFramesPerSecond;
    if (tenths == 10)
        tenths = 9;
    char text[32];
    // With 0 tenths the plain seconds are shown, except just above two seconds: 151 to 153 frames
    // also round to 0 tenths but read 2.1, so a plain 2 stands for exactly 150 frames.
    if (tenths >= 1 && tenths <= 9)
        std::snprintf(text, sizeof text, "%ld.%d", long(seconds), int(tenths));
    else if (frames > 150 && frames < 225)
        std::snprintf(text, sizeof text, "%.1f", 2.1);
    else
        std::snprintf(text, sizeof text, "%ld", long(seconds));
    return TCFString(text);
}

// Turns a 12-digit code with a length byte in front into the 13-digit form, in place. Other
// lengths, an empty code included, stay as they are. The buffer needs 14 bytes.
void VeskoAudioInfoDialog::MakeUCC13(unsigned char* text)
{
    if (text == nullptr || text[0] != kUPCLength)
        return;
    // Runs from the end down, or each digit would overwrite the next one before that is moved.
    for (int i = kUPCLength; i >= 1; --i)
        text[i + 1] = text[i];
    text[1] = '0';
    text[0] = kEANLength;
}

// Weighs the first 12 digits by 1, 3, 1, 3 and so on and answers what lifts the sum to a multiple
// of 10. For 012345678901 the sum is 20 + 3 * 26 = 98, so the digit is 2. The characters must be
// digits, as digitValue gives -1 for others.
int VeskoAudioInfoDialog::CheckDigit(const QString& digits)
{
    int sum = 0;
    for (int i = 0; i < kUPCLength && i < digits.size(); ++i)
        sum += (digits[i].digitValue()) * (i % 2 == 0 ? 1 : 3);
    // The outer remainder turns 10 into 0 when the sum is already a multiple of 10.
    return (10 - sum % 10) % 10;
}

// ---- views

CHIView VeskoAudioInfoDialog::Find(const THIViewID& id) const
{
    return GetNibDialog()->FindHIView(id, true);
}

CHIView VeskoAudioInfoDialog::FindOptional(const THIViewID& id) const
{
    return GetNibDialog()->FindHIView(id, false);
}

void VeskoAudioInfoDialog::ShowField(const THIViewID& id, bool shown) const
{
    // A view the window does not have is passed over quietly.
    if (const CHIView view = FindOptional(id))
        view.SetVisible(shown);
}

// The kind is the place of the checked button among the group's children, counted from 1: kind 1
// asks for 12 digits, kind 2 for 13. Reordering the buttons in the window would swap the meanings.
int VeskoAudioInfoDialog::CatalogueKind() const
{
    const QList<QRadioButton*> buttons = Find(kCatalogueKindID)->findChildren<QRadioButton*>();
    for (int i = 0; i < buttons.size(); ++i)
        if (buttons[i]->isChecked())
            return i + 1;
    return 1;
}

void VeskoAudioInfoDialog::SetCatalogueKind(int kind)
{
    const QList<QRadioButton*> buttons = Find(kCatalogueKindID)->findChildren<QRadioButton*>();
    if (kind >= 1 && kind <= buttons.size())
        buttons[kind - 1]->setChecked(true);
}

// Null when the disc has no such track, as with an empty disc, where fCurrentTrack is still at
// least 1. Callers must test before use.
CTrack* VeskoAudioInfoDialog::CurrentTrack() const
{
    return fCurrentTrack <= fDisc->GetNumTracks() ? fDisc->NthTrack(fCurrentTrack) : nullptr;
}

// 0 covers a missing track, a track without data and data without a disc ID alike, so callers need
// a single test.
uint32_t VeskoAudioInfoDialog::CurrentDiscID() const
{
    CTrack* track = CurrentTrack();
    return track && track->GetTrackData() ? track->GetTrackData()->GetDiscID() : 0;
}

void VeskoAudioInfoDialog::Beep() const
{
    SysBeep(kBeepDuration);
}

void VeskoAudioInfoDialog::Refuse(int16_t tab, const CHIView& field, const TCFString& message,
                                  const TCFString& hint) const
{
    // The page is turned first, so that the field is visible when it gets the focus. Tabs count
    // from 1 here and from 0 in Qt.
    As<QTabWidget>(Find(kTabsID))->setCurrentIndex(tab - 1);
    field.SelectAllText();
    field.SetKeyboardFocus();
    UMessenger::ParamText(message, hint, TCFString(), TCFString());
    UMessenger::PresentAlert(kAlertID, 0);
}

// ---- showing

void VeskoAudioInfoDialog::UpdateTrackAndDiscInfo()
{
    CTrack* track = CurrentTrack();
    CTrackData* data = track ? track->GetTrackData() : nullptr;

    Find(kDiscTitleID).SetEditText(fDisc->GetCDTextInfo(0, 0));
    Find(kDiscArtistID).SetEditText(fDisc->GetCDTextInfo(0, 1));
    Find(kDiscLengthID).SetStaticText(SectorsToTime(int32_t(fDisc->CalcDiscSize(true, false)), true));

    uint16_t others = 0, first = 0, end = 0;
    const bool offsets = fDisc->GetSupportsOffsets();
    // Without support for offsets the three values stay 0 and their fields are disabled.
    // GetOffsets and SetOffsets both take others, first, end; all are uint16_t, so a swapped pair
    // would compile unnoticed.
    if (offsets)
        fDisc->GetOffsets(others, first, end);
    const std::array<std::pair<THIViewID, uint16_t>, 3> offsetFields = {
        {{kOtherOffsetID, others}, {kEndOffsetID, end}, {kFirstOffsetID, first}}};
    for (const auto& [id, value] : offsetFields) {
        Find(id).SetEditText(TCFString(QString::number(value)));
        Find(id).SetEnabled(offsets);
    }

    unsigned char upc[14] = {};
    fDisc->GetUPC(upc);
    QString digits = PString(upc);
    // Undoes MakeUCC13 for display: 13 digits with a leading 0 are shown as 12 under kind 1. Other
    // 13-digit codes keep all their digits, and an empty code falls to kind 1.
    if (digits.size() == kEANLength && digits.startsWith(QLatin1Char('0'))) {
        digits.remove(0, 1);
        SetCatalogueKind(1);
    } else if (digits.size() == kEANLength) {
        SetCatalogueKind(2);
    } else {
        SetCatalogueKind(1);
    }
    Find(kCatalogueID).SetEditText(TCFString(digits));

    // These are hidden first and the fitting ones shown again below, so nothing of the previous
    // track remains visible.
    for (const THIViewID& id :
         {kWhereLabelID, kWhereID, kCachedNoteID, kSaveCopyID, kOnCDLabelID, kOnCDTitleID, kTrackNumberID})
        ShowField(id, false);

    auto* tabs = As<QTabWidget>(Find(kTabsID));
    if (track) {
        TCFString title, kind;
        track->GetDescription(title, kind, nullptr);
        Find(kTrackTitleID).SetEditText(title);
        Find(kTrackKindID).SetStaticText(kind);
        Find(kTrackArtistID).SetEditText(fDisc->GetCDTextInfo(fCurrentTrack, 1));
        if (auto* box = As<QAbstractButton>(FindOptional(kCopyProhibitedID)))
            box->setChecked(track->IsCopyProhibited());
        if (auto* box = As<QAbstractButton>(FindOptional(kPreEmphasisID)))
            box->setChecked(track->GetPreEmphasis());
        unsigned char isrc[13] = {};
        track->GetISRC(isrc);
        Find(kISRCID).SetEditText(TCFString(PString(isrc)));
        Find(kTrackLengthID).SetStaticText(SectorsToTime(int32_t(data ? data->GetNumSectors() : 0), false));

        auto* sound = dynamic_cast<CDataSound*>(data);
        // A disc ID wins over the sound's own file. Without one, cached sound gets the note and
        // the view for saving a copy, and only sound that is not cached shows its path.
        if (const uint32_t id = data ? data->GetDiscID() : 0) {
            ShowField(kOnCDLabelID, true);
            ShowField(kOnCDTitleID, true);
            Find(kOnCDTitleID).SetStaticText(UTitlePool::GetDiscTitleAndArtist(id));
        } else if (sound != nullptr) {
            ShowField(kWhereLabelID, true);
            AudioSpec spec;
            sound->GetAudioSpec(&spec);
            if (spec.cached) {
                ShowField(kCachedNoteID, true);
                ShowField(kSaveCopyID, true);
            } else if (spec.file.IsValid()) {
                ShowField(kWhereID, true);
                auto* where = As<QLabel>(Find(kWhereID));
                // A long path is shortened in the middle for the label, and the tooltip keeps it
                // whole.
                const QString path = QString::fromStdString(spec.file.GetPOSIXPath());
                where->setText(QFontMetrics(where->font()).elidedText(path, Qt::ElideMiddle, kPathWidth));
                where->setToolTip(path);
            }
        }
        ShowField(kTrackTitleID, true);
        ShowField(kTrackArtistID, true);
        ShowField(kNoTrackID, false);
        Find(kTrackNumberID)
            .SetStaticText(
                fTrackNumberTemplate.PlugParams(TCFString(QString::number(fCurrentTrack)),
                                                TCFString(QString::number(fDisc->GetNumTracks()))));
        ShowField(kTrackNumberID, true);
        Find(kPauseID).SetEditText(PauseToString(track->GetTrackPause()));
        Find(kApplyArtistID).SetEnabled(true);
        tabs->setTabEnabled(kTrackTab - 1, true);
    } else {
        ShowField(kTrackTitleID, false);
        Find(kTrackTitleID).SetEditText(TCFString("-"));
        ShowField(kTrackArtistID, false);
        ShowField(kNoTrackID, true);
        Find(kApplyArtistID).SetEnabled(false);
        tabs->setTabEnabled(kTrackTab - 1, false);
    }
    UpdateWindowTitle();
    ButtonHygiene();
    UpdateMenus();
}

void VeskoAudioInfoDialog::UpdateWindowTitle()
{
    const int tab = As<QTabWidget>(Find(kTabsID))->currentIndex() + 1;
    TCFString title;
    if (tab == kDiscTab)
        title = TCFString(kTitleStrings, kStrDiscTitle);
    else if (fDisc->GetNumTracks() > 0)
        title = TCFString(TCFString(kTitleStrings, kStrTrackTitle).Ref() + QLatin1Char(' ') +
                          QString::number(fCurrentTrack));
    else
        title = TCFString(kTitleStrings, kStrNoTrackTitle);
    GetNibDialog()->SetTitle(title);
}

void VeskoAudioInfoDialog::ButtonHygiene()
{
    // Track 1 of 3 has only Next, track 3 only Previous. DoKeyDown reads these states, so they
    // must be refreshed after a change of track.
    Find(kNextID).SetEnabled(fCurrentTrack < fDisc->GetNumTracks());
    Find(kPreviousID).SetEnabled(fCurrentTrack >= 2);
}

void VeskoAudioInfoDialog::UpdateMasteringUIAvailability()
{
    const bool shown = Prefs().GetShowAdvancedMasteringOptions();
    ShowField(kDiscMasteringID, shown);
    ShowField(kTrackMasteringID, shown);
}

// ---- saving

void VeskoAudioInfoDialog::SaveTrackAndDiscInfo()
{
    if (fPane != nullptr)
        fPane->Refresh();
    CTrack* track = CurrentTrack();
    CTrackData* data = track ? track->GetTrackData() : nullptr;
    const uint32_t discID = data ? data->GetDiscID() : 0;
    // Without a track the track's fields hold no real values, such as the dash in the title, so
    // only the disc's part below is saved.
    if (track && data) {
        const TCFString title = Find(kTrackTitleID).GetEditText();
        data->SetTrackTitle(&title);
        const TCFString artist = Find(kTrackArtistID).GetEditText();
        fDisc->SetCDTextInfo(fCurrentTrack, 1, artist);
        if (discID != 0)
            UTitlePool::SetTrackArtist(discID, fCurrentTrack, artist);
        const TCFString pause = Find(kPauseID).GetEditText();
        // The field shows rounded tenths, so an untouched text must not be read back: 160 frames
        // would return as 157. A text without a number gives -1 and leaves the pause as it was.
        if (!(pause == PauseToString(track->GetTrackPause()))) {
            const int32_t frames = StringToPause(pause);
            if (frames >= 0)
                track->SetTrackPause(frames);
        }
        if (auto* box = As<QAbstractButton>(FindOptional(kCopyProhibitedID)))
            track->SetCopyProhibited(box->isChecked());
        if (auto* box = As<QAbstractButton>(FindOptional(kPreEmphasisID)))
            track->SetPreEmphasis(box->isChecked());
        // Cut to 12 characters, which with the length byte exactly fill the 13 bytes of stored.
        const QByteArray isrc = Find(kISRCID).GetEditText().Ref().toUpper().left(kISRCLength).toLatin1();
        unsigned char stored[13] = {uint8_t(isrc.size())};
        std::copy(isrc.begin(), isrc.end(), stored + 1);
        track->SetISRC(stored);
    }
    if (fDisc->GetSupportsOffsets()) {
        const auto number = [&](const THIViewID& id) {
            return uint16_t(Find(id).GetEditText().Ref().toLong(nullptr, 10));
        };
        fDisc->SetOffsets(number(kOtherOffsetID), number(kFirstOffsetID), number(kEndOffsetID));
    }
    const QByteArray catalogue = Find(kCatalogueID).GetEditText().Ref().left(kEANLength).toLatin1();
    // At most 13 characters and the length byte use 14 bytes, so MakeUCC13 has room to lengthen a
    // 12-digit code in place.
    unsigned char upc[15] = {uint8_t(catalogue.size())};
    std::copy(catalogue.begin(), catalogue.end(), upc + 1);
    MakeUCC13(upc);
    fDisc->SetUPC(upc);

    const TCFString discTitle = Find(kDiscTitleID).GetEditText();
    if (discID != 0)
        UTitlePool::SetDiscTitle(discID, discTitle);
    // Entry 0 of the CD text is the disc itself. The same title also becomes the disc's name,
    // which keeps the two equal.
    fDisc->SetCDTextInfo(0, 0, discTitle);
    fDisc->SetDiscName(discTitle);
    const TCFString discArtist = Find(kDiscArtistID).GetEditText();
    fDisc->SetCDTextInfo(0, 1, discArtist);
    if (discID != 0)
        UTitlePool::SetDiscArtist(discID, discArtist);
    Prefs().SetWriteCDText(As<QAbstractButton>(Find(kWriteCDTextID))->isChecked());
    UVeskoGUI::UpdateGUI(1);
    UDisc::UpdateTrackTitles(fDisc);
    fDisc->SetChanged(true);
}

bool VeskoAudioInfoDialog::Validate()
{
    bool valid = true;
    // The first bad field clears valid, and that skips the checks after it, so the user deals with
    // one problem at a time.
    for (const THIViewID& id : {kOtherOffsetID, kEndOffsetID, kFirstOffsetID})
        if (!ValidateNumericTextField(Find(id), 0, 99, true)) {
            valid = false;
            break;
        }
    const CHIView catalogue = Find(kCatalogueID);
    const QString digits = catalogue.GetEditText().Ref();
    if (valid && !digits.isEmpty()) {
        const int expected = CatalogueKind() == 1 ? kUPCLength : kEANLength;
        bool wellFormed = digits.size() == expected;
        for (const QChar c : digits)
            wellFormed = wellFormed && c >= QLatin1Char('0') && c <= QLatin1Char('9');
        if (!wellFormed) {
            Refuse(kDiscTab, catalogue,
                   TCFString(kFieldStrings, kStrCatalogueLength).PlugParams(TCFString(), Number(expected)),
                   TCFString(kFieldStrings, kStrCatalogueHint));
            valid = false;
        } else {
            // Padding a 12-digit code puts the check digit at index 12 for both kinds:
            // 123456789012 becomes 0123456789012, whose last 2 is compared with the result of
            // CheckDigit.
            const QString full = digits.size() == kUPCLength ? QLatin1Char('0') + digits : digits;
            const int right = CheckDigit(full);
            const int typed = full[kUPCLength].digitValue();
            if (typed != right) {
                // Only the check digit is selected: the rest is likely right.
                Refuse(kDiscTab, catalogue,
                       TCFString(kCheckDigitStrings, kStrCheckDigit)
                           .PlugParams(TCFString(), Number(typed), Number(right)),
                       TCFString(kCheckDigitStrings, kStrCheckDigitHint));
                // Refuse has selected the whole field, so this narrower selection has to come
                // after it.
                if (auto* edit = As<QLineEdit>(catalogue))
                    edit->setSelection(int(digits.size()) - 1, 1);
                valid = false;
            }
        }
    }
    const CHIView isrcField = Find(kISRCID);
    const TCFString isrc = isrcField.GetEditText();
    // An empty code is accepted. Otherwise 12 characters are required and the last seven must read
    // as a decimal number, like 1234567 in AB1231234567.
    if (valid && isrc.Length() > 0) {
        bool number = false;
        if (isrc.Length() == kISRCLength)
            TCFString(isrc.Ref().right(kISRCNumberLength)).ToLong(10, &number);
        if (!number) {
            Refuse(kTrackTab, isrcField,
                   TCFString(kFieldStrings, kStrISRCForm).PlugParams(TCFString(), Number(kISRCLength)),
                   TCFString(kFieldStrings, kStrISRCHint));
            valid = false;
        }
    }
    return valid;
}

// The order matters: a refused field keeps the user on the track with nothing written, and the
// save works on fCurrentTrack, so the number may change only after it.
void VeskoAudioInfoDialog::SetCurrentTrack(int16_t n)
{
    if (n < 1 || n > fDisc->GetNumTracks()) {
        Beep();
        return;
    }
    if (!Validate())
        return;
    SaveTrackAndDiscInfo();
    fCurrentTrack = n;
    UpdateTrackAndDiscInfo();
}

// ---- commands

void VeskoAudioInfoDialog::ApplyArtistToAll()
{
    // The visible tab supplies the artist. It is copied into the other tab's field too, or the
    // next save would write that field's old text back over the new one.
    const bool fromDisc = As<QTabWidget>(Find(kTabsID))->currentIndex() + 1 == kDiscTab;
    const TCFString artist = Find(fromDisc ? kDiscArtistID : kTrackArtistID).GetEditText();
    Find(fromDisc ? kTrackArtistID : kDiscArtistID).SetEditText(artist);
    // Starts at 0, the disc's own entry. That has no track data to ask, so its disc ID comes from
    // the current track.
    for (int16_t n = 0; n <= fDisc->GetNumTracks(); ++n) {
        fDisc->SetCDTextInfo(n, 1, artist);
        if (n == 0) {
            if (const uint32_t id = CurrentDiscID())
                UTitlePool::SetDiscArtist(id, artist);
        } else if (CTrackData* data = fDisc->NthTrack(n)->GetTrackData()) {
            if (const uint32_t id = data->GetDiscID())
                UTitlePool::SetTrackArtist(id, n, artist);
        }
    }
    UVeskoGUI::UpdateGUI(2);
}

void VeskoAudioInfoDialog::ApplyPauseToAll()
{
    CTrack* track = CurrentTrack();
    int32_t pause = track ? track->GetTrackPause() : -1;
    const TCFString text = Find(kPauseID).GetEditText();
    // Untouched text keeps this track's exact frames, so 160 goes to the tracks as 160 and not as
    // 157. Changed text is read and shown as understood: abc turns the field to 0, and the beep
    // below then ends the call with no track changed.
    if (!(text == PauseToString(pause))) {
        pause = StringToPause(text);
        Find(kPauseID).SetEditText(PauseToString(std::max(pause, 0)));
    }
    if (pause < 0) {
        Beep();
        return;
    }
    for (int16_t n = 1; n <= fDisc->GetNumTracks(); ++n)
        fDisc->NthTrack(n)->SetTrackPause(pause);
    UVeskoGUI::UpdateGUI(2);
}

int32_t VeskoAudioInfoDialog::ProcessHICommand(uint32_t command)
{
    // Gives the state of one checkbox to the tracks through a pointer to the setter; a window
    // without that box changes nothing.
    const auto everyTrack = [&](const THIViewID& id, void (CTrack::*set)(bool)) {
        auto* box = As<QAbstractButton>(FindOptional(id));
        if (box == nullptr)
            return;
        for (int16_t n = 1; n <= fDisc->GetNumTracks(); ++n)
            (fDisc->NthTrack(n)->*set)(box->isChecked());
        UVeskoGUI::UpdateGUI(2);
    };
    switch (command) {
    case kPreviousCommand: SetCurrentTrack(int16_t(fCurrentTrack - 1)); return noErr;
    case kNextCommand: SetCurrentTrack(int16_t(fCurrentTrack + 1)); return noErr;
    case kApplyArtistCommand: ApplyArtistToAll(); return noErr;
    case kApplyCopyProhibitedCommand: everyTrack(kCopyProhibitedID, &CTrack::SetCopyProhibited); return noErr;
    case kApplyPreEmphasisCommand: everyTrack(kPreEmphasisID, &CTrack::SetPreEmphasis); return noErr;
    case kApplyPauseCommand: ApplyPauseToAll(); return noErr;
    case kTabsCommand:
        UpdateWindowTitle();
        UpdateMenus();
        return noErr;
    case kSaveCopyCommand: DoSaveAsQTConverted(); return noErr;
    default: return CNibDialogDirector::ProcessHICommand(command);
    }
}

void VeskoAudioInfoDialog::DoSaveAsQTConverted()
{
    CTrack* track = CurrentTrack();
    auto* sound = track ? dynamic_cast<CDataSound*>(track->GetTrackData()) : nullptr;
    if (sound == nullptr) {
        Beep();
        return;
    }
    // Saves first, so that the comparison below sees the title as typed and the refresh at the end
    // does not lose edits.
    SaveTrackAndDiscInfo();
    // Noted before the conversion: a track that bears its sound's title then takes over the title
    // the sound has afterwards, while a name of its own stays.
    const bool named = track->GetTrackName() == sound->GetSoundTitle();
    try {
        UQTAudioConverter::DoSaveAsQTConverted(sound);
    } catch (...) {
        // After a failure, too, the fields and titles are brought in line with the disc before the
        // error goes on to the caller.
        UpdateTrackAndDiscInfo();
        UDisc::UpdateTrackTitles(fDisc);
        throw;
    }
    if (named) {
        Find(kTrackTitleID).SetEditText(sound->GetSoundTitle());
        SaveTrackAndDiscInfo();
    }
    UpdateTrackAndDiscInfo();
    UDisc::UpdateTrackTitles(fDisc);
}

void VeskoAudioInfoDialog::DoKeyDown(char character, uint8_t keyCode, const EventRecord& event)
{
    if (character == kEnterKey || character == kRightArrow) {
        // The button's state tells whether there is a next track, so at the end of the disc the
        // key beeps without validating or saving.
        if (Find(kNextID).IsEnabled())
            ProcessHICommand(kNextCommand);
        else
            Beep();
        return;
    }
    if (character == kLeftArrow) {
        if (Find(kPreviousID).IsEnabled())
            ProcessHICommand(kPreviousCommand);
        else
            Beep();
        return;
    }
    CNibDialogDirector::DoKeyDown(character, keyCode, event);
}

void VeskoAudioInfoDialog::DoCommand(int32_t command)
{
    if (command == kUndoCommand) {
        // Undo belongs to the field being edited; only with the focus in none of these does the
        // command go on to the base class. A new edit field has to be added here to get its undo.
        for (const THIViewID& id : {kDiscTitleID, kDiscArtistID, kOtherOffsetID, kEndOffsetID, kFirstOffsetID,
                                    kCatalogueID, kTrackTitleID, kTrackArtistID, kPauseID, kISRCID}) {
            const CHIView field = Find(id);
            if (field.HasKeyboardFocus()) {
                if (auto* edit = As<QLineEdit>(field))
                    edit->undo();
                return;
            }
        }
    }
    CNibDialogDirector::DoCommand(command);
}

void VeskoAudioInfoDialog::UpdateMenus()
{
    CNibDialogDirector::UpdateMenus();
    // The edit commands of the fields: Undo, Cut, Copy, Clear and Select All always, Paste with text to
    // paste.
    if (gBartender == nullptr)
        return;
    for (const int32_t command : {cmdUndo, cmdCut, cmdCopy, cmdClear, cmdSelectAll})
        gBartender->EnableCmd(command);
    const QMimeData* clipboard = QApplication::clipboard()->mimeData();
    if (clipboard != nullptr && clipboard->hasText())
        gBartender->EnableCmd(cmdPaste);
}

void VeskoAudioInfoDialog::HandleVeskoGUINotification(int32_t flags)
{
    // flags is a set of bits, so it is tested with a mask; other changes leave this dialog as it
    // is.
    if (flags & kMasteringChanged)
        UpdateMasteringUIAvailability();
}
