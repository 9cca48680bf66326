#pragma once

#include "core/types/TCFString.h"

#include <cstdint>

class QDialog;
class QEvent;

// The buttons and placement of a standard alert.
struct AlertStdCFStringAlertParamRec {
    bool movable = false;
    bool helpButton = false;
    TCFString defaultText;  // empty: "OK"
    TCFString cancelText;   // empty: no cancel button
    TCFString otherText;    // empty: no other button
    int16_t defaultButton = 1;
    int16_t cancelButton = 0;
    uint16_t position = 0;
};

constexpr int16_t kAlertStopAlert = 0;
constexpr int16_t kAlertNoteAlert = 1;
constexpr int16_t kAlertCautionAlert = 2;
constexpr int16_t kAlertPlainAlert = 3;

constexpr int16_t kAlertStdAlertOKButton = 1;
constexpr int16_t kAlertStdAlertCancelButton = 2;
constexpr int16_t kAlertStdAlertOtherButton = 3;

struct UStandardAlerts {
    // A caller's look at the alert's events before the alert handles them.
    class Filter {
    public:
        virtual ~Filter() = default;
        // True when it handled the event; it may set the item hit (a standard button number).
        virtual bool FilterEvent(QDialog* dialog, QEvent* event, int16_t* itemHit) = 0;
    };

    // Main thread. Answers the standard button chosen: 1 default, 2 cancel, 3 other.
    static int16_t StandardAlert(int16_t alertType, const TCFString& message, const TCFString& explanation,
                                 bool hasCancel, const AlertStdCFStringAlertParamRec* params,
                                 bool cancelIsDefault, uint16_t position, Filter* filter);
    static int16_t StandardAlertCustomButtons(int16_t alertType, const TCFString& message,
                                              const TCFString& explanation, const TCFString& defaultText,
                                              bool hasCancel, const TCFString& cancelText,
                                              int16_t defaultButton, int16_t cancelButton,
                                              const TCFString& otherText, unsigned char helpButton,
                                              uint16_t position, Filter* filter);
};
