/*
 * Loads the faces and the clickable shape of a button from skin images named by its title, again
 * at each title change. That shape, fClickRegion, decides clicks and the rollover, and a copy of
 * it serves each followed press. Track starts such a press when a track command, a hilite command
 * or stickiness is set. Mouse events then come through FollowMouse and timer ticks through Pass,
 * both of which may send the hilite command, until EndPress removes the press and reports the
 * part.
 */
#include "views/skins/V6Button.h"

#include "core/Log.h"
#include "views/helpers/UHIView.h"
#include "views/images/UCGImage.h"
#include "views/skins/USkinImages.h"

#include <QEvent>
#include <QHoverEvent>

namespace {

constexpr int16_t kStructurePart = -1;
constexpr int16_t kContentPart = -2;
constexpr int16_t kOpaquePart = -3;
constexpr int16_t kClickablePart = -4;
constexpr float kSmallestStructure = 3;
// Whole milliseconds: 1000 / 60 gives 16, slightly shorter than a tick. Delays are therefore
// measured with Press::Ticks and not by counting passes.
constexpr int kTickMs = 1000 / 60;

QPoint Pixel(CGPoint point)
{
    return QPoint(int(point.x), int(point.y));
}

// Follows the mouse over the button between its entering and leaving, so that the rollover face shows
// only over the clickable shape.
class HoverWatcher : public QObject {
public:
    explicit HoverWatcher(std::function<void(CGPoint)> moved) : fMoved(std::move(moved)) {}
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::HoverMove || event->type() == QEvent::HoverEnter)
            fMoved(ToCGPoint(static_cast<QHoverEvent*>(event)->position()));
        // The watcher only looks on; returning false lets the widget still receive the event.
        return false;
    }

private:
    std::function<void(CGPoint)> fMoved;
};

}  // namespace

// A press the button follows itself: while it lasts, a timer of the event loop makes one pass a tick.
struct V6Button::Press {
    QElapsedTimer since;
    QTimer passes;
    QRegion region;
    // A press begins on the button, while lastHilite begins false. This difference is what makes
    // the first hilite command due.
    bool inside = true;
    bool trackSent = false;
    bool hiliteSent = false;
    bool lastHilite = false;

    // Elapsed time in 1/60 s, rounded down: 499 ms are 29 ticks, 500 ms are 30.
    int32_t Ticks() const { return int32_t(since.elapsed() * 60 / 1000); }
};

V6Button::V6Button(QWidget* view) : TViewPlus(view, false)
{
    // Draw picks the face by activation, hilite and enabling, so a change of any of these must
    // redraw.
    ChangeAutoInvalidateFlags(kRedrawOnActivation | kRedrawOnHilite | kRedrawOnEnable, 0);
}

V6Button::~V6Button()
{
    if (fHoverWatcher)
        GetView()->removeEventFilter(fHoverWatcher.get());
}

// With an empty title every face stays empty and so does the click region, which means that
// HitTest finds nothing.
void V6Button::LoadImages()
{
    fActiveImage = fRolloverImage = fMouseDownImage = fDisabledImage = TCGImage();
    const QString base = GetCHIView().GetDescriptor().Ref();
    const auto face = [&](const char* suffix) {
        return base.isEmpty() ? TCGImage() : USkinImages::GetImage(TCFString(base + QLatin1String(suffix)));
    };
    fActiveImage = face(".active.png");
    const CGSize size = USkinImages::SizeOf(fActiveImage);
    // The rectangle of the active face is the starting shape; the mask, or failing that the active
    // face itself, then refines it.
    fClickRegion = QRegion(0, 0, int(size.width), int(size.height));
    fRolloverImage = face(".rollover.png");
    fMouseDownImage = face(".mousedown.png");
    fDisabledImage = face(".disabled.png");
    if (const TCGImage mask = face(".clickmask.png"))
        UCGImage::LoadRegionFromCGImage(mask, fClickRegion);
    else if (fActiveImage)
        UCGImage::LoadRegionFromCGImage(fActiveImage, fClickRegion);
    // Installed once, at the first title that has a rollover face. Later titles reuse the watcher,
    // since a second one would report each move twice.
    if (fRolloverImage && !fHoverWatcher) {
        ActivateInterface(kMouseTracking);
        fHoverWatcher = std::make_unique<HoverWatcher>([this](CGPoint where) { UpdateRollover(where); });
        GetView()->installEventFilter(fHoverWatcher.get());
    }
    const CHIView self = GetCHIView();
    // The regions depend on the images just loaded, so each part is announced as changed after the
    // click region is final.
    for (const int16_t part : {kStructurePart, kContentPart, kOpaquePart, kClickablePart})
        self.RegionChanged(part);
}

