#pragma once

#include "core/threads/LPeriodical.h"
#include "views/hiview/TViewRegistrar.h"

#include <QFont>

// The clickable title bar of a folding options area: a click folds the area in or out with an eased
// animation, by resizing the panel that holds the title and the options. Its command is its own.
class V6DrawerTitle : public TViewPlus, public LPeriodical {
public:
    static constexpr const char* kClassID = "com.belka.fwk.V6DrawerTitle";
    static constexpr ControlKind kControlKind{uint32_t(platform::FourCharCode("Belk")),
                                              uint32_t(platform::FourCharCode("V6Dt"))};
    static constexpr double kStepSeconds = 1.0 / 30;

    explicit V6DrawerTitle(QWidget* view);
    ~V6DrawerTitle() override;

    virtual bool OptionsShouldBeVisible() const { return fOptionsShouldBeVisible; }
    virtual void SetOptionsShouldBeVisible(bool visible, bool animate);
    virtual void SetFullOptionsHeight(float height, bool animate);
    void SpendTime(const EventRecord& event) override;
    virtual void SetOptionsHeightNow(float height);
    // The lowest bottom edge of the options view's subviews, plus a margin; 0 when it has none.
    static float CalculateFullOptionsHeightFromOptionsView(const CHIView& optionsView);

    int16_t HitTest(const CGPoint& where) override;
    void InitializeSelf(TCarbonEvent& event) override;
    void Draw(const QRegion& region, CGContext* context) override;
    OSStatus ProcessHICommand(HICommandExtended& command, views::HICallRef call,
                              TCarbonEvent& event) override;

    float FullOptionsHeight() const { return fFullOptionsHeight; }
    // The height the options have now: the panel's less the title's.
    float CurrentOptionsHeight() const;
    const TCFString& Title() const { return fTitle; }

private:
    TCGImage fBackgroundImage;
    TCGImage fIconImage;
    TCFString fTitle;
    QFont fTitleFont;
    bool fOptionsShouldBeVisible = true;
    float fFullOptionsHeight = 0;
};
