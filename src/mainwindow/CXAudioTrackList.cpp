/*
 * Shows the tracks of a disc as a table, draws each row piece by piece and turns clicks on the
 * columns into edits of the track's sound. DrawCell and DoClick work from the same row edge and
 * column positions, so a column moved in one has to move in the other. Rows count from 0, while
 * track numbers, the player row and the disc's calls count from 1. A title edit passes from a
 * waiting timer to a line editor, and StopInlineEdit is the one way that edit is ended and its
 * text kept. The effects window is shared by the program, so the list lends it a track switcher
 * and takes it back on destruction.
 */
#include "mainwindow/CXAudioTrackList.h"

#include "audio/items/KRVFQuickFade.h"
#include "audio/items/ui/CEffectsUIWindow.h"
#include "audio/items/ui/CGainSetter.h"
#include "audio/items/ui/CGainSliderDir.h"
#include "audio/items/ui/CTrimInfoDir.h"
#include "audio/sources/UTitlePool.h"
#include "core/LException.h"
#include "core/prefs/CVeskoPrefs.h"
#include "core/types/CArray.h"
#include "core/types/Formatting.h"
#include "core/ui/UCarbon.h"
#include "disc/CDataSound.h"
#include "disc/CDisc.h"
#include "framework/app/CBartender.h"
#include "framework/app/Globals.h"
#include "framework/controls/CMenuController.h"
#include "framework/controls/CPopupMenu.h"
#include "framework/controls/MenuPopping.h"
#include "framework/controls/TIconRef.h"
#include "framework/tables/CTableDragger.h"
#include "framework/tables/TableView.h"
#include "mainwindow/CFadeDialog.h"
#include "mainwindow/CTrackListSwitcher.h"
#include "mainwindow/CV5AudioPane.h"
#include "platform/Errors.h"
#include "platform/windowing/Events.h"
#include "views/images/UCGImagePool.h"
#include "views/tables/CDragTask.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTimer>

#include <cmath>
#include <span>

namespace {

using platform::FourCharCode;

// The baselines are distances from the top of a row. A single line of text uses the middle one;
// two different gains in one row use the upper and the lower one.
constexpr int kTextBaseline = 14;
constexpr int kUpperBaseline = 10;
constexpr int kLowerBaseline = 20;
constexpr int kIconTop = 2;
constexpr int kIconSize = 16;
constexpr int kButtonTop = 3;
constexpr int kTrimFromRight = 140;
constexpr double kInactiveImageAlpha = 0.7;
constexpr int16_t kFadeInMenu = 1881;
constexpr int16_t kFadeOutMenu = 1882;
constexpr int16_t kCrossfadeMenu = 1883;
// Menu items count from 1: the first is the title, the second clears the fade, and the standard
// fades start at the third. RunFadeMenu turns an item into a table index by subtracting this
// number.
constexpr int16_t kFirstStandardFade = 3;
constexpr int16_t kClearFadeItem = 2;
// The longest pause that PauseText still lifts to 2.1 seconds by hand; one sector more reaches a
// tenth by rounding.
constexpr int kPauseMinusRange = 153;
constexpr int kPauseTwoPointOneFrom = 151;
constexpr char kBullet[] = "\u2022";

// The icons of the rows: a sound file, an AIFF file, a CD track and the player's mark.
enum AudioIcon { kSoundFileIcon = 0, kAIFFIcon = 1, kCDTrackIcon = 2, kPlayerIcon = 3 };
const TIconRef& AudioIconOf(AudioIcon which)
{
    // Built on the first call and kept from then on. If an icon is missing the throw leaves the
    // array unbuilt, and the next call tries again from the start.
    static const std::array<TIconRef, 4> icons = [] {
        std::array<TIconRef, 4> made;
        for (int i = 0; i < 4; ++i) {
            // The file name follows from the enum value, so kCDTrackIcon with value 2 reads
            // 7602.svg. Reordering the enum would swap the pictures.
            made[size_t(i)] = TIconRef(TCFString(QStringLiteral("%1.svg").arg(7600 + i)), TCFString("icons"));
            if (made[size_t(i)].IsNull())
                LException::Throw(kErrResourceNotFound);
        }
        return made;
    }();
    return icons[size_t(which)];
}

// A gain in dB as the column shows it: one decimal, and no "-0.0" for a gain just below unity.
TCFString OneDecimal(double value)
{
    // A gain of -0.04 rounds to negative zero, which equals 0 and so is replaced by a plain 0.0. A
    // gain of -0.06 rounds to -0.1 and keeps its sign.
    const double rounded = std::round(value * 10) / 10;
    return TCFString(QString::number(rounded == 0 ? 0.0 : rounded, 'f', 1));
}

// Escape ends a title edit without keeping the text.
class EscapeDiscards : public QObject {
public:
    EscapeDiscards(CXAudioTrackList* list, QObject* parent) : QObject(parent), fList(list) {}
    // Returning true keeps the key from the line editor. The filter is a child of that editor,
    // which StopInlineEdit only schedules for deletion, so both still exist when this returns.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            fList->StopInlineEdit(true);
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    CXAudioTrackList* fList = nullptr;
};

}  // namespace

// ---- The gain column's setter ---------------------------------------------------------------------

class CXAudioTrackList::Setter : public CGainSetter {
public:
    // The sound is borrowed and must outlive the setter; ClickGain keeps the setter on the stack
    // just for the time of its popup.
    explicit Setter(CDataSound* sound) : fSound(sound) {}
    KGainArray GetGains() const override { return fSound->GetGains(); }
    // Writes straight to the sound without marking the disc as changed. ClickGain does the marking
    // once the popup reports a change.
    void SetGains(const KGainArray& gains) override { fSound->SetGains(gains); }

private:
    CDataSound* fSound = nullptr;
};

// ---- Dragging rows to another place ----------------------------------------------------------------

// A press on a selected row without modifiers moves the selected rows where the mouse is let go; any
// other press selects as the table does.
class CXAudioTrackList::RowDragger : public CTableDragger {
public:
    RowDragger(CXAudioTrackList* list, int16_t modifiers, int32_t flags)
        : CTableDragger(list, modifiers, flags), fList(list)
    {
    }

