/*
 * Runs the browser's main pane: a pop-up of content types, a search field, add and play buttons,
 * and an area holding one subview per type. The pop-up's current row is the record of the chosen
 * type; ContentTypeChanged reads it, makes that type's subview on first use and hides the others.
 * Searching and playing go to the current subview, while a drop made from its selection goes to
 * the document through IMediaBrowserHost. FinishCreate has to run before SetContentType, because
 * it finds the controls and fills the pop-up.
 */
#include "browser/ui/window/TMediaBrowserView.h"

#include "browser/ui/window/IMediaBrowserHost.h"
#include "core/Failure.h"
#include "core/LException.h"
#include "core/Log.h"
#include "core/prefs/CPreferences.h"
#include "platform/windowing/EventHandlers.h"
#include "views/skins/UAlertSound.h"
#include "views/tables/TTableView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QListView>
#include <QVBoxLayout>

#include <map>

namespace {

constexpr int16_t kStrFirstType = 4;  // the pop-up's texts, in the order of the table
constexpr int16_t kStrPlayTip = 12;
constexpr int16_t kStrStopTip = 13;
constexpr int16_t kStrSearch = 14;

// The pop-up's texts by content type.
int16_t TextOfType(long type)
{
    switch (type) {
    case kMediaSourceMovieFolders: return kStrFirstType;
    case kMediaSourceKavri: return kStrFirstType + 1;
    case kMediaSourceTiVo: return kStrFirstType + 2;
    case kMediaSourceDVDVideo: return kStrFirstType + 3;
    case kMediaSourceFileBrowser: return kStrFirstType + 4;
    case kMediaSourceSpotlight: return kStrFirstType + 5;
    case kMediaSourceITunes: return kStrFirstType + 6;
    // Of the table's types only kMediaSourceIPhoto gets here: 4 + 7 = 11, the last text before the
    // play tip at 12.
    default: return kStrFirstType + 7;
    }
}

// Makers that replace those of the table, by content type. Being local to the function, the map is
// built at the first call, so an override may be set however early.
std::map<long, SMediaBrowserContentType::Maker>& MakerOverrides()
{
    static std::map<long, SMediaBrowserContentType::Maker> makers;
    return makers;
}

// The row lives in a static table, so the pointer stays good for the program's life; null for a
// type without a row.
const SMediaBrowserContentType* RowOfType(long type)
{
    for (const SMediaBrowserContentType& row : TMediaBrowserView::ContentTypes())
        if (row.type == type)
            return &row;
    return nullptr;
}

// Runs what a control asked for; a failure is shown and goes no further, since nothing may be thrown
// into the event loop.
template <class Action>
void Guarded(Action action)
{
    try {
        action();
    } catch (const LException& failure) {
        ErrorAlert(failure);
    } catch (const std::bad_alloc&) {
        // bad_alloc derives from std::exception, so it has to be caught first; below the next
        // handler it would be shown as a failed assertion.
        ErrorAlert(kErrNotEnoughMemory, nullptr);
    } catch (const std::exception&) {
        ErrorAlert(kErrAssertion, nullptr);
    }
}

}  // namespace

TMediaBrowserView::TMediaBrowserView(QWidget* view) : TViewPlus(view, false) {}

TMediaBrowserView::~TMediaBrowserView()
{
    // The handler captures this object, so an activation must not reach it once destruction has
    // begun.
    QObject::disconnect(fActivation);
    // The subviews go with the view hierarchy; nothing of theirs may call back meanwhile.
    for (size_t i = 0; i < kTypes; ++i)
        if (TMediaBrowserSubView* subview = GetSubView(long(i)))
            subview->SetNotifyClient(nullptr);
}

// Menu items count from 1. The 0 given back for an item without a row means no type:
// ContentTypeChanged makes nothing for it.
long TMediaBrowserView::MenuIndexToBrowserContentType(long item)
{
    for (const SMediaBrowserContentType& row : ContentTypes())
        if (row.menuItem == item)
            return row.type;
    return 0;
}

