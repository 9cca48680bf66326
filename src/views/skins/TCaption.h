#pragma once

#include "views/hiview/TViewRegistrar.h"

// A one-line label drawn with the theme's text, truncated with an ellipsis when asked ('trun': 0 at the
// end, 0x4000 in the middle, -1 never), with a companion icon kept 4 points left of its text as if the
// text were right-aligned.
class TCaption : public TViewPlus {
public:
    static constexpr const char* kClassID = "com.marvok.hif.TCaption";
    static constexpr ControlKind kControlKind{uint32_t(platform::FourCharCode("MaRv")),
                                              uint32_t(platform::FourCharCode("Capt"))};
    static constexpr float kIconGap = 4;

    explicit TCaption(QWidget* view) : TViewPlus(view, false) {}

    OSStatus SetData(uint32_t tag, int16_t part, const ControlDataValue& data) override;
    void TitleChanged() override;
    void BoundsChanged(uint32_t attributes, const TRect& before, const TRect& after) override;
    void Draw(const QRegion& region, CGContext* context) override;

    virtual void SetTruncatedTextIcon(const CHIView& icon);
    virtual void RepositionTruncatedTextIcon();

    int16_t TruncWhere() const { return fTruncWhere; }
    // The title as drawn in the bounds.
    TCFString ShownText() const;

private:
    int16_t fTruncWhere = -1;
    CHIView fTruncatedTextIcon;
};
