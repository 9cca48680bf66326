#pragma once

#include "views/hiview/TViewRegistrar.h"

#include <QElapsedTimer>
#include <QRegion>
#include <QTimer>

#include <memory>

// A push button drawn from skin images named after its title: "<title>.active.png", ".rollover",
// ".mousedown" and ".disabled", and an optional ".clickmask" whose dark and transparent pixels give its
// clickable shape (otherwise the active face's). The title itself is not drawn. A button can act on
// the press, repeat a command while it is held, send a command when its pressed look changes, and stay
// pressed after a click. The sibling with the button's signature and id + 1 can be its caption.
class V6Button : public TViewPlus {
public:
    static constexpr const char* kClassID = "com.belka.fwk.V6Button";
    static constexpr ControlKind kControlKind{uint32_t(platform::FourCharCode("Belk")),
                                              uint32_t(platform::FourCharCode("V6Bu"))};
    static constexpr int16_t kButtonPart = 10;
    static constexpr int16_t kDisabledPart = 254;
    static constexpr int16_t kInactivePart = 255;
    // Ticks of 1/60 s a press lasts before the track command starts and the hilite command may go.
    static constexpr int32_t kTrackDelay = 30;
    static constexpr int32_t kHiliteDelay = 30;

    explicit V6Button(QWidget* view);
    ~V6Button() override;

    int16_t HitTest(const CGPoint& where) override;
    void VisibilityChanged() override;
    void TitleChanged() override;
    void Draw(const QRegion& region, CGContext* context) override;
    OSStatus GetRegion(int16_t part, QRegion& region) override;
    OSStatus Track(TCarbonEvent& event, int16_t* outPart) override;
    void InitializeSelf(TCarbonEvent& event) override;
    OSStatus GetOptimalSizeSelf(CGSize* outSize, float* outBaseline) override;
    void HandleMouseEntered(views::HICallRef, TCarbonEvent&, void*) override;
    void HandleMouseExited(views::HICallRef, TCarbonEvent&, void*) override;
    // The click region in the window content's coordinates.
    QRegion GetMouseTrackingRgn() const;
    using TViewPlus::GetMouseTrackingRgn;

    void SetImmediateAction(bool immediate) { fImmediateAction = immediate; }
    void SetTrackCommand(uint32_t command) { fTrackCommand = command; }
    void SetHiliteCommand(uint32_t command) { fHiliteCommand = command; }
    void SetIsSticky(bool sticky) { fIsSticky = sticky; }
    void LoadImages();
    TRect GetImageRect() const;
    // Finds the caption once; with `center` it is centred under the button and follows its visibility.
    void InitializeCaption(bool center, const ControlFontStyleRec* style);

    bool MouseInside() const { return fMouseInside; }
    const QRegion& ClickRegion() const { return fClickRegion; }
    const CHIView& Caption() const { return fCaptionView; }

protected:
    // Shows or takes away the rollover face.
    void SetMouseInside(bool inside);
    // The rollover face came or went.
    virtual void RolloverChanged(bool /*inside*/) {}

private:
    struct Press;
    void Pass();
    void FollowMouse(CGPoint where);
    void SendHiliteCommandWhenDue();
    int16_t EndPress();
    void UpdateRollover(CGPoint where);

    TCGImage fActiveImage;
    TCGImage fRolloverImage;
    TCGImage fMouseDownImage;
    TCGImage fDisabledImage;
    bool fMouseInside = false;
    QRegion fClickRegion;
    CHIView fCaptionView;
    bool fImmediateAction = false;
    uint32_t fTrackCommand = 0;
    int32_t fTrackDelay = kTrackDelay;
    uint32_t fHiliteCommand = 0;
    int32_t fHiliteDelay = kHiliteDelay;
    bool fIsSticky = false;
    std::unique_ptr<Press> fPress;
    std::unique_ptr<QObject> fHoverWatcher;
};

// The handle code outside the view configures a skinned button with.
class CV6Button {
public:
    explicit CV6Button(const CHIView& view) : fView(view) {}
    // The view's button; throws for a view of another class.
    V6Button* GetV6Button() const { return GetTViewFromControl<V6Button>(fView, true); }
    void SetImmediateAction(bool immediate) const { GetV6Button()->SetImmediateAction(immediate); }
    void SetTrackCommand(uint32_t command) const { GetV6Button()->SetTrackCommand(command); }
    void SetHiliteCommand(uint32_t command) const { GetV6Button()->SetHiliteCommand(command); }
    void SetIsSticky(bool sticky) const { GetV6Button()->SetIsSticky(sticky); }
    void InitializeCaption(bool center, const ControlFontStyleRec* style) const
    {
        GetV6Button()->InitializeCaption(center, style);
    }

private:
    CHIView fView;
};
