#pragma once

#include "audio/items/ui/CSlider.h"
#include "core/types/TCFString.h"

#include <cstdint>

class CGainSetter;

// One channel's gain as a vertical slider in decibels. Coarse: +12 dB at the top to -96 dB at the
// bottom in steps of 1 dB. Fine (Alt held when the popup opened, or pressed during the drag): 10.8 dB
// below a reference in steps of 0.1 dB; a gain outside the scale puts the slider off it, reading the
// gain's own decibels.
class CGainSlider : public CSlider {
public:
    static constexpr int16_t kLeftSliderID = 300;
    static constexpr int16_t kRightSliderID = 301;
    static constexpr double kTopDecibels = 12.0;
    static constexpr double kBottomDecibels = -96.0;
    static constexpr int16_t kNumberBand = 13;

    CGainSlider() = default;
    ~CGainSlider() override;

    // Takes the Alt key (fine) and the Ctrl key (move together) as they are now.
    void IGainSlider(CView* enclosure, CBureaucrat* supervisor, int16_t h, int16_t v, bool left,
                     CGainSetter* setter);
    void Draw(Rect* area) override;
    void AllocateBuffers(const tSliderInfoResource& info) override;
    // The number of the present gain follows the indicator, also when the slider itself is dragged.
    int32_t SetSlider(int32_t value) override;

    virtual void DrawNumbers();
    // Moves by steps of the scale; in fine mode the gain may leave the scale and come back.
    virtual void SetSliderDiff(int32_t steps);
    virtual double GetDbOldValue() const;
    virtual double GetDbValue() const;
    // Places the slider on the decibels, with the fine scale's reference.
    virtual void InitDbValue(double decibels, double reference);
    virtual void RestoreOldValue();
    // From the coarse scale onto the fine one with that reference, at the decibels it reads now.
    void ChangeToFine(double reference);
    // Follows the mouse while the button is down. False with `next` = the partner when the pointer
    // went into the partner; else true when it came up in this slider's zone or the link zone.
    virtual bool MouseUpInSlider(CGainSlider** next);

    void SetPartner(CGainSlider* partner) { fPartner = partner; }
    CGainSlider* GetPartner() const { return fPartner; }
    void CalcZones();
    bool IsFine() const { return fFine; }
    void SetModes(bool fine, bool moveTogether)
    {
        fFine = fine;
        fMoveTogether = moveTogether;
    }
    bool IsLeft() const { return fLeft; }
    double GetReference() const { return fReference; }
    int32_t GetOldValue() const { return fOldValue; }
    // The present value and decibels become the ones a release outside restores.
    void KeepPresentAsOld();
    const Rect& GetOwnZone() const { return fOwnZone; }
    const Rect& GetLinkZone() const { return fLinkZone; }

    // Decibels of a linear gain (-96 for none) and back.
    static double GainToDb(double gain);
    static double DbToGain(double decibels);
    // The value of decibels on the scale; may lie outside 0 to the maximum.
    int32_t ValueOfDb(double decibels) const;
    double DbOfValue(int32_t value) const;

    // The worlds shared by every left and every right slider, kept for the rest of the run.
    static inline CGraphicsWorld* cLeftColorSlider = nullptr;
    static inline CGraphicsWorld* cLeftColorIndicator = nullptr;
    static inline CGraphicsWorld* cLeftColorBuffer = nullptr;
    static inline CGraphicsWorld* cRightColorSlider = nullptr;
    static inline CGraphicsWorld* cRightColorIndicator = nullptr;
    static inline CGraphicsWorld* cRightColorBuffer = nullptr;

private:
    // Takes the slider off the scale at the decibels.
    void GoOffScale(double decibels);
    void SetDbOn(double decibels);
    // Onto the scale at that value, from on or off it.
    void PutOnScale(int32_t value);

    bool fDrawing = false;  // inside Draw, where the numbers are painted
    CGainSlider* fPartner = nullptr;
    double fReference = kTopDecibels;
    double fCurrentDb = 0;
    double fOldDb = 0;
    CGainSetter* fSetter = nullptr;
    bool fFine = false;
    bool fMoveTogether = false;
    bool fLeft = false;
    int32_t fOldValue = 0;
    Rect fOwnZone{};
    Rect fLinkZone{};
    Rect fPartnerZone{};
};
