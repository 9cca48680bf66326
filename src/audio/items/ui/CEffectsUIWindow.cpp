/*
 * Shows the settings of one effect in a sound's effect chain and lets the user choose, switch,
 * mute and adjust effects. A location, a chain plus a slot in it, says what is shown;
 * SwitchLocation changes it, and nearly every change then runs through TransitionToEffect, which
 * fills the slot, makes the settings view and refreshes the controls. Views are owned by
 * fEffectViews, one for a location, and stay there hidden while another is shown; fCurrentView
 * only points into that list. Controls write to the effect's unit under the chain's lock, and the
 * unit's listener marks the project changed.
 */
#include "audio/items/ui/CEffectsUIWindow.h"

#include "core/LException.h"
#include "core/Log.h"
#include "core/threads/LXMutex.h"
#include "core/ui/UMessenger.h"
#include "core/ui/UVeskoGUI.h"
#include "framework/app/CApplication.h"
#include "framework/app/Globals.h"
#include "framework/views/CWindow.h"
#include "platform/Errors.h"
#include "platform/windowing/Graphics.h"
#include "platform/windowing/Windows.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QStandardItemModel>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

using platform::media::EffectParameter;

// Milliseconds handed to Stall before work that may hold up the sound player; building a view gets
// the longer notice.
constexpr int kStallBeforeChange = 200;
constexpr int kStallBeforeView = 300;
// Sliders have whole-number positions, so a setting's range is divided into this many steps,
// whatever its unit.
constexpr int kSliderSteps = 1000;
constexpr int kFirstPlace = 48;
constexpr int16_t kLargestSide = 32767;
constexpr int32_t kErrAssert = int32_t(0x61737274);  // 'asrt'
// Indexed by slot number. ProcessHICommand goes the other way by subtracting kSlot1ID, so the
// three ids must stay consecutive and in slot order.
constexpr uint32_t kSlotIDs[] = {CEffectsUIWindow::kSlot1ID, CEffectsUIWindow::kSlot2ID,
                                 CEffectsUIWindow::kSlot3ID};

// A pop-up's items from a menu that the list or the track switcher filled: texts, separators and
// disabled items come across.
void FillComboFromMenu(QComboBox* combo, QMenu* menu)
{
    // Clearing and refilling moves the current index; blocked signals keep that from looking like
    // a choice.
    const QSignalBlocker quiet(combo);
    combo->clear();
    for (QAction* action : menu->actions()) {
        if (action->isSeparator()) {
            // A separator takes a row of its own, as it does among the menu's actions, so row
            // numbers and menu item numbers stay in step.
            combo->insertSeparator(combo->count());
            continue;
        }
        combo->addItem(action->text());
        // A combo box has no call to disable one item; its standard model does. With another kind
        // of model the item stays enabled.
        if (!action->isEnabled())
            if (auto* model = qobject_cast<QStandardItemModel*>(combo->model()))
                if (QStandardItem* item = model->item(combo->count() - 1))
                    item->setEnabled(false);
    }
}

QComboBox* Combo(const CHIView& view)
{
    return qobject_cast<QComboBox*>(view.Get());
}

void Stall(int milliseconds)
{
    CApplication::AnticipateSoundPlayerLatency(milliseconds);
}

// Holds the track's lock while a setting changes under a running pull.
class StChainLock {
public:
    // The lock is taken only if the array has one, and is held until this object leaves scope.
    explicit StChainLock(const CSoundEffectSpec& location)
    {
        if (LXMutex* lock = location.GetArraySpec().GetLock())
            fGuard.emplace(*lock);
    }

private:
    std::optional<StXMutex> fGuard;
};

// A setting's control position and back: logarithmic settings move by ratios.
float SliderToValue(const EffectParameter& parameter, int position)
{
    // With a range of 20 to 20000, position 500 gives t = 0.5: logarithmic 20 * 1000^0.5, about
    // 632, linear 10010. A minimum of zero or less has no usable ratio, so such a setting moves
    // linearly even when marked logarithmic.
    const double t = double(position) / kSliderSteps;
    if (parameter.logarithmic && parameter.minimum > 0)
        return float(parameter.minimum * std::pow(double(parameter.maximum) / parameter.minimum, t));
    return float(parameter.minimum + t * (parameter.maximum - parameter.minimum));
}

