/*
 * Vets the names typed for items on a data disc, one character at a time while typing and then as
 * a whole. ConvertChar returns the character to insert or 0, in the ISO filters mostly by mapping
 * it to a d-character or a-character and handing the result to Refuse. Where a filter has a
 * Validate here, it checks the finished text and reports the first problem. With `interactive`
 * false both work silently and just return their result. SetupInlineEditISOParams picks the filter
 * and the length limit from an item's naming mode and kind.
 */
#include "views/filters/ISONameFilters.h"

#include "core/LException.h"
#include "core/ui/UMessenger.h"

#include <QApplication>

#include <array>

namespace {

constexpr uint32_t kUnderscore = '_';
constexpr uint32_t kMacSeparator = ':';
constexpr uint32_t kPathSeparator = '/';
constexpr int32_t kPathComponentLength = 8;
constexpr int16_t kUseCorrectedName = 2;
constexpr int16_t kKeepEditing = 1;

// The fifteen punctuation characters that DOS names may hold besides letters and digits.
constexpr std::array<uint32_t, 15> kDOSChars{'!', '#', '$', '%', '&', '(', ')', '-',
                                             '@', '^', '_', '`', '{', '}', '~'};

// Lengths of the name, by the naming mode and the item.
constexpr int32_t kLongNameLength = 255;
constexpr int32_t kISOVolumeLength = 31;
constexpr int32_t kStrictFolderLength = 8;
constexpr int32_t kISOFileLength = 31;

// The refusal rule: the class's own character passes (a small letter as its capital, an underscore as
// itself); anything else is refused, with a beep while typing.
uint32_t Refuse(uint32_t ch, uint32_t mapped, bool interactive)
{
    // The mapping turns a character outside its set into '_', so an underscore that was not typed
    // marks a refusal: 'a' gives 'A', '_' gives '_', but '*' also gives '_' and ends in 0.
    if (mapped != kUnderscore || ch == kUnderscore)
        return mapped;
    if (interactive)
        QApplication::beep();
    return 0;
}

void SelectAllOfField(const SInlineRefCon* refCon)
{
    // Without a client or an open edit field nothing is selected, and ReportBadName still shows
    // its alert.
    if (refCon == nullptr || refCon->client == nullptr)
        return;
    const CHIView field = refCon->client->GetInlineEditText();
    if (field)
        SelectAll(field, field.GetDescriptor());
}

// Tells the user what is wrong with the name, the whole of which is selected for retyping.
void ReportBadName(const SInlineRefCon* refCon, int16_t message, const TCFString& detail)
{
    SelectAllOfField(refCon);
    UMessenger::ParamText(TCFString(kISONameMessagesID, message), detail, TCFString(), TCFString());
    UMessenger::PresentAlert(kISONameAlertID, 0);
}

TCFString OneChar(uint32_t ch)
{
    return TCFString(QString(QChar(char16_t(ch))));
}

// A character passes here only if the mapping leaves it unchanged, which is stricter than Refuse:
// 'a' maps to 'A' and fails, though typing it would have inserted 'A'. The first bad character
// ends the check, so at most one alert appears; an empty text passes.
template <uint32_t (*Map)(uint32_t)>
OSStatus ValidateChars(const TCFString& text, const SInlineRefCon* refCon, bool interactive)
{
    for (const QChar unit : text.Ref()) {
        if (Map(unit.unicode()) == unit.unicode())
            continue;
        if (interactive)
            ReportBadName(refCon, kISONameBadChar, OneChar(unit.unicode()));
        return kErrParam;
    }
    return noErr;
}

}  // namespace

uint32_t UCConvertToDChar(uint32_t ch)
{
    if ((ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'Z'))
        return ch;
    if (ch >= 'a' && ch <= 'z')
        return ch - 32;
    return kUnderscore;
}

// The two ranges skip 0x23 and 0x24, so '#' and '$' fall through to the d-character mapping and
// become '_'.
uint32_t UCConvertToAChar(uint32_t ch)
{
    if ((ch >= 0x20 && ch <= 0x22) || (ch >= 0x25 && ch <= 0x3F))
        return ch;
    return UCConvertToDChar(ch);
}

bool IsDOSChar(uint32_t ch)
{
    return std::find(kDOSChars.begin(), kDOSChars.end(), ch) != kDOSChars.end();
}

uint32_t CMacCharsFilterX::ConvertChar(uint32_t ch, const TCFString&, const SInlineRefCon*, bool)
{
    return ch == kMacSeparator ? uint32_t('-') : ch;
}

template <uint32_t (*Map)(uint32_t)>
uint32_t CISOCharsFilterX<Map>::ConvertChar(uint32_t ch, const TCFString&, const SInlineRefCon*,
                                            bool interactive)
{
    return Refuse(ch, Map(ch), interactive);
}

template <uint32_t (*Map)(uint32_t)>
OSStatus CISOCharsFilterX<Map>::Validate(TCFString& text, const SInlineRefCon* refCon, bool interactive)
{
    return ValidateChars<Map>(text, refCon, interactive);
}

// The template's member functions are defined in this source file, so these instantiations are
// what other sources link against. A filter with another mapping needs its own line here.
template class CISOCharsFilterX<&UCConvertToDChar>;
template class CISOCharsFilterX<&UCConvertToAChar>;

