/*
 * Filters what is entered in text fields, with two families of filter: CEditTextFilter accepts or
 * refuses characters and checks the finished text on demand, while CTextFilter can also replace
 * characters. Each attachment meets input at two points. ProcessOtherEvent sees a key event before
 * handing it on to the field, and an InsertionGuard, set as the validator of a line edit, vets the
 * resulting change and so also covers pastes. ValidateView walks a view tree and runs the final
 * checks of the first family.
 */
#include "views/filters/EditTextFilters.h"

#include "core/ui/UMessenger.h"
#include "platform/windowing/Events.h"
#include "views/events/PlainViewEvents.h"

#include <QApplication>
#include <QLineEdit>
#include <QValidator>

#include <functional>

namespace {

// Vets every change of a line edit's text that the user makes, whatever way it comes: the check sees
// the text before and the text the change would give, and may rewrite the latter.
class InsertionGuard : public QValidator {
public:
    using Check = std::function<bool(const QString& before, QString& candidate)>;
    // The field's text holds the change already when it is vetted, so the guard keeps the text that
    // was there before.
    InsertionGuard(QLineEdit* edit, Check check)
        : QValidator(edit), fBefore(edit->text()), fCheck(std::move(check))
    {
        // Follows text set by the program as well as edits, so the next comparison starts from
        // what the field really shows. The guard is the context object, so the connection ends
        // with it.
        connect(edit, &QLineEdit::textChanged, this, [this](const QString& text) { fBefore = text; });
    }

    State validate(QString& input, int& pos) const override
    {
        // A copy, because a check that sets the field's text would change fBefore through the
        // connection while it is being read.
        const QString before = fBefore;
        // Unchanged text passes unchecked, so content that was there before the filter is not
        // refused for standing still.
        if (input == before)
            return Acceptable;
        const qsizetype lengthBefore = input.size();
        if (!fCheck(before, input)) {
            QApplication::beep();
            return Invalid;
        }
        // Moves the cursor by as much as the check changed the length: at position 3, a text cut
        // from 5 units to 4 gives 3 + 4 - 5 = 2. The clamp keeps it inside the text.
        pos = int(std::clamp<qsizetype>(pos + input.size() - lengthBefore, 0, input.size()));
        return Acceptable;
    }

private:
    QString fBefore;
    Check fCheck;
};

// The part of `candidate` that is new against `before`: what lies between their common start and end.
struct Insertion {
    qsizetype start = 0;
    qsizetype length = 0;
};

// From 1223 to 12x23 the common start is 2 and the common end 2, so the insertion is one unit at
// 2. A pure deletion gives length 0, and the loops over the new characters then have nothing to
// refuse.
Insertion FindInsertion(const QString& before, const QString& candidate)
{
    qsizetype prefix = 0;
    const qsizetype shorter = std::min(before.size(), candidate.size());
    while (prefix < shorter && before[prefix] == candidate[prefix])
        ++prefix;
    qsizetype suffix = 0;
    // The end may not reach into the start already counted. From 11 to 111 the start takes 2 and
    // leaves 0 for the end, so the length is 1; without the limit it would be 3 - 2 - 2 = -1.
    while (suffix < shorter - prefix &&
           before[before.size() - 1 - suffix] == candidate[candidate.size() - 1 - suffix])
        ++suffix;
    return {prefix, candidate.size() - prefix - suffix};
}

// Does nothing for a field that is not a line edit. The edit owns the guard, but the check calls
// into the attachment, so the attachment must call Unguard before it goes.
void Guard(const CHIView& field, InsertionGuard::Check check)
{
    if (auto* edit = qobject_cast<QLineEdit*>(field.Get()))
        edit->setValidator(new InsertionGuard(edit, std::move(check)));
}

void Unguard(QWidget* view)
{
    if (auto* edit = qobject_cast<QLineEdit*>(view))
        if (auto* guard = dynamic_cast<const InsertionGuard*>(edit->validator())) {
            edit->setValidator(nullptr);
            delete guard;
        }
}

// The key's character as one value: one UTF-16 unit gives its code, two give the second × 65536 plus
// the first. Nothing for a key without text or with more than two units.
std::optional<uint32_t> KeyValue(const QString& text)
{
    if (text.size() == 1)
        return text[0].unicode();
    // The units D83D DE00 give 0xDE00D83D. That is not a code point, but it lies above 0xFFFF,
    // which tells a pair from a single character.
    if (text.size() == 2)
        return uint32_t(text[1].unicode()) * 65536u + text[0].unicode();
    return std::nullopt;
}

// These keys bypass the filters, so that backspace, tab, return, escape and delete keep working in
// a field that accepts only digits. A line feed, 10, is not among them and is put to the filter.
bool IsControlKey(uint32_t ch)
{
    return ch == 3 || ch == 8 || ch == 9 || ch == 13 || (ch >= 27 && ch <= 31) || ch == 127;
}

struct KeyText {
    QString text;
    uint32_t modifiers = 0;
};

// Missing parameters leave the text empty and the modifiers 0, and KeyValue then gives no value to
// filter.
KeyText ReadKey(TCarbonEvent& event)
{
    KeyText key;
    EventParamValue text;
    if (event.GetParameter(ev::kParamText, ev::kTypeText, text) == noErr)
        if (const auto* typed = std::get_if<TCFString>(&text))
            key.text = typed->Ref();
    event.GetParameter(ev::kParamModifiers, key.modifiers);
    return key;
}

bool IsKeyEvent(const TCarbonEvent& event)
{
    return event.GetClass() == ev::kClassText && event.GetKind() == ev::kTextUnicodeForKeyEvent;
}

}  // namespace

