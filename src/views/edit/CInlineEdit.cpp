/*
 * Edits a label in place by laying a temporary QLineEdit over it, then checking and committing the
 * text and writing it back. ClickWatcher spots the click and ConsiderEdit waits to rule out a
 * double click. StartInlineEdit and StopInlineEdit just set request flags, which SpendTime serves
 * one at a time through OpenField and TryToCommit, with TearDownInlineEdit closing the field.
 * While it is open, FieldWatcher turns keys, outside clicks and lost focus into a stop or a kill.
 * Client and attachments hold plain pointers to each other, so each destructor detaches the other
 * side.
 */
#include "views/edit/CInlineEdit.h"

#include "framework/app/CApplication.h"
#include "framework/app/CBartender.h"
#include "framework/app/Commands.h"
#include "framework/app/Globals.h"
#include "views/filters/EditTextFilters.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QTimer>

namespace {

constexpr int kFieldSlack = 16;  // the field's frame and cursor beyond its text
constexpr int16_t kFirstMetaFont = -1;
constexpr int16_t kLastMetaFont = -4;

// The inline filter as the field's converting filter: typed and pasted text pass the same test.
class InlineFilterAdapter : public CTextFilter {
public:
    // Both pointers are borrowed from the attachment's parameters, so the attachment has to
    // outlive the field's use of this filter.
    InlineFilterAdapter(CInlineTextFilter* filter, const SInlineRefCon* refCon)
        : fFilter(filter), fRefCon(refCon)
    {
    }
    uint32_t ConvertChar(uint32_t ch, const TCFString& text, bool interactive) override
    {
        return fFilter->ConvertChar(ch, text, fRefCon, interactive);
    }
    OSStatus Monitor(const TCFString& text) override { return fFilter->Monitor(text, fRefCon); }

private:
    CInlineTextFilter* fFilter = nullptr;
    const SInlineRefCon* fRefCon = nullptr;
};

QString LabelText(const CHIView& label)
{
    // A null label reads as empty text, so callers need no test of their own.
    return label ? label.GetDescriptor().Ref() : QString();
}

}  // namespace

// ---- Filters ----------------------------------------------------------------------------------------

CInlineTextFilter::~CInlineTextFilter() = default;

// The default lets each character through unchanged. IsTextClipValid relies on this meaning: a
// character returned as it came is an accepted one.
uint32_t CInlineTextFilter::ConvertChar(uint32_t ch, const TCFString&, const SInlineRefCon*, bool)
{
    return ch;
}

OSStatus CInlineTextFilter::Validate(TCFString&, const SInlineRefCon*, bool)
{
    return noErr;
}

OSStatus CInlineTextFilter::Monitor(const TCFString&, const SInlineRefCon*)
{
    return noErr;
}

// ---- The label's attachment -------------------------------------------------------------------------

// Follows the clicks on the label as they come: a press and release on its text asks the client to
// consider an edit; a second press while it considers is a double click; leaving the label decides at
// once.
class CInlineTextAttachment::ClickWatcher : public QObject {
public:
    // The label is the parent, so the watcher goes with it even if the attachment has not deleted
    // it first.
    ClickWatcher(CInlineTextAttachment* owner, QWidget* label) : QObject(label), fOwner(owner)
    {
        label->installEventFilter(this);
    }

