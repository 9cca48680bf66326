/*
 * Gives any QWidget the interface of a toolkit view through a small counted handle. Each non-empty
 * handle adds one to the retain count in the widget's ViewRecord, which also keeps the command,
 * highlight, feature and activation state, and a widget marked as freed by retains is deleted when
 * the count runs out and no parent holds it. Most control methods then split two ways: an
 * HIObjectWidget is asked or told through control events, while a plain Qt widget is handled by
 * its class, with dynamic properties for what Qt has no place for. Data requests pass through
 * GetData and SetData, which turn status codes into exceptions. Methods that start with Required
 * throw on an empty handle; many queries answer with an empty or false value instead.
 */
#include "views/hiview/CHIView.h"

#include "core/LException.h"
#include "platform/windowing/Windows.h"
#include "views/attachments/HIViewBinder.h"
#include "views/attachments/HIViewTooltipAttachment.h"
#include "views/hiview/HIObjectWidget.h"
#include "views/hiview/TViewPlus.h"
#include "views/hiview/TViewRegistrar.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolButton>

#include <algorithm>
#include <vector>

const CHIView CHIView::Null;

namespace {

using views::ViewRecord;

// The part code SimulateClick reports in its hit event.
constexpr int16_t kSimulatedClickPart = 10;

// The subviews of a widget, back to front as Qt keeps them.
std::vector<QWidget*> SubviewsBackToFront(const QWidget* parent)
{
    std::vector<QWidget*> subviews;
    if (parent == nullptr)
        return subviews;
    // Child windows such as dialogs are QObject children too, but they are not laid out inside the
    // parent, so they are left out.
    for (QObject* child : parent->children())
        if (auto* widget = qobject_cast<QWidget*>(child); widget != nullptr && !widget->isWindow())
            subviews.push_back(widget);
    return subviews;
}

HIObjectWidget* ObjectWidget(QWidget* view)
{
    return dynamic_cast<HIObjectWidget*>(view);
}

// Writes the four bytes as four characters, highest byte first: 0x61626364 becomes "abcd".
// SignatureOf reverses it exactly, since each character stays within one byte.
QString SignatureText(uint32_t signature)
{
    QString text;
    for (int shift = 24; shift >= 0; shift -= 8)
        text += QChar(char16_t((signature >> shift) & 0xFF));
    return text;
}

uint32_t SignatureOf(const QString& text)
{
    uint32_t signature = 0;
    // Short text is padded with spaces, so "ab" gives 0x61622020; characters after the fourth are
    // ignored.
    for (int i = 0; i < 4; ++i)
        signature = (signature << 8) | (i < text.size() ? uint8_t(text.at(i).unicode()) : uint8_t(' '));
    return signature;
}

// A view the toolkit made goes when its last reference does, unless a parent owns it.
void FreeIfUnreferenced(QWidget* view)
{
    // Looks the record up without making one: a widget that was never counted is not this
    // function's to delete.
    ViewRecord* record = ViewRecord::Of(view, false);
    if (record != nullptr && record->freedByRetains && record->retains <= 0 &&
        view->parentWidget() == nullptr)
        delete view;
}

// The control kinds of the plain widgets, by their class.
ControlKind PlainKind(const QWidget* view)
{
    using namespace kinds;
    const auto kind = [](uint32_t code) { return ControlKind{kSystemSignature, code}; };
    // The order of the tests matters where classes derive from one another: radio buttons and
    // check boxes are also QAbstractButtons and would be reported as push buttons if that test
    // came first.
    if (auto* edit = qobject_cast<const QLineEdit*>(view))
        return kind(edit->property("searchField").toBool() ? kSearchField : kEditUnicodeText);
    if (qobject_cast<const QPlainTextEdit*>(view) || qobject_cast<const QTextEdit*>(view))
        return kind(kTextView);
    // A label is told apart by its content, so its kind changes when a pixmap is set or removed.
    if (auto* label = qobject_cast<const QLabel*>(view))
        return kind(label->pixmap().isNull() ? kStaticText : kImageView);
    if (qobject_cast<const QComboBox*>(view))
        return kind(kPopupButton);
    if (qobject_cast<const QRadioButton*>(view))
        return kind(kRadioButton);
    if (qobject_cast<const QCheckBox*>(view))
        return kind(kCheckBox);
    if (qobject_cast<const QAbstractButton*>(view))
        return kind(kPushButton);
    if (qobject_cast<const QAbstractSlider*>(view))
        return kind(kSlider);
    if (qobject_cast<const QTabWidget*>(view))
        return kind(kTabs);
    if (qobject_cast<const QProgressBar*>(view))
        return kind(kProgressBar);
    // Any other widget counts as a bare container.
    return kind(kUserPane);
}

// A data request to a view of the toolkit's own.
OSStatus ObjectData(HIObjectWidget* view, uint32_t kind, uint32_t tag, int16_t part, ControlDataValue& value)
{
    // The event carries a shared slot that the handler reads from or writes into. The caller's
    // value is replaced just on noErr, so a failed request leaves it as it was.
    auto slot = std::make_shared<ControlDataSlot>();
    slot->value = value;
    const OSStatus status = view->SendControlEvent(kind, [&](TCarbonEvent& event) {
        event.SetPartParameter(ev::kParamPart, part);
        event.SetParameter(ev::kParamDataTag, ev::kTypeEnum, tag);
        event.SetParameter(ev::kParamDataBuffer, ev::kTypeControlData, slot);
    });
    if (status == noErr)
        value = slot->value;
    // An event that no handler took means the view does not know this tag, and callers expect that
    // as a data error.
    return status == eventNotHandledErr ? cd::kErrDataNotSupported : status;
}

QString PlainText(QWidget* view)
{
    if (auto* edit = qobject_cast<QLineEdit*>(view))
        return edit->text();
    if (auto* label = qobject_cast<QLabel*>(view))
        return label->text();
    if (auto* plain = qobject_cast<QPlainTextEdit*>(view))
        return plain->toPlainText();
    if (auto* rich = qobject_cast<QTextEdit*>(view))
        return rich->toPlainText();
    if (auto* button = qobject_cast<QAbstractButton*>(view))
        return button->text();
    // Widgets without text of their own read as empty, not as an error.
    return QString();
}

// Answers false for a widget it cannot write to, and PlainSetData turns that into
// kErrDataNotSupported. Buttons are among these; their text is set through SetTitle.
bool SetPlainText(QWidget* view, const QString& text)
{
    if (auto* edit = qobject_cast<QLineEdit*>(view))
        edit->setText(text);
    else if (auto* label = qobject_cast<QLabel*>(view))
        label->setText(text);
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(view))
        plain->setPlainText(text);
    else if (auto* rich = qobject_cast<QTextEdit*>(view))
        rich->setPlainText(text);
    else
        return false;
    return true;
}