    void BeginTracking(const LongPt* start) override
    {
        Point cell;
        fList->FindHitCell(start, &cell);
        // Decides once for the whole gesture whether this is a move. While moving, the base class
        // is not told of the press, so a selection of several rows stays whole until the button is
        // let go.
        fMoving = fModifiers == 0 && cell.v >= 0 && fList->IsSelected(cell);
        fStartRow = cell.v;
        if (!fMoving)
            CTableDragger::BeginTracking(start);
    }
    void KeepTracking(const LongPt* current, const LongPt* previous, const LongPt* start) override
    {
        if (!fMoving)
            return CTableDragger::KeepTracking(current, previous, start);
        // Once the drag out is queued, further mouse moves are ignored until the queued call ends
        // the tracking.
        if (fDraggedOut)
            return;
        // A press that moves drags; it opens no title for editing.
        if (std::abs(current->h - start->h) + std::abs(current->v - start->v) >=
            QApplication::startDragDistance())
            delete fList->fEditTimer.data();
        if (fList->MouseIsOutside()) {
            // Out of the list the rows go as a drag that other programs take too; the drag's own
            // loop takes the button's release, so this tracking ends first.
            fDraggedOut = true;
            fList->SetDropGapForMove(-1);
            // The queued call runs after control has gone back to the event loop, when the view
            // may already be destroyed. The guarded pointer then reads null and the call does
            // nothing.
            QPointer<QWidget> alive = fList->GetView();
            CXAudioTrackList* list = fList;
            // The lambda holds the list and not this dragger, so it does not rely on the dragger
            // still existing after EndTracking.
            QTimer::singleShot(0, [alive, list] {
                if (alive.isNull())
                    return;
                list->EndTracking();
                list->DragRowsOut();
            });
            return;
        }
        fList->AutoScroll(current);
        // Gaps are numbered by the row beneath them: gap 0 lies above the first row, and a gap
        // equal to the row count lies below the last. A gap of -1 takes the mark away.
        fGap = Gap(current);
        fList->SetDropGapForMove(fGap == GapOfStart() ? -1 : fGap);
    }
    void EndTracking(const LongPt* current, const LongPt* previous, const LongPt* start) override
    {
        if (!fMoving)
            return CTableDragger::EndTracking(current, previous, start);
        fList->SetDropGapForMove(-1);
        if (fDraggedOut)
            return;
        const int32_t gap = Gap(current);
        // The gaps above and below the pressed row count as no move: after a press on row 3,
        // letting go in gap 3 or 4 leaves the order alone.
        if (gap != GapOfStart() && gap != GapOfStart() + 1) {
            fList->MoveRows(fList->SelectedRows(), gap);
        } else if (fStartRow >= 0 && fList->SelectedRows().size() > 1) {
            // A click that went nowhere on one of several selected rows keeps just that one.
            fList->SelectCell(Point{fStartRow, 0}, false, true);
        }
    }

private:
    // The middle of a row separates the gap above it from the one below. For a row from 40 to 60,
    // a point at 49 gives the row's own number and a point at 50 the next. Points outside the rows
    // go to the first or last gap.
    int32_t Gap(const LongPt* at) const
    {
        const int16_t row = fList->FindRow(at->v);
        if (row < 0)
            return at->v < 0 ? 0 : fList->GetRowCount();
        return at->v >= fList->GetRowStart(row) + fList->GetRowHeight(row) / 2 ? row + 1 : row;
    }
    int32_t GapOfStart() const { return fStartRow; }

    CXAudioTrackList* fList = nullptr;
    bool fMoving = false;
    // Set when the rows leave the list as a drag; from then on KeepTracking and EndTracking do no
    // more moving of their own.
    bool fDraggedOut = false;
    int16_t fStartRow = -1;
    int32_t fGap = -1;
};

// ---- Buttons ----------------------------------------------------------------------------------------

namespace {

// The horizontal offset counts from the right end of the row and is therefore negative; the
// vertical one counts from the row's top. A menu of -1 means the button has none.
struct FactorySpec {
    const char* on;
    const char* off;
    int h;
    int v;
    int16_t menu;
};
// Indexed by the button's kind, so the entries must stand in the order of that enum. Crossfade and
// fade-out can share the offset -48 because Exists allows just one of them for a given track.
constexpr FactorySpec kFactories[] = {
    {"QelEffectOn.svg", "QelEffectOff.svg", -24, kButtonTop, -1},
    {"QelFadeInOn.svg", "QelFadeInOff.svg", -72, kButtonTop, kFadeInMenu},
    {"QelCrossfadeOn.svg", "QelCrossfadeOff.svg", -48, kButtonTop, kCrossfadeMenu},
    {"QelFadeOutOn.svg", "QelFadeOutOff.svg", -48, kButtonTop, kFadeOutMenu},
};

// An image the pool does not have comes back as a null QImage, for which Draw leaves the bare
// button.
QImage ImageOf(const char* name)
{
    const TCGImage image = UCGImagePool::GetImage(TCFString(name));
    return image.Get() != nullptr ? *image.Get() : QImage();
}

}  // namespace

CXAudioTrackList::ButtonFactory::ButtonFactory(CXAudioTrackList& list, Kind kind)
    : fList(list), fKind(kind), fH(kFactories[kind].h), fV(kFactories[kind].v)
{
    std::vector<int32_t> commands;
    if (kFactories[kind].menu >= 0)
        fMenu = LoadMenuResource(kFactories[kind].menu, &commands);
    // The first item names the menu and does nothing.
    if (fMenu != nullptr && !fMenu->actions().isEmpty())
        fMenu->actions().front()->setEnabled(false);
}

CXAudioTrackList::ButtonFactory::~ButtonFactory() = default;

// The track counts from 1. Of three tracks the first has a fade-in and a crossfade, the second a
// crossfade, and the third a fade-out; a lone track has a fade-in and a fade-out. With a count of
// 0 neither crossfade nor fade-out exists.
bool CXAudioTrackList::ButtonFactory::Exists(Kind kind, int track, int count)
{
    switch (kind) {
    case kEffects: return track >= 1;
    case kFadeIn: return track == 1;
    case kCrossfade: return track >= 1 && track < count;
    case kFadeOut: return track >= 1 && track == count;
    }
    return false;
}

// A button is a short-lived value made anew for each draw or click from the row's position. It
// keeps a reference to its factory, which has to outlive it.
CXAudioTrackList::ButtonFactory::Button::Button(const ButtonFactory& factory, int rowRight, int rowTop,
                                                int track, int count)
    : fFactory(factory), fX(rowRight + factory.fH), fY(rowTop + factory.fV), fTrack(track), fCount(count)
{
}

// Includes the test for existence, so callers can try the buttons one after another even where two
// kinds share a place. Both edges count: the last pixel hit is the start plus the width minus 1.
bool CXAudioTrackList::ButtonFactory::Button::Hit(int h, int v) const
{
    return Exists() && h - fX >= 0 && h - fX <= kWidth - 1 && v - fY >= 0 && v - fY <= kHeight - 1;
}