CEditTextFilter::~CEditTextFilter() = default;

bool CEditTextFilter::IsValid(uint32_t)
{
    return true;
}

void CEditTextFilter::Monitor(const TCFString&) {}

bool CEditTextFilter::Validate(const TCFString& text)
{
    if (fRequireText && text.Length() == 0) {
        ReportInvalidText(kTextRequired);
        return false;
    }
    // A maximum of 0 or less means no limit.
    if (fMaxLength > 0 && text.Length() > fMaxLength) {
        UMessenger::ParamText(TCFString(), TCFString::CFPrintf("%ld", long(fMaxLength)), TCFString(),
                              TCFString());
        ReportInvalidText(kTextTooLong);
        return false;
    }
    return true;
}

void CEditTextFilter::SetConstraints(bool requireText, int32_t maxLength)
{
    fRequireText = requireText;
    fMaxLength = maxLength;
}

// Also works without a field: while fView is empty, focus and selection are skipped and only the
// alert is shown.
void CEditTextFilter::ReportInvalidText(int16_t index)
{
    if (fView) {
        fView.SetKeyboardFocus();
        fView.SelectAllText();
    }
    UMessenger::ParamText(TCFString(kMessagesID, index), TCFString(), TCFString(), TCFString());
    UMessenger::PresentAlert(kAlertID, 0);
}

// Judges one character without its position, so 12-3 can be typed and is left to Validate. The
// minus sign is refused when a range is enabled and starts at 0 or above.
bool CIntegerEditTextFilter::IsValid(uint32_t ch)
{
    if (ch >= '0' && ch <= '9')
        return true;
    return ch == '-' && (!fRangeEnabled || fMinimum < 0);
}

// The number is checked only while a range is enabled; otherwise the base class checks for
// required text and length are all that runs.
bool CIntegerEditTextFilter::Validate(const TCFString& text)
{
    if (fRangeEnabled) {
        // Always decimal: a field that shows 010 means ten, as a person reads it.
        bool complete = false;
        // Empty text is not converted and leaves complete false, so with a range enabled an empty
        // field is reported as not a number, even if text is not required.
        const int64_t value = text.Length() == 0 ? 0 : text.ToLongLong(10, &complete);
        if (!complete) {
            ReportInvalidText(kNotANumber);
            return false;
        }
        if (value < fMinimum || value > fMaximum) {
            UMessenger::ParamText(TCFString(), TCFString::CFPrintf("%lld", static_cast<long long>(fMinimum)),
                                  TCFString::CFPrintf("%lld", static_cast<long long>(fMaximum)), TCFString());
            ReportInvalidText(kOutOfRange);
            return false;
        }
    }
    return CEditTextFilter::Validate(text);
}