// Control data of the plain widgets.
OSStatus PlainGetData(QWidget* view, uint32_t tag, ControlDataValue& value)
{
    switch (tag) {
    case cd::kText: value = TCFString(PlainText(view)); return noErr;
    case cd::kSelection:
        if (auto* edit = qobject_cast<QLineEdit*>(view)) {
            // Without a selection the record describes the cursor, with start and end equal. With
            // "ell" selected in "hello" it is 1 to 4, the end being exclusive.
            const int start = edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition();
            value = ControlEditTextSelectionRec{int16_t(start), int16_t(start + edit->selectedText().size())};
            return noErr;
        }
        return cd::kErrDataNotSupported;
    case cd::kKind: value = PlainKind(view); return noErr;
    case cd::kMenuHandle:
    case cd::kMenuRef:
        // Both menu tags get the same answer. A button without a menu still succeeds, with a null
        // pointer inside, so the caller has to test it.
        if (auto* button = qobject_cast<QPushButton*>(view)) {
            value = QPointer<QMenu>(button->menu());
            return noErr;
        }
        if (auto* tool = qobject_cast<QToolButton*>(view)) {
            value = QPointer<QMenu>(tool->menu());
            return noErr;
        }
        return cd::kErrDataNotSupported;
    case cd::kContent:
        if (auto* button = qobject_cast<QAbstractButton*>(view)) {
            value = ControlButtonContentInfo{int16_t(button->icon().isNull() ? 0 : 1), button->icon()};
            return noErr;
        }
        return cd::kErrDataNotSupported;
    case cd::kTruncation: value = int16_t(view->property("truncation").toInt()); return noErr;
    case cd::kMultiline:
        if (auto* label = qobject_cast<QLabel*>(view)) {
            value = label->wordWrap();
            return noErr;
        }
        return cd::kErrDataNotSupported;
    case cd::kFontStyle: {
        ControlFontStyleRec style;
        const QVariant stored = view->property("fontStyle");
        // The stored bytes are copied over the record only when their size matches exactly;
        // otherwise the default style is the answer.
        if (stored.canConvert<QByteArray>() && stored.toByteArray().size() == int(sizeof style))
            std::copy_n(stored.toByteArray().constData(), sizeof style, reinterpret_cast<char*>(&style));
        value = style;
        return noErr;
    }
    default: return cd::kErrDataNotSupported;
    }
}

// The type of the value is checked before the class of the widget, so a wrong type gives
// kErrDataSizeMismatch whatever the view is.
OSStatus PlainSetData(QWidget* view, uint32_t tag, int16_t part, const ControlDataValue& value)
{
    if (tag == cd::kText) {
        const auto* text = std::get_if<TCFString>(&value);
        if (text == nullptr)
            return cd::kErrDataSizeMismatch;
        return SetPlainText(view, text->Ref()) ? noErr : cd::kErrDataNotSupported;
    }
    if (tag == cd::kSelection) {
        const auto* selection = std::get_if<ControlEditTextSelectionRec>(&value);
        auto* edit = qobject_cast<QLineEdit*>(view);
        if (selection == nullptr || edit == nullptr)
            return selection == nullptr ? cd::kErrDataSizeMismatch : cd::kErrDataNotSupported;
        const int length = int(edit->text().size());
        // The range is forced into the text and the end never falls before the start. In a text of
        // 5 characters, 2 to 100 becomes 2 to 5, and 4 to 1 becomes an empty selection at 4.
        const int start = std::clamp(int(selection->selStart), 0, length);
        const int end = std::clamp(int(selection->selEnd), start, length);
        edit->setSelection(start, end - start);
        return noErr;
    }
    if (tag == cd::kContent) {
        const auto* info = std::get_if<ControlButtonContentInfo>(&value);
        auto* button = qobject_cast<QAbstractButton*>(view);
        if (info == nullptr || button == nullptr)
            return info == nullptr ? cd::kErrDataSizeMismatch : cd::kErrDataNotSupported;
        button->setIcon(info->icon);
        return noErr;
    }
    if (tag == cd::kTruncation) {
        const auto* mode = std::get_if<int16_t>(&value);
        if (mode == nullptr)
            return cd::kErrDataSizeMismatch;
        view->setProperty("truncation", int(*mode));
        return noErr;
    }
    if (tag == cd::kMultiline) {
        const auto* multi = std::get_if<bool>(&value);
        auto* label = qobject_cast<QLabel*>(view);
        if (multi == nullptr || label == nullptr)
            return multi == nullptr ? cd::kErrDataSizeMismatch : cd::kErrDataNotSupported;
        label->setWordWrap(*multi);
        return noErr;
    }
    if (tag == cd::kTabEnabled) {
        const auto* enabled = std::get_if<bool>(&value);
        auto* tabs = qobject_cast<QTabWidget*>(view);
        // Parts number the tabs from 1 while Qt numbers them from 0. A part out of range, or a
        // view that is no tab widget, gives kErrParam.
        if (enabled == nullptr || tabs == nullptr || part < 1 || part > tabs->count())
            return enabled == nullptr ? cd::kErrDataSizeMismatch : kErrParam;
        tabs->setTabEnabled(part - 1, *enabled);
        return noErr;
    }
    if (tag == cd::kTabInfo) {
        const auto* info = std::get_if<ControlTabInfoRec>(&value);
        auto* tabs = qobject_cast<QTabWidget*>(view);
        if (info == nullptr || tabs == nullptr || part < 1 || part > tabs->count())
            return info == nullptr ? cd::kErrDataSizeMismatch : kErrParam;
        tabs->setTabText(part - 1, info->name.Ref());
        return noErr;
    }
    return cd::kErrDataNotSupported;
}

// Tells whether a view would show if its parents did. Qt also marks a child hidden when it has
// merely not been shown yet, so a child counts as hidden only when hide or show was called on it
// explicitly and left it hidden. A window has no parent to wait for, so its real state is used.
bool LatentlyVisible(const QWidget* view)
{
    if (view->isWindow())
        return view->isVisible();
    return !(view->testAttribute(Qt::WA_WState_Hidden) &&
             view->testAttribute(Qt::WA_WState_ExplicitShowHide));
}

}  // namespace

void ThrowIfOSErr(OSStatus status)
{
    if (status != noErr)
        LException::Throw(status);
}

CHIView::CHIView(QWidget* view) : fView(view)
{
    Retain();
}

CHIView::CHIView(const CHIView& other) : fView(other.fView)
{
    Retain();
}

// Assigning a handle for the same view changes nothing, the count included.
CHIView& CHIView::operator=(const CHIView& other)
{
    if (this == &other || fView == other.fView)
        return *this;
    CHIView kept(other);  // the new view is counted before the old one goes
    Drop();
    // Reads from the local copy because Drop may delete a widget, and whatever it destroys could
    // include `other`.
    fView = kept.fView;
    Retain();
    return *this;
}