TRect V6Button::GetImageRect() const
{
    const TRect bounds = Bounds();
    const CGSize size = USkinImages::SizeOf(fActiveImage);
    return TRect(bounds.MinX(), bounds.MinY(), size.width, size.height);
}

OSStatus V6Button::GetOptimalSizeSelf(CGSize* outSize, float* outBaseline)
{
    if (outSize != nullptr)
        *outSize = GetImageRect().Size();
    if (outBaseline != nullptr)
        *outBaseline = 0;
    return noErr;
}

int16_t V6Button::HitTest(const CGPoint& where)
{
    return fClickRegion.contains(Pixel(where)) ? kButtonPart : 0;
}

OSStatus V6Button::GetRegion(int16_t part, QRegion& region)
{
    if (part == kContentPart) {
        region = QRegion(Bounds().ToQRectF().toRect());
        return noErr;
    }
    if (part == kStructurePart) {
        const TRect image = GetImageRect();
        // An image of 3 points or less in either direction, such as a missing one, is no usable
        // structure; the bounds stand in for it.
        const bool big = image.Height() > kSmallestStructure && image.Width() > kSmallestStructure;
        region = QRegion((big ? image : Bounds()).ToQRectF().toRect());
        return noErr;
    }
    return eventNotHandledErr;
}

void V6Button::UpdateRollover(CGPoint where)
{
    SetMouseInside(fClickRegion.contains(Pixel(where)));
}

void V6Button::SetMouseInside(bool inside)
{
    // Hover moves arrive in great number; only a real change redraws and reaches RolloverChanged.
    if (inside == fMouseInside)
        return;
    fMouseInside = inside;
    Invalidate();
    RolloverChanged(inside);
}

void V6Button::HandleMouseEntered(views::HICallRef, TCarbonEvent&, void*)
{
    UpdateRollover(GetViewMouse());
}

void V6Button::HandleMouseExited(views::HICallRef, TCarbonEvent&, void*)
{
    SetMouseInside(false);
}

QRegion V6Button::GetMouseTrackingRgn() const
{
    QRegion region = fClickRegion;
    UHIView::ConvertToContentView(region, GetCHIView());
    return region;
}

void V6Button::VisibilityChanged()
{
    // Asks whether the button itself is shown within its parent, so a parent that is hidden for
    // the moment does not hide the caption.
    if (fCaptionView)
        fCaptionView.SetVisible(GetView()->isVisibleTo(GetView()->parentWidget()));
}

void V6Button::TitleChanged()
{
    try {
        LoadImages();
        // An exception from loading is logged here and does not reach the caller of the title
        // change.
        Invalidate();
    } catch (...) {
        LogCaught();
    }
}

void V6Button::InitializeSelf(TCarbonEvent&)
{
    LoadImages();
    InitializeCaption(false, nullptr);
}

void V6Button::Draw(const QRegion&, CGContext* context)
{
    const TCGImage* face = nullptr;
    // Later tests override earlier ones: disabled or inactive beats pressed, and pressed beats
    // rollover. A chosen face without an image falls back to the active one.
    if (fMouseInside)
        face = &fRolloverImage;
    const int16_t hilite = GetHilite();
    if (hilite == kButtonPart)
        face = &fMouseDownImage;
    if (hilite == kDisabledPart || hilite == kInactivePart || !IsEnabled() || !IsActive())
        face = &fDisabledImage;
    if (face == nullptr || !*face)
        face = &fActiveImage;
    USkinImages::DrawAt(context, *face, GetImageRect().Origin());
}

void V6Button::InitializeCaption(bool center, const ControlFontStyleRec* style)
{
    // A found caption is kept; a call that finds none leaves the search open for a later call.
    if (fCaptionView)
        return;
    const CHIView self = GetCHIView();
    THIViewID id = self.GetHIViewID();
    id.id += 1;
    CHIView caption = self.FindSibling(id, false);
    if (!caption)
        return;
    fCaptionView = caption;
    fCaptionView.Bind(0, -1, self);
    if (center) {
        const TRect button = self.Frame();
        TRect frame = fCaptionView.Frame();
        // Puts the middle of the caption under the middle of the button and keeps its height and
        // vertical place: a button at 100 with width 40 and a caption of width 60 give a left edge
        // of 100 + 20 - 30 = 90.
        frame.Set(button.MinX() + button.Width() * 0.5f - frame.Width() * 0.5f, frame.MinY(), frame.Width(),
                  frame.Height());
        fCaptionView.SetFrame(frame);
        fCaptionView.SetVisible(self.IsVisible() || GetView()->isVisibleTo(GetView()->parentWidget()));
    }
    if (style != nullptr)
        fCaptionView.SetFontStyle(*style);
}

