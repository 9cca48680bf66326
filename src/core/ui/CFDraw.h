#pragma once

#include "core/types/RGBColor.h"
#include "core/types/TCFString.h"

#include <cstdint>

class QPainter;
class QFont;
class QRect;

// How a control's text looks; `flags` says which fields apply.
struct ControlFontStyleRec {
    static constexpr int16_t kFont = 0x0001;
    static constexpr int16_t kFace = 0x0002;
    static constexpr int16_t kSize = 0x0004;
    static constexpr int16_t kForeColor = 0x0008;
    static constexpr int16_t kBackColor = 0x0010;
    static constexpr int16_t kMode = 0x0020;
    static constexpr int16_t kJust = 0x0040;
    static constexpr int16_t kFontIsThemeFont = 0x0080;
    static constexpr int16_t kAddToThemeFont = 0x0200;

    int16_t flags = 0;
    int16_t font = 0;
    int16_t size = 0;
    int16_t style = 0;  // bold 1, italic 2, underline 4
    int16_t mode = 0;
    int16_t just = 0;  // 0 left, 1 centre, -1 right
    RGBColor foreColor;
    RGBColor backColor;
};

ControlFontStyleRec& operator|=(ControlFontStyleRec& style, const ControlFontStyleRec& added);

// Theme fonts and draw states.
constexpr uint16_t kThemeSystemFont = 0;
constexpr uint16_t kThemeSmallSystemFont = 1;
constexpr uint16_t kThemeSmallEmphasizedSystemFont = 2;
constexpr uint16_t kThemeViewsFont = 3;
constexpr uint16_t kThemeEmphasizedSystemFont = 4;
constexpr uint16_t kThemeApplicationFont = 5;
constexpr uint16_t kThemeLabelFont = 6;
constexpr uint16_t kThemeCurrentPortFont = 200;

constexpr uint32_t kThemeStateInactive = 0;
constexpr uint32_t kThemeStateActive = 1;
constexpr uint32_t kThemeStatePressed = 2;
constexpr uint32_t kThemeStateUnavailable = 7;
constexpr uint32_t kThemeStateUnavailableInactive = 8;

constexpr int16_t kTruncEnd = 0;
constexpr int16_t kTruncMiddle = 0x4000;

// The font and state a text is drawn with.
class CFDrawContext {
public:
    CFDrawContext(uint16_t themeFont, uint32_t drawState, QPainter* painter = nullptr,
                  const ControlFontStyleRec* style = nullptr);

    ControlFontStyleRec fFontStyle;
    uint32_t fDrawState = kThemeStateActive;
    QPainter* fPainter = nullptr;  // null: the current port's
    uint8_t fWrap = 0;
    int16_t fThemeTextColor = 0;
};

// The painter and pen position that drawing without a painter of its own goes to, for its life.
class StCFDrawPort {
public:
    explicit StCFDrawPort(QPainter& painter);
    ~StCFDrawPort();
    StCFDrawPort(const StCFDrawPort&) = delete;
    StCFDrawPort& operator=(const StCFDrawPort&) = delete;

    static QPainter* CurrentPainter();
    static int32_t PenH();
    static int32_t PenV();
    static void MoveTo(int32_t h, int32_t v);

private:
    QPainter* fSavedPainter = nullptr;
    int32_t fSavedH = 0;
    int32_t fSavedV = 0;
};

struct CFDraw {
    // The theme font's face with the style's changes; the font id answered is 200 for the port's own font.
    static uint16_t SetupFontForDrawing(const CFDrawContext& context, QPainter* painter);
    static QFont FontFor(const CFDrawContext& context);

    // The width of the text on one line; the ascent and height when asked.
    static int16_t StringWidth(const TCFString& text, const CFDrawContext& context, int16_t* ascent = nullptr,
                               int16_t* height = nullptr);
    // The text cut with an ellipsis, at the end or in the middle, to fit `width` pixels.
    static TCFString TruncateString(const TCFString& text, const CFDrawContext& context, int16_t place,
                                    int32_t width);

    // In a box (left, top, right, bottom as a QRect), truncated to its width when asked.
    static void DrawString(const TCFString& text, const CFDrawContext& context, const QRect& box,
                           bool truncate, int16_t place);
    // With `v` the baseline; width 0 is the text's own. The pen ends at the box's right on the baseline.
    static void DrawString(const TCFString& text, const CFDrawContext& context, int32_t h, int32_t v,
                           int32_t width, int16_t place);
    static void DrawString(const TCFString& text, const CFDrawContext& context);

    // Whether a state draws dimmed text.
    static bool IsDimmedState(uint32_t drawState);
};

// Sets the current port's face to the emphasis of the application's language (GetBoldFaceValue).
void SetBoldFace();