// An unknown type answers 1, so that taking 1 off for the pop-up's row still gives a row that
// exists, row 0.
long TMediaBrowserView::BrowserContentTypeToMenuIndex(long type)
{
    const SMediaBrowserContentType* row = RowOfType(type);
    return row != nullptr ? row->menuItem : 1;
}

// Null takes the override away and the table's maker counts again. The override is read only when
// a subview is about to be made, so one already standing stays as it is.
void TMediaBrowserView::SetSubViewMaker(EMediaSourceApplication type, SMediaBrowserContentType::Maker make)
{
    if (make != nullptr)
        MakerOverrides()[type] = make;
    else
        MakerOverrides().erase(type);
}

// Asks the row's function anew at each call, so the answer can change while the program runs. A
// type without a row, such as 0, is not offered.
bool TMediaBrowserView::IsContentTypeOffered(long type)
{
    const SMediaBrowserContentType* row = RowOfType(type);
    return row != nullptr && row->offered != nullptr && row->offered();
}

// A widget takes only one layout, so a parent that already has one is left to arrange this view
// itself.
void TMediaBrowserView::InitializeSelf(TCarbonEvent&)
{
    // Fills its parent.
    if (QWidget* parent = GetView()->parentWidget(); parent != nullptr && parent->layout() == nullptr) {
        auto* fill = new QVBoxLayout(parent);
        fill->setContentsMargins(0, 0, 0, 0);
        fill->addWidget(GetView());
    }
}

void TMediaBrowserView::FinishCreate()
{
    const CHIView self = GetCHIView();
    // qobject_cast gives null for a control of the wrong class just as for a missing one, so both
    // cases end in the one throw below.
    fContentPopup = qobject_cast<QComboBox*>(self.FindSubview(kContentPopupID, true).Get());
    fSearchField = qobject_cast<QLineEdit*>(self.FindSubview(kSearchFieldID, true).Get());
    fAddButton = self.FindSubview(kAddButtonID, true).Get();
    fPlayButton = self.FindSubview(kPlayButtonID, true).Get();
    fContentArea = self.FindSubview(kContentAreaID, true).Get();
    if (!fContentPopup || !fSearchField || !qobject_cast<QAbstractButton*>(fAddButton.data()) ||
        !qobject_cast<QAbstractButton*>(fPlayButton.data()))
        LException::Throw(kErrNilPointer);
    if (fContentArea->layout() == nullptr) {
        auto* fill = new QVBoxLayout(fContentArea);
        fill->setContentsMargins(1, 1, 1, 1);
    }

    // Every keystroke filters; the clear button empties the field and the filter.
    fSearchField->setClearButtonEnabled(true);
    fSearchField->setPlaceholderText(TCFString(kStrings, kStrSearch).Ref());
    // The field is also the connection's context, so the connection ends when the field is
    // destroyed.
    QObject::connect(fSearchField.data(), &QLineEdit::textChanged, fSearchField.data(),
                     [this](const QString&) { Guarded([this] { SearchTextEdited(); }); });

    {
        // Adding the first item to an empty combo box makes it current; the blocker keeps that
        // change from being signalled as a choice.
        const QSignalBlocker quiet(fContentPopup.data());
        fContentPopup->clear();
        auto* list = qobject_cast<QListView*>(fContentPopup->view());
        for (const SMediaBrowserContentType& row : ContentTypes()) {
            // Rows have to be added in the order of their menu items, without gaps, since the type
            // is found from the row's position: row 2 is menu item 3, the movie folders.
            fContentPopup->addItem(CMediaBrowserSource::GetSourceIcon(row.type).Icon(),
                                   TCFString(kStrings, TextOfType(row.type)).Ref(), int(row.type));
            // A type that is not offered has its row hidden, not left out; leaving it out would
            // shift the rows after it and break the step from row to menu item.
            if (list != nullptr)
                list->setRowHidden(int(row.menuItem - 1), !IsContentTypeOffered(row.type));
        }
    }
    // The activated signal comes from the user's choice and not from setCurrentIndex, so
    // SetContentType does not lead back here. The choice travels as a command, the same way as one
    // sent from elsewhere.
    QObject::connect(fContentPopup.data(), qOverload<int>(&QComboBox::activated), fContentPopup.data(),
                     [this](int) {
                         HICommandExtended command;
                         command.commandID = mbcommands::kContentType;
                         TCarbonEvent event(kEventClassCommand, kEventCommandProcess);
                         ProcessHICommand(command, nullptr, event);
                     });
    auto* add = qobject_cast<QAbstractButton*>(fAddButton.data());
    QObject::connect(add, &QAbstractButton::clicked, add, [this] { Guarded([this] { DoAdd(); }); });
    auto* play = qobject_cast<QAbstractButton*>(fPlayButton.data());
    QObject::connect(play, &QAbstractButton::clicked, play, [this] { Guarded([this] { DoPlay(); }); });
    play->setIcon(TIconRef(TCFString("MBPlay.svg"), TCFString("icons")).Icon());
    play->setToolTip(TCFString(kStrings, kStrPlayTip).Ref());

    // Files may have changed while another application was in front, so coming back to this one is
    // the moment to look again.
    fActivation = QObject::connect(qApp, &QGuiApplication::applicationStateChanged, GetView(),
                                   [this](Qt::ApplicationState state) {
                                       if (state == Qt::ApplicationActive)
                                           CheckAllForUpdates();
                                   });
    // No subview has been made yet, so both buttons start disabled; the first ContentTypeChanged
    // checks them again.
    CheckPlayButtonState();
    CheckAddButtonState();
}