int ValueToSlider(const EffectParameter& parameter, float value)
{
    // An empty range would divide by zero below.
    if (parameter.maximum <= parameter.minimum)
        return 0;
    double t = 0;
    // The inverse of SliderToValue: in 20 to 20000, the value 200 gives log 10 / log 1000 = 1/3,
    // position 333. A value of zero or less has no logarithm; it takes the linear branch, comes
    // out below 0 and is clamped to position 0.
    if (parameter.logarithmic && parameter.minimum > 0 && value > 0)
        t = std::log(value / parameter.minimum) / std::log(double(parameter.maximum) / parameter.minimum);
    else
        t = (value - parameter.minimum) / double(parameter.maximum - parameter.minimum);
    return int(std::lround(std::clamp(t, 0.0, 1.0) * kSliderSteps));
}

QString ValueText(float value)
{
    // Four significant digits: 632.4555 is shown as 632.5.
    return QString::number(double(value), 'g', 4);
}

// The picture behind every effect's settings.
class EffectViewPanel : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // The picture is rendered in device pixels and kept until the panel's size or the screen's
        // scale changes: a 400 by 300 panel at scale 2 needs 800 by 600.
        if (fBackground.isNull() || fBackground.size() != size() * devicePixelRatioF()) {
            try {
                fBackground = platform::LoadPicture("V8AUVBackground.svg", size() * devicePixelRatioF());
                fBackground.setDevicePixelRatio(devicePixelRatioF());
            } catch (const LException&) {
                // No exception may leave a paint event. The panel is painted without its picture,
                // and the null image makes the next paint try again.
                fBackground = QImage();
            }
        }
        if (!fBackground.isNull())
            painter.drawImage(rect(), fBackground);
    }

private:
    QImage fBackground;
};

// Tells an effect view that its size changed, as its settings' layout settles.
class ViewResizeWatch : public QObject {
public:
    // Being a child of the view, the watch dies with it. CEffectUI deletes the view in its
    // destructor, so the plain pointer to the owner does not outlive the owner.
    ViewResizeWatch(QWidget* view, CEffectUI* owner) : QObject(view), fOwner(owner)
    {
        view->installEventFilter(this);
    }

    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::LayoutRequest)
            fOwner->ResizedControl();
        // The event is only observed; returning true would keep the view from laying itself out.
        return false;
    }

private:
    CEffectUI* fOwner = nullptr;
};

}  // namespace

// ---- The list of effects ---------------------------------------------------------------------------

CAudioUnitList::CAudioUnitList()
{
    for (const platform::media::EffectComponent& component : platform::media::InstalledEffects()) {
        if (DescribeEffectComponent(&component).componentType != kEffectComponentType)
            continue;
        TCFString name(component.name.c_str());
        if (component.name.empty())
            name = TCFString(CEffectsUIWindow::kStringsList, CEffectsUIWindow::kUnnamedEffect);
        // The address of the component is kept, not a copy, so the collection behind
        // InstalledEffects must stay in place as long as this list. FindMenuEntry compares these
        // addresses.
        fUnits.push_back(Unit{&component, name});
    }
    // A stable sort leaves effects of the same name in the order they were listed.
    std::stable_sort(fUnits.begin(), fUnits.end(),
                     [](const Unit& a, const Unit& b) { return a.name < b.name; });
}

// The order fixes the item numbers, counted from 1: no effect is item 1, the separator item 2, the
// first unit item 3. kFirstUnitItem must agree with it.
void CAudioUnitList::AdjustMenu(QMenu* menu) const
{
    menu->clear();
    menu->addAction(TCFString(CEffectsUIWindow::kStringsList, CEffectsUIWindow::kNoEffect).Ref());
    menu->addSeparator();
    for (const Unit& unit : fUnits)
        menu->addAction(unit.name.Ref());
}

int CAudioUnitList::FindMenuEntry(EffectComponentRef component) const
{
    for (size_t i = 0; i < fUnits.size(); ++i)
        if (fUnits[i].component == component)
            return int(i) + kFirstUnitItem;
    // The item for no effect. Callers tell an unlisted component by a result below kFirstUnitItem.
    return 1;
}