bool CXAudioTrackList::ButtonFactory::Button::IsOn() const
{
    // The button's track counts from 1 and rows from 0. A row without a sound shows its buttons as
    // off.
    CDataSound* sound = fFactory.fList.SoundOfRow(int16_t(fTrack - 1));
    if (sound == nullptr)
        return false;
    if (fFactory.fKind == kEffects) {
        // Effects count as on only when the chain exists and has at least one source; an empty
        // chain looks the same as none.
        const CSoundEffectArraySpec chain = CTrackListSwitcher::EffectsOf(*sound);
        return chain.GetChain() && chain.CountSources(false) > 0;
    }
    bool fadeIn = false, fadesToNext = false, fadeOut = false;
    sound->GetFadeInfo(fadeIn, fadesToNext, fadeOut);
    return fFactory.fKind == kFadeIn ? fadeIn : fFactory.fKind == kCrossfade ? fadesToNext : fadeOut;
}

void CXAudioTrackList::ButtonFactory::Button::Draw(bool active) const
{
    QPainter* painter = CPane::CurrentPainter();
    if (!Exists() || painter == nullptr)
        return;
    // Drawing is const, but the images are loaded at the first draw and kept in the factory for
    // later rows. If the first image cannot be found it stays null and is looked up again at the
    // next draw.
    ButtonFactory& factory = const_cast<ButtonFactory&>(fFactory);
    if (factory.fOn.isNull()) {
        factory.fOn = ImageOf(kFactories[factory.fKind].on);
        factory.fOff = ImageOf(kFactories[factory.fKind].off);
    }
    QStyleOptionButton option;
    option.rect = Rect();
    option.state =
        QStyle::State_Raised | (active ? QStyle::State_Enabled | QStyle::State_Active : QStyle::State_None);
    QWidget* widget = fFactory.fList.GetView();
    QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_PanelButtonBevel, &option, painter, widget);
    const QImage& image = IsOn() ? fFactory.fOn : fFactory.fOff;
    if (image.isNull())
        return;
    painter->save();
    if (!active)
        painter->setOpacity(kInactiveImageAlpha);
    // The size in logical pixels, so that an image made for a dense screen is centred and scaled
    // like an ordinary one.
    const QSizeF size = image.deviceIndependentSize();
    const QRectF target(fX + (kWidth - size.width()) / 2, fY + (kHeight - size.height()) / 2, size.width(),
                        size.height());
    painter->drawImage(target, image);
    painter->restore();
}

// Returns the number of the chosen item, or 0 when there is no menu or no view to place it by. The
// caller carries the choice out.
int16_t CXAudioTrackList::ButtonFactory::Button::RunMenu() const
{
    QWidget* view = fFactory.fList.GetWidget();
    if (fFactory.fMenu == nullptr || view == nullptr)
        return 0;
    const QPoint global = view->mapToGlobal(QPoint(fX, fY + kHeight + 4));
    return PopUpMenuCopy(fFactory.fMenu.get(), global, 0).item;
}

void CXAudioTrackList::ButtonFactory::Button::RunFadeMenu() const
{
    CDisc* disc = fFactory.fList.fDisc;
    if (!Exists() || fFactory.fKind == kEffects || disc == nullptr)
        return;
    const int16_t item = RunMenu();
    // 0 means nothing was chosen and 1 is the title, so neither may reach the fade code below.
    if (item <= 1)
        return;
    using Fades = std::span<const KRVFQuickFade>;
    // The three tables are viewed as spans, which need no copy and let them differ in length.
    const Fades standard = fFactory.fKind == kFadeIn      ? Fades(KRVFQuickFade::sStandardFadeins)
                           : fFactory.fKind == kCrossfade ? Fades(KRVFQuickFade::sStandardCrossfades)
                                                          : Fades(KRVFQuickFade::sStandardFadeouts);
    // Fades are placed by the boundary between tracks: 0 lies before the first track, 2 between
    // the second and the third, and the last track's number after the last one.
    const int position = fFactory.fKind == kFadeIn ? 0 : fTrack;
    // With four standard fades, items 3 to 6 take entries 0 to 3 and an item from 7 on opens the
    // dialog for a custom fade. Items below 3 are gone by the time of the subtraction, so the
    // index cannot become negative.
    if (item == kClearFadeItem) {
        disc->ClearFade(position);
    } else if (size_t(item - kFirstStandardFade) < standard.size()) {
        disc->DoQuickfadeDialog(position, standard[size_t(item - kFirstStandardFade)]);
    } else if (!disc->DoFadeDialog(position)) {
        // A custom fade that was not carried through leaves the disc unmarked.
        return;
    }
    // A standard fade is as much an edit as the others: unmarked, quitting would lose it.
    fFactory.fList.MarkDiscChanged();
}

void CXAudioTrackList::ButtonFactory::Button::RunEffectsMenu() const
{
    if (!Exists() || fFactory.fKind != kEffects)
        return;
    CTrackListSwitcher* switcher = fFactory.fList.GetTrackSwitcher();
    // A change made in the window is a change of this list's document.
    if (fFactory.fList.fDocument != nullptr)
        CEffectsUIWindow::SetGlobalOwner(fFactory.fList.fDocument);
    CEffectsUIWindow* window = CEffectsUIWindow::GetGlobal();
    if (switcher == nullptr || window == nullptr)
        return;
    // The window is shared between lists, so it may still follow another list's tracks and has to
    // be pointed at this one before a track is chosen.
    if (window->GetTrackSwitcher() != switcher)
        window->SetTrackSwitcher(switcher);
    // When the switcher is already on this track and the window holds its chain, showing the
    // window is enough. Otherwise the switcher is told to take up the track.
    if (switcher->GetCurrentTrack() == fTrack && window->GetLocation().GetArraySpec().GetChain())
        window->ShowUIWindow();
    else
        switcher->SetCurrentTrack(fTrack, true);
    window->SelectWindow();
}

// ---- The list ----------------------------------------------------------------------------------------

CXAudioTrackList::CXAudioTrackList()
    : fEffectsButton(*this, ButtonFactory::kEffects), fFadeInButton(*this, ButtonFactory::kFadeIn),
      fCrossfadeButton(*this, ButtonFactory::kCrossfade), fFadeOutButton(*this, ButtonFactory::kFadeOut)
{
    // The custom fades of the disc model are edited in our dialog.
    CFadeDialog::Install();
}

CXAudioTrackList::~CXAudioTrackList()
{
    // The editor and the timer go first, because their callbacks use this list.
    delete fEditor.data();
    delete fEditTimer.data();
    if (CEffectsUIWindow* window = CEffectsUIWindow::PeekGlobal();
        window != nullptr && window->GetTrackSwitcher() == fSwitcher.get())
        window->SetTrackSwitcher(nullptr);
    // The window outlives the document: its later changes are nobody's.
    if (fDocument != nullptr && CEffectsUIWindow::GetGlobalOwner() == fDocument)
        CEffectsUIWindow::SetGlobalOwner(nullptr);
    // The window has given up its pointer to the switcher above; destroying the switcher any
    // earlier would leave the window with a dangling pointer.
    fSwitcher.reset();
}

