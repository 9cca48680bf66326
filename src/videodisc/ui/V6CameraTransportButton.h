#pragma once

#include "videodisc/dv/FWDV_Reader.h"
#include "views/hiview/CHIView.h"

// One skinned transport button of a camcorder row, driven by the icon codes of the camera's console:
// the code picks the button's skin pictures, its enabled state and its pressed look.
class V6CameraTransportButton : public FWDV_TransportConsole::Button {
public:
    // The highlight part of the pressed look.
    static constexpr int16_t kPressedPart = 10;

    explicit V6CameraTransportButton(FWDV_TransportConsole::IconCode icon, CHIView button = CHIView());

    FWDV_TransportConsole::IconCode GetIcon() const override { return fIcon; }
    // Redraws only when the code changes.
    void SetIcon(const FWDV_TransportConsole::IconCode& icon) override;
    // Nothing without a button.
    void SetActiveState(bool active) override;
    // Adopts a button and shows the code on it.
    void SetButton(const CHIView& button);
    const CHIView& GetButton() const { return fButton; }

private:
    void IconCodeChanged();

    CHIView fButton;
    FWDV_TransportConsole::IconCode fIcon;
};
