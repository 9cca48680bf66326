/*
 * Turns durations into MM:SS:FF text, draws them, and runs an edit field in which keys and clicks
 * act on one of the three numbers at a time. Key events reach the attachment's ProcessOtherEvent,
 * become a single character and go to the core's KeyDown; mouse presses are caught by an event
 * filter and go to HandleClick, which picks the number. The core's numbers are the truth: the text
 * is rebuilt from them and never parsed back. InitTimeValue has to come before editing, because a
 * new core is not editable and ignores keys.
 */
#include "audio/items/ui/CTimeDialogTextAttachment.h"

#include "core/threads/EventRecord.h"
#include "core/ui/CFDraw.h"
#include "platform/windowing/Events.h"
#include "platform/windowing/Graphics.h"
#include "views/events/PlainViewEvents.h"
#include "views/events/TCarbonEvent.h"
#include "views/skins/UAlertSound.h"

#include <QApplication>
#include <QEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

#include <cstdlib>

namespace {

// At 75 frames a second one frame is exactly 588 of these samples.
constexpr int32_t kCDRate = 44100;
constexpr int32_t kSecondsPerMinute = 60;
constexpr int16_t kBeepLength = 2;
constexpr char kWidestTime[] = "00:00:00";

// Null when the view's widget is not a line edit; callers test for that and leave out the Qt work.
QLineEdit* LineEdit(const CHIView& view)
{
    return qobject_cast<QLineEdit*>(view.Get());
}

// The character offsets of each number in "MM:SS:FF".
struct FieldSpan {
    int16_t start;
    int16_t end;
};
// Indexed by FieldSelectionT minus 1, so the order must match that enum. The end is one past the
// last character: in "12:34:56" the span {3, 5} covers "34".
constexpr FieldSpan kFieldSpans[] = {{0, 2}, {3, 5}, {6, 8}};

// Only the sign of the index counts: 0 and 7 give the same window text colour.
QColor TextColour(int16_t colour)
{
    // A palette entry of the system's colours; black otherwise.
    if (colour >= 0)
        return QApplication::palette().color(QPalette::WindowText);
    return Qt::black;
}

// Mouse presses and drags select no text of their own: the field chooses the number under a click.
class TimeFieldMouse : public QObject {
public:
    // The line edit is the filter's parent and deletes it, so nobody else may own or free it.
    TimeFieldMouse(QLineEdit* edit, CTimeDialogTextAttachment* owner) : QObject(edit), fOwner(owner)
    {
        edit->installEventFilter(this);
    }

    // True keeps an event from the line edit, whose own cursor and selection handling would
    // otherwise undo the choice of number; false lets it through.
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: {
            // The position is relative to the field, the same coordinates in which HandleClick
            // measures the text.
            TCarbonEvent click(ev::kClassControl, ev::kControlHit);
            click.SetParameter(ev::kParamMouseLocation,
                               CGPoint{float(static_cast<QMouseEvent*>(event)->position().x()),
                                       float(static_cast<QMouseEvent*>(event)->position().y())});
            fOwner->HandleClick(click);
            return true;
        }
        case QEvent::MouseMove:
        case QEvent::MouseButtonRelease:
        case QEvent::ContextMenu:
        case QEvent::DragEnter:
        case QEvent::Drop: return true;
        case QEvent::FocusIn:
            // After the field's own handling, which selects all of a field tabbed into.
            QMetaObject::invokeMethod(
                this, [this] { fOwner->GetCore().UpdateSelection(); }, Qt::QueuedConnection);
            // The field must still see the focus change. The queued call has this filter as its
            // context, so Qt drops it if the field is destroyed first.
            return false;
        default: return false;
        }
    }

private:
    CTimeDialogTextAttachment* fOwner = nullptr;
};