void CXAudioTrackList::IXAudioTrackList(CView* enclosure, CBureaucrat* supervisor, CDisc* disc, int16_t hEncl,
                                        int16_t vEncl, int16_t width, int16_t height, SizingOption hSizing,
                                        SizingOption vSizing, bool)
{
    ITrackList(enclosure, supervisor, hEncl, vEncl, width, height, hSizing, vSizing);
    fDisc = disc;
    SetDrawsDropHighlight(true);
    // Sound files only: the sibling tools' track records, playlists and media-browser items have no
    // reader on this system, and a drop the disc cannot take is refused while it is dragged.
    AcceptFlavors({flavors::kFiles});
    SetDefaults(0, kRowHeight);
    SetWantsClicks(true);
    // 0 stands for no row, as the player's row counts from 1.
    fPlayerRow = 0;
    fShowDetailedTime = false;
    fPausePopup = nullptr;
    fAlternateRows = true;
    // Loads the icons now, so that a missing file throws while the list is set up and not in the
    // middle of drawing a row.
    for (int icon = kSoundFileIcon; icon <= kPlayerIcon; ++icon)
        AudioIconOf(AudioIcon(icon));
    // Without preferences the gain column is shown.
    SetShowGainColumn(gPrefs == nullptr || gPrefs->GetShowAdvancedMasteringOptions());
    fSwitcher = std::make_unique<CTrackListSwitcher>(disc);
    if (CEffectsUIWindow* window = CEffectsUIWindow::PeekGlobal())
        window->SetTrackSwitcher(fSwitcher.get());
    // The array comes last, when the columns, icons and switcher used by drawing and by
    // ProviderChanged are in place. Without a disc the list gets no array.
    if (disc != nullptr)
        SetArray(&disc->GetTrackArray(), false);
}

QWidget* CXAudioTrackList::MakeWidget(QWidget* parent)
{
    QWidget* widget = CTrackList::MakeWidget(parent);
    if (TableView* view = GetView())
        view->setObjectName(QStringLiteral("audioTrackList"));
    return widget;
}

CDataSound* CXAudioTrackList::SoundOfRow(int16_t row) const
{
    // Null both when the row has no track and when the track's data is not a CDataSound. The click
    // handlers take null as nothing to do, whereas DrawCell throws for data of another kind.
    CTrack* track = TrackOfRow(row);
    return track != nullptr ? dynamic_cast<CDataSound*>(track->GetTrackData()) : nullptr;
}

int CXAudioTrackList::DurationLeft() const
{
    // With the gain column hidden, the duration moves over by the column's shift. DrawCell and
    // DoClick both ask here, so the text and its clickable area move together.
    return RowRight() - Layout::kDurationFromRight + (fShowGainColumn ? 0 : Layout::kGainColumnShift);
}

int CXAudioTrackList::TitleWidth() const
{
    return RowRight() - Layout::kTitleWidthCut + (fShowGainColumn ? 0 : Layout::kGainTitleShift);
}

// The common end of a trim, gain or fade edit. Without a disc the list and the title are still
// brought up to date.
void CXAudioTrackList::MarkDiscChanged()
{
    if (fDisc != nullptr)
        fDisc->SetChanged(true);
    Refresh();
    UpdatePaneTitle();
}

void CXAudioTrackList::UpdatePaneTitle()
{
    if (fPane != nullptr)
        fPane->UpdateTitleBar(false);
}

// ---- Texts ------------------------------------------------------------------------------------------

TCFString CXAudioTrackList::PauseText(int32_t sectors, bool detailed, bool pregap)
{
    QString text;
    if (detailed) {
        // Drops the first three characters of the long form, so a time written 00:02:00 would read
        // 02:00.
        text = SectorsToTime(sectors, true).Ref().mid(3);
    } else {
        text = QString::number(sectors / kFramesPerSecond);
        // Adds about half a second's worth of sectors to round to the nearest tenth. At 75 sectors
        // a second, 100 sectors are 1 second and 25 over: (250 + 37) / 75 gives 3, shown as 1.3.
        // With 74 left over the result is 10, which the next lines hold at 9.
        int tenths = ((sectors % kFramesPerSecond) * 10 + 37) / kFramesPerSecond;
        // Rounding up to a whole second would show the next second's number with no tenths.
        if (tenths == 10)
            tenths = 9;
        // At 75 sectors a second, 151 to 153 sectors are slightly over 2 seconds but round to no
        // tenths. They are shown as 2.1, so that a plain 2 means 150 sectors; 154 reaches 2.1 by
        // rounding alone.
        if (tenths > 0)
            text += QStringLiteral(".%1").arg(tenths);
        else if (sectors >= kPauseTwoPointOneFrom && sectors <= kPauseMinusRange)
            text = QString::number(2.1, 'f', 1);
        text += TCFString::Res(kUnitStrings, kSecondsUnitItem).Ref();
    }
    if (pregap)
        text.prepend(QString::fromUtf8(kBullet));
    return TCFString(text);
}

std::vector<TCFString> CXAudioTrackList::GainTexts(double left, double right)
{
    // A factor of 1 gives 0 dB and 0.5 gives about -6.0. Zero and negative factors have no usable
    // logarithm and show as -96.
    const auto decibels = [](double gain) { return gain > 0 ? 20 * std::log10(gain) : -96.0; };
    const double g1 = decibels(left);
    const double g2 = decibels(right);
    // Compares the texts and not the numbers, so factors of 1.0 and 1.001, less than 0.01 dB
    // apart, share one entry. DrawCell takes one text for a single line and two for an upper and a
    // lower one.
    if (OneDecimal(g1).Ref() == OneDecimal(g2).Ref())
        return {OneDecimal(g1)};
    return {OneDecimal(g1), OneDecimal(g2)};
}

TCFString CXAudioTrackList::RowsText(CDisc& disc, const std::vector<int16_t>& rows, bool detailed)
{
    QString text;
    for (const int16_t row : rows) {
        // Rows count from 0, while the disc and the printed number count from 1. A row outside the
        // disc, or one without a track, is left out.
        CTrack* track = row >= 0 && row < disc.GetNumTracks() ? disc.NthTrack(int16_t(row + 1)) : nullptr;
        if (track == nullptr)
            continue;
        TCFString name, kind;
        track->GetDescription(name, kind, nullptr);
        // One line for each track, with tabs between number, title and length. Title and length
        // are filled in by a single call, so a title that itself contains a placeholder such as %3
        // is not replaced again.
        text += QStringLiteral("%1\t%2\t%3\n")
                    .arg(row + 1)
                    .arg(name.Ref(), SectorsToTime(int32_t(track->GetNumSectors()), detailed).Ref());
    }
    return TCFString(text);
}

