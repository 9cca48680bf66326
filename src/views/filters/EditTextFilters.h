#pragma once

#include "views/attachments/HIViewAttachment.h"

#include <cstdint>
#include <memory>

// Filters on edit fields. Typed keys are vetted as they arrive; every other way text gets into a line
// edit (a paste by key or menu, a drop, a middle click) passes the same character test and length limit
// through a guard on the field, so that nothing reaches the field that could not have been typed.

class CEditTextFilter {
public:
    // The alert that reports a wrong field, and the string list of its messages.
    static constexpr int16_t kAlertID = 129;
    static constexpr int16_t kMessagesID = 133;
    enum : int16_t { kTextRequired = 1, kTextTooLong = 2, kNotANumber = 3, kOutOfRange = 4 };

    CEditTextFilter() = default;
    virtual ~CEditTextFilter();
    CEditTextFilter(const CEditTextFilter&) = delete;
    CEditTextFilter& operator=(const CEditTextFilter&) = delete;

    // May this character be typed or pasted.
    virtual bool IsValid(uint32_t ch);
    // Told the field's text after every accepted key and command.
    virtual void Monitor(const TCFString& text);
    // The final check; a failure is reported to the user and leaves the field focused and selected.
    virtual bool Validate(const TCFString& text);
    virtual void SetConstraints(bool requireText, int32_t maxLength);

    // Focuses the field, selects its text, and shows message `index` of the list in the alert.
    void ReportInvalidText(int16_t index);

    void SetView(const CHIView& view) { fView = view; }
    const CHIView& GetView() const { return fView; }

protected:
    CHIView fView;
    bool fRequireText = false;
    int32_t fMaxLength = 0;  // 0: no limit
};

// Digits, and a minus sign where the range allows negative numbers; with a range, the text must be a
// decimal number inside it (both bounds included).
class CIntegerEditTextFilter : public CEditTextFilter {
public:
    bool IsValid(uint32_t ch) override;
    bool Validate(const TCFString& text) override;

    bool fRangeEnabled = false;
    int64_t fMinimum = 0;
    int64_t fMaximum = 0;
};

// Hangs an edit-text filter on a field; owns the filter.
class CEditTextFilterAttachment : public HIViewAttachment {
public:
    static constexpr uint32_t kSignature = uint32_t(platform::FourCharCode("etFV"));
    CEditTextFilterAttachment(const CHIView& field, CEditTextFilter* filter);
    ~CEditTextFilterAttachment() override;

    bool Validate();
    CEditTextFilter* GetFilter() const { return fFilter.get(); }
    OSStatus ProcessOtherEvent(views::HICallRef call, TCarbonEvent& event) override;

private:
    std::unique_ptr<CEditTextFilter> fFilter;
};

// True when every edit-text filter in the tree below the view accepts its field; the walk stops at the
// first refusal (which the filter has reported).
bool ValidateView(const CHIView& view);

class CTextFilter {
public:
    CTextFilter() = default;
    virtual ~CTextFilter();
    CTextFilter(const CTextFilter&) = delete;
    CTextFilter& operator=(const CTextFilter&) = delete;

    // The character to insert, or 0 to refuse it. `text` is the field's text before it.
    virtual uint32_t ConvertChar(uint32_t ch, const TCFString& text, bool interactive);
    virtual OSStatus Validate(TCFString& text, bool interactive);
    // Non-zero when the text after an insertion must be refused.
    virtual OSStatus Monitor(const TCFString& text);
};

class CDigitTextFilter : public CTextFilter {
public:
    uint32_t ConvertChar(uint32_t ch, const TCFString& text, bool interactive) override;
};

// Hangs a converting filter (owned, may be null) and a length limit (0 or less: none) on a field.
class CTextFilterAttachment : public HIViewAttachment {
public:
    static constexpr uint32_t kSignature = uint32_t(platform::FourCharCode("TxFA"));
    CTextFilterAttachment(const CHIView& field, CTextFilter* filter, int32_t maxLength);
    ~CTextFilterAttachment() override;

    CTextFilter* GetFilter() const { return fFilter.get(); }
    OSStatus ProcessOtherEvent(views::HICallRef call, TCarbonEvent& event) override;

private:
    // Converts the inserted text; false refuses the whole insertion.
    bool FilterInsertion(const QString& before, QString& candidate);
    bool Acceptable(const TCFString& text);

    std::unique_ptr<CTextFilter> fFilter;
    int32_t fMaxLength = 0;
    bool fInKey = false;
};
