#pragma once

#include "mainwindow/IBurnProgressComposition.h"

class TQuartzComposerView;

// The view toolkit's composition view behind the progress view's composition seam. The view belongs
// to the window; this only passes inputs and outputs on.
class CQuartzProgressComposition : public IBurnProgressComposition {
public:
    explicit CQuartzProgressComposition(TQuartzComposerView* view) : fView(view) {}

    void SetStringInput(const char* key, const TCFString& value) override;
    void SetNumberInput(const char* key, double value) override;
    TCFString GetStringInput(const char* key) const override;
    std::optional<double> GetNumberOutput(const char* key) const override;
    void SpendTime() override;
    // Only the burn-progress view has a turbo button.
    void SetTurboButtonEnabled(bool enabled) override;

    TQuartzComposerView* GetView() const { return fView; }

private:
    TQuartzComposerView* fView = nullptr;
};