    bool eventFilter(QObject*, QEvent* event) override
    {
        CInlineEditClient* client = fOwner->fClient;
        // The client's destructor clears this pointer; the label then behaves as a plain one.
        if (client == nullptr)
            return false;
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            // Read before ClearDecision, which resets fDecidingAttachment. A press during the wait
            // is thus known as the second of a double click: it ends the wait and does not arm a
            // new edit.
            const bool deciding = client->fDecidingAttachment == fOwner;
            client->ClearDecision();
            // AllowInlineEdit comes last, so the client is asked only about a plain left press on
            // the text while editing is enabled.
            fPressed = !deciding && mouse->button() == Qt::LeftButton &&
                       event->type() == QEvent::MouseButtonPress &&
                       !CInlineEditClient::InlineEditingDisabled() &&
                       fOwner->TextRect().contains(mouse->position().toPoint()) &&
                       client->AllowInlineEdit(&fOwner->fParams.refCon);
            return false;
        }
        case QEvent::MouseButtonRelease: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            // Taken and cleared in one go, so a press counts for a single release, whatever the
            // outcome.
            const bool pressed = fPressed;
            fPressed = false;
            // The release may be anywhere in the view, while the press had to be on the text
            // itself.
            if (pressed && mouse->button() == Qt::LeftButton &&
                fOwner->GetView()->rect().contains(mouse->position().toPoint()))
                client->ConsiderEdit(fOwner->GetCHIView(), fOwner);
            return false;
        }
        case QEvent::Leave:
            // The pointer has left, so no second click can follow here, and the edit is requested
            // without waiting out the delay.
            if (client->fDecidingAttachment == fOwner) {
                client->ClearDecision();
                client->StartInlineEdit(fOwner->GetCHIView(), fOwner);
            }
            return false;
        case QEvent::Resize:
        case QEvent::Move: {
            // The field is a child of the label's parent, so the label's geometry is already in
            // the field's coordinates.
            const QRect frame = fOwner->GetView()->geometry();
            if (client->fAttachment == fOwner && client->IsInlineEditing()) {
                client->UpdateLimitWidth(frame.width());
                client->UpdateLocation(frame.x(), frame.y());
            }
            return false;
        }
        default: return false;
        }
    }

private:
    CInlineTextAttachment* fOwner = nullptr;
    bool fPressed = false;
};

CInlineTextAttachment::CInlineTextAttachment(const CHIView& label, const SInlineParams& params)
    : HIViewAttachment(label, kSignature), CBureaucrat(gApplication), fClient(params.client), fParams(params),
      fFilter(params.filter)
{
    fParams.refCon.client = fClient;
    // fFilter holds the filter from here on; the pointer in the parameters merely refers to it for
    // OpenField.
    fParams.filter = fFilter.get();
    ControlDataValue value = ControlFontStyleRec();
    OSStatus status = noErr;
    label.GetData(cd::kFontStyle, 0, value, &status);
    const auto* style = std::get_if<ControlFontStyleRec>(&value);
    if (status != noErr || style == nullptr)
        LException::Throw(kErrAssertion);
    // A control font number is converted, so -2 becomes theme font 1; with the other flag the
    // number already is a theme font and is taken as it stands.
    if (style->flags & ControlFontStyleRec::kFont)
        fThemeFont = CInlineEditClient::ControlToThemeFontID(style->font);
    else if (style->flags & ControlFontStyleRec::kFontIsThemeFont)
        fThemeFont = uint16_t(style->font);
    // Made after the checks that can throw, so a failed construction leaves no watcher on the
    // label and no entry in the client's list.
    fWatcher = new ClickWatcher(this, label.Get());
    if (fClient != nullptr)
        fClient->fAttachments.push_back(this);
}

CInlineTextAttachment::~CInlineTextAttachment()
{
    if (fClient != nullptr)
        std::erase(fClient->fAttachments, this);
    if (fClient != nullptr && (fClient->fAttachment == this || fClient->fPendingAttachment == this ||
                               fClient->fDecidingAttachment == this)) {
        fClient->ClearDecision();
        // A start request may still be set. SpendTime then finds no pending attachment and drops
        // it.
        fClient->fPendingAttachment = nullptr;
        // Cancelled rather than committed, because a commit would go through the filter and
        // parameters of an attachment being destroyed.
        if (fClient->fAttachment == this)
            fClient->CancelInlineEdit();
    }
    if (gGopher == this)
        gGopher = nullptr;
    // The watcher is a child of the label, which may be going already.
    delete fWatcher.data();
}

// The area that arms an edit is as wide as the text, not the label: with 60 of text in a label 200
// wide, a press at x = 80 does nothing.
QRect CInlineTextAttachment::TextRect() const
{
    QWidget* label = GetView();
    if (label == nullptr)
        return QRect();
    const QFontMetrics metrics(label->font());
    const QString text = LabelText(GetCHIView());
    // An empty label still takes a click on a sliver of itself.
    const int width = text.isEmpty() ? 2 : metrics.horizontalAdvance(text);
    // The larger of the two heights lets a press above or below the line of text count too.
    return QRect(0, 0, width, std::max(metrics.height(), label->height()));
}

