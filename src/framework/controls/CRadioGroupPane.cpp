/*
 * Tracks the one radio that is on through the broadcasts of its providers. A radio announcing
 * value 1 becomes the current one and the one before is set to 0; SetStationID does the same
 * switch from code, by id. The pointer is not owning, so it is cleared when the current radio
 * announces its disposal.
 */
#include "framework/controls/CRadioGroupPane.h"

#include "framework/controls/CControl.h"
#include "framework/controls/CRadioControl.h"
#include "framework/views/CWindow.h"

CRadioGroupPane::CRadioGroupPane() = default;

CRadioGroupPane::~CRadioGroupPane() = default;

void CRadioGroupPane::IRadioGroupPane(CView* enclosure, CBureaucrat* supervisor, int16_t width,
                                      int16_t height, int16_t hEncl, int16_t vEncl, SizingOption hSizing,
                                      SizingOption vSizing)
{
    IPane(enclosure, supervisor, width, height, hEncl, vEncl, hSizing, vSizing);
    SetWantsClicks(true);
}

void CRadioGroupPane::IViewTemp(CView* enclosure, CBureaucrat* supervisor, const uint8_t* data, size_t length)
{
    CPane::IViewTemp(enclosure, supervisor, data, length);
    fCurrentRadio = nullptr;
    SetWantsClicks(true);
}

void CRadioGroupPane::ProviderChanged(CCollaborator* provider, int32_t reason, void* info)
{
    if (auto* radio = dynamic_cast<CRadioControl*>(provider)) {
        if (reason == kControlValueChanged && *static_cast<int16_t*>(info) == 1 && radio != fCurrentRadio) {
            // The new radio is recorded before the old one is turned off, because SetValue(0) can
            // broadcast back into this method; a value of 0 is then ignored. With A on and B
            // announcing 1, B becomes current and A goes to 0.
            CRadioControl* previous = fCurrentRadio;
            fCurrentRadio = radio;
            if (previous != nullptr)
                previous->SetValue(0);
        } else if (reason == kRadioControlDisposing && radio == fCurrentRadio) {
            fCurrentRadio = nullptr;
        }
    }
    CPane::ProviderChanged(provider, reason, info);
}

void CRadioGroupPane::SetStationID(int32_t id)
{
    // Asking for the radio that is already current changes nothing and announces nothing.
    if (fCurrentRadio != nullptr && fCurrentRadio->GetID() == id)
        return;
    if (fCurrentRadio != nullptr)
        fCurrentRadio->SetValue(0);
    // The radios are the group's dependents' providers, wherever they sit in the window.
    CView* view = FindViewByID(id);
    if (view == nullptr && GetWindow() != nullptr)
        view = GetWindow()->FindViewByID(id);
    // An id that is not found, or belongs to another kind of view, gives null: the old radio is
    // off by now and GetStationID answers 0.
    auto* radio = dynamic_cast<CRadioControl*>(view);
    if (radio != nullptr)
        radio->SetValue(1);
    // Set here as well, so the result holds even if the radio is not linked to this pane as a
    // provider.
    fCurrentRadio = radio;
}

int32_t CRadioGroupPane::GetStationID() const
{
    return fCurrentRadio != nullptr ? fCurrentRadio->GetID() : 0;
}
