#pragma once

#include "core/types/TCFString.h"
#include "platform/Errors.h"
#include "platform/windowing/EventHandlers.h"
#include "views/graphics/CGContext.h"

#include <QFont>

#include <cstdint>
#include <memory>

// Unicode text measured and drawn in a theme or named font: one line, one line truncated at the end or
// in the middle, one line faded out at the right edge, or lines broken to a rectangle.
//
// A text's origin is the left end of its baseline. Text always stands upright on the device, whichever
// way the context's y axis runs; lines broken to a rectangle run from its top edge as it shows on the
// device. Sizes are in points, fixed-point sizes in 16.16.

using Fixed = int32_t;
using Fract = int32_t;

constexpr Fixed FixRatio(int32_t numerator, int32_t denominator)
{
    return denominator == 0 ? 0 : Fixed((int64_t(numerator) << 16) / denominator);
}

// Style bits of a text face.
constexpr int16_t kStyleBold = 1;
constexpr int16_t kStyleItalic = 2;

// A font, size, colour and synthetic bold and italic.
class CATSUStyle {
public:
    // The font named, else its family's plain face made bold or italic as asked, else the system font.
    // Null when no usable font is found.
    static std::unique_ptr<CATSUStyle> Create(const TCFString& fontName, int16_t style1, int16_t style2,
                                              Fixed size, const TRGBColor& colour);
    static std::unique_ptr<CATSUStyle> CreateWithTRGBColor(const TCFString& fontName, int16_t style,
                                                           int16_t sizeInPoints, const TRGBColor& colour);
    static std::unique_ptr<CATSUStyle> CreateWithColorIndex(const TCFString& fontName, int16_t style,
                                                            int16_t sizeInPoints,
                                                            TRGBColor::colorIndex index);
    // In a theme font (kThemeSystemFont and the others of CFDraw.h); null for an unknown one.
    static std::unique_ptr<CATSUStyle> CreateWithTRGBColor(uint16_t themeFont, const TRGBColor& colour);
    static std::unique_ptr<CATSUStyle> CreateWithColorIndex(uint16_t themeFont, TRGBColor::colorIndex index);

    // The theme font's face, without synthetic bold or italic; the size stays. An unknown theme font
    // throws -50.
    OSStatus SetThemeFont(uint16_t themeFont);
    OSStatus SetFontSize(int16_t points);
    OSStatus SetColor(const TRGBColor& colour);
    OSStatus AllowHangingPunctuation(bool allow);

    // The face with the synthetic bold and italic applied.
    QFont Font() const;
    const TRGBColor& Color() const { return fColor; }
    Fixed Size() const { return fSize; }
    bool SyntheticBold() const { return fBold; }
    bool SyntheticItalic() const { return fItalic; }
    bool HangingPunctuation() const { return fHanging; }

private:
    CATSUStyle() = default;
    void SetSize(Fixed size);

    QFont fFont;
    Fixed fSize = FixRatio(12, 1);
    TRGBColor fColor{0.0f, 0.0f, 0.0f, 1.0f};
    bool fBold = false;
    bool fItalic = false;
    bool fHanging = true;
};

// Truncation modes of a layout, with the no-squishing bit.
constexpr uint32_t kTruncNone = 0;
constexpr uint32_t kTruncEndMode = 2;
constexpr uint32_t kTruncMiddleMode = 3;
constexpr uint32_t kTruncNoSquishing = 8;
constexpr uint32_t kTruncMiddleNoSquish = kTruncMiddleMode | kTruncNoSquishing;

// One run of text laid out in one style: width 0 is the text's own, and a truncation cuts the text
// with an ellipsis to the width.
class CATSULayout {
public:
    static std::unique_ptr<CATSULayout> Create(const TCFString& text, const CATSUStyle& style, int32_t width,
                                               uint32_t truncation, Fract flush, Fract justification,
                                               CGContext* context);

    void SetTransientFontMatching(bool matching) { fTransientFontMatching = matching; }
    bool GetTransientFontMatching() const { return fTransientFontMatching; }
    void SetCGContext(CGContext* context) { fContext = context; }
    CGContext* GetCGContext() const { return fContext; }
    void SetLineLayoutOptions(uint32_t options) { fLineOptions = options; }
    uint32_t GetLineLayoutOptions() const { return fLineOptions; }
    uint32_t GetTruncation() const { return fTruncation; }
    int32_t GetWidth() const { return fWidth; }
    Fract GetFlush() const { return fFlush; }

