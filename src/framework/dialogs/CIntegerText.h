#pragma once

#include "framework/dialogs/CDialogText.h"

// A dialog field for a whole number within a range.
class CIntegerText : public CDialogText {
public:
    CIntegerText();
    ~CIntegerText() override;

    void IIntegerText(CView* enclosure, CBureaucrat* supervisor, int16_t width, int16_t height, int16_t hEncl,
                      int16_t vEncl, SizingOption hSizing, SizingOption vSizing, int16_t lineWidth = -1);
    // After CDialogText's: minimum (32 bits at 54), maximum (58; equal to the minimum: the full range),
    // the default value (62) and show range (16 bits at 66).
    void IViewTemp(CView* enclosure, CBureaucrat* supervisor, const uint8_t* data, size_t length) override;

    virtual void SpecifyRange(int32_t minimum, int32_t maximum);
    // An empty field then means the default, and is not required.
    virtual void SpecifyDefaultValue(int32_t value);
    // Keeps the text before when the value does not validate.
    virtual void SetIntValue(int32_t value);
    virtual int32_t GetIntValue() const;
    virtual void ConvertToInteger(int32_t* value, bool* valid) const;

    int32_t GetMinimum() const { return fMinimum; }
    int32_t GetMaximum() const { return fMaximum; }
    bool ShowsRange() const { return fShowRange; }

    bool Validate() override;

protected:
    QValidator* MakeValidator(QObject* parent) override;

private:
    int32_t fMinimum = std::numeric_limits<int32_t>::min();
    int32_t fMaximum = std::numeric_limits<int32_t>::max();
    int32_t fDefaultValue = 0;
    bool fShowRange = false;
};

// The rule of integer fields: an optional sign and digits, within 32 bits. Empty text is not a number.
bool ParseDialogInteger(const QString& text, int32_t* value);