CHIView::~CHIView()
{
    Drop();
}

void CHIView::Retain()
{
    // Makes the record on first use. An empty handle counts nothing.
    if (fView)
        ++ViewRecord::Of(fView, true)->retains;
}

// Gives up this handle's reference and empties the handle. The pointer is cleared before the
// widget can be deleted, so nothing that runs during the deletion finds it here.
void CHIView::Drop()
{
    QWidget* view = fView.data();
    fView.clear();
    if (view == nullptr)
        return;
    // If the widget has already been destroyed elsewhere, the guarded pointer was null above and
    // there is no count left to correct.
    if (ViewRecord* record = ViewRecord::Of(view, false)) {
        --record->retains;
        FreeIfUnreferenced(view);
    }
}

int CHIView::RetainCount() const
{
    const ViewRecord* record = fView ? ViewRecord::Of(fView, false) : nullptr;
    return record ? record->retains : 0;
}

// Adds a reference that no handle stands for, the one the creator owes, and lets the count decide
// the view's life from now on. Release gives it back.
void CHIView::AdoptCreationReference(QWidget* view)
{
    ViewRecord* record = ViewRecord::Of(view, true);
    ++record->retains;
    record->freedByRetains = true;
}

// Gives up one reference beyond the handle's own. With a creation reference and one handle the
// count goes from 2 to 1, and the handle stays usable until its destructor takes the last one.
void CHIView::Release()
{
    if (!fView)
        return;
    ViewRecord* record = ViewRecord::Of(fView, true);
    // Only this handle's own reference is left, so the handle must be emptied as well; otherwise
    // its destructor would count down a second time.
    if (record->retains <= 1) {
        Drop();
        return;
    }
    --record->retains;
}

// The guard for methods that cannot work without a view. It also throws for a handle whose widget
// has been destroyed, since the pointer is null by then.
QWidget* CHIView::Required() const
{
    if (!fView)
        LException::Throw(kErrParam);
    return fView.data();
}

// Looks in order at the ID set by SetHIViewID, then at the object name, then at whether the view
// is a window. An explicit ID therefore overrides the name.
THIViewID CHIView::GetHIViewID() const
{
    QWidget* view = Required();
    const QVariant signature = view->property("viewSignature");
    if (signature.isValid())
        return THIViewID{SignatureOf(signature.toString()), view->property("viewID").toInt()};
    const QString name = view->objectName();
    // A name of exactly four characters is a signature with ID 0, and "abcd_12" means signature
    // 'abcd' with ID 12. A name such as "abcd_x" has no number and falls through.
    if (name.size() == 4)
        return THIViewID{SignatureOf(name), 0};
    if (name.size() > 5 && name.at(4) == QLatin1Char('_')) {
        bool number = false;
        const int id = name.mid(5).toInt(&number);
        if (number)
            return THIViewID{SignatureOf(name.left(4)), id};
    }
    if (view->isWindow())
        return kHIViewWindowContentID;
    return THIViewID{};
}

void CHIView::SetHIViewID(const THIViewID& id)
{
    QWidget* view = Required();
    view->setProperty("viewSignature", SignatureText(id.signature));
    view->setProperty("viewID", id.id);
}

ControlKind CHIView::GetControlKind() const
{
    QWidget* view = Required();
    if (HIObjectWidget* object = ObjectWidget(view)) {
        // Seeded with the expected type; std::get throws if the view answers with another.
        ControlDataValue kind = ControlKind{};
        ThrowIfOSErr(ObjectData(object, ev::kControlGetData, cd::kKind, 0, kind));
        return std::get<ControlKind>(kind);
    }
    return PlainKind(view);
}

uint32_t CHIView::GetCommandID() const
{
    QWidget* view = Required();
    // A command known to the control wins over the recorded one, which serves widgets that have
    // none there.
    if (const uint32_t command = GetControlCommand(view); command != 0)
        return command;
    const ViewRecord* record = ViewRecord::Of(view, false);
    return record ? record->commandID : 0;
}

void CHIView::SetCommandID(uint32_t command)
{
    QWidget* view = Required();
    // The record is written for every view, and buttons get the command a second time so that both
    // places agree.
    ViewRecord::Of(view, true)->commandID = command;
    if (qobject_cast<QAbstractButton*>(view))
        SetControlCommand(view, command);
}

QWidget* CHIView::GetOwner() const
{
    if (!fView)
        return nullptr;
    // QWidget::window answers the view itself when it has no parent, so a detached toolkit view
    // would look like its own window. The record tells the two apart.
    QWidget* window = fView->window();
    // A view that no window holds is the top of a tree of its own.
    const ViewRecord* record = ViewRecord::Of(window, false);
    if (record != nullptr && record->freedByRetains && window->parentWidget() == nullptr)
        return nullptr;
    return window;
}

bool CHIView::OwnerIsSheet() const
{
    QWidget* owner = GetOwner();
    return owner != nullptr && platform::GetWindowKind(owner) == platform::WindowKind::kSheet;
}

bool CHIView::OwnerIsDrawer() const
{
    QWidget* owner = GetOwner();
    return owner != nullptr && platform::GetWindowKind(owner) == platform::WindowKind::kDrawer;
}

bool CHIView::OwnerIsCompositing() const
{
    // Every Qt window composes its widgets.
    return GetOwner() != nullptr;
}

TViewPlus* CHIView::GetTViewPlus(bool throwIfNone) const
{
    return GetTViewFromControl<TViewPlus>(*this, throwIfNone);
}

CGPoint CHIView::GetViewMouse() const
{
    return GetTViewPlus(true)->GetViewMouse();
}

void CHIView::AddSubview(const CHIView& view) const
{
    QWidget* parent = Required();
    QWidget* child = view.Required();
    // Has to be read before setParent, which hides the child and so loses the difference between a
    // view hidden on purpose and one merely not shown.
    const bool wasHidden = child->isHidden() && child->testAttribute(Qt::WA_WState_ExplicitShowHide);
    child->setParent(parent);
    if (!wasHidden)
        child->show();
}

// Detaches the view and leaves its life to the retain count. With `release` one more reference is
// given up, which may delete the view and empty this handle.
void CHIView::RemoveFromSuperview(bool release)
{
    QWidget* view = Required();
    if (view->parentWidget() != nullptr) {
        ViewRecord* record = ViewRecord::Of(view, true);
        // The parent owned the view until now; without this mark nothing would delete it after the
        // last handle goes.
        record->freedByRetains = true;
        // Hidden first, since a widget without a parent would otherwise stand as a window of its
        // own.
        view->hide();
        view->setParent(nullptr);
    }
    if (release)
        Release();
    else if (fView)
        FreeIfUnreferenced(view);
}