CEditTextFilterAttachment::CEditTextFilterAttachment(const CHIView& field, CEditTextFilter* filter)
    : HIViewAttachment(field, kSignature), fFilter(filter)
{
    if (fFilter)
        fFilter->SetView(field);
    AddEventType(ev::kClassText, ev::kTextUnicodeForKeyEvent);
    views::WatchPlainEvents(field.Get());
    Guard(field, [this](const QString& before, QString& candidate) {
        if (!fFilter)
            return true;
        const Insertion insertion = FindInsertion(before, candidate);
        for (qsizetype i = insertion.start; i < insertion.start + insertion.length; ++i) {
            // Works unit by unit, so the two halves of a pair reach IsValid separately, while a
            // typed pair arrives there as one combined value.
            const uint32_t ch = candidate[i].unicode();
            // One refused character rejects the whole change: pasting 12a into an integer field
            // inserts nothing. Line breaks are refused whatever the filter says.
            if (ch == '\r' || ch == '\n' || !fFilter->IsValid(ch))
                return false;
        }
        return true;
    });
    // textEdited reports user edits, not text set by the program. The context object is the edit,
    // not this attachment, so the destructor has to disconnect it by hand.
    if (auto* edit = qobject_cast<QLineEdit*>(field.Get()))
        QObject::connect(edit, &QLineEdit::textEdited, edit, [this, edit](const QString&) {
            if (fFilter)
                fFilter->Monitor(TCFString(edit->text()));
        });
}

CEditTextFilterAttachment::~CEditTextFilterAttachment()
{
    if (QWidget* view = GetView()) {
        Unguard(view);
        if (auto* edit = qobject_cast<QLineEdit*>(view))
            QObject::disconnect(edit, &QLineEdit::textEdited, edit, nullptr);
    }
    if (fFilter)
        fFilter->SetView(CHIView());
}

bool CEditTextFilterAttachment::Validate()
{
    return fFilter == nullptr || fFilter->Validate(GetCHIView().GetDescriptor());
}

OSStatus CEditTextFilterAttachment::ProcessOtherEvent(views::HICallRef call, TCarbonEvent& event)
{
    if (!IsKeyEvent(event) || fFilter == nullptr)
        return eventNotHandledErr;
    const KeyText key = ReadKey(event);
    // Menu shortcuts pass; what a paste inserts meets the guard.
    if ((key.modifiers & cmdKey) != 0)
        return eventNotHandledErr;
    const std::optional<uint32_t> value = KeyValue(key.text);
    // Text of more than two units has no single value to judge; it is answered as handled and not
    // passed on.
    if (key.text.size() > 2)
        return noErr;
    if (value && !IsControlKey(*value) && !fFilter->IsValid(*value)) {
        QApplication::beep();
        return noErr;
    }
    // The field's own monitor call for an edit comes from the key's change; a key that changes
    // nothing is still told.
    const TCFString before = GetCHIView().GetDescriptor();
    const OSStatus status = views::CallNextEventHandler(call, event);
    const TCFString after = GetCHIView().GetDescriptor();
    // A changed line edit has already told the filter through textEdited. Other fields have no
    // such connection, so they are told here after each key passed on.
    if (after == before || qobject_cast<QLineEdit*>(GetView()) == nullptr)
        fFilter->Monitor(after);
    return status;
}

// Checks the descendants, not the view itself, each child before its own subviews. It stops at the
// first failure, so the user gets one report at a time.
bool ValidateView(const CHIView& view)
{
    for (CHIView child = view.GetFirstSubview(); child; child = child.GetNextView()) {
        if (auto* filter = GetHIViewAttachmentFromControl<CEditTextFilterAttachment>(child))
            if (!filter->Validate())
                return false;
        if (!ValidateView(child))
            return false;
    }
    return true;
}

CTextFilter::~CTextFilter() = default;

// The answer 0 refuses the character; another value takes its place.
uint32_t CTextFilter::ConvertChar(uint32_t ch, const TCFString&, bool)
{
    return ch;
}

OSStatus CTextFilter::Validate(TCFString&, bool)
{
    return noErr;
}

OSStatus CTextFilter::Monitor(const TCFString&)
{
    return noErr;
}