bool CInlineTextAttachment::BecomeGopher(bool become)
{
    // Giving up the role closes an open edit at once. KillInlineEdit commits the text or, if that
    // is refused, beeps and drops it.
    if (!become && fClient != nullptr && fClient->fAttachment == this && fClient->IsInlineEditing())
        fClient->KillInlineEdit();
    return CBureaucrat::BecomeGopher(become);
}

void CInlineTextAttachment::UpdateMenus()
{
    QLineEdit* field = fClient != nullptr ? fClient->GetEditField() : nullptr;
    if (gBartender == nullptr || field == nullptr)
        return;
    gBartender->EnableMenu(kEditMenu);
    if (field->isUndoAvailable())
        gBartender->EnableCmd(cmdUndo);
    if (field->hasSelectedText()) {
        gBartender->EnableCmd(cmdCut);
        gBartender->EnableCmd(cmdCopy);
        gBartender->EnableCmd(cmdClear);
    }
    // The same test as in DoCommand, so the menu offers a paste only when the clipboard's text
    // would be accepted.
    if (CInlineEditClient::IsTextClipValid(fFilter.get(), TCFString(field->text()), &fParams.refCon))
        gBartender->EnableCmd(cmdPaste);
    gBartender->EnableCmd(cmdSelectAll);
}

void CInlineTextAttachment::DoCommand(int32_t command)
{
    QLineEdit* field = fClient != nullptr ? fClient->GetEditField() : nullptr;
    // With no field open the command goes on up the chain, as do the commands not handled below.
    if (field == nullptr) {
        CBureaucrat::DoCommand(command);
        return;
    }
    switch (command) {
    case cmdUndo: field->undo(); break;
    case cmdCut: field->cut(); break;
    case cmdCopy: field->copy(); break;
    case cmdPaste:
        // Tested again here, since the clipboard may have changed after the menu was enabled.
        if (CInlineEditClient::IsTextClipValid(fFilter.get(), TCFString(field->text()), &fParams.refCon))
            field->paste();
        else
            QApplication::beep();
        break;
    case cmdClear: field->del(); break;
    case cmdSelectAll: field->selectAll(); break;
    default: CBureaucrat::DoCommand(command); return;
    }
    // fClient cannot be null here, because the field was obtained through it.
    fClient->FitField();
}

// ---- The client -------------------------------------------------------------------------------------

// While a field is open: its keys, the clicks and wheel turns elsewhere in its window, its loss of the
// keyboard focus and the window's deactivation.
class CInlineEditClient::FieldWatcher : public QObject {
public:
    FieldWatcher(CInlineEditClient* client, QLineEdit* field)
        : fClient(client), fField(field), fWindow(field->window())
    {
        // Installed on the application and not on the field, because presses elsewhere in the
        // window go to other objects.
        qApp->installEventFilter(this);
    }
    ~FieldWatcher() override { qApp->removeEventFilter(this); }

    bool eventFilter(QObject* target, QEvent* event) override
    {
        // Stays out of the way once the field is gone or the client has let go of it.
        if (fField.isNull() || fClient->fEditField != fField)
            return false;
        if (target == fField)
            return FieldEvent(event);
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel: {
            auto* widget = qobject_cast<QWidget*>(target);
            // Events for other windows pass through; the edit then ends by the window's
            // deactivation, if that follows.
            if (widget == nullptr || widget->window() != fWindow || !target->isWidgetType())
                return false;
            // The event is swallowed and a copy kept, so that it reaches its target after the
            // commit, and not at all when the commit is refused.
            fClient->ClickedOutside(event, target);
            return true;
        }
        case QEvent::WindowDeactivate:
            // Ends the edit at once and without interaction, instead of queueing a stop that could
            // ask the user something in an inactive window.
            if (target == fWindow)
                fClient->KillInlineEdit();
            return false;
        default: return false;
        }
    }