EffectComponentRef CAudioUnitList::GetMenuEntry(int item) const
{
    // Null stands for no effect, and is also the answer for the separator and for items past the
    // list. With five units and the first at item 3, items 3 to 7 name a component.
    if (item < kFirstUnitItem || item > int(fUnits.size()) + kFirstUnitItem - 1)
        return nullptr;
    return fUnits[size_t(item - kFirstUnitItem)].component;
}

// ---- One effect's settings -------------------------------------------------------------------------

CEffectUI::CEffectUI(const CSoundEffectSpec& location, CEffectsUIWindow* owner)
    : fLocation(location), fOwner(owner)
{
    // The effect is read from the slot, so the slot must be filled before a view is made. An empty
    // slot or a missing view area throws, which TransitionToEffect catches.
    fEffect = location.GetArraySpec().GetSource(location.GetSlot());
    if (!fEffect || !fEffect->GetAudioUnit() || !owner || !owner->GetViewArea())
        LException::Throw(kErrAssert);
    fAudioUnit = fEffect->GetAudioUnit();
    fView = new EffectViewPanel(owner->GetViewArea());
    fView->setObjectName(QStringLiteral("effectSettings"));
    fView->hide();
    // Rows are built before the listener is added, and each control gets its value before it is
    // connected, so opening a view neither writes to the effect nor marks the project changed.
    BuildRows();
    if (QLayout* layout = owner->GetViewArea()->layout())
        layout->addWidget(fView);
    new ViewResizeWatch(fView, this);
    // Every change of a setting, from this view or a restored state, marks the project changed.
    CEffectsUIWindow* window = owner;
    // The listener captures the window, not this view. The window must therefore outlive its
    // views, and its destructor clears them for that reason.
    fListenerToken = fAudioUnit->AddParameterListener([window](uint32_t) { window->ParameterChanged(); });
    for (const EffectParameter& parameter : fAudioUnit->Parameters())
        fParameters.push_back(parameter.port);
}

CEffectUI::~CEffectUI()
{
    // The view goes with this object: it tells nobody of its size any more.
    fOwner = nullptr;
    if (fAudioUnit && fListenerToken != 0)
        fAudioUnit->RemoveParameterListener(fListenerToken);
    // The rows, their connections and the resize watch are children of the view and go with it.
    delete fView.data();
}

void CEffectUI::BuildRows()
{
    auto* form = new QFormLayout(fView);
    form->setContentsMargins(14, 12, 14, 12);
    const platform::media::EffectComponent* component = fEffect->GetAudioUnitComponent();
    auto* title = new QLabel(QString::fromStdString(component->name));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    form->addRow(title);
    if (fAudioUnit->Parameters().empty())
        form->addRow(new QLabel(QObject::tr("This effect has no settings.")));
    platform::media::EffectUnit* unit = fAudioUnit;
    const CSoundEffectSpec location = fLocation;
    // Captures copies of the unit pointer and the location because the controls call it long after
    // BuildRows has returned. The chain's lock is held for just the one write.
    auto set = [unit, location](uint32_t port, float value) {
        const StChainLock lock(location);
        unit->SetParameter(port, value);
    };
    for (const EffectParameter& parameter : fAudioUnit->Parameters()) {
        const float value = fAudioUnit->GetParameter(parameter.port);
        const QString name = QString::fromStdString(parameter.name);
        const uint32_t port = parameter.port;
        if (parameter.toggled) {
            auto* box = new QCheckBox;
            // Any value above zero counts as on; the box writes back exactly 1 or 0.
            box->setChecked(value > 0);
            box->setAccessibleName(name);
            QObject::connect(box, &QCheckBox::toggled, box,
                             [set, port](bool on) { set(port, on ? 1.0f : 0.0f); });
            form->addRow(name + QLatin1Char(':'), box);
        } else if (parameter.integer) {
            auto* spin = new QSpinBox;
            // Rounding inward keeps every whole number offered inside the range: 0.5 to 10.7
            // becomes 1 to 10.
            spin->setRange(int(std::ceil(parameter.minimum)), int(std::floor(parameter.maximum)));
            spin->setValue(int(std::lround(value)));
            spin->setAccessibleName(name);
            QObject::connect(spin, &QSpinBox::valueChanged, spin,
                             [set, port](int v) { set(port, float(v)); });
            form->addRow(name + QLatin1Char(':'), spin);
        } else {
            auto* row = new QWidget;
            auto* line = new QHBoxLayout(row);
            line->setContentsMargins(0, 0, 0, 0);
            auto* slider = new QSlider(Qt::Horizontal);
            slider->setRange(0, kSliderSteps);
            slider->setPageStep(kSliderSteps / 20);
            // The slider takes the nearest of its positions, but as it is not yet connected that
            // rounding does not reach the effect. The label beside it shows the true value until
            // the slider is moved.
            slider->setValue(ValueToSlider(parameter, value));
            slider->setMinimumWidth(180);
            slider->setAccessibleName(name);
            slider->setObjectName(name);
            auto* shown = new QLabel(ValueText(value));
            // Room for a long number is reserved at once, so that the row keeps its width while
            // the digits change during a drag.
            shown->setMinimumWidth(shown->fontMetrics().horizontalAdvance(QStringLiteral("-00000.0")));
            shown->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            line->addWidget(slider, 1);
            line->addWidget(shown);
            // The parameter is captured by copy, and the label shares its row with the slider, so
            // both are there whenever the slider moves.
            QObject::connect(slider, &QSlider::valueChanged, slider,
                             [set, port, parameter, shown](int position) {
                                 const float v = SliderToValue(parameter, position);
                                 set(port, v);
                                 shown->setText(ValueText(v));
                             });
            form->addRow(name + QLatin1Char(':'), row);
        }
    }
}