// Reduces a key event to the one character KeyDown understands. Named keys are matched by key
// code, since arrows bring no text; 0 stands for a key without meaning here.
char KeyCharacter(uint32_t qtKey, const QString& text)
{
    switch (qtKey) {
    case Qt::Key_Left: return CTimeDialogTextCore::kLeftArrowKey;
    case Qt::Key_Right: return CTimeDialogTextCore::kRightArrowKey;
    case Qt::Key_Up: return CTimeDialogTextCore::kUpArrowKey;
    case Qt::Key_Down: return CTimeDialogTextCore::kDownArrowKey;
    case Qt::Key_Enter: return CTimeDialogTextCore::kEnterKey;
    case Qt::Key_Return: return CTimeDialogTextCore::kReturnKey;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return CTimeDialogTextCore::kTabKey;
    case Qt::Key_Escape: return CTimeDialogTextCore::kEscapeKey;
    default: break;
    }
    // Digits come through here. The limit of 0x80 keeps the value within a char, and longer input
    // gives 0.
    if (text.size() == 1 && text[0].unicode() < 0x80)
        return char(text[0].unicode());
    return 0;
}

}  // namespace

// ---- Formatting ------------------------------------------------------------------------------------

void AddTwoDigits(int16_t n, TCFString& text)
{
    // Only a single character is padded: 7 gives "07", while 120 stays "120" and makes the text
    // wider.
    const std::string digits = std::to_string(n);
    text += TCFString((digits.size() == 1 ? "0" + digits : digits).c_str());
}

// Expects a count of 0 or more; callers here pass the absolute value and handle the sign
// themselves. Example at 44,100 Hz and scale 75: 44,400 samples are 1 second and 300 samples, the
// frames are (75 * 300 + 22,050) / 44,100 = 1, and the result is 0, 1, 1.
void Get3WithNewTimeScale(int32_t* minutes, int32_t* seconds, int32_t* frames, int64_t samples, int32_t rate,
                          int32_t scale)
{
    const int64_t perMinute = int64_t(rate) * kSecondsPerMinute;
    int64_t m = samples / perMinute;
    const int64_t rest = samples - m * perMinute;
    int64_t s = rest / rate;
    int64_t f = (int64_t(scale) * (rest - s * rate) + rate / 2) / rate;
    // Rounding can reach a full second, so frames carry into seconds before seconds carry into
    // minutes. 2,645,900 samples, 100 short of a minute, first give 59 seconds and 75 frames, then
    // 60 seconds and 0 frames, and end as 01:00:00.
    if (f >= scale) {
        s += 1;
        f -= scale;
    }
    if (s > kSecondsPerMinute - 1) {
        m += 1;
        s -= kSecondsPerMinute;
    }
    *minutes = int32_t(m);
    *seconds = int32_t(s);
    *frames = int32_t(f);
}

TCFString GetTimeString(int32_t minutes, int32_t seconds, int32_t frames)
{
    TCFString text;
    AddTwoDigits(int16_t(minutes), text);
    text += TCFString(":");
    AddTwoDigits(int16_t(seconds), text);
    text += TCFString(":");
    AddTwoDigits(int16_t(frames), text);
    return text;
}

namespace {

// A negative time keeps its width while the minutes have a leading zero; beyond, the sign goes before.
TCFString SignedTimeString(const TCFString& magnitude, bool negative)
{
    if (!negative)
        return magnitude;
    // "01:23:10" becomes "-1:23:10", and "12:00:00" becomes "-12:00:00", one character longer.
    QString text = magnitude.Ref();
    if (text.startsWith(QLatin1Char('0')))
        text[0] = QLatin1Char('-');
    else
        text.prepend(QLatin1Char('-'));
    return TCFString(text);
}

}  // namespace

TCFString GetStringWithNewTimeScale(int64_t samples, int32_t rate, int32_t scale)
{
    // Must precede the split: with a scale of 0 the frames come out as 0, pass the f >= scale test
    // and add a whole second.
    if (scale == 0)
        scale = CTimeDialogTextCore::kDefaultScale;
    int32_t minutes = 0;
    int32_t seconds = 0;
    int32_t frames = 0;
    Get3WithNewTimeScale(&minutes, &seconds, &frames, std::llabs(samples), rate, scale);
    return SignedTimeString(GetTimeString(minutes, seconds, frames), samples < 0);
}