    // The text as laid out: the whole text, or what is left of it with its ellipsis.
    const QString& Unicode() const { return fShown; }
    const QFont& Font() const { return fFont; }
    const TCFString& Text() const { return fText; }
    const CATSUStyle& Style() const { return *fStyle; }

private:
    CATSULayout() = default;

    TCFString fText;
    QString fShown;
    QFont fFont;
    const CATSUStyle* fStyle = nullptr;
    int32_t fWidth = 0;
    uint32_t fTruncation = 0;
    Fract fFlush = 0;
    Fract fJustification = 0;
    CGContext* fContext = nullptr;
    uint32_t fLineOptions = 0;
    bool fTransientFontMatching = false;
};

// A style and the drawing settings a caller carries from call to call.
class CATSUDrawContext {
public:
    static constexpr uint32_t kThemeTruncation = 11;
    static constexpr Fract kCentred = 0x20000000;

    // With flip, the context's y axis is turned over, and stays so after this object: callers save and
    // restore the context around the drawing.
    CATSUDrawContext(uint16_t themeFont, CGContext* context, bool flip, bool transientFontMatching);
    CATSUDrawContext(CATSUStyle& style, CGContext* context, bool flip, bool transientFontMatching);
    // A named font at 12 points, else the system font; throws 'nilP' when neither can be had.
    CATSUDrawContext(const TCFString& fontName, int16_t style, CGContext* context, bool flip,
                     bool transientFontMatching);
    ~CATSUDrawContext();
    CATSUDrawContext(const CATSUDrawContext&) = delete;
    CATSUDrawContext& operator=(const CATSUDrawContext&) = delete;

    OSStatus SetThemeFont(uint16_t themeFont);
    OSStatus SetFontSize(int16_t points);
    OSStatus SetColor(const TRGBColor& colour);
    void SetATSUAlignment(Fract alignment) { fAlignment = alignment; }
    // Recorded only: the drawing operations take their truncation from their own arguments.
    void SetTruncation(uint32_t truncation) { fTruncation = truncation; }

    CATSUStyle* Style() const { return fStyle; }
    bool OwnsStyle() const { return fOwned != nullptr; }
    CGContext* Context() const { return fContext; }
    Fract Justification() const { return fJustification; }
    Fract Alignment() const { return fAlignment; }
    uint32_t Truncation() const { return fTruncation; }
    bool TransientFontMatching() const { return fTransientFontMatching; }

private:
    void Flip(bool flip);

    std::unique_ptr<CATSUStyle> fOwned;
    CATSUStyle* fStyle = nullptr;
    CGContext* fContext = nullptr;
    Fract fJustification = 0;
    Fract fAlignment = 0;
    uint32_t fTruncation = 0;
    bool fTransientFontMatching = false;
};

struct CATSUDraw {
    // Bounds of the text as drawn at its origin: top the descent, left the leading edge, bottom the
    // ascent, right the trailing edge, each rounded. truncWhere is kTruncEnd or kTruncMiddle; any other
    // value, or width 0, leaves the text whole.
    static Rect MeasureString(const TCFString& text, const CATSUDrawContext& context, int16_t width,
                              int16_t truncWhere, bool noSquish);
    static int16_t StringWidth(const TCFString& text, const CATSUDrawContext& context, int16_t width,
                               int16_t truncWhere, int16_t* height, bool noSquish);
    static void Draw(const CATSULayout* layout, float x, float y);
    static void DrawString(const TCFString& text, const CATSUDrawContext& context, float x, float y,
                           int32_t width, int16_t truncWhere, bool noSquish);
    // At the rectangle's minimum x and minimum y, truncated to its width.
    static void DrawString(const TCFString& text, const CATSUDrawContext& context, const TRect& rect,
                           int16_t truncWhere, bool noSquish);
    // Whole when the rectangle is wider than the text, else faded out over the last fadeWidth points.
    static void DrawStringWithFade(const TCFString& text, const CATSUDrawContext& context, const TRect& rect,
                                   int32_t fadeWidth);
    static void DrawStringWithMandatoryFade(const TCFString& text, const CATSUDrawContext& context,
                                            const TRect& rect, int32_t fadeWidth);
    // Word-wrapped from the rectangle's top edge; the lines below it are not drawn, and with ellipsis
    // the last line that fits ends at its last inner space with "…". heightNeeded receives the height
    // of all the lines.
    static void DrawMultilineString(const TCFString& text, const CATSUDrawContext& context, const TRect& rect,
                                    float* heightNeeded, bool ellipsis);

    // The truncation control of a layout for a width and a truncation selector (kTruncEnd, kTruncMiddle).
    static uint32_t TruncationFor(int32_t width, int16_t truncWhere, bool noSquish);
};