// Show and Hide must alternate: a second call of the same kind throws. Callers test IsShown first
// unless they know the state, as with a view just made or one kept hidden.
void CEffectUI::Show()
{
    if (fShown)
        LException::Throw(kErrAssert);
    fShown = true;
    if (fView)
        fView->show();
}

void CEffectUI::Hide()
{
    if (!fShown)
        LException::Throw(kErrAssert);
    fShown = false;
    if (fView)
        fView->hide();
}

void CEffectUI::Select()
{
    if (fView)
        fView->setFocus(Qt::OtherFocusReason);
}

QRect CEffectUI::GetFrame() const
{
    // The size hint is used rather than the present size, so the window follows what the settings
    // need and not what they were last given.
    return fView ? QRect(fView->pos(), fView->sizeHint()) : QRect();
}

void CEffectUI::ResizedControl()
{
    // A kept view that is not current must not resize the window; during destruction fOwner is
    // null and nothing happens.
    if (fOwner && fOwner->GetCurrentView() == this)
        fOwner->AdjustSizes();
}

// ---- The window ------------------------------------------------------------------------------------

const CAudioUnitList& CEffectsUIWindow::GetAudioUnitsList()
{
    // Built on the first call and kept for the rest of the run, so an effect that turns up later
    // is not in it. SelectEffectItem adds an item for such an effect.
    static const CAudioUnitList list;
    return list;
}

CEffectsUIWindow::CEffectsUIWindow(CDirectorOwner* owner, TrackSwitcher* switcher)
    : CNibDialogDirector(owner), fTrackSwitcher(switcher), fOwner(owner)
{
    // The dialog must be loaded first: View looks up the controls in it.
    CNibDialog* dialog = INibDialogDirector(TCFString(kNib), TCFString(kWindow), owner);
    const CHIView separator = View(kSeparatorID);
    fMinimumWidth = separator.Get() ? separator->minimumWidth() : 0;
    // The lower edge of the separator in window coordinates: everything above it is controls,
    // which makes it the least height of the window.
    if (QWidget* widget = separator.Get())
        fTopHeight = widget->mapTo(widget->window(), QPoint(0, widget->height())).y();

    // The window grows with the settings of the effect shown, and is never lower than its controls.
    const Rect limits{int16_t(fTopHeight), int16_t(fMinimumWidth), kLargestSide, kLargestSide};
    dialog->SetSizeRect(&limits);

    QMenu menu;
    GetAudioUnitsList().AdjustMenu(&menu);
    FillComboFromMenu(Combo(View(kEffectID)), &menu);
    if (!fTrackSwitcher)
        ShowTrackPopup(false);
    // The window starts near the top left of the main screen, clear of the desktop's panels.
    const platform::ScreenArea screen = platform::GetScreens().front();
    GetNibDialog()->Move(int16_t(screen.available.left() + kFirstPlace),
                         int16_t(screen.available.top() + kFirstPlace));
    // The pop-ups tell the window what the user chose; the buttons and the checkbox send their commands.
    for (uint32_t id : {kEffectID, kTrackID})
        if (QComboBox* combo = Combo(View(id)))
            QObject::connect(combo, &QComboBox::activated, combo, [this, id] { ProcessHICommand(id); });
    // The window starts hidden, in agreement with fShown; ShowUIWindow brings it up once there is
    // a location.
    if (QWidget* window = dialog->GetMacWindow())
        window->hide();
}