int64_t DurationToCDSamples(const KDuration& time)
{
    return int64_t(time.ticks * kCDRate / KDuration::kTicksPerSecond);
}

// ---- Drawing ---------------------------------------------------------------------------------------

namespace {

// The context's own painter wins over the current port; with neither, nothing is drawn. Here v is
// the text's baseline, and save and restore keep the font and pen from leaking into the caller's
// painter.
void DrawAt(const TCFString& text, int32_t h, int16_t v, int16_t colour, const CFDrawContext& context)
{
    QPainter* painter = context.fPainter ? context.fPainter : GetPort();
    if (!painter)
        return;
    painter->save();
    painter->setFont(CFDraw::FontFor(context));
    painter->setPen(TextColour(colour));
    painter->drawText(QPointF(h, v), text.Ref());
    painter->restore();
}

}  // namespace

void DrawMyString(const TCFString& text, int16_t h, int16_t v, int16_t colour, const CFDrawContext& context,
                  bool centred)
{
    const int32_t left = centred ? h - CFDraw::StringWidth(text, context) / 2 : h;
    DrawAt(text, left, v, colour, context);
}

void DrawMyTime(const KDuration& time, int16_t scale, int16_t h, int16_t v, int16_t colour,
                const CFDrawContext& context, bool centred)
{
    // A longer text such as "-12:00:00" keeps this left edge and runs further to the right.
    const int32_t left = centred ? h - CFDraw::StringWidth(TCFString(kWidestTime), context) / 2 : h;
    DrawAt(GetStringWithNewTimeScale(DurationToCDSamples(time), kCDRate, scale), left, v, colour, context);
}

// ---- The core --------------------------------------------------------------------------------------

KDuration CTimeDialogTextCore::GetTimeValue() const
{
    const double seconds = double(fMinutes) * kSecondsPerMinute + fSeconds;
    return KDuration{seconds * KDuration::kTicksPerSecond + KDuration::Frames(fFrames, fTimeScale).ticks};
}

KDuration CTimeDialogTextCore::GetDTimeValue() const
{
    return KDuration::Hertz(fTimeScale);
}

// Stores the size and the sign apart and leaves the text alone, so callers follow it with
// CalcTimeString.
void CTimeDialogTextCore::SetTimeFields(const KDuration& time)
{
    const int64_t samples = DurationToCDSamples(time);
    fNegative = samples < 0;
    Get3WithNewTimeScale(&fMinutes, &fSeconds, &fFrames, std::llabs(samples), kCDRate, fTimeScale);
}

bool CTimeDialogTextCore::SetTimeValue(const KDuration& time)
{
    // An equal time sends no command, so a caller that needs a refresh has to do it itself.
    if (time == GetTimeValue())
        return false;
    SetTimeFields(time);
    CalcTimeString();
    // The next digit replaces the selected number instead of joining one typed before the change.
    fRestart = true;
    fLastDigitTime = 0;
    return true;
}

void CTimeDialogTextCore::InitTimeValue(const KDuration& time, int32_t scale, bool editable)
{
    // The scale comes first because SetTimeFields counts frames with it, and the editable flag
    // comes before CalcTimeString because the selection depends on it.
    fTimeScale = scale == 0 ? kDefaultScale : scale;
    fEditable = editable;
    SetTimeFields(time);
    fRestart = true;
    fLastDigitTime = 0;
    fWantsClose = false;
    if (fView)
        fView.SetEnabled(fEditable);
    CalcTimeString();
}

