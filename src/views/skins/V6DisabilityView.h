#pragma once

#include "views/hiview/TViewRegistrar.h"

// A transparent view laid over controls that must not be used: a click on it only beeps.
class V6DisabilityView : public TViewPlus {
public:
    static constexpr const char* kClassID = "com.belka.fwk.V6DisabilityView";
    static constexpr ControlKind kControlKind{uint32_t(platform::FourCharCode("Belk")),
                                              uint32_t(platform::FourCharCode("V6Dv"))};

    explicit V6DisabilityView(QWidget* view) : TViewPlus(view, false) {}
    // It covers the views below it, so a press reaches it, beeps, and goes no further.
    OSStatus Track(TCarbonEvent& event, int16_t* outPart) override;
};
