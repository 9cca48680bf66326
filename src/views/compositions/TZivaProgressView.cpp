/*
 * Finds where the progress composition drew its buttons and turns mouse presses on them into
 * actions. The measuring methods read edges from the composition, scale them by fButtonScaleWidth
 * and keep them; the rectangle methods build hit areas from the kept values, so InitializeButtons
 * has to run before a press can land. HitTest decides whether a click counts, Track follows the
 * press through Follow and ends it in Release, and fPressed and fInside carry the state between
 * events. The pause switch and the URL opener are global, shared by every view.
 */
#include "views/compositions/TZivaProgressView.h"

#include "core/Log.h"
#include "core/ui/ULaunchUtils.h"

#include <optional>

namespace {

std::optional<UEncoderPauseSwitch> gPauseSwitch;

// Returned by reference so that SetURLOpener can replace it. Release calls it unchecked, so it
// must hold a callable.
std::function<void(const TCFString&)>& URLOpener()
{
    static std::function<void(const TCFString&)> opener = [](const TCFString& url) {
        UURLAccess::LaunchURL(url);
    };
    return opener;
}

// Minimum edges inside, maximum edges outside.
bool Inside(const Rect& rect, const CGPoint& point)
{
    return point.x >= rect.left && point.x < rect.right && point.y >= rect.top && point.y < rect.bottom;
}

Rect ButtonRect(int16_t top, int16_t bottom, int32_t left, int32_t right)
{
    // The left edge moves out by one: edges 300 and 380 accept x from 299 up to, but not
    // including, 380.
    return Rect{top, int16_t(left - 1), bottom, int16_t(right)};
}

double NumberOf(const TCFNumber& number)
{
    double value = 0;
    number.GetValueAs(kCFNumberFloat64Type, &value);
    return value;
}

}  // namespace

void UEncoderPauseSwitch::Install(UEncoderPauseSwitch pauseSwitch)
{
    // A switch lacking either function counts as none, so users of Installed() may call both
    // without testing them.
    if (pauseSwitch.isPaused && pauseSwitch.setIsPaused)
        gPauseSwitch = std::move(pauseSwitch);
    else
        gPauseSwitch.reset();
}

const UEncoderPauseSwitch* UEncoderPauseSwitch::Installed()
{
    // Points into gPauseSwitch, so fetch it anew for each use rather than keep it across an
    // Install.
    return gPauseSwitch ? &*gPauseSwitch : nullptr;
}

TZivaProgressView::TZivaProgressView(QWidget* view) : TQuartzComposerView(view) {}

void TZivaProgressView::SetURLOpener(std::function<void(const TCFString&)> opener)
{
    URLOpener() = std::move(opener);
}

int32_t TZivaProgressView::MapX(double value, float width)
{
    // With width 400, 0.5 becomes 200 + 100 = 300. A value of 0 gives 0, not the middle: the
    // composition reports 0 for both edges of a button it does not show, and the resulting
    // rectangle, -1 to 0, lies left of the view.
    const float half = width / 2;
    const double x = value > 0 ? double(half) + value * double(half) : value * -double(half);
    return int32_t(x);
}

int32_t TZivaProgressView::MappedOutput(const char* key)
{
    TCFNumber number;
    GetNumberValueForOutputKey(TCFString(key), &number);
    return MapX(NumberOf(number), fButtonScaleWidth);
}

int32_t TZivaProgressView::MappedInput(const char* key)
{
    TCFNumber number;
    GetNumberValueForInputKey(TCFString(key), &number);
    return MapX(NumberOf(number), fButtonScaleWidth);
}

void TZivaProgressView::SetLook(const char* key, int look)
{
    SetNumberValueForInputKey(TCFNumber(look), TCFString(key));
}

void TZivaProgressView::InitializeButtons(float width)
{
    // Set before measuring, because every edge is scaled by it. An exception from one button skips
    // those after it, which keep their earlier edges.
    fButtonScaleWidth = width;
    try {
        SetAbortButton();
        SetPauseButton();
        SetTurboButton();
    } catch (...) {
        LogCaught();
    }
}

void TZivaProgressView::SetAbortButton()
{
    // The composition recomputes its edges only while rendering, so SpendTime comes before they
    // are read. The left edge is an output; the right one is an input that the scene writes back.
    SpendTime(EventRecord{});
    fCancelLeft = MappedOutput("btnLeft");
    fCancelRight = MappedInput("X_Offset");
}

void TZivaProgressView::SetPauseButton()
{
    SpendTime(EventRecord{});
    fPauseLeft = MappedOutput("pause_btnLeft");
    fPauseRight = MappedInput("pause_X_Offset");
    const UEncoderPauseSwitch* pause = UEncoderPauseSwitch::Installed();
    // Measuring has a side effect: an encoder that is paused gets resumed here.
    if (pause == nullptr)
        SetLook("pause_buttonState", kLookInactive);
    else if (pause->isPaused())
        pause->setIsPaused(false);
}

void TZivaProgressView::SetTurboButton()
{
    SpendTime(EventRecord{});
    fTurboLeft = MappedOutput("turbo_btnLeft");
    fTurboRight = MappedInput("turbo_X_Offset");
}

void TZivaProgressView::DeactivateCancelZivaButton()
{
    // No method clears this flag or fPauseDeactivated, so deactivation lasts as long as the view.
    fCancelDeactivated = true;
    SetLook("buttonState", kLookInactive);
    DeactivatePauseEncodeButton();
}