CISOFileNameFilterX::CISOFileNameFilterX(std::shared_ptr<const CISONamingRules> rules, bool dosNames)
    : fRules(std::move(rules)), fDOSNames(dosNames)
{
    // Validate uses the rules without testing them, so a null pointer is stopped here.
    if (!fRules)
        LException::Throw(kErrNilPointer);
}

uint32_t CISOFileNameFilterX::ConvertChar(uint32_t ch, const TCFString&, const SInlineRefCon*,
                                          bool interactive)
{
    if (ch == '.' || ch == ';')
        return ch;
    // The DOS set has to be tested before Refuse, which would turn down '!' because it maps to
    // '_'. Small letters miss this test and become capitals in Refuse, in either mode.
    if (fDOSNames && ((ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || IsDOSChar(ch)))
        return ch;
    return Refuse(ch, UCConvertToDChar(ch), interactive);
}

OSStatus CISOFileNameFilterX::Validate(TCFString& text, const SInlineRefCon* refCon, bool interactive)
{
    if (fRules->IsISOFileName(text, fDOSNames))
        return noErr;
    // With nobody to ask, the name is refused and left as it was.
    if (!interactive)
        return kErrParam;
    SelectAllOfField(refCon);
    TCFString base;
    TCFString extension;
    fRules->CreateISOName(text, base, extension, fDOSNames);
    TCFString corrected = base;
    // Base "README" and extension "TXT" give "README.TXT"; with an empty extension no point is
    // added.
    if (extension.Length() != 0)
        corrected += TCFString(".") + extension;
    UMessenger::ParamText(TCFString(), text, corrected, TCFString());
    // Any other answer counts as a refusal, so `text` is replaced only when the user takes the
    // corrected name.
    if (UMessenger::PresentAlert(kISOCorrectedNameAlertID, kKeepEditing) != kUseCorrectedName)
        return kErrParam;
    text = corrected;
    return noErr;
}

uint32_t CISOPathFilterX::ConvertChar(uint32_t ch, const TCFString&, const SInlineRefCon*, bool interactive)
{
    if (ch == kMacSeparator || ch == kPathSeparator)
        return ch;
    return Refuse(ch, UCConvertToDChar(ch), interactive);
}

OSStatus CISOPathFilterX::Validate(TCFString& text, const SInlineRefCon* refCon, bool interactive)
{
    // Starting at -1 treats the text as if a separator stood before it, so the first component is
    // measured like later ones and a leading ':' at index 0 counts as an empty component.
    int32_t lastSeparator = -1;
    const QString& units = text.Ref();
    for (int32_t i = 0; i < int32_t(units.size()); ++i) {
        const uint32_t ch = units[i].unicode();
        int16_t message = 0;
        TCFString detail;
        if (ch == kMacSeparator || ch == kPathSeparator) {
            if (i == lastSeparator + 1)
                message = kISONameEmptyComponent;
            lastSeparator = i;
        } else if (i - lastSeparator > kPathComponentLength) {
            // The difference is the character's place in its component, counted from 1: in
            // "ABCDEFGH" the 'H' at index 7 gives 8 and passes, while a ninth letter at index 8
            // gives 9 and fails.
            message = kISONameLongComponent;
        } else if (UCConvertToDChar(ch) != ch) {
            message = kISONameBadChar;
            detail = OneChar(ch);
        }
        if (message != 0) {
            if (interactive)
                ReportBadName(refCon, message, detail);
            return kErrParam;
        }
    }
    return noErr;
}

void SetupInlineEditISOParams(const SISONameItem& item, std::shared_ptr<const CISONamingRules> rules,
                              SInlineParams& params)
{
    // Long names: the running system takes names of up to 255 characters.
    if (item.naming >= 2) {
        // This branch and the plain d-character ones ignore `rules`; those that build a
        // CISOFileNameFilterX throw when it is null.
        params.filter = new CMacCharsFilterX;
        params.maxLength = kLongNameLength;
        return;
    }
    switch (item.kind) {
    case SISONameItem::kVolume:
        params.filter = new CISODCharsFilterX;
        params.maxLength = kISOVolumeLength;
        break;
    case SISONameItem::kFolder:
        if (item.naming == 0) {
            params.filter = new CISODCharsFilterX;
            params.maxLength = kStrictFolderLength;
        } else {
            // A folder in DOS mode is vetted like a file, so '.' and the DOS punctuation are
            // accepted in its name.
            params.filter = new CISOFileNameFilterX(std::move(rules), true);
            params.maxLength = kISOFileLength;
        }
        break;
    case SISONameItem::kFile:
        params.filter = new CISOFileNameFilterX(std::move(rules), item.naming == 1);
        params.maxLength = kISOFileLength;
        break;
    }
}

void SetupInlineEditISOParams(const CISONameSource& source, uint32_t dirID, int32_t index,
                              SInlineParams& params)
{
    SISONameItem item;
    // Until the source has filled it, `item` holds only its defaults, so an error must leave
    // before a filter is chosen from it.
    ThrowIfOSErr(source.GetNameItem(dirID, index, item));
    SetupInlineEditISOParams(item, source.GetNamingRules(), params);
}

void SelectAll(const CHIView& field, const TCFString& text)
{
    // The range is taken from `text`, not from the field, so callers pass the field's current
    // text.
    field.SetData(cd::kSelection, 0,
                  ControlDataValue(ControlEditTextSelectionRec{0, int16_t(text.Length())}));
}
