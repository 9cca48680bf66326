#pragma once

#include "audio/items/KDuration.h"
#include "core/types/TCFString.h"
#include "views/attachments/HIViewAttachment.h"
#include "views/hiview/CHIView.h"

#include <cstdint>

class CFDrawContext;

// Times shown to the user: minutes, seconds and frames, MM:SS:FF, with 75 frames a second unless
// another scale is given. Before formatting, a time becomes whole samples at 44,100 Hz.

// Appends n to the text, with a leading "0" when it has one digit.
void AddTwoDigits(int16_t n, TCFString& text);
// Splits a count of samples at `rate` into minutes, seconds and frames of 1/scale second, the frames
// rounded to the nearest (halves up) and carried.
void Get3WithNewTimeScale(int32_t* minutes, int32_t* seconds, int32_t* frames, int64_t samples, int32_t rate,
                          int32_t scale);
TCFString GetTimeString(int32_t minutes, int32_t seconds, int32_t frames);
// A scale of 0 is 75. A negative count is shown with a leading "-" in place of the first digit while
// that keeps the minutes whole, else before them.
TCFString GetStringWithNewTimeScale(int64_t samples, int32_t rate, int32_t scale);
// Whole samples at 44,100 Hz, truncated toward zero.
int64_t DurationToCDSamples(const KDuration& time);

// Drawing at a pen position with the current port: centred on h, or starting there. A colour index of
// 0 or more picks the palette colour, else black. A time is centred by the width of "00:00:00", so that
// times of the usual width line up.
void DrawMyString(const TCFString& text, int16_t h, int16_t v, int16_t colour, const CFDrawContext& context,
                  bool centred);
void DrawMyTime(const KDuration& time, int16_t scale, int16_t h, int16_t v, int16_t colour,
                const CFDrawContext& context, bool centred);

// The number a time field edits.
enum FieldSelectionT : int16_t { kFieldMinutes = 1, kFieldSeconds = 2, kFieldFrames = 3 };

// A time held as three numbers and edited key by key: arrows move between the numbers and step the
// selected one with carries, digits fill it two at a time. Keys that would take the minutes out of 0 to
// 99 beep and change nothing.
class CTimeDialogTextCore {
public:
    static constexpr int32_t kDefaultScale = 75;
    static constexpr int32_t kMaxMinutes = 99;
    static constexpr uint32_t kDigitPauseTicks = 60;  // a longer pause starts a new number

    CTimeDialogTextCore() = default;
    virtual ~CTimeDialogTextCore() = default;

    // The time the three numbers give; the sign is not applied.
    virtual KDuration GetTimeValue() const;
    // One frame at the scale.
    virtual KDuration GetDTimeValue() const;
    // False when the time is the present one.
    virtual bool SetTimeValue(const KDuration& time);
    virtual void SetTimeFields(const KDuration& time);
    virtual void SetFieldSelection(FieldSelectionT field) { fFieldSelection = field; }
    virtual void InitTimeValue(const KDuration& time, int32_t scale, bool editable);
    // True when the value changed. Does nothing unless editable.
    virtual bool KeyDown(char key);
    virtual TCFString GetTextString() const { return fText; }
    virtual void GetTextSelection(int16_t* start, int16_t* end) const;
    virtual bool WantsClose() const { return fWantsClose; }
    virtual bool IsEditable() const { return fEditable; }
    virtual void UpdateSelection();
    virtual void FitToOptimalSize();
    // Rebuilds the text, shows it, sends the view's command and selects the current number again.
    virtual void CalcTimeString();
    virtual void SetTextString(const TCFString& text);
    virtual void SetTextSelection(int32_t start, int32_t end);
    void SetEditTextView(const CHIView& view);

    FieldSelectionT GetFieldSelection() const { return fFieldSelection; }
    int32_t GetMinutes() const { return fMinutes; }
    int32_t GetSeconds() const { return fSeconds; }
    int32_t GetFrames() const { return fFrames; }
    int32_t GetTimeScale() const { return fTimeScale; }
    bool IsNegative() const { return fNegative; }

    // Key codes.
    static constexpr char kEnterKey = 3;
    static constexpr char kTabKey = 9;
    static constexpr char kReturnKey = 13;
    static constexpr char kEscapeKey = 27;
    static constexpr char kLeftArrowKey = 28;
    static constexpr char kRightArrowKey = 29;
    static constexpr char kUpArrowKey = 30;
    static constexpr char kDownArrowKey = 31;

private:
    bool StepSelected(int delta);
    bool TypeDigit(int digit);

    CHIView fView;
    TCFString fText;
    int32_t fTimeScale = kDefaultScale;
    int32_t fMinutes = 0;
    int32_t fSeconds = 0;
    int32_t fFrames = 0;
    bool fRestart = true;
    uint32_t fLastDigitTime = 0;
    bool fWantsClose = false;
    bool fEditable = false;
    bool fNegative = false;
    int16_t fSelectionStart = 0;
    int16_t fSelectionEnd = 0;
    FieldSelectionT fFieldSelection = kFieldMinutes;
};

// A time field: binds a core to an edit field of a dialog so that the user edits one of the three
// numbers at a time. The field itself never inserts characters; every new text is sent as the view's
// command. It lives as long as its view.
class CTimeDialogTextAttachment : public HIViewAttachment {
public:
    static constexpr uint32_t kSignature = 0x54445441;  // 'TDTA'

    explicit CTimeDialogTextAttachment(const CHIView& view);
    ~CTimeDialogTextAttachment() override;

    OSStatus ProcessOtherEvent(views::HICallRef call, TCarbonEvent& event) override;
    // With focus, the view takes the keyboard and the field is editable; without, it is read-only.
    virtual void InitTimeValue(const KDuration& time, int32_t scale, bool focus);
    virtual bool SetTimeValue(const KDuration& time);
    virtual KDuration GetTimeValue() const;
    // The number to edit, from the next selection update.
    virtual void SetCurrSelection(FieldSelectionT field);
    virtual void SetValueMessage(int32_t message) { fValueMessage = message; }
    virtual int32_t GetValueMessage() const { return fValueMessage; }
    virtual OSStatus HandleKeyDown(TCarbonEvent& event);
    virtual OSStatus HandleClick(TCarbonEvent& event);

    CTimeDialogTextCore& GetCore() { return fCore; }
    const CTimeDialogTextCore& GetCore() const { return fCore; }

private:
    CTimeDialogTextCore fCore;
    int32_t fValueMessage = 0;
};