OSStatus V6Button::Track(TCarbonEvent& event, int16_t* outPart)
{
    uint32_t phase = kTrackMouseDown;
    event.GetParameter(ev::kParamTrackPhase, phase);
    CGPoint where;
    event.GetParameter(ev::kParamMouseLocation, where);
    *outPart = 0;
    if (phase == kTrackMouseDown) {
        if (fImmediateAction) {
            Hilite(kButtonPart);
            // The command may destroy the widget, so the hilite is taken off only if it still
            // exists. A throwing command is logged and the hilite still goes off.
            const QPointer<QWidget> alive(GetView());
            try {
                GetCHIView().SendCommand(int32_t(GetCHIView().GetCommandID()));
            } catch (...) {
                LogCaught();
            }
            if (alive)
                Hilite(0);
            return noErr;
        }
        // Without any of these settings there is nothing to follow here, and the press is reported
        // as not handled.
        if (fTrackCommand == 0 && fHiliteCommand == 0 && !fIsSticky)
            return eventNotHandledErr;
        fPress = std::make_unique<Press>();
        fPress->since.start();
        // A copy, so that a title change during the press does not alter the shape it is tracked
        // against.
        fPress->region = fClickRegion;
        Hilite(kButtonPart);
        // The timer is a member of the press, so the connection ends when the press is destroyed.
        QObject::connect(&fPress->passes, &QTimer::timeout, [this] { Pass(); });
        fPress->passes.start(kTickMs);
        return noErr;
    }
    // Later phases of an immediate action land here, since it never creates a press; outPart stays
    // 0.
    if (!fPress)
        return noErr;
    FollowMouse(where);
    if (phase == kTrackMouseUp)
        *outPart = EndPress();
    return noErr;
}

void V6Button::FollowMouse(CGPoint where)
{
    if (!fPress)
        return;
    const bool inside = fPress->region.contains(Pixel(where));
    if (inside != fPress->inside)
        Hilite(inside ? kButtonPart : 0);
    fPress->inside = inside;
    SendHiliteCommandWhenDue();
}

void V6Button::SendHiliteCommandWhenDue()
{
    // Sends once per change of the pressed look, and only from tick 31 on. A mouse that leaves
    // before then and stays away matches lastHilite, so nothing is sent.
    if (fHiliteCommand != 0 && fPress->lastHilite != fPress->inside && fPress->Ticks() > fHiliteDelay) {
        // Noted before sending, so that a call made while the command runs does not send it again.
        fPress->lastHilite = fPress->inside;
        fPress->hiliteSent = true;
        SendCommand(fHiliteCommand);
    }
}

void V6Button::Pass()
{
    if (!fPress)
        return;
    const QPointer<QWidget> alive(GetView());
    // From tick 30 on, each pass sends the track command again, which makes it repeat about every
    // 16 ms.
    if (fTrackCommand != 0 && fPress->Ticks() >= fTrackDelay) {
        fPress->trackSent = true;
        SendCommand(fTrackCommand);
        // The command may have destroyed the widget or ended the press. The widget is tested first
        // because fPress belongs to the view.
        if (!alive || !fPress)
            return;
    }
    // The mouse's moves arrive as events of their own; a pass sees whether the pressed look has lasted.
    SendHiliteCommandWhenDue();
}

int16_t V6Button::EndPress()
{
    // Taken out of the member first, so that a pass or mouse move arriving during the calls below
    // finds no press.
    std::unique_ptr<Press> press = std::move(fPress);
    press->passes.stop();
    // A press that already sent a command is no click as well: with a track command, a release at
    // 200 ms (12 ticks) reports part 10, one at 1 s reports 0.
    const int16_t part = press->inside && !press->trackSent && !press->hiliteSent ? kButtonPart : 0;
    const QPointer<QWidget> alive(GetView());
    // A sticky button stays pressed only after a click that counts; otherwise the hilite goes off.
    Hilite(fIsSticky ? part : 0);
    // Its receiver reads the final state.
    if (press->hiliteSent && alive)
        SendCommand(fHiliteCommand);
    return part;
}