private:
    bool FieldEvent(QEvent* event)
    {
        if (event->type() == QEvent::FocusOut) {
            const auto reason = static_cast<QFocusEvent*>(event)->reason();
            // A popup leaves the edit open, and a switch of window is dealt with by
            // WindowDeactivate. Other losses of focus ask for a commit.
            if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason)
                fClient->StopInlineEdit();
            return false;
        }
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->matches(QKeySequence::Paste)) {
            if (event->type() == QEvent::ShortcutOverride) {
                event->accept();  // the field's own paste, not a menu shortcut
                return false;
            }
            // The paste is judged as a whole: one unacceptable character or line break refuses it,
            // with a beep and the key swallowed.
            if (!IsTextClipValid(fClient->fAttachment ? fClient->fAttachment->GetFilter() : nullptr,
                                 TCFString(fField->text()),
                                 fClient->fAttachment ? &fClient->fAttachment->GetParams().refCon
                                                      : nullptr)) {
                QApplication::beep();
                return true;
            }
            return false;
        }
        if (event->type() != QEvent::KeyPress)
            return false;
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        // Escape ends the edit just as Return does, with the text committed and not thrown away.
        // The stop is only requested here, so the field is not torn down inside its own key event.
        case Qt::Key_Escape: fClient->StopInlineEdit(); return true;
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            // The key is swallowed when the client says it has dealt with it. Otherwise Qt moves
            // the focus on, and the resulting FocusOut requests the stop.
            return fClient->fAttachment != nullptr &&
                   fClient->InlineEditTabulator(&fClient->fAttachment->GetParams().refCon,
                                                uint32_t(key->modifiers()));
        default: return false;
        }
    }

    CInlineEditClient* fClient = nullptr;
    QPointer<QLineEdit> fField;
    QPointer<QWidget> fWindow;
};

CInlineEditClient::CInlineEditClient() = default;

CInlineEditClient::~CInlineEditClient()
{
    // Detached first, so the attachments, which may outlive the client, no longer call it or try
    // to leave its list.
    for (CInlineTextAttachment* attachment : fAttachments)
        attachment->fClient = nullptr;
    ClearDecision();
    // The watcher goes before the field, so deleting the field cannot call back into this object
    // through it. The text is dropped without a commit.
    fWatcher.reset();
    if (fEditField)
        delete fEditField.data();
    if (fLabel)
        fLabel.Show();
    if (sInlineEditClient == this)
        sInlineEditClient = nullptr;
}

OSStatus CInlineEditClient::CommitInlineEditData(TCFString&, const SInlineRefCon*, bool)
{
    return noErr;
}

bool CInlineEditClient::AllowInlineEdit(const SInlineRefCon*)
{
    return true;
}

bool CInlineEditClient::InlineEditTabulator(const SInlineRefCon*, uint32_t)
{
    return false;
}

double CInlineEditClient::GetInlineEditDelay() const
{
    return 1.0;
}

void CInlineEditClient::RequestRepeat()
{
    // Every pass of the event loop until the request is served.
    StartRepeating(0.0);
}

void CInlineEditClient::ConsiderEdit(const CHIView& label, CInlineTextAttachment* attachment)
{
    // One label is considered at a time; a new one replaces the last.
    ClearDecision();
    const double delay = GetInlineEditDelay();
    // A client that answers zero or less gets its edit requested straight away, with no timer.
    if (delay <= 0) {
        StartInlineEdit(label, attachment);
        return;
    }
    fDecidingLabel = label;
    fDecidingAttachment = attachment;
    fDecisionTimer = std::make_unique<QTimer>();
    fDecisionTimer->setSingleShot(true);
    QObject::connect(fDecisionTimer.get(), &QTimer::timeout, [this] { DecisionTimedOut(); });
    // The delay is in seconds and the timer takes milliseconds: the default 1.0 becomes 1000.
    fDecisionTimer->start(int(delay * 1000));
}

void CInlineEditClient::DecisionTimedOut()
{
    // Copied out first, because ClearDecision empties both fields.
    const CHIView label = fDecidingLabel;
    CInlineTextAttachment* attachment = fDecidingAttachment;
    ClearDecision();
    if (label && attachment != nullptr)
        StartInlineEdit(label, attachment);
}

void CInlineEditClient::ClearDecision()
{
    if (fDecisionTimer) {
        fDecisionTimer->stop();
        // This can run from the timer's own timeout, so the timer is deleted later and not while
        // it is emitting.
        fDecisionTimer.release()->deleteLater();
    }
    fDecidingLabel = CHIView();
    fDecidingAttachment = nullptr;
}

void CInlineEditClient::StartInlineEdit(const CHIView& label, CInlineTextAttachment* attachment)
{
    if (InlineEditingDisabled())
        return;
    // A request not yet served is replaced by a later one; just the last label asked for is
    // opened.
    fPendingLabel = label;
    fPendingAttachment = attachment;
    fStartRequested = true;
    RequestRepeat();
}