// Goes through the subviews made so far, hidden ones too. The first one that throws ends this
// round, and the failure is logged without an alert, as the user asked for nothing.
void TMediaBrowserView::CheckAllForUpdates()
{
    try {
        for (size_t i = 0; i < kTypes; ++i)
            if (TMediaBrowserSubView* subview = GetSubView(long(i)))
                subview->DoCheckForUpdates();
    } catch (...) {
        LogCaught();
        // The next activation checks again.
    }
}

// Counts from 1. An empty pop-up has the current index -1, which gives 0, the same answer as
// having no pop-up.
long TMediaBrowserView::GetContentMenuIndex()
{
    return fContentPopup ? fContentPopup->currentIndex() + 1 : 0;
}

long TMediaBrowserView::GetContentType()
{
    return MenuIndexToBrowserContentType(GetContentMenuIndex());
}

// Falls back to the movie folders when the type is not offered, for instance a saved TiVo choice
// whose folder has gone. The preference is written only when the row really changes, but the
// subview is brought up in either case, so that choosing the type already current still refreshes
// it.
void TMediaBrowserView::SetContentType(long type)
{
    if (!IsContentTypeOffered(type))
        type = kMediaSourceMovieFolders;
    if (type != GetContentType() && fContentPopup) {
        const QSignalBlocker quiet(fContentPopup.data());
        // The row has to be set before ContentTypeChanged, which takes the type from the pop-up
        // and not from an argument.
        fContentPopup->setCurrentIndex(int(BrowserContentTypeToMenuIndex(type) - 1));
        CPreferences::SaveNamedSInt32(int32_t(type), TCFString(kContentTypePref));
    }
    ContentTypeChanged();
}

// The widget's slot is looked at before the subview's pointer is handed out: an empty slot means
// there is no subview to use, whatever the pointer holds.
TMediaBrowserSubView* TMediaBrowserView::GetSubView(long type) const
{
    if (type < 0 || size_t(type) >= kTypes || !fSubViewWidgets[size_t(type)])
        return nullptr;
    return fSubViews[size_t(type)];
}

QWidget* TMediaBrowserView::GetSubViewWidget(long type) const
{
    if (type < 0 || size_t(type) >= kTypes)
        return nullptr;
    return fSubViewWidgets[size_t(type)].data();
}

