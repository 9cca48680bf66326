#pragma once

#include "views/compositions/TQuartzComposerView.h"

#include <functional>

// The switch that pauses the encoder. The views do not know the encoder; the program installs its
// switch at start-up, and until it does the pause button is shown inactive.
struct UEncoderPauseSwitch {
    std::function<bool()> isPaused;
    std::function<void(bool)> setIsPaused;

    static void Install(UEncoderPauseSwitch pauseSwitch);
    static const UEncoderPauseSwitch* Installed();
};

// The burn-progress view: plays the progress composition and makes the buttons it draws work. It
// learns where the composition put each button, shows their pressed, normal and inactive looks
// through the composition's inputs, and does what each does: cancel sends the cancel-burn command up
// the command chain, pause pauses or resumes the encoder, turbo opens the page of the hardware
// encoder.
class TZivaProgressView : public TQuartzComposerView {
public:
    static constexpr const char* kClassID = "com.marvok.hif.TZivaProgressView";
    static constexpr ControlKind kControlKind{uint32_t(platform::FourCharCode("Marv")),
                                              uint32_t(platform::FourCharCode("QzBu"))};
    static constexpr uint32_t kCancelBurnCommand = 25087;
    static constexpr int16_t kButtonPart = 10;
    // Button looks, as the composition takes them.
    static constexpr int kLookInactive = 0;
    static constexpr int kLookNormal = 1;
    static constexpr int kLookPressed = 2;
    // Texts of string list 8162, and where the turbo page is named.
    static constexpr int16_t kProgressStrings = 8162;
    static constexpr int16_t kCaptionText = 3;
    static constexpr int16_t kPauseText = 6;
    static constexpr int16_t kResumeText = 7;
    static constexpr int16_t kLinkStrings = 8117;
    static constexpr int16_t kTurboPageText = 114;

    explicit TZivaProgressView(QWidget* view);

    // The width that composition x values are mapped onto (the progress pane's width); measures the
    // three buttons. Failures are swallowed.
    void InitializeButtons(float width);
    void SetAbortButton();
    void SetPauseButton();
    void SetTurboButton();
    void DeactivateCancelZivaButton();
    void DeactivatePauseEncodeButton();
    void SetTurboAvailable(bool available) { fTurboAvailable = available; }

    int16_t HitTest(const CGPoint& where) override;
    OSStatus Track(TCarbonEvent& event, int16_t* outPart) override;

    // The rectangles of the buttons in view coordinates.
    Rect CancelRect() const;
    Rect PauseRect() const;
    Rect TurboRect() const;
    bool IsAbortPressed() const { return fAbortPressed; }
    bool IsCancelDeactivated() const { return fCancelDeactivated; }
    bool IsPauseDeactivated() const
    {
        return fPauseDeactivated || UEncoderPauseSwitch::Installed() == nullptr;
    }

    // A composition x value as a view x coordinate for the scale width.
    static int32_t MapX(double value, float width);
    // Who opens the turbo page; the desktop's browser unless replaced (tests).
    static void SetURLOpener(std::function<void(const TCFString&)> opener);

private:
    enum class Button { kNone, kCancel, kPause, kTurbo };
    int32_t MappedOutput(const char* key);
    int32_t MappedInput(const char* key);
    void SetLook(const char* key, int look);
    Button ButtonAt(const CGPoint& where) const;
    void Follow(const CGPoint& where);
    void Release();

    float fButtonScaleWidth = 0;
    bool fAbortPressed = false;
    bool fCancelDeactivated = false;
    int32_t fCancelLeft = 0;
    int32_t fCancelRight = 0;
    bool fPauseDeactivated = false;
    int32_t fPauseLeft = 0;
    int32_t fPauseRight = 0;
    bool fTurboAvailable = false;
    int32_t fTurboLeft = 0;
    int32_t fTurboRight = 0;
    // The press being followed, and whether the mouse is over its button now.
    Button fPressed = Button::kNone;
    bool fInside = false;
};
