/*
 * Shows a transport icon code on a skinned button: a new code or a newly adopted button runs
 * IconCodeChanged, which looks the code up once and sets picture, enabled state and highlight
 * together.
 */
#include "videodisc/ui/V6CameraTransportButton.h"

#include "videodisc/dv/FWDV_TransportIcons.h"

V6CameraTransportButton::V6CameraTransportButton(FWDV_TransportConsole::IconCode icon, CHIView button)
    : fButton(std::move(button)), fIcon(icon)
{
    IconCodeChanged();
}

void V6CameraTransportButton::SetIcon(const FWDV_TransportConsole::IconCode& icon)
{
    if (icon == fIcon)
        return;
    fIcon = icon;
    IconCodeChanged();
}

void V6CameraTransportButton::SetActiveState(bool active)
{
    // Lasts only until the next IconCodeChanged, which sets the enabled state from the icon's look
    // again.
    if (fButton)
        fButton.SetEnabled(active);
}

void V6CameraTransportButton::SetButton(const CHIView& button)
{
    fButton = button;
    IconCodeChanged();
}

void V6CameraTransportButton::IconCodeChanged()
{
    if (!fButton)
        return;
    const FWDV_TransportIconLook look = LookOfTransportIcon(fIcon);
    fButton.SetDescriptor(TCFString(look.image));
    fButton.SetEnabled(look.enabled);
    fButton.Hilite(look.pressed ? kPressedPart : 0);
    fButton.Invalidate();
}
