#pragma once

#include "views/hiview/CHIView.h"

#include <QRegion>

class HIViewFadeAttachment;

// Fades, button sizing and coordinate conversions between a view, its window's content view and
// the screen.
class UHIView {
public:
    static constexpr double kFadeStep = 0.05;  // seconds between the steps of a fade
    static constexpr int kButtonTitleMargin = 28;

    // direction 1 fades the view in (it ends visible), -1 out (it ends hidden), after `delay` seconds
    // and over `duration`; `command` (0 for none) is sent once when the fade ends, or at once when
    // there is nothing to fade.
    static void FadeView(const CHIView& view, int direction, double duration, uint32_t command, double delay);
    // Ends a running or waiting fade at once, leaving the view shown or hidden as asked; the fade's
    // command is sent as when it ends by itself.
    static void StopFade(const CHIView& view, bool visible);
    // One step of a fade; answers whether the fade goes on.
    static bool FadeViewSpendTime(HIViewFadeAttachment* fade);

    static int32_t CalcButtonBestWidth(const CHIView& button, int32_t minWidth);
    // Alignment 1 keeps the right edge, 0 the left.
    static void SetButtonWidth(const CHIView& button, int32_t alignment, int32_t width);
    static int32_t AutosizeButton(const CHIView& button, int32_t alignment, int32_t minWidth);
    static int32_t AutosizeTwoButtons(const CHIView& first, const CHIView& second, int32_t alignment,
                                      int32_t minWidth);
    // The pair keeps the gap between them.
    static void AutosizeAndAlignTwoButtons(const CHIView& first, const CHIView& second, int32_t alignment,
                                           int32_t minWidth);

    static void ConvertToContentView(QRegion& region, const CHIView& view);
    static void ConvertToContentView(CGRect* rect, const CHIView& view);
    static void ConvertToContentView(CGPoint* point, const CHIView& view);
    static void ConvertToContentView(Point* point, const CHIView& view);
    static void ConvertFromContentView(CGPoint* point, const CHIView& view);
    static void ConvertFromContentView(Point* point, const CHIView& view);
    static void ConvertFromViewToGlobal(CGPoint* point, const CHIView& view);
    static void ConvertFromViewToGlobal(Point* point, const CHIView& view);
    // A view outside any window keeps the point as it is.
    static void ConvertGlobalToView(CGPoint* point, const CHIView& view);
    static void ConvertGlobalToView(Point* point, const CHIView& view);
};