CEffectsUIWindow::~CEffectsUIWindow()
{
    // No exception may leave a destructor. The views are deleted here, while the dialog that holds
    // their widgets still exists, and fCurrentView is cleared first because it points into the
    // list.
    try {
        if (fShown)
            HideUIWindow();
        fCurrentView = nullptr;
        fEffectViews.clear();
    } catch (...) {
        LogCaught();
        // The window goes either way.
    }
    // Also covers a window deleted by other means than DisposeGlobal: the next GetGlobal then
    // makes a new one instead of returning a dangling pointer.
    if (sGlobal == this)
        sGlobal = nullptr;
}

CEffectsUIWindow* CEffectsUIWindow::GetGlobal()
{
    // Made at the first request, under the owner named last or, without one, the application.
    if (!sGlobal)
        sGlobal = new CEffectsUIWindow(sGlobalOwner ? sGlobalOwner : gApplication, nullptr);
    return sGlobal;
}

void CEffectsUIWindow::DisposeGlobal()
{
    delete sGlobal;
    sGlobal = nullptr;
}

void CEffectsUIWindow::SetGlobalOwner(CDirectorOwner* owner)
{
    // A window already made keeps its director owner; only SetDiscChanged follows the new one at
    // once.
    sGlobalOwner = owner;
}

CHIView CEffectsUIWindow::View(uint32_t signature) const
{
    return GetNibDialog()->FindHIView(THIViewID{signature, 0}, true);
}

QWidget* CEffectsUIWindow::GetViewArea() const
{
    return GetNibDialog()->FindHIView(THIViewID{uint32_t(platform::FourCharCode("AUvw")), 0}, true).Get();
}

void CEffectsUIWindow::SetTrackSwitcher(TrackSwitcher* switcher)
{
    if (switcher == fTrackSwitcher)
        return;
    // The pointer is not owned: pass null before the switcher goes away. A new switcher fills the
    // track pop-up by way of DataChanged, and null hides it.
    fTrackSwitcher = switcher;
    if (fTrackSwitcher && !fLocation.IsEmpty())
        DataChanged();
    else if (!fTrackSwitcher)
        ShowTrackPopup(false);
}

void CEffectsUIWindow::ShowUIWindow()
{
    // Without a location there is nothing to show, so a location must be set first.
    if (fShown || fLocation.IsEmpty())
        return;
    if (QWidget* window = GetNibDialog()->GetMacWindow()) {
        window->show();
        window->raise();
    }
    if (fCurrentView && !fCurrentView->IsShown())
        fCurrentView->Show();
    fShown = true;
    AdjustSizes();
}

void CEffectsUIWindow::HideUIWindow()
{
    if (!fShown)
        return;
    if (fCurrentView && fCurrentView->IsShown())
        fCurrentView->Hide();
    if (QWidget* window = GetNibDialog()->GetMacWindow())
        window->hide();
    fShown = false;
}

void CEffectsUIWindow::SelectWindow()
{
    if (!fShown)
        return;
    if (QWidget* window = GetNibDialog()->GetMacWindow()) {
        window->raise();
        window->activateWindow();
    }
    if (fCurrentView)
        fCurrentView->Select();
}

void CEffectsUIWindow::CloseWind(CWindow* window)
{
    if (window == GetNibDialog()) {
        // Closing only hides the window, so its location and settings views are there when it is
        // shown again.
        HideUIWindow();
        return;
    }
    CNibDialogDirector::CloseWind(window);
}

CEffectUI* CEffectsUIWindow::FindView(const CSoundEffectSpec& location) const
{
    // At most one view matches: SwitchLocation looks here before TransitionToEffect would make
    // another.
    for (const auto& view : fEffectViews)
        if (view->GetLocation() == location)
            return view.get();
    return nullptr;
}

