#pragma once

#include "core/types/LBroadcaster.h"
#include "views/attachments/HIViewAttachment.h"

// Tells listeners when the text of an edit field has changed through typing or input methods; the
// parameter is the field. A message of 0 never broadcasts.
class HIEditTextBroadcaster : public HIViewAttachment, public LBroadcaster {
public:
    static constexpr uint32_t kSignature = uint32_t(platform::FourCharCode("edBc"));
    HIEditTextBroadcaster(const CHIView& field, int32_t message);
    OSStatus ProcessOtherEvent(views::HICallRef call, TCarbonEvent& event) override;

private:
    int32_t fMessage = 0;
};

// Tells listeners the control's value (a pointer to it is the parameter) when a chosen event happens,
// a hit by default; the control's own handling goes on.
class HIViewBroadcaster : public HIViewAttachment, public LBroadcaster {
public:
    static constexpr uint32_t kSignature = uint32_t(platform::FourCharCode("vwBc"));
    HIViewBroadcaster(const CHIView& view, int32_t message);
    virtual void AddOneType(uint32_t eventClass, uint32_t eventKind);
    OSStatus ProcessOtherEvent(views::HICallRef call, TCarbonEvent& event) override;

private:
    int32_t fMessage = 0;
};

// Makes a static text take clicks over its whole bounds, so that it acts as a button.
class CHIStaticTextClickerAttachment : public HIViewAttachment {
public:
    static constexpr uint32_t kSignature = uint32_t(platform::FourCharCode("stCl"));
    explicit CHIStaticTextClickerAttachment(const CHIView& text);
    OSStatus ProcessOtherEvent(views::HICallRef call, TCarbonEvent& event) override;
    virtual OSStatus ProcessControlHitTest(TCarbonEvent& event);
};

// Gives a static text its clicker once.
class CHIClickableStaticText {
public:
    explicit CHIClickableStaticText(const CHIView& text);

private:
    CHIView fText;
};