TCFString CXAudioTrackList::GetText()
{
    if (GetArray() == nullptr || fDisc == nullptr)
        return TCFString();
    // Without a selection the text covers the whole list, so copying and dragging still yield
    // something.
    std::vector<int16_t> rows = SelectedRows();
    if (rows.empty())
        for (int16_t row = 0; row < GetRowCount(); ++row)
            rows.push_back(row);
    return RowsText(*fDisc, rows, fShowDetailedTime);
}

void CXAudioTrackList::AddDragFlavors(CDragTask& task)
{
    CTrackList::AddDragFlavors(task);
    // The listing goes along as plain text beside the flavours of the base class, for targets that
    // take text. An empty list adds none.
    if (GetRowCount() > 0)
        task.AddFlavor(uint32_t(GetRowCount()), CDragTask::kTextFlavor, GetText().Ref().toUtf8(), 0);
}

void CXAudioTrackList::DoCopy()
{
    gACurs.StartSpinning(80);
    QApplication::clipboard()->clear();
    QApplication::clipboard()->setText(GetText().Ref());
    StopSpinning();
}

// ---- Settings ---------------------------------------------------------------------------------------

void CXAudioTrackList::SetPlayerIcon(int16_t row)
{
    if (row == fPlayerRow)
        return;
    fPlayerRow = row;
    Refresh();
}

void CXAudioTrackList::GetPlayerIconRect(Rect& rect) const
{
    // Without a player row the rectangle is turned inside out, its right and bottom ends lying
    // before its left and top, so it covers nothing.
    if (fPlayerRow < 1) {
        rect = Rect{0, 0, -1, -1};
        return;
    }
    const int32_t top = GetRowStart(int16_t(fPlayerRow - 1));
    // The fields are top, left, bottom and right. The player's right position belongs to the
    // column, as DoClick tests it inclusively, while a Rect ends just before its right edge; hence
    // the 1 added.
    rect = Rect{int16_t(top + kIconTop), int16_t(Layout::kPlayerLeft), int16_t(top + kIconTop + kIconSize),
                int16_t(Layout::kPlayerRight + 1)};
}

void CXAudioTrackList::SetShowDetailedTime(bool show)
{
    if (show == fShowDetailedTime)
        return;
    fShowDetailedTime = show;
    Refresh();
}

void CXAudioTrackList::SetShowGainColumn(bool show)
{
    if (show == fShowGainColumn)
        return;
    fShowGainColumn = show;
    Refresh();
}

void CXAudioTrackList::HandleVeskoGUINotification(int32_t flags)
{
    // Other notifications are ignored. An unchanged setting costs no repaint, as SetShowGainColumn
    // returns early.
    if ((flags & UVeskoGUI::kGUIPreferences) != 0 && gPrefs != nullptr)
        SetShowGainColumn(gPrefs->GetShowAdvancedMasteringOptions());
}

// ---- Drawing ----------------------------------------------------------------------------------------

QColor CXAudioTrackList::GetBackgroundColorForCell(Point cell, bool selected)
{
    const QPalette palette = GetView() != nullptr ? GetView()->palette() : QApplication::palette();
    if (selected)
        return palette.color(IsActive() ? QPalette::Active : QPalette::Inactive, QPalette::Highlight);
    // Rows count from 0, so the second, fourth and further even-numbered rows as the user sees
    // them get the alternate colour.
    if (fAlternateRows && cell.v % 2 == 1)
        return palette.color(QPalette::AlternateBase);
    return palette.color(QPalette::Base);
}

void CXAudioTrackList::DrawOverlay(QPainter& painter)
{
    // The text for an empty list goes down first, so that what the base class draws in the overlay
    // lies on top of it.
    if (GetRowCount() == 0)
        DrawEmptyTable(painter);
    CTrackList::DrawOverlay(painter);
}

void CXAudioTrackList::DrawEmptyTable(QPainter& painter)
{
    painter.save();
    QFont font = QApplication::font();
    font.setPointSize(12);
    painter.setFont(font);
    painter.setPen(QColor::fromRgbF(0.4f, 0.4f, 0.4f));
    const int height = GetView() != nullptr ? GetView()->viewport()->height() : fHeight;
    const int width = GetView() != nullptr ? GetView()->viewport()->width() : fWidth;
    // The box is a quarter of the height and centred three quarters of the way down: with a height
    // of 400 it runs from 250 to 350.
    const QRect box(0, height * 3 / 4 - height / 8, width, height / 4);
    painter.drawText(box, Qt::AlignCenter | Qt::TextWordWrap,
                     TCFString::Res(kEmptyStrings, kEmptyAudioItem).Ref());
    painter.restore();
}

void CXAudioTrackList::AddRow(int16_t count, int16_t after)
{
    // Asked before the base class adds the rows. When the list was empty, its text spreads well
    // beyond the new rows, so everything has to be repainted to remove it.
    const bool first = GetRowCount() == 0;
    CTrackList::AddRow(count, after);
    if (first) {
        Refresh();
        RefreshOverlay();
    }
}