CHIView CHIView::GetSuperview() const
{
    return fView && !fView->isWindow() ? CHIView(fView->parentWidget()) : CHIView();
}

// First means frontmost, the last entry in Qt's back-to-front order. GetNextView walks from here
// towards the back.
CHIView CHIView::GetFirstSubview() const
{
    const auto subviews = SubviewsBackToFront(fView);
    return subviews.empty() ? CHIView() : CHIView(subviews.back());
}

CHIView CHIView::GetLastSubview() const
{
    const auto subviews = SubviewsBackToFront(fView);
    return subviews.empty() ? CHIView() : CHIView(subviews.front());
}

// Steps one place towards the back. With siblings A, B, C from back to front, the view after C is
// B and the one after A is empty.
CHIView CHIView::GetNextView() const
{
    if (!fView || fView->isWindow())
        return CHIView();
    const auto siblings = SubviewsBackToFront(fView->parentWidget());
    const auto at = std::find(siblings.begin(), siblings.end(), fView.data());
    return at == siblings.end() || at == siblings.begin() ? CHIView() : CHIView(*(at - 1));
}

// The opposite step of GetNextView, one place towards the front; empty for the frontmost view.
CHIView CHIView::GetPreviousView() const
{
    if (!fView || fView->isWindow())
        return CHIView();
    const auto siblings = SubviewsBackToFront(fView->parentWidget());
    const auto at = std::find(siblings.begin(), siblings.end(), fView.data());
    return at == siblings.end() || at + 1 == siblings.end() ? CHIView() : CHIView(*(at + 1));
}

CHIView CHIView::GetRootView(QWidget* window)
{
    return CHIView(window);
}

CHIView CHIView::FindContentView(QWidget* window, bool throwIfMissing)
{
    // A Qt window's own widget is its content area.
    if (window == nullptr && throwIfMissing)
        LException::Throw(cd::kErrUnknownControl);
    return CHIView(window);
}

CHIView CHIView::FindContentView(bool throwIfMissing) const
{
    return FindContentView(GetOwner(), throwIfMissing);
}

// Searches the whole tree below this view, not just direct children, and answers the first match
// in findChildren order. FindSubviewFlat keeps to the direct children.
CHIView CHIView::FindSubview(const THIViewID& id, bool throwIfMissing) const
{
    QWidget* view = Required();
    for (QWidget* child : view->findChildren<QWidget*>()) {
        if (child->isWindow())
            continue;
        if (CHIView(child).GetHIViewID() == id)
            return CHIView(child);
    }
    if (throwIfMissing)
        LException::Throw(cd::kErrUnknownControl);
    return CHIView();
}

CHIView CHIView::FindSubviewFlat(const THIViewID& id, bool throwIfMissing) const
{
    for (CHIView child = GetFirstSubview(); child; child = child.GetNextView())
        if (child.GetHIViewID() == id)
            return child;
    if (throwIfMissing)
        LException::Throw(cd::kErrUnknownControl);
    return CHIView();
}

// The search covers the whole sibling list, this view included. Without a superview it finds
// nothing, and then throws or answers empty as asked.
CHIView CHIView::FindSibling(const THIViewID& id, bool throwIfMissing) const
{
    return GetSuperview().FindSubviewFlat(id, throwIfMissing);
}

CHIView CHIView::FindSubviewHitThatCaresAboutClicks(CGPoint point) const
{
    // The frontmost direct subview under the point that takes clicks; none are hidden on the way.
    const QPoint at(int(point.x), int(point.y));
    for (CHIView child = GetFirstSubview(); child; child = child.GetNextView()) {
        // Child geometry is in this view's coordinates, as the point must be. Latent visibility
        // lets the test work while the window itself is hidden.
        if (!LatentlyVisible(child.Get()) || !child->geometry().contains(at))
            continue;
        // A view that ignores clicks does not end the search; the one behind it gets its chance.
        if ((child.GetViewFeatures() & features::kIgnoresClicks) == 0)
            return child;
    }
    return CHIView();
}

void CHIView::SetZOrder(int32_t operation, const CHIView& other) const
{
    QWidget* view = Required();
    if (operation != kHIViewZOrderAbove && operation != kHIViewZOrderBelow)
        LException::Throw(kErrParam);
    // With no reference view, the change is against all siblings: to the very front or the very
    // back.
    if (!other) {
        operation == kHIViewZOrderAbove ? view->raise() : view->lower();
        return;
    }
    // Stacking order exists only among the children of one parent.
    if (other->parentWidget() != view->parentWidget())
        LException::Throw(kErrParam);
    if (operation == kHIViewZOrderBelow) {
        view->stackUnder(other.Get());
        return;
    }
    // Above `other`: under the one that was directly in front of it, or at the front.
    const CHIView inFront = other.GetPreviousView();
    if (!inFront || inFront == *this)
        view->raise();
    else
        view->stackUnder(inFront.Get());
}

TRect CHIView::Frame() const
{
    if (!fView)
        return TRect();
    // A window answers its own area at (0, 0), not its place on the screen, because it stands for
    // its content view.
    const QRect frame = fView->isWindow() ? QRect(QPoint(0, 0), fView->size()) : fView->geometry();
    return TRect(QRectF(frame));
}

TRect CHIView::Bounds() const
{
    return fView ? TRect(0, 0, float(fView->width()), float(fView->height())) : TRect();
}

// Coordinates are cut to whole pixels. For a window only the size is applied, so MoveBy and MoveTo
// do not move one.
void CHIView::SetFrame(const TRect& rect) const
{
    QWidget* view = Required();
    const QRect frame(int(rect.MinX()), int(rect.MinY()), int(rect.Width()), int(rect.Height()));
    if (view->isWindow())
        view->resize(frame.size());
    else
        view->setGeometry(frame);
}

void CHIView::MoveBy(float dx, float dy) const
{
    SetFrame(Frame().MoveBy(dx, dy));
}

void CHIView::MoveTo(CGPoint point) const
{
    const TRect frame = Frame();
    SetFrame(TRect(point.x, point.y, frame.Width(), frame.Height()));
}

void CHIView::ResizeTo(float width, float height) const
{
    const TRect frame = Frame();
    SetFrame(TRect(frame.Origin().x, frame.Origin().y, width, height));
}

// Each field moves one edge by its amount. For a frame at x 10 with width 100, left 5 and right -5
// give x 15 and width 90.
void CHIView::ResizeFrame(const Rect& offsets) const
{
    const TRect frame = Frame();
    SetFrame(TRect(frame.Origin().x + offsets.left, frame.Origin().y + offsets.top,
                   frame.Width() + offsets.right - offsets.left,
                   frame.Height() + offsets.bottom - offsets.top));
}