QAbstractButton* TMediaBrowserView::GetAddButton() const
{
    return qobject_cast<QAbstractButton*>(fAddButton.data());
}

QAbstractButton* TMediaBrowserView::GetPlayButton() const
{
    return qobject_cast<QAbstractButton*>(fPlayButton.data());
}

// Brings the area in line with the pop-up. A subview is made once and then kept: going from movies
// to DVDs and back makes two, and the second visit to the movies only shows the first one again. A
// type without a maker leaves the area empty, since the others are hidden all the same.
void TMediaBrowserView::ContentTypeChanged()
{
    const long type = GetContentType();
    if (type > 0 && size_t(type) < kTypes && !fSubViewWidgets[size_t(type)] && fContentArea) {
        const SMediaBrowserContentType* row = RowOfType(type);
        SMediaBrowserContentType::Maker make = row != nullptr ? row->make : nullptr;
        // An override wins over the table's maker, and also serves a row that has none.
        if (const auto found = MakerOverrides().find(type); found != MakerOverrides().end())
            make = found->second;
        if (make != nullptr) {
            // Only a starting size; the area's layout gives the real one.
            const TRect frame(0, 0, 200, 200);
            CHIView view = make(frame);
            // The maker answers a bare view. It is used only if its widget carries an object that
            // is also a TMediaBrowserSubView; otherwise the slot stays empty and the next change
            // to this type tries again.
            auto* widget = dynamic_cast<HIObjectWidget*>(view.Get());
            auto* subview =
                widget != nullptr ? dynamic_cast<TMediaBrowserSubView*>(widget->Object()) : nullptr;
            if (subview != nullptr) {
                // The row cannot be null here, because the type itself was read from a row of the
                // table.
                view.SetHIViewID(row->id);
                view.Get()->setParent(fContentArea);
                // Shown below once the others are hidden: beside them, a tall new subview would squeeze
                // the one shown before to nothing, and a divider keeps its panes at the squeezed sizes.
                view.Get()->hide();
                fContentArea->layout()->addWidget(view.Get());
                // Runs once the view has its ID, its parent and its place in the layout. The slots
                // are filled only afterwards, so until then GetSubView still answers null for this
                // type.
                subview->FinishCreate();
                subview->SetNotifyClient(this);
                fSubViews[size_t(type)] = subview;
                fSubViewWidgets[size_t(type)] = view.Get();
            }
        }
    }
    // Brought up to date while still hidden on a change of type, so that it does not appear with
    // old contents first.
    if (TMediaBrowserSubView* current = GetSubView(type))
        current->DoCheckForUpdates();
    for (size_t i = 0; i < kTypes; ++i)
        if (TMediaBrowserSubView* subview = GetSubView(long(i)); subview != nullptr && long(i) != type) {
            subview->DoShowHide(false);
            fSubViewWidgets[i]->setVisible(false);
        }
    if (TMediaBrowserSubView* current = GetSubView(type)) {
        current->DoShowHide(true);
        fSubViewWidgets[size_t(type)]->setVisible(true);
    }
    // The search belonged to the type shown before, so it is emptied; the new subview starts
    // unfiltered and both buttons follow its selection.
    PlaylistHasChanged(0, true);
}

void TMediaBrowserView::SearchTextEdited()
{
    DoFilter(TCFString(fSearchField->text()));
}

// Reaches only the current subview. A hidden one keeps its last filter until it is shown again,
// when ContentTypeChanged clears it.
void TMediaBrowserView::DoFilter(const TCFString& text)
{
    if (TMediaBrowserSubView* current = GetCurrentSubView())
        current->DoFilter(text);
}