void CXAudioTrackList::DrawCell(Point cell, const LongRect& rect)
{
    QPainter* painter = CurrentPainter();
    if (painter == nullptr)
        return;
    const bool selected = IsSelected(cell);
    const bool active = IsActive();
    const int top = int(rect.top);
    const int right = RowRight();
    painter->fillRect(QRect(int(rect.left), top, int(rect.right - rect.left), int(rect.bottom - rect.top)),
                      GetBackgroundColorForCell(cell, selected));
    const QPalette palette = GetView() != nullptr ? GetView()->palette() : QApplication::palette();
    // The highlighted text colour is used only while the list is active; an inactive selection has
    // a paler background of its own and keeps the normal text colour.
    painter->setPen(selected && active ? palette.color(QPalette::Active, QPalette::HighlightedText)
                                       : palette.color(QPalette::Active, QPalette::Text));
    const int baseline = top + kTextBaseline;

    painter->setFont(SmallFont(true));
    const QString number = QString::number(cell.v + 1);
    DrawRightAligned(*painter, number, Layout::kNumberRight, baseline);

    CTrack* track = TrackOfRow(cell.v);
    if (track == nullptr)
        return;
    auto* sound = dynamic_cast<CDataSound*>(track->GetTrackData());
    // A track holding anything but a CDataSound breaks what the rest of the row relies on, so
    // drawing stops with an error instead of showing half a row.
    if (sound == nullptr)
        LException::Throw(kErrNilPointer);

    // Pause.
    painter->setFont(SmallFont(false));
    const bool pregap = sound->UserWantsPregapData();
    const QString pause = PauseText(track->GetTrackPause(), fShowDetailedTime, pregap).Ref();
    const QFontMetrics small(painter->font());
    if (fShowDetailedTime) {
        // The bullet hangs out to the left of the column, so the digits line up whether or not a
        // row has one.
        const int bullet = pregap ? small.horizontalAdvance(QString::fromUtf8(kBullet)) : 0;
        painter->drawText(QPoint(Layout::kPauseLeft - bullet, baseline), pause);
    } else {
        DrawRightAligned(*painter, pause, Layout::kPauseTextRight, baseline);
    }

    // Title.
    TCFString name, kind;
    track->GetDescription(name, kind, nullptr);
    // The title is left out beneath its open editor, where the old text could show around the
    // field.
    if (!(fEditor && fEditRow == cell.v)) {
        painter->setFont(SmallFont(true));
        DrawFitted(*painter, name.Ref(), Layout::kTitleLeft, baseline, TitleWidth());
    }

    // Icon.
    const QRect iconBox(Layout::kIconLeft, top + kIconTop, kIconSize, kIconSize);
    // The file's own icon wins. Without one, a sound with a disc ID other than 0 gets the CD track
    // icon, and the rest are told apart by whether the kind text mentions AIFF.
    const std::optional<TFSSpec> iconFile = sound->GetTrackIconRef();
    const TIconRef fileIcon = iconFile ? TIconRef(*iconFile) : TIconRef();
    const QIcon::Mode mode = active ? QIcon::Normal : QIcon::Disabled;
    if (!fileIcon.IsNull())
        fileIcon.Plot(*painter, iconBox, Qt::AlignCenter, mode);
    else if (sound->GetDiscID() != 0)
        AudioIconOf(kCDTrackIcon).Plot(*painter, iconBox, Qt::AlignCenter, mode);
    else
        AudioIconOf(kind.Ref().contains(QLatin1String("AIFF")) ? kAIFFIcon : kSoundFileIcon)
            .Plot(*painter, iconBox, Qt::AlignCenter, mode);

    // Duration.
    painter->setFont(SmallFont(false));
    DrawFitted(*painter, SectorsToTime(int32_t(track->GetNumSectors()), fShowDetailedTime).Ref(),
               DurationLeft(), baseline, Layout::kDurationWidth);

    // Gains.
    if (fShowGainColumn) {
        const KGainArray gains = sound->GetGains();
        const std::vector<TCFString> texts = GainTexts(gains[0], gains[1]);
        const int left = right - Layout::kGainFromRight;
        if (texts.size() == 1) {
            DrawFitted(*painter, texts[0].Ref(), left, baseline, Layout::kGainWidth);
        } else {
            DrawFitted(*painter, texts[0].Ref(), left, top + kUpperBaseline, Layout::kGainWidth);
            DrawFitted(*painter, texts[1].Ref(), left, top + kLowerBaseline, Layout::kGainWidth);
        }
    }

    // Buttons.
    const int count = fDisc != nullptr ? fDisc->GetNumTracks() : 0;
    // All four kinds are offered for each row; Draw skips those that do not exist for this track.
    for (const ButtonFactory* factory : {&fEffectsButton, &fFadeInButton, &fFadeOutButton, &fCrossfadeButton})
        ButtonFactory::Button(*factory, right, top, cell.v + 1, count).Draw(active);

    if (fPlayerRow == cell.v + 1)
        AudioIconOf(kPlayerIcon)
            .Plot(*painter, QRect(Layout::kPlayerLeft, top + kIconTop, kIconSize, kIconSize));
}

// ---- Clicks -----------------------------------------------------------------------------------------

bool CXAudioTrackList::PointInTitleArea(int16_t row, int16_t h)
{
    if (h <= Layout::kTitleLeft - 1 || h > RowRight() - 187 || GetArray() == nullptr)
        return false;
    CTrack* track = TrackOfRow(row);
    if (track == nullptr)
        return false;
    TCFString name, kind;
    track->GetDescription(name, kind, nullptr);
    // Only the width of the text itself counts, measured in the font DrawCell uses, so the empty
    // space after a short title does not start an edit.
    return QFontMetrics(SmallFont(true)).horizontalAdvance(name.Ref()) >= h - Layout::kTitleLeft;
}

void CXAudioTrackList::ClickPause(int16_t row)
{
    QWidget* view = GetWidget();
    // The popup pointer is null after the list is set up, and until one is supplied a click on the
    // pause does nothing.
    if (fPausePopup == nullptr || view == nullptr)
        return;
    const QPoint global = view->mapToGlobal(QPoint(Layout::kPlayerLeft, GetRowStart(row) + kIconTop));
    fPausePopup->PopupSelect(global, 0);
}

void CXAudioTrackList::ClickTrim(int16_t row)
{
    CDataSound* sound = SoundOfRow(row);
    if (sound == nullptr || fDocument == nullptr)
        return;
    // Stands in as the popup's title when the row's track gives none.
    TCFString title("Track");
    if (CTrack* track = TrackOfRow(row)) {
        TCFString kind;
        track->GetDescription(title, kind, nullptr);
    }
    KDuration length, start, end;
    sound->GetTrimInfo(length, start, end);
    CTrimInfoDir popup(fDocument);
    const int h = RowRight() - kTrimFromRight - (fShowGainColumn ? Layout::kGainColumnShift : 0);
    const int v = GetRowStart(row) + kTextBaseline;
    // Leaving the popup without a result changes neither the sound nor the disc.
    if (!popup.ItemSelected(title, int16_t(h), int16_t(v), kFramesPerSecond, length, start, end, GetWidget()))
        return;
    sound->SetTrimInfo(start, end);
    // Has to follow SetTrimInfo, so that the indices are measured against the new start and end
    // and not the former ones.
    sound->FilterIndicesNotInFileSegment();
    MarkDiscChanged();
}

void CXAudioTrackList::ClickGain(int16_t row, Point where, bool upperHalf)
{
    CDataSound* sound = SoundOfRow(row);
    if (sound == nullptr || fDocument == nullptr)
        return;
    Setter setter(sound);
    CGainSliderDir popup(fDocument);
    // The popup works on the sound through the setter while it is open; its result only decides
    // whether the disc is marked as changed.
    if (popup.ItemSelected(where, upperHalf, &setter, GetWidget()))
        MarkDiscChanged();
}