// A frame is relative to its parent, so filling it means an origin of 0 and the parent's size; the
// other direction is left alone.
void CHIView::FitToEnclosure(bool horizontally, bool vertically) const
{
    const TRect parent = GetSuperview().Frame();
    TRect frame = Frame();
    if (horizontally)
        frame = TRect(0, frame.Origin().y, parent.Width(), frame.Height());
    if (vertically)
        frame = TRect(frame.Origin().x, 0, frame.Width(), parent.Height());
    SetFrame(frame);
}

bool CHIView::ReallyVisible() const
{
    if (!fView || !IsVisible())
        return false;
    if (fView->isWindow())
        return fView->isVisible();
    const CHIView parent = GetSuperview();
    if (!parent)
        return false;
    // A visible view can still lie wholly outside its parent. Only the direct parent is compared
    // here; GetVisibleBounds goes through all ancestors.
    const QRect inParent = fView->geometry().intersected(QRect(QPoint(0, 0), parent->size()));
    return !inParent.isEmpty();
}

// Starts with the full bounds and cuts them by each ancestor up to the window, in this view's own
// coordinates. A hidden ancestor empties the result, but the view's own hidden state is not
// considered.
TRect CHIView::GetVisibleBounds() const
{
    if (!fView)
        return TRect();
    QRect visible(QPoint(0, 0), fView->size());
    for (QWidget* at = fView->parentWidget(); !fView->isWindow(); at = at->parentWidget()) {
        if (at == nullptr || !LatentlyVisible(at))
            return TRect();
        // The ancestor's origin seen from this view: at x 80 in a parent 100 wide, the parent
        // spans -80 to 20, so a view 50 wide shows 0 to 20.
        const QRect bounds(fView->mapFrom(at, QPoint(0, 0)), at->size());
        visible = visible.intersected(bounds);
        if (at->isWindow())
            break;
    }
    return TRect(QRectF(visible));
}

void CHIView::Bind(uint32_t edgeFlags, int32_t farEdgeFlags, const CHIView& reference) const
{
    HIViewBinder::BindView(*this, edgeFlags, farEdgeFlags, reference);
}

bool CHIView::IsVisible() const
{
    return fView && fView->isVisible();
}

bool CHIView::IsLatentlyVisible() const
{
    return fView && LatentlyVisible(fView);
}

bool CHIView::IsEnabled() const
{
    return fView && fView->isEnabled();
}

// A view is inactive as soon as it or a parent up to the window was switched off through
// SetActive. Otherwise the window decides, and a view outside any window counts as active.
bool CHIView::IsActive() const
{
    if (!fView)
        return false;
    for (QWidget* at = fView; at != nullptr; at = at->parentWidget()) {
        const ViewRecord* record = ViewRecord::Of(at, false);
        if (record != nullptr && record->deactivated)
            return false;
        if (at->isWindow())
            break;
    }
    return fView->isActiveWindow() || GetOwner() == nullptr;
}

void CHIView::SetVisible(bool visible) const
{
    if (fView)
        fView->setVisible(visible);
}

void CHIView::SetEnabled(bool enabled) const
{
    if (fView)
        fView->setEnabled(enabled);
}

void CHIView::SetActive(bool active) const
{
    if (!fView)
        return;
    ViewRecord* record = ViewRecord::Of(fView, true);
    // No event is sent when the state stays the same, so handlers see real changes only.
    if (record->deactivated == !active)
        return;
    record->deactivated = !active;
    if (HIObjectWidget* object = ObjectWidget(fView))
        object->SendControlEvent(active ? ev::kControlActivate : ev::kControlDeactivate);
    fView->update();
}

int16_t CHIView::GetHilite() const
{
    const ViewRecord* record = fView ? ViewRecord::Of(fView, false) : nullptr;
    return record ? record->hilite : 0;
}

void CHIView::Hilite(int16_t part) const
{
    QWidget* view = Required();
    ViewRecord* record = ViewRecord::Of(view, true);
    const int16_t before = record->hilite;
    if (before == part)
        return;
    // Stored before the event goes out, so a handler that calls GetHilite already reads the new
    // part.
    record->hilite = part;
    // Any part other than 0 shows the button as pressed; setDown alters the look without clicking
    // it.
    if (auto* button = qobject_cast<QAbstractButton*>(view))
        button->setDown(part != 0);
    if (HIObjectWidget* object = ObjectWidget(view))
        object->SendControlEvent(ev::kControlHiliteChanged, [&](TCarbonEvent& event) {
            event.SetPartParameter(ev::kParamOldPart, before);
            event.SetPartParameter(ev::kParamNewPart, part);
        });
}

void CHIView::Invalidate() const
{
    Required()->update();
}

// The part is not used: any change asks for both a new layout and a redraw.
void CHIView::RegionChanged(int16_t) const
{
    QWidget* view = Required();
    view->updateGeometry();
    view->update();
}

void CHIView::Render(bool invalidateFirst) const
{
    if (!fView)
        return;
    // update asks for a later redraw, while repaint draws at once, before the call returns.
    if (invalidateFirst)
        fView->update();
    fView->repaint();
}

// Joins the bits set through ChangeFeatures with those the view reports and those its Qt state
// implies, so the result can hold bits that ChangeFeatures never set.
uint32_t CHIView::GetViewFeatures() const
{
    QWidget* view = Required();
    const ViewRecord* record = ViewRecord::Of(view, false);
    uint32_t bits = record ? record->features : 0;
    if (ObjectWidget(view) != nullptr) {
        uint32_t behaviours = 0;
        // The object's own features are asked for anew on each call, so its initialize handler
        // runs every time they are read. A handler that does not answer adds nothing.
        TCarbonEvent initialise(ev::kClassControl, ev::kControlInitialize);
        if (views::SendEventToEventTarget(initialise, view, views::kEventTargetDontPropagate) == noErr &&
            initialise.GetParameter(ev::kParamFeatures, behaviours) == noErr)
            bits |= behaviours;
    }
    if (view->testAttribute(Qt::WA_TransparentForMouseEvents))
        bits |= features::kIgnoresClicks;
    if (view->focusPolicy() & Qt::ClickFocus)
        bits |= features::kGetsFocusOnClick;
    if (qobject_cast<QAbstractButton*>(view) || qobject_cast<QAbstractSlider*>(view))
        bits |= features::kHandlesTracking;
    if (qobject_cast<QRadioButton*>(view))
        bits |= features::kRadioBehavior;
    return bits;
}