uint32_t CDigitTextFilter::ConvertChar(uint32_t ch, const TCFString&, bool)
{
    return ch >= '0' && ch <= '9' ? ch : 0;
}

CTextFilterAttachment::CTextFilterAttachment(const CHIView& field, CTextFilter* filter, int32_t maxLength)
    : HIViewAttachment(field, kSignature), fFilter(filter), fMaxLength(maxLength)
{
    AddEventType(ev::kClassText, ev::kTextUnicodeForKeyEvent);
    views::WatchPlainEvents(field.Get());
    Guard(field,
          [this](const QString& before, QString& candidate) { return FilterInsertion(before, candidate); });
}

CTextFilterAttachment::~CTextFilterAttachment()
{
    if (QWidget* view = GetView())
        Unguard(view);
}

// Monitor has a vote here, unlike the one in CEditTextFilter. One key can bring it two calls, from
// the guard and from ProcessOtherEvent, so it must bear repeats.
bool CTextFilterAttachment::Acceptable(const TCFString& text)
{
    if (fFilter && fFilter->Monitor(text) != noErr)
        return false;
    return fMaxLength <= 0 || text.Length() <= fMaxLength;
}

bool CTextFilterAttachment::FilterInsertion(const QString& before, QString& candidate)
{
    // A typed key was converted on its way in.
    if (!fInKey && fFilter) {
        const Insertion insertion = FindInsertion(before, candidate);
        QString converted;
        // The filter sees the text before the insertion plus what is converted so far, not what
        // follows the insertion.
        QString sofar = candidate.left(insertion.start);
        for (qsizetype i = insertion.start; i < insertion.start + insertion.length; ++i) {
            const uint32_t ch = fFilter->ConvertChar(candidate[i].unicode(), TCFString(sofar), false);
            // A single refusal rejects the whole insertion. Values above 0xFFFF do not fit the one
            // QChar that replaces each unit.
            if (ch == 0 || ch > 0xFFFF)
                return false;
            converted += QChar(char16_t(ch));
            sofar += QChar(char16_t(ch));
        }
        candidate.replace(insertion.start, insertion.length, converted);
    }
    return Acceptable(TCFString(candidate));
}

OSStatus CTextFilterAttachment::ProcessOtherEvent(views::HICallRef call, TCarbonEvent& event)
{
    if (!IsKeyEvent(event))
        return eventNotHandledErr;
    const KeyText key = ReadKey(event);
    const std::optional<uint32_t> value = KeyValue(key.text);
    // The dialog's default and cancel keys and focus changes see these untouched.
    if (value && (*value == 3 || *value == 9 || *value == 13 || *value == 27))
        return eventNotHandledErr;
    const CHIView field = GetCHIView();
    const TCFString before = field.GetDescriptor();
    const bool plainKey = (key.modifiers & cmdKey) == 0 && value && !IsControlKey(*value);
    if (plainKey && fFilter) {
        const uint32_t converted = fFilter->ConvertChar(*value, before, true);
        if (converted == 0) {
            QApplication::beep();
            return noErr;
        }
        if (converted > 0xFFFF)
            return -50;  // a character beyond one UTF-16 unit cannot replace the key
        if (converted != *value) {
            // The field takes the converted character in place of the key's.
            if (auto* edit = qobject_cast<QLineEdit*>(field.Get())) {
                // insert runs through the guard, which would convert a second time: with a filter
                // turning a into b and b into c, typing a would give c.
                fInKey = true;
                edit->insert(QString(QChar(char16_t(converted))));
                fInKey = false;
                if (!Acceptable(field.GetDescriptor())) {
                    QApplication::beep();
                    field.SetDescriptor(before);
                }
                return noErr;
            }
        }
    }
    // True only for a key already converted above. A command-key paste leaves it false, so the
    // guard converts the pasted text.
    fInKey = plainKey;
    const OSStatus status = views::CallNextEventHandler(call, event);
    fInKey = false;
    // A field that is not a line edit has no guard, so this is where its maximum length and
    // Monitor's verdict take effect, by putting the earlier text back.
    if (field && field.GetDescriptor() != before && !Acceptable(field.GetDescriptor())) {
        QApplication::beep();
        field.SetDescriptor(before);
    }
    return status;
}