void CInlineEditClient::StopInlineEdit()
{
    // Without this test a stop asked for while nothing is open would stay set and close the next
    // edit.
    if (!IsInlineEditing())
        return;
    fStopRequested = true;
    RequestRepeat();
}

void CInlineEditClient::CancelInlineEdit()
{
    fStopRequested = false;
    // The click that asked for the stop is forgotten too, so it is not replayed after a cancel.
    fPendingEvent.reset();
    TearDownInlineEdit();
}

bool CInlineEditClient::AskInlineEditToClose()
{
    // True when nothing is open or the text was committed. On a refusal the field stays open and
    // the caller should not close.
    return !IsInlineEditing() || TryToCommit(true) == noErr;
}

void CInlineEditClient::KillInlineEdit()
{
    // A filter or client that shows a dialog during the commit may deactivate the window, which
    // leads back here; fCommitting stops a second commit inside the first.
    if (!IsInlineEditing() || fCommitting)
        return;
    fStopRequested = false;
    // The edit closes either way: a refused text is lost, with a beep as the only notice.
    if (TryToCommit(false) != noErr) {
        QApplication::beep();
        TearDownInlineEdit();
    }
}

void CInlineEditClient::SpendTime(const EventRecord&)
{
    // The event that ended the edit is handled at most once.
    std::unique_ptr<QEvent> pending = std::move(fPendingEvent);
    // A guarded pointer, because the commit below may destroy the object that was clicked.
    const QPointer<QObject> target = fPendingTarget;
    fPendingTarget = nullptr;
    if (fStopRequested) {
        // Cleared before the commit, so a stop requested while the commit runs is kept for the
        // next pass.
        fStopRequested = false;
        // After a refusal the field stays open and the click that caused the stop is dropped.
        if (IsInlineEditing() && TryToCommit(true) == noErr && pending && target)
            Deliver(*pending, target);
        return;
    }
    if (fStartRequested) {
        if (IsInlineEditing()) {
            // The open edit is committed first; the new one begins on a pass that finds none open.
            fStopRequested = true;
            // fStartRequested stays set. If the commit succeeds, the next pass closes the old edit
            // and the one after it opens the new one.
            return;
        }
        fStartRequested = false;
        if (!fPendingLabel || fPendingAttachment == nullptr)
            return;
        // Saved before BecomeGopher can replace it, so that TearDownInlineEdit can put it back.
        fPreviousGopher = gGopher;
        if (!fPendingAttachment->BecomeGopher(true))
            return;
        fLabel = fPendingLabel;
        fAttachment = fPendingAttachment;
        fPendingLabel = CHIView();
        fPendingAttachment = nullptr;
        OpenField();
        return;
    }
    // Reached when neither request is set, which ends the repeating that RequestRepeat began.
    StopRepeating();
}

void CInlineEditClient::OpenField()
{
    QWidget* label = fLabel.Get();
    fWidthLimit = label->width();
    // A sibling of the label, not its child, because the label is hidden while the field is open.
    auto* field = new QLineEdit(label->parentWidget());
    field->setObjectName(QStringLiteral("inlineEditField"));
    field->setFont(label->font());
    field->setText(LabelText(fLabel));
    field->setGeometry(label->geometry());
    field->setContextMenuPolicy(Qt::NoContextMenu);
    // Set before FitField and the watcher come into play, as both work through this pointer.
    fEditField = field;
    const SInlineParams& params = fAttachment->GetParams();
    CTextFilter* adapter =
        params.filter != nullptr ? new InlineFilterAdapter(params.filter, &params.refCon) : nullptr;
    new CTextFilterAttachment(CHIView(field), adapter, params.maxLength);
    // Connected after setText, so the first fit is the explicit call below. With the field as
    // context the connection ends when the field does.
    QObject::connect(field, &QLineEdit::textChanged, field, [this] { FitField(); });
    fWatcher = std::make_unique<FieldWatcher>(this, field);
    FitField();
    label->hide();
    field->show();
    field->raise();
    // The field takes the focus after it is shown, and the whole text is selected so that typing
    // replaces it.
    field->setFocus(Qt::OtherFocusReason);
    field->selectAll();
    sInlineEditClient = this;
    if (gBartender != nullptr)
        gBartender->EnableMenu(CInlineTextAttachment::kEditMenu);
}