void CTimeDialogTextCore::CalcTimeString()
{
    // The numbers are already final when the command goes out, so a receiver may read
    // GetTimeValue. The selection is restored last, since new text in a line edit drops the old
    // one.
    fText = SignedTimeString(GetTimeString(fMinutes, fSeconds, fFrames), fNegative);
    SetTextString(fText);
    if (fView)
        fView.SendCommand(-1);
    UpdateSelection();
}

void CTimeDialogTextCore::SetTextString(const TCFString& text)
{
    if (fView)
        fView.SetEditText(text);
}

void CTimeDialogTextCore::GetTextSelection(int16_t* start, int16_t* end) const
{
    *start = fSelectionStart;
    *end = fSelectionEnd;
}

void CTimeDialogTextCore::UpdateSelection()
{
    // The clamp keeps the index inside the table: kFieldSeconds is 2 and picks entry 1, characters
    // 3 to 5.
    const FieldSpan span = kFieldSpans[std::clamp(int(fFieldSelection), 1, 3) - 1];
    SetTextSelection(span.start, span.end);
}

void CTimeDialogTextCore::SetTextSelection(int32_t start, int32_t end)
{
    // A field that can't be edited shows no selected number, only a cursor at the start. The range
    // is remembered even without a line edit, for GetTextSelection.
    if (!fEditable)
        start = end = 0;
    fSelectionStart = int16_t(start);
    fSelectionEnd = int16_t(end);
    if (QLineEdit* edit = LineEdit(fView)) {
        if (start == end) {
            edit->deselect();
            edit->setCursorPosition(start);
        } else {
            edit->setSelection(start, end - start);
        }
    }
}

void CTimeDialogTextCore::FitToOptimalSize()
{
    QLineEdit* edit = LineEdit(fView);
    if (!edit)
        return;
    // Wide enough for the text now shown, and never narrower than a time of the usual width.
    QStyleOptionFrame option;
    // The style adds its frame to the content size, so the option has to carry the widget's
    // current state.
    option.initFrom(edit);
    const QFontMetrics metrics(edit->font());
    const int text = std::max(metrics.horizontalAdvance(fText.Ref()), metrics.horizontalAdvance(kWidestTime));
    const QMargins margins = edit->textMargins();
    const QSize content(text + margins.left() + margins.right() + 2 * metrics.averageCharWidth(),
                        edit->sizeHint().height());
    const QSize optimal = edit->style()->sizeFromContents(QStyle::CT_LineEdit, &option, content, edit);
    // The width is fixed from here on; a later, longer text does not widen the field until this
    // runs again.
    edit->setFixedWidth(optimal.width() + 1);
}

void CTimeDialogTextCore::SetEditTextView(const CHIView& view)
{
    fView = view;
    if (QLineEdit* edit = LineEdit(fView)) {
        // Only the field's keys change its text: nothing is typed, pasted or dropped into it.
        edit->setReadOnly(true);
        edit->setAlignment(Qt::AlignCenter);
    }
    // A new core is not editable, so the field starts disabled and InitTimeValue enables it.
    if (fView)
        fView.SetEnabled(fEditable);
}

// Works on copies so that a refused step leaves the time whole. At scale 75, one frame up from
// 00:59:74 sets frames to 0, then seconds to 0, and gives 01:00:00.
bool CTimeDialogTextCore::StepSelected(int delta)
{
    int32_t minutes = fMinutes;
    int32_t seconds = fSeconds;
    int32_t frames = fFrames;
    switch (fFieldSelection) {
    case kFieldFrames: frames += delta; break;
    case kFieldSeconds: seconds += delta; break;
    case kFieldMinutes: minutes += delta; break;
    }
    if (frames > fTimeScale - 1) {
        frames = 0;
        ++seconds;
    } else if (frames < 0) {
        frames = fTimeScale - 1;
        --seconds;
    }
    if (seconds > kSecondsPerMinute - 1) {
        seconds = 0;
        ++minutes;
    } else if (seconds < 0) {
        seconds = kSecondsPerMinute - 1;
        --minutes;
    }
    // Checked after the carries, which can push the minutes out: one frame down from 00:00:00
    // gives 74 frames, 59 seconds and -1 minutes, and is refused.
    if (minutes < 0 || minutes > kMaxMinutes) {
        SysBeep(kBeepLength);
        return false;
    }
    fMinutes = minutes;
    fSeconds = seconds;
    fFrames = frames;
    return true;
}