void TZivaProgressView::DeactivatePauseEncodeButton()
{
    fPauseDeactivated = true;
    SetLook("pause_buttonState", kLookInactive);
}

Rect TZivaProgressView::CancelRect() const
{
    // The rows repeat kButtonTop, kButtonBottom, kTurboTop and kTurboBottom of
    // ZivaProgressComposition; change them together or clicks miss the drawn buttons.
    return ButtonRect(102, 125, fCancelLeft, fCancelRight);
}

Rect TZivaProgressView::PauseRect() const
{
    return ButtonRect(102, 125, fPauseLeft, fPauseRight);
}

Rect TZivaProgressView::TurboRect() const
{
    return ButtonRect(157, 177, fTurboLeft, fTurboRight);
}

// Not a pure query, as it also resets looks. All three buttons answer with the same part; Track
// finds out which one was meant through ButtonAt.
int16_t TZivaProgressView::HitTest(const CGPoint& where)
{
    int16_t answer = 0;
    if (Inside(CancelRect(), where)) {
        if (fCancelDeactivated)
            return 0;
        // This click only revives the buttons and leaves the answer at 0; cancelling again takes
        // another click.
        if (fAbortPressed) {
            // The burn went on after a cancel was asked for: both buttons are usable again.
            SetLook("buttonState", kLookNormal);
            SetLook("pause_buttonState", kLookNormal);
            fAbortPressed = false;
        } else {
            answer = kButtonPart;
        }
    } else if (!fCancelDeactivated) {
        // A deactivated button keeps its inactive look whatever is clicked beside it.
        SetLook("buttonState", kLookNormal);
    }
    if (Inside(PauseRect(), where)) {
        if (IsPauseDeactivated())
            return 0;
        answer = kButtonPart;
    }
    if (fTurboAvailable && Inside(TurboRect(), where))
        return kButtonPart;
    return answer;
}

// Changes no looks, so Follow can call it for every mouse move.
TZivaProgressView::Button TZivaProgressView::ButtonAt(const CGPoint& where) const
{
    if (Inside(CancelRect(), where))
        return Button::kCancel;
    if (Inside(PauseRect(), where) && !IsPauseDeactivated())
        return Button::kPause;
    if (fTurboAvailable && Inside(TurboRect(), where))
        return Button::kTurbo;
    return Button::kNone;
}

// One poll of the press: the looks follow whether the mouse is over the button the press began in.
void TZivaProgressView::Follow(const CGPoint& where)
{
    // Sliding off the button and back on makes the press valid again, since fPressed stays as it
    // was.
    fInside = fPressed != Button::kNone && ButtonAt(where) == fPressed;
    SetLook("buttonState", fPressed == Button::kCancel && fInside ? kLookPressed : kLookNormal);
    if (!IsPauseDeactivated())
        SetLook("pause_buttonState", fPressed == Button::kPause && fInside ? kLookPressed : kLookNormal);
    RenderAndDraw();
}

void TZivaProgressView::Release()
{
    // Copied first, because the fields are cleared before the action runs. A release outside the
    // button becomes kNone and does nothing but redraw.
    const Button pressed = fInside ? fPressed : Button::kNone;
    fPressed = Button::kNone;
    fInside = false;
    switch (pressed) {
    case Button::kCancel:
        SetLook("buttonState", kLookInactive);
        SetLook("pause_buttonState", kLookInactive);
        fAbortPressed = true;
        SendCommand(kCancelBurnCommand);
        break;
    case Button::kPause: {
        const UEncoderPauseSwitch* pause = UEncoderPauseSwitch::Installed();
        if (pause == nullptr)
            break;
        SetLook("pause_buttonState", kLookNormal);
        // Read before SetPauseButton, which would turn a paused encoder's answer to false. If it
        // was running, the caption becomes the resume text and the encoder is paused at the end.
        const bool wasPaused = pause->isPaused();
        SetStringValueForInputKey(TCFString(kProgressStrings, wasPaused ? kPauseText : kResumeText),
                                  TCFString("pause_Caption"));
        // The caption changed the button's width; measuring it also clears the pause.
        SetPauseButton();
        pause->setIsPaused(!wasPaused);
        break;
    }
    case Button::kTurbo: URLOpener()(TCFString(kLinkStrings, kTurboPageText)); break;
    case Button::kNone: break;
    }
    RenderAndDraw();
}

OSStatus TZivaProgressView::Track(TCarbonEvent& event, int16_t* outPart)
{
    *outPart = kButtonPart;
    // Deactivating cancel ends tracking for pause and turbo as well.
    if (fCancelDeactivated)
        return eventNotHandledErr;
    CGPoint where;
    event.GetParameter(ev::kParamMouseLocation, where);
    uint32_t phase = kTrackMouseDown;
    event.GetParameter(ev::kParamTrackPhase, phase);
    switch (phase) {
    case kTrackMouseDown:
        Hilite(kButtonPart);
        fPressed = ButtonAt(where);
        Follow(where);
        return noErr;
    case kTrackMouseDragged: Follow(where); return noErr;
    default:
        // Follow goes first so that fInside reflects where the mouse was let go; Release acts on
        // it.
        Follow(where);
        Hilite(0);
        Release();
        // The button's work is done here; the view sends no control hit of its own.
        *outPart = 0;
        return noErr;
    }
}