void CInlineEditClient::FitField()
{
    QLineEdit* field = fEditField.data();
    if (field == nullptr || !fLabel)
        return;
    const QFontMetrics metrics(field->font());
    // With 50 of text this gives 50 + 16 + 1 = 67. With 120 it gives 137, which a limit of 100
    // cuts to 100.
    const int optimal = metrics.horizontalAdvance(field->text()) + kFieldSlack + 1;
    // A very narrow label still leaves room for about two characters: at an average of 7 the limit
    // is at least 14 + 16 = 30.
    const int limit = std::max(fWidthLimit, metrics.averageCharWidth() * 2 + kFieldSlack);
    // A label lower than the field's own preferred height does not squash it.
    const int height = std::max(fLabel->height(), field->sizeHint().height());
    field->resize(std::min(optimal, limit), height);
}

void CInlineEditClient::UpdateLimitWidth(int32_t width)
{
    fWidthLimit = width;
    FitField();
}

void CInlineEditClient::UpdateLocation(int32_t x, int32_t y)
{
    if (QLineEdit* field = fEditField.data())
        field->move(x, y);
}

CHIView CInlineEditClient::GetInlineEditText() const
{
    return CHIView(fEditField.data());
}

bool CInlineEditClient::IsSubViewOf(const CHIView& view) const
{
    QWidget* field = fEditField.data();
    // The field itself counts as inside, as does a container at whatever depth above it.
    return field != nullptr && view && (field == view.Get() || view->isAncestorOf(field));
}

bool CInlineEditClient::ContainsActiveInlineText(const CHIView& view)
{
    return sInlineEditClient != nullptr && sInlineEditClient->IsSubViewOf(view);
}

void CInlineEditClient::Deliver(QEvent& event, QObject* target)
{
    // Handling the event may destroy the target, so it is watched before a release is sent to it.
    const QPointer<QObject> alive(target);
    QCoreApplication::sendEvent(target, &event);
    // The button may have come up while the edit was being committed: the release it sent went to a
    // target that had not been pressed yet, so the click is completed here.
    if (event.type() != QEvent::MouseButtonPress || alive.isNull())
        return;
    const auto& press = static_cast<const QMouseEvent&>(event);
    // The button is still down, so the real release is yet to come and must not be doubled.
    if (QGuiApplication::mouseButtons() & press.button())
        return;
    QMouseEvent release(QEvent::MouseButtonRelease, press.position(), press.scenePosition(),
                        press.globalPosition(), press.button(), Qt::NoButton, press.modifiers());
    QCoreApplication::sendEvent(target, &release);
}

void CInlineEditClient::ClickedOutside(QEvent* event, QObject* target)
{
    // Cloned because the original does not outlive its delivery. A second click before the stop is
    // served replaces the first.
    fPendingEvent.reset(event->clone());
    fPendingTarget = target;
    StopInlineEdit();
}

OSStatus CInlineEditClient::TryToCommit(bool interactive)
{
    QLineEdit* field = fEditField.data();
    // With no field there is nothing to commit, which counts as success.
    if (field == nullptr)
        return noErr;
    TCFString text(field->text());
    // Empty or unchanged text skips both callbacks and just closes the field, so clearing the
    // field leaves the label as it was.
    if (text.Length() != 0 && text.Ref() != LabelText(fLabel)) {
        const SInlineRefCon* refCon = fAttachment != nullptr ? &fAttachment->GetParams().refCon : nullptr;
        CInlineTextFilter* filter = fAttachment != nullptr ? fAttachment->GetFilter() : nullptr;
        // The earlier value is put back instead of false, so a nested commit does not clear the
        // flag of the one around it.
        const bool wasCommitting = fCommitting;
        fCommitting = true;
        OSStatus status = noErr;
        try {
            // The text goes in by reference: what Validate changes is what the client commits and
            // the label finally shows.
            status = filter != nullptr ? filter->Validate(text, refCon, interactive) : noErr;
            if (status == noErr)
                status = CommitInlineEditData(text, refCon, interactive);
        } catch (...) {
            fCommitting = wasCommitting;
            throw;
        }
        fCommitting = wasCommitting;
        if (status != noErr) {
            // Tested again, because the callbacks may have closed the field. Without interaction
            // the status is just returned, and KillInlineEdit does the closing.
            if (interactive && fEditField) {
                fEditField->window()->activateWindow();
                fEditField->setFocus(Qt::OtherFocusReason);
            }
            return status;
        }
        // The label changes only after filter and client have both agreed, so a refusal leaves its
        // old text.
        fLabel.SetDescriptor(text);
    }
    TearDownInlineEdit();
    return noErr;
}