// The first digit replaces the selected number, the second is appended, the third starts over: 4,
// 5, 6 in the seconds show 04, 45, 06.
bool CTimeDialogTextCore::TypeDigit(int digit)
{
    const uint32_t now = TickCount();
    // A stamp of 0 means no digit is pending. The unsigned subtraction stays right when the tick
    // count wraps round.
    if (!fRestart && fLastDigitTime != 0 && now - fLastDigitTime > kDigitPauseTicks)
        fRestart = true;
    int32_t minutes = fMinutes;
    int32_t seconds = fSeconds;
    int32_t frames = fFrames;
    int32_t& number = fFieldSelection == kFieldMinutes   ? minutes
                      : fFieldSelection == kFieldSeconds ? seconds
                                                         : frames;
    // May leave the range for a moment; the carries below bring it back. Seconds typed as 7 then 5
    // make 75, which becomes 15 and one minute more.
    number = fRestart ? digit : number * 10 + digit;
    if (seconds >= kSecondsPerMinute) {
        seconds -= kSecondsPerMinute;
        ++minutes;
    }
    if (frames >= fTimeScale) {
        frames -= fTimeScale;
        if (++seconds >= kSecondsPerMinute) {
            seconds -= kSecondsPerMinute;
            ++minutes;
        }
    }
    // With 99 minutes shown, seconds of 75 would carry to 100, so the digit is refused and the
    // seconds stay at 7.
    if (minutes > kMaxMinutes) {
        SysBeep(kBeepLength);
        return false;
    }
    fMinutes = minutes;
    fSeconds = seconds;
    fFrames = frames;
    // Flips only for an accepted digit, so a refused one doesn't count towards the pair.
    fRestart = !fRestart;
    fLastDigitTime = now;
    return true;
}

// Runs one key against the numbers and compares the time before and after, so moving the selection
// returns false.
bool CTimeDialogTextCore::KeyDown(char key)
{
    if (!fEditable)
        return false;
    const KDuration before = GetTimeValue();
    switch (key) {
    case kLeftArrowKey:
        // Left from the minutes wraps to the frames, and right from the frames wraps to the
        // minutes.
        fFieldSelection =
            fFieldSelection == kFieldMinutes ? kFieldFrames : FieldSelectionT(fFieldSelection - 1);
        fRestart = true;
        fLastDigitTime = 0;
        break;
    case kRightArrowKey:
        fFieldSelection =
            fFieldSelection == kFieldFrames ? kFieldMinutes : FieldSelectionT(fFieldSelection + 1);
        fRestart = true;
        fLastDigitTime = 0;
        break;
    case kUpArrowKey: StepSelected(+1); break;
    case kDownArrowKey: StepSelected(-1); break;
    case kEnterKey:
    case kTabKey:
    case kReturnKey:
    case kEscapeKey: fWantsClose = true; return false;
    default:
        if (key >= '0' && key <= '9')
            TypeDigit(key - '0');
        break;
    }
    // Reached by ignored and refused keys too, so the view's command can arrive with the time
    // unchanged.
    CalcTimeString();
    return !(GetTimeValue() == before);
}

// ---- The attachment --------------------------------------------------------------------------------

CTimeDialogTextAttachment::CTimeDialogTextAttachment(const CHIView& view) : HIViewAttachment(view, kSignature)
{
    views::WatchPlainEvents(view.Get());
    // Only text input is registered here; clicks come straight from the mouse filter.
    AddEventType(ev::kClassText, ev::kTextUnicodeForKeyEvent);
    fCore.SetEditTextView(view);
    if (QLineEdit* edit = LineEdit(view))
        new TimeFieldMouse(edit, this);
}