// Null is accepted, so the result of FindView can be passed on directly. The pointer is dead
// afterwards, hence fCurrentView is cleared before the erase.
void CEffectsUIWindow::DeleteView(CEffectUI* view)
{
    if (!view)
        return;
    if (view == fCurrentView)
        fCurrentView = nullptr;
    Stall(kStallBeforeChange);
    std::erase_if(fEffectViews,
                  [view](const std::unique_ptr<CEffectUI>& held) { return held.get() == view; });
}

EffectComponentRef CEffectsUIWindow::SlotComponent() const
{
    const TRackPtr<CAudioUnitEffectSocket> present = fLocation.GetArraySpec().GetSource(fLocation.GetSlot());
    // Null for an empty slot, the same as GetMenuEntry gives for no effect, so choosing no effect
    // on an empty slot counts as no change.
    return present ? present->GetAudioUnitComponent() : nullptr;
}

void CEffectsUIWindow::SwitchLocation(const CSoundEffectSpec& location, const TCFString& title)
{
    if (location == fLocation)
        return;
    // The old view is hidden but kept, so returning to its location needs no new one. It must be
    // hidden before fCurrentView lets go of it, or it would stay visible among the next view's
    // settings.
    if (fCurrentView && fCurrentView->IsShown())
        fCurrentView->Hide();
    fCurrentView = nullptr;
    fLocation = location;
    fTitle = title;
    if (fLocation.IsEmpty() || !fLocation.GetArraySpec().GetChain()) {
        HideUIWindow();
        return;
    }
    if (CEffectUI* kept = FindView(fLocation)) {
        fCurrentView = kept;
        if (fShown)
            kept->Show();
    }
    // Passing the slot's own source leaves the chain's effect as it is: the controls are refreshed
    // and a missing view is made, but the project is not marked changed.
    TransitionToEffect(fLocation.GetArraySpec().GetSource(fLocation.GetSlot()));
}

void CEffectsUIWindow::ShowTrackPopup(bool show)
{
    View(kTrackID).SetVisible(show);
    GetNibDialog()->FindHIView(THIViewID{uint32_t(platform::FourCharCode("lTrk")), 0}, true).SetVisible(show);
}

void CEffectsUIWindow::UpdateTrackPopup()
{
    const CHIView popup = View(kTrackID);
    if (!fTrackSwitcher) {
        ShowTrackPopup(false);
        return;
    }
    const TCFString title = fTrackSwitcher->GetTitle(fLocation);
    // An empty title from the switcher leaves the one given to SwitchLocation.
    if (!title.Ref().isEmpty())
        fTitle = title;
    // 0 hides the pop-up, 2 shows it enabled, and any other state shows it disabled.
    const int state = fTrackSwitcher->GetControlsState(fLocation);
    if (state == 0) {
        ShowTrackPopup(false);
        return;
    }
    ShowTrackPopup(true);
    popup.SetEnabled(state == 2);
    QMenu menu;
    const int item = fTrackSwitcher->AdjustTrackPopup(&menu);
    FillComboFromMenu(Combo(popup), &menu);
    if (item > 0)
        popup.SetValue(item);
}

void CEffectsUIWindow::SelectEffectItem(const TRackPtr<CAudioUnitEffectSocket>& effect)
{
    QComboBox* combo = Combo(View(kEffectID));
    const CAudioUnitList& list = GetAudioUnitsList();
    const int offered = int(list.GetUnits().size()) + CAudioUnitList::kFirstUnitItem - 1;
    const QSignalBlocker quiet(combo);
    // Drops the extra item an earlier call may have added for an unlisted effect. With five units
    // and the first at item 3, offered is 7; an unlisted effect becomes item 8 and is removed here
    // next time.
    while (combo->count() > offered)
        combo->removeItem(combo->count() - 1);
    const EffectComponentRef component = effect ? effect->GetAudioUnitComponent() : nullptr;
    int item = component ? list.FindMenuEntry(component) : 1;
    if (component && item < CAudioUnitList::kFirstUnitItem) {
        const QString name = component->name.empty() ? TCFString(kStringsList, kUnnamedEffect).Ref()
                                                     : QString::fromStdString(component->name);
        combo->addItem(name);
        item = combo->count();
    }
    // Items count from 1, combo rows from 0.
    combo->setCurrentIndex(item - 1);
}

