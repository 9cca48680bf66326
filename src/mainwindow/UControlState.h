#pragma once

class CControl;
class QWidget;

// Enables or disables a control of a dialog, shown at once even while its window is not the active one
// (a dialog that is being prepared, or answered without being shown).
void SetControlEnabled(CControl* control, bool enable);
// Whether the control is enabled, whatever the state of its window.
bool IsControlEnabled(const CControl* control);
// Gives the widget the keyboard once its window is up, after the dialog has chosen its first field.
void FocusOnceShown(QWidget* widget);