CTimeDialogTextAttachment::~CTimeDialogTextAttachment() = default;

OSStatus CTimeDialogTextAttachment::ProcessOtherEvent(views::HICallRef, TCarbonEvent& event)
{
    if (event.GetClass() == ev::kClassText && event.GetKind() == ev::kTextUnicodeForKeyEvent)
        return HandleKeyDown(event);
    return eventNotHandledErr;
}

void CTimeDialogTextAttachment::InitTimeValue(const KDuration& time, int32_t scale, bool focus)
{
    if (focus)
        GetCHIView().SetKeyboardFocus();
    // Sizing follows because it measures the text that this call builds.
    fCore.InitTimeValue(time, scale, focus);
    fCore.FitToOptimalSize();
}

bool CTimeDialogTextAttachment::SetTimeValue(const KDuration& time)
{
    return fCore.SetTimeValue(time);
}

KDuration CTimeDialogTextAttachment::GetTimeValue() const
{
    return fCore.GetTimeValue();
}

void CTimeDialogTextAttachment::SetCurrSelection(FieldSelectionT field)
{
    fCore.SetFieldSelection(field);
}

OSStatus CTimeDialogTextAttachment::HandleKeyDown(TCarbonEvent& event)
{
    uint32_t modifiers = 0;
    event.GetParameter(ev::kParamModifiers, modifiers);
    // Command-key shortcuts are left to other handlers.
    if ((modifiers & cmdKey) != 0)
        return eventNotHandledErr;
    EventParamValue text;
    QString typed;
    if (event.GetParameter(ev::kParamText, ev::kTypeText, text) == noErr)
        if (const auto* value = std::get_if<TCFString>(&text))
            typed = value->Ref();
    uint32_t qtKey = 0;
    event.GetParameter(ev::kParamDataTag, qtKey);
    const char key = KeyCharacter(qtKey, typed);
    // Enter, Return, Tab and Escape belong to the dialog.
    if (key == CTimeDialogTextCore::kEnterKey || key == CTimeDialogTextCore::kTabKey ||
        key == CTimeDialogTextCore::kReturnKey || key == CTimeDialogTextCore::kEscapeKey)
        return eventNotHandledErr;
    // Keys without effect, such as letters, count as handled too, so they go no further.
    fCore.KeyDown(key);
    return noErr;
}

OSStatus CTimeDialogTextAttachment::HandleClick(TCarbonEvent& event)
{
    CGPoint where{};
    event.GetParameter(ev::kParamMouseLocation, where);
    QLineEdit* edit = LineEdit(GetCHIView());
    int offset = 0;
    if (edit) {
        // The smallest n whose first n characters reach the click, past the field's frame and margins.
        const QString text = edit->text();
        const QFontMetrics metrics(edit->font());
        // The text is centred, so half of the spare width lies before it. With characters 7 wide
        // and a field 80 wide, eight characters start at 12; a click at 38 is first reached by n =
        // 4, at 40, and selects the seconds.
        const int start = (edit->width() - metrics.horizontalAdvance(text)) / 2;
        // A click to the right of the text matches no n and keeps this value, which selects the
        // frames.
        offset = int(text.size());
        for (int n = 0; n <= int(text.size()); ++n)
            if (start + metrics.horizontalAdvance(text.left(n)) >= int(where.x)) {
                offset = n;
                break;
            }
    }
    if (fCore.IsEditable())
        GetCHIView().SetKeyboardFocus();
    // A click on the first colon gives 3 and selects the seconds; one on the second gives 6 and
    // selects the frames.
    fCore.SetFieldSelection(offset <= 2 ? kFieldMinutes : offset <= 5 ? kFieldSeconds : kFieldFrames);
    fCore.UpdateSelection();
    return noErr;
}