void CHIView::ChangeFeatures(uint32_t set, uint32_t clear) const
{
    QWidget* view = Required();
    ViewRecord* record = ViewRecord::Of(view, true);
    // Clearing comes after setting, so a bit given in both ends up off. Bits derived from the
    // widget class cannot be cleared here, as GetViewFeatures adds them again.
    record->features = (record->features | set) & ~clear;
    // Qt's mouse attribute has to follow the stored bit, or Qt would go on delivering clicks by
    // the old setting. It is left alone when neither mask names the bit.
    if ((set | clear) & features::kIgnoresClicks)
        view->setAttribute(Qt::WA_TransparentForMouseEvents,
                           (record->features & features::kIgnoresClicks) != 0);
}

// Any click feature settles it at once. Without one, pictures, static text and views with the cell
// signature are passed over, and other views do want clicks.
bool CHIView::GetWantsClicks() const
{
    if (!fView)
        return false;
    constexpr uint32_t kClickFeatures = features::kHandlesTracking | features::kGetsFocusOnClick |
                                        features::kRadioBehavior | features::kSupportsClickActivation;
    if ((GetViewFeatures() & kClickFeatures) != 0)
        return true;
    const ControlKind kind = GetControlKind();
    if (kind.kind == kinds::kPicture || kind.kind == kinds::kStaticText)
        return false;
    return GetHIViewID().signature != kinds::kCellSignature;
}

bool CHIView::HasKeyboardFocus() const
{
    return fView && fView->hasFocus();
}

OSStatus CHIView::SetKeyboardFocus() const
{
    if (!fView)
        return kErrParam;
    // A view that has the focus is not given it again. The noErr says the request was made, not
    // that Qt moved the focus.
    if (!fView->hasFocus())
        fView->setFocus(Qt::OtherFocusReason);
    return noErr;
}

// A plain button is clicked through Qt and the modifiers go unused; an object view gets a hit
// event that carries them. Other widgets throw.
void CHIView::SimulateClick(uint32_t modifiers) const
{
    QWidget* view = Required();
    if (auto* button = qobject_cast<QAbstractButton*>(view)) {
        button->click();
        return;
    }
    HIObjectWidget* object = ObjectWidget(view);
    if (object == nullptr)
        LException::Throw(cd::kErrDataNotSupported);
    const OSStatus hit = object->SendControlEvent(ev::kControlHit, [&](TCarbonEvent& event) {
        event.SetPartParameter(ev::kParamPart, kSimulatedClickPart);
        event.SetParameter(ev::kParamModifiers, modifiers);
    });
    // When no handler took the hit, the click still has its usual effect through the view's
    // command, if it has one.
    if (hit == eventNotHandledErr && GetCommandID() != 0)
        SendCommand(-1);
}

void CHIView::SendCommand(int32_t commandID) const
{
    QWidget* view = Required();
    uint32_t command = uint32_t(commandID);
    // -1 asks for the view's own command. If that is 0 or itself -1, the signature of the view's
    // ID goes out as the command.
    if (commandID == -1) {
        command = GetCommandID();
        if (command == 0 || command == uint32_t(-1))
            command = GetHIViewID().signature;
    }
    TCarbonEvent event(ev::kClassCommand, kEventCommandProcess);
    HICommandExtended record;
    record.attributes = HICommandExtended::kFromControl;
    record.commandID = command;
    record.control = view;
    event.SetParameter(ev::kParamDirectObject, ev::kTypeHICommand, record);
    views::SendEventToEventTarget(event, view);
}

TCGImage CHIView::CreateOffscreenImage(TRect* frameOut, uint32_t) const
{
    QWidget* view = Required();
    const QImage image = view->grab().toImage();
    if (frameOut != nullptr)
        *frameOut = Frame();
    return TCGImage(image);
}

// Answers one tagged value. The type already in `buffer` tells what the caller expects. With
// `outError` the status is handed back and nothing is thrown for it; without it, a failure throws.
void CHIView::GetData(uint32_t tag, int16_t part, ControlDataValue& buffer, OSStatus* outError) const
{
    QWidget* view = fView.data();
    OSStatus status = kErrParam;
    if (view != nullptr) {
        if (HIObjectWidget* object = ObjectWidget(view)) {
            status = ObjectData(object, ev::kControlGetData, tag, part, buffer);
        } else {
            ControlDataValue answer;
            status = PlainGetData(view, tag, answer);
            // An answer of another type is refused and the buffer keeps its content; an empty
            // buffer accepts any type.
            if (status == noErr && !std::holds_alternative<std::monostate>(buffer) &&
                answer.index() != buffer.index())
                status = cd::kErrDataSizeMismatch;
            else if (status == noErr)
                buffer = answer;
        }
    }
    if (outError != nullptr)
        *outError = status;
    else
        ThrowIfOSErr(status);
}

void CHIView::SetData(uint32_t tag, int16_t part, const ControlDataValue& data) const
{
    QWidget* view = Required();
    if (HIObjectWidget* object = ObjectWidget(view)) {
        ControlDataValue value = data;
        ThrowIfOSErr(ObjectData(object, ev::kControlSetData, tag, part, value));
        return;
    }
    // The style has to change the widget's font and not just be stored, so SetFontStyle does it.
    // That method comes back here for object views alone, which were dealt with above, so the two
    // never call each other in a circle.
    if (tag == cd::kFontStyle) {
        SetFontStyle(std::get<ControlFontStyleRec>(data));
        return;
    }
    ThrowIfOSErr(PlainSetData(view, tag, part, data));
}

int32_t CHIView::GetValue() const
{
    QWidget* view = Required();
    const uint32_t kind = GetControlKind().kind;
    if (kind == kinds::kEditText || kind == kinds::kEditUnicodeText) {
        // The leading decimal digits, as a C reader takes them.
        const QString text = GetEditText().Ref().trimmed();
        // Takes an optional sign and the digits after it: " 12px" gives 12, and "abc" leaves an
        // empty string, which reads as 0.
        int end = 0;
        if (end < text.size() && (text[end] == QLatin1Char('-') || text[end] == QLatin1Char('+')))
            ++end;
        while (end < text.size() && text[end].isDigit())
            ++end;
        return text.left(end).toInt();
    }
    if (HIObjectWidget* object = ObjectWidget(view))
        return object->value;
    if (auto* slider = qobject_cast<QAbstractSlider*>(view))
        return slider->value();
    // Lists and tabs count from 1, so 0 means that nothing is selected.
    if (auto* combo = qobject_cast<QComboBox*>(view))
        return combo->currentIndex() + 1;
    if (auto* tabs = qobject_cast<QTabWidget*>(view))
        return tabs->currentIndex() + 1;
    if (auto* progress = qobject_cast<QProgressBar*>(view))
        return progress->value();
    // Check boxes have three values: 0 off, 1 on and 2 mixed. They are tested before
    // QAbstractButton, which knows only on and off.
    if (auto* check = qobject_cast<QCheckBox*>(view))
        return check->checkState() == Qt::PartiallyChecked ? 2 : check->isChecked() ? 1 : 0;
    if (auto* button = qobject_cast<QAbstractButton*>(view))
        return button->isChecked() ? 1 : 0;
    return view->property("controlValue").toInt();
}

