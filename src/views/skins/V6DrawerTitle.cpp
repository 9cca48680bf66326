/*
 * Folds an options area by resizing the panel around it, and draws the title bar that is clicked
 * for it. The title's own command flips fOptionsShouldBeVisible; an animated change only starts
 * the timer, and SpendTime then moves the height towards the target until it stops the timer
 * itself. The current height is never stored but read back from the panel's frame, so each step
 * starts from what is really shown. Without a panel nothing is resized.
 */
#include "views/skins/V6DrawerTitle.h"

#include "views/skins/USkinImages.h"

#include <QFontMetricsF>

#include <cmath>

namespace {

constexpr int16_t kTitleStrings = 8117;
constexpr int16_t kTitleIndex = 41;
constexpr float kIconGap = 5;
constexpr float kTextBaselineFromBottom = 9;
constexpr float kTextExtra = 8;
constexpr float kSubviewMargin = 16;
constexpr double kEase = 0.2;
constexpr float kSmallestStep = 0.05f;
constexpr float kDisabledAlpha = 0.15f;
constexpr float kPressedAlpha = 0.84f;
constexpr float kNormalAlpha = 0.4f;
constexpr int kTitleSize = 11;

// The height in whole points that SetOptionsHeightNow gives the options for a wished height: folded
// away they are one point less than nothing, so that the panel's edge hides under the title.
float Effective(float height)
{
    const float whole = std::trunc(height);
    // Truncation comes first, so 37.8 gives 37 and 0.9 gives -1, just as 0 does.
    return whole == 0 ? -1 : whole;
}

}  // namespace

V6DrawerTitle::V6DrawerTitle(QWidget* view) : TViewPlus(view, false)
{
    fTitleFont = QFont(QStringLiteral("Helvetica"));
    fTitleFont.setBold(true);
    fTitleFont.setPixelSize(kTitleSize);
}

V6DrawerTitle::~V6DrawerTitle()
{
    // Ends the repeating calls before the members that SpendTime reads are gone.
    StopRepeating();
}

void V6DrawerTitle::InitializeSelf(TCarbonEvent&)
{
    fBackgroundImage = USkinImages::GetImage(TCFString("V8FOptions.scaled.png"));
    fIconImage = USkinImages::GetImage(TCFString("V8FOptionsIcon.png"));
    fTitle = TCFString(kTitleStrings, kTitleIndex);
    // The opacity of text and icon depends on hilite and enabling, so both must redraw.
    ChangeAutoInvalidateFlags(kRedrawOnHilite | kRedrawOnEnable, 0);
}

void V6DrawerTitle::SetOptionsShouldBeVisible(bool visible, bool animate)
{
    fOptionsShouldBeVisible = visible;
    // Only the wish and the timer are set here. SpendTime reads the wish at each step, so a click
    // in mid-animation turns it round from the height reached.
    if (animate)
        StartRepeating(kStepSeconds);
    else
        SetOptionsHeightNow(visible ? fFullOptionsHeight : 0);
}

void V6DrawerTitle::SetFullOptionsHeight(float height, bool animate)
{
    fFullOptionsHeight = height;
    // While folded, the new height is only remembered for the next unfolding.
    if (fOptionsShouldBeVisible) {
        if (animate)
            StartRepeating(kStepSeconds);
        else
            SetOptionsHeightNow(fFullOptionsHeight);
    }
    // With no options to show, the title is disabled and drawn at its faintest.
    GetCHIView().SetEnabled(height > 0);
}

float V6DrawerTitle::CurrentOptionsHeight() const
{
    const CHIView panel = GetCHIView().GetSuperview();
    if (!panel)
        return 0;
    return panel.Frame().Height() - Frame().Height();
}

void V6DrawerTitle::SetOptionsHeightNow(float height)
{
    CHIView panel = GetCHIView().GetSuperview();
    if (!panel)
        return;
    const TRect before = panel.Frame();
    const float newHeight = Effective(height) + Frame().Height();
    const float growth = newHeight - before.Height();
    // The top edge moves against the growth so that the bottom edge stays: a panel at 200 with
    // height 120 and a title of 20, set to options of 50, becomes height 70 at 250, and its bottom
    // remains at 320.
    panel.SetFrame(TRect(before.MinX(), before.MinY() - growth, before.Width(), newHeight));
}