void CXAudioTrackList::DoClick(Point hitPt, int16_t modifiers, int32_t when)
{
    LongPt p;
    QDToFrame(hitPt, &p);
    const int16_t row = FindRow(p.v);
    // Any open title edit is ended first and its text kept, before the click can change the
    // selection or open a popup. Clicks outside the rows are left to the table.
    if (row < 0 || row >= GetRowCount() || !StopInlineEdit(false))
        return CTrackList::DoClick(hitPt, modifiers, when);
    const int h = int(p.h);
    const int v = int(p.v);
    const int top = GetRowStart(row);
    const int right = RowRight();
    // The player column works on any row, selected or not. The row is made the only selection
    // first, because the play command acts on the selection.
    if (h >= Layout::kPlayerLeft && h <= Layout::kPlayerRight) {
        SelectCell(Point{row, 0}, false, true);
        if (fEditTimer)
            delete fEditTimer.data();
        DoCommand(cmdPlaySelection);
        return;
    }
    // The other columns respond only on a row that is already selected and without modifiers. A
    // first click therefore just selects, and clicks that extend the selection open nothing.
    if (IsSelected(Point{row, 0}) && modifiers == 0) {
        if (h >= Layout::kPauseLeft && h <= Layout::kPauseRight) {
            ClickPause(row);
            return;
        }
        const int duration = DurationLeft();
        if (h >= duration && h < duration + Layout::kDurationWidth) {
            ClickTrim(row);
            return;
        }
        const int gain = right - Layout::kGainFromRight;
        if (fShowGainColumn && h >= gain && h < gain + Layout::kGainWidth) {
            // The point is given as vertical, then horizontal. The half of the row tells the popup
            // which of two stacked gains was meant.
            ClickGain(row, Point{int16_t(v), int16_t(h)}, v - top < GetRowHeight(row) / 2);
            return;
        }
        const int count = fDisc != nullptr ? fDisc->GetNumTracks() : 0;
        const ButtonFactory::Button effects(fEffectsButton, right, top, row + 1, count);
        if (effects.Hit(h, v)) {
            effects.RunEffectsMenu();
            return;
        }
        // Crossfade and fade-out share a place, but Hit also asks whether the button exists, so at
        // most one of them answers for a track.
        for (const ButtonFactory* factory : {&fFadeInButton, &fFadeOutButton, &fCrossfadeButton}) {
            const ButtonFactory::Button button(*factory, right, top, row + 1, count);
            if (button.Hit(h, v)) {
                button.RunFadeMenu();
                Refresh();
                UpdatePaneTitle();
                return;
            }
        }
        if (gClicks <= 1 && PointInTitleArea(row, int16_t(h))) {
            // A second click within the double-click time opens the track instead.
            delete fEditTimer.data();
            // The view owns the timer, so a pending edit goes away with it. Deleting the timer is
            // also how a double-click, a drag or a click on the player column calls the edit off.
            auto* timer = new QTimer(GetView());
            timer->setSingleShot(true);
            // The timer is its own context object, so deleting it also removes this connection and
            // the edit cannot start afterwards.
            QObject::connect(timer, &QTimer::timeout, timer, [this, row, timer] {
                // The timer is still delivering its signal here, so it may not be deleted on the
                // spot.
                timer->deleteLater();
                // The selection can change during the wait; the edit starts only if the row is
                // still selected.
                if (IsSelected(Point{row, 0}))
                    StartInlineEdit(row);
            });
            timer->start(QApplication::doubleClickInterval());
            fEditTimer = timer;
            // The press may as well start a drag of the rows, which then is no edit.
            CTrackList::DoClick(hitPt, modifiers, when);
            return;
        }
    }
    CTrackList::DoClick(hitPt, modifiers, when);
}

void CXAudioTrackList::AdjustCursor(Point where)
{
    LongPt p;
    WindToFrame(where, &p);
    const int16_t row = FindRow(p.v);
    const bool player = p.h >= Layout::kPlayerLeft && p.h <= Layout::kPlayerRight;
    const bool pause = p.h >= Layout::kPauseLeft && p.h <= Layout::kPauseRight;
    // The hand shows over the pause of an unselected row too, although the first click there only
    // selects the row.
    if (row >= 0 && row < GetRowCount() && (player || pause)) {
        SetViewCursor(Qt::PointingHandCursor);
        return;
    }
    CTrackList::AdjustCursor(where);
}

void CXAudioTrackList::DoDblClick(Point cell, int16_t modifiers, int32_t when)
{
    // The first click of the pair may have started the timer for a title edit, which would
    // otherwise open on top of what the double-click does.
    delete fEditTimer.data();
    CTrackList::DoDblClick(cell, modifiers, when);
}

std::unique_ptr<CTableDragger> CXAudioTrackList::MakeMouseTask(int16_t modifiers)
{
    return std::make_unique<RowDragger>(this, modifiers, GetSelectionFlags());
}

void CXAudioTrackList::SetDropGapForMove(int32_t gap)
{
    SetDropGap(gap);
}

// Takes rows counted from 0 in ascending order and a gap numbered as before the removal. With
// tracks A to F, moving rows 1 and 3 to gap 5 leaves A C E F and lowers the target to 3, which
// gives A C E B D F.
void CXAudioTrackList::MoveRows(const std::vector<int16_t>& rows, int32_t gap)
{
    if (fDisc == nullptr || rows.empty())
        return;
    // Brackets the many selection changes of the move for those who listen. The end message below
    // must follow on every path from here.
    BroadcastChange(kMsgSelectionBatchBegin, nullptr);
    std::vector<CTrack*> moving;
    int32_t target = gap;
    for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
        // Going from the last row to the first keeps the remaining row numbers valid, as a removal
        // shifts only the rows after it. Inserting at the front restores the original order.
        moving.insert(moving.begin(), fDisc->RemoveTrack(int16_t(*row + 1)));
        if (*row < gap)
            --target;
    }
    // Clears what is left of the old selection, whose row numbers no longer fit once tracks have
    // been taken out.
    DeselectAll(false);
    for (size_t i = 0; i < moving.size(); ++i)
        if (moving[i] != nullptr)
            fDisc->AddTrack(moving[i], int16_t(target + 1 + int32_t(i)));
    // A second pass, because each insertion shifts the rows after it; the rows are selected once
    // they stand at their final places, each added to the selection.
    for (size_t i = 0; i < moving.size(); ++i)
        SelectCell(Point{int16_t(target + int32_t(i)), 0}, true, false);
    // Crossfades follow the new neighbours.
    fDisc->FixSoundItems();
    BroadcastChange(kMsgSelectionBatchEnd, nullptr);
    Refresh();
    UpdatePaneTitle();
}

// ---- Keys and commands ------------------------------------------------------------------------------