// Writes the value in the form the view's kind uses: as decimal text for edit fields and static
// text, within the range for object views, and by Qt's own rules for the rest.
void CHIView::SetValue(int32_t value, bool) const
{
    QWidget* view = Required();
    const uint32_t kind = GetControlKind().kind;
    if (kind == kinds::kEditText || kind == kinds::kEditUnicodeText || kind == kinds::kStaticText) {
        SetDataAsCFString(cd::kText, TCFString(QString::number(value)), true);
        return;
    }
    if (HIObjectWidget* object = ObjectWidget(view)) {
        // std::clamp needs a lower bound no greater than the upper, so a maximum below the minimum
        // is treated as equal to it. With a range of 0 to 10, 15 is held at 10.
        const int32_t held = std::clamp(value, object->minimum, std::max(object->minimum, object->maximum));
        if (held == object->value)
            return;
        // The field is set before the event, so the handler reads the new value; an unchanged
        // value returned above without an event.
        object->value = held;
        object->SendControlEvent(ev::kControlValueFieldChanged);
        return;
    }
    if (auto* slider = qobject_cast<QAbstractSlider*>(view))
        slider->setValue(value);
    else if (auto* combo = qobject_cast<QComboBox*>(view))
        combo->setCurrentIndex(value - 1);
    else if (auto* tabs = qobject_cast<QTabWidget*>(view))
        tabs->setCurrentIndex(value - 1);
    else if (auto* progress = qobject_cast<QProgressBar*>(view))
        progress->setValue(value);
    else if (auto* check = qobject_cast<QCheckBox*>(view))
        check->setCheckState(value == 2 ? Qt::PartiallyChecked : value ? Qt::Checked : Qt::Unchecked);
    else if (auto* button = qobject_cast<QAbstractButton*>(view))
        button->setChecked(value != 0);
    else
        view->setProperty("controlValue", value);
}

namespace {

// One end of a control's range.
int32_t RangeLimit(QWidget* view, bool maximum)
{
    if (HIObjectWidget* object = ObjectWidget(view))
        return maximum ? object->maximum : object->minimum;
    if (auto* slider = qobject_cast<QAbstractSlider*>(view))
        return maximum ? slider->maximum() : slider->minimum();
    if (auto* progress = qobject_cast<QProgressBar*>(view))
        return maximum ? progress->maximum() : progress->minimum();
    // Pop-ups and tabs take their range from their content, 1 to the number of entries, in step
    // with the 1-based values of GetValue.
    if (auto* combo = qobject_cast<QComboBox*>(view))
        return maximum ? int32_t(combo->count()) : 1;
    if (auto* tabs = qobject_cast<QTabWidget*>(view))
        return maximum ? int32_t(tabs->count()) : 1;
    // Other widgets act as simple switches, from 0 to 1.
    return maximum ? 1 : 0;
}

// Changes only one end, and an object view's current value is not adjusted to it. Views with a
// range fixed by their content or class ignore the call.
void SetRangeLimit(QWidget* view, bool maximum, int32_t value)
{
    if (HIObjectWidget* object = ObjectWidget(view))
        (maximum ? object->maximum : object->minimum) = value;
    else if (auto* slider = qobject_cast<QAbstractSlider*>(view))
        maximum ? slider->setMaximum(value) : slider->setMinimum(value);
    else if (auto* progress = qobject_cast<QProgressBar*>(view))
        maximum ? progress->setMaximum(value) : progress->setMinimum(value);
}

}  // namespace

int32_t CHIView::GetMinimum() const
{
    return RangeLimit(Required(), false);
}

int32_t CHIView::GetMaximum() const
{
    return RangeLimit(Required(), true);
}

void CHIView::SetMinimum(int32_t value) const
{
    SetRangeLimit(Required(), false, value);
}

void CHIView::SetMaximum(int32_t value) const
{
    SetRangeLimit(Required(), true, value);
}

// Tries both menu tags before giving up. A failed request throws its status, an answer of another
// type throws kErrAssertion, and a control that has no menu throws kErrNilPointer, so the result
// is never null.
QMenu* CHIView::GetControlMenuRef(int16_t part) const
{
    ControlDataValue menu = QPointer<QMenu>();
    OSStatus status = noErr;
    GetData(cd::kMenuHandle, part, menu, &status);
    if (status != noErr) {
        menu = QPointer<QMenu>();
        GetData(cd::kMenuRef, part, menu, &status);
    }
    ThrowIfOSErr(status);
    const auto* found = std::get_if<QPointer<QMenu>>(&menu);
    if (found == nullptr)
        LException::Throw(kErrAssertion);
    if (found->isNull())
        LException::Throw(kErrNilPointer);
    return found->data();
}

// Sets the range to 1 up to the number of menu entries, counting separators, since Qt keeps those
// as actions too.
void CHIView::AdjustMenuMinMax() const
{
    if (qobject_cast<QComboBox*>(Required()))
        return;  // a pop-up's range is its list's
    QMenu* menu = GetControlMenuRef(0);
    SetMinimum(1);
    SetMaximum(int32_t(menu->actions().size()));
}

ControlFontStyleRec CHIView::GetFontStyle() const
{
    ControlDataValue style = ControlFontStyleRec{};
    GetData(cd::kFontStyle, 0, style);
    return std::get<ControlFontStyleRec>(style);
}

void CHIView::SetFontStyle(const ControlFontStyleRec& style) const
{
    QWidget* view = Required();
    if (ObjectWidget(view) != nullptr) {
        SetData(cd::kFontStyle, 0, ControlDataValue(style));
        return;
    }
    // The whole record is kept as raw bytes, including fields without a flag, so that GetFontStyle
    // can answer it again. This requires the record to stay a plain block of data.
    view->setProperty("fontStyle", QByteArray(reinterpret_cast<const char*>(&style), sizeof style));
    QFont font = view->font();
    // Only the flagged parts are applied; the others keep what the widget's font already has.
    if (style.flags & ControlFontStyleRec::kSize)
        font.setPointSize(style.size);
    if (style.flags & ControlFontStyleRec::kFace) {
        // The face is a bit set: 1 bold, 2 italic, 4 underline, so 3 is bold italic and 0 switches
        // all three off.
        font.setBold(style.style & 1);
        font.setItalic(style.style & 2);
        font.setUnderline(style.style & 4);
    }
    view->setFont(font);
    if (style.flags & ControlFontStyleRec::kJust) {
        // 1 centres, -1 aligns right and any other value aligns left. Vertical centring is added
        // because setAlignment replaces both directions at once.
        const Qt::Alignment alignment = style.just == 1    ? Qt::AlignHCenter
                                        : style.just == -1 ? Qt::AlignRight
                                                           : Qt::AlignLeft;
        if (auto* label = qobject_cast<QLabel*>(view))
            label->setAlignment(alignment | Qt::AlignVCenter);
        else if (auto* edit = qobject_cast<QLineEdit*>(view))
            edit->setAlignment(alignment | Qt::AlignVCenter);
    }
}