void CInlineEditClient::TearDownInlineEdit()
{
    if (sInlineEditClient == this)
        sInlineEditClient = nullptr;
    // Removed before the field is hidden, or the focus lost by hiding would be taken for another
    // request to stop.
    fWatcher.reset();
    if (QLineEdit* field = fEditField.data()) {
        // Cleared first, so that a call coming back in finds no field and does not close it twice.
        fEditField = nullptr;
        // The field may be in the middle of handling its own key.
        field->hide();
        field->deleteLater();
        if (fLabel)
            fLabel.Show();
    }
    // The Edit menu goes back to whoever had it, also when that was nobody.
    if (fAttachment != nullptr && gGopher == fAttachment)
        gGopher = fPreviousGopher;
    else if (fPreviousGopher != nullptr)
        gGopher = fPreviousGopher;
    // With both pointers cleared, a teardown while nothing is open leaves gGopher alone.
    fPreviousGopher = nullptr;
    fAttachment = nullptr;
}

void CInlineEditClient::DisableInlineEditing()
{
    // Calls nest, and the outermost one closes an open edit before the count goes up.
    if (sDisableInlineEditing == 0 && sInlineEditClient != nullptr)
        sInlineEditClient->KillInlineEdit();
    ++sDisableInlineEditing;
}

void CInlineEditClient::EnableInlineEditing()
{
    // Held at zero, so a surplus call does not cancel a later DisableInlineEditing.
    sDisableInlineEditing = std::max(0, sDisableInlineEditing - 1);
}

bool CInlineEditClient::IsTextClipValid(CInlineTextFilter* filter, const TCFString& text,
                                        const SInlineRefCon* refCon)
{
    const QMimeData* clip = QApplication::clipboard()->mimeData();
    if (clip == nullptr || !clip->hasText())
        return false;
    for (const QChar unit : clip->text()) {
        const uint32_t ch = unit.unicode();
        if (ch == '\r' || ch == '\n')
            return false;
        // A character the filter would change counts as refused: with one that turns 'a' into 'A',
        // the text "ab" cannot be pasted. The filter is asked without interaction, since this also
        // runs to update menus.
        if (filter != nullptr && filter->ConvertChar(ch, text, refCon, false) != ch)
            return false;
    }
    return true;
}

int16_t CInlineEditClient::ThemeToControlFontID(uint16_t themeFont)
{
    if (themeFont > 3)
        LException::Throw(kErrParam);
    // Theme fonts 0 to 3 map to -1 to -4: for 2 the result is -1 - 2 = -3.
    return int16_t(kFirstMetaFont - int16_t(themeFont));
}

uint16_t CInlineEditClient::ControlToThemeFontID(int16_t font)
{
    if (font > kFirstMetaFont || font < kLastMetaFont)
        LException::Throw(kErrParam);
    // The inverse mapping: -3 gives -1 + 3 = 2. Numbers outside -4 to -1 were turned away above.
    return uint16_t(kFirstMetaFont - font);
}

// ---- Equipping a label ------------------------------------------------------------------------------

CInlineText::CInlineText(const CHIView& label, const SInlineParams& params, bool startNow)
{
    // A label has one attachment, so a second call for the same label reuses it, and the new
    // parameters are not applied.
    fAttachment = GetHIViewAttachmentFromControl<CInlineTextAttachment>(label);
    if (fAttachment == nullptr) {
        fAttachment = new CInlineTextAttachment(label, params);
    } else {
        // The label's attachment stays as it is; the filter it was offered is not taken.
        delete params.filter;
    }
    // The edit is requested from the attachment's own client, which need not be the one in params;
    // without a client nothing starts.
    if (startNow && fAttachment->GetClient() != nullptr)
        fAttachment->GetClient()->StartInlineEdit(label, fAttachment);
}