// The ID is not used: whichever list changed, the current subview is the one asked. With "news" in
// the field, clear() signals the change and SearchTextEdited filters with empty text.
void TMediaBrowserView::PlaylistHasChanged(Int64, bool clearSearch)
{
    if (clearSearch && fSearchField) {
        // The field's own clear button follows its text signals, so they are not blocked: emptying the
        // field filters through them, and a field already empty filters here.
        if (fSearchField->text().isEmpty())
            DoFilter(TCFString());
        else
            fSearchField->clear();
    }
    CheckPlayButtonState();
    CheckAddButtonState();
}

// With the preview closed, the subview may no longer be playing, so the button may have to go back
// to its play picture.
void TMediaBrowserView::MediaPreviewDidClose()
{
    CheckPlayButtonState();
}

// Another disc type can change what the document accepts; playing does not depend on it, so only
// the add button is checked.
void TMediaBrowserView::DiskTypeHasChanged()
{
    CheckAddButtonState();
}

// 0 without a host or a document; the host is not asked for its places then.
int TMediaBrowserView::GetNumberOfDestinations()
{
    IMediaBrowserHost* host = IMediaBrowserHost::GetHost();
    return host != nullptr && host->HasMainDocument() ? host->GetNumberOfMBDestinations() : 0;
}

// Leaves the name as the caller passed it when there is no document to ask.
void TMediaBrowserView::GetIndDestinationName(int index, TCFString& name)
{
    IMediaBrowserHost* host = IMediaBrowserHost::GetHost();
    if (host != nullptr && host->HasMainDocument())
        name = host->GetIndNameOfMBDestination(index);
}

// Sends the selection to a place counted from 1, or after the last for 0; `lists` takes the
// selected playlists in place of the selected items.
void TMediaBrowserView::DropSelectedItemsOnDestination(int index, bool lists)
{
    TMediaBrowserSubView* current = GetCurrentSubView();
    IMediaBrowserHost* host = IMediaBrowserHost::GetHost();
    if (current == nullptr || host == nullptr || !host->HasMainDocument())
        return;
    const std::unique_ptr<CMediaBrowserDropData> drop =
        lists ? current->CreateDropDataFromPlaylistSelection() : current->CreateDropDataFromSelection();
    // Null means the subview had nothing to hand over, and the document is then not troubled.
    if (!drop)
        return;
    // Set before the host sees the drop, so that the receiver can tell a choice from the menu from
    // the add button, which leaves this flag alone.
    drop->flags |= CDropData::kFromDestinationMenu;
    // The drop belongs to this function and is deleted when it returns, so the host may use it
    // only during the call.
    Guarded([&] { host->DoSimulateDrop(drop.get(), index); });
}

void TMediaBrowserView::DoAdd()
{
    TMediaBrowserSubView* current = GetCurrentSubView();
    IMediaBrowserHost* host = IMediaBrowserHost::GetHost();
    if (current == nullptr || host == nullptr || !host->HasMainDocument())
        return;
    const std::unique_ptr<CMediaBrowserDropData> drop = current->CreateDropDataFromSelection();
    // Guarded here as well as at the button, because the add command reaches DoAdd through
    // ProcessHICommand, without the button's guard. Destination 0 puts the items after the last.
    if (drop)
        Guarded([&] { host->DoSimulateDrop(drop.get(), 0); });
}

void TMediaBrowserView::DoPlay()
{
    if (TMediaBrowserSubView* current = GetCurrentSubView())
        current->DoPlay();
    // Playing may have begun or ended by now, and the button has to show which.
    CheckPlayButtonState();
}

void TMediaBrowserView::DoRevealInFinder()
{
    if (TMediaBrowserSubView* current = GetCurrentSubView())
        current->DoRevealInFinder();
}

bool TMediaBrowserView::ShouldEnablePlayButton()
{
    TMediaBrowserSubView* current = GetCurrentSubView();
    return current != nullptr && current->CanPlaySelection();
}

// The document has to exist before it is asked whether it takes this type, and something has to be
// selected. A document that accepts the type still leaves the button off for an empty selection.
bool TMediaBrowserView::ShouldEnableAddButton()
{
    TMediaBrowserSubView* current = GetCurrentSubView();
    IMediaBrowserHost* host = IMediaBrowserHost::GetHost();
    return current != nullptr && host != nullptr && host->HasMainDocument() &&
           host->MediaBrowserCanAddItems(int32_t(GetContentType())) && current->HasSelection();
}

