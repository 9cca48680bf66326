#pragma once

#include "framework/dialogs/CDialogText.h"

#include <limits>

// A dialog field for a decimal number within a range. The number is read from the start of the text,
// after blanks; what follows it is ignored ("2.5kg" reads as 2.5).
class CDoubleText : public CDialogText {
public:
    CDoubleText();
    ~CDoubleText() override;

    void IDoubleText(CView* enclosure, CBureaucrat* supervisor, int16_t width, int16_t height, int16_t hEncl,
                     int16_t vEncl, SizingOption hSizing, SizingOption vSizing, int16_t lineWidth = -1);

    virtual void SpecifyRange(double minimum, double maximum);
    virtual void SpecifyDefaultValue(double value);
    // The shortest text that reads back as the value, decimals kept; the text before stays when the
    // value does not validate.
    virtual void SetDoubleValue(double value);
    virtual double GetDoubleValue() const;
    virtual void ConvertToDouble(double* value, bool* valid) const;

    double GetMinimum() const { return fMinimum; }
    double GetMaximum() const { return fMaximum; }
    bool ShowsRange() const { return fShowRange; }

    bool Validate() override;

private:
    double fMinimum = -std::numeric_limits<double>::infinity();
    double fMaximum = std::numeric_limits<double>::infinity();
    double fDefaultValue = 0;
    bool fShowRange = false;
};

// Reads a number at the start of the text, as "%lf" does in the C locale; false when none.
bool ParseDialogDouble(const QString& text, double* value);