void CXAudioTrackList::DoKeyDown(char character, uint8_t keyCode, const EventRecord& event)
{
    // Only the arrows held with the command key change the track; plain arrows stay with the
    // table.
    if ((event.modifiers & cmdKey) != 0 && (keyCode == kLeftArrowKey || keyCode == kRightArrowKey)) {
        DoCommand(keyCode == kLeftArrowKey ? cmdPreviousTrack : cmdNextTrack);
        return;
    }
    CTrackList::DoKeyDown(character, keyCode, event);
}

void CXAudioTrackList::DoCommand(int32_t command)
{
    if (command == cmdCopy) {
        DoCopy();
        return;
    }
    CTrackList::DoCommand(command);
}

void CXAudioTrackList::UpdateMenus()
{
    CTrackList::UpdateMenus();
    // Needs rows but no selection, since GetText falls back to the whole list.
    if (gBartender != nullptr && GetRowCount() > 0)
        gBartender->EnableCmd(cmdCopy);
}

void CXAudioTrackList::ProviderChanged(CCollaborator* provider, int32_t reason, void* info)
{
    CTrackList::ProviderChanged(provider, reason, info);
    // The text for an empty list is part of the overlay, so it must be repainted when the track
    // count reaches or leaves zero.
    RefreshOverlay();
    // Changes may be reported before IXAudioTrackList has made the switcher.
    if (fSwitcher)
        fSwitcher->DataChanged();
}

// ---- Drops ------------------------------------------------------------------------------------------

void CXAudioTrackList::DoDragReceive(const DragRef& drag)
{
    // Our own track records come as their flavour; everything else as the catcher reads it.
    CTrackList::DoDragReceive(drag);
}

// ---- Editing titles ---------------------------------------------------------------------------------

bool CXAudioTrackList::IsEditing() const
{
    return !fEditor.isNull();
}

void CXAudioTrackList::StartInlineEdit(int16_t row)
{
    CTrack* track = TrackOfRow(row);
    QWidget* view = GetWidget();
    if (track == nullptr || view == nullptr || !StopInlineEdit(false))
        return;
    TCFString name, kind;
    track->GetDescription(name, kind, nullptr);
    auto* editor = new QLineEdit(name.Ref(), view);
    editor->setObjectName(QStringLiteral("trackTitleEditor"));
    editor->setFont(SmallFont(true));
    editor->setFrame(true);
    // Starts 2 pixels left of the drawn title to make room for the frame, and stays at least 60
    // pixels wide so that a narrow list still leaves a usable field.
    editor->setGeometry(Layout::kTitleLeft - 2, GetRowStart(row) + 1, std::max(TitleWidth(), 60),
                        GetRowHeight(row) - 2);
    fEditRow = row;
    fEditor = editor;
    editor->installEventFilter(new EscapeDiscards(this, editor));
    // Return also sends editingFinished afterwards. By then StopInlineEdit has cleared the editor
    // pointer, so the title is not stored twice.
    QObject::connect(editor, &QLineEdit::returnPressed, editor, [this] { StopInlineEdit(false); });
    // Covers the loss of focus, such as a click elsewhere, which keeps the text. While the field
    // still has focus, the signal comes from Return and is left to the connection above.
    QObject::connect(editor, &QLineEdit::editingFinished, editor, [this] {
        if (fEditor && !fEditor->hasFocus())
            StopInlineEdit(false);
    });
    editor->show();
    editor->selectAll();
    editor->setFocus(Qt::OtherFocusReason);
    // Repaints the row without its title, which DrawCell leaves out from now on.
    Refresh();
}

// Ends the edit and stores the text unless it is to be discarded. Without an open edit it does
// nothing, so callers may use it freely before other work; both ways out return true, which tells
// them to go on.
bool CXAudioTrackList::StopInlineEdit(bool discard)
{
    if (!fEditor)
        return true;
    QPointer<QWidget> editor = fEditor;
    const int16_t row = fEditRow;
    // Cleared before anything else happens, because hiding the editor or moving the focus can send
    // editingFinished and call this method again. The inner call then finds no editor and returns
    // at once.
    fEditor = nullptr;
    fEditRow = -1;
    auto* field = qobject_cast<QLineEdit*>(editor.data());
    const QString text = field != nullptr ? field->text().trimmed() : QString();
    // A title that is empty after trimming is not stored, so the track keeps its old one.
    if (!discard && !text.isEmpty()) {
        if (CTrack* track = TrackOfRow(row)) {
            const TCFString title(text);
            track->GetTrackData()->SetTrackTitle(&title);
            UTitlePool::Save();
            if (fDisc != nullptr)
                fDisc->SetChanged(true);
        }
    }
    if (editor) {
        editor->hide();
        // This can run from a signal or key event of the editor itself, so the editor must live
        // until control is back in the event loop.
        editor->deleteLater();
    }
    // Gives the keyboard back to the list, so that arrow keys and commands work again after the
    // edit.
    if (GetView() != nullptr)
        GetView()->setFocus(Qt::OtherFocusReason);
    Refresh();
    return true;
}

// ---- The effects window of the audio disc ------------------------------------------------------------

void EffectArrayDiedGlobal(const CSoundEffectArraySpec& chain)
{
    // Tells the window that a chain is going away, so it does not go on showing it. Without a
    // window there is nobody to tell.
    if (CEffectsUIWindow* window = CEffectsUIWindow::PeekGlobal())
        window->EffectArrayDied(chain);
}

void ClearSoundEffectArray(const CSoundEffectArraySpec& chain)
{
    CEffectsUIWindow* window = CEffectsUIWindow::PeekGlobal();
    if (!chain.GetChain())
        return;
    // With a window open the slots are emptied through it, so that what it shows follows; without
    // one an empty source is put into each slot directly. A chain that is not there has been
    // turned away above.
    for (int slot = 0; slot < chain.GetArraySize(); ++slot) {
        if (window != nullptr)
            window->ClearEffectAt(CSoundEffectSpec(chain, slot), false);
        else
            chain.SetSource(slot, TRackPtr<CAudioUnitEffectSocket>());
    }
}

void EffectsWindowShowHide(bool show)
{
    // Remembers between the calls whether the last hide found the window open, so a show brings
    // back only a window that was hidden here.
    static bool sWasVisible = false;
    CEffectsUIWindow* window = CEffectsUIWindow::PeekGlobal();
    if (!show) {
        // Hides and shows are meant to alternate: a second hide in a row finds the window already
        // hidden, stores false, and the next show then leaves it hidden.
        sWasVisible = window != nullptr && window->IsShown();
        if (sWasVisible)
            window->HideUIWindow();
        return;
    }
    if (sWasVisible && window != nullptr)
        window->ShowUIWindow();
}
