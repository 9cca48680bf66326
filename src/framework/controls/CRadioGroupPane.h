#pragma once

#include "framework/views/CPane.h"

class CRadioControl;

// Knows which of its radio buttons is on, as their dependent (whoever builds the group links them),
// and turns one on by its pane id.
class CRadioGroupPane : public CPane {
public:
    CRadioGroupPane();
    ~CRadioGroupPane() override;

    void IRadioGroupPane(CView* enclosure, CBureaucrat* supervisor, int16_t width, int16_t height,
                         int16_t hEncl, int16_t vEncl, SizingOption hSizing, SizingOption vSizing);
    void IViewTemp(CView* enclosure, CBureaucrat* supervisor, const uint8_t* data, size_t length) override;

    virtual void SetStationID(int32_t id);
    // The pane id of the radio that is on; 0 for none.
    virtual int32_t GetStationID() const;
    CRadioControl* GetCurrentRadio() const { return fCurrentRadio; }

    void ProviderChanged(CCollaborator* provider, int32_t reason, void* info) override;

private:
    CRadioControl* fCurrentRadio = nullptr;
};
