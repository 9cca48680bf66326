/*
 * Runs a press on a gain readout from start to finish inside one call, ItemSelected. It builds a
 * left and a right slider in the popup window, gives them the setter's gains in decibels, places
 * the window so that the pressed knob or the seam lies under the pointer, and tracks until the
 * button comes up. The result goes back through the setter as gains. The sliders live only for
 * that call, and the static pointers to them are set just as long.
 */
#include "audio/items/ui/CGainSliderDir.h"

#include "audio/items/ui/CGainSetter.h"
#include "audio/items/ui/CGainSlider.h"
#include "framework/views/CWindow.h"

#include <QWidget>

CDirectorOwner* gVeskoCddaDoc = nullptr;

namespace {

constexpr double kFineSpan = 10.8;
constexpr double kFineHalfSpan = 5.4;

int16_t Width(const CGainSlider& slider)
{
    int16_t width = 0;
    int16_t height = 0;
    slider.GetLengths(&width, &height);
    return width;
}

int16_t Height(const CGainSlider& slider)
{
    int16_t width = 0;
    int16_t height = 0;
    slider.GetLengths(&width, &height);
    return height;
}

}  // namespace

CGainSliderDir::CGainSliderDir(CDirectorOwner* document) : CPopupWindowDir(document) {}

CGainSliderDir::~CGainSliderDir() = default;

double CGainSliderDir::FineReference(double decibels)
{
    // The fine scale spans 10.8 dB with the gain in its middle, within +12 to -96 dB.
    if (decibels >= CGainSlider::kTopDecibels - kFineHalfSpan)
        return CGainSlider::kTopDecibels;
    if (decibels > CGainSlider::kBottomDecibels + kFineHalfSpan)
        return decibels + kFineHalfSpan;
    return CGainSlider::kBottomDecibels + kFineSpan;
}

bool CGainSliderDir::ItemSelected(Point where, bool leftHalf, CGainSetter* setter, const QWidget* port)
{
    KGainArray gains = setter->GetGains();
    const KGainArray before = gains;
    const double startLeft = CGainSlider::GainToDb(gains[0]);
    const double startRight = CGainSlider::GainToDb(gains[1]);
    // Throws when the owner is no document, so it comes before the sliders are allocated.
    gVeskoCddaDoc = CheckDocumentOwner();
    if (QWidget* widget = fWindow->GetMacWindow())
        widget->setAttribute(Qt::WA_ShowWithoutActivating);

    const Point global = LocalToGlobal(where, port);
    auto* left = new CGainSlider;
    left->IGainSlider(fWindow, this, 0, 0, true, setter);
    auto* right = new CGainSlider;
    right->IGainSlider(fWindow, this, Width(*left), 0, false, setter);
    left->SetPartner(right);
    right->SetPartner(left);
    left->CalcZones();
    right->CalcZones();
    left->Show();
    right->Show();
    left->Activate();
    right->Activate();
    sLeft = left;
    sRight = right;

    // Both sliders share the pressed channel's reference, so the other channel's gain may lie
    // outside the fine scale.
    const double reference = FineReference(leftHalf ? startLeft : startRight);
    left->InitDbValue(startLeft, reference);
    right->InitDbValue(startRight, reference);

    CGainSlider* pressed = leftHalf ? left : right;
    // The knob is measured only now, after the values are set, since its place follows from them.
    Rect knob{};
    pressed->CalcIndicatorRect(&knob);
    int32_t pressedH = 0;
    int32_t pressedV = 0;
    pressed->GetEnclosurePosition(&pressedH, &pressedV);
    Point topLeft{};
    // Equal gains put the seam between the sliders under the pointer. Otherwise the pressed knob's
    // centre goes there: with a knob from 10 to 30 in a slider 40 into the window, the window
    // starts 60 left of the pointer.
    topLeft.h = startLeft == startRight ? int16_t(global.h - Width(*left))
                                        : int16_t(global.h - (knob.left + knob.right) / 2 - pressedH);
    topLeft.v = int16_t(global.v - (knob.top + knob.bottom) / 2);
    ShowPopupWindow(topLeft, int16_t(Width(*left) + Width(*right)), Height(*left));
    if (QWidget* widget = fWindow->GetMacWindow())
        widget->repaint();

    bool accepted = false;
    // A slider can hand the drag to another through next; the loop ends when none is named, and
    // the last slider's answer decides.
    for (CGainSlider* tracking = pressed; tracking != nullptr;) {
        CGainSlider* next = nullptr;
        accepted = tracking->MouseUpInSlider(&next);
        tracking = next;
    }
    const double endLeft = left->GetDbValue();
    const double endRight = right->GetDbValue();
    // Cleared before the deletes, so that the static getters never hand out a deleted slider.
    sLeft = nullptr;
    sRight = nullptr;
    HidePopupWindow();
    delete left;
    delete right;

    // A channel the user did not move keeps its gain exactly, however far off the scale it lies.
    if (accepted) {
        if (endLeft != startLeft)
            gains[0] = CGainSlider::DbToGain(endLeft);
        if (endRight != startRight)
            gains[1] = CGainSlider::DbToGain(endRight);
    } else {
        gains = before;
    }
    // Reached on both paths: a cancelled drag writes the starting gains back over whatever was set
    // live.
    setter->SetGains(gains);
    return accepted && (endLeft != startLeft || endRight != startRight);
}