void V6DrawerTitle::SpendTime(const EventRecord&)
{
    const float target = fOptionsShouldBeVisible ? fFullOptionsHeight : 0;
    const float current = CurrentOptionsHeight();
    // The height moves in whole points: once it stands at the target, or a step would not move it, the
    // animation ends there and its timer stops.
    if (current == Effective(target) || !GetCHIView().GetSuperview()) {
        StopRepeating();
        return;
    }
    // Each step covers a fifth of the remaining way: from -1 to a target of 100 it adds 20.2, and
    // 19.2 is set as 19.
    const float step = float((double(target) - double(current)) * kEase);
    const float next = current + step;
    // Truncation would stall an unfolding near its end: at 96 of 100 the step of 0.8 gives 96.8,
    // which is 96 again. The height then jumps to the target.
    if ((step > -kSmallestStep && step < kSmallestStep) || Effective(next) == current) {
        SetOptionsHeightNow(target);
        StopRepeating();
        return;
    }
    SetOptionsHeightNow(next);
}

float V6DrawerTitle::CalculateFullOptionsHeightFromOptionsView(const CHIView& optionsView)
{
    float lowest = 0;
    bool any = false;
    for (CHIView sub = optionsView.GetFirstSubview(); sub; sub = sub.GetNextView()) {
        // The first subview sets the value outright, so that bottoms above zero level count too.
        // Bottoms of 40 and 62 give 62 + 16 = 78.
        lowest = any ? std::max(lowest, sub.Frame().MaxY()) : sub.Frame().MaxY();
        any = true;
    }
    return any ? lowest + kSubviewMargin : 0;
}

OSStatus V6DrawerTitle::ProcessHICommand(HICommandExtended& command, views::HICallRef, TCarbonEvent&)
{
    // Flips the state only when there are options to show. The command is reported as not handled
    // even then.
    if (command.commandID == GetCHIView().GetCommandID() && fFullOptionsHeight > 0)
        SetOptionsShouldBeVisible(!OptionsShouldBeVisible(), true);
    return eventNotHandledErr;
}

int16_t V6DrawerTitle::HitTest(const CGPoint& where)
{
    constexpr int16_t kButtonPart = 10;
    return Bounds().Contains(where) ? kButtonPart : 0;
}

void V6DrawerTitle::Draw(const QRegion&, CGContext* context)
{
    if (context == nullptr)
        return;
    QPainter& painter = context->Painter();
    const TRect bounds = Bounds();
    // Drawn before the opacity is lowered, so the background keeps its full strength.
    USkinImages::DrawIn(context, fBackgroundImage, bounds);
    const CGSize icon = USkinImages::SizeOf(fIconImage);
    const QFontMetricsF metrics(fTitleFont);
    // The text gets what the icon and gap leave, never less than 0, and is shortened in its
    // middle.
    const QString shown = metrics.elidedText(fTitle.Ref(), Qt::ElideMiddle,
                                             std::max(0.0f, bounds.Width() - icon.width - kIconGap));
    const float textWidth = float(metrics.horizontalAdvance(shown));
    const float contentWidth = icon.width + kIconGap + textWidth;
    // Centres icon, gap and text as one group: in a width of 200, an icon of 12 and a text of 83
    // make 100, so the group starts at 50 and the text at 67.
    const float left = bounds.MinX() + (bounds.Width() - contentWidth) * 0.5f;
    constexpr int16_t kButtonPart = 10;
    const float alpha =
        !IsEnabled() ? kDisabledAlpha : (GetHilite() == kButtonPart ? kPressedAlpha : kNormalAlpha);
    painter.save();
    // Multiplied into the painter's opacity, so that a fading already in force is kept.
    painter.setOpacity(painter.opacity() * alpha);
    painter.setFont(fTitleFont);
    painter.setPen(Qt::black);
    const float textLeft = left + icon.width + kIconGap;
    painter.setClipRect(
        QRectF(textLeft, bounds.MinY(), contentWidth - icon.width - kIconGap + kTextExtra, bounds.Height()),
        Qt::IntersectClip);
    painter.drawText(QPointF(textLeft, bounds.MaxY() - kTextBaselineFromBottom), shown);
    // The icon lies left of the text's clip and would be cut away by it.
    painter.setClipping(false);
    USkinImages::DrawAt(context, fIconImage,
                        CGPoint{left, bounds.MinY() + (bounds.Height() - icon.height) * 0.5f});
    painter.restore();
}