void CEffectsUIWindow::TransitionToEffect(const TRackPtr<CAudioUnitEffectSocket>& effect)
{
    const CSoundEffectArraySpec& array = fLocation.GetArraySpec();
    const int slot = fLocation.GetSlot();
    // Must be worked out before SetSource below, after which the slot would hold the new effect
    // and the two would always match.
    const bool changed = effect.Get() != array.GetSource(slot).Get();
    if (fCurrentView && changed) {
        if (fShown && fCurrentView->IsShown())
            fCurrentView->Hide();
        // The old view goes before the slot is refilled, since its controls and listener point at
        // the old effect's unit.
        DeleteView(fCurrentView);
    }
    UpdateTrackPopup();

    if (effect && array.GetChain()) {
        try {
            // The slot is filled before the view is made, because CEffectUI reads its effect from
            // there.
            array.SetSource(slot, effect);
            SelectEffectItem(effect);
            if (!fCurrentView) {
                Stall(kStallBeforeView);
                auto view = std::make_unique<CEffectUI>(fLocation, this);
                if (fShown)
                    view->Show();
                fCurrentView = view.get();
                fEffectViews.push_back(std::move(view));
            }
        } catch (const LException&) {
            // An effect whose view cannot be made is not left in the chain: the user is told and
            // the slot is emptied. fCurrentView is set only after a view is complete, so it never
            // points at a failed one.
            UMessenger::PostError(kStringsList, kViewFailed);
            SelectEffectItem({});
            array.SetSource(slot, {});
        }
    } else {
        SelectEffectItem({});
        if (array.GetChain() && array.GetSource(slot))
            array.SetSource(slot, {});
    }

    UpdateSlotButtons();
    // The checkbox says enabled while the chain stores muted, so the value is turned round here
    // and again in ProcessHICommand.
    if (array.GetChain())
        View(kEnableID).SetValue(array.GetMuted(slot) ? 0 : 1);
    AdjustSizes();
    UVeskoGUI::UpdateGUI(UVeskoGUI::kGUIContentsPane);
    if (changed)
        SetDiscChanged();
}

void CEffectsUIWindow::UpdateSlotButtons()
{
    const CSoundEffectArraySpec& array = fLocation.GetArraySpec();
    for (int slot = 0; slot < kSlots; ++slot) {
        auto* button = qobject_cast<QPushButton*>(View(kSlotIDs[slot]).Get());
        if (!button)
            continue;
        QFont font = button->font();
        // Bold marks the slots that hold an effect; the checked button marks the slot shown.
        font.setBold(array.GetChain() && array.GetSource(slot));
        button->setFont(font);
        button->setChecked(slot == fLocation.GetSlot());
    }
}

void CEffectsUIWindow::ClearEffectAt(const CSoundEffectSpec& location, bool refresh)
{
    // The slot on display takes the full path, which also updates the controls. For another slot
    // only its view and source go, the view first because it uses the source's unit.
    if (location == fLocation) {
        TransitionToEffect({});
        return;
    }
    DeleteView(FindView(location));
    if (location.GetArraySpec().GetChain())
        location.GetArraySpec().SetSource(location.GetSlot(), {});
    // Another slot of the chain on display was emptied: its button must lose its bold face.
    if (refresh && location.GetArraySpec() == fLocation.GetArraySpec())
        TransitionToEffect(fLocation.GetArraySpec().GetSource(fLocation.GetSlot()));
}

void CEffectsUIWindow::EffectArrayDied(const CSoundEffectArraySpec& array)
{
    if (array == fLocation.GetArraySpec() && !fLocation.IsEmpty()) {
        // The slot on display is emptied while the location still names it; the empty location
        // then hides the window. Views of the array's other slots are removed below.
        TransitionToEffect({});
        SwitchLocation(CSoundEffectSpec(), TCFString());
    }
    // Runs backwards because DeleteView erases from the list: removing entry 2 leaves 0 and 1 in
    // place, while a forward loop would skip the entry that moves down.
    for (size_t i = fEffectViews.size(); i-- > 0;)
        if (fEffectViews[i]->GetLocation().GetArraySpec() == array)
            DeleteView(fEffectViews[i].get());
}

