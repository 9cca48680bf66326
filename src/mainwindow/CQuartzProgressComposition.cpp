/*
 * Forwards named inputs, outputs and drawing requests to a composition view, wrapping plain keys
 * and numbers in the types the view takes. The view is not owned and is used without a null test,
 * so it must exist for as long as these calls are made.
 */
#include "mainwindow/CQuartzProgressComposition.h"

#include "core/types/TCFType.h"
#include "views/compositions/TQuartzComposerView.h"
#include "views/compositions/TZivaProgressView.h"

void CQuartzProgressComposition::SetStringInput(const char* key, const TCFString& value)
{
    fView->SetStringValueForInputKey(value, TCFString(key));
}

void CQuartzProgressComposition::SetNumberInput(const char* key, double value)
{
    fView->SetNumberValueForInputKey(TCFNumber(value), TCFString(key));
}

TCFString CQuartzProgressComposition::GetStringInput(const char* key) const
{
    TCFString value;
    fView->GetStringValueForInputKey(TCFString(key), &value);
    return value;
}

std::optional<double> CQuartzProgressComposition::GetNumberOutput(const char* key) const
{
    TCFNumber number;
    fView->GetNumberValueForOutputKey(TCFString(key), &number);
    double value = 0;
    // An empty result lets the caller tell an unreadable number from a real 0.
    if (!number.GetValueAs(kCFNumberDoubleType, &value))
        return std::nullopt;
    return value;
}

void CQuartzProgressComposition::SpendTime()
{
    fView->RenderAndDraw();
}

void CQuartzProgressComposition::SetTurboButtonEnabled(bool enabled)
{
    // Other composition views fail the cast and the call does nothing.
    if (auto* progress = dynamic_cast<TZivaProgressView*>(fView))
        progress->SetTurboAvailable(enabled);
}
