#pragma once

#include "views/attachments/HIViewAttachment.h"
#include "views/graphics/Colors.h"

#include <functional>
#include <optional>

// Makes any view a colour well: the view draws itself, then the colour inset by 4 points over it; its
// command opens the colour picker. A confirmed pick redraws the view and lets the command travel on
// to the window, which reads the colour; a cancel consumes the command.
class HIColorWellAttachment : public HIViewAttachment {
public:
    static constexpr uint32_t kSignature = uint32_t(platform::FourCharCode("CoWe"));
    static constexpr float kSwatchInset = 4;

    explicit HIColorWellAttachment(const CHIView& view);

    OSStatus ProcessOtherEvent(views::HICallRef call, TCarbonEvent& event) override;
    const TRGBColor& GetWellColor() const { return fWellColor; }
    void SetWellColor(const TRGBColor& colour);
    const TCFString& GetPrompt() const { return fPrompt; }
    void SetPrompt(const TCFString& prompt) { fPrompt = prompt; }

protected:
    virtual OSStatus DoDraw(views::HICallRef call, TCarbonEvent& event);
    virtual OSStatus DoCommandProcess(views::HICallRef call, TCarbonEvent& event);

private:
    TRGBColor fWellColor{1.0f, 1.0f, 1.0f, 1.0f};
    TCFString fPrompt;
};

class UColorPicker {
public:
    // Answers the picked colour, or nothing when the person cancels. Tests install their own; without
    // one the desktop's colour dialog asks.
    using Answerer =
        std::function<std::optional<QColor>(const QColor& start, CGPoint where, const TCFString& prompt)>;
    static void SetAnswerer(Answerer answerer);

    static HIColorWellAttachment* MakeColorWell(const CHIView& view) { return GetColorWellAttachment(view); }
    // The view's well, made (and the view redrawn) when it has none. Never null.
    static HIColorWellAttachment* GetColorWellAttachment(const CHIView& view);
    static void SetWellPrompt(const CHIView& view, const TCFString& prompt);
    static TRGBColor GetWellColor(const CHIView& view);
    static void SetWellColor(const CHIView& view, const TRGBColor& colour);
    // The picker starts from the colour at 16 bits per component; a confirmed colour comes back
    // opaque. A cancel leaves the colour as it was and answers false.
    static bool PickColor(TRGBColor& colour, CGPoint where, const TCFString& prompt);
};