void CEffectsUIWindow::DataChanged()
{
    if (fLocation.IsEmpty())
        return;
    TransitionToEffect(fLocation.GetArraySpec().GetSource(fLocation.GetSlot()));
}

void CEffectsUIWindow::AdjustSizes()
{
    QWidget* window = GetNibDialog()->GetMacWindow();
    if (!window)
        return;
    Stall(kStallBeforeChange);
    const QRect frame = fCurrentView ? fCurrentView->GetFrame() : QRect();
    const int width = std::max(frame.width(), fMinimumWidth);
    const CHIView separator = View(kSeparatorID);
    // The separator carries the width for the whole content: settings 420 wide with a minimum of
    // 360 give 420, and without a view it falls back to 360.
    separator->setMinimumWidth(width);
    // The nib's own root holds the controls and the settings view under them.
    QWidget* content = separator->parentWidget();
    // The layout must take in the new minimum width before the size hint is read, or the window
    // would get its size from the old one. Hidden views do not count in a layout, so only the
    // shown one adds height.
    if (QLayout* layout = content->layout())
        layout->activate();
    const QSize wanted = content->sizeHint();
    GetNibDialog()->ChangeSize(int16_t(std::max(wanted.width(), width)), int16_t(wanted.height()));
}

void CEffectsUIWindow::SetDiscChanged()
{
    // The document named last owns the changes, also when the window was made under another owner.
    CDirectorOwner* owner = sGlobalOwner ? sGlobalOwner : sGlobal ? sGlobal->fOwner : nullptr;
    if (owner)
        owner->SetChanged(true);
}

void CEffectsUIWindow::ParameterChanged()
{
    SetDiscChanged();
}

int32_t CEffectsUIWindow::ProcessHICommand(uint32_t command)
{
    // The slot buttons, the checkbox and the two pop-ups all arrive here, the pop-ups with their
    // view id as the command.
    const CSoundEffectArraySpec& array = fLocation.GetArraySpec();
    switch (command) {
    case kSlot1ID:
    case kSlot2ID:
    case kSlot3ID:
        // The slot is the distance from kSlot1ID, so kSlot3ID gives 2. Without a location the
        // buttons are just set back to match the state.
        if (!fLocation.IsEmpty())
            SwitchLocation(CSoundEffectSpec(array, int32_t(command - kSlot1ID)), fTitle);
        else
            UpdateSlotButtons();
        return noErr;
    case kEffectID: {
        if (fLocation.IsEmpty())
            return noErr;
        const int item = View(kEffectID).GetValue();
        const EffectComponentRef chosen = GetAudioUnitsList().GetMenuEntry(item);
        const int offered = int(GetAudioUnitsList().GetUnits().size()) + CAudioUnitList::kFirstUnitItem - 1;
        // The item of an effect the list does not offer stands for the slot's own effect.
        if (item > offered || chosen == SlotComponent())
            return noErr;
        Stall(kStallBeforeChange);
        try {
            TransitionToEffect(chosen ? MakeSoundEffectSource(chosen) : TRackPtr<CAudioUnitEffectSocket>());
        } catch (const LException&) {
            UMessenger::PostError(kStringsList, kViewFailed);
            // The new effect could not be made, so the slot still has its old one; the pop-up
            // already shows the user's choice and is put back.
            SelectEffectItem(array.GetSource(fLocation.GetSlot()));
        }
        return noErr;
    }
    case kEnableID: {
        if (fLocation.IsEmpty() || !array.GetChain())
            return noErr;
        const bool muted = View(kEnableID).GetValue() == 0;
        // The project is marked changed only when the setting really differs.
        if (muted != array.GetMuted(fLocation.GetSlot())) {
            array.SetMuted(fLocation.GetSlot(), muted);
            SetDiscChanged();
        }
        return noErr;
    }
    case kTrackID: {
        if (!fTrackSwitcher)
            return noErr;
        // An empty answer means stay on the present track. The old title is passed along and
        // replaced in UpdateTrackPopup if the switcher has one for the new location.
        const CSoundEffectSpec next = fTrackSwitcher->SwitchTrack(fLocation, View(kTrackID).GetValue());
        if (!next.IsEmpty())
            SwitchLocation(next, fTitle);
        return noErr;
    }
    default: return CNibDialogDirector::ProcessHICommand(command);
    }
}