// Reads the current style first and changes one field, so that size and face survive when the
// whole record is written back.
void CHIView::SetAlignment(int16_t justification) const
{
    ControlFontStyleRec style = GetFontStyle();
    style.just = justification;
    style.flags |= ControlFontStyleRec::kJust;
    SetFontStyle(style);
}

void CHIView::SetControlContentInfo(const ControlButtonContentInfo& info, int16_t part) const
{
    SetData(cd::kContent, part, ControlDataValue(info));
    Invalidate();
}

TCFString CHIView::GetDataAsCFString(uint32_t tag, int16_t part) const
{
    // Starting with an empty string tells GetData that text is expected, so a plain widget's
    // answer of another type is refused there.
    ControlDataValue text = TCFString();
    GetData(tag, part, text);
    const auto* value = std::get_if<TCFString>(&text);
    if (value == nullptr)
        LException::Throw(kErrAssertion);
    return *value;
}

void CHIView::SetDataAsCFString(uint32_t tag, const TCFString& text, bool invalidate, int16_t part) const
{
    SetData(tag, part, ControlDataValue(text));
    if (invalidate)
        Invalidate();
}

TCFString CHIView::GetTitle() const
{
    // The title as stored: its characters are never reordered or swapped.
    QWidget* view = Required();
    if (HIObjectWidget* object = ObjectWidget(view))
        return object->title;
    if (auto* button = qobject_cast<QAbstractButton*>(view))
        return TCFString(button->text());
    // The window test comes after buttons and group boxes and before labels, and SetTitle uses the
    // same order, so that a title is read from where it was written.
    if (auto* group = qobject_cast<QGroupBox*>(view))
        return TCFString(group->title());
    if (view->isWindow())
        return TCFString(view->windowTitle());
    if (auto* label = qobject_cast<QLabel*>(view))
        return TCFString(label->text());
    return TCFString(view->property("title").toString());
}

void CHIView::SetTitle(const TCFString& text) const
{
    if (!fView)
        return;
    QWidget* view = fView.data();
    if (HIObjectWidget* object = ObjectWidget(view)) {
        // The title is in place before the event, so a handler that redraws uses the new text.
        object->title = text;
        object->SendControlEvent(ev::kControlTitleChanged);
    } else if (auto* button = qobject_cast<QAbstractButton*>(view)) {
        button->setText(text.Ref());
    } else if (auto* group = qobject_cast<QGroupBox*>(view)) {
        group->setTitle(text.Ref());
    } else if (view->isWindow()) {
        view->setWindowTitle(text.Ref());
    } else if (auto* label = qobject_cast<QLabel*>(view)) {
        label->setText(text.Ref());
    } else {
        view->setProperty("title", text.Ref());
    }
}

// Answers the text a user would read in the view, wherever its kind keeps it: the content of
// fields and text views, or the title of everything else.
TCFString CHIView::GetDescriptor() const
{
    if (!fView)
        return TCFString();
    switch (GetControlKind().kind) {
    case kinds::kEditText:
    case kinds::kEditUnicodeText:
    case kinds::kSearchField: return GetEditText();
    case kinds::kTextView: return GetHITextViewText();
    case kinds::kStaticText: return GetStaticText();
    default: return GetTitle();
    }
}

void CHIView::SetDescriptor(const TCFString& text) const
{
    if (!fView)
        return;
    switch (GetControlKind().kind) {
    case kinds::kEditText:
    case kinds::kSearchField: SetEditText(text); break;
    case kinds::kEditUnicodeText:
        SetEditText(text);
        // Text set by the program is not an edit by the user, so the modified mark is cleared.
        if (auto* edit = qobject_cast<QLineEdit*>(fView))
            edit->setModified(false);
        break;
    // The large end is cut to the text's length, so the range covers the whole text and all of it
    // is replaced.
    case kinds::kTextView: SetHITextViewText(text, 0, INT32_MAX); break;
    case kinds::kStaticText: SetStaticText(text); break;
    default: SetTitle(text); break;
    }
}

void CHIView::SelectTextRange(int16_t start, int16_t end) const
{
    SetData(cd::kSelection, 0, ControlDataValue(ControlEditTextSelectionRec{start, end}));
    Invalidate();
}

void CHIView::SelectAllText() const
{
    SelectTextRange(0, int16_t(GetEditText().Length()));
}

// Stores the mode and then turns word wrap off. Among plain widgets only a label takes the second
// step; others throw there, with the mode already stored.
void CHIView::Truncate(int16_t mode) const
{
    SetData(cd::kTruncation, 0, ControlDataValue(mode));
    SetData(cd::kMultiline, 0, ControlDataValue(false));
}

namespace {

// The two Qt text editors share no class that offers their document, so each is tried in turn; any
// other widget throws.
QTextDocument* TextDocument(QWidget* view)
{
    if (auto* plain = qobject_cast<QPlainTextEdit*>(view))
        return plain->document();
    if (auto* rich = qobject_cast<QTextEdit*>(view))
        return rich->document();
    LException::Throw(cd::kErrDataNotSupported);
}

}  // namespace

TCFString CHIView::GetHITextViewText() const
{
    return TCFString(TextDocument(Required())->toPlainText());
}

void CHIView::SetHITextViewText(const TCFString& text, int32_t start, int32_t end) const
{
    QTextDocument* document = TextDocument(Required());
    QTextCursor cursor(document);
    // Qt counts the closing paragraph mark as a character, so "hello" counts 6 and its last valid
    // position is 5.
    const int length = document->characterCount() - 1;
    cursor.setPosition(std::clamp(start, 0, length));
    // Moving with KeepAnchor selects from start to end, and insertText replaces that selection:
    // "X" over 1 to 3 of "hello" gives "hXlo". An end before the start selects nothing, so the
    // text is inserted at the start.
    cursor.setPosition(std::clamp(end, std::clamp(start, 0, length), length), QTextCursor::KeepAnchor);
    cursor.insertText(text.Ref());
    // Without this, the user could undo a change the program made and bring back the old text.
    document->clearUndoRedoStacks();
}

void CHIView::ResetHITextViewUndoStack() const
{
    TextDocument(Required())->clearUndoRedoStacks();
}

void CHIView::SetTooltips(const TCFString& shortText, const TCFString& longText) const
{
    HIViewTooltipAttachment::SetTooltips(*this, shortText, longText);
}
