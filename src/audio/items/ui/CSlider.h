#pragma once

#include "core/types/LongRect.h"
#include "framework/views/CGraphicsWorld.h"
#include "framework/views/CPane.h"

#include <cstdint>
#include <memory>

// The 'SLID' resource of a picture slider: the background and indicator pictures and the insets of
// the indicator's travel, six big-endian 16-bit values.
struct tSliderInfoResource {
    int16_t backgroundPicture = 0;
    int16_t indicatorPicture = 0;
    int16_t unused1 = 0;
    int16_t unused2 = 0;
    int16_t hInset = 0;
    int16_t vInset = 0;

    static constexpr size_t kSize = 12;
    // Resource "data/SLID/<id>"; -192 when missing, -50 when short.
    static tSliderInfoResource Load(int16_t id);
};

// A slider drawn from two pictures: an indicator that travels along a background, composed off screen.
// Value 0 puts the indicator at the top or left end, the maximum at the other; below 0 it is not drawn.
class CSlider : public CPane {
public:
    // Broadcast while the user drags the indicator: its press, each new value, its release.
    static constexpr int32_t kSliderMoved = 0x42555232;     // 'BUR2'
    static constexpr int32_t kSliderPressed = 0x42555233;   // 'BUR3'
    static constexpr int32_t kSliderReleased = 0x42555234;  // 'BUR4'

    CSlider();
    ~CSlider() override;

    void ISlider(CView* enclosure, CBureaucrat* supervisor, int16_t h, int16_t v, int16_t sliderId);
    void DoClick(Point hitPt, int16_t modifierKeys, int32_t when) override;
    void Draw(Rect* area) override;

    virtual void CalcIndicatorRect(Rect* rect) const;
    // Clamps to 0 to the maximum; answers the new value minus the old one.
    virtual int32_t SetSlider(int32_t value);
    virtual void SetSliderMax(int32_t maximum);
    virtual void AllocateBuffers(const tSliderInfoResource& info);

    int32_t GetValue() const { return fValue; }
    int32_t GetMaximum() const { return fMax; }
    int16_t GetTravel() const { return fTravel; }
    bool IsVertical() const { return fVertical; }
    int16_t GetVInset() const { return fVInset; }
    int16_t GetHInset() const { return fHInset; }

protected:
    // Redraws the union of two indicator rectangles, when they differ.
    void RedrawIndicatorChange(const Rect& before, const Rect& after);
    // Sets the value without clamping (-1 takes the indicator off).
    void SetRawValue(int32_t value) { fValue = value; }

    bool fOwnsBuffers = true;
    CGraphicsWorld* fBackground = nullptr;
    CGraphicsWorld* fIndicator = nullptr;
    CGraphicsWorld* fComposite = nullptr;
    int32_t fValue = 0;
    int32_t fMax = 100;
    int16_t fTravel = 0;
    bool fVertical = false;
    int16_t fIndicatorLength = 0;
    int16_t fVInset = 0;
    int16_t fHInset = 0;
};