// Needs no document, unlike adding: showing a file concerns only the selection.
bool TMediaBrowserView::ShouldEnableRevealFileMenuItem()
{
    TMediaBrowserSubView* current = GetCurrentSubView();
    return current != nullptr && current->HasSelection();
}

void TMediaBrowserView::CheckPlayButtonState()
{
    TMediaBrowserSubView* current = GetCurrentSubView();
    const bool playing = current != nullptr && current->IsPlaying();
    QAbstractButton* play = GetPlayButton();
    if (play == nullptr)
        return;
    // The picture, tip and skin are set only when playing starts or stops, as this runs on each
    // change of selection. fPlayShowsPlaying has to match what the button shows, or a needed
    // change would be skipped.
    if (playing != fPlayShowsPlaying) {
        play->setIcon(
            TIconRef(TCFString(playing ? "MBPlayPlaying.svg" : "MBPlay.svg"), TCFString("icons")).Icon());
        play->setToolTip(TCFString(kStrings, playing ? kStrStopTip : kStrPlayTip).Ref());
        play->setProperty("skin", playing ? QStringLiteral("MBPlayPlaying") : QStringLiteral("MBPlay"));
        fPlayShowsPlaying = playing;
    }
    // While something plays the button stays enabled even if the selection cannot be played;
    // otherwise there would be no way to stop it here.
    play->setEnabled(ShouldEnablePlayButton() || playing);
}

void TMediaBrowserView::CheckAddButtonState()
{
    if (QAbstractButton* add = GetAddButton())
        add->setEnabled(ShouldEnableAddButton());
}

// Uses the same tests as the buttons, so a menu item and its button agree.
bool TMediaBrowserView::ValidateHICommand(const HICommandExtended& command)
{
    switch (command.commandID) {
    case mbcommands::kAddListToDefault: return false;
    case mbcommands::kAdd: return ShouldEnableAddButton();
    case mbcommands::kPlay: return ShouldEnablePlayButton();
    case mbcommands::kReveal: return ShouldEnableRevealFileMenuItem();
    default: return TViewPlus::ValidateHICommand(command);
    }
}

OSStatus TMediaBrowserView::ProcessHICommand(HICommandExtended& command, views::HICallRef, TCarbonEvent&)
{
    switch (command.commandID) {
    // ValidateHICommand keeps this command disabled; should it be sent all the same, it beeps and
    // counts as handled.
    case mbcommands::kAddListToDefault: SysBeep(1); return noErr;
    case mbcommands::kAdd: DoAdd(); return noErr;
    case mbcommands::kPlay: DoPlay(); return noErr;
    case mbcommands::kFilter:
        // Filters again with the text already in the field, without an edit.
        if (fSearchField)
            DoFilter(TCFString(fSearchField->text()));
        return noErr;
    case mbcommands::kReveal: DoRevealInFinder(); return noErr;
    case mbcommands::kContentType:
        // A kind that is not offered (its item is hidden, but keys may reach it) shows the movies.
        if (!IsContentTypeOffered(GetContentType()))
            SetContentType(kMediaSourceMovieFolders);
        else
            ContentTypeChanged();
        // Read back from the pop-up, since the fallback above may have replaced the choice.
        // ContentTypeChanged saves nothing itself, so the user's own choices are kept here.
        CPreferences::SaveNamedSInt32(int32_t(GetContentType()), TCFString(kContentTypePref));
        return noErr;
    case tableevents::kSelectionChanged:
        CheckPlayButtonState();
        CheckAddButtonState();
        // Answered as not handled on purpose: the buttons are only brought up to date, and the
        // event stays free for other handlers.
        return eventNotHandledErr;
    default: return eventNotHandledErr;
    }
}
