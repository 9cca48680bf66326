#pragma once

#include "views/hiview/TViewRegistrar.h"

// A label that draws its title on a filled, rounded box, for messages laid over other content. Its
// look comes from the nib: colours and alignment from control properties (creator 'Marv'), options
// from the control's value used as bits.
class TBoxedStaticText : public TViewPlus {
public:
    static constexpr const char* kClassID = "com.marvok.hif.TBoxedStaticText";
    static constexpr ControlKind kControlKind{uint32_t(platform::FourCharCode("MaRv")),
                                              uint32_t(platform::FourCharCode("BxST"))};
    // Option bits of the value.
    static constexpr uint32_t kExtendDown = 0x1;
    static constexpr uint32_t kExtendUp = 0x2;
    static constexpr uint32_t kExtendLeft = 0x4;
    static constexpr uint32_t kExtendRight = 0x8;
    static constexpr uint32_t kNoBox = 0x10;
    static constexpr uint32_t kAlignLeft = 0x20;
    static constexpr uint32_t kFontGroup = 0x40;
    static constexpr uint32_t kEmphasized = 0x80;
    static constexpr uint32_t kShadow = 0x100;
    static constexpr uint32_t kAlignRight = 0x200;
    static constexpr uint32_t kTextOnBoxTop = 0x400;
    static constexpr uint32_t kMiniFont = 0x800;
    static constexpr uint32_t kWholeBounds = 0x1000;
    static constexpr uint32_t kAlignmentClearMask = 0xADB6AB9A;
    static constexpr float kBoxCornerRadius = 6;
    static constexpr float kFadeWidth = 12;

    explicit TBoxedStaticText(QWidget* view) : TViewPlus(view, false) {}

    OSStatus Initialize(TCarbonEvent& event) override;
    int16_t HitTest(const CGPoint&) override { return 10; }
    // Reads the nib's properties; -5603 (no such property) when it gives no alignment.
    virtual OSStatus AwakeFromNib();
    void Draw(const QRegion& region, CGContext* context) override;

    const TRGBColor& TextColor() const { return fTextColor; }
    const TRGBColor& BoxColor() const { return fBoxColor; }
    // The theme font the option bits choose.
    static uint16_t ThemeFontOfOptions(uint32_t options);
    // The box's rectangle for a text of that size, in the view's own top-left coordinates.
    static TRect BoxRect(uint32_t options, const TRect& bounds, const TRect& text);

private:
    TRGBColor fTextColor{1.0f, 1.0f, 1.0f, 1.0f};
    TRGBColor fBoxColor{0.3f, 0.3f, 0.3f, 0.9f};
};
